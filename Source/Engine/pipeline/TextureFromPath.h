#pragma once
// One shared texture per image file while anybody holds it. Entries live in
// the process-wide resource cache as "texture_" + the path without its
// extension, directories included as the caller wrote them.
#include <memory>
#include <string>

namespace vistra::pipeline {

class Texture;

// Splits at the last "." into stem and extension (with no "." both are the
// whole path) and returns texture_cache_get. Null only when no renderer has
// been given to the texture loader.
std::shared_ptr<Texture> texture_from_path(const char* path);

// The live texture of the stem, or a newly loaded one stored in the cache.
std::shared_ptr<Texture> texture_cache_get(const std::string& stem, const std::string& extension);

// A new texture named after the stem, remembering stem + "." + extension as
// its path; a missing image gives a 0 x 0 texture.
std::shared_ptr<Texture> load_texture(const std::string& stem, const std::string& extension);

}  // namespace vistra::pipeline
