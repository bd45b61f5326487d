#pragma once
// File names and URLs of the plan library: the URL strings kept in the
// settings, and the cleaning of names that users type before they become
// file names.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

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

// Whether anything is at a path (a link included). Unknown when the system
// can't tell: a folder on the way that can't be searched, a disk or mount
// that fails. Only "no such file" means absent.
enum class Presence { Present, Absent, Unknown };
Presence presenceOf(const std::filesystem::path& path);
// Whether an error of the system says the item is not there.
bool meansAbsent(std::error_code error);

// Why a write was refused, in one plain localised sentence for the user.
std::string writeFailureReason(std::error_code error);

}  // namespace library
