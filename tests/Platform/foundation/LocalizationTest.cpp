/*
 * Tests parsing of .strings files, deriving preferred languages from locale environment variables,
 * matching them against the available localizations, looking up strings with fallbacks, and
 * choosing between metric and imperial units by locale region. ScopedEnv first clears all five
 * locale variables that the code reads, then sets only what a case gives. Each case therefore sees
 * only its own settings, and the process environment is restored when the scope ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Platform/foundation/Bundle.h"
#include "Platform/foundation/Localization.h"
#include "support/TempDir.h"

namespace {

using platform::Localizer;
using platform::parseStringsFile;

// Sets environment variables for a scope, then puts back what was there.
class ScopedEnv {
 public:
  // Each variable is saved and then unset, so a variable that was unset before is unset again on
  // restore rather than left as an empty string.
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "LC_MEASUREMENT"}) {
      const char* old = std::getenv(name);
      m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      unsetenv(name);
    }
    for (const auto& [name, value] : values) setenv(name, value, 1);
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : m_saved) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(StringsFile, ParsesThePlatformFormat) {
  // Covers both comment styles, escaped quotes and backslashes, \U escapes including a surrogate
  // pair, unquoted tokens, a key with no value, and a repeated key.
  const std::string text =
      "/* A comment\n   on two lines */\n"
      "\"ROOM\" = \"Room\";  // trailing comment\n"
      "\"Quote\" = \"He said \\\"hi\\\"\\nthen left\\\\\";\n"
      "\"Unicode\" = \"\\U00e9t\\u00E9 \\UD83D\\UDE00\";\n"
      "bare_key = bare.value;\n"
      "\"SelfOnly\";\n"
      "\"ROOM\" = \"Last wins\";\n";
  std::string error;
  auto table = parseStringsFile(text, &error);
  ASSERT_TRUE(table) << error;
  // When a key repeats, the later entry replaces the earlier one.
  EXPECT_EQ(table->at("ROOM"), "Last wins");
  EXPECT_EQ(table->at("Quote"), "He said \"hi\"\nthen left\\");
  EXPECT_EQ(table->at("Unicode"), "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(table->at("bare_key"), "bare.value");
  // A key given without a value maps to itself.
  EXPECT_EQ(table->at("SelfOnly"), "SelfOnly");

  // UTF-16 with a byte-order mark, as the platform's tools often write it.
  const std::string utf16("\xFF\xFE\"\0a\0\"\0=\0\"\0\xE9\0\"\0;\0", 18);
  auto wide = parseStringsFile(utf16, &error);
  ASSERT_TRUE(wide) << error;
  EXPECT_EQ(wide->at("a"), "\xC3\xA9");

  const std::pair<const char*, const char*> broken[] = {
      {"\"a\" = \"b\"\n\"c\" = \"d\";", "line 2: expected ';'"},
      {"\"a\" = \"unterminated;", "line 1: unterminated string"},
      {"/* open", "line 1: unterminated comment"},
      {"\"a\" = ;", "line 1: expected a string"},
  };
  for (const auto& [input, message] : broken) {
    EXPECT_FALSE(parseStringsFile(input, &error)) << input;
    EXPECT_EQ(error, message) << input;
  }
}

TEST(Localization, PreferredLanguagesFromTheEnvironment) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {{{"LANGUAGE", "fr_CA:de"}, {"LANG", "en_US.UTF-8"}}, {"fr-CA", "de", "en-US"}},
      {{{"LC_ALL", "fr_FR.UTF-8@euro"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "it_IT"}}, {"fr-FR"}},
      {{{"LC_MESSAGES", "de_DE.UTF-8"}, {"LANG", "it_IT"}}, {"de-DE"}},
      {{{"LANG", "C.UTF-8"}}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    // Clears all five variables so each case starts from an empty locale environment.
    ScopedEnv env({});
    for (const auto& [name, value] : c.env) setenv(name, value, 1);
    EXPECT_EQ(platform::preferredLanguages(), c.expected);
  }
}

TEST(Localization, PreferredLocalizationsKeepMatchesBestFirst) {
  const std::vector<std::string> available = {"de", "en", "fr", "pt-BR"};
  struct Case {
    std::vector<std::string> preferred;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {{"fr-CA", "en"}, {"fr", "en"}},
      {{"pt-PT"}, {"pt-BR"}},
      {{"pt_BR", "de-AT"}, {"pt-BR", "de"}},
      {{"ja", "it"}, {"en"}},
      {{}, {"en"}},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::preferredLocalizations(available, c.preferred), c.expected);
  EXPECT_EQ(platform::preferredLocalizations({"it", "es"}, {"ja"}), std::vector<std::string>{"it"});
}

TEST(Localization, LookupFallsBackToEnglishThenToTheKey) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "en.lproj");
  std::filesystem::create_directories(dir / "fr.lproj");
  testsupport::writeFile(dir / "en.lproj" / "Localizable.strings", "\"ROOM\" = \"Room\"; \"Only\" = \"English only\";");
  testsupport::writeFile(dir / "fr.lproj" / "Localizable.strings", "\"ROOM\" = \"Pièce\";");
  platform::Bundle bundle(dir.path());

  Localizer french(bundle, {"fr-FR"});
  // French is followed by English as the fallback table.
  EXPECT_EQ(french.localizations(), (std::vector<std::string>{"fr", "en"}));
  EXPECT_EQ(french.localizedString("ROOM"), "Pièce");
  // A key missing from French is found in English. A key missing from both returns the key itself,
  // or the given fallback when one is supplied.
  EXPECT_EQ(french.localizedString("Only"), "English only");
  EXPECT_EQ(french.localizedString("Missing"), "Missing");
  EXPECT_EQ(french.localizedString("Missing", "Fallback"), "Fallback");

  Localizer german(bundle, {"de"});
  // German has no folder, so lookup goes straight to English.
  EXPECT_EQ(german.localizedString("ROOM"), "Room");
}

TEST(Localization, ShippedTablesParseAndCarryTheSameKeys) {
  const auto& bundle = platform::Bundle::main();
  std::map<std::string, platform::StringsTable> tables;
  for (const char* lang : {"en", "fr"}) {
    auto text = bundle.contentsOfResource("Localizable", "strings", std::string(lang) + ".lproj");
    ASSERT_TRUE(text) << lang;
    std::string error;
    auto table = parseStringsFile(*text, &error);
    ASSERT_TRUE(table) << lang << ": " << error;
    tables[lang] = *table;
  }
  // The checks run both ways, so neither shipped table may have a key the other lacks.
  for (const auto& [key, value] : tables["en"]) EXPECT_TRUE(tables["fr"].count(key)) << key;
  for (const auto& [key, value] : tables["fr"]) EXPECT_TRUE(tables["en"].count(key)) << key;
  EXPECT_EQ(Localizer(bundle, {"fr"}).localizedString("ROOM"), "Pièce");
  EXPECT_EQ(Localizer(bundle, {"en"}).localizedString("ROOM"), "Room");
}

TEST(Localization, MetricSystemFollowsTheLocaleRegion) {
  const std::pair<const char*, bool> cases[] = {
      {"en_US.UTF-8", false}, {"fr_FR.UTF-8", true}, {"en_GB", true}, {"C", true}};
  for (const auto& [lang, metric] : cases) {
    ScopedEnv env({{"LANG", lang}});
    EXPECT_EQ(platform::localeUsesMetricSystem(), metric) << lang;
  }
}

}  // namespace
