#include "Library/LibraryFiles.h"

namespace library {

namespace {
constexpr std::string_view kFileScheme = "file://";
constexpr std::size_t kMaxNameBytes = 200;  // leaves room for "(n).tsy" under NAME_MAX
}  // namespace

std::string urlString(const std::filesystem::path& path) {
  return std::string(kFileScheme) + std::filesystem::absolute(path).lexically_normal().string();
}

std::filesystem::path urlFromString(std::string_view url) {
  if (url.substr(0, kFileScheme.size()) == kFileScheme) url.remove_prefix(kFileScheme.size());
  return std::filesystem::path(std::string(url));
}

std::string safeFileBase(std::string_view typed) {
  std::string name;
  name.reserve(typed.size());
  for (char c : typed) {
    const auto byte = static_cast<unsigned char>(c);
    name.push_back(c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f ? '_' : c);
  }
  const auto first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  name.erase(0, first);
  name.erase(name.find_last_not_of(" \t") + 1);
  name.erase(0, name.find_first_not_of('.') == std::string::npos ? name.size() : name.find_first_not_of('.'));
  if (name.size() > kMaxNameBytes) {
    name.resize(kMaxNameBytes);
    // Never end inside a multi-byte character.
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
    if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
  }
  return name;
}

bool isSafeFileBase(std::string_view name) { return !name.empty() && safeFileBase(name) == name; }

}  // namespace library
