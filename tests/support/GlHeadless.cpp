/*
 * Lazily builds one headless GL context per process and hands it out, made current, to each
 * caller. GlTest::SetUp asserts on that context, so a test without GL fails with the stored
 * creation error. pixelAt and pixelNear read RGBA8 buffers at four bytes a pixel.
 */
#include "support/GlHeadless.h"

#include <memory>

namespace testsupport {
namespace {

struct Shared {
  std::unique_ptr<platform::gl::Context> context;
  std::string error;
};

Shared& shared() {
  // The lambda runs once, on the first call. A failed creation is never retried; its error text is
  // kept and reported to every later caller.
  static Shared instance = [] {
    Shared out;
    platform::gl::ContextOptions options;
    options.width = 64;
    options.height = 64;
    out.context = platform::gl::createHeadlessContext(options, &out.error);
    return out;
  }();
  return instance;
}

}  // namespace

platform::gl::Context* headlessGlContext(std::string* error) {
  Shared& s = shared();
  if (!s.context) {
    if (error) *error = s.error;
    return nullptr;
  }
  // Made current on each call, not only after creation, so every caller gets the context current.
  if (!s.context->makeCurrent()) {
    if (error) *error = "eglMakeCurrent failed";
    return nullptr;
  }
  return s.context.get();
}

void GlTest::SetUp() {
  std::string error;
  m_context = headlessGlContext(&error);
  ASSERT_NE(m_context, nullptr) << "no headless OpenGL ES context: " << error;
}

Rgba pixelAt(const std::uint8_t* pixels, int width, int x, int y) {
  // The offset is (y * width + x) * 4, computed in size_t so large images do not overflow int;
  // e.g. width 64 and (2, 1) start at byte 264.
  const std::uint8_t* p = pixels + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
  return {p[0], p[1], p[2], p[3]};
}

::testing::AssertionResult pixelNear(const std::uint8_t* pixels, int width, int x, int y, Rgba expected,
                                     int tolerance) {
  if (!pixels) return ::testing::AssertionFailure() << "no pixels";
  const Rgba got = pixelAt(pixels, width, x, y);
  // Checks the difference in both directions, so tolerance 1 accepts 127 to 129 for an expected
  // 128.
  auto near = [tolerance](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
  if (near(got.r, expected.r) && near(got.g, expected.g) && near(got.b, expected.b) && near(got.a, expected.a)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << got.r << ", " << got.g << ", "
                                       << got.b << ", " << got.a << "), expected (" << expected.r << ", "
                                       << expected.g << ", " << expected.b << ", " << expected.a << ") within "
                                       << tolerance;
}

}  // namespace testsupport
