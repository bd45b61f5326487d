#pragma once
// The application's window: an SDL2 window with an OpenGL ES context whose
// default framebuffer (16-bit depth, 4x multisampling) is the main drawable.
#include <memory>
#include <string>

#include "Platform/gl/GlContext.h"

struct SDL_Window;

namespace platform::gl {

class WindowDrawable;

// A rectangle of the desktop, in its points.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// What the window manager's decorations (title bar, frame) add around a
// window's content.
struct WindowBorders {
  int top = 0, left = 0, bottom = 0, right = 0;
};

// Where a window whose content would rather be `width` x `height` opens:
// at that size when the screen's usable area (without its panels and docks)
// holds it with its decorations, else as large as the area holds; centred
// in the area, decorations and all.
ScreenRect placeWindow(int width, int height, const ScreenRect& usable, const WindowBorders& borders);

class WindowContext : public Context {
 public:
  // The window opens within the usable area of the screen: smaller than
  // the options ask when the screen is smaller.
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
