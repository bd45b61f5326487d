// The application's window: the view controller drawn by the display link
// at 30 frames per second through the window loop, on SDL's off-screen video
// driver (a real GLES context without a display server).
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdlib>

#include "Engine/pipeline/Camera.h"
#include "Engine/view/VistraViewController.h"
#include "GlPipelineFixture.h"
#include "Platform/gl/ViewController.h"
#include "Platform/gl/WindowContext.h"
#include "Platform/gl/WindowLoop.h"
#include "support/VirtualMainLoop.h"

namespace {

using namespace vistra;

TEST(WindowFrameLoop, TenPacedFramesInAnSdlWindowThenACleanClose) {
  // The headless display keeps Mesa's driver loaded past SDL's shutdown, so
  // the leak checker can still tell the driver's allocations from ours.
  std::string error;
  ASSERT_NE(testsupport::headlessGlContext(&error), nullptr) << error;
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  enginetest::BundleRoot bundle;
  testsupport::VirtualMainLoop main_loop;
  platform::gl::ContextOptions options;
  options.width = 64;
  options.height = 48;
  auto window = platform::gl::WindowContext::create("tessary", options, &error);
  ASSERT_NE(window, nullptr) << error;
  {
    VistraViewController controller(*window, enginetest::k_small_sizes);
    controller.viewDidLoad();
    pipeline::Camera camera;
    camera.set_position({0, 0, 3});
    camera.look_at({0, 0, 0});
    controller.setCamera(&camera);
    auto cube = enginetest::make_cube(*controller.renderer());
    pipeline::Material red;
    red.set_diffuse_colour({1, 0, 0, 1});
    enginetest::ScriptedNode node("cube", scene::k_flag_visual | scene::k_flag_shadow,
                                  [&](enginetest::ScriptedNode& n, pipeline::Pipeline& p) {
                                    pipeline::DrawItem& item = *p.add_draw_item();
                                    enginetest::draw_mesh(item, *cube);
                                    item.m_appearance = p.get_appearances().get_appearance(
                                        n.m_render_kind == pipeline::k_render_shadow
                                            ? pipeline::k_appearance_shadow_cast
                                            : pipeline::k_appearance_const_colour);
                                    item.m_material = &red;
                                  });
    scene::Scene scene("Main Scene");
    scene.add_child(&node);
    controller.setScene(&scene);

    platform::gl::DisplayLink link(controller);
    platform::gl::WindowLoop loop;
    link.start();
    for (int frame = 0; frame < 5; ++frame) {
      main_loop.advance(1.0 / controller.preferredFramesPerSecond());
      EXPECT_TRUE(loop.pump());
    }
    EXPECT_EQ(controller.framesDisplayed(), 5u);
    // The application's loop, with time moved on between its turns.
    int turns = 0;
    loop.run([&] {
      if (controller.framesDisplayed() >= 10 || ++turns > 100) return true;
      main_loop.clock().advanceSeconds(1.0 / 30);
      return false;
    });
    EXPECT_EQ(controller.framesDisplayed(), 10u);
    EXPECT_FALSE(loop.quitRequested());
    // A paused view gets no frames from the link.
    controller.setPaused(true);
    main_loop.advance(1.0);
    EXPECT_EQ(controller.framesDisplayed(), 10u);
    link.stop();
    EXPECT_FALSE(link.isRunning());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    window->makeCurrent();
    // The scene goes before the controller: unset it first.
    controller.setScene(nullptr);
    cube.reset();
  }
  window.reset();
  ASSERT_NE(testsupport::headlessGlContext(&error), nullptr) << error;
}

}  // namespace
