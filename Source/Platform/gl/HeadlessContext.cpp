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

namespace platform::gl {
namespace {


// One display per process: eglTerminate would pull it from under every other
// context, so it is opened once and left to the process exit.
struct SharedDisplay {
  EGLDisplay display = EGL_NO_DISPLAY;
  std::string error;
};

SharedDisplay openDisplay() {
  SharedDisplay out;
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
  static SharedDisplay display = openDisplay();
  return display;
}

using RenderbufferStorageMultisampleFn = void (*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
using BlitFramebufferFn = void (*)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint,
                                   GLbitfield, GLenum);

// The GLKView drawable's stand-in: 4x colour and depth renderbuffers drawn
// into, resolved into a single-sample colour buffer on present.
class OffscreenDrawable final : public Drawable {
 public:
  OffscreenDrawable(int width, int height, int depth_bits, int samples)
      : m_width(width), m_height(height) {
    auto storageMultisample = reinterpret_cast<RenderbufferStorageMultisampleFn>(
        getProcAddress("glRenderbufferStorageMultisample"));
    m_blit = reinterpret_cast<BlitFramebufferFn>(getProcAddress("glBlitFramebuffer"));
    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    if (!storageMultisample || !m_blit) samples = 0;
    if (samples > max_samples) samples = max_samples;
    const GLenum depth_format = depth_bits > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;

    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenRenderbuffers(3, m_renderbuffers);
    glGenFramebuffers(1, &m_resolve);
    glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, m_resolve);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffers[0]);
    if (samples > 1) {
      glGenFramebuffers(1, &m_draw);
      glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[1]);
      storageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
      glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[2]);
      storageMultisample(GL_RENDERBUFFER, samples, depth_format, width, height);
      glBindFramebuffer(GL_FRAMEBUFFER, m_draw);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffers[1]);
    } else {
      m_draw = m_resolve;
      glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[2]);
      glRenderbufferStorage(GL_RENDERBUFFER, depth_format, width, height);
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffers[2]);
    m_complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    m_samples = samples > 1 ? samples : 0;
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  }

  // Deletes the GL objects; the owning context is current.
  void release() {
    if (m_released) return;
    m_released = true;
    if (m_draw != m_resolve) glDeleteFramebuffers(1, &m_draw);
    glDeleteFramebuffers(1, &m_resolve);
    glDeleteRenderbuffers(3, m_renderbuffers);
    m_draw = m_resolve = 0;
  }

  void bind() override {
    if (!m_released) glBindFramebuffer(GL_FRAMEBUFFER, m_draw);
  }
  int width() const override { return m_width; }
  int height() const override { return m_height; }

  void present() override {
    if (m_released || m_draw == m_resolve) return;
    GLint draw = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_draw);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolve);
    m_blit(0, 0, m_width, m_height, 0, 0, m_width, m_height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
  }

  std::vector<std::uint8_t> readPixels() override {
    if (m_released) return {};
    std::vector<std::uint8_t> pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4);
    GLint read = 0, pack = 4;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_resolve);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, pack);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    return pixels;
  }

  bool complete() const { return m_complete; }

 private:
  int m_width;
  int m_height;
  int m_samples = 0;
  bool m_complete = false;
  bool m_released = false;
  GLuint m_renderbuffers[3] = {0, 0, 0};
  GLuint m_draw = 0;
  GLuint m_resolve = 0;
  BlitFramebufferFn m_blit = nullptr;
};

class HeadlessContext final : public Context {
 public:
  HeadlessContext(EGLDisplay display, EGLConfig config, EGLContext context)
      : m_display(display), m_config(config), m_context(context) {}

  ~HeadlessContext() override {
    if (m_drawable && eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context)) {
      m_drawable->release();
    }
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(m_display, m_context);
  }

  bool makeCurrent() override {
    setLoader(nullptr);
    return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE;
  }

  std::shared_ptr<Drawable> drawable() override { return m_drawable; }

  bool probeES3() override {
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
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

  auto headless = std::make_unique<HeadlessContext>(shared.display, config, context);
  if (!headless->makeCurrent()) return fail("eglMakeCurrent without surface failed");
  auto drawable = std::make_shared<OffscreenDrawable>(options.width, options.height,
                                                      options.depth_bits, options.samples);
  if (!drawable->complete()) {
    drawable->release();
    return fail("off-screen drawable framebuffer is incomplete");
  }
  headless->setDrawable(std::move(drawable));
  return headless;
}

}  // namespace platform::gl
