/*
 * Builds the user's ordered language preferences from the locale environment variables and picks
 * one of a catalogue's offered languages from them. preferredLanguagesFromEnvironment reads the
 * messages locale first, returning nothing for C/POSIX. It then adds each LANGUAGE entry, dropping
 * duplicates, and puts the locale last. preferredLocalization walks the preferences in order and
 * accepts only strings that pass isLanguageTag. Tags are compared through key, so case and "_"
 * versus "-" don't matter.
 */
#include "Editor/Catalogue/PreferredLanguages.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// "fr_FR.UTF-8@euro" -> "fr-FR"; empty for C/POSIX.
std::string normalised(std::string_view locale) {
  const size_t cut = locale.find_first_of(".@");
  if (cut != std::string_view::npos) locale = locale.substr(0, cut);
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  std::string tag(locale);
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAlnum(char c) { return isAlpha(c) || (c >= '0' && c <= '9'); }

// "en", "fr-FR", "zh_Hant_TW": a language of two or three letters, then
// subtags of one to eight letters or digits.
bool isLanguageTag(std::string_view text) {
  size_t index = 0;
  size_t start = 0;
  // Looping while start <= size also yields the empty piece after a trailing separator, which
  // fails the subtag test. So "fr-" is rejected, and "" fails as a first part of length 0. For
  // "en", the part is "en", start becomes 3 and the loop ends with index 1.
  while (start <= text.size()) {
    size_t end = text.find_first_of("-_", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (index == 0) {
      if (part.size() < 2 || part.size() > 3 || !std::all_of(part.begin(), part.end(), isAlpha)) return false;
    } else if (part.empty() || part.size() > 8 || !std::all_of(part.begin(), part.end(), isAlnum)) {
      return false;
    }
    ++index;
    start = end + 1;
  }
  return index > 0;
}

// Lower case with "_" as "-", for comparing tags.
std::string key(std::string_view tag) {
  std::string out(tag);
  for (char& c : out) {
    if (c == '_') c = '-';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// "fr-ca" gives "fr"; with no "-", find returns npos and the whole key is kept.
std::string base(const std::string& tagKey) { return tagKey.substr(0, tagKey.find('-')); }

}  // namespace

std::vector<std::string> preferredLanguagesFromEnvironment() {
  std::string locale = environment("LC_ALL");
  if (locale.empty()) locale = environment("LC_MESSAGES");
  if (locale.empty()) locale = environment("LANG");
  const std::string localeTag = normalised(locale);
  // Like gettext, LANGUAGE is ignored when messages are in the C locale.
  if (localeTag.empty()) return {};

  std::vector<std::string> languages;
  const auto add = [&languages](const std::string& tag) {
    if (!tag.empty() && std::find(languages.begin(), languages.end(), tag) == languages.end()) {
      languages.push_back(tag);
    }
  };
  const std::string list = environment("LANGUAGE");
  size_t start = 0;
  // An unset LANGUAGE is one empty piece, and a trailing ":" adds another; both normalise to empty
  // and add drops them. "fr:de_DE" adds "fr" then "de-DE".
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    add(normalised(std::string_view(list).substr(start, end - start)));
    start = end + 1;
  }
  // With LANGUAGE "fr" and LANG "fr_FR.UTF-8" the result is {"fr", "fr-FR"}. A locale already
  // listed is not repeated.
  add(localeTag);
  return languages;
}

std::string preferredLocalization(const std::vector<std::string>& available,
                                  const std::vector<std::string>& preferred) {
  for (const std::string& language : preferred) {
    if (!isLanguageTag(language)) continue;
    const std::string wanted = key(language);
    for (const std::string& candidate : available) {
      if (isLanguageTag(candidate) && key(candidate) == wanted) return candidate;
    }
    // The base-language pass runs only after no exact match, and returns the first such candidate
    // in `available` order. With preferred "fr-FR" and available {"en", "fr-CA", "fr"}, there is
    // no exact match, so "fr-CA" wins.
    for (const std::string& candidate : available) {
      if (isLanguageTag(candidate) && base(key(candidate)) == base(wanted)) return candidate;
    }
  }
  return {};
}
