#pragma once
// The user's preferred languages, best first, and the choice among the
// languages a catalogue offers.
#include <string>
#include <vector>

// From the environment: the LANGUAGE list, then the messages locale
// (LC_ALL, else LC_MESSAGES, else LANG). Codesets and modifiers are dropped
// and "_" becomes "-": "fr_FR.UTF-8" gives "fr-FR". Empty for the C locale.
std::vector<std::string> preferredLanguagesFromEnvironment();

// The first of `available` that matches a preferred language, preferences
// taken in order: the same tag ("fr-FR", "fr_FR"), else the same base
// language ("fr" for "fr-FR", or "fr-CA" for "fr"). Entries that aren't
// language tags are never chosen. Empty when nothing matches.
std::string preferredLocalization(const std::vector<std::string>& available,
                                  const std::vector<std::string>& preferred);
