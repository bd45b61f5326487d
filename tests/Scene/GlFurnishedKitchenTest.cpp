// The kitchen with a door 0.8 m wide in its bottom wall and a chair inside,
// all made by the plan model through the real node factory: the hole the
// door cuts, the chair drawn in the plan view and in 3D, the door's swing
// queued over the plan, and the whole plan's PDF page drawn by the view
// controller over these nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "Engine/GlPipelineFixture.h"
#include "Engine/view/VistraViewController.h"
#include "Model/Bridges/HFurnishingGraphics.h"
#include "CatalogueRecord.h"
#include "Model/Catalogue/Object3DMetaData.h"
#include "Model/Plan/HFurnishing.h"
#include "PdfTestTools.h"
#include "PlanSceneFixture.h"
#include "Scene/Nodes/HFurnitureNode.h"
#include "Scene/PdfDrawing.h"
#include "Scene/ScenePdfExportPage.h"
#include "support/TempDir.h"

namespace {

using namespace vistra;

constexpr float k_door_width = 0.8f;
constexpr float k_door_height = 2.1f;

class GlFurnishedKitchenTest : public scenetest::PlanSceneTest {
 protected:
  void SetUp() override {
    PlanSceneTest::SetUp();
    if (HasFatalFailure()) return;
    draw_kitchen();
    if (HasFatalFailure()) return;
    // The catalogue's door is 0.9 m wide: narrowed to 0.8.
    m_door = m_vault->add_opening(&m_door_record, {2.125f, 0.0f}, bottom(), {k_door_width / 0.9f, 1, 1});
    m_vault->commit_or_cancel_edit();
    m_chair = m_vault->add_furnishing(&m_chair_record, {1.2f, 2.2f, 0.0f}, 0.0f);
    m_vault->commit_or_cancel_edit();
    ASSERT_NE(m_door, nullptr);
    ASSERT_NE(m_chair, nullptr);
  }

  vault::HWall* bottom() { return wall_along({0, 0}, {4.25f, 0}); }
  static HFurnitureNode* node_of(vault::HFurnishing* furnishing) {
    return dynamic_cast<HFurnitureNode*>(furnishing->graphics()->node());
  }
  using PlanSceneTest::node_of;

  // The largest difference of luminance between two frames over a square
  // around a world point.
  int changed_around(const std::vector<std::uint8_t>& a, const std::uint8_t* b, int size, glm::ivec2 p, int r) {
    int most = 0;
    for (int y = std::max(0, p.y - r); y <= std::min(size - 1, p.y + r); ++y) {
      for (int x = std::max(0, p.x - r); x <= std::min(size - 1, p.x + r); ++x) {
        most = std::max(most, std::abs(luminance(a.data(), size, x, y) - luminance(b, size, x, y)));
      }
    }
    return most;
  }

  Object3DMetaData m_door_record = scenetest::catalogue_record("door.obj", true, 0.0f, {{0.0f, 1.0f, 0}});
  Object3DMetaData m_chair_record = scenetest::catalogue_record("chair.obj");
  vault::HOpening* m_door = nullptr;
  vault::HFurnishing* m_chair = nullptr;
};

TEST_F(GlFurnishedKitchenTest, DoorCutsItsHoleAndQueuesItsSwingInThePlanView) {
  HWallNode* wall = node_of(bottom());
  ASSERT_NE(wall, nullptr);
  // In 3D the hole keeps the door's own height.
  look_at({2, 1.5f, 8}, {2, 1, 0});
  render_only();
  forget();
  ASSERT_NE(wall->model(), nullptr);
  const glm::vec3 across(0, 0, 1);
  const float hole = k_door_width * k_door_height;
  const float outer = glm::length(wall->face_a().m_end - wall->face_a().m_start);
  const float inner = glm::length(wall->face_b().m_end - wall->face_b().m_start);
  EXPECT_NEAR(scenetest::facing_area(*wall->model(), "Left", across), outer * 2.5f - hole, 2e-3f);
  EXPECT_NEAR(scenetest::facing_area(*wall->model(), "Right", across), inner * 2.5f - hole, 2e-3f);

  // In the plan view the queue holds the door's white footprint, its leaf
  // and its swing.
  look_down(6.0f, 2.125f, -1.625f);
  render_only();
  std::size_t rectangles = 0, lines = 0, arcs = 0;
  for (const annotation::Annotation* item : m_queue->items()) {
    if (auto* rectangle = dynamic_cast<const annotation::Rectangle*>(item)) {
      rectangles += rectangle->m_colour == glm::vec4(1.0f) ? 1 : 0;
    } else if (auto* line = dynamic_cast<const annotation::Line*>(item)) {
      const float length = glm::distance(line->m_from, line->m_to);
      lines += std::fabs(length - k_door_width) < 0.05f && line->m_style == annotation::Line::k_solid ? 1 : 0;
    } else if (dynamic_cast<const annotation::Arc*>(item)) {
      ++arcs;
    }
  }
  EXPECT_EQ(rectangles, 1u);
  EXPECT_GE(lines, 1u);
  EXPECT_EQ(arcs, 1u);
  forget();
}

TEST_F(GlFurnishedKitchenTest, ChairIsDrawnInThePlanViewAndIn3D) {
  const glm::vec3 seat(1.2f, 0.45f, -2.2f);
  const int size = 256;
  for (bool plan : {true, false}) {
    SCOPED_TRACE(plan ? "plan view" : "3D");
    if (plan) {
      look_down(6.0f, 2.125f, -1.625f);
    } else {
      look_at({1.2f, 5.0f, 0.5f}, seat);
    }
    const std::uint8_t* with = draw(m_scene, size);
    const std::vector<std::uint8_t> shown(with, with + std::size_t(size) * size * 4);
    m_chair->set_visible(false);
    const std::uint8_t* without = draw(m_scene, size);
    m_chair->set_visible(true);
    const glm::ivec2 p = pixel_of(seat, size);
    EXPECT_GT(changed_around(shown, without, size, p, 3), 25);
    // Elsewhere on the floor nothing changes.
    const glm::ivec2 away = pixel_of({3.3f, 0.0f, -0.9f}, size);
    EXPECT_LT(changed_around(shown, without, size, away, 3), 8);
  }
}

TEST_F(GlFurnishedKitchenTest, SelectedChairIsHighlightedAndThumbnailsShowItPlain) {
  HFurnitureNode* chair = node_of(m_chair);
  look_at({1.2f, 5.0f, 0.5f}, {1.2f, 0.45f, -2.2f});
  auto techniques = [&](int kind) {
    forget();
    chair->m_render_kind = kind;
    chair->prepare(renderer(), &pipeline());
    chair->render(&pipeline());
    // What batches submit once every node had its turn too.
    pipeline().run_before_build();
    std::set<int> ids;
    for (const pipeline::DrawItem& item : pipeline().get_draw_items()) {
      for (int id = 9; id <= 38; ++id) {
        if (item.m_appearance == pipeline().get_appearances().get_appearance(id)) ids.insert(id);
      }
    }
    forget();
    chair->m_render_kind = pipeline::k_render_main;
    return ids;
  };
  // Its plain colours: lit, and lit with the selection's highlight.
  const int plain = static_cast<int>(TechniqueId::lit_col), highlight = static_cast<int>(TechniqueId::lit_col_highlight);
  EXPECT_EQ(techniques(pipeline::k_render_main), std::set<int>{plain});
  // A template thumbnail of an object never selected uses its own materials.
  EXPECT_EQ(techniques(pipeline::k_render_template), std::set<int>{plain});
  m_chair->set_state(Selection::kSelected);
  EXPECT_EQ(techniques(pipeline::k_render_main), std::set<int>{highlight});
  EXPECT_EQ(techniques(pipeline::k_render_preview_3d), std::set<int>{plain});
  EXPECT_EQ(techniques(pipeline::k_render_template), std::set<int>{plain});
  m_chair->set_state(Selection::kNone);
}

TEST_F(GlFurnishedKitchenTest, WholePlanPdfHasWallsRoomAndDoorButNoFurniture) {
  testsupport::TempDir dir;
  const std::filesystem::path file = dir / "plan.pdf";
  pipeline::Camera camera;
  camera.m_perspective_ratio = 1.0f;
  {
    VistraViewController controller(context(), enginetest::k_small_sizes);
    controller.viewDidLoad();
    controller.setCamera(&camera);
    controller.setSceneExport(&m_scene);
    controller.setPdfExportPage(std::make_shared<ScenePdfExportPage>());
    ASSERT_TRUE(pdf_begin_document(file.string()));
    ASSERT_TRUE(pdf_begin_page());
    pdf_draw_page_text("Kitchen plan", {306, 20}, true, 25);
    pdf_draw_page_line({0, 40}, {612, 40});
    ASSERT_TRUE(controller.exportPDF(false));
    ASSERT_TRUE(pdf_end_document());
    EXPECT_EQ(camera.m_perspective_ratio, 1.0f);
  }
  const std::string info = pdftest::run("pdfinfo '" + file.string() + "'");
  EXPECT_EQ(pdftest::info_field(info, "Pages"), "1");
  EXPECT_NE(pdftest::info_field(info, "Page size").find("612 x 792"), std::string::npos) << info;
  const std::string text = pdftest::run("pdftotext '" + file.string() + "' -");
  for (const char* expected : {"Kitchen plan", "1.0 m", "Kitchen", "12.0", "4.50", "3.00", "0.80"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  }

  // Mapped as the export maps the plan: centred on the walls' box.
  pdf_set_plan_origin({2.125f, -1.625f});
  pdf_set_plan_scale(30.0f);
  const pdftest::Raster raster(file);
  auto grey = [&](float x, float plan_y) {
    const glm::vec2 page = pdf_plan_to_page({x, -plan_y});
    return raster.at(page.x, page.y);
  };
  // The filled walls, and the door's white footprint across the bottom one.
  EXPECT_LT(grey(0.0f, 1.6f), 64);
  EXPECT_LT(grey(3.6f, 0.0f), 64);
  EXPECT_GT(grey(2.2f, 0.08f), 200);
  // The rule under the title and the scale bar.
  EXPECT_LT(raster.at(300, 40), 128);
  EXPECT_LT(raster.at(25, 772), 128);
  // No trace of the chair on the floor.
  int darkest = 255;
  for (float dx = -0.2f; dx <= 0.2f; dx += 0.05f) {
    for (float dy = -0.2f; dy <= 0.2f; dy += 0.05f) darkest = std::min(darkest, grey(1.2f + dx, 2.2f + dy));
  }
  EXPECT_GT(darkest, 200);
  if (const char* keep = std::getenv("TESSARY_SCENE_PNG")) {
    pdftest::run("pdftoppm -r 144 -png -singlefile '" + file.string() + "' '" + std::string(keep) + "/WholePlan.pdf'");
  }
}

}  // namespace
