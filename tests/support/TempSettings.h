#pragma once
#include <filesystem>

#include "support/TempDir.h"

namespace testsupport {

// Points the standard user defaults at a file in a fresh temp folder while
// it lives, then back where they were.
class TempSettings {
 public:
  TempSettings();
  ~TempSettings();
  TempSettings(const TempSettings&) = delete;
  TempSettings& operator=(const TempSettings&) = delete;

  const std::filesystem::path& folder() const { return m_dir.path(); }
  std::filesystem::path file() const;

 private:
  TempDir m_dir{"tessary-settings"};
  std::filesystem::path m_previous;
};

}  // namespace testsupport
