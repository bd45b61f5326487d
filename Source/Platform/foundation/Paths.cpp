/*
 * Resolves the XDG base directories and appends the application's own subdirectories. Each
 * directory takes its variable when set to an absolute path, else a fixed path under the home
 * directory.
 */
#include "Platform/foundation/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform::paths {
namespace {

std::filesystem::path home() {
  // Home is $HOME when non-empty, then the password database entry, then the system temporary
  // directory as a last resort.
  if (const char* env = std::getenv("HOME"); env && *env) return env;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return std::filesystem::temp_directory_path();
}

// XDG says a relative value is invalid and must be ignored.
std::filesystem::path xdg(const char* variable, const char* fallback) {
  // An empty or relative value, such as "cache", falls back, so "XDG_CACHE_HOME=cache" gives
  // home()/.cache.
  if (const char* env = std::getenv(variable); env && *env && env[0] == '/') return env;
  return home() / fallback;
}

}  // namespace

std::filesystem::path dataHome() { return xdg("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path configHome() { return xdg("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path stateHome() { return xdg("XDG_STATE_HOME", ".local/state"); }
std::filesystem::path cacheHome() { return xdg("XDG_CACHE_HOME", ".cache"); }

std::filesystem::path documentsDirectory() { return dataHome() / "tessary" / "Documents"; }
std::filesystem::path settingsDirectory() { return configHome() / "tessary"; }
std::filesystem::path logsDirectory() { return stateHome() / "tessary"; }
std::filesystem::path cachesDirectory() { return cacheHome() / "tessary"; }

}  // namespace platform::paths
