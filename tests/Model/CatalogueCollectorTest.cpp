/*
 * Checks the object and texture catalogue collectors through their public calls, with records
 * built by the two helpers, added, and read back by index within a category. The tests pin down
 * several rules: stored file names gain a folder prefix, and a name search that ignores case fills
 * a dedicated search category. Template records sort ahead of plain ones yet stay out of
 * find_by_id. Each test builds its own collector; the only shared state is the global unit system,
 * which one test switches and then restores.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Catalogue/TextureCollector.h"
#include "Model/Units/UnitSystem.h"

namespace {

// File names are derived from name, so "door" gives "door.obj" and "door.png"; the collector is
// expected to add the folder prefixes itself.
std::unique_ptr<Object3DMetaData> record(std::uint64_t id, std::uint32_t category, const std::string& name) {
  auto r = std::make_unique<Object3DMetaData>();
  r->id = id;
  r->category = category;
  r->name = name;
  r->object_file = name + ".obj";
  r->preview_file = name + ".png";
  return r;
}

// The object file already carries its folder and is kept as given. parent is the key that
// remove_template_record matches on below.
std::unique_ptr<Object3DMetaData> templateRecord(std::uint64_t id, std::uint32_t category, std::uint64_t parent) {
  auto r = std::make_unique<Object3DMetaData>();
  r->id = id;
  r->category = category;
  r->name = "Favourite chair";
  r->object_file = "Data/Objects/chair.obj";
  r->is_template = true;
  r->parent_id = parent;
  return r;
}

TEST(Object3DCollectorTest, CategoriesAreMadeOnDemandAndPathsPrefixed) {
  Object3DCollector collector;
  collector.add_record(record(1, 4, "door"));
  collector.add_record(record(2, 2, "bath"));
  EXPECT_EQ(collector.item_at(0, 4)->object_file, "Data/Objects/door.obj");
  EXPECT_EQ(collector.item_at(0, 4)->preview_file, "Data/Objects/Previews/door.png");

  // Counting on categories() does not create category 3, but asking its size does, so the count
  // goes from 0 to 1.
  EXPECT_EQ(collector.categories().count(3), 0u);
  EXPECT_EQ(collector.category_size(3), 0u);
  EXPECT_EQ(collector.categories().count(3), 1u);

  // A missing category or an index past the end gives null, and unlike category_size this leaves
  // category 5 uncreated.
  EXPECT_EQ(collector.item_at(0, 5), nullptr);
  EXPECT_EQ(collector.item_at(1, 4), nullptr);
  EXPECT_EQ(collector.categories().count(5), 0u);
}

TEST(Object3DCollectorTest, SearchIgnoresCaseAndFillsTheSearchCategory) {
  Object3DCollector collector;
  collector.add_record(record(1, 3, "Chair"));
  collector.add_record(record(2, 0, "Sofa"));
  collector.add_record(record(3, 0, "Armchair"));
  collector.add_record(record(4, 1, "Étagère"));

  // "CHAIR" matches "Chair" and "Armchair" as substrings but not "Sofa"; Armchair sits in category
  // 0 and Chair in category 3.
  collector.search_by_name("CHAIR");
  ASSERT_EQ(collector.category_size(Object3DCollector::kSearchCategory), 2u);
  EXPECT_EQ(collector.item_at(0, Object3DCollector::kSearchCategory)->name, "Armchair");  // lowest category first
  EXPECT_EQ(collector.item_at(1, Object3DCollector::kSearchCategory)->name, "Chair");
  EXPECT_EQ(collector.item_at(2, Object3DCollector::kSearchCategory), nullptr);

  // Case folding also covers accented letters, so both spellings find the one record.
  collector.search_by_name("ÉTAG");  // beyond ASCII
  ASSERT_EQ(collector.category_size(Object3DCollector::kSearchCategory), 1u);
  collector.search_by_name("étagère");
  EXPECT_EQ(collector.category_size(Object3DCollector::kSearchCategory), 1u);

  // An empty query clears the search category rather than matching every record.
  collector.search_by_name("");
  EXPECT_EQ(collector.category_size(Object3DCollector::kSearchCategory), 0u);
  collector.search_by_name("\xff");  // malformed text matches nothing, and does not crash
  EXPECT_EQ(collector.category_size(Object3DCollector::kSearchCategory), 0u);
}

TEST(Object3DCollectorTest, TemplatesComeFirstButNeverAnswerFindById) {
  Object3DCollector collector;
  collector.add_record(record(7, 3, "Chair"));
  // The template shares id 7 with the plain chair yet is listed first in category 3, although the
  // plain record was added earlier.
  collector.add_template_record(templateRecord(7, 3, 42));
  EXPECT_TRUE(collector.item_at(0, 3)->is_template);
  EXPECT_EQ(collector.item_at(1, 3)->name, "Chair");
  EXPECT_EQ(collector.item_at(0, 3)->object_file, "Data/Objects/chair.obj");  // kept as given

  ASSERT_NE(collector.find_by_id(7), nullptr);
  EXPECT_FALSE(collector.find_by_id(7)->is_template);

  // Neither a lone template with id 9 nor a plain record in category 8 is found.
  collector.add_template_record(templateRecord(9, 1, 43));
  EXPECT_EQ(collector.find_by_id(9), nullptr);
  collector.add_record(record(9, 8, "Outside the catalogue categories"));
  EXPECT_EQ(collector.find_by_id(9), nullptr);
}

TEST(Object3DCollectorTest, RemovingASearchedTemplateLeavesNoStaleResult) {
  Object3DCollector collector;
  collector.add_record(record(7, 3, "Chair"));
  collector.add_template_record(templateRecord(7, 3, 42));
  collector.search_by_name("chair");
  ASSERT_EQ(collector.category_size(Object3DCollector::kSearchCategory), 2u);

  // The key carries only category and parent_id, and that is enough to remove the template added
  // with parent 42.
  Object3DMetaData key;
  key.category = 3;
  key.parent_id = 42;
  collector.remove_template_record(key);
  EXPECT_EQ(collector.category_size(3), 1u);
  ASSERT_EQ(collector.category_size(Object3DCollector::kSearchCategory), 1u);
  EXPECT_EQ(collector.item_at(0, Object3DCollector::kSearchCategory)->name, "Chair");

  // Removing a template whose parent is unknown changes nothing.
  key.parent_id = 99;  // no such template
  collector.remove_template_record(key);
  EXPECT_EQ(collector.category_size(3), 1u);
}

TEST(Object3DCollectorTest, DimensionTextFollowsTheUnitSystem) {
  Object3DMetaData desk;
  desk.size_text = "120x60x75";
  EXPECT_EQ(desk.dimension_text(), "120x60x75 cm");
  UnitSystem::set_metric(false);
  // Each centimetre figure is divided by 2.54 and shown with one decimal and an inch mark: 120
  // gives 47.2, 60 gives 23.6 and 75 gives 29.5.
  EXPECT_EQ(desk.dimension_text(), "47.2x23.6x29.5''");
  // The unit system is global, so it is reset to keep later tests metric.
  UnitSystem::set_metric(true);
}

TEST(TextureCollectorTest, PrefixesPathsAndAnswersOutOfRangeWithNull) {
  TextureCollector collector;
  auto texture = std::make_unique<Texture3DMetaData>();
  texture->id = 5;
  texture->category = 1;
  texture->texture_file = "oak.png";
  texture->preview_file = "oak.png";
  collector.add_record(std::move(texture));

  ASSERT_EQ(collector.category_size(1), 1u);
  // Textures get their own prefixes, which differ for the texture file and the preview even though
  // both were given as oak.png.
  EXPECT_EQ(collector.item_at(0, 1)->texture_file, "Data/Textures/PVR/oak.png");
  EXPECT_EQ(collector.item_at(0, 1)->preview_file, "Data/Textures/Previews/oak.png");
  EXPECT_EQ(collector.item_at(1, 1), nullptr);
  EXPECT_EQ(collector.item_at(0, 6), nullptr);
  // Unlike the object collector, an out-of-range item_at here leaves category 6 created.
  EXPECT_EQ(collector.categories().count(6), 1u);
}

}  // namespace
