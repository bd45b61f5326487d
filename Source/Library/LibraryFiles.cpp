/*
 * Implements the plan library's path, name and error helpers with the standard filesystem library
 * and POSIX lstat and errno codes; none of them keeps any state.
 */
#include "Library/LibraryFiles.h"

#include <sys/stat.h>

#include <cerrno>

#include "Platform/foundation/Localization.h"

namespace library {

namespace {
constexpr std::string_view kFileScheme = "file://";
constexpr std::size_t kMaxNameBytes = 200;  // leaves room for "(n).tsy" under NAME_MAX
}  // namespace

std::string urlString(const std::filesystem::path& path) {
  return std::string(kFileScheme) + std::filesystem::absolute(path).lexically_normal().string();
}

std::filesystem::path urlFromString(std::string_view url) {
  // The prefix is stripped only when it is present.
  if (url.substr(0, kFileScheme.size()) == kFileScheme) url.remove_prefix(kFileScheme.size());
  return std::filesystem::path(std::string(url));
}

std::string safeFileBase(std::string_view typed) {
  std::string name;
  name.reserve(typed.size());
  for (char c : typed) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0x80 and up pass through unchanged, so UTF-8 letters survive.
    name.push_back(c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f ? '_' : c);
  }
  const auto first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  name.erase(0, first);
  name.erase(name.find_last_not_of(" \t") + 1);
  // Leading dots go after the spaces, so " .hidden" gives "hidden", and a name made only of dots
  // comes out empty.
  name.erase(0, name.find_first_not_of('.') == std::string::npos ? name.size() : name.find_first_not_of('.'));
  if (name.size() > kMaxNameBytes) {
    name.resize(kMaxNameBytes);
    // Never end inside a multi-byte character.
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
    // Once the trailing continuation bytes are gone, a lead byte (0xC0 and up) left at the end is
    // dropped too.
    if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
  }
  return name;
}

// A name passes only if cleaning leaves it unchanged, so "a/b" or " a" fail.
bool isSafeFileBase(std::string_view name) { return !name.empty() && safeFileBase(name) == name; }

Presence presenceOf(const std::filesystem::path& path) {
  struct stat st;
  // lstat doesn't follow a link, so a dangling link counts as present.
  if (::lstat(path.c_str(), &st) == 0) return Presence::Present;
  return meansAbsent(std::error_code(errno, std::generic_category())) ? Presence::Absent : Presence::Unknown;
}

bool meansAbsent(std::error_code error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

std::string writeFailureReason(std::error_code error) {
  // EDQUOT has no std::errc value, so the raw code is compared instead.
  if (error == std::errc::no_space_on_device || error.value() == EDQUOT) return platform::localizedString("DiskFullReason");
  if (error == std::errc::read_only_file_system) return platform::localizedString("ReadOnlyDiskReason");
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
    return platform::localizedString("FolderNotWritableReason");
  if (meansAbsent(error)) return platform::localizedString("FolderGoneReason");
  if (error == std::errc::file_exists) return platform::localizedString("NameTakenReason");
  std::string reason = platform::localizedString("DiskErrorReason");
  // The system message is added only for a real error; a zero code gives the bare sentence.
  if (error) reason += " (" + error.message() + ")";
  return reason + ".";
}

}  // namespace library
