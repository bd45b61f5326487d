#pragma once
// Where the application keeps its files on Linux (XDG base directories).
#include <filesystem>

namespace platform::paths {

std::filesystem::path dataHome();    // $XDG_DATA_HOME or ~/.local/share
std::filesystem::path configHome();  // $XDG_CONFIG_HOME or ~/.config
std::filesystem::path stateHome();   // $XDG_STATE_HOME or ~/.local/state
std::filesystem::path cacheHome();   // $XDG_CACHE_HOME or ~/.cache

std::filesystem::path documentsDirectory();  // dataHome()/tessary/Documents
std::filesystem::path settingsDirectory();   // configHome()/tessary
std::filesystem::path logsDirectory();       // stateHome()/tessary
std::filesystem::path cachesDirectory();     // cacheHome()/tessary

}  // namespace platform::paths
