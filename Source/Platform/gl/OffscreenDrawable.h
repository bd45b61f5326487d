#pragma once
// A drawable of framebuffers of its own: multisampled colour and depth to
// draw into, resolved on `present` into a single-sample colour buffer that
// can be read back or, when the caller gives a texture, sampled. The headless
// context draws its main view here; the application draws the 3D view here so
// that the frame stays while the renderer is paused.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/gl/GlContext.h"

namespace platform::gl {

class OffscreenDrawable final : public Drawable {
 public:
  // Made with the context current. `resolve_texture` is a GL texture name
  // of the caller's, given the drawable's size as storage here; 0 resolves
  // into a renderbuffer. Null with a reason when the framebuffers are
  // incomplete.
  static std::shared_ptr<OffscreenDrawable> create(int width, int height, int depth_bits, int samples,
                                                   unsigned resolve_texture = 0, std::string* error = nullptr);
  ~OffscreenDrawable() override;

  // New storage of another size (a texture name as for create). False when
  // the framebuffers are incomplete at that size.
  bool resize(int width, int height, unsigned resolve_texture = 0);
  // Deletes the GL objects (the caller's texture stays); the context is
  // current. Afterwards the drawable does nothing.
  void release();

  void bind() override;
  int width() const override { return m_width; }
  int height() const override { return m_height; }
  void present() override;
  std::vector<std::uint8_t> readPixels() override;
  bool keepsContents() const override { return !m_released; }
  std::uint64_t storageVersion() const override { return m_storage; }
  int samples() const { return m_samples; }

 private:
  OffscreenDrawable(int depth_bits, int samples);
  bool build(int width, int height, unsigned resolve_texture);
  void deleteObjects();

  int m_width = 0;
  int m_height = 0;
  int m_depth_bits;
  int m_wanted_samples;
  int m_samples = 0;
  bool m_released = false;
  std::uint64_t m_storage = 0;  // unique among every drawable's storage
  unsigned m_renderbuffers[3] = {0, 0, 0};  // resolve colour, multisampled colour, depth
  unsigned m_draw = 0;
  unsigned m_resolve = 0;
  ProcAddress m_blit = nullptr;
};

}  // namespace platform::gl
