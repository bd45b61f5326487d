/*
 * Finds the process's read-only resource folder and resolves names inside it. main() builds one
 * Bundle on first use from defaultRoot(), which tries the environment override, then a share
 * folder under the executable's parent that holds Data, then a Resources folder in the
 * executable's folder or any ancestor, then a build-time path. pathForResource() joins directory
 * and name.type with relativePath(), refusing "..", and answers only for an existing regular file,
 * which contentsOfResource() reads whole.
 */
#include "Platform/foundation/Bundle.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform {
namespace {

// readlink doesn't NUL-terminate, so its count n bounds the string; on failure the empty path
// makes defaultRoot skip both searches.
std::filesystem::path executableDir() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return std::filesystem::path(std::string(buffer.data(), static_cast<size_t>(n))).parent_path();
}

std::filesystem::path defaultRoot() {
  // A set but empty variable counts as unset.
  if (const char* env = std::getenv("TESSARY_RESOURCES"); env && *env) return env;
  std::error_code ec;
  const auto exe = executableDir();
  // Installed: <prefix>/bin/tessary with <prefix>/share/tessary.
  if (!exe.empty()) {
    const auto installed = exe.parent_path() / "share" / "tessary";
    if (std::filesystem::is_directory(installed / "Data", ec)) return installed;
  }
  for (auto dir = exe; !dir.empty(); dir = dir.parent_path()) {
    if (std::filesystem::is_directory(dir / "Resources", ec)) return dir / "Resources";
    // parent_path of "/" is itself, so this ends the walk at the root.
    if (dir == dir.parent_path()) break;
  }
#ifdef TESSARY_SOURCE_RESOURCES
  return TESSARY_SOURCE_RESOURCES;
#else
  return exe / "Resources";
#endif
}

// Joins the parts, dropping empty components so "a//b" is "a/b"; refuses "..".
std::optional<std::filesystem::path> relativePath(std::string_view directory, std::string_view file) {
  std::filesystem::path out;
  for (std::string_view text : {directory, file}) {
    size_t start = 0;
    // Using <= also visits the piece after a trailing slash; e.g. "Data//Objects/" gives Data and
    // Objects, with the empty pieces skipped.
    while (start <= text.size()) {
      size_t end = text.find('/', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view part = text.substr(start, end - start);
      if (part == "..") return std::nullopt;
      if (!part.empty() && part != ".") out /= std::string(part);
      start = end + 1;
    }
  }
  return out;
}

}  // namespace

Bundle& Bundle::main() {
  static Bundle bundle(defaultRoot());
  return bundle;
}

Bundle::Bundle(std::filesystem::path root, std::string identifier)
    : m_root(std::move(root)), m_identifier(std::move(identifier)) {}

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name,
                                                             std::string_view type,
                                                             std::string_view directory) const {
  std::string file(name);
  if (!type.empty()) {
    file += '.';
    file += type;
  }
  auto relative = relativePath(directory, file);
  // An empty result, e.g. name "." with no type or directory, would name the root itself.
  if (!relative || relative->empty()) return std::nullopt;
  auto full = m_root / *relative;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(full, ec)) return std::nullopt;
  return full;
}

std::optional<std::string> Bundle::contentsOfResource(std::string_view name, std::string_view type,
                                                      std::string_view directory) const {
  auto path = pathForResource(name, type, directory);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace platform
