#pragma once
// The application's event loop around its SDL2 window: window events, then
// the main run loop's tasks and timers (the display link's frames among
// them). In between it sleeps in SDL's event wait until an event comes, a
// timer is due, another thread posts a task or a signal handler asks it to
// look again: an idle application does not wake up.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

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

  // Every SDL event goes here first (input, resizes). The run loop hears of
  // the user's input (RunLoop::noteUserInput) before the handler does.
  void setEventHandler(EventHandler handler) { m_handler = std::move(handler); }

  // Handles the pending window events and runs what is due on the run loop,
  // sleeping at most `maxWait` for it. False once the window was asked to
  // close.
  bool pump(Clock::duration maxWait = Clock::duration::zero());
  // Pumps until the window is closed or `done` answers true. `done` is asked
  // after every turn: when something happened, when wakeFromSignal was
  // called, and at least every `check`.
  void run(const std::function<bool()>& done = {}, Clock::duration check = std::chrono::seconds(5));
  bool quitRequested() const { return m_quit; }
  // Tasks and timer firings the last pump ran.
  std::size_t lastWork() const { return m_last_work; }

  // Safe in a signal handler: the loop's wait ends at once, so that `done`
  // (which may read what the handler set) is asked.
  static void wakeFromSignal();

 private:
  void dispatch(const SDL_Event& event);

  RunLoop& m_loop;
  EventHandler m_handler;
  std::uint32_t m_wake_event = 0;
  bool m_quit = false;
  std::size_t m_last_work = 0;
  // Turns the bytes a signal handler writes into wake-ups of the loop.
  std::thread m_signal_watch;
  int m_signal_write = -1;
};

}  // namespace platform::gl
