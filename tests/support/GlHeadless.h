#pragma once
// A headless OpenGL ES context for tests (Mesa's surfaceless EGL). Tests
// that need GL derive from GlTest: when no context can be made the test
// fails with the reason instead of passing silently.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Platform/gl/GlContext.h"

namespace testsupport {

// The process's headless context (64 x 64 drawable), made current; null with
// the reason in `error` when EGL or the driver is missing.
platform::gl::Context* headlessGlContext(std::string* error = nullptr);

class GlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  platform::gl::Context& context() { return *m_context; }

 private:
  platform::gl::Context* m_context = nullptr;
};

struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;
};

// Pixel (x, y) of an RGBA8 image whose rows are stored bottom first.
Rgba pixelAt(const std::uint8_t* pixels, int width, int x, int y);
// Each channel within the tolerance of the expected one.
::testing::AssertionResult pixelNear(const std::uint8_t* pixels, int width, int x, int y, Rgba expected,
                                     int tolerance = 1);

}  // namespace testsupport
