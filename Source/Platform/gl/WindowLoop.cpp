/*
 * Runs SDL window events and the run loop's work on one thread, sleeping in SDL_WaitEventTimeout
 * between turns. The constructor sets up two ways to end that sleep. A registered SDL event type
 * is pushed by the run loop's wake hook, so a post from another thread ends it. A pipe and a
 * watcher thread turn bytes written by a signal handler into RunLoop::wakeUp. Each pump drains
 * events, waits at most until the next timer, drains again and then runs the pending work. The
 * destructor undoes the setup in reverse.
 */
#include "Platform/gl/WindowLoop.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

namespace platform::gl {

namespace {

// The pipe a signal handler writes into; -1 while no loop watches it.
std::atomic<int> g_signal_write{-1};

// Any byte other than k_stop makes the watcher wake the loop; only the destructor writes k_stop,
// which ends the watcher.
constexpr char k_wake = 'w';
constexpr char k_stop = 's';

// Window, quit and wake events are not the user's input and do not reach noteUserInput.
bool isUserInput(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
    case SDL_MULTIGESTURE:
      return true;
    // A pointer moving with a button down moves a finger; without one it
    // only hovers.
    case SDL_MOUSEMOTION:
      return event.motion.state != 0;
    default:
      return false;
  }
}

}  // namespace

WindowLoop::WindowLoop(RunLoop& loop) : m_loop(loop) {
  // SDL_RegisterEvents answers (Uint32)-1 when no event numbers remain; then no hook is installed.
  m_wake_event = SDL_RegisterEvents(1);
  if (m_wake_event != static_cast<std::uint32_t>(-1)) {
    // A task posted from another thread wakes the event wait.
    m_loop.setWakeHook([type = m_wake_event] {
      SDL_Event wake{};
      wake.type = type;
      SDL_PushEvent(&wake);
    });
  }
  int fds[2];
  // If pipe2 fails there is no watcher, and wakeFromSignal does nothing for this loop.
  if (::pipe2(fds, O_CLOEXEC) == 0) {
    const int read_end = fds[0];
    // The watcher retries reads cut short by a signal (EINTR); end of file, an error or k_stop end
    // it, and it closes the read end itself.
    m_signal_watch = std::thread([read_end, &loop = m_loop] {
      char byte = 0;
      for (;;) {
        const ssize_t n = ::read(read_end, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || byte == k_stop) break;
        loop.wakeUp();
      }
      ::close(read_end);
    });
    m_signal_write = fds[1];
    // The newest loop is the one signals wake.
    g_signal_write = m_signal_write;
  }
}

WindowLoop::~WindowLoop() {
  if (m_signal_write >= 0) {
    int mine = m_signal_write;
    // Clears the global only while it still holds this loop's pipe, so a newer loop's registration
    // stays.
    g_signal_write.compare_exchange_strong(mine, -1);
    // Without the stop byte the watcher would stay blocked in read, and join would never return.
    const ssize_t written = ::write(m_signal_write, &k_stop, 1);
    (void)written;
    if (m_signal_watch.joinable()) m_signal_watch.join();
    ::close(m_signal_write);
  }
  m_loop.setWakeHook(nullptr);
}

// Uses only an atomic load and write(2), and puts errno back, so the interrupted code sees the
// errno it had.
void WindowLoop::wakeFromSignal() {
  const int write_end = g_signal_write.load();
  if (write_end < 0) return;
  const int saved = errno;
  const ssize_t written = ::write(write_end, &k_wake, 1);
  (void)written;
  errno = saved;
}

void WindowLoop::dispatch(const SDL_Event& event) {
  // Wake events exist only to end the wait; the handler never sees them.
  if (event.type == m_wake_event) return;
  if (event.type == SDL_QUIT) m_quit = true;
  if (isUserInput(event)) m_loop.noteUserInput();
  if (m_handler) m_handler(event);
}

bool WindowLoop::pump(Clock::duration maxWait) {
  // Reset first so that lastWork reads 0 when pump returns early on quit.
  m_last_work = 0;
  SDL_Event event;
  while (SDL_PollEvent(&event)) dispatch(event);
  if (m_quit) return false;
  Clock::duration wait = maxWait;
  // Example: with maxWait 5 s and a timer due in 16 ms, the wait is 16 ms.
  if (auto until = m_loop.timeUntilWork()) wait = std::min(wait, *until);
  if (wait > Clock::duration::zero()) {
    // Rounded up to at least 1 ms: a wait of 0.3 ms becomes 1 ms, so the loop neither wakes before
    // the timer is due nor spins with a zero timeout.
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
  // `done` is asked before every pump, the first one included.
  while (!(done && done())) {
    if (!pump(check)) break;
  }
}

}  // namespace platform::gl
