#pragma once
// The editing tools write the plan history into the settings: benchmarks
// keep those in a throw-away folder, not in the user's.
#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "Platform/foundation/UserDefaults.h"

struct ScratchSettings {
  ScratchSettings() {
    char pattern[] = "/tmp/tessary-bench-XXXXXX";
    if (const char* dir = mkdtemp(pattern)) {
      folder = dir;
      previous = platform::UserDefaults::standard().file();
      platform::UserDefaults::standard().setFile(folder / "settings.plist");
    }
  }
  ~ScratchSettings() {
    if (folder.empty()) return;
    platform::UserDefaults::standard().setFile(previous);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  ScratchSettings(const ScratchSettings&) = delete;
  ScratchSettings& operator=(const ScratchSettings&) = delete;
  std::filesystem::path folder, previous;
};
