// The settings file as a damaged disk or a hostile hand leaves it: the
// application still starts, keeps what was there for inspection, and what it
// reads it can write again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/PropertyList.h"
#include "Platform/foundation/UserDefaults.h"
#include "Platform/services/Journal.h"
#include "support/BinaryPlist.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::PlistValue;
using platform::UserDefaults;
using testsupport::readFile;
using testsupport::writeFile;

bool logHolds(const std::string& text) {
  for (const std::string& line : platform::services::Journal::shared().logLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// A settings file whose stored values are written back by the next change.
std::string reopened(const fs::path& file) {
  UserDefaults again(file);
  return again.stringForKey("next").value_or("");
}

class UserDefaultsTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir{"tessary-defaults"};
  fs::path file = dir / "settings.plist";
};

TEST_F(UserDefaultsTest, WhatCannotBeReadIsSetAsideBeforeAnythingIsWritten) {
  using namespace testsupport;
  const struct {
    const char* name;
    void (*make)(const fs::path&);
  } cases[] = {
      // libplist aborted on this key, before the file could be set aside:
      // every start ended there.
      {"key holding U+0000",
       [](const fs::path& f) {
         writeFile(f, binaryPlist({dictObject({1}, {2}), utf16Object(std::u16string(u"k\0", 2)),
                                   asciiObject("v")}));
       }},
      {"not a property list", [](const fs::path& f) { writeFile(f, "bplist00 damaged"); }},
      {"a list, not a dictionary",
       [](const fs::path& f) { writeFile(f, platform::toBinaryPlist(PlistValue::Array{1})); }},
      // A pipe would block the start for ever.
      {"a pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
      {"a folder", [](const fs::path& f) { fs::create_directory(f); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.path());
    fs::create_directory(dir.path());
    c.make(file);
    const auto kind = fs::symlink_status(file).type();
    {
      UserDefaults defaults(file);
      EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
      defaults.setObject("written", "next");
      EXPECT_TRUE(defaults.synchronize());
    }
    EXPECT_EQ(reopened(file), "written");
    fs::path aside = file;
    aside += ".unreadable";
    EXPECT_EQ(fs::symlink_status(aside).type(), kind);
    EXPECT_TRUE(logHolds("set aside as " + aside.string()));
  }

  // An earlier file set aside is kept: the next one goes under a new name.
  writeFile(file, "damaged again");
  UserDefaults defaults(file);
  defaults.setObject("x", "next");
  std::error_code ec;
  std::size_t setAside = 0;
  for (const auto& name : platform::files::listFolder(dir.path(), ec))
    if (name.rfind("settings.plist.unreadable", 0) == 0) ++setAside;
  EXPECT_EQ(setAside, 2u);
}

TEST_F(UserDefaultsTest, WhatIsReadIsWrittenAgain) {
  using namespace testsupport;
  // A date the writer refused once read, text that is not UTF-8.
  writeFile(file, binaryPlist({dictObject({1, 2}, {3, 4}), asciiObject("when"), asciiObject("name"),
                               dateObject(-2147483648.5), asciiObject("Cuisine \xe9t\xe9")}));
  {
    UserDefaults defaults(file);
    ASSERT_TRUE(defaults.objectForKey("when"));
    defaults.setObject("written", "next");
    EXPECT_TRUE(defaults.synchronize());
  }
  UserDefaults again(file);
  EXPECT_EQ(again.stringForKey("next"), "written");
  EXPECT_TRUE(again.objectForKey("when") && again.objectForKey("when")->asDate());
  EXPECT_EQ(again.stringForKey("name"), "Cuisine \xef\xbf\xbdt\xef\xbf\xbd");
}

TEST_F(UserDefaultsTest, AFailedWriteIsLoggedAndTriedAgain) {
  UserDefaults defaults(file);
  defaults.setObject(platform::Date{1e300}, "when");
  EXPECT_TRUE(logHolds("[WARNING] cannot encode settings: date out of range"));
  EXPECT_FALSE(defaults.synchronize());
  defaults.removeObjectForKey("when");
  EXPECT_TRUE(defaults.synchronize());
}

TEST_F(UserDefaultsTest, LeftoversOfCutWritesGoAtStart) {
  const fs::path stale = dir / ".settings.plist.tessary-tmp-0123456789ab";
  const fs::path running = dir / ".settings.plist.tessary-tmp-00000000abcd";
  const fs::path users = dir / ".settings.plist.tmp-mine";
  for (const fs::path& p : {stale, running, users}) writeFile(p, "partial");
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(stale, hourAgo);
  fs::last_write_time(users, hourAgo);

  UserDefaults defaults(file);
  EXPECT_FALSE(fs::exists(stale));
  // Another process may be writing that one now; the other is not ours.
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(users));
}

}  // namespace

// A deferred value is made when it is needed and not before, once however
// often it was deferred meanwhile; the file it belongs to gets it even when
// the store moves on, and a value set outright wins over it.
TEST_F(UserDefaultsTest, ADeferredValueIsMadeOnceWhenNeededAndStaysWithItsFile) {
  int made = 0;
  auto make = [&made](std::string text) {
    return [&made, text] {
      ++made;
      return PlistValue(text);
    };
  };
  UserDefaults defaults(file);
  defaults.setObject("kept", "history");
  defaults.setDeferred("history", make("first"));
  defaults.setObject("other", "unrelated");
  EXPECT_EQ(made, 0);
  EXPECT_EQ(UserDefaults(file).stringForKey("history"), "kept");

  EXPECT_EQ(defaults.stringForKey("history"), "first");
  EXPECT_EQ(UserDefaults(file).stringForKey("history"), "first");
  EXPECT_EQ(made, 1);
  EXPECT_EQ(defaults.stringForKey("history"), "first");
  EXPECT_EQ(made, 1);

  defaults.setDeferred("history", make("second"));
  defaults.setObject("set", "history");
  EXPECT_EQ(defaults.stringForKey("history"), "set");
  EXPECT_EQ(made, 1);

  defaults.setDeferred("history", make("third"));
  defaults.setFile(dir / "elsewhere.plist");
  EXPECT_EQ(made, 2);
  EXPECT_FALSE(defaults.objectForKey("history"));
  EXPECT_EQ(UserDefaults(file).stringForKey("history"), "third");
}
