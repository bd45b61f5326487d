// Furniture and openings of a real plan drawn into the annotation queue and
// the PDF page: the door's footprint and swing, the window's dimensions on
// its wall, the chair's width and depth, the handles of a selection, and the
// opening's PDF drawing.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "AnnotationGlFixture.h"
#include "CatalogueRecord.h"
#include "Engine/pipeline/Model.h"
#include "Model/Bridges/HFurnishingGraphics.h"
#include "Model/Catalogue/Object3DMetaData.h"
#include "Model/Units/UnitSystem.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/HWall.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Vault.h"
#include "Scene/CameraZoomData.h"
#include "Scene/Handles/HandleNodes.h"
#include "Scene/Handles/HandleScaleService.h"
#include "Scene/Nodes/HFurnitureNode.h"
#include "PdfTestTools.h"
#include "Scene/PdfDrawing.h"
#include "support/ModelTestWorld.h"
#include "support/TempDir.h"

namespace {

using namespace annotation;
using namespace vistra::scene;

// Real furniture nodes under a real scene; walls stay recording nodes.
class FurnitureWorld : public ISceneRoot, public testsupport::RecordingNodeFactory {
 public:
  FurnitureWorld() {
    main_scene_root().root = this;
    PlanNodeFactorySlot::set(this);
  }
  void add_child(IPlanNode& child) override {
    if (auto* node = dynamic_cast<SceneNode*>(&child)) m_scene.add_child(node);
  }
  std::unique_ptr<IFurnitureNode> make_furniture_node(vault::HFurnishing& furnishing,
                                                      const Object3DMetaData* record) override {
    return std::make_unique<HFurnitureNode>(&furnishing, record);
  }
  Scene m_scene{"Main Scene"};
};

class FurnitureDrawingTest : public annotationtest::QueueGlTest {
 protected:
  void SetUp() override {
    annotationtest::QueueGlTest::SetUp();
    m_furniture = std::make_unique<FurnitureWorld>();
    m_vault = std::make_unique<Vault>();
    HandleScaleService::create(&m_zoom);
    // The plan's bottom wall, 4 m along x, 0.25 m wide.
    m_vault->begin_edit(nullptr);
    bool resolved = false;
    m_wall = m_vault->land_surveyor().add_walls({0, 0}, {4, 0}, resolved).front();
    m_vault->commit_or_cancel_edit();
  }
  void TearDown() override {
    m_vault.reset();
    m_furniture.reset();
    HandleScaleService::destroy();
    annotationtest::QueueGlTest::TearDown();
  }

  HFurnitureNode* node_of(vault::HFurnishing* furnishing) {
    return dynamic_cast<HFurnitureNode*>(furnishing->graphics()->node());
  }

  // One frame of the node in the current view, of the main pass or another.
  void draw(HFurnitureNode& node, int kind = vistra::pipeline::k_render_main) {
    queue().clear();
    node.m_render_kind = kind;
    node.prepare(&renderer(), &pipeline());
    node.render(&pipeline());
    pipeline().build();
  }

  std::vector<std::string> label_texts() {
    std::vector<std::string> out;
    for (const Annotation* item : queue().items()) {
      if (item->m_kind != Kind::label) continue;
      const std::u16string& text = static_cast<const Label*>(item)->m_text;
      out.emplace_back(text.begin(), text.end());
    }
    return out;
  }

  testsupport::ModelTestWorld m_world;
  std::unique_ptr<FurnitureWorld> m_furniture;
  std::unique_ptr<Vault> m_vault;
  CameraZoomData m_zoom;
  vault::HWall* m_wall = nullptr;
  Object3DMetaData m_door = scenetest::catalogue_record("door.obj", true, 0.0f, {{0.0f, 1.0f, 0}});
  Object3DMetaData m_window = scenetest::catalogue_record("window.obj", true, 0.9f);
  Object3DMetaData m_chair = scenetest::catalogue_record("chair.obj", false, 0.0f);
};

TEST_F(FurnitureDrawingTest, DoorShowsItsFootprintLeafAndSwing) {
  vault::HOpening* door = m_vault->add_opening(&m_door, {2, 0}, m_wall, {1, 1, 1});
  ASSERT_NE(door, nullptr);
  m_vault->commit_or_cancel_edit();
  HFurnitureNode* node = node_of(door);
  ASSERT_NE(node, nullptr);
  // The opening's box spans the wall's thickness.
  EXPECT_NEAR(node->local_box().get_size().z, 0.25f, 1e-4f);
  ASSERT_NE(node->boolean_volume(), nullptr);

  draw(*node);
  EXPECT_EQ(queue().count(Kind::rectangle), 1);
  EXPECT_EQ(queue().count(Kind::line), 1);
  EXPECT_EQ(queue().count(Kind::arc), 1);
  EXPECT_TRUE(label_texts().empty());  // no dimensions while not selected
  const Arc* swing = nullptr;
  const Line* leaf = nullptr;
  for (const Annotation* item : queue().items()) {
    if (item->m_kind == Kind::arc) swing = static_cast<const Arc*>(item);
    if (item->m_kind == Kind::line) leaf = static_cast<const Line*>(item);
  }
  // The hinge at the door's min-x side, mid-depth, lifted 0.1; the leaf one
  // door width long; grey while not selected.
  EXPECT_NEAR(glm::length(leaf->m_to - leaf->m_from), 0.9f, 1e-3f);
  EXPECT_NEAR(leaf->m_from.y, 0.1f, 1e-5f);
  EXPECT_EQ(leaf->m_colour, k_grey);
  EXPECT_FLOAT_EQ(swing->m_start_angle, 360.0f - node->angle());
  EXPECT_FLOAT_EQ(swing->m_sweep, 90.0f);
  EXPECT_EQ(swing->m_centre, leaf->m_from);
  EXPECT_EQ(swing->m_segments, 12);
}

TEST_F(FurnitureDrawingTest, LeafAnglesFollowLengthSignAndMirrors) {
  struct Case {
    float length;
    bool reversed, orientation;
    float start, sweep;
  } cases[] = {
      {1.0f, false, false, 360.0f, 90.0f},
      {-1.0f, false, false, 180.0f, -90.0f},
      {1.0f, true, false, 180.0f, -90.0f},
      {1.0f, false, true, 360.0f, -90.0f},
      {1.0f, true, true, 180.0f, 90.0f},
  };
  for (const Case& c : cases) {
    Object3DMetaData door = scenetest::catalogue_record("door.obj", true, 0.0f, {{0.0f, c.length, 0}});
    HFurnitureNode node(nullptr, &door);
    node.set_reversed(c.reversed);
    node.set_orientation(c.orientation);
    draw(node);
    const Arc* swing = nullptr;
    for (const Annotation* item : queue().items()) {
      if (item->m_kind == Kind::arc) swing = static_cast<const Arc*>(item);
    }
    ASSERT_NE(swing, nullptr);
    EXPECT_FLOAT_EQ(swing->m_start_angle, c.start) << c.length << c.reversed << c.orientation;
    EXPECT_FLOAT_EQ(swing->m_sweep, c.sweep) << c.length << c.reversed << c.orientation;
  }
  // Direction 2: both swings, mirrored through the hinge.
  Object3DMetaData both = scenetest::catalogue_record("door.obj", true, 0.0f, {{0.5f, 0.5f, 2}});
  HFurnitureNode node(nullptr, &both);
  draw(node);
  EXPECT_EQ(queue().count(Kind::line), 2);
  EXPECT_EQ(queue().count(Kind::arc), 2);
}

TEST_F(FurnitureDrawingTest, SelectedWindowIsDimensionedOnItsWall) {
  vault::HOpening* window = m_vault->add_opening(&m_window, {1.5f, 0}, m_wall, {1, 1, 1});
  ASSERT_NE(window, nullptr);
  m_vault->commit_or_cancel_edit();
  HFurnitureNode* node = node_of(window);
  window->set_state(Selection::kSelected);
  m_camera.m_perspective_ratio = 0.0f;
  draw(*node);
  const auto texts = label_texts();
  // The sill height, and the window's width, on both faces in plan view.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "0.90 m"), texts.end());
  const std::string width = UnitSystem::format_length(true, node->local_box().get_size().x);
  EXPECT_GE(std::count(texts.begin(), texts.end(), width), 2);
  // The marker over a selected opening, and its up and down arrows hidden
  // in plan view.
  EXPECT_EQ(queue().count(Kind::dummy), 1);
  EXPECT_TRUE(node->arrow(k_pick_move_handle)->is_hidden());
  // A 3D thumbnail taken meanwhile, in its own look, leaves them hidden:
  // a touch before the next frame picks what the plan view shows.
  m_camera.m_perspective_ratio = 1.0f;
  draw(*node, vistra::pipeline::k_render_preview_3d);
  m_camera.m_perspective_ratio = 0.0f;
  EXPECT_TRUE(node->arrow(k_pick_move_handle)->is_hidden());
  m_camera.m_perspective_ratio = 1.0f;
  draw(*node);
  EXPECT_FALSE(node->arrow(k_pick_move_handle)->is_hidden());

  // A door at floor level has no sill dimension.
  vault::HOpening* door = m_vault->add_opening(&m_door, {3.2f, 0}, m_wall, {1, 1, 1});
  m_vault->commit_or_cancel_edit();
  door->set_state(Selection::kSelected);
  draw(*node_of(door));
  const auto door_texts = label_texts();
  EXPECT_EQ(std::find(door_texts.begin(), door_texts.end(), "0.00 m"), door_texts.end());
}

TEST_F(FurnitureDrawingTest, SelectedChairShowsWidthDepthAndThreeHandles) {
  vault::HFurnishing* chair = m_vault->add_furnishing(&m_chair, {2, 2, 0}, 0.0f);
  ASSERT_NE(chair, nullptr);
  m_vault->commit_or_cancel_edit();
  HFurnitureNode* node = node_of(chair);
  chair->set_state(Selection::kSelected);
  draw(*node);
  const glm::vec3 size = node->local_box().get_size();
  const auto texts = label_texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], UnitSystem::format_length(true, size.x));
  EXPECT_EQ(texts[1], UnitSystem::format_length(true, size.z));
  // In plan view the dimensions float 3.1 above the chair's bottom.
  const Line* dimension = nullptr;
  for (const Annotation* item : queue().items()) {
    if (item->m_kind == Kind::line) dimension = static_cast<const Line*>(item);
  }
  EXPECT_NEAR(dimension->m_from.y, 3.1f, 1e-4f);

  queue().clear();
  for (SceneNode* child : node->get_children()) {
    auto* visual = child->get_visual();
    visual->prepare(&renderer(), &pipeline());
    visual->render(&pipeline());
  }
  EXPECT_EQ(queue().count(Kind::dummy), 3);  // two rings and the marker
}

TEST_F(FurnitureDrawingTest, PdfShowsOpeningsOnly) {
  vault::HOpening* door = m_vault->add_opening(&m_door, {2, 0}, m_wall, {1, 1, 1});
  m_vault->commit_or_cancel_edit();
  vault::HFurnishing* chair = m_vault->add_furnishing(&m_chair, {2, 2, 0}, 0.0f);
  m_vault->commit_or_cancel_edit();
  testsupport::TempDir dir;
  const std::string path = (dir.path() / "plan.pdf").string();
  ASSERT_TRUE(pdf_begin_document(path));
  ASSERT_TRUE(pdf_begin_page());
  pdf_set_plan_origin({2, 0});
  pdf_set_plan_scale(60.0f);
  node_of(chair)->draw_pdf(false);
  node_of(door)->draw_pdf(false);
  ASSERT_TRUE(pdf_end_document());
  const std::string text = pdftest::run("pdftotext -layout '" + path + "' -");
  EXPECT_NE(text.find(UnitSystem::format_length_value(true, 0.9f)), std::string::npos) << text;
  // The footprint, centre line, leaf, arc and the width dimension are drawn:
  // the page has ink around the door, none where the chair is.
  const std::string png = (dir.path() / "page").string();
  pdftest::run("pdftoppm -r 72 -gray -singlefile '" + path + "' '" + png + "'");
  std::ifstream in(png + ".pgm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, depth = 0;
  in >> magic >> width >> height >> depth;
  in.get();
  std::vector<unsigned char> grey(static_cast<std::size_t>(width) * height);
  in.read(reinterpret_cast<char*>(grey.data()), static_cast<std::streamsize>(grey.size()));
  ASSERT_EQ(width, 612);
  auto darkest = [&](int x0, int y0, int x1, int y1) {
    int lo = 255;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) lo = std::min<int>(lo, grey[static_cast<std::size_t>(y) * width + x]);
    return lo;
  };
  // The plan point (2, 0) is the page centre at 60 points a metre: the door
  // spans x 279..333 on the wall line; its leaf and arc swing to one side of
  // it. The chair, 2 m off the wall (120 points), leaves the page blank there.
  EXPECT_LT(darkest(279, 390, 333, 402), 100);
  EXPECT_LT(std::min(darkest(279, 340, 333, 390), darkest(279, 402, 333, 452)), 100);
  EXPECT_EQ(darkest(286, 256, 326, 296), 255);
  if (const char* keep = std::getenv("TESSARY_SCENE_PNG")) {
    pdftest::run("pdftoppm -r 144 -png -singlefile '" + path + "' '" + std::string(keep) + "/FurnitureDrawing.pdf'");
  }
}

}  // namespace
