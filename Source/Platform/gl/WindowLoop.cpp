#include "Platform/gl/WindowLoop.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>

namespace platform::gl {

WindowLoop::WindowLoop(RunLoop& loop) : m_loop(loop) {
  m_wake_event = SDL_RegisterEvents(1);
  if (m_wake_event != static_cast<std::uint32_t>(-1)) {
    // A task posted from another thread wakes the event wait.
    m_loop.setWakeHook([type = m_wake_event] {
      SDL_Event wake{};
      wake.type = type;
      SDL_PushEvent(&wake);
    });
  }
}

WindowLoop::~WindowLoop() { m_loop.setWakeHook(nullptr); }

void WindowLoop::dispatch(const SDL_Event& event) {
  if (event.type == m_wake_event) return;
  if (event.type == SDL_QUIT) m_quit = true;
  if (m_handler) m_handler(event);
}

bool WindowLoop::pump(Clock::duration maxWait) {
  m_last_work = 0;
  SDL_Event event;
  while (SDL_PollEvent(&event)) dispatch(event);
  if (m_quit) return false;
  Clock::duration wait = maxWait;
  if (auto until = m_loop.timeUntilWork()) wait = std::min(wait, *until);
  if (wait > Clock::duration::zero()) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    if (SDL_WaitEventTimeout(&event, static_cast<int>(std::max<long long>(1, ms)))) {
      dispatch(event);
      while (SDL_PollEvent(&event)) dispatch(event);
    }
  }
  if (m_quit) return false;
  m_last_work = m_loop.runPending();
  return !m_quit;
}

void WindowLoop::run(const std::function<bool()>& done, Clock::duration check) {
  while (!(done && done())) {
    if (!pump(check)) break;
  }
}

}  // namespace platform::gl
