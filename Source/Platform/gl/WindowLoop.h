#pragma once
// The application's event loop around its SDL2 window: window events, then
// the main run loop's tasks and timers (the display link's frames among
// them). In between it sleeps in SDL's event wait until an event comes, a
// timer is due or another thread posts a task.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "Platform/foundation/RunLoop.h"

union SDL_Event;

namespace platform::gl {

class WindowLoop {
 public:
  using EventHandler = std::function<void(const SDL_Event&)>;

  explicit WindowLoop(RunLoop& loop = RunLoop::main());
  ~WindowLoop();
  WindowLoop(const WindowLoop&) = delete;
  WindowLoop& operator=(const WindowLoop&) = delete;

  // Every SDL event goes here first (input, resizes).
  void setEventHandler(EventHandler handler) { m_handler = std::move(handler); }

  // Handles the pending window events and runs what is due on the run loop,
  // sleeping at most `maxWait` for it. False once the window was asked to
  // close.
  bool pump(Clock::duration maxWait = Clock::duration::zero());
  // Pumps until the window is closed or `done` answers true; `done` is asked
  // at least every `check` even when nothing happens.
  void run(const std::function<bool()>& done = {},
           Clock::duration check = std::chrono::milliseconds(50));
  bool quitRequested() const { return m_quit; }
  // Tasks and timer firings the last pump ran.
  std::size_t lastWork() const { return m_last_work; }

 private:
  void dispatch(const SDL_Event& event);

  RunLoop& m_loop;
  EventHandler m_handler;
  std::uint32_t m_wake_event = 0;
  bool m_quit = false;
  std::size_t m_last_work = 0;
};

}  // namespace platform::gl
