#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdlib>

#include "Platform/gl/WindowContext.h"
#include "support/GlHeadless.h"

namespace {

// SDL's off-screen video driver gives the window backend a real GLES
// context without a display server.
TEST(GlWindow, OffscreenSdlWindowHasAGlesContextAndADrawable) {
  // The headless display keeps Mesa's driver loaded: SDL unloads the one it
  // opened at shutdown, and the leak checker could then no longer tell the
  // driver's own allocations (suppressed) from ours.
  std::string headless_error;
  ASSERT_NE(testsupport::headlessGlContext(&headless_error), nullptr) << headless_error;
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  platform::gl::ContextOptions options;
  options.width = 32;
  options.height = 24;
  auto window = platform::gl::WindowContext::create("test", options, &error);
  ASSERT_NE(window, nullptr) << error;
  EXPECT_GE(window->glesMajorVersion(), 2);
  auto drawable = window->drawable();
  EXPECT_EQ(drawable->width(), 32);
  EXPECT_EQ(drawable->height(), 24);
  drawable->bind();
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  drawable->present();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  window.reset();
  // A drawable kept past its window does nothing.
  drawable->present();
  EXPECT_EQ(drawable->width(), 0);
}

}  // namespace
