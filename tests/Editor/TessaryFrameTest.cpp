// The central object drawn by the real view controller on the headless
// context: the ground and its grid of an empty plan, then the walls and the
// room's floor of a square drawn through its plan model, a door dropped
// through its presenter cutting its wall; and a central object made again on
// the same renderer after the first is gone; meshes built only for what is
// in view, and given up past the budget once out of it; the first frame of
// a plan just opened (a demo plan, a plan saved right after an edit) as
// the frame of its scene built anew; a room move undone and redone between
// frames saved as the move made it. Set TESSARY_SCENE_PNG to a folder to
// keep the frames as PNG files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "Editor/Camera/CameraController.h"
#include "Editor/Operators/RoomMoveInterface.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Editor/Plan.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Editor/Presentation/PresenterScreens.h"
#include "Editor/Tessary.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/IVisual.h"
#include "Engine/scene/Pickable.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/scene/SceneWalk.h"
#include "Engine/view/VistraViewController.h"
#include "Library/PlanInventory.h"
#include "Library/PlanMetaData.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/HWall.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Tools/WallCreation.h"
#include "Model/Tools/WallMotion.h"
#include "Model/Bridges/HRoomGraphics.h"
#include "Model/Bridges/HWallGraphics.h"
#include "Model/Plan/HRoom.h"
#include "Model/Vault.h"
#include "Platform/foundation/Bundle.h"
#include "Platform/image/Image.h"
#include "Platform/ui/View.h"
#include "Scene/Nodes/HRoomNode.h"
#include "Scene/Nodes/HWallNode.h"
#include "support/GlHeadless.h"
#include "support/TempSettings.h"
#include "support/VirtualMainLoop.h"
#include "support/SourceDir.h"

namespace {

using testsupport::Rgba;

int luminance(const Rgba& p) { return (p.r + p.g + p.b) / 3; }

class TessaryFrameTest : public testsupport::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    m_renderer = std::make_unique<VistraViewController>(
        context(), vistra::pipeline::PipelineSizes{32, 24, 28, 20, 64});
    m_renderer->viewDidLoad();
    m_tessary = make();
  }

  void TearDown() override {
    // The central object goes first: its nodes give their GPU data back
    // while the renderer still exists.
    m_moving.reset();
    m_tessary.reset();
    m_renderer.reset();
  }

  std::unique_ptr<Tessary> make() {
    auto tessary = std::make_unique<Tessary>(
        platform::Bundle(testsupport::sourceResources()),
        std::vector<std::string>{"en"});
    // A square view, as the headless drawable.
    tessary->setMainView(std::make_shared<ui::View>(ui::Rect(0, 0, 64, 64)));
    tessary->setVistraViewController(m_renderer.get());
    return tessary;
  }

  // One frame of the main view; the camera straight down from `height`
  // over the plan point (x, y).
  const std::vector<std::uint8_t>& draw(float height, float x, float y) {
    vistra::pipeline::Camera& camera = *m_tessary->getCamera();
    camera.set_position({x, height, -y});
    EXPECT_TRUE(m_renderer->step());
    m_pixels = context().drawable()->readPixels();
    keep_png();
    return m_pixels;
  }

  Rgba at(int x, int y) const { return testsupport::pixelAt(m_pixels.data(), 64, x, y); }
  // The pixel of a plan point when the camera is over (cx, cy) at `height`
  // (the plan view shows `height` metres from edge to edge).
  Rgba at_plan(float px, float py, float height, float cx, float cy) const {
    const float per_metre = 64.0f / height;
    return at(static_cast<int>(32.0f + (px - cx) * per_metre),
              static_cast<int>(32.0f + (py - cy) * per_metre));
  }

  void draw_wall(glm::vec2 a, glm::vec2 b) {
    auto tool = m_tessary->getPlan().vault().create_wall_creation();
    tool->begin(a);
    tool->change((a + b) / 2.0f);
    tool->change(b);
    ASSERT_TRUE(tool->end());
  }

  // Four walls around a 4 x 4 m square centred on the plan point.
  void square(glm::vec2 c) {
    draw_wall(c + glm::vec2(-2, -2), c + glm::vec2(2, -2));
    draw_wall(c + glm::vec2(2, -2), c + glm::vec2(2, 2));
    draw_wall(c + glm::vec2(2, 2), c + glm::vec2(-2, 2));
    draw_wall(c + glm::vec2(-2, 2), c + glm::vec2(-2, -2));
  }

  // What the projects screen does once a plan's file is read: the plan
  // into the editing model, the camera centred by the next frame.
  void open(const protocol::Plan& plan) {
    ASSERT_TRUE(m_tessary->getPlanInventory()->loadPlan(&plan));
    m_renderer->triggerCenterCamera();
  }

  // The main view, the camera left where it is, once the scene is built
  // anew: every node out of the scene and back in its place (its cell found
  // again from its box as it is now), every visual released (its meshes
  // made again as it is drawn).
  const std::vector<std::uint8_t>& draw_rebuilt() {
    vistra::scene::Scene& scene = *m_tessary->getScene();
    const std::vector<vistra::scene::SceneNode*> nodes(scene.get_children().begin(), scene.get_children().end());
    for (vistra::scene::SceneNode* node : nodes) scene.remove_child(node);
    for (vistra::scene::SceneNode* node : nodes) scene.add_child(node);
    for (vistra::pipeline::IVisual* visual : vistra::scene::collect_visuals(&scene, vistra::scene::k_flag_visual)) {
      visual->release(m_renderer->renderer());
    }
    EXPECT_TRUE(m_renderer->step());
    m_pixels = context().drawable()->readPixels();
    keep_png();
    return m_pixels;
  }

  // The first frame after the plan is opened, as a restarted application
  // draws it (after a frame of the empty plan, the camera where it
  // starts), is the frame of the same view drawn by its scene built anew.
  void expect_first_frame_as_built_anew(const protocol::Plan& plan) {
    EXPECT_TRUE(m_renderer->step());
    const std::vector<std::uint8_t> empty = context().drawable()->readPixels();
    open(plan);
    EXPECT_TRUE(m_renderer->step());
    const std::vector<std::uint8_t> first = context().drawable()->readPixels();
    m_pixels = first;
    keep_png();
    EXPECT_NE(first, empty) << "the plan is drawn";
    const glm::vec3 eye = m_tessary->getCamera()->get_position();
    const std::vector<std::uint8_t>& anew = draw_rebuilt();
    ASSERT_EQ(m_tessary->getCamera()->get_position(), eye);
    ASSERT_EQ(anew.size(), first.size());
    std::vector<std::string> differing;
    for (std::size_t i = 0; i < first.size(); i += 4) {
      if (std::equal(&first[i], &first[i] + 4, &anew[i])) continue;
      const int x = static_cast<int>(i / 4 % 64), y = 63 - static_cast<int>(i / 4 / 64);
      differing.push_back("(" + std::to_string(x) + ", " + std::to_string(y) + ")");
    }
    std::ostringstream first_few;
    for (std::size_t k = 0; k < differing.size() && k < 8; ++k) first_few << " " << differing[k];
    EXPECT_TRUE(differing.empty()) << differing.size() << " pixels differ, from the top left:" << first_few.str();
  }

  void keep_png() {
    const char* folder = std::getenv("TESSARY_SCENE_PNG");
    if (!folder || m_pixels.empty()) return;
    platform::Image image;
    image.width = 64;
    image.height = 64;
    image.flipped = true;
    image.pixels = m_pixels;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name() + "." +
                             std::to_string(m_frame++) + ".png";
    std::ofstream(std::filesystem::path(folder) / name, std::ios::binary)
        << platform::encodePng(image);
  }

  testsupport::VirtualMainLoop m_loop;
  testsupport::TempSettings m_settings;
  std::unique_ptr<VistraViewController> m_renderer;
  std::unique_ptr<Tessary> m_tessary;
  // A wall drag left open, until its plan goes.
  std::unique_ptr<vault::WallMotion> m_moving;
  std::vector<std::uint8_t> m_pixels;
  int m_frame = 0;
};

TEST_F(TessaryFrameTest, EmptyPlanShowsTheGroundWithItsMetreGrid) {
  // Over (0.25, 0.25) from 4 m: the lines x = 0 and x = 1 are 16 pixels
  // apart, a row between the horizontal lines.
  draw(4.0f, 0.25f, 0.25f);
  const float row = 0.6f;
  const Rgba line = at_plan(0.0f, row, 4.0f, 0.25f, 0.25f);
  const Rgba next_line = at_plan(1.0f, row, 4.0f, 0.25f, 0.25f);
  const Rgba between = at_plan(0.3f, row, 4.0f, 0.25f, 0.25f);
  // A light ground, not the clear colour, with darker grid lines on it.
  EXPECT_GT(luminance(between), 120);
  EXPECT_LT(luminance(line), luminance(between) - 8);
  EXPECT_LT(luminance(next_line), luminance(between) - 8);
}

TEST_F(TessaryFrameTest, SquareOfWallsShowsItsWallsAndTheRoomFloor) {
  draw(6.0f, 0.0f, 0.0f);
  const Rgba ground_before = at_plan(0.3f, 0.7f, 6.0f, 0.0f, 0.0f);

  // A 4 m square round the origin, drawn through the main plan model.
  draw_wall({-2, -2}, {2, -2});
  draw_wall({2, -2}, {2, 2});
  draw_wall({2, 2}, {-2, 2});
  draw_wall({-2, 2}, {-2, -2});
  ASSERT_EQ(m_tessary->getPlan().vault().land_surveyor().rooms().size(), 1u);
  draw(6.0f, 0.0f, 0.0f);

  const Rgba floor = at_plan(0.3f, 0.7f, 6.0f, 0.0f, 0.0f);
  const Rgba ground = at_plan(2.7f, 0.7f, 6.0f, 0.0f, 0.0f);
  // The ground outside is as it was; inside, the room's wooden floor
  // covers it.
  EXPECT_LT(std::abs(luminance(ground) - luminance(ground_before)), 6);
  EXPECT_GT(floor.r - floor.b, 40);
  EXPECT_LT(luminance(floor), luminance(ground) - 40);
  // Each wall, seen from above, is a grey band between the two.
  for (const glm::vec2& mid : {glm::vec2(0, -2), glm::vec2(2, 0), glm::vec2(0, 2), glm::vec2(-2, 0)}) {
    SCOPED_TRACE(testing::Message() << mid.x << ", " << mid.y);
    const glm::vec2 probe = mid.x == 0.0f ? mid + glm::vec2(0.3f, 0.0f) : mid + glm::vec2(0.0f, 0.3f);
    const Rgba top = at_plan(probe.x, probe.y, 6.0f, 0.0f, 0.0f);
    EXPECT_LT(std::abs(top.r - top.b), 20);
    EXPECT_LT(luminance(top), luminance(ground) - 60);
  }
}

TEST_F(TessaryFrameTest, DoorDroppedThroughThePresenterCutsItsWall) {
  // The presenter measures touches in the main editing screen's view.
  struct Screen : EditingScreen {
    void update(int) override {}
    std::shared_ptr<ui::View> view() const override { return m_view; }
    std::shared_ptr<ui::View> m_view = std::make_shared<ui::View>(ui::Rect(0, 0, 64, 64));
  };
  const auto screen = std::make_shared<Screen>();
  m_tessary->setMainViewController(screen);
  draw_wall({-2, -2}, {2, -2});
  draw_wall({2, -2}, {2, 2});
  draw_wall({2, 2}, {-2, 2});
  draw_wall({-2, 2}, {-2, -2});
  draw(6.0f, 0.0f, 0.0f);
  const Rgba wall_top = at_plan(0.3f, -2.0f, 6.0f, 0.0f, 0.0f);

  const Object3DMetaData* door = nullptr;
  Object3DCollector& catalogue = *m_tessary->getObject3DCollector();
  for (std::uint64_t category = 0; category <= 6 && !door; ++category)
    for (const auto& record : catalogue.category_items(category))
      if (record->is_opening && record->leaves.size() == 1 && record->height_from_ground == 0.0f) {
        door = record.get();
        break;
      }
  ASSERT_NE(door, nullptr);
  // View points of plan points, the camera 6 m over the origin.
  auto view_point = [](float x, float y) { return ui::Point(32.0 + x * 64.0 / 6.0, 32.0 - y * 64.0 / 6.0); };
  PresentationModel& presenter = *m_tessary->getPresentationModel();
  vault::HWall* wall = presenter.find_wall_at(view_point(-1.0f, -2.0f), true);
  ASSERT_NE(wall, nullptr);
  vault::HOpening* opening = presenter.drop_opening(*door, view_point(-1.0f, -2.0f), wall);
  ASSERT_NE(opening, nullptr);
  EXPECT_TRUE(presenter.move_dropped_opening(*opening, view_point(0.3f, -1.95f)));
  presenter.end_furnishing_drop();
  EXPECT_EQ(opening->wall(), wall);
  EXPECT_NEAR(opening->position().x, 0.3f, 0.1f);

  // Seen from above, the door takes the place of the wall's top.
  draw(6.0f, 0.0f, 0.0f);
  const Rgba there = at_plan(0.3f, -2.0f, 6.0f, 0.0f, 0.0f);
  EXPECT_GT(std::abs(luminance(there) - luminance(wall_top)), 40);
  // Beside it the wall is whole.
  EXPECT_LT(std::abs(luminance(at_plan(-1.4f, -2.0f, 6.0f, 0.0f, 0.0f)) - luminance(wall_top)), 20);
}

TEST_F(TessaryFrameTest, AgainAfterTheFirstIsGoneOnTheSameRenderer) {
  draw(4.0f, 0.25f, 0.25f);
  const std::vector<std::uint8_t> first = m_pixels;
  m_tessary.reset();
  m_tessary = make();
  draw(4.0f, 0.25f, 0.25f);
  EXPECT_EQ(m_pixels, first);
}

TEST_F(TessaryFrameTest, NewWallsFarFromTheOriginAreCentredByTheNextFrame) {
  draw(6.0f, 0.0f, 0.0f);
  // A 6 m by 4 m rectangle round (30, 20), whose nodes have not been drawn yet.
  draw_wall({27, 18}, {33, 18});
  draw_wall({33, 18}, {33, 22});
  draw_wall({33, 22}, {27, 22});
  draw_wall({27, 22}, {27, 18});
  // The shadow pass, drawn first, frames the plan before the walls are built.
  m_renderer->setShadowEnabled(true);
  m_renderer->triggerCenterCamera();
  ASSERT_TRUE(m_renderer->step());
  const glm::vec3 eye = m_tessary->getCamera()->get_position();
  EXPECT_NEAR(eye.x, 30.0f, 0.2f);
  EXPECT_NEAR(eye.z, -20.0f, 0.2f);
  EXPECT_GT(eye.y, 6.0f);
  EXPECT_NEAR(m_tessary->cameraController()->getCameraDistance(), eye.y, 1e-4f);
}

// A frame builds and draws only what its view shows: a second square far
// off has no meshes until the camera goes over it.
TEST_F(TessaryFrameTest, OnlyWhatTheViewShowsIsBuiltAndAFarSquareWhenItComesIntoView) {
  square({0, 0});
  square({60, 0});
  const vault::LandSurveyor& plan = m_tessary->getPlan().vault().land_surveyor();
  ASSERT_EQ(plan.rooms().size(), 2u);
  // Built (walls, room floors) on each side of x = 30.
  auto built = [&](bool far) {
    int walls = 0, floors = 0;
    for (const auto& wall : plan.walls()) {
      auto* node = dynamic_cast<HWallNode*>(wall->graphics()->node());
      if ((wall->front_position().x > 30.0f) == far && node && node->model()) ++walls;
    }
    for (const auto& room : plan.rooms()) {
      auto* node = dynamic_cast<HRoomNode*>(room->graphics()->node());
      if ((node->label_anchor().x > 30.0f) == far && node->floor_model()) ++floors;
    }
    return std::pair{walls, floors};
  };
  draw(6.0f, 0.0f, 0.0f);
  EXPECT_EQ(built(false), (std::pair{4, 1}));
  EXPECT_EQ(built(true), (std::pair{0, 0}));
  const Rgba ground = at_plan(0.0f, 2.6f, 6.0f, 0.0f, 0.0f);

  // Over the far square: it is built and drawn as the first one was.
  draw(6.0f, 60.0f, 0.0f);
  EXPECT_EQ(built(true), (std::pair{4, 1}));
  const Rgba far_wall = at_plan(60.3f, -2.0f, 6.0f, 60.0f, 0.0f);
  EXPECT_LT(luminance(far_wall), luminance(ground) - 60);
}

TEST_F(TessaryFrameTest, PastTheMeshBudgetWhatLeftTheViewIsDroppedThenRebuiltOnSightAndPickedAgain) {
  square({0, 0});
  square({60, 0});
  const vault::LandSurveyor& plan = m_tessary->getPlan().vault().land_surveyor();
  ASSERT_EQ(plan.rooms().size(), 2u);
  HRoomNode* near_room = nullptr;
  for (const auto& room : plan.rooms()) {
    auto* node = dynamic_cast<HRoomNode*>(room->graphics()->node());
    if (node->label_anchor().x < 30.0f) near_room = node;
  }
  ASSERT_NE(near_room, nullptr);
  auto near_built = [&] {
    int walls = 0;
    for (const auto& wall : plan.walls()) {
      auto* node = dynamic_cast<HWallNode*>(wall->graphics()->node());
      if (wall->front_position().x < 30.0f && node->model()) ++walls;
    }
    return std::pair{walls, near_room->floor_model() != nullptr};
  };
  // The room is picked by its floor's triangles.
  auto picks_near_room = [&] {
    glm::vec3 point(0.0f), normal(0.0f);
    const vistra::pipeline::Ray down{{0.5f, 5.0f, -0.5f}, {0.0f, -10.0f, 0.0f}};
    return near_room->get_pickable()->get_selector()->pick(down, point, normal, true);
  };
  m_renderer->setMeshBudget(4);
  draw(6.0f, 0.0f, 0.0f);
  EXPECT_EQ(near_built(), (std::pair{4, true}));
  EXPECT_TRUE(picks_near_room());
  const Rgba wall_pixel = at_plan(0.3f, -2.0f, 6.0f, 0.0f, 0.0f);

  // Looking at the far square only, the near one gives its meshes up.
  draw(6.0f, 60.0f, 0.0f);
  EXPECT_EQ(near_built(), (std::pair{0, false}));

  // Back over it: built, drawn and picked as before.
  draw(6.0f, 0.0f, 0.0f);
  EXPECT_EQ(near_built(), (std::pair{4, true}));
  EXPECT_TRUE(picks_near_room());
  const Rgba again = at_plan(0.3f, -2.0f, 6.0f, 0.0f, 0.0f);
  EXPECT_NEAR(luminance(again), luminance(wall_pixel), 8);
}

// The demo plans, each opened by an application that has just started.
TEST_F(TessaryFrameTest, TheFirstFrameOfAnOpenedDemoPlanIsTheFrameOfItsSceneBuiltAnew) {
  const std::filesystem::path folder = testsupport::sourceDir() / "Resources" / "Data" / "PlanDemo";
  std::vector<std::filesystem::path> packages;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".tsy") packages.push_back(entry.path());
  }
  std::sort(packages.begin(), packages.end());
  ASSERT_GE(packages.size(), 3u);
  for (const std::filesystem::path& package : packages) {
    SCOPED_TRACE(package.filename().string());
    std::ifstream file(package / "plan.data", std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    protocol::Plan plan;
    ASSERT_TRUE(plan.ParseFromString(bytes.str()));
    m_tessary.reset();
    m_tessary = make();
    expect_first_frame_as_built_anew(plan);
  }
}

// Two rooms side by side (seven walls), far enough left of the origin that
// the camera where it starts shows all but the left outer wall; the plan
// written right after an edit, as a run killed then leaves it, and opened
// by the next run.
TEST_F(TessaryFrameTest, TheFirstFrameOfAPlanSavedRightAfterAnEditIsTheFrameOfItsSceneBuiltAnew) {
  auto wall_at = [this](glm::vec2 middle) {
    for (const auto& wall : m_tessary->getPlan().vault().land_surveyor().walls()) {
      if (glm::distance((wall->front_position() + wall->back_position()) / 2.0f, middle) < 0.01f) return wall.get();
    }
    ADD_FAILURE() << "no wall around (" << middle.x << ", " << middle.y << ")";
    return static_cast<vault::HWall*>(nullptr);
  };
  // Moves the wall across itself by the offset: opens the drag and, unless
  // `ended` is false, ends it.
  auto move_wall = [this](vault::HWall* wall, glm::vec2 offset, bool ended) {
    auto motion = m_tessary->getPlan().vault().create_wall_motion();
    ASSERT_TRUE(motion->begin(wall));
    const glm::vec2 front = wall->front_position(), back = wall->back_position();
    ASSERT_TRUE(motion->change(front + offset, back + offset));
    if (ended) motion->end();
    else m_moving = std::move(motion);
  };
  struct Edit {
    const char* name;
    std::function<void()> apply;
  };
  const Edit edits[] = {
      {"as drawn", [] {}},
      {"the middle wall moved", [&] { move_wall(wall_at({-2, 0}), {-1, 0}, true); }},
      {"the right wall moved, its drag still open", [&] { move_wall(wall_at({2, 0}), {0.5f, 0}, false); }},
      {"the left wall split", [&] {
         Vault& plan = m_tessary->getPlan().vault();
         ASSERT_NE(plan.split_wall(Vault::selection_of(wall_at({-6, 0}))), nullptr);
       }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    m_moving.reset();
    m_tessary.reset();
    m_tessary = make();
    draw_wall({-6, -2}, {2, -2});
    draw_wall({2, -2}, {2, 2});
    draw_wall({2, 2}, {-6, 2});
    draw_wall({-6, 2}, {-6, -2});
    draw_wall({-2, -2}, {-2, 2});
    ASSERT_EQ(m_tessary->getPlan().vault().land_surveyor().walls().size(), 7u);
    ASSERT_EQ(m_tessary->getPlan().vault().land_surveyor().rooms().size(), 2u);
    edit.apply();
    if (HasFatalFailure()) return;
    protocol::Plan plan;
    PlanMetaData metadata;
    ASSERT_TRUE(m_tessary->getPlanInventory()->savePlan(&plan, &metadata));

    // The next run.
    m_moving.reset();
    m_tessary.reset();
    m_tessary = make();
    expect_first_frame_as_built_anew(plan);
    EXPECT_EQ(static_cast<int>(m_tessary->getPlan().vault().land_surveyor().walls().size()), plan.hwalls_size());
  }
}

// Two square rooms side by side, each wall drawn in its own frame (a wall
// shows its free ends until the next one meets them); the first room moved
// with the room operator three quarters of its height down, so that its
// corner stands on the other room's wall. Undone and redone with frames
// between, the plan saved is the one the move made, byte for byte.
TEST_F(TessaryFrameTest, ARoomMoveUndoneAndRedoneIsSavedAsTheMoveMadeIt) {
  Vault& vault = m_tessary->getPlan().vault();
  auto saved = [&vault] {
    protocol::Plan plan;
    vault.save(plan);
    return plan.SerializePartialAsString();
  };
  const glm::vec2 corners[] = {{-4, -2}, {0, -2}, {0, 2}, {-4, 2}, {4, -2}, {4, 2}};
  const int walls[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {1, 4}, {4, 5}, {5, 2}};
  for (const auto& wall : walls) {
    draw_wall(corners[wall[0]], corners[wall[1]]);
    draw(12.0f, 0.0f, 0.0f);
  }
  const auto& rooms = vault.land_surveyor().rooms();
  ASSERT_EQ(rooms.size(), 2u);
  vault::HRoom* room = rooms.front()->centroid().x < 0.0f ? rooms.front().get() : rooms.back().get();

  RoomMoveInterface room_move(vault);
  room_move.set_catalogue(m_tessary->getObject3DCollector());
  const glm::vec2 from = room->centroid();
  room_move.begin({from, 0.0f}, room);
  for (int step = 1; step <= 6; ++step) room_move.change({from + glm::vec2(0.0f, -0.5f * step), 0.0f});
  room_move.end();
  ASSERT_NEAR(room->centroid().y, from.y - 3.0f, 1e-3f);
  draw(12.0f, 0.0f, 0.0f);
  const std::string moved = saved();

  vault.undo(*m_tessary->getObject3DCollector());
  draw(12.0f, 0.0f, 0.0f);
  vault.redo(*m_tessary->getObject3DCollector());
  draw(12.0f, 0.0f, 0.0f);
  EXPECT_TRUE(saved() == moved);
  for (const auto& wall : vault.land_surveyor().walls()) EXPECT_GT(wall->length(), 0.01f) << wall->id();
}

}  // namespace
