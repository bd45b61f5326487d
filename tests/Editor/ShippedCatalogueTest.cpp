// The catalogue and bundle data shipped in Resources/: every record must
// point at files the bundle really has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Editor/Catalogue/CatalogueReader.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Catalogue/TextureCollector.h"
#include "Platform/foundation/Bundle.h"
#include "support/SourceDir.h"

namespace {

// Checks the shipped catalogue and bundle against each other: a fixture loads the English
// catalogue from the source tree's Resources into object and texture collectors before each test,
// and the tests then look up every record's files in the same bundle. Object models are read as
// plain text by `readModel`, which yields the material library, whether a `usemtl boolean` line is
// present and the bounding-box size. That size must match the record's size text, and the cutout
// flag must match `is_opening`. PNG textures are read only far enough to check that both sides are
// powers of two.
platform::Bundle shippedBundle() { return platform::Bundle(testsupport::sourceResources()); }

struct ModelFacts {
  std::string mtllib;
  bool hasCutout = false;
  double extent[3] = {0, 0, 0};
};

// Scans OBJ-style text line by line. Only `mtllib`, `usemtl` and `v` lines are used, and every
// other line is ignored.
ModelFacts readModel(const std::string& text) {
  ModelFacts facts;
  double low[3], high[3];
  // The sentinels make the first vertex set both bounds; with no `v` line at all, each extent ends
  // up hugely negative rather than zero.
  std::fill(low, low + 3, std::numeric_limits<double>::max());
  std::fill(high, high + 3, std::numeric_limits<double>::lowest());
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword == "mtllib") words >> facts.mtllib;
    // Compares the whole line, so `usemtl boolean` followed by trailing spaces or a carriage
    // return is not seen as a cutout.
    if (keyword == "usemtl" && line == "usemtl boolean") facts.hasCutout = true;
    if (keyword == "v") {
      for (int k = 0; k < 3; ++k) {
        // A missing or unreadable coordinate counts as 0, which can stretch the extent to the
        // origin.
        double value = 0;
        words >> value;
        low[k] = std::min(low[k], value);
        high[k] = std::max(high[k], value);
      }
    }
  }
  for (int k = 0; k < 3; ++k) facts.extent[k] = high[k] - low[k];
  return facts;
}

// Width and height from a PNG header.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::string& bytes) {
  // Anything shorter than the 24 bytes holding both sizes, or without "PNG" at offset 1, gives {0,
  // 0}, which `powerOfTwo` rejects.
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto word = [&bytes](size_t at) {
    std::uint32_t v = 0;
    // Assembles four bytes big-endian; the cast to unsigned char stops a negative char from
    // filling the high bits.
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {word(16), word(20)};
}

// Zero is excluded explicitly, since 0 & (0 - 1) is also 0.
bool powerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

class ShippedCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed load aborts each test before its body runs.
    ASSERT_TRUE(CatalogueReader::load(m_objects, m_textures, m_bundle, {"en"}).has_value());
  }

  platform::Bundle m_bundle = shippedBundle();
  Object3DCollector m_objects;
  TextureCollector m_textures;
};

TEST_F(ShippedCatalogueTest, EveryObjectRecordPointsAtItsModelPreviewAndMaterials) {
  for (std::uint64_t category = 0; category <= 6; ++category) {
    // Every category 0 to 6 must hold at least two objects.
    ASSERT_GE(m_objects.category_size(category), 2u) << "category " << category;
    for (size_t i = 0; i < m_objects.category_size(category); ++i) {
      const Object3DMetaData* record = m_objects.item_at(i, category);
      SCOPED_TRACE(record->object_file);
      EXPECT_FALSE(record->name.empty());
      EXPECT_TRUE(m_bundle.pathForResource(record->preview_file));
      auto text = m_bundle.contentsOfResource(record->object_file);
      ASSERT_TRUE(text);
      const ModelFacts model = readModel(*text);
      EXPECT_TRUE(m_bundle.pathForResource(model.mtllib, {}, "Data/Objects/"));
      EXPECT_EQ(model.hasCutout, record->is_opening);
      // Only categories 4 and 5 hold openings, and only openings carry the cutout material.
      EXPECT_EQ(record->is_opening, category == 4 || category == 5);

      std::string size;
      for (int k = 0; k < 3; ++k) {
        if (k) size += 'x';
        // Extents scaled by 100 and rounded, so {0.804, 0.5, 2.1} gives "80x50x210".
        size += std::to_string(static_cast<int>(std::lround(model.extent[k] * 100.0)));
      }
      EXPECT_EQ(record->size_text, size);
    }
  }
}

TEST_F(ShippedCatalogueTest, CatalogueCarriesTheCasesTheEditorRelies) {
  // The upper-case query matches "Armchair" and "Chair", so the search ignores case and matches
  // inside names; results land in `kSearchCategory` in the order checked below.
  m_objects.search_by_name("CHAIR");
  ASSERT_EQ(m_objects.category_size(Object3DCollector::kSearchCategory), 2u);
  EXPECT_EQ(m_objects.item_at(0, Object3DCollector::kSearchCategory)->name, "Armchair");
  EXPECT_EQ(m_objects.item_at(1, Object3DCollector::kSearchCategory)->name, "Chair");

  size_t singleDoors = 0, doubleDoors = 0, invisible = 0, boxPicked = 0, raised = 0, sills = 0;
  for (std::uint64_t category = 0; category <= 6; ++category) {
    for (const auto& record : m_objects.category_items(category)) {
      if (record->is_opening && record->leaves.size() == 1) ++singleDoors;
      if (record->is_opening && record->leaves.size() == 2) ++doubleDoors;
      if (record->invisible) ++invisible;
      if (record->pick_with_box) ++boxPicked;
      if (!record->is_opening && record->height_from_ground > 0.5f) ++raised;
      // Counts raised items in category 5, which are openings and so are not counted in `raised`.
      if (category == 5 && record->height_from_ground > 0.5f) ++sills;
    }
  }
  EXPECT_GE(singleDoors, 1u);
  EXPECT_GE(doubleDoors, 1u);
  EXPECT_GE(invisible, 1u);
  EXPECT_GE(boxPicked, 1u);
  EXPECT_GE(raised, 1u);
  EXPECT_GE(sills, 1u);

  Object3DCollector french;
  TextureCollector textures;
  // A separate load with a French locale, so the shared fixture collectors keep their English
  // names.
  ASSERT_TRUE(CatalogueReader::load(french, textures, m_bundle, {"fr-FR"}));
  french.search_by_name("chaise");
  EXPECT_GE(french.category_size(Object3DCollector::kSearchCategory), 1u);
}

TEST_F(ShippedCatalogueTest, TexturesAndEngineResourcesAreInTheBundle) {
  for (std::uint64_t category = 0; category <= 6; ++category) {
    ASSERT_GE(m_textures.category_size(category), 2u) << "category " << category;
    for (size_t i = 0; i < m_textures.category_size(category); ++i) {
      const Texture3DMetaData* texture = m_textures.item_at(i, category);
      EXPECT_TRUE(m_bundle.pathForResource(texture->texture_file)) << texture->texture_file;
      EXPECT_TRUE(m_bundle.pathForResource(texture->preview_file)) << texture->preview_file;
    }
  }

  for (const char* name : {"color_67.jpg", "parquet_lattes_09.png", "2D_TEX_wall_SEL.png", "2D_TEX_wall_INV.png",
                           "2D_TEX_wall_UN.png", "TEX_grid2d.png", "TEX_grid3d.png"}) {
    // The `{}` argument leaves the type empty, so each name is looked up with its own extension.
    auto bytes = m_bundle.contentsOfResource(name, {}, "Data//Textures//PVR");
    ASSERT_TRUE(bytes) << name;
    if (std::string(name).ends_with(".png")) {
      auto [width, height] = pngSize(*bytes);
      EXPECT_TRUE(powerOfTwo(width) && powerOfTwo(height)) << name;
    }
  }
  for (const char* face : {"top", "front", "back", "left", "right"}) {
    auto bytes = m_bundle.contentsOfResource(face, "png", "Data//SkyBox");
    ASSERT_TRUE(bytes) << face;
    auto [width, height] = pngSize(*bytes);
    EXPECT_TRUE(powerOfTwo(width) && powerOfTwo(height)) << face;
  }
  for (const char* handle : {"DUMMY_arrow", "DUMMY_arrow_2", "DUMMY_arrow_rotate_small", "DUMMY_move", "DUMMY_move_X"}) {
    EXPECT_TRUE(m_bundle.pathForResource(handle, "obj", "Data//Objects//")) << handle;
    EXPECT_TRUE(m_bundle.pathForResource(handle, "mtl", "Data//Objects//")) << handle;
  }
}

}  // namespace
