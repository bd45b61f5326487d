#pragma once
// OpenGL ES contexts and drawables: what the engine needs of a windowing
// system. Two backends: a headless EGL context (Mesa's surfaceless platform,
// tests and off-screen work) and an SDL2 window for the application.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gl {

using ProcAddress = void (*)();

// Entry point of the GL in use (core or extension name), or null. Resolved
// through the loader of the backend that last made a context current.
ProcAddress getProcAddress(const char* name);

// Whether a space-separated extension list (EGL or GL) names `name` exactly.
bool hasExtension(const char* list, std::string_view name);

// Where the main view draws: the window's default framebuffer, or an
// off-screen multisampled framebuffer when there is no window.
class Drawable {
 public:
  virtual ~Drawable() = default;
  // Binds the drawable's framebuffer for drawing (viewport is the caller's).
  virtual void bind() = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Shows what was drawn: swaps the window, or resolves the off-screen
  // samples so that readPixels sees the frame.
  virtual void present() = 0;
  // RGBA8 pixels of the last presented frame, rows bottom first; empty when
  // the backend cannot read back.
  virtual std::vector<std::uint8_t> readPixels() { return {}; }
  // True when a frame stays in the drawable until drawn over (off-screen
  // storage), so a frame that would be drawn the same again can be left as
  // it is; a swapped window keeps nothing.
  virtual bool keepsContents() const { return false; }
  // Changes whenever the storage is made anew and what it showed is lost.
  virtual std::uint64_t storageVersion() const { return 0; }
};

struct ContextOptions {
  int width = 1024;
  int height = 768;
  int depth_bits = 16;
  int samples = 4;
};

class Context {
 public:
  virtual ~Context() = default;
  virtual bool makeCurrent() = 0;
  virtual std::shared_ptr<Drawable> drawable() = 0;
  // True when an OpenGL ES 3 context can be created on this display; the
  // probe context is destroyed at once.
  virtual bool probeES3() = 0;
  // Major version of the current context's GL_VERSION ("OpenGL ES 3.2 ..." -> 3).
  int glesMajorVersion() const;
};

// Headless context on EGL's surfaceless platform; null with a reason when
// EGL or the GLES driver is missing.
std::unique_ptr<Context> createHeadlessContext(const ContextOptions& options = {},
                                               std::string* error = nullptr);

}  // namespace platform::gl
