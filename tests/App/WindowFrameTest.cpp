// The application's frame on a headless context: the 3D view drawn off
// screen, the interface composited over it, and the display link drawing
// only when something changed.
#include <gtest/gtest.h>

#include <memory>

#include "App/Compositor.h"
#include "App/FrameLoop.h"
#include "Engine/GlPipelineFixture.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Material.h"
#include "Engine/view/VistraViewController.h"
#include "Platform/gl/OffscreenDrawable.h"
#include "Platform/gl/WindowContext.h"
#include "Platform/ui/Painter.h"
#include "Platform/ui/TouchDriver.h"
#include "Platform/ui/Window.h"
#include "support/VirtualMainLoop.h"

namespace {

using namespace vistra;
using testsupport::pixelAt;
using testsupport::pixelNear;

class WindowFrameTest : public enginetest::PipelineGlTest {
 protected:
  void SetUp() override {
    enginetest::PipelineGlTest::SetUp();
    if (HasFatalFailure()) return;
    ui::Application::shared().reset();
    ui::Application::shared().setScreenBounds({0, 0, 64, 64});
    std::string error;
    scene_drawable = platform::gl::OffscreenDrawable::create(64, 64, 16, 4, 0, &error);
    ASSERT_NE(scene_drawable, nullptr) << error;
    scene_context = std::make_unique<app::SceneContext>(context(), scene_drawable);
    controller = std::make_unique<VistraViewController>(*scene_context, enginetest::k_small_sizes);
    controller->viewDidLoad();
    controller->setShadowEnabled(false);
    camera.set_position({0, 0, 3});
    camera.look_at({0, 0, 0});
    controller->setCamera(&camera);
    red.set_diffuse_colour({1, 0, 0, 1});
    cube = enginetest::make_cube(*controller->renderer());
    node = std::make_unique<enginetest::ScriptedNode>(
        "cube", scene::k_flag_visual, [this](enginetest::ScriptedNode&, pipeline::Pipeline& p) {
          pipeline::DrawItem& item = *p.add_draw_item();
          enginetest::draw_mesh(item, *cube);
          item.m_appearance = p.get_appearances().get_appearance(pipeline::k_appearance_const_colour);
          item.m_material = &red;
        });
    scene.add_child(node.get());
    controller->setScene(&scene);
    compositor = std::make_unique<app::Compositor>(*controller->renderer(), context().drawable(), scene_drawable);
    ASSERT_TRUE(compositor->isUsable());
    ASSERT_TRUE(compositor->resize(64, 64));
    painter.setSize(64, 64, 1);
    frames = std::make_unique<app::FrameLoop>(*controller, *compositor, painter);

    interface = std::make_shared<ui::Window>();
    interface->makeKeyAndVisible();
    veil = std::make_shared<ui::View>(ui::Rect(0, 0, 16, 64));
    veil->setBackgroundColor(ui::Color::white().withAlpha(0.5f));
    interface->addSubview(veil);
  }

  void TearDown() override {
    frames.reset();
    compositor.reset();
    controller->setScene(nullptr);
    cube.reset();
    controller.reset();
    scene_drawable->release();
    context().drawable()->bind();
    ui::Application::shared().reset();
    enginetest::PipelineGlTest::TearDown();
  }

  // The window's pixels as last shown, rows bottom first.
  std::vector<std::uint8_t> shown() { return context().drawable()->readPixels(); }

  testsupport::VirtualMainLoop main_loop;
  std::shared_ptr<platform::gl::OffscreenDrawable> scene_drawable;
  std::unique_ptr<app::SceneContext> scene_context;
  std::unique_ptr<VistraViewController> controller;
  pipeline::Camera camera;
  pipeline::Material red;
  std::unique_ptr<pipeline::Mesh> cube;
  std::unique_ptr<enginetest::ScriptedNode> node;
  scene::Scene scene{"Main Scene"};
  std::unique_ptr<app::Compositor> compositor;
  ui::Painter painter;
  std::unique_ptr<app::FrameLoop> frames;
  std::shared_ptr<ui::Window> interface;
  std::shared_ptr<ui::View> veil;
};

TEST_F(WindowFrameTest, TheInterfaceIsBlendedOverThe3DView) {
  frames->tick();
  const auto pixels = shown();
  // The cube in the middle, the black clear at the corner, both under the
  // half-white veil on the left.
  EXPECT_TRUE(pixelNear(pixels.data(), 64, 32, 32, {255, 0, 0, 255}, 2));
  EXPECT_TRUE(pixelNear(pixels.data(), 64, 60, 2, {0, 0, 0, 255}, 2));
  EXPECT_TRUE(pixelNear(pixels.data(), 64, 8, 2, {128, 128, 128, 255}, 3)) << pixelAt(pixels.data(), 64, 8, 2).r;
  // Top rows of the interface are the top rows on screen.
  veil->setFrame({0, 0, 16, 8});
  frames->tick();
  const auto moved = shown();
  EXPECT_TRUE(pixelNear(moved.data(), 64, 8, 60, {128, 128, 128, 255}, 3));
  EXPECT_TRUE(pixelNear(moved.data(), 64, 8, 2, {0, 0, 0, 255}, 2));
}

TEST_F(WindowFrameTest, AnIdleLoopDrawsAndShowsNothing) {
  for (int i = 0; i < 3; ++i) frames->tick();
  const app::FrameLoop::Counters settled = frames->counters();
  for (int i = 0; i < 10; ++i) frames->tick();
  EXPECT_EQ(frames->counters().scenes, settled.scenes);
  EXPECT_EQ(frames->counters().presents, settled.presents);
  EXPECT_EQ(frames->counters().overlays, settled.overlays);

  // An interface change is uploaded and shown; the 3D view is not drawn again.
  veil->setBackgroundColor(ui::Color::black());
  frames->tick();
  EXPECT_EQ(frames->counters().overlays, settled.overlays + 1);
  EXPECT_EQ(frames->counters().presents, settled.presents + 1);
  EXPECT_EQ(frames->counters().scenes, settled.scenes);

  // A camera motion draws one frame.
  camera.set_position({0.5f, 0, 3});
  frames->tick();
  frames->tick();
  EXPECT_EQ(frames->counters().scenes, settled.scenes + 1);

  // Input or main-loop work: this frame and the next.
  frames->setNeedsFrame();
  for (int i = 0; i < 4; ++i) frames->tick();
  EXPECT_EQ(frames->counters().scenes, settled.scenes + 3);

  // A finger resting on the screen keeps the frames coming.
  ui::TouchDriver driver;
  driver.down(1, {40, 40});
  for (int i = 0; i < 3; ++i) frames->tick();
  EXPECT_EQ(frames->counters().scenes, settled.scenes + 6);
  driver.up(1);
  for (int i = 0; i < 3; ++i) frames->tick();
  const std::uint64_t after = frames->counters().scenes;
  frames->tick();
  EXPECT_EQ(frames->counters().scenes, after);

  // A request of the renderer (thumbnails) draws without any input.
  controller->triggerPreviewRender();
  frames->tick();
  EXPECT_EQ(frames->counters().scenes, after + 1);
  EXPECT_FALSE(controller->hasPendingRequest());
}

TEST_F(WindowFrameTest, AnIdleLoopStopsTickingUntilSomethingHappens) {
  frames->start();
  main_loop.advance(0.5);
  EXPECT_TRUE(frames->isAwake());
  const std::uint64_t shown = frames->counters().presents;
  EXPECT_GE(shown, 1u);
  // A second with nothing to do, and the timer stops: no more ticks.
  main_loop.advance(2.0);
  EXPECT_FALSE(frames->isAwake());
  const std::uint64_t ticks = frames->counters().ticks;
  main_loop.advance(10.0);
  EXPECT_EQ(frames->counters().ticks, ticks);

  // Input or main-loop work wakes it; its frame is drawn and shown.
  frames->setNeedsFrame();
  EXPECT_TRUE(frames->isAwake());
  main_loop.advance(0.2);
  EXPECT_GT(frames->counters().scenes, 0u);
  EXPECT_GT(frames->counters().presents, shown);

  // What a paused renderer was asked for keeps nothing awake: the work that
  // resumes it wakes the loop.
  controller->setPaused(true);
  controller->triggerPreviewRender();
  frames->setNeedsFrame();
  main_loop.advance(2.0);
  EXPECT_FALSE(frames->isAwake());
  controller->setPaused(false);
  frames->setNeedsFrame();
  main_loop.advance(0.2);
  EXPECT_FALSE(controller->hasPendingRequest());

  // A finger resting on the screen keeps it ticking.
  ui::TouchDriver driver;
  driver.down(1, {40, 40});
  frames->setNeedsFrame();
  main_loop.advance(3.0);
  EXPECT_TRUE(frames->isAwake());
  driver.up(1);
  main_loop.advance(3.0);
  EXPECT_FALSE(frames->isAwake());
  frames->stop();
}

TEST_F(WindowFrameTest, APausedRendererKeepsItsFrameUnderALiveInterface) {
  frames->tick();
  controller->setPaused(true);
  const std::uint64_t scenes = frames->counters().scenes;
  camera.set_position({5, 0, 3});  // would move the cube out of sight
  veil->setBackgroundColor({0, 0, 1, 1});
  frames->tick();
  EXPECT_EQ(frames->counters().scenes, scenes);
  const auto pixels = shown();
  EXPECT_TRUE(pixelNear(pixels.data(), 64, 32, 32, {255, 0, 0, 255}, 2));
  EXPECT_TRUE(pixelNear(pixels.data(), 64, 8, 32, {0, 0, 255, 255}, 2));
  // Running again, the frame catches up with the camera.
  controller->setPaused(false);
  frames->tick();
  EXPECT_EQ(frames->counters().scenes, scenes + 1);
  EXPECT_TRUE(pixelNear(shown().data(), 64, 32, 32, {0, 0, 0, 255}, 2));
}

// The window opens within the screen's usable area, decorations and all:
// at its own size where that fits, else as large as the area holds.
TEST(WindowPlacement, TheWindowOpensWithinTheUsableAreaOfTheScreen) {
  using platform::gl::ScreenRect;
  using platform::gl::WindowBorders;
  struct Case {
    const char* name;
    int width, height;
    ScreenRect usable;
    WindowBorders borders;
    ScreenRect expected;
  };
  const WindowBorders none{}, titled{30, 1, 1, 1};
  const Case cases[] = {
      {"1920x1080", 1024, 768, {0, 0, 1920, 1080}, none, {448, 156, 1024, 768}},
      {"1920x1080 under a panel, titled", 1024, 768, {0, 32, 1920, 1048}, titled, {448, 186, 1024, 768}},
      {"1024x768 as the tests' display", 1024, 768, {0, 0, 1024, 768}, none, {0, 0, 1024, 768}},
      {"1280x720", 1024, 768, {0, 0, 1280, 720}, none, {128, 0, 1024, 720}},
      {"1280x720 under a panel, titled", 1024, 768, {0, 32, 1280, 688}, titled, {128, 62, 1024, 657}},
      {"1024x600", 1024, 768, {0, 0, 1024, 600}, none, {0, 0, 1024, 600}},
      {"1024x600 titled", 1024, 768, {0, 0, 1024, 600}, titled, {1, 30, 1022, 569}},
      {"800x600 beside a dock on the left", 1024, 768, {64, 0, 736, 600}, titled, {65, 30, 734, 569}},
      {"a second screen on the right", 1024, 768, {1920, 0, 1280, 720}, none, {2048, 0, 1024, 720}},
      {"phone layout on 1024x600", 568, 320, {0, 0, 1024, 600}, titled, {228, 154, 568, 320}},
      {"phone layout on 480x320", 568, 320, {0, 0, 480, 320}, titled, {1, 30, 478, 289}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenRect placed = platform::gl::placeWindow(c.width, c.height, c.usable, c.borders);
    EXPECT_EQ(placed, c.expected) << placed.x << "," << placed.y << " " << placed.width << "x" << placed.height;
    // Never bigger than the area, decorations included.
    EXPECT_GE(placed.x - c.borders.left, c.usable.x);
    EXPECT_GE(placed.y - c.borders.top, c.usable.y);
    EXPECT_LE(placed.x + placed.width + c.borders.right, c.usable.x + c.usable.width);
    EXPECT_LE(placed.y + placed.height + c.borders.bottom, c.usable.y + c.usable.height);
  }
}

}  // namespace
