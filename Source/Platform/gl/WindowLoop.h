#pragma once
// The application's event loop around its SDL2 window: window events, then
// the main run loop's tasks and timers (the display link's frames among
// them), waiting in between for whatever comes first.
#include <functional>

#include "Platform/foundation/RunLoop.h"

union SDL_Event;

namespace platform::gl {

class WindowLoop {
 public:
  using EventHandler = std::function<void(const SDL_Event&)>;

  explicit WindowLoop(RunLoop& loop = RunLoop::main());

  // Every SDL event goes here first (input, resizes).
  void setEventHandler(EventHandler handler) { m_handler = std::move(handler); }

  // Handles the pending window events and runs what is due on the run loop,
  // waiting at most `maxWait` for it. False once the window was asked to
  // close.
  bool pump(Clock::duration maxWait = Clock::duration::zero());
  // Pumps until the window is closed or `done` answers true.
  void run(const std::function<bool()>& done = {});
  bool quitRequested() const { return m_quit; }

 private:
  RunLoop& m_loop;
  EventHandler m_handler;
  bool m_quit = false;
};

}  // namespace platform::gl
