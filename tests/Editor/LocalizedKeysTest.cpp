// Every text key the program looks up, or hands to an alert, is in both
// string tables the application ships.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "Platform/foundation/Localization.h"
#include "support/SourceDir.h"

namespace {

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keys written as literals in the sources: looked up, alert buttons, and an
// alert's title and message.
std::set<std::string> keys_in_sources(const std::filesystem::path& root) {
  static const std::regex lookup(R"re(localizedString\(\s*"([^"]+)")re");
  static const std::regex button(R"re(actionWithTitle\(\s*"([^"]+)")re");
  static const std::regex alert(
      R"re(showAlertViewInViewController\(\s*[^,()]+,\s*(?:std::string\()?"([^"]+)"\)?\s*,\s*(?:std::string\()?"([^"]+)")re");
  // A question about the open plan: no presenter.
  static const std::regex question(
      R"re(showAlertAboutOpenDocument\(\s*(?:std::string\()?"([^"]+)"\)?\s*,\s*(?:std::string\()?"([^"]+)")re");
  std::set<std::string> keys;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".h") continue;
    const std::string text = read(entry.path());
    if (text.find("localizedString(") == std::string::npos &&
        text.find("actionWithTitle(") == std::string::npos)
      continue;
    for (const std::regex* pattern : {&lookup, &button, &alert, &question}) {
      for (std::sregex_iterator it(text.begin(), text.end(), *pattern), end; it != end; ++it)
        for (std::size_t group = 1; group < it->size(); ++group)
          if ((*it)[group].matched) keys.insert((*it)[group].str());
    }
  }
  // Shown as it is, never looked up.
  keys.erase("OK");
  return keys;
}

TEST(LocalizedKeysTest, EveryKeyTheCodeUsesIsInEnglishAndFrench) {
  const std::filesystem::path source = testsupport::sourceDir();
  const std::set<std::string> keys = keys_in_sources(source / "Source");
  // The scan sees the context bar, its alerts and the operators' alerts.
  for (const char* known : {"ContextSplit", "ContextDisplay", "RoomDeletion", "ConfirmRoomDeletion",
                            "InvalidCreation", "ExplainInvalidCreation", "Cancel"})
    EXPECT_TRUE(keys.count(known)) << known;

  for (const char* language : {"en", "fr"}) {
    SCOPED_TRACE(language);
    std::string error;
    const auto table = platform::parseStringsFile(
        read(source / "Resources" / (std::string(language) + ".lproj") / "Localizable.strings"),
        &error);
    ASSERT_TRUE(table) << error;
    for (const std::string& key : keys) EXPECT_TRUE(table->count(key)) << key;
  }
}

}  // namespace
