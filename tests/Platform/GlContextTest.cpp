/*
 * These tests check the headless GL context from the GlTest fixture. They cover its ES version and
 * the extension entry points, and confirm that the offscreen drawable returns after present what
 * was cleared into it. They also check that the driver starts a GL thread when the environment
 * enables it, and that creating a context with zero width fails with a reason.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "Platform/gl/GlContext.h"
#include "support/GlHeadless.h"

namespace {

class GlContextTest : public testsupport::GlTest {};

TEST_F(GlContextTest, HeadlessContextIsOpenGlEsWithTheEntryPointsTheEngineNeeds) {
  EXPECT_GE(context().glesMajorVersion(), 2);
  EXPECT_TRUE(context().probeES3());
  // Either the OES extension name or the core name counts as having vertex arrays.
  const bool vertex_arrays = platform::gl::getProcAddress("glGenVertexArraysOES") != nullptr ||
                             platform::gl::getProcAddress("glGenVertexArrays") != nullptr;
  EXPECT_TRUE(vertex_arrays);
  EXPECT_NE(platform::gl::getProcAddress("glRenderbufferStorageMultisample"), nullptr);
  EXPECT_NE(platform::gl::getProcAddress("glBlitFramebuffer"), nullptr);
  // A null name must give null back.
  EXPECT_EQ(platform::gl::getProcAddress(nullptr), nullptr);
}

TEST_F(GlContextTest, OffscreenDrawableResolvesWhatWasDrawnOnPresent) {
  auto drawable = context().drawable();
  ASSERT_NE(drawable, nullptr);
  ASSERT_EQ(drawable->width(), 64);
  ASSERT_EQ(drawable->height(), 64);

  drawable->bind();
  glViewport(0, 0, 64, 64);
  // Scissor is turned off and every colour channel is enabled so the first clear fills the whole
  // 64×64 drawable whatever state came before.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The lower-left quarter green: rows come back bottom first.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 32, 32);
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  drawable->present();

  const auto pixels = drawable->readPixels();
  // Four bytes per pixel: 64 × 64 × 4 = 16384 bytes.
  ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
  // The point at 5,5 lies inside the green 32×32 corner and 60,60 lies outside it, both with zero
  // tolerance.
  EXPECT_TRUE(testsupport::pixelNear(pixels.data(), 64, 5, 5, {0, 255, 0, 255}, 0));
  EXPECT_TRUE(testsupport::pixelNear(pixels.data(), 64, 60, 60, {0, 0, 0, 255}, 0));
  // None of the calls above may leave a GL error.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Threads of this process whose name is the one Mesa gives its GL thread.
int gl_threads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    // Each task directory's comm file holds the thread name followed by a newline, which is why
    // the comparisons below include it.
    if (FILE* comm = std::fopen((task.path() / "comm").c_str(), "r")) {
      char line[32] = {};
      if (std::fgets(line, sizeof line, comm)) name = line;
      std::fclose(comm);
    }
    // A name matches either on its own or as the suffix after a colon.
    if (name == "gl0\n" || name.ends_with(":gl0\n")) ++count;
  }
  return count;
}

TEST_F(GlContextTest, TheDriverRunsTheGlCommandsOnAThreadOfItsOwnUnlessTheUserSaidOtherwise) {
  // The option must reach the driver before it loads: asked later, it is
  // silently ignored and every frame's GL work stays on the main thread.
  const char* option = std::getenv("mesa_glthread");
  // The variable must be set in the test environment, and if it is absent the test fails rather
  // than skips.
  ASSERT_NE(option, nullptr);
  // The test skips when the option is anything but "true" or fewer than two hardware threads are
  // reported, including zero when the count is unknown.
  if (std::strcmp(option, "true") != 0 || std::thread::hardware_concurrency() < 2) {
    GTEST_SKIP() << "mesa_glthread=" << option << " set outside, or one CPU";
  }
  EXPECT_GE(gl_threads(), 1);
}

TEST(GlHeadless, RejectsAnEmptyDrawableWithAReason) {
  platform::gl::ContextOptions options;
  // A zero width must produce a null context and a non-empty error.
  options.width = 0;
  std::string error;
  EXPECT_EQ(platform::gl::createHeadlessContext(options, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
