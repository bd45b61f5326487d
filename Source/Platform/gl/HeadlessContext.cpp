// Headless OpenGL ES on Mesa's surfaceless EGL platform: no display server,
// the main view draws into an off-screen multisampled framebuffer.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES3/gl3.h>

#include <cstring>
#include <string_view>

#include "Platform/gl/GlContext.h"
#include "Platform/gl/GlLoader.h"
#include "Platform/gl/OffscreenDrawable.h"

namespace platform::gl {
namespace {


// One display per process: eglTerminate would pull it from under every other
// context, so it is opened once and left to the process exit.
struct SharedDisplay {
  // EGL_NO_DISPLAY marks a failed open, and error then holds the reason.
  EGLDisplay display = EGL_NO_DISPLAY;
  std::string error;
};

SharedDisplay openDisplay() {
  SharedDisplay out;
  // Stays alive until eglInitialize has loaded the driver, which reads its options at that point.
  const DriverThreadRequest driver_thread;
  // Querying with EGL_NO_DISPLAY gives the client extensions, which exist before any display does.
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!hasExtension(client, "EGL_MESA_platform_surfaceless")) {
    out.error = "EGL_MESA_platform_surfaceless is not available";
    return out;
  }
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    out.error = "eglGetPlatformDisplayEXT is missing";
    return out;
  }
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    out.error = "no surfaceless EGL display";
    return out;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    out.error = "eglInitialize failed";
    return out;
  }
  out.display = display;
  return out;
}

SharedDisplay& sharedDisplay() {
  // Opened once, on first use. A failure is kept as well, so every later create reports the same
  // error without trying again.
  static SharedDisplay display = openDisplay();
  return display;
}

class HeadlessContext final : public Context {
 public:
  HeadlessContext(EGLDisplay display, EGLConfig config, EGLContext context)
      : m_display(display), m_config(config), m_context(context) {}

  ~HeadlessContext() override {
    // The drawable's GL objects belong to this context, so they are deleted only when the context
    // can be made current. Releasing also leaves any other holder of the shared drawable with one
    // that does nothing.
    if (m_drawable && eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context)) {
      m_drawable->release();
    }
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(m_display, m_context);
  }

  bool makeCurrent() override {
    // Restores the EGL loader, which a window context may have replaced with its own.
    setLoader(nullptr);
    return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE;
  }

  std::shared_ptr<Drawable> drawable() override { return m_drawable; }

  bool probeES3() override {
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    // The probe is never made current, so the current context and its bindings stay as they are.
    EGLContext probe = eglCreateContext(m_display, m_config, EGL_NO_CONTEXT, attributes);
    if (probe == EGL_NO_CONTEXT) return false;
    eglDestroyContext(m_display, probe);
    return true;
  }

  void setDrawable(std::shared_ptr<OffscreenDrawable> drawable) { m_drawable = std::move(drawable); }

 private:
  EGLDisplay m_display;
  EGLConfig m_config;
  EGLContext m_context;
  std::shared_ptr<OffscreenDrawable> m_drawable;
};

}  // namespace

std::unique_ptr<Context> createHeadlessContext(const ContextOptions& options, std::string* error) {
  auto fail = [error](const std::string& reason) -> std::unique_ptr<Context> {
    if (error) *error = reason;
    return nullptr;
  };
  if (options.width <= 0 || options.height <= 0) return fail("drawable size must be positive");
  SharedDisplay& shared = sharedDisplay();
  if (shared.display == EGL_NO_DISPLAY) return fail(shared.error);
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("eglBindAPI(EGL_OPENGL_ES_API) failed");

  const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(shared.display, config_attributes, &config, 1, &count) || count < 1) {
    config = nullptr;  // EGL_KHR_no_config_context
  }
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(shared.display, config, EGL_NO_CONTEXT, context_attributes);
  if (context == EGL_NO_CONTEXT) return fail("eglCreateContext failed for OpenGL ES 2");

  // If any later step fails, headless is destroyed on return and destroys the EGL context with it.
  auto headless = std::make_unique<HeadlessContext>(shared.display, config, context);
  // The context must be current before the drawable is built, because building makes GL calls.
  if (!headless->makeCurrent()) return fail("eglMakeCurrent without surface failed");
  std::string reason;
  // With resolve texture 0 the frame resolves into a renderbuffer, which readPixels then reads.
  auto drawable = OffscreenDrawable::create(options.width, options.height, options.depth_bits, options.samples, 0,
                                            &reason);
  if (!drawable) return fail(reason);
  headless->setDrawable(std::move(drawable));
  return headless;
}

}  // namespace platform::gl
