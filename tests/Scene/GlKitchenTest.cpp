// A room drawn as a user draws it: four walls 0.25 m wide around an inner
// 4 x 3 m room named "Kitchen", seen in the plan view, in 3D, in the
// annotation queue, when its bottom wall is selected, and in the PDF plan.
#include <gtest/gtest.h>

#include "Engine/scene/PickQuery.h"
#include "Model/Units/UnitSystem.h"
#include "PdfTestTools.h"
#include "PlanSceneFixture.h"
#include "Scene/PdfDrawing.h"
#include "support/TempDir.h"

namespace {

using namespace vistra;

class GlKitchenTest : public scenetest::PlanSceneTest {
 protected:
  void SetUp() override {
    PlanSceneTest::SetUp();
    if (HasFatalFailure()) return;
    draw_kitchen();
  }
  void TearDown() override {
    UnitSystem::set_metric(true);
    PlanSceneTest::TearDown();
  }
  vault::HWall* bottom() { return wall_along({0, 0}, {4.25f, 0}); }
};

TEST_F(GlKitchenTest, PlanViewShowsHatchedWallsAParquetFloorAndTheGridOutside) {
  look_down(6.0f, 2.125f, -1.625f);
  const int size = 512;
  const std::uint8_t* pixels = draw(m_scene, size);
  auto pixel = [&](float x, float plan_y) { return pixel_of({x, 0.0f, -plan_y}, size); };
  auto at = [&](float x, float plan_y) {
    const glm::ivec2 p = pixel(x, plan_y);
    return luminance(pixels, size, p.x, p.y);
  };
  // Along the wall axes, away from the outline lines on their faces: a grey
  // hatch whose dark stripes cross every few pixels.
  for (glm::vec2 axis : {glm::vec2(1.3f, 0.0f), glm::vec2(4.25f, 2.2f), glm::vec2(3.1f, 3.25f), glm::vec2(0.0f, 0.9f)}) {
    SCOPED_TRACE(testing::Message() << axis.x << ", " << axis.y);
    const glm::ivec2 p = pixel(axis.x, axis.y);
    int darkest = 255, warmest = -255;
    for (int dy = -4; dy <= 4; ++dy) {
      for (int dx = -4; dx <= 4; ++dx) {
        const testsupport::Rgba c = testsupport::pixelAt(pixels, size, p.x + dx, p.y + dy);
        darkest = std::min(darkest, luminance(pixels, size, p.x + dx, p.y + dy));
        warmest = std::max(warmest, int(c.r) - int(c.b));
      }
    }
    EXPECT_LT(darkest, 100);
    EXPECT_LT(warmest, 25);
  }
  // The floor inside shows its parquet (warm browns), not the grid.
  for (glm::vec2 floor : {glm::vec2(0.8f, 2.5f), glm::vec2(3.0f, 1.0f)}) {
    const glm::ivec2 p = pixel(floor.x, floor.y);
    const testsupport::Rgba c = testsupport::pixelAt(pixels, size, p.x, p.y);
    EXPECT_GT(int(c.r) - int(c.b), 40) << floor.x << ", " << floor.y;
  }
  // The grid's white outside the walls.
  EXPECT_GT(at(-0.6f, 1.3f), 235);
  EXPECT_GT(at(4.9f, -0.4f), 235);
}

TEST_F(GlKitchenTest, FromOutsideTheTwoFacesInViewAreLitDifferently) {
  look_at({10, 4, 7}, {2.125f, 1.0f, -1.625f});
  const int size = 128;
  const std::uint8_t* pixels = draw(m_scene, size);
  const glm::ivec2 east = pixel_of({4.375f, 1.25f, -1.625f}, size);
  const glm::ivec2 south = pixel_of({2.125f, 1.25f, 0.125f}, size);
  EXPECT_GT(std::abs(luminance(pixels, size, east.x, east.y) - luminance(pixels, size, south.x, south.y)), 20);
}

TEST_F(GlKitchenTest, QueueHoldsAreaNameAndInnerDimensions) {
  look_down(6.0f, 2.125f, -1.625f);
  render_only();
  EXPECT_EQ(count_label(u"12.0 m²"), 1u);
  EXPECT_EQ(count_label(u"Kitchen"), 1u);
  // Two sides of each length; the walls of a room show none of their own.
  EXPECT_EQ(count_label(u"4.00 m"), 2u);
  EXPECT_EQ(count_label(u"3.00 m"), 2u);
  forget();

  UnitSystem::set_metric(false);
  render_only();
  EXPECT_EQ(count_label(u"129 ft²"), 1u);
  forget();
}

TEST_F(GlKitchenTest, SelectedBottomWallTakesTheSelectedLookAndShowsItsDimensions) {
  look_down(6.0f, 2.125f, -1.625f);
  render_only();
  const std::size_t inner_before = count_label(u"4.00 m");
  forget();

  bottom()->set_state(Selection::kSelected);
  render_only();
  HWallNode* node = node_of(bottom());
  ASSERT_NE(node, nullptr);
  for (const auto& [name, material] : node->part_materials()) {
    SCOPED_TRACE(name);
    ASSERT_NE(material.get_texture(1), nullptr);
    EXPECT_EQ(material.get_texture(1)->get_path(), "2D_TEX_wall_SEL.png");
  }
  // Its outer face and its inner face, next to the room's own.
  EXPECT_EQ(count_label(u"4.50 m"), 1u);
  EXPECT_EQ(count_label(u"4.00 m"), inner_before + 1);
  forget();

  // A plan-view tap on its axis finds it as a wall.
  const pipeline::Ray ray{{1.7f, 10.0f, 0.0f}, {0.0f, -20.0f, 0.0f}};
  scene::SelectionPickQuery query(ray, &m_scene, false, true);
  bool found = false;
  for (const scene::SelectionPick& pick : query.get_picks()) {
    if (pick.m_selection == bottom()) {
      found = true;
      EXPECT_EQ(pick.m_pick_type, scene::k_pick_wall);
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(GlKitchenTest, PdfPlanHasTheWallsTheirFaceDimensionsAndTheFramedRoomLabel) {
  look_down(6.0f, 2.125f, -1.625f);
  render_only();
  forget();
  testsupport::TempDir dir;
  const std::filesystem::path file = dir / "kitchen.pdf";
  ASSERT_TRUE(pdf_begin_document(file.string()));
  ASSERT_TRUE(pdf_begin_page());
  pdf_set_plan_origin({2.125f, -1.625f});
  pdf_set_plan_scale(30.0f);
  for (scene::SceneNode* found : scene::collect_nodes_by_name(&m_scene, "HWallNode")) found->get_visual()->draw_pdf(false);
  EXPECT_EQ(pdf_queued_walls().size(), 4u);
  for (scene::SceneNode* found : scene::collect_nodes_by_name(&m_scene, "HRoomNode")) found->get_visual()->draw_pdf(false);
  ASSERT_EQ(pdf_queued_rooms().size(), 1u);
  EXPECT_EQ(pdf_queued_rooms()[0].m_name, "Kitchen");
  ASSERT_TRUE(pdf_end_document());

  const std::string text = pdftest::run("pdftotext '" + file.string() + "' -");
  for (const char* expected : {"Kitchen", "12.0", "4.00", "4.50", "3.00", "3.50"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  }
  // Each wall's top is filled black on the page: its axis point maps to dark.
  const pdftest::Raster raster(file);
  for (glm::vec2 axis : {glm::vec2(1.3f, 0.0f), glm::vec2(4.25f, 2.2f), glm::vec2(3.1f, 3.25f), glm::vec2(0.0f, 0.9f)}) {
    const glm::vec2 page = pdf_plan_to_page({axis.x, -axis.y});
    EXPECT_LT(raster.at(page.x, page.y), 64) << axis.x << ", " << axis.y;
  }
  // Inside the room, away from the label: the page's white.
  const glm::vec2 floor = pdf_plan_to_page({1.0f, -2.6f});
  EXPECT_GT(raster.at(floor.x, floor.y), 200);
}

}  // namespace
