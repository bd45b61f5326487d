#include "Platform/gl/WindowLoop.h"

#include <SDL.h>

#include <chrono>

namespace platform::gl {
namespace {

// Input is polled at least this often while waiting for the next frame.
constexpr Clock::duration k_event_poll = std::chrono::milliseconds(4);

}  // namespace

WindowLoop::WindowLoop(RunLoop& loop) : m_loop(loop) {}

bool WindowLoop::pump(Clock::duration maxWait) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) m_quit = true;
    if (m_handler) m_handler(event);
  }
  if (m_quit) return false;
  if (maxWait > Clock::duration::zero()) m_loop.waitForWork(maxWait);
  m_loop.runPending();
  return !m_quit;
}

void WindowLoop::run(const std::function<bool()>& done) {
  while (!(done && done())) {
    if (!pump(k_event_poll)) break;
  }
}

}  // namespace platform::gl
