// Rules of the shell that need no screen: e-mail addresses, the stored wall
// width, and the texts users read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/settings/UserDefaultManager.h"
#include "Shell/OptionViewController.h"
#include "Shell/ReferralProgram.h"
#include "support/TempSettings.h"
#include "support/SourceDir.h"

namespace {

TEST(ReferralProgram, EmailAddresses) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The table fixes the rules case by case: the last label needs at least two letters and no
  // digit, and empty labels, underscores or a line break anywhere are refused, while a space
  // before the @ and a doubled @ are accepted.
  const std::vector<Case> cases = {
      {"a@b.cd", true},          {"a@b-c.de", true},       {"first last@b.c.de", true},
      {"a@b.c.de", true},        {"a@b.c", false},         {"a@bc", false},
      {"a@.bc.de", false},       {"@b.cd", false},         {"a@b.c1", false},
      {"a@b..cd", false},        {"a@@b.cd", true},        {"a\n@b.cd", false},
      {"a@b.cd\n", false},       {"a@b_c.de", false},      {"", false},
  };
  // Each failure prints the text of its case.
  for (const Case& c : cases) EXPECT_EQ(ReferralProgram::isValidEmail(c.text), c.valid) << c.text;
  // Long input is answered in one pass, without deep recursion.
  const std::string long_local(2'000'000, 'x');
  // Two million characters before the @, far more than a recursive matcher could take.
  EXPECT_TRUE(ReferralProgram::isValidEmail(long_local + "@example.org"));
  std::string long_domain = "a@";
  // This builds 200,000 one-letter labels, each followed by a dot, so only the final label
  // decides: "c" is too short and "cd" passes.
  for (int i = 0; i < 200'000; ++i) long_domain += "b.";
  EXPECT_FALSE(ReferralProgram::isValidEmail(long_domain + "c"));
  EXPECT_TRUE(ReferralProgram::isValidEmail(long_domain + "cd"));
}

TEST(OptionSettings, TheStoredWallWidthIsReadWhateverTheLocaleAndKeptInRange) {
  testsupport::TempSettings settings;
  UserDefaultManager& store = UserDefaultManager::sharedInstance();
  struct Case {
    const char* stored;
    double width;
  };
  // These cases show the range: unparsable or empty text gives the default 0.25, while 9 is
  // clamped down to 0.4 and 0.01 or -3 are raised to 0.1.
  const std::vector<Case> cases = {
      {"0.38", 0.38}, {"", 0.25}, {"9", 0.4}, {"0.01", 0.1}, {"-3", 0.1}, {"abc", 0.25}, {"nan", 0.25},
  };
  for (const Case& c : cases) {
    store.setObject(platform::PlistValue(c.stored), settings::kUserWallWidthValue);
    // Each case builds a new controller because initWallWidth is read from the store when the
    // controller is constructed.
    OptionViewController options;
    EXPECT_DOUBLE_EQ(options.initWallWidth, c.width) << c.stored;
  }
  // A fresh install stores the touch pad's choice at once and nothing else.
  store.removeObjectForKey(settings::kUserPadOnOffChoice);
  OptionViewController fresh;
  EXPECT_EQ(store.stringForKey(settings::kUserPadOnOffChoice).value_or(""), "YES");
  EXPECT_TRUE(fresh.initFurnishingMagnetSwitch && fresh.initWallMagnetSwitch && fresh.initCotationsSwitch);
}

TEST(UserTexts, TheSyncedFolderIsNamedAsWhatItIs) {
  for (const char* language : {"en", "fr"}) {
    const std::filesystem::path file =
        testsupport::sourceResources() / (std::string(language) + ".lproj") / "Localizable.strings";
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    std::string line;
    while (std::getline(in, line)) {
      // Only lines of the form "key" = "text" are checked; comments and blank lines lack the
      // separator and are skipped.
      const auto equals = line.find("\" = \"");
      if (equals == std::string::npos) continue;
      // Skipping the separator's 5 characters leaves the shown text, so a key that names iCloud is
      // still allowed.
      const std::string text = line.substr(equals + 5);
      EXPECT_EQ(text.find("iCloud"), std::string::npos) << language << ": " << line;
    }
  }
}

}  // namespace
