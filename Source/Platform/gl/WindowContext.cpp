#include "Platform/gl/WindowContext.h"

#include <GLES2/gl2.h>
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/gl/GlLoader.h"

namespace platform::gl {
namespace {

ProcAddress sdlLoader(const char* name) {
  return reinterpret_cast<ProcAddress>(SDL_GL_GetProcAddress(name));
}

// SDL's drivers that show nothing. SDL falls back to its offscreen one when
// no window system answers: a window made there is one nobody sees.
bool showsNothing(const char* driver) {
  for (const char* name : {"offscreen", "dummy", "evdev"})
    if (SDL_strcasecmp(driver, name) == 0) return true;
  return false;
}

// Whether SDL_VIDEODRIVER (a list, comma separated) names the driver.
bool askedFor(std::string_view driver) {
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  std::string_view list = asked ? asked : "";
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    if (name.size() == driver.size() && SDL_strncasecmp(name.data(), driver.data(), name.size()) == 0) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// Why no window can be shown, naming the displays the environment gives,
// for a person to recognise.
std::string noWindowSystem() {
  std::string x = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
  if (x.empty()) std::swap(x, wayland);
  if (x.empty()) return "no display is set";
  if (wayland.empty()) return "the display " + x + " does not answer";
  return "neither the display " + x + " nor " + wayland + " answers";
}

// The window manager's decorations are known once the window shows: with
// them it may no longer fit, and then shrinks and moves into the area.
void fitWithBorders(SDL_Window* window, int width, int height, const ScreenRect& usable) {
  WindowBorders b;
  if (SDL_GetWindowBordersSize(window, &b.top, &b.left, &b.bottom, &b.right) != 0) return;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &w, &h);
  if (x - b.left >= usable.x && y - b.top >= usable.y && x + w + b.right <= usable.x + usable.width &&
      y + h + b.bottom <= usable.y + usable.height)
    return;
  const ScreenRect fitted = placeWindow(width, height, usable, b);
  SDL_SetWindowSize(window, fitted.width, fitted.height);
  SDL_SetWindowPosition(window, fitted.x, fitted.y);
}

}  // namespace

ScreenRect placeWindow(int width, int height, const ScreenRect& usable, const WindowBorders& borders) {
  const int room_width = std::max(1, usable.width - borders.left - borders.right);
  const int room_height = std::max(1, usable.height - borders.top - borders.bottom);
  const int w = std::clamp(width, 1, room_width);
  const int h = std::clamp(height, 1, room_height);
  return {usable.x + borders.left + (room_width - w) / 2, usable.y + borders.top + (room_height - h) / 2, w, h};
}

// The window's default framebuffer. Detached when the window goes, so a
// drawable kept longer does nothing instead of touching a dead window.
class WindowDrawable final : public Drawable {
 public:
  explicit WindowDrawable(SDL_Window* window) : m_window(window) {}
  void detach() { m_window = nullptr; }
  void bind() override {
    if (m_window) glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  int width() const override { return size().first; }
  int height() const override { return size().second; }
  void present() override {
    if (!m_window) return;
    // Hands the frame to the driver's GL thread, if it has one: otherwise
    // the swap's wait runs the last commands on this thread.
    glFlush();
    SDL_GL_SwapWindow(m_window);
  }

 private:
  std::pair<int, int> size() const {
    int w = 0, h = 0;
    if (m_window) SDL_GL_GetDrawableSize(m_window, &w, &h);
    return {w, h};
  }

  SDL_Window* m_window;
};

namespace {

void setAttributes(const ContextOptions& options, int samples) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, options.depth_bits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 1 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 1 ? samples : 0);
}

}  // namespace

WindowContext::WindowContext(SDL_Window* window, void* context)
    : m_window(window), m_context(context), m_drawable(std::make_shared<WindowDrawable>(window)) {}

WindowContext::~WindowContext() {
  m_drawable->detach();
  setLoader(nullptr);
  if (m_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
  if (m_window) SDL_DestroyWindow(m_window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::unique_ptr<WindowContext> WindowContext::create(const std::string& title,
                                                     const ContextOptions& options,
                                                     std::string* error) {
  auto fail = [error](const std::string& reason) -> std::unique_ptr<WindowContext> {
    if (error) *error = reason;
    return nullptr;
  };
  const DriverThreadRequest driver_thread;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(SDL_GetError());
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && showsNothing(driver) && !askedFor(driver)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail(noWindowSystem());
  }
  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  // The usable area of the first screen, where a new window is centred.
  // The decorations are not known before the window shows.
  SDL_Rect area{};
  const bool known = SDL_GetDisplayUsableBounds(0, &area) == 0 && area.w > 0 && area.h > 0;
  const ScreenRect usable{area.x, area.y, area.w, area.h};
  const ScreenRect frame = known ? placeWindow(options.width, options.height, usable, {})
                                 : ScreenRect{int(SDL_WINDOWPOS_CENTERED), int(SDL_WINDOWPOS_CENTERED),
                                              options.width, options.height};
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  // Multisampling first; some drivers offer no multisampled visual.
  for (int samples : {options.samples, 0}) {
    setAttributes(options, samples);
    window = SDL_CreateWindow(title.c_str(), frame.x, frame.y, frame.width, frame.height, flags);
    if (!window) continue;
    context = SDL_GL_CreateContext(window);
    if (context) break;
    SDL_DestroyWindow(window);
    window = nullptr;
    if (samples == 0) break;
  }
  if (!window || !context) {
    std::string reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail(reason.empty() ? "no OpenGL ES window" : reason);
  }
  if (known) fitWithBorders(window, options.width, options.height, usable);
  std::unique_ptr<WindowContext> out(new WindowContext(window, context));
  out->makeCurrent();
  SDL_GL_SetSwapInterval(1);
  return out;
}

bool WindowContext::makeCurrent() {
  setLoader(&sdlLoader);
  return SDL_GL_MakeCurrent(m_window, static_cast<SDL_GLContext>(m_context)) == 0;
}

std::shared_ptr<Drawable> WindowContext::drawable() { return m_drawable; }

bool WindowContext::probeES3() {
  // Creating a second context would make it current under SDL; the version
  // of the context in hand answers the same question.
  return glesMajorVersion() >= 3;
}

}  // namespace platform::gl
