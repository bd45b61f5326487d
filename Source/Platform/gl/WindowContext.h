#pragma once
// The application's window: an SDL2 window with an OpenGL ES context whose
// default framebuffer (16-bit depth, 4x multisampling) is the main drawable.
#include <memory>
#include <string>

#include "Platform/gl/GlContext.h"

struct SDL_Window;

namespace platform::gl {

class WindowDrawable;

class WindowContext : public Context {
 public:
  // Null with a reason when there is no video device or no GLES context,
  // or when only a driver that shows nothing (SDL's offscreen one) answers
  // and SDL_VIDEODRIVER did not ask for it: a window there would be seen
  // by nobody.
  static std::unique_ptr<WindowContext> create(const std::string& title,
                                               const ContextOptions& options = {},
                                               std::string* error = nullptr);
  ~WindowContext() override;

  bool makeCurrent() override;
  std::shared_ptr<Drawable> drawable() override;
  bool probeES3() override;

  SDL_Window* window() const { return m_window; }

 private:
  WindowContext(SDL_Window* window, void* context);

  SDL_Window* m_window = nullptr;
  void* m_context = nullptr;  // SDL_GLContext
  std::shared_ptr<WindowDrawable> m_drawable;
};

}  // namespace platform::gl
