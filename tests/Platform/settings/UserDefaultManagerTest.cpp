/*
 * Tests the settings store that wraps a platform UserDefaults file. Each test opens a UserDefaults
 * on a temporary path, wraps it in a UserDefaultManager built from an identifier, writes through
 * the manager, then checks either the manager's getters or the raw file decoded by fileContents.
 * Keys are stored under "com.apple.tessary." followed by the setting name. Missing or empty values
 * fall back to a per-setting default, and decimals are written the same way under any locale. An
 * unreadable file is renamed aside before the first write.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/PropertyList.h"
#include "Platform/foundation/UserDefaults.h"
#include "Platform/settings/UserDefaultManager.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"

namespace {

using platform::PlistValue;
using platform::UserDefaults;

// The settings file as libplist reads it.
PlistValue::Dictionary fileContents(const std::filesystem::path& file) {
  auto value = platform::fromBinaryPlist(testsupport::readFile(file));
  // A file that is missing or damaged, or whose top level is not a dictionary, gives an empty
  // dictionary, so count checks report the key as absent instead of failing on a null.
  return value && value->asDictionary() ? *value->asDictionary() : PlistValue::Dictionary{};
}

class SettingsTest : public ::testing::Test {
 protected:
  testsupport::TempDir m_dir{"tessary-settings"};
  // Nothing creates the "nested" folder beforehand, so the first write has to make it; the
  // unreadable-file test creates it itself because writeFile needs the folder.
  std::filesystem::path m_file = m_dir / "nested" / "com.tessary.tessary.plist";
};

TEST_F(SettingsTest, KeysAreStoredPrefixedAndSurviveARestart) {
  {
    UserDefaults defaults(m_file);
    UserDefaultManager store(defaults, "com.tessary.tessary");
    // The identifier's last dot-separated part, "tessary", is put under "com.apple.", whatever the
    // identifier's own prefix is.
    EXPECT_EQ(store.bundleID(), "com.apple.tessary");
    store.setObject("YES", settings::kUseICloudStorage);
    store.setBool(true, settings::kFirstTimeLaunch);
    store.setObject(platform::Data{"token"}, settings::kUbiquityToken);
    store.setObject("file:///plans/A.tsy", settings::kLastPlanOpenedURL);
  }
  // Both objects are destroyed by now, and setObject alone must have reached the file, because no
  // synchronize call was made.
  const auto stored = fileContents(m_file);
  ASSERT_TRUE(stored.count("com.apple.tessary.UseICloudStorage"));
  EXPECT_EQ(*stored.at("com.apple.tessary.UseICloudStorage").asString(), "YES");
  EXPECT_EQ(*stored.at("com.apple.tessary.FirstTimeLaunch").asBool(), true);
  EXPECT_FALSE(stored.count("UseICloudStorage"));
  // Four set calls and four entries: only the prefixed keys are written, nothing unprefixed beside
  // them.
  EXPECT_EQ(stored.size(), 4u);

  UserDefaults reopened(m_file);
  UserDefaultManager store(reopened, "com.tessary.tessary");
  EXPECT_EQ(store.stringForKey(settings::kUseICloudStorage).value_or(""), "YES");
  EXPECT_TRUE(store.boolForKey(settings::kFirstTimeLaunch));
  EXPECT_EQ(store.URLForKey(settings::kLastPlanOpenedURL).value_or(""), "file:///plans/A.tsy");
  EXPECT_EQ(store.dataForKey(settings::kUbiquityToken)->bytes, "token");

  store.removeObjectForKey(settings::kUbiquityToken);
  EXPECT_FALSE(store.objectForKey(settings::kUbiquityToken));
  // A removal also reaches the file at once, not only the in-memory store.
  EXPECT_FALSE(fileContents(m_file).count("com.apple.tessary.UbiquityToken"));

  // No "." in the identifier: the whole identifier stands for its last part.
  EXPECT_EQ(UserDefaultManager(reopened, "tessary").bundleID(), "com.apple.tessary");
}

TEST_F(SettingsTest, MissingOrEmptyValuesGiveTheTableDefault) {
  UserDefaults defaults(m_file);
  UserDefaultManager store(defaults, "com.tessary.tessary");
  EXPECT_FALSE(store.stringForKey(settings::kUserWallMagnetBool).has_value());
  store.setObject("", settings::kUserWallMagnetBool);
  store.setObject("", settings::kUserWallWidthValue);
  store.setObject("NO", settings::kUserCotationsBool);

  EXPECT_EQ(store.stringForKey(settings::kUserWallMagnetBool).value_or("?"), "");
  // An empty string counts as missing for isSettingOn, so the table default applies, just as for
  // the magnet setting that was never stored.
  EXPECT_TRUE(store.isSettingOn(settings::kUserWallMagnetBool));
  EXPECT_TRUE(store.isSettingOn(settings::kUserFurnishingMagnetBool));
  EXPECT_FALSE(store.isSettingOn(settings::kUserPadTypeChoice));
  EXPECT_FALSE(store.isSettingOn(settings::kUserCotationsBool));
  // The empty width string falls back to the table value 0.25.
  EXPECT_DOUBLE_EQ(store.decimalSetting(settings::kUserWallWidthValue), 0.25);
  EXPECT_EQ(store.settingValue(settings::kUseICloudStorage), "");  // no default: the first-start choice runs

  // The unit switch follows the locale until the user sets it.
  const char* old = std::getenv("LC_ALL");
  // The value is copied because setenv may overwrite the string that getenv returned.
  const std::string saved = old ? old : "";
  setenv("LC_ALL", "en_US.UTF-8", 1);
  // The locale is read on each call, so changing LC_ALL between calls changes the answer while the
  // key is unset.
  EXPECT_EQ(store.settingValue(settings::kUseMetricSystem), "NO");
  setenv("LC_ALL", "fr_FR.UTF-8", 1);
  EXPECT_EQ(store.settingValue(settings::kUseMetricSystem), "YES");
  if (old) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

TEST_F(SettingsTest, PlatformConversions) {
  UserDefaults defaults(m_file);
  defaults.setObject("YES", "a");
  defaults.setObject("12", "b");
  defaults.setInteger(7, "c");
  defaults.setObject(PlistValue::Array{"x", "y"}, "d");
  defaults.setObject(PlistValue::Array{"x", 1}, "e");
  EXPECT_TRUE(defaults.boolForKey("a"));
  EXPECT_EQ(defaults.integerForKey("b"), 12);
  // An integer stored with setInteger reads back as its decimal text.
  EXPECT_EQ(defaults.stringForKey("c").value_or(""), "7");
  EXPECT_EQ(defaults.stringArrayForKey("d")->size(), 2u);
  // An array with one non-string element gives no value at all; the other elements are not
  // returned either.
  EXPECT_FALSE(defaults.stringArrayForKey("e").has_value());
  EXPECT_FALSE(defaults.boolForKey("missing"));
  EXPECT_EQ(defaults.doubleForKey("missing"), 0.0);

  // A null has no stored form: refused, and what was there stays.
  defaults.setObject(PlistValue::Array{PlistValue()}, "a");
  EXPECT_TRUE(defaults.boolForKey("a"));
}

TEST_F(SettingsTest, WallWidthRoundTripsUnderAGermanLocale) {
  // The string is copied because the next setlocale call may overwrite the one returned.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/install-deps generates it)";
  }
  char printed[16];
  std::snprintf(printed, sizeof printed, "%.2f", 0.38);
  EXPECT_STREQ(printed, "0,38");  // the locale is really in force

  {
    UserDefaults defaults(m_file);
    UserDefaultManager store(defaults, "com.tessary.tessary");
    store.setDecimalSetting(0.38, settings::kUserWallWidthValue);
    // The stored text uses a dot even though the C locale prints "0,38", so it parses back as 0.38
    // under any locale.
    EXPECT_EQ(store.stringForKey(settings::kUserWallWidthValue).value_or(""), "0.38");
  }
  UserDefaults reopened(m_file);
  UserDefaultManager store(reopened, "com.tessary.tessary");
  EXPECT_DOUBLE_EQ(store.decimalSetting(settings::kUserWallWidthValue), 0.38);
  EXPECT_FLOAT_EQ(store.floatForKey(settings::kUserWallWidthValue), 0.38f);
  std::setlocale(LC_ALL, previous.c_str());
}

TEST_F(SettingsTest, UnreadableFileIsSetAsideNotOverwritten) {
  std::filesystem::create_directories(m_file.parent_path());
  testsupport::writeFile(m_file, "bplist00 damaged");
  UserDefaults defaults(m_file);
  EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
  defaults.setObject("NO", "x");
  auto aside = m_file;
  aside += ".unreadable";
  // The set-aside file keeps the original bytes unchanged.
  EXPECT_EQ(testsupport::readFile(aside), "bplist00 damaged");
  // The new file holds only the key written after the damaged one was moved away.
  EXPECT_EQ(fileContents(m_file).size(), 1u);
}

TEST(UserDefaultManagerShared, UsesTheStandardDefaults) {
  testsupport::TempSettings temp;
  auto& store = UserDefaultManager::sharedInstance();
  // Every call returns the same object: one instance for the whole process.
  EXPECT_EQ(&store, &UserDefaultManager::sharedInstance());
  EXPECT_EQ(store.bundleID(), "com.apple.tessary");
  store.setObject("some history", settings::kVaultHistory);
  EXPECT_EQ(*fileContents(temp.file()).at("com.apple.tessary.VaultHistory").asString(), "some history");
}

}  // namespace
