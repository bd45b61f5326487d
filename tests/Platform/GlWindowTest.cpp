#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "Platform/foundation/RunLoop.h"
#include "Platform/gl/WindowContext.h"
#include "Platform/gl/WindowLoop.h"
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

TEST(GlWindow, TheLoopNotesInputAndSleepsUntilSomethingWakesIt) {
  std::string headless_error;
  ASSERT_NE(testsupport::headlessGlContext(&headless_error), nullptr) << headless_error;
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  platform::gl::ContextOptions options;
  options.width = 32;
  options.height = 24;
  auto window = platform::gl::WindowContext::create("test", options, &error);
  ASSERT_NE(window, nullptr) << error;
  platform::RunLoop run_loop;
  {
    platform::gl::WindowLoop loop(run_loop);
    int handled = 0;
    loop.setEventHandler([&](const SDL_Event&) { ++handled; });

    // A pointer that only hovers is not the user's input; a key is.
    SDL_Event hover{};
    hover.type = SDL_MOUSEMOTION;
    SDL_PushEvent(&hover);
    EXPECT_TRUE(loop.pump());
    EXPECT_GE(handled, 1);
    EXPECT_FALSE(run_loop.timeSinceUserInput());
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    SDL_PushEvent(&key);
    EXPECT_TRUE(loop.pump());
    EXPECT_TRUE(run_loop.timeSinceUserInput());

    // Nothing to do: a long wait, which a signal handler ends at once.
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> asked{false};
    std::thread handler([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      asked = true;
      platform::gl::WindowLoop::wakeFromSignal();
    });
    const auto start = Clock::now();
    loop.run([&] { return asked.load(); }, std::chrono::seconds(60));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    handler.join();
    EXPECT_FALSE(loop.quitRequested());
  }
  window.reset();
}

}  // namespace
