#pragma once
// Reads the shipped catalogue database (furniture, doors, windows and
// textures) into the collectors, once, at start-up.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
class Object3DCollector;
class TextureCollector;

namespace platform {
class Bundle;
}

class CatalogueReader {
 public:
  // Reads the bundle resource "tessary.db" of "Data/DataBase/", names in the
  // best of `preferredLanguages` that the catalogue offers (English
  // otherwise). Returns the database's path, or nullopt when the bundle has
  // none; an unreadable file leaves the collectors empty.
  static std::optional<std::filesystem::path> load(Object3DCollector& objects, TextureCollector& textures,
                                                   const platform::Bundle& bundle,
                                                   const std::vector<std::string>& preferredLanguages);

  // The same for a database file. False when it can't be opened; the file
  // is opened read-only, so a missing one is reported and never created.
  static bool loadFile(const std::filesystem::path& path, Object3DCollector& objects,
                       TextureCollector& textures, const std::vector<std::string>& preferredLanguages);

  // Names of the table's columns in table order; empty when it can't be read.
  static std::vector<std::string> tableInfo(const std::string& table, sqlite3* database);

  // The t_localized_string column the names are read from.
  static std::string languageColumn(sqlite3* database, const std::vector<std::string>& preferredLanguages);

  // Of the table's columns, the language that best matches the user's; only
  // columns named like a language code can be chosen. Empty when none match.
  static std::string chooseLanguage(const std::vector<std::string>& columns,
                                    const std::vector<std::string>& preferredLanguages);
};
