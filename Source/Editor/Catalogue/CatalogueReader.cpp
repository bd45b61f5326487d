/*
 * Reads the catalogue from a read-only SQLite database and fills an object collector and a texture
 * collector. `load` finds the database in the bundle and `loadFile` opens it, then
 * `languageColumn` picks which column of `t_localized_string` supplies names. That choice comes
 * from the preferred languages, with "en" as the fallback. Furniture is read first, then openings
 * with their leaves, then textures, all over one connection that is closed at the end. A query
 * that fails to prepare is reported to stderr and only that kind of record is skipped.
 */
#include "Editor/Catalogue/CatalogueReader.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>

#include "Platform/foundation/Localization.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Catalogue/TextureCollector.h"
#include "Platform/foundation/Bundle.h"

namespace {

constexpr const char* kEnglish = "en";

void report(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// Names reach SQL only as quoted identifiers, never as text spliced in.
std::string quoted(const std::string& identifier) {
  // Each embedded double quote is doubled, so the name cannot close the identifier early: a"b
  // becomes "a""b".
  std::string out = "\"";
  for (char c : identifier) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Returns an empty Statement on failure, and callers skip their section when they get one.
// Finalizing the raw pointer covers a statement handle that sqlite may have set before failing.
Statement prepare(sqlite3* database, const std::string& sql, const char* what) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    report(std::string("Problem with prepare statement ") + what + " " + sqlite3_errmsg(database));
    sqlite3_finalize(statement);
    return nullptr;
  }
  return Statement(statement);
}

bool isNull(sqlite3_stmt* statement, int column) {
  return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

// A NULL column gives "". The length comes from sqlite3_column_bytes, read after the text call, so
// the whole value is copied rather than stopping at the first zero byte.
std::string text(sqlite3_stmt* statement, int column) {
  const auto* bytes = sqlite3_column_text(statement, column);
  if (!bytes) return {};
  return std::string(reinterpret_cast<const char*>(bytes),
                     static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

// The localised name, else the English one, else "".
std::string name(sqlite3_stmt* statement, int column, int englishColumn) {
  if (!isNull(statement, column)) return text(statement, column);
  return text(statement, englishColumn);
}

// The columns shared by furniture and openings: 0 id, 1 model, 2 preview,
// 3 size, 4 category, 5 name.
std::unique_ptr<Object3DMetaData> objectRecord(sqlite3_stmt* row, int englishColumn) {
  auto record = std::make_unique<Object3DMetaData>();
  // Column 0 is read as a signed 64-bit value and reinterpreted as unsigned.
  record->id = static_cast<std::uint64_t>(sqlite3_column_int64(row, 0));
  record->object_file = text(row, 1);
  record->preview_file = text(row, 2);
  record->size_text = text(row, 3);
  record->category = static_cast<std::uint32_t>(sqlite3_column_int64(row, 4));
  record->name = name(row, 5, englishColumn);
  return record;
}

struct Sql {
  std::string language;  // quoted column of the chosen language
  std::string english;   // quoted English column, or NULL when there is none
};

// Joins each object to its name row and keeps only rows with no opening_id; openings are read
// separately. Column 8 is the English name, or a literal NULL when the table has no English
// column.
void readFurniture(sqlite3* database, const Sql& sql, Object3DCollector& objects) {
  const std::string query =
      "SELECT t_object_3d.object_3d_id, t_object_3d.object_file_name, t_object_3d.preview_file_name, "
      "t_object_3d.aabb, t_object_3d.category_id, t_localized_string." + sql.language +
      ", t_object_3d.height_from_ground, t_object_3d.pick_with_aabb, " + sql.english +
      " FROM t_object_3d, t_localized_string WHERE t_object_3d.localized_string_id = "
      "t_localized_string.localized_string_id AND ( t_object_3d.opening_id is null ) ORDER BY "
      "t_localized_string." + sql.language;
  Statement statement = prepare(database, query, "furniture");
  if (!statement) return;
  sqlite3_stmt* row = statement.get();
  while (sqlite3_step(row) == SQLITE_ROW) {
    // Column 8 is the ninth selected value, the English name used when the localised one is NULL.
    auto record = objectRecord(row, 8);
    record->is_opening = false;
    // Furniture heights are stored in centimetres.
    record->height_from_ground = static_cast<float>(sqlite3_column_double(row, 6) / 100.0);
    record->invisible = false;
    // Only a stored 1 enables box picking; 0, NULL or any other value leaves it off.
    record->pick_with_box = sqlite3_column_int64(row, 7) == 1;
    objects.add_record(std::move(record));
  }
}

// Appends at most one leaf, from the first matching row. A NULL leaf column reads as 0 and is
// skipped by the id check, as is a missing leaf statement.
void readLeaf(sqlite3_stmt* leafStatement, sqlite3_int64 id, Object3DMetaData& record) {
  if (!leafStatement || id <= 0) return;
  // The same statement serves every leaf, so it must be reset after its previous step before a new
  // id is bound.
  sqlite3_reset(leafStatement);
  sqlite3_bind_int64(leafStatement, 1, id);
  if (sqlite3_step(leafStatement) == SQLITE_ROW) {
    OpeningLeaf leaf;
    leaf.pivotal = static_cast<float>(sqlite3_column_double(leafStatement, 0));
    leaf.length = static_cast<float>(sqlite3_column_double(leafStatement, 1));
    leaf.direction = sqlite3_column_int(leafStatement, 2);
    record.leaves.push_back(leaf);
  }
}

void readOpenings(sqlite3* database, const Sql& sql, Object3DCollector& objects) {
  const std::string query =
      "SELECT t_object_3d.object_3d_id, t_object_3d.object_file_name, t_object_3d.preview_file_name, "
      "t_object_3d.aabb, t_object_3d.category_id, t_localized_string." + sql.language +
      ", t_object_3d.height_from_ground, t_object_3d.is_invisible, t_object_3d.pick_with_aabb, "
      "t_opening.leaf1, t_opening.leaf2, " + sql.english +
      " FROM t_object_3d, t_localized_string, t_opening WHERE t_object_3d.localized_string_id = "
      "t_localized_string.localized_string_id AND ( t_object_3d.opening_id = t_opening.opening_id ) "
      "ORDER BY t_localized_string." + sql.language;
  Statement statement = prepare(database, query, "openings");
  if (!statement) return;
  // If this prepare fails, openings are still read, just without leaves.
  Statement leafStatement = prepare(
      database,
      "SELECT t_opening_leaf.pivotal, t_opening_leaf.length, t_opening_leaf.direction FROM "
      "t_opening_leaf WHERE t_opening_leaf.id = ?",
      "leaf");
  sqlite3_stmt* row = statement.get();
  while (sqlite3_step(row) == SQLITE_ROW) {
    // Column 11 is the English name here, after the two leaf ids.
    auto record = objectRecord(row, 11);
    record->is_opening = true;
    // Opening heights are stored in metres.
    record->height_from_ground = static_cast<float>(sqlite3_column_double(row, 6));
    record->invisible = sqlite3_column_int64(row, 7) == 1;
    record->pick_with_box = sqlite3_column_int64(row, 8) == 1;
    // leaf1 is read before leaf2, so their order in `leaves` follows the columns.
    readLeaf(leafStatement.get(), sqlite3_column_int64(row, 9), *record);
    readLeaf(leafStatement.get(), sqlite3_column_int64(row, 10), *record);
    objects.add_record(std::move(record));
  }
}

// Textures carry no localised name and are ordered by file name.
void readTextures(sqlite3* database, TextureCollector& textures) {
  Statement statement = prepare(
      database,
      "SELECT t_texture.texture_id, t_texture.texture_file_name, t_texture.preview_file_name, "
      "t_texture.category_id FROM t_texture ORDER BY t_texture.texture_file_name",
      "textures");
  if (!statement) return;
  sqlite3_stmt* row = statement.get();
  while (sqlite3_step(row) == SQLITE_ROW) {
    auto record = std::make_unique<Texture3DMetaData>();
    record->id = static_cast<std::uint64_t>(sqlite3_column_int64(row, 0));
    record->texture_file = text(row, 1);
    record->preview_file = text(row, 2);
    record->category = static_cast<std::uint32_t>(sqlite3_column_int64(row, 3));
    textures.add_record(std::move(record));
  }
}

}  // namespace

std::vector<std::string> CatalogueReader::tableInfo(const std::string& table, sqlite3* database) {
  std::vector<std::string> columns;
  if (!database) return columns;
  sqlite3_stmt* raw = nullptr;
  const std::string sql = "PRAGMA table_info(" + quoted(table) + ")";
  if (sqlite3_prepare_v2(database, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    report(std::string("Problem with prepare statement tableInfo ") + sqlite3_errmsg(database));
    sqlite3_finalize(raw);
    return columns;
  }
  // Takes ownership here so the statement is finalized on every return path.
  Statement statement(raw);
  while (sqlite3_step(raw) == SQLITE_ROW) columns.push_back(text(raw, 1));
  return columns;
}

// "en", "fr-FR", "zh_Hant_TW": two or three letters, then subtags of one to
// eight letters or digits. Keeps other columns out of the choice.
bool isLanguageTag(std::string_view text) {
  const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto isAlnum = [&isAlpha](char c) { return isAlpha(c) || (c >= '0' && c <= '9'); };
  size_t index = 0;
  size_t start = 0;
  // Using <= rather than < lets a trailing separator yield one last empty part, which is then
  // rejected. For example, "en-" gives the parts "en" and "" and returns false. "fr-FR" gives the
  // parts "fr" and "FR" and ends with start 6 > 5, returning true.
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

// Only columns shaped like language tags are offered to the platform's matching. The first of its
// results wins, or "" if it returns none.
std::string CatalogueReader::chooseLanguage(const std::vector<std::string>& columns,
                                            const std::vector<std::string>& preferredLanguages) {
  std::vector<std::string> languages;
  std::copy_if(columns.begin(), columns.end(), std::back_inserter(languages),
               [](const std::string& column) { return isLanguageTag(column); });
  const auto chosen = platform::preferredLocalizations(languages, preferredLanguages);
  return chosen.empty() ? std::string() : chosen.front();
}

std::string CatalogueReader::languageColumn(sqlite3* database,
                                            const std::vector<std::string>& preferredLanguages) {
  const std::string chosen = chooseLanguage(tableInfo("t_localized_string", database), preferredLanguages);
  // The fallback is "en" when the table has no usable tag column or no preference matches.
  if (chosen.empty()) return kEnglish;
  sqlite3_stmt* probe = nullptr;
  const std::string sql = "SELECT t_localized_string." + quoted(chosen) + " FROM t_localized_string";
  // This probe prepares a select of the chosen column and only checks that it prepares; it is
  // finalized without stepping.
  const bool usable = sqlite3_prepare_v2(database, sql.c_str(), -1, &probe, nullptr) == SQLITE_OK;
  sqlite3_finalize(probe);
  return usable ? chosen : kEnglish;
}

bool CatalogueReader::loadFile(const std::filesystem::path& path, Object3DCollector& objects,
                               TextureCollector& textures, const std::vector<std::string>& preferredLanguages) {
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path a false result rather than an
  // exception.
  if (!std::filesystem::is_regular_file(path, ec)) {
    report("Catalogue database not found: " + path.string());
    return false;
  }
  sqlite3* database = nullptr;
  // sqlite can fill in a handle even when the open fails, so the close below runs in both cases.
  // It gets no handle only when memory runs out.
  if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    report("Can't open the catalogue database " + path.string() + ": " +
           (database ? sqlite3_errmsg(database) : "out of memory"));
    sqlite3_close(database);
    return false;
  }

  const std::string language = languageColumn(database, preferredLanguages);
  const std::vector<std::string> columns = tableInfo("t_localized_string", database);
  Sql sql;
  sql.language = quoted(language);
  // A missing name falls back to English, when the table has English names.
  const bool hasEnglish = std::find(columns.begin(), columns.end(), kEnglish) != columns.end();
  // A literal NULL keeps the column count fixed, so the English column indices 8 and 11 stay valid
  // whether or not English exists.
  sql.english = hasEnglish ? "t_localized_string." + quoted(kEnglish) : "NULL";

  // Furniture is added to the object collector before openings; within each group records follow
  // the localised-name order.
  readFurniture(database, sql, objects);
  readOpenings(database, sql, objects);
  readTextures(database, textures);

  sqlite3_close(database);
  return true;
}

std::optional<std::filesystem::path> CatalogueReader::load(Object3DCollector& objects, TextureCollector& textures,
                                                           const platform::Bundle& bundle,
                                                           const std::vector<std::string>& preferredLanguages) {
  // The database is looked up as Data/DataBase/tessary.db inside the bundle; an absent path means
  // no lookup result, not an empty file.
  auto path = bundle.pathForResource("tessary", "db", "Data/DataBase/");
  if (!path) {
    report("Catalogue database missing from the bundle: Data/DataBase/tessary.db");
    return std::nullopt;
  }
  loadFile(*path, objects, textures, preferredLanguages);
  return path;
}
