// The frame loop: passes in their order, thumbnails as upright images, the
// loading delegate, one-frame shadow pauses and pausing after a frame.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <functional>
#include <string>
#include <vector>

#include "Engine/pipeline/Camera.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/view/VistraViewController.h"
#include "GlPipelineFixture.h"
#include "support/VirtualMainLoop.h"

namespace {

using namespace vistra;
using namespace vistra::pipeline;
using enginetest::ScriptedNode;
using testsupport::pixelNear;

// Counts the frame-loop hooks that depend on the plan's content.
class HookedController : public VistraViewController {
 public:
  using VistraViewController::VistraViewController;
  // The hooks that ran, in order. The overrides below only record themselves, so the tests see the
  // hook sequence without any real centring.
  std::vector<std::string> m_hooks;

 protected:
  void centerCurrentCamera() override { m_hooks.push_back("center"); }
  void centerShadowCamera(bool) override { m_hooks.push_back("shadow camera"); }
  void preparePreviewCamera(int kind) override { m_hooks.push_back("camera " + std::to_string(kind)); }
};

// Records the (plan, vistra) flags of each end-of-load report. m_responds lets a test make the
// delegate decline reports.
struct Screen : LoadingDelegate {
  void onEndLoad(bool plan, bool vistra) override { m_calls.push_back({plan, vistra}); }
  bool respondsToOnEndLoad() const override { return m_responds; }
  std::vector<std::pair<bool, bool>> m_calls;
  bool m_responds = true;
};

// End-of-thumbnails callback target, logging whether thumbnails were reported.
struct Saver {
  void do_save_plan(bool thumbnails) { m_log->push_back(thumbnails ? "ended YES" : "ended NO"); }
  std::vector<std::string>* m_log = nullptr;
};

// Logs each repeat into the shared log, which shows where in a frame the touch pad is repeated.
struct TouchPad : TouchPadRepeating {
  void repeat() override { m_log->push_back("repeat"); }
  std::vector<std::string>* m_log = nullptr;
};

// Builds a HookedController with small targets, a cube on its renderer and a red material. The
// camera starts at z = 3, looking at the origin fully in perspective.
class ViewControllerTest : public enginetest::PipelineGlTest {
 protected:
  void SetUp() override {
    PipelineGlTest::SetUp();
    if (HasFatalFailure()) return;
    m_controller = std::make_unique<HookedController>(context(), enginetest::k_small_sizes);
    m_controller->viewDidLoad();
    m_renderer = m_controller->renderer();
    m_cube = enginetest::make_cube(*m_renderer);
    m_red.set_diffuse_colour({1, 0, 0, 1});
    m_camera.set_position({0, 0, 3});
    m_camera.look_at({0, 0, 0});
    m_camera.m_perspective_ratio = 1.0f;
    m_controller->setCamera(&m_camera);
    m_controller->setScene(&m_scene);
  }

  void TearDown() override {
    // The cube was made on the controller's renderer, so it is released before the controller.
    m_cube.reset();
    m_controller.reset();
    PipelineGlTest::TearDown();
  }

  // Submits the cube with the constant-colour appearance, or the shadow
  // caster in the shadow passes.
  ScriptedNode::Render cube_drawer(std::vector<std::string>* log = nullptr) {
    // m_world is read through this at each draw, so changing it between steps moves the cube. The
    // shadow pass uses the shadow-cast appearance and every other pass the constant colour.
    return [this, log](ScriptedNode& node, Pipeline& pipeline) {
      if (log) log->push_back(std::string(node.get_name()) + " " + std::to_string(node.m_render_kind));
      DrawItem& item = *pipeline.add_draw_item();
      enginetest::draw_mesh(item, *m_cube);
      const bool shadow = node.m_render_kind == k_render_shadow;
      item.m_appearance =
          pipeline.get_appearances().get_appearance(shadow ? k_appearance_shadow_cast : k_appearance_const_colour);
      item.m_material = &m_red;
      item.m_world = m_world;
    };
  }

  testsupport::VirtualMainLoop m_main_loop;
  std::unique_ptr<HookedController> m_controller;
  hal::Renderer* m_renderer = nullptr;
  std::unique_ptr<Mesh> m_cube;
  Material m_red;
  glm::mat4 m_world{1.0f};
  Camera m_camera;
  scene::Scene m_scene{"Main Scene"};
};

TEST_F(ViewControllerTest, ACubeFillsTheCentreOfTheMainViewAndTheCornerKeepsTheClearColour) {
  ScriptedNode cube("cube", scene::k_flag_visual | scene::k_flag_shadow, cube_drawer());
  m_scene.add_child(&cube);
  ASSERT_TRUE(m_controller->step());
  const std::vector<std::uint8_t> pixels = context().drawable()->readPixels();
  const int width = m_controller->drawableWidth();
  EXPECT_TRUE(pixelNear(pixels.data(), width, width / 2, m_controller->drawableHeight() / 2, {255, 0, 0, 255}));
  // The centre shows the red cube, and the corner at (1, 1) keeps the black clear colour.
  EXPECT_TRUE(pixelNear(pixels.data(), width, 1, 1, {0, 0, 0, 255}));
  EXPECT_EQ(m_controller->framesDisplayed(), 1u);
}

// A still scene leaves the view as it is; anything its drawing depends on
// (a colour, a place, a thumbnail drawn since) draws it again.
TEST_F(ViewControllerTest, AStillSceneIsDrawnOnceAndAChangeDrawsItAgain) {
  ScriptedNode cube("cube", scene::k_flag_visual, cube_drawer());
  m_scene.add_child(&cube);
  const Pipeline& pipeline = *m_controller->pipeline();
  const int width = m_controller->drawableWidth(), height = m_controller->drawableHeight();
  auto centre = [&] {
    const std::vector<std::uint8_t> pixels = context().drawable()->readPixels();
    return testsupport::pixelAt(pixels.data(), width, width / 2, height / 2);
  };
  auto skips_after_step = [&] {
    EXPECT_TRUE(m_controller->step());
    return pipeline.get_main_pass_skips();
  };
  // Trace: the first frame draws, and two still frames skip the main pass. The colour change
  // redraws without adding a skip, and the next frame skips again, making 3.
  EXPECT_EQ(skips_after_step(), 0u);
  EXPECT_EQ(centre().r, 255);
  EXPECT_EQ(skips_after_step(), 1u);
  EXPECT_EQ(skips_after_step(), 2u);
  EXPECT_EQ(centre().r, 255);
  EXPECT_EQ(m_controller->framesDisplayed(), 3u);

  m_red.set_diffuse_colour({0, 1, 0, 1});
  EXPECT_EQ(skips_after_step(), 2u);
  EXPECT_EQ(centre().g, 255);
  EXPECT_EQ(skips_after_step(), 3u);

  // Moving the cube out of sight redraws, so the centre loses its green.
  m_world = glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, 0));  // out of sight
  EXPECT_EQ(skips_after_step(), 3u);
  EXPECT_EQ(centre().g, 0);

  // Thumbnails come after the main pass, into targets: the next frame draws
  // the view again, as it might show what they drew.
  m_controller->triggerPreviewRender();
  // The thumbnail frame skips the main pass (4), since thumbnails draw after it. The next frame
  // redraws without adding a skip, and the one after skips again (5).
  EXPECT_EQ(skips_after_step(), 4u);
  EXPECT_EQ(skips_after_step(), 4u);
  EXPECT_EQ(skips_after_step(), 5u);
}

TEST_F(ViewControllerTest, AFrameWithThumbnailsRunsEveryPassInOrderAndEndsOnce) {
  std::vector<std::string> log;
  ScriptedNode subject("plan", scene::k_flag_visual | scene::k_flag_thumbnail | scene::k_flag_shadow,
                       [&](ScriptedNode& node, Pipeline& pipeline) {
                         log.push_back("plan " + std::to_string(node.m_render_kind));
                         const bool thumbnail = node.m_render_kind == k_render_preview_2d ||
                                                node.m_render_kind == k_render_preview_3d;
                         // While a thumbnail is drawn the main camera shows its look.
                         if (thumbnail) {
                           EXPECT_FALSE(m_controller->previewRenderEnded());
                           EXPECT_EQ(pipeline.get_camera()->m_perspective_ratio,
                                     node.m_render_kind == k_render_preview_2d ? 0.0f : 1.0f);
                           EXPECT_FALSE(pipeline.get_camera()->m_in_transition);
                         }
                       });
  ScriptedNode overlay("labels", scene::k_flag_overlay, [&](ScriptedNode& node, Pipeline&) {
    log.push_back("labels " + std::to_string(node.m_render_kind));
  });
  // 99 marks that no pass has touched the overlay yet; each pass that draws overlays sets its own
  // kind.
  overlay.m_render_kind = 99;  // overwritten by each pass that draws overlays
  // Flags 0 keep it out of every scene pass, so it is drawn only as the template.
  ScriptedNode furnishing("template", 0, [&](ScriptedNode& node, Pipeline&) {
    log.push_back("template " + std::to_string(node.m_render_kind));
  });
  m_scene.add_child(&subject);
  m_scene.add_child(&overlay);
  auto screen = std::make_shared<Screen>();
  m_controller->setLoadingDelegate(screen);
  auto saver = std::make_shared<Saver>();
  saver->m_log = &log;
  m_controller->setOnEndedPreviewRenderSelector(saver, &Saver::do_save_plan, false);
  auto touch_pad = std::make_shared<TouchPad>();
  touch_pad->m_log = &log;
  m_controller->setTouchPadViewController(touch_pad);
  m_controller->setPreview2DCamera(std::make_shared<Camera>());
  m_controller->setPreview3DCamera(std::make_shared<Camera>());
  m_controller->setShadowEnabled(true);
  m_camera.m_perspective_ratio = 0.5f;
  m_camera.m_in_transition = true;

  m_controller->triggerPreviewRender();
  m_controller->triggerPreviewTemplateRender(&furnishing, [&] { log.push_back("template done"); });
  ASSERT_TRUE(m_controller->step());
  // The numbers are render kinds. The touch pad repeats first, then come the template (3), the
  // shadow cast (4) and the main view (0) with overlays. The 2D (1) and 3D (2) thumbnails follow,
  // each with overlays, and the end callback comes last.
  EXPECT_EQ(log, (std::vector<std::string>{"repeat", "template 3", "plan 4", "plan 0", "labels 0", "plan 1",
                                           "labels 1", "plan 2", "labels 2", "ended YES"}));
  EXPECT_EQ(m_controller->m_hooks,
            (std::vector<std::string>{"camera 3", "shadow camera", "camera 1", "camera 2"}));
  // One report per pass drawn.
  EXPECT_EQ(screen->m_calls, (std::vector<std::pair<bool, bool>>(5, {false, true})));
  EXPECT_TRUE(m_controller->previewRenderEnded());
  // The main camera's look, changed during the thumbnails, is back to its values from before the
  // frame.
  EXPECT_EQ(m_camera.m_perspective_ratio, 0.5f);
  EXPECT_TRUE(m_camera.m_in_transition);

  // The template's completion waits for the main queue.
  log.clear();
  // The template's completion runs only once the main queue runs, not inside step().
  m_main_loop.runUntilIdle();
  EXPECT_EQ(log, std::vector<std::string>{"template done"});
  log.clear();
  ASSERT_TRUE(m_controller->step());
  // The overlay's kind is the main view's again, not the last thumbnail's;
  // nothing changed, so the shadow map is not cast again.
  EXPECT_EQ(log, (std::vector<std::string>{"repeat", "plan 0", "labels 0"}));
}

// Casting the shadow map visits every caster of the plan: it is cast when
// the 3D look will sample it and the scene changed since it was cast.
TEST_F(ViewControllerTest, TheShadowMapIsCastWhenTheSceneChangedAndThe3DLookSamplesIt) {
  std::vector<std::string> log;
  ScriptedNode caster("caster", scene::k_flag_shadow, cube_drawer(&log));
  ScriptedNode late("late", scene::k_flag_shadow, cube_drawer(&log));
  m_scene.add_child(&caster);
  m_controller->setShadowEnabled(true);
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> expected;
  };
  // Trace: casts happen on the first frame and after a change. Changes in plan view (ratio 0) wait
  // until the ratio leaves 0, and then every caster is cast, the added one included. A still 3D
  // view does not cast. Removing a node casts again, and so does turning shadows off and on.
  const Step steps[] = {
      {"first frame", [] {}, {"caster 4"}},
      {"nothing changed", [] {}, {}},
      {"a caster changed", [&] { caster.note_change(); }, {"caster 4"}},
      {"plan view, changed", [&] {
         m_camera.m_perspective_ratio = 0.0f;
         caster.note_change();
       }, {}},
      {"plan view, a node added", [&] { m_scene.add_child(&late); }, {}},
      {"on the way to 3D", [&] { m_camera.m_perspective_ratio = 0.25f; }, {"caster 4", "late 4"}},
      {"in 3D, still", [&] { m_camera.m_perspective_ratio = 1.0f; }, {}},
      {"a node taken out", [&] { m_scene.remove_child(&late); }, {"caster 4"}},
      {"switched off and on", [&] {
         // The change runs a frame of its own with shadows off before they come back on.
         m_controller->setShadowEnabled(false);
         ASSERT_TRUE(m_controller->step());
         m_controller->setShadowEnabled(true);
       }, {"caster 4"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    log.clear();
    ASSERT_TRUE(m_controller->step());
    EXPECT_EQ(log, step.expected);
  }

  // Plan-view thumbnails of a changed scene still need the map for the 3D one.
  m_camera.m_perspective_ratio = 0.0f;
  caster.note_change();
  m_controller->setPreview2DCamera(std::make_shared<Camera>());
  m_controller->setPreview3DCamera(std::make_shared<Camera>());
  m_controller->triggerPreviewRender();
  log.clear();
  ASSERT_TRUE(m_controller->step());
  EXPECT_EQ(log, std::vector<std::string>{"caster 4"});
}

// A caster that builds its mesh as the map is first cast (a wall never
// seen before) is in that map: the next frame does not cast it again.
TEST_F(ViewControllerTest, WhatACasterBuildsWhileTheMapIsCastIsInThatMap) {
  std::vector<std::string> log;
  bool built = false;
  const ScriptedNode::Render draw = cube_drawer(&log);
  // Marks itself changed during its first cast, as a caster that builds its mesh then would.
  ScriptedNode caster("caster", scene::k_flag_shadow, [&](ScriptedNode& node, Pipeline& pipeline) {
    if (!built) {
      built = true;
      node.note_change();
    }
    draw(node, pipeline);
  });
  m_scene.add_child(&caster);
  m_controller->setShadowEnabled(true);
  ASSERT_TRUE(m_controller->step());
  EXPECT_EQ(log, std::vector<std::string>{"caster 4"});
  log.clear();
  ASSERT_TRUE(m_controller->step());
  // The change made during the cast does not cause a second cast on the next frame.
  EXPECT_TRUE(log.empty());
}

TEST_F(ViewControllerTest, ThumbnailsBecomeUprightImagesOnlyOnceDrawn) {
  // Nothing read back yet: empty images, not a read of missing pixels.
  m_controller->updatePreview();
  EXPECT_TRUE(m_controller->m_preview2D.empty());
  EXPECT_TRUE(m_controller->m_preview3D.empty());
  EXPECT_TRUE(m_controller->getPreviewTemplateImage().empty());

  // A cube raised into the upper half of the picture.
  m_world = glm::scale(glm::translate(glm::mat4(1.0f), {0, 1.0f, 0}), {4, 2, 1});
  ScriptedNode cube("cube", scene::k_flag_thumbnail, cube_drawer());
  m_scene.add_child(&cube);
  auto camera = std::make_shared<Camera>();
  camera->set_position({0, 0, 3});
  camera->look_at({0, 0, 0});
  m_controller->setPreview2DCamera(camera);
  m_controller->triggerPreviewRender();
  ASSERT_TRUE(m_controller->step());
  m_controller->updatePreview();

  const platform::Image& image = m_controller->m_preview2D;
  ASSERT_EQ(image.width, 32);
  ASSERT_EQ(image.height, 24);
  EXPECT_FALSE(image.flipped);
  EXPECT_TRUE(image.premultiplied);
  // Row 0 is the top of the picture: the cube; the bottom row the clear colour.
  auto pixel = [&](int x, int y) { return image.pixels.data() + (static_cast<size_t>(y) * 32 + x) * 4; };
  EXPECT_TRUE(pixelNear(pixel(16, 0), 1, 0, 0, {255, 0, 0, 255}));
  // The bottom row keeps the thumbnail clear colour, so the image has its top row first.
  EXPECT_TRUE(pixelNear(pixel(16, 23), 1, 0, 0, {255, 0, 255, 255}));
  // No 3D camera was given: its thumbnail is only cleared.
  ASSERT_EQ(m_controller->m_preview3D.width, 32);
  EXPECT_TRUE(pixelNear(m_controller->m_preview3D.pixels.data(), 32, 16, 0, {255, 0, 255, 255}));
  EXPECT_TRUE(m_controller->getPreviewTemplateImage().empty());  // not asked for
}

TEST_F(ViewControllerTest, APauseRequestLetsExactlyOneMoreFrameRun) {
  // The requested pause still lets this step run; steps after it return false and draw nothing.
  m_controller->setPauseNextFrame();
  EXPECT_TRUE(m_controller->step());
  EXPECT_TRUE(m_controller->isPaused());
  EXPECT_FALSE(m_controller->step());
  EXPECT_FALSE(m_controller->step());
  EXPECT_EQ(m_controller->framesDisplayed(), 1u);
  m_controller->setPaused(false);
  EXPECT_TRUE(m_controller->step());
  EXPECT_TRUE(m_controller->step());
  EXPECT_EQ(m_controller->framesDisplayed(), 3u);
}

TEST_F(ViewControllerTest, ShadowPassesFollowTheSwitchAndAOneFramePause) {
  std::vector<std::string> log;
  ScriptedNode caster("caster", scene::k_flag_shadow, cube_drawer(&log));
  m_scene.add_child(&caster);
  struct Case {
    bool enabled;
    bool pause;
    std::vector<std::string> expected;
  };
  // Each step first sets the switch and the pause. A pause skips the cast for its frame only, and
  // the flag is cleared after every step.
  const Case cases[] = {{true, false, {"caster 4"}},
                        {true, true, {}},
                        {true, false, {"caster 4"}},  // the pause held one frame only
                        {false, false, {}}};
  for (const Case& c : cases) {
    log.clear();
    m_controller->setShadowEnabled(c.enabled);
    m_controller->setPauseShadowCast(c.pause);
    ASSERT_TRUE(m_controller->step());
    EXPECT_EQ(log, c.expected);
    EXPECT_FALSE(m_controller->pauseShadowCast());
  }
}

TEST_F(ViewControllerTest, TheLoadingDelegateIsToldOnlyWhileItLivesAndResponds) {
  auto screen = std::make_shared<Screen>();
  m_controller->setLoadingDelegate(screen);
  m_controller->updateFrame(k_render_main);
  EXPECT_EQ(screen->m_calls.size(), 1u);
  // A delegate that declines is not called.
  screen->m_responds = false;
  m_controller->updateFrame(k_render_main);
  EXPECT_EQ(screen->m_calls.size(), 1u);
  // The test drops its last reference, and the controller then reports no delegate, so it does not
  // keep one alive.
  screen.reset();
  m_controller->updateFrame(k_render_main);  // a delegate that went away is not called
  EXPECT_EQ(m_controller->loadingDelegate(), nullptr);
}

TEST_F(ViewControllerTest, CentringIsDoneOnceByTheNextPassAndAnUnknownKindStillRuns) {
  m_controller->triggerCenterCamera();
  // Triggering centring switches to plan view at once; the centring hook runs in the next pass
  // only, not in both.
  EXPECT_EQ(m_camera.m_perspective_ratio, 0.0f);
  m_controller->updateFrame(k_render_main);
  m_controller->updateFrame(k_render_main);
  EXPECT_EQ(m_controller->m_hooks, std::vector<std::string>{"center"});

  std::vector<std::string> log;
  ScriptedNode cube("cube", scene::k_flag_visual, cube_drawer(&log));
  m_scene.add_child(&cube);
  testing::internal::CaptureStderr();
  // An unknown kind prints two errors, draws no visual, and leaves the main pass enabled.
  m_controller->updateFrame(9);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR\nERROR\n");
  EXPECT_TRUE(log.empty());  // no visual was asked, the enabled passes still ran
  EXPECT_TRUE(m_controller->pipeline()->get_pass(k_pass_main)->is_enabled());
}

TEST_F(ViewControllerTest, SwitchingScenesReleasesTheOldVisualsAndPreparesTheNew) {
  ScriptedNode old_wall("wall", scene::k_flag_visual), old_labels("labels", scene::k_flag_overlay),
      old_shadow("caster", scene::k_flag_shadow);
  m_scene.add_child(&old_wall);
  m_scene.add_child(&old_labels);
  m_scene.add_child(&old_shadow);
  scene::Scene other("Export scene");
  ScriptedNode new_wall("wall", scene::k_flag_visual);
  other.add_child(&new_wall);
  // Switching scenes releases the old visual and overlay nodes but not the node that only casts
  // shadows, and prepares the new scene's visual node.
  m_controller->setScene(&other);
  EXPECT_EQ(old_wall.m_released, 1);
  EXPECT_EQ(old_labels.m_released, 1);
  EXPECT_EQ(old_shadow.m_released, 0);
  EXPECT_EQ(new_wall.m_prepared, 1);
  EXPECT_EQ(m_controller->scene(), &other);
  // A null scene releases the current visuals, and a frame still runs with only a clear.
  m_controller->setScene(nullptr);
  EXPECT_EQ(new_wall.m_released, 1);
  EXPECT_TRUE(m_controller->step());  // no scene: the main pass only clears
}

TEST(ViewControllerFullSize, ThumbnailsAndTemplateHaveTheApplicationsSizes) {
  std::string error;
  platform::gl::Context* context = testsupport::headlessGlContext(&error);
  ASSERT_NE(context, nullptr) << error;
  enginetest::BundleRoot bundle;
  testsupport::VirtualMainLoop main_loop;
  // Built without explicit sizes, the controller runs at 30 frames per second. It has a 4096
  // shadow target, 1024 x 768 thumbnails and a 224 x 170 template image.
  VistraViewController controller(*context);
  controller.viewDidLoad();
  EXPECT_EQ(controller.preferredFramesPerSecond(), 30);
  Camera camera;
  controller.setCamera(&camera);
  controller.setPreview2DCamera(std::make_shared<Camera>());
  controller.setPreview3DCamera(std::make_shared<Camera>());
  const Pipeline& pipeline = *controller.pipeline();
  EXPECT_EQ(pipeline.get_shadow_target()->m_width, 4096u);
  EXPECT_TRUE(pipeline.get_shadow_target()->m_complete);
  controller.setShadowEnabled(true);
  controller.triggerPreviewRender();
  // A null template node with an empty callback still produces a template image of full size.
  controller.triggerPreviewTemplateRender(nullptr, {});
  ASSERT_TRUE(controller.step());
  controller.updatePreview();
  EXPECT_EQ(controller.m_preview2D.width, 1024);
  EXPECT_EQ(controller.m_preview2D.height, 768);
  EXPECT_EQ(controller.m_preview3D.width, 1024);
  const platform::Image preview_template = controller.getPreviewTemplateImage();
  EXPECT_EQ(preview_template.width, 224);
  EXPECT_EQ(preview_template.height, 170);
  // The whole frame, readback included, leaves no GL error pending.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
