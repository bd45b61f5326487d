// What the view controller frames from the plan: the centred main camera,
// the thumbnail cameras the camera controller aims, the template thumbnail
// of an invisible opening, the PDF page and the developer list.
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/pipeline/Camera.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/view/PdfExportPage.h"
#include "Engine/view/VistraViewController.h"
#include "GlPipelineFixture.h"
#include "PlanNodeFakes.h"

namespace {

using namespace vistra;
using enginetest::CallLog;
using enginetest::FakeFurnishing;
using enginetest::FakeRoom;
using enginetest::FakeWall;
using enginetest::RectanglePlan;
using pipeline::Camera;

// Stands in for the camera controller. Each snapshot camera is moved to a fixed spot, (3, 3, 3)
// for 3D and (0, 9, 0) for plan view, before it is stored with its flag in call order. A test can
// then tell that the pipeline holds the very camera this delegate aimed.
class RecordingFraming : public CameraFramingDelegate {
 public:
  void captureSnapshot(const std::shared_ptr<Camera>& camera, bool is3D) override {
    camera->set_position(is3D ? glm::vec3(3, 3, 3) : glm::vec3(0, 9, 0));
    m_snapshots.push_back({camera, is3D});
  }
  // Only the last template camera and node are kept; each call overwrites the one before.
  void setFurnitureTemplateCamera(const std::shared_ptr<Camera>& camera, scene::SceneNode* furniture) override {
    m_template_camera = camera;
    m_template_node = furniture;
  }
  // Every distance is appended, so the size of the list counts how many times the controller
  // centred.
  void setCameraDistance(float distance) override { m_distances.push_back(distance); }

  std::vector<std::pair<std::shared_ptr<Camera>, bool>> m_snapshots;
  std::shared_ptr<Camera> m_template_camera;
  scene::SceneNode* m_template_node = nullptr;
  std::vector<float> m_distances;
};

// Uses %g, so 5.0f prints as "5" and 10.5f as "10.5"; the expected log strings depend on this
// exact format.
std::string point(const glm::vec2& p) {
  char text[64];
  std::snprintf(text, sizeof text, "(%g, %g)", static_cast<double>(p.x), static_cast<double>(p.y));
  return text;
}

// The plan scene's page, as a log in the same list as the nodes' calls.
class RecordingPage : public PdfExportPage {
 public:
  explicit RecordingPage(CallLog* log) : m_log(log) {}
  // The page stops being ready once the countdown reaches zero. The value -1 never gets there,
  // because note only decrements positive counts.
  bool page_ready() const override { return m_ready && m_calls_before_failure != 0; }
  void set_plan_mapping(const glm::vec2& origin, float scale) override {
    // The scale is printed as a pair only to reuse point, so a scale of 30 logs as "(30, 30)".
    note("mapping " + point(origin) + " " + point({scale, scale}));
  }
  void draw_page_line(const glm::vec2& from, const glm::vec2& to) override {
    note("line " + point(from) + " " + point(to));
  }
  float draw_page_text(const std::string& text, const glm::vec2& at, bool centred, float size) override {
    // Logs the size like the scale, as a pair, and returns it unchanged to the caller.
    note("text " + text + " " + point(at) + (centred ? " centred " : " ") + point({size, size}));
    return size;
  }
  // Only exactly one metre gets a real label, so "1 m" in the log proves the scale bar was one
  // metre long.
  std::string format_length(float metres) const override { return metres == 1.0f ? "1 m" : "?"; }

  bool m_ready = true;
  // Example: with 2, the second drawing brings it to 0 and page_ready() turns false for everything
  // after.
  int m_calls_before_failure = -1;  // the page fails after this many drawings

 private:
  // Logs first and then counts down, so the drawing that reaches zero is still recorded.
  void note(const std::string& call) {
    m_log->push_back(call);
    if (m_calls_before_failure > 0) --m_calls_before_failure;
  }
  CallLog* m_log;
};

// A wall found by its cull box, as the plan scene's are: drawn only by the
// frames whose camera shows it.
class CulledWall : public FakeWall {
 public:
  using FakeWall::FakeWall;
  // Reports the wall's own box as its cull box every time. Whether "wall render 0" appears then
  // depends only on the controller's culling against the camera.
  bool get_cull_box(pipeline::AABox& box) const override {
    box = m_box;
    return true;
  }
};

// A furnishing whose box comes with its model, at its first prepare.
class LoadingFurnishing : public FakeFurnishing {
 public:
  LoadingFurnishing(const glm::vec3& min, const glm::vec3& max, CallLog* log)
      : FakeFurnishing(min, max, log), m_model_box(min, max) {
    // The box starts empty, so the furnishing has no extent until prepare gives it the model's
    // box.
    m_box = pipeline::AABox();
  }
  void prepare(hal::Renderer* renderer, pipeline::Pipeline* pipeline) override {
    // The box is set before the base prepare runs, so it is in place from the first prepare
    // onward.
    m_box = m_model_box;
    FakeFurnishing::prepare(renderer, pipeline);
  }
  pipeline::AABox m_model_box;
};

// Builds a controller with the small target sizes and shadows off, then connects the main and
// export scenes and the recording delegate and page. viewDidLoad comes before any setter. The
// camera has aspect 1.5 and starts fully in perspective.
class PlanFramingControllerTest : public enginetest::PipelineGlTest {
 protected:
  void SetUp() override {
    PipelineGlTest::SetUp();
    // If the base fixture could not set up GL, the test stops here without building a controller.
    if (HasFatalFailure()) return;
    m_controller = std::make_unique<VistraViewController>(context(), enginetest::k_small_sizes);
    m_controller->viewDidLoad();
    // Shadows are off, so no shadow pass adds renders to the logs these tests compare.
    m_controller->setShadowEnabled(false);
    // The aspect 1.5 is the divisor in the expected centring distances, for example 10 / 1.5.
    m_camera.set_aspect(1.5f);
    m_camera.m_perspective_ratio = 1.0f;
    m_controller->setCamera(&m_camera);
    m_controller->setScene(&m_scene);
    m_controller->setSceneExport(&m_export);
    m_controller->setCameraFramingDelegate(m_framing);
    m_controller->setPdfExportPage(m_page);
  }

  void TearDown() override {
    // The controller is destroyed before the base fixture tears down.
    m_controller.reset();
    PipelineGlTest::TearDown();
  }

  // The calls made since the last look, forgotten.
  CallLog take_log() { return std::exchange(m_log, {}); }

  // Declared before m_page, which keeps a pointer to it. Members are destroyed in reverse order,
  // so the log outlives the page.
  CallLog m_log;
  Camera m_camera;
  scene::Scene m_scene{"Main Scene"};
  scene::Scene m_export{"Export scene"};
  // Held by shared_ptr because the controller's setters take shared pointers.
  std::shared_ptr<RecordingFraming> m_framing = std::make_shared<RecordingFraming>();
  std::shared_ptr<RecordingPage> m_page = std::make_shared<RecordingPage>(&m_log);
  std::unique_ptr<VistraViewController> m_controller;
};

}  // namespace

TEST_F(PlanFramingControllerTest, NextFrameCentresTheCameraOverThePlan) {
  RectanglePlan plan(m_scene, 10, 4);
  m_controller->triggerCenterCamera();
  // The switch to plan view happens at the trigger itself, before any frame runs.
  EXPECT_EQ(m_camera.m_perspective_ratio, 0.0f);  // plan view at once
  m_controller->step();
  // Worked: the 10 by 4 plan needs 10 / 1.5 = 6.667, and adding 2.5 gives 9.167. The camera sits
  // that high over the plan centre (5, -2).
  const float distance = 10 / 1.5f + 2.5f;
  ASSERT_EQ(m_framing->m_distances.size(), 1u);
  EXPECT_NEAR(m_framing->m_distances[0], distance, 1e-4f);
  EXPECT_NEAR(m_camera.get_position().x, 5.0f, 1e-4f);
  EXPECT_NEAR(m_camera.get_position().y, distance, 1e-4f);
  EXPECT_NEAR(m_camera.get_position().z, -2.0f, 1e-4f);
  EXPECT_EQ(m_camera.get_projection_type(), Camera::k_orthographic);
  EXPECT_EQ(m_camera.m_perspective_ratio, 0.0f);

  // Once only.
  m_camera.set_position({1, 2, 3});
  m_controller->step();
  EXPECT_EQ(m_camera.get_position(), glm::vec3(1, 2, 3));
  EXPECT_EQ(m_framing->m_distances.size(), 1u);
}

// The frame that centres the camera draws what the centred camera shows:
// one culled for where the camera was would leave out walls that only the
// centring brought into view.
TEST_F(PlanFramingControllerTest, TheFrameThatCentresDrawsTheWallsTheCentredCameraShows) {
  // The top view over the origin, as the camera starts.
  m_camera.set_position({0, 3, 0});
  // A pitch of -pi/2 about x makes the camera look straight down.
  m_camera.set_orientation(glm::quat(glm::vec3(-glm::half_pi<float>(), 0.0f, 0.0f)));
  m_camera.set_projection_type(Camera::k_orthographic);
  m_camera.m_perspective_ratio = 0.0f;
  // A 10 x 4 m room 40 m away.
  const float t = 0.1f, h = 2.5f;
  // Four walls t thick enclose x 40..50 and z -4..0. Centring puts the camera over x = 45, far
  // outside the view over the origin.
  const pipeline::AABox boxes[] = {{{40, 0, -t}, {50, h, 0}},
                                   {{40, 0, -4}, {50, h, -4 + t}},
                                   {{40, 0, -4}, {40 + t, h, 0}},
                                   {{50 - t, 0, -4}, {50, h, 0}}};
  std::vector<std::unique_ptr<CulledWall>> walls;
  for (const pipeline::AABox& box : boxes) {
    walls.push_back(std::make_unique<CulledWall>(box.min, box.max, &m_log));
    m_scene.add_child(walls.back().get());
  }
  // Counts the main-view renders of the walls (kind 0) and clears the log for the next look.
  auto rendered = [&] {
    const CallLog log = take_log();
    return std::count(log.begin(), log.end(), "wall render 0");
  };
  ASSERT_TRUE(m_controller->step());
  EXPECT_EQ(rendered(), 0) << "out of the view over the origin";

  m_controller->triggerCenterCamera();
  ASSERT_TRUE(m_controller->step());
  EXPECT_NEAR(m_camera.get_position().x, 45.0f, 1e-4f);
  // All four walls are drawn in the same step that moved the camera.
  EXPECT_EQ(rendered(), 4);
}

// A furnishing has its box once its first prepare loaded its model: the
// centring of a plan just opened frames it with the walls, as when every
// node was prepared before the camera was centred.
TEST_F(PlanFramingControllerTest, CentringFramesFurnishingsNoFrameHasPreparedYet) {
  RectanglePlan plan(m_scene, 10, 4);
  // Half a metre beyond the right wall, near enough to be framed.
  LoadingFurnishing sofa({10.5f, 0, -3}, {12.5f, 1, -1}, &m_log);
  m_scene.add_child(&sofa);
  m_controller->triggerCenterCamera();
  ASSERT_TRUE(m_controller->step());
  EXPECT_NEAR(m_camera.get_position().x, 6.25f, 1e-4f);
  ASSERT_EQ(m_framing->m_distances.size(), 1u);
  EXPECT_NEAR(m_framing->m_distances[0], 12.5f / 1.5f + 2.5f, 1e-4f);
}

TEST_F(PlanFramingControllerTest, EmptyPlanCentresOnTheDefaultEye) {
  m_controller->triggerCenterCamera();
  m_controller->step();
  // With nothing to frame, the camera goes to a fixed eye 3.2 high over the origin, and that
  // height is reported as the distance.
  EXPECT_EQ(m_camera.get_position(), glm::vec3(0.0f, 3.2f, 0.0f));
  EXPECT_EQ(m_framing->m_distances, std::vector<float>{3.2f});
}

TEST_F(PlanFramingControllerTest, ThumbnailsUseFreshCamerasTheCameraControllerAims) {
  auto handed_over = std::make_shared<Camera>();
  // The camera handed over is not used for the thumbnail; the controller makes a fresh camera and
  // has the delegate aim it.
  m_controller->setPreview2DCamera(handed_over);
  m_controller->triggerPreviewRender();
  m_controller->step();
  ASSERT_EQ(m_framing->m_snapshots.size(), 2u);
  EXPECT_FALSE(m_framing->m_snapshots[0].second);
  EXPECT_TRUE(m_framing->m_snapshots[1].second);
  pipeline::Pipeline& pipe = *m_controller->pipeline();
  EXPECT_EQ(pipe.get_preview_2d_camera(), m_framing->m_snapshots[0].first);
  EXPECT_NE(pipe.get_preview_2d_camera(), handed_over);
  EXPECT_EQ(pipe.get_preview_3d_camera(), m_framing->m_snapshots[1].first);
  // (0, 9, 0) is where RecordingFraming put the plan-view camera, so the pipeline draws with the
  // position the delegate set.
  EXPECT_EQ(pipe.get_preview_2d_camera()->get_position(), glm::vec3(0, 9, 0));

  FakeFurnishing chair({0, 0, 0}, {1, 1, 1}, &m_log, "chair");
  m_controller->triggerPreviewTemplateRender(&chair, [] {});
  m_controller->step();
  EXPECT_EQ(m_framing->m_template_node, &chair);
  EXPECT_EQ(pipe.get_template_camera(), m_framing->m_template_camera);
  // The template node is prepared and then drawn once, in render kind 3.
  EXPECT_EQ(take_log(), (CallLog{"chair prepare", "chair render 3"}));
}

TEST_F(PlanFramingControllerTest, InvisibleOpeningIsPhotographedThroughItsWall) {
  FakeWall wall({0, 0, 0}, {4, 2.5f, 0.2f}, &m_log, "wall");
  FakeFurnishing opening({1, 0, 0}, {2, 2, 0.2f}, &m_log, "opening");
  // The opening is invisible and hosted by the wall, so its thumbnail is a picture of the wall.
  opening.m_invisible = true;
  opening.m_host = &wall;
  m_controller->triggerPreviewTemplateRender(&opening, [] {});
  m_controller->step();
  // The wall is switched to show the opening only around its own prepare and render, then switched
  // back; the opening itself is never drawn.
  EXPECT_EQ(take_log(), (CallLog{"wall shows opening", "wall prepare", "wall render 3", "wall shows no opening"}));

  // Without a wall there is nothing to show.
  opening.m_host = nullptr;
  // An invisible opening with no host wall gives no calls at all.
  m_controller->triggerPreviewTemplateRender(&opening, [] {});
  m_controller->step();
  EXPECT_TRUE(take_log().empty());
}

TEST_F(PlanFramingControllerTest, PdfPageFitsThePlanDrawsTheScaleBarThenWallsAndRooms) {
  FakeWall north({0, 0, -4}, {10, 2.5f, -3.9f}, &m_log), south({0, 0, -0.1f}, {10, 2.5f, 0}, &m_log);
  FakeFurnishing door({2, 0, -0.1f}, {3, 2, 0}, &m_log, "door");
  FakeRoom room(&m_log);
  // Belongs to the main scene only; its absence from the log shows the PDF is drawn from the
  // export scene.
  FakeFurnishing elsewhere({0, 0, 0}, {1, 1, 1}, &m_log, "main scene furnishing");
  m_export.add_child(&north);
  m_export.add_child(&south);
  m_export.add_child(&door);
  m_export.add_child(&room);
  m_scene.add_child(&elsewhere);
  m_camera.m_perspective_ratio = 0.4f;

  // Expected order: the walls and the door are prepared, then the page is mapped onto the wall
  // extent with centre (5, -2). A 30-point bar from x 10 to 40 with end ticks is drawn with a
  // centred "1 m" label, so 30 points make one metre. Each wall is drawn and released, the door is
  // released without being drawn, and only then is the room prepared, drawn and released.
  ASSERT_TRUE(m_controller->exportPDF(true));
  EXPECT_EQ(take_log(), (CallLog{
                            "wall prepare",
                            "wall prepare",
                            "door prepare",
                            "mapping (5, -2) (30, 30)",
                            "line (10, 772) (40, 772)",
                            "line (10.5, 772) (10.5, 770)",
                            "line (39.5, 772) (39.5, 770)",
                            "text 1 m (25, 782) centred (12, 12)",
                            "wall pdf debug",
                            "wall release",
                            "wall pdf debug",
                            "wall release",
                            "door release",
                            "room prepare",
                            "room pdf debug",
                            "room release",
                        }));
  // After the export the camera keeps its perspective ratio of 0.4 and is in transition.
  EXPECT_EQ(m_camera.m_perspective_ratio, 0.4f);
  EXPECT_TRUE(m_camera.m_in_transition);
}

TEST_F(PlanFramingControllerTest, PdfOfAPlanWithoutWallsIsCentredAtThirtyPointsPerMetre) {
  FakeFurnishing chair({3, 0, 3}, {4, 1, 4}, &m_log, "chair");
  m_export.add_child(&chair);
  ASSERT_TRUE(m_controller->exportPDF(false));
  const CallLog log = take_log();
  ASSERT_GE(log.size(), 3u);
  // With no walls to fit, the origin stays at (0, 0) at 30 points per metre; the mapping is the
  // second entry logged.
  EXPECT_EQ(log[1], "mapping (0, 0) (30, 30)");
  EXPECT_EQ(log[2], "line (10, 772) (40, 772)");
}

TEST_F(PlanFramingControllerTest, PdfFailuresAreReportedNeverSuccess) {
  FakeWall wall({0, 0, 0}, {4, 2.5f, 0.2f}, &m_log);
  m_export.add_child(&wall);

  // A page that is not ready fails the export before any node is prepared.
  m_page->m_ready = false;  // no open page
  EXPECT_FALSE(m_controller->exportPDF(false));
  EXPECT_TRUE(take_log().empty());

  m_page->m_ready = true;
  // Two drawings succeed and then the page stops being ready. The export reports failure even
  // though calls were already logged.
  m_page->m_calls_before_failure = 2;  // the page fails while drawing
  EXPECT_FALSE(m_controller->exportPDF(false));
  EXPECT_FALSE(take_log().empty());

  m_page->m_calls_before_failure = -1;
  // A missing export scene or a missing page each fail the export without any call being logged.
  m_controller->setSceneExport(nullptr);
  EXPECT_FALSE(m_controller->exportPDF(false));
  m_controller->setSceneExport(&m_export);
  m_controller->setPdfExportPage(nullptr);
  EXPECT_FALSE(m_controller->exportPDF(false));
  EXPECT_TRUE(take_log().empty());
}

TEST_F(PlanFramingControllerTest, DeveloperListOfFurnishingsOrWalls) {
  FakeFurnishing sofa({0, 0, -3}, {2, 1, -1});
  // The list prints m_position's x and z with six decimals, and selecting the row moves the camera
  // over that point.
  sofa.m_position = {1, 0.5f, -2};
  FakeWall wall({0, 0, -0.1f}, {5, 2.5f, 0.1f});
  m_scene.add_child(&sofa);
  m_scene.add_child(&wall);
  m_camera.set_position({0, 12, 0});

  EXPECT_TRUE(m_controller->isFurnishingListHidden());
  m_controller->createFurnishingList(true);
  EXPECT_FALSE(m_controller->isFurnishingListHidden());
  ASSERT_EQ(m_controller->furnishingListRows().size(), 1u);
  EXPECT_EQ(m_controller->furnishingListRows()[0].m_text, "Sofa (1.000000;-2.000000)");
  m_controller->selectFurnishingListRow(0);
  EXPECT_EQ(m_camera.get_position(), glm::vec3(1, 12, -2));
  // An index past the rows is ignored and the camera stays where it was.
  m_controller->selectFurnishingListRow(5);  // no such row
  EXPECT_EQ(m_camera.get_position(), glm::vec3(1, 12, -2));

  // While the list is shown, creating it again only hides it and keeps the old rows. Creating it
  // while hidden with false fills it with walls.
  m_controller->createFurnishingList(false);  // shown: hides, rows kept
  EXPECT_TRUE(m_controller->isFurnishingListHidden());
  m_controller->createFurnishingList(false);
  ASSERT_EQ(m_controller->furnishingListRows().size(), 1u);
  EXPECT_EQ(m_controller->furnishingListRows()[0].m_text, "wall:2.500000:0.000000");
}
