/*
 * Keeps a draw framebuffer and a resolve framebuffer. build makes a separate multisampled draw
 * framebuffer when more than one sample is wanted and the driver offers multisample storage and
 * blitting; otherwise a single framebuffer serves both roles. bind aims drawing at the draw
 * framebuffer, present blits it into the resolve one and flushes, and readPixels reads the resolve
 * one. After release, bind, present, readPixels and resize do nothing, and every GL call needs the
 * owning context current.
 */
#include "Platform/gl/OffscreenDrawable.h"

#include <GLES2/gl2.h>
#include <GLES3/gl3.h>

#include <atomic>

#include "Platform/gl/GlLoader.h"

namespace platform::gl {

namespace {

using RenderbufferStorageMultisampleFn = void (*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
using BlitFramebufferFn = void (*)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);

// Restores the bindings a drawable's own work changes, so that whoever
// caches them (the engine's device) stays right.
class BindingGuard {
 public:
  // Captures the bindings here and puts them back in the destructor, so build may bind freely in
  // between.
  BindingGuard() {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &m_read);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &m_renderbuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &m_texture);
  }
  ~BindingGuard() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(m_read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(m_draw));
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(m_renderbuffer));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m_texture));
  }

 private:
  GLint m_draw = 0, m_read = 0, m_renderbuffer = 0, m_texture = 0;
};

}  // namespace

OffscreenDrawable::OffscreenDrawable(int depth_bits, int samples) : m_depth_bits(depth_bits), m_wanted_samples(samples) {}

OffscreenDrawable::~OffscreenDrawable() = default;

std::shared_ptr<OffscreenDrawable> OffscreenDrawable::create(int width, int height, int depth_bits, int samples,
                                                             unsigned resolve_texture, std::string* error) {
  std::shared_ptr<OffscreenDrawable> drawable(new OffscreenDrawable(depth_bits, samples));
  if (!drawable->build(width, height, resolve_texture)) {
    // Deletes whatever build made and marks the drawable released; this also needs the context
    // current.
    drawable->release();
    if (error) *error = "off-screen drawable framebuffer is incomplete";
    return nullptr;
  }
  return drawable;
}

bool OffscreenDrawable::resize(int width, int height, unsigned resolve_texture) {
  if (m_released) return false;
  deleteObjects();
  return build(width, height, resolve_texture);
}

void OffscreenDrawable::deleteObjects() {
  // In single-sample mode m_draw is the same name as m_resolve, so skipping it avoids deleting
  // that framebuffer twice.
  if (m_draw && m_draw != m_resolve) glDeleteFramebuffers(1, &m_draw);
  if (m_resolve) glDeleteFramebuffers(1, &m_resolve);
  // build generates all three renderbuffers even when some go unused, so all three are deleted
  // here.
  glDeleteRenderbuffers(3, m_renderbuffers);
  m_renderbuffers[0] = m_renderbuffers[1] = m_renderbuffers[2] = 0;
  m_draw = m_resolve = 0;
}

bool OffscreenDrawable::build(int width, int height, unsigned resolve_texture) {
  if (width <= 0 || height <= 0) return false;
  // Shared by every drawable and atomic, so each build gets a number no other storage has.
  // storageVersion reports it, so callers can tell that earlier contents are gone.
  static std::atomic<std::uint64_t> storages{0};
  m_storage = ++storages;
  m_width = width;
  m_height = height;
  auto storage_multisample = reinterpret_cast<RenderbufferStorageMultisampleFn>(
      getProcAddress("glRenderbufferStorageMultisample"));
  int samples = m_wanted_samples;
  GLint max_samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  m_blit = getProcAddress("glBlitFramebuffer");
  // Without multisample storage or blitting there is no way to resolve, so drawing falls back to
  // single-sample. For example, 4 wanted with GL_MAX_SAMPLES 2 gives 2.
  if (!storage_multisample || !m_blit) samples = 0;
  if (samples > max_samples) samples = max_samples;
  // depth_bits above 16 ask for 24-bit depth. Anything else, even 0, gets 16.
  const GLenum depth_format = m_depth_bits > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;

  BindingGuard guard;
  glGenRenderbuffers(3, m_renderbuffers);
  glGenFramebuffers(1, &m_resolve);
  glBindFramebuffer(GL_FRAMEBUFFER, m_resolve);
  // The caller's texture gets storage of the drawable's size and becomes the resolve colour, so it
  // can be sampled after present.
  if (resolve_texture) {
    glBindTexture(GL_TEXTURE_2D, resolve_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolve_texture, 0);
  } else {
    glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffers[0]);
  }
  if (samples > 1) {
    glGenFramebuffers(1, &m_draw);
    glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[1]);
    storage_multisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[2]);
    storage_multisample(GL_RENDERBUFFER, samples, depth_format, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, m_draw);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffers[1]);
  } else {
    // Single-sample: drawing goes straight into the resolve framebuffer, which then also takes the
    // depth renderbuffer.
    m_draw = m_resolve;
    glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[2]);
    glRenderbufferStorage(GL_RENDERBUFFER, depth_format, width, height);
  }
  // Depth attaches to whichever framebuffer is bound last: the draw one when multisampled,
  // otherwise the resolve one.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffers[2]);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // One sample is reported as 0, the same as none.
  m_samples = samples > 1 ? samples : 0;
  return complete;
}

void OffscreenDrawable::release() {
  if (m_released) return;
  m_released = true;
  deleteObjects();
}

void OffscreenDrawable::bind() {
  if (!m_released) glBindFramebuffer(GL_FRAMEBUFFER, m_draw);
}

void OffscreenDrawable::present() {
  if (m_released) return;
  const auto blit = reinterpret_cast<BlitFramebufferFn>(m_blit);
  // Only a separate draw framebuffer needs resolving. The caller's framebuffer bindings are saved
  // and restored around the blit.
  if (m_draw != m_resolve && blit) {
    GLint draw = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_draw);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolve);
    blit(0, 0, m_width, m_height, 0, 0, m_width, m_height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
  }
  // The frame's commands go to the driver now: with its GL thread it runs
  // them there, and the wait for the frame costs this thread nothing.
  glFlush();
}

std::vector<std::uint8_t> OffscreenDrawable::readPixels() {
  if (m_released) return {};
  std::vector<std::uint8_t> pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4);
  GLint read = 0, pack = 4;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_resolve);
  // Alignment 1 packs the rows tightly into the vector of width × height × 4 bytes. The caller's
  // alignment and read binding are put back afterwards.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, pack);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
  return pixels;
}

}  // namespace platform::gl
