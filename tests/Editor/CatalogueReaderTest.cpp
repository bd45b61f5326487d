/*
 * Reads a small catalogue database, built fresh from kSchema in a temporary directory before each
 * fixture test, through CatalogueReader into an Object3DCollector and a TextureCollector. The
 * tests then check names per category and language, heights, flags, opening leaves, search and
 * texture order. Some tests alter the database with raw SQL between building and reading: an added
 * language column, dropped tables, a garbage file or a missing file. Language choice is also
 * tested on its own, on lists of column names.
 */
#include "Editor/Catalogue/CatalogueReader.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Catalogue/TextureCollector.h"
#include "Platform/foundation/Bundle.h"
#include "support/TempDir.h"

namespace {

using testsupport::TempDir;

// Category 0 holds armchair 11 and sofa 12, whose French name is NULL. Object 13 points at string
// 7, which has no name in any language. Opening 1 has leaf1 = 3 and leaf2 = 0, opening 2 has
// leaves 2 then 1, and opening 3 points at leaf 99, which has no row. Texture category 1 holds
// wood (id 1) and ash (id 4).
constexpr const char* kSchema = R"sql(
CREATE TABLE t_localized_string (localized_string_id INTEGER PRIMARY KEY, en TEXT, fr TEXT);
CREATE TABLE t_opening_leaf (id INTEGER PRIMARY KEY, pivotal REAL, length REAL, direction INTEGER);
CREATE TABLE t_opening (opening_id INTEGER PRIMARY KEY, leaf1 INTEGER, leaf2 INTEGER);
CREATE TABLE t_object_3d (object_3d_id INTEGER PRIMARY KEY, object_file_name TEXT, preview_file_name TEXT,
  aabb TEXT, category_id INTEGER, localized_string_id INTEGER, height_from_ground REAL, is_invisible INTEGER,
  pick_with_aabb INTEGER, opening_id INTEGER);
CREATE TABLE t_texture (texture_id INTEGER PRIMARY KEY, texture_file_name TEXT, preview_file_name TEXT,
  category_id INTEGER);
INSERT INTO t_localized_string VALUES (1, 'Chair', 'Chaise'), (2, 'Armchair', 'Fauteuil'), (3, 'Sofa', NULL),
  (4, 'Door', 'Porte'), (5, 'Double door', 'Porte double'), (6, 'Window', 'Fenêtre'), (7, NULL, NULL);
INSERT INTO t_opening_leaf VALUES (1, 0.0, 0.5, 0), (2, 1.0, -0.5, 2), (3, 0.0, 1.0, 1);
INSERT INTO t_opening VALUES (1, 3, 0), (2, 2, 1), (3, 99, 0);
INSERT INTO t_object_3d VALUES
  (10, 'chair.obj', 'chair.png', '45x90x50', 3, 1, 0, 0, 0, NULL),
  (11, 'armchair.obj', 'armchair.png', '80x85x80', 0, 2, 90, 0, 1, NULL),
  (12, 'sofa.obj', 'sofa.png', '200x85x90', 0, 3, 0, 0, 0, NULL),
  (13, 'mystery.obj', 'mystery.png', '10x10x10', 6, 7, 0, 0, 0, NULL),
  (20, 'door.obj', 'door.png', '90x210x10', 4, 4, 0, 0, 0, 1),
  (21, 'double_door.obj', 'double_door.png', '140x210x10', 4, 5, 0, 0, 0, 2),
  (22, 'window.obj', 'window.png', '100x120x10', 5, 6, 0.9, 1, 1, 3);
INSERT INTO t_texture VALUES (1, 'wood.png', 'wood.png', 1), (2, 'brick.png', 'brick_small.png', 3),
  (3, 'tile.png', 'tile.png', 0), (4, 'ash.png', 'ash.png', 1);
)sql";

void exec(sqlite3* database, const std::string& sql) {
  char* error = nullptr;
  // ASSERT inside a void helper only returns from the helper. The calling test goes on, so callers
  // run nothing that depends on a failed statement.
  ASSERT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

void makeDatabase(const std::filesystem::path& path, const std::string& extra = {}) {
  sqlite3* database = nullptr;
  // sqlite3_open creates the file if it does not exist, which is how each test gets its database.
  ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
  exec(database, kSchema);
  if (!extra.empty()) exec(database, extra);
  sqlite3_close(database);
}

// Lists names in the collector's own order for one category, because several tests check sort
// order as well as membership.
std::vector<std::string> names(Object3DCollector& objects, std::uint64_t category) {
  std::vector<std::string> out;
  for (size_t i = 0; i < objects.category_size(category); ++i) out.push_back(objects.item_at(i, category)->name);
  return out;
}

class CatalogueReaderTest : public ::testing::Test {
 protected:
  // Each test gets a newly built database, so the changes some tests make do not carry over.
  void SetUp() override { makeDatabase(m_dbPath); }

  bool read(const std::vector<std::string>& languages) {
    return CatalogueReader::loadFile(m_dbPath, m_objects, m_textures, languages);
  }

  TempDir m_dir;
  // m_dir is declared before m_dbPath, so the directory exists before the path is built from it.
  std::filesystem::path m_dbPath = m_dir / "tessary.db";
  Object3DCollector m_objects;
  TextureCollector m_textures;
};

TEST_F(CatalogueReaderTest, NamesComeInThePreferredLanguageOrEnglish) {
  ASSERT_TRUE(read({"fr-FR"}));
  // Ordered by the French name; a missing French name falls back to English
  // (and sorts first, as SQL orders NULL).
  EXPECT_EQ(names(m_objects, 0), (std::vector<std::string>{"Sofa", "Fauteuil"}));
  EXPECT_EQ(names(m_objects, 5), (std::vector<std::string>{"Fenêtre"}));
  EXPECT_EQ(names(m_objects, 6), (std::vector<std::string>{""}));  // no name at all

  Object3DCollector english;
  TextureCollector textures;
  // German has no column, so the reader falls back to English, and category 0 sorts as Armchair
  // then Sofa.
  ASSERT_TRUE(CatalogueReader::loadFile(m_dbPath, english, textures, {"de-DE"}));
  EXPECT_EQ(names(english, 0), (std::vector<std::string>{"Armchair", "Sofa"}));
  EXPECT_EQ(names(english, 4), (std::vector<std::string>{"Door", "Double door"}));
}

TEST_F(CatalogueReaderTest, HeightsFlagsAndLeaves) {
  ASSERT_TRUE(read({"en"}));
  const Object3DMetaData* armchair = m_objects.find_by_id(11);
  ASSERT_NE(armchair, nullptr);
  // The table holds 90 for the armchair and 0.9 for the window, and both read as 0.9.
  EXPECT_FLOAT_EQ(armchair->height_from_ground, 0.9f);  // centimetres in the table
  EXPECT_TRUE(armchair->pick_with_box);
  EXPECT_FALSE(armchair->is_opening);
  EXPECT_EQ(armchair->object_file, "Data/Objects/armchair.obj");
  EXPECT_EQ(armchair->size_text, "80x85x80");

  const Object3DMetaData* window = m_objects.find_by_id(22);
  ASSERT_NE(window, nullptr);
  EXPECT_FLOAT_EQ(window->height_from_ground, 0.9f);  // metres in the table
  EXPECT_TRUE(window->is_opening);
  EXPECT_TRUE(window->invisible);
  // The window's opening 3 names leaf 99. With no such row it gets no leaves, yet it still counts
  // as an opening.
  EXPECT_TRUE(window->leaves.empty());  // its leaf id has no row

  const Object3DMetaData* door = m_objects.find_by_id(20);
  ASSERT_NE(door, nullptr);
  // Opening 1 has leaf1 = 3 (length 1, direction 1) and leaf2 = 0. Only one leaf is read.
  ASSERT_EQ(door->leaves.size(), 1u);
  EXPECT_FLOAT_EQ(door->leaves[0].length, 1.0f);
  EXPECT_EQ(door->leaves[0].direction, 1);

  const Object3DMetaData* doubleDoor = m_objects.find_by_id(21);
  ASSERT_NE(doubleDoor, nullptr);
  ASSERT_EQ(doubleDoor->leaves.size(), 2u);
  // leaf1 is row 2 and leaf2 row 1: the columns decide the order, not the ids.
  EXPECT_FLOAT_EQ(doubleDoor->leaves[0].pivotal, 1.0f);
  EXPECT_FLOAT_EQ(doubleDoor->leaves[0].length, -0.5f);
  EXPECT_EQ(doubleDoor->leaves[0].direction, 2);
  EXPECT_FLOAT_EQ(doubleDoor->leaves[1].pivotal, 0.0f);
}

TEST_F(CatalogueReaderTest, SearchFindsChairAndArmchairOnly) {
  ASSERT_TRUE(read({"en"}));
  // The search ignores case: "CHAIR" matches Chair and Armchair but not Sofa, and the results go
  // to kSearchCategory sorted by name.
  m_objects.search_by_name("CHAIR");
  EXPECT_EQ(names(m_objects, Object3DCollector::kSearchCategory),
            (std::vector<std::string>{"Armchair", "Chair"}));
}

TEST_F(CatalogueReaderTest, TexturesInFileNameOrder) {
  ASSERT_TRUE(read({"en"}));
  ASSERT_EQ(m_textures.category_size(1), 2u);
  // Category 1 is ordered by file name, so ash.png (id 4) comes before wood.png (id 1). Files and
  // previews get their directory prefixes.
  EXPECT_EQ(m_textures.item_at(0, 1)->texture_file, "Data/Textures/PVR/ash.png");
  EXPECT_EQ(m_textures.item_at(1, 1)->id, 1u);
  EXPECT_EQ(m_textures.item_at(0, 3)->preview_file, "Data/Textures/Previews/brick_small.png");
}

TEST_F(CatalogueReaderTest, HostileColumnNameNeverReachesTheQueryText) {
  // A language column whose name holds a quote and further SQL statements. The read must neither
  // run them nor change the file.
  const std::string hostile = "en\"; DROP TABLE t_texture; --";
  sqlite3* database = nullptr;
  ASSERT_EQ(sqlite3_open(m_dbPath.c_str(), &database), SQLITE_OK);
  exec(database, "ALTER TABLE t_localized_string ADD COLUMN \"en\"\"; DROP TABLE t_texture; --\" TEXT");
  exec(database, "UPDATE t_localized_string SET \"en\"\"; DROP TABLE t_texture; --\" = 'pwned'");
  const std::vector<std::string> columns = CatalogueReader::tableInfo("t_localized_string", database);
  // tableInfo returns the column name verbatim, as the fourth column.
  EXPECT_EQ(columns, (std::vector<std::string>{"localized_string_id", "en", "fr", hostile}));
  sqlite3_close(database);
  const std::string before = testsupport::readFile(m_dbPath);

  // With this name first, the door names still come out French from the next language, "fr", and
  // t_texture still holds its two rows.
  ASSERT_TRUE(read({hostile, "fr"}));
  EXPECT_EQ(names(m_objects, 4), (std::vector<std::string>{"Porte", "Porte double"}));
  EXPECT_EQ(m_textures.category_size(1), 2u);
  EXPECT_EQ(testsupport::readFile(m_dbPath), before);  // read-only: not a byte changed
}

TEST_F(CatalogueReaderTest, LanguageCodesThatAreSqlWordsAreQuoted) {
  sqlite3* database = nullptr;
  ASSERT_EQ(sqlite3_open(m_dbPath.c_str(), &database), SQLITE_OK);
  // "is" is an SQL keyword, so the column only works if the reader quotes it. "is-IS" reaches it
  // by dropping the region.
  exec(database, "ALTER TABLE t_localized_string ADD COLUMN \"is\" TEXT");  // Icelandic
  exec(database, "UPDATE t_localized_string SET \"is\" = 'Stóll' WHERE localized_string_id = 1");
  sqlite3_close(database);

  ASSERT_TRUE(read({"is-IS"}));
  EXPECT_EQ(names(m_objects, 3), (std::vector<std::string>{"Stóll"}));
  ASSERT_NE(m_objects.find_by_id(11), nullptr);
  // The armchair has no Icelandic name and falls back to English.
  EXPECT_EQ(m_objects.find_by_id(11)->name, "Armchair");  // English where missing
}

TEST_F(CatalogueReaderTest, AMissingTableCostsOnlyItsOwnRecords) {
  sqlite3* database = nullptr;
  ASSERT_EQ(sqlite3_open(m_dbPath.c_str(), &database), SQLITE_OK);
  // Dropping the leaf and texture tables makes their statements fail to prepare. The reader logs
  // that and still loads the objects.
  exec(database, "DROP TABLE t_opening_leaf; DROP TABLE t_texture;");
  sqlite3_close(database);

  testing::internal::CaptureStderr();
  ASSERT_TRUE(read({"en"}));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Problem with prepare statement"), std::string::npos) << log;
  EXPECT_EQ(names(m_objects, 0), (std::vector<std::string>{"Armchair", "Sofa"}));
  ASSERT_NE(m_objects.find_by_id(21), nullptr);
  EXPECT_TRUE(m_objects.find_by_id(21)->leaves.empty());
  EXPECT_EQ(m_textures.category_size(1), 0u);
}

TEST(CatalogueReaderFileTest, MissingDatabaseIsReportedAndNotCreated) {
  TempDir dir;
  Object3DCollector objects;
  TextureCollector textures;
  testing::internal::CaptureStderr();
  // loadFile reports "not found" and returns false, and no empty database file may be created at
  // that path.
  EXPECT_FALSE(CatalogueReader::loadFile(dir / "tessary.db", objects, textures, {"en"}));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not found"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "tessary.db"));

  platform::Bundle bundle(dir.path());
  testing::internal::CaptureStderr();
  // Through the bundle, a missing database gives nullopt, a "missing" message and nothing created
  // under Data/DataBase.
  EXPECT_EQ(CatalogueReader::load(objects, textures, bundle, {"en"}), std::nullopt);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("missing"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "Data/DataBase/tessary.db"));
  EXPECT_TRUE(objects.categories().empty());
}

TEST(CatalogueReaderFileTest, BundleDatabaseIsFoundAndAGarbageFileReadsAsEmpty) {
  TempDir dir;
  std::filesystem::create_directories(dir / "Data/DataBase");
  makeDatabase(dir / "Data/DataBase/tessary.db");
  platform::Bundle bundle(dir.path());
  Object3DCollector objects;
  TextureCollector textures;
  // load returns the path it found under the bundle's Data/DataBase.
  EXPECT_EQ(CatalogueReader::load(objects, textures, bundle, {"fr"}), dir / "Data/DataBase/tessary.db");
  EXPECT_EQ(objects.category_size(3), 1u);

  testsupport::writeFile(dir / "Data/DataBase/tessary.db", "this is not a database");
  Object3DCollector none;
  TextureCollector noTextures;
  testing::internal::CaptureStderr();
  // A file that is not a database still returns its path, but both collectors stay empty.
  EXPECT_EQ(CatalogueReader::load(none, noTextures, bundle, {"fr"}), dir / "Data/DataBase/tessary.db");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(none.category_size(0), 0u);
  EXPECT_EQ(noTextures.category_size(0), 0u);
}

TEST(CatalogueLanguageTest, ChoosesAmongTheOfferedLanguageColumns) {
  const std::vector<std::string> offered = {"localized_string_id", "en", "fr"};
  // "fr-CA" has no column of its own and falls back to "fr", dropping the region.
  EXPECT_EQ(CatalogueReader::chooseLanguage(offered, {"fr-CA", "en"}), "fr");
  EXPECT_EQ(CatalogueReader::chooseLanguage(offered, {"de", "en-US"}), "en");
  // The id column is never taken as a language. Without a match the choice is "en", or "" when no
  // "en" column exists.
  EXPECT_EQ(CatalogueReader::chooseLanguage(offered, {"localized_string_id"}), "en");
  EXPECT_EQ(CatalogueReader::chooseLanguage({"localized_string_id"}, {"localized_string_id"}), "");
  // "pt_BR" matches "pt-BR" ahead of the plain "pt" column: an underscore counts as the separator.
  EXPECT_EQ(CatalogueReader::chooseLanguage({"en", "pt-BR", "pt"}, {"pt_BR"}), "pt-BR");
}

}  // namespace
