#pragma once
// File names and URLs of the plan library: the URL strings kept in the
// settings, and the cleaning of names that users type before they become
// file names.
#include <filesystem>
#include <string>
#include <string_view>

namespace library {

// "file://" and the absolute path, as "lastPlanOpenedURL" keeps it.
std::string urlString(const std::filesystem::path& path);
// The path of such a string; a plain path is taken as it is.
std::filesystem::path urlFromString(std::string_view url);

// A typed name made fit to be a file name in a folder: "/", "\", NUL and
// control characters become "_", leading dots and surrounding spaces go.
// May come out empty.
std::string safeFileBase(std::string_view typed);
// Whether the name can be used as it stands (rename refuses the others).
bool isSafeFileBase(std::string_view name);

}  // namespace library
