#pragma once
// Localised strings: "<lang>.lproj/<table>.strings" files of the bundle, in
// the platform's "key" = "value"; format, looked up in the user's preferred
// languages with English as the fallback and the key itself when missing.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/foundation/Bundle.h"

namespace platform {

using StringsTable = std::map<std::string, std::string, std::less<>>;

// Parses a strings file: "key" = "value"; entries, /* */ and // comments,
// backslash escapes (\n \t \" \\ \Uxxxx ...), unquoted simple tokens, UTF-8
// or UTF-16 with a byte-order mark. Nullopt with `error` (and its line) on a
// syntax error.
std::optional<StringsTable> parseStringsFile(std::string_view text, std::string* error = nullptr);

// The user's languages, best first, as codes such as "fr-CA" or "en":
// $LANGUAGE (a colon list), then the first of $LC_ALL, $LC_MESSAGES, $LANG
// that is set ("C" and "POSIX" name no language).
std::vector<std::string> preferredLanguages();

// Of the `available` localisations, those that match the user's languages,
// best first: an exact match, else the same language in another region.
// When none match, "en" if available, else the first available one.
std::vector<std::string> preferredLocalizations(const std::vector<std::string>& available,
                                                const std::vector<std::string>& preferred = preferredLanguages());

// Whether the user's locale measures in metres ($LC_ALL, $LC_MEASUREMENT,
// $LANG): everywhere except the United States, Liberia and Myanmar.
bool localeUsesMetricSystem();

class Localizer {
 public:
  // The main bundle in the user's languages.
  static Localizer& main();

  explicit Localizer(const Bundle& bundle, std::vector<std::string> languages = preferredLanguages());

  // The text for `key` in the first language whose table has it, then in
  // English; else `value` when not empty; else the key itself.
  std::string localizedString(std::string_view key, std::string_view value = {},
                              std::string_view table = "Localizable") const;

  // The bundle's localisations in lookup order.
  const std::vector<std::string>& localizations() const { return m_order; }
  // Forgets loaded tables and chooses again (after a language change).
  void setLanguages(std::vector<std::string> languages);

 private:
  const StringsTable& tableFor(const std::string& localization, std::string_view table) const;

  const Bundle& m_bundle;
  std::vector<std::string> m_order;
  mutable std::mutex m_mutex;
  mutable std::map<std::string, StringsTable> m_tables;  // "<lang>/<table>"
};

// Localizer::main().localizedString(key).
std::string localizedString(std::string_view key, std::string_view value = {});

}  // namespace platform
