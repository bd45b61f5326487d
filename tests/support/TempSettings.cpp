/*
 * Swaps the standard defaults' file for one in a temp folder, and back again.
 */
#include "support/TempSettings.h"

#include "Platform/foundation/UserDefaults.h"

namespace testsupport {

TempSettings::TempSettings() : m_previous(platform::UserDefaults::standard().file()) {
  platform::UserDefaults::standard().setFile(file());
}

// This runs before the folder member is removed.
TempSettings::~TempSettings() { platform::UserDefaults::standard().setFile(m_previous); }

std::filesystem::path TempSettings::file() const { return m_dir.path() / "settings.plist"; }

}  // namespace testsupport
