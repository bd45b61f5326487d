/*
 * Maps a file path to a shared texture by splitting off its extension, keying the resource cache
 * on the stem, and loading only on a cache miss.
 */
#include "Engine/pipeline/TextureFromPath.h"

#include "Engine/hal/Log.h"
#include "Engine/pipeline/Resource.h"
#include "Engine/pipeline/Texture.h"
#include "Engine/pipeline/TextureLoader.h"

namespace vistra::pipeline {

std::shared_ptr<Texture> texture_from_path(const char* path) {
  if (!path) return nullptr;
  const std::string text(path);
  // Splits at the last dot anywhere in the path: "Data/tex.png" gives stem "Data/tex" and
  // extension "png".
  const std::size_t dot = text.rfind('.');
  if (dot == std::string::npos) return texture_cache_get(text, text);
  return texture_cache_get(text.substr(0, dot), text.substr(dot + 1));
}

std::shared_ptr<Texture> texture_cache_get(const std::string& stem, const std::string& extension) {
  // The lambda runs inside get_or_create while stem and extension are still in scope. A null
  // texture is not cached, so the next call tries again.
  return ResourceCache::instance().get_or_create<Texture>(
      texture_cache_key(stem), [&] { return load_texture(stem, extension); });
}

std::shared_ptr<Texture> load_texture(const std::string& stem, const std::string& extension) {
  hal::Renderer* renderer = get_texture_loader_renderer();
  if (!renderer) {
    hal::log_line("Error : no renderer to load texture %s.%s", stem.c_str(), extension.c_str());
    return nullptr;
  }
  // The loader uses only the stem's last path component, so stems that differ only in folders load
  // the same image under separate cache keys.
  const TextureData data = load_texture_data(stem.c_str(), extension.c_str());
  return std::make_shared<Texture>(stem, stem + "." + extension,
                                   make_texture2d(*renderer, data, hal::k_bundle_texture_modes), renderer);
}

}  // namespace vistra::pipeline
