#pragma once
// The main thread's run loop: tasks posted from any thread and timers, run
// only when the loop is pumped. The application pumps it from its event
// loop; tests pump it explicitly, so they decide when deferred work runs.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Platform/foundation/Clock.h"

namespace platform {

using Task = std::function<void()>;

class RunLoop;

// A one-shot or repeating timer. The loop keeps it until it is invalidated
// (a one-shot timer invalidates itself once it has fired).
class Timer {
 public:
  void invalidate() { m_valid = false; }
  bool isValid() const { return m_valid; }
  bool repeats() const { return m_repeats; }
  Clock::duration interval() const { return m_interval; }
  // A quiet timer's firings are not counted as work the loop did (a check
  // that mostly finds nothing): what it finds worth doing it posts.
  void setQuiet(bool quiet) { m_quiet = quiet; }
  bool isQuiet() const { return m_quiet; }

 private:
  friend class RunLoop;
  Timer(Clock::duration interval, bool repeats, std::function<void(Timer&)> callback)
      : m_interval(interval), m_repeats(repeats), m_callback(std::move(callback)) {}

  const Clock::duration m_interval;
  const bool m_repeats;
  std::function<void(Timer&)> m_callback;
  std::atomic<bool> m_valid{true};
  std::atomic<bool> m_quiet{false};
  // Guarded by the owning loop's mutex.
  Clock::duration m_fire{};
  std::uint64_t m_sequence = 0;
};

class RunLoop {
 public:
  // The main thread's loop, on the system clock. Never destroyed: work
  // still running on other threads as the program ends may post to it.
  static RunLoop& main();

  explicit RunLoop(Clock& clock = Clock::system());
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // Timers already scheduled keep the time they had left.
  void setClock(Clock& clock);
  Clock& clock() const;

  // The loop's thread: the first thread that pumped it, or, before any pump,
  // the thread that created it.
  bool isLoopThread() const;

  // Any thread. The task runs at the next pump, after those posted before it.
  // A closed loop drops it.
  void post(Task task);
  // Runs the task on the loop's thread and waits for it; on the loop's own
  // thread it runs inline. Returns without running it if the loop drops it
  // or is closed.
  void sync(const Task& task);

  // The loop will never be pumped again (the program ends): what is queued
  // is dropped, timers stop, and from now on a post is dropped and a sync
  // returns at once, so no thread waits for it.
  void close();
  bool isClosed() const;

  // Repeating intervals below 0.1 ms are raised to 0.1 ms.
  std::shared_ptr<Timer> scheduleTimer(double intervalSeconds, bool repeats,
                                       std::function<void(Timer&)> callback);
  std::shared_ptr<Timer> performAfter(double delaySeconds, Task task);

  // Pumping, from the loop's thread only. Each returns how many tasks and
  // timer firings ran (quiet timers' firings not counted).
  // Runs the tasks queued at entry and the timers due now.
  std::size_t runPending();
  // Repeats runPending until nothing is left to run at the current time. A
  // repeating timer whose firings were missed fires once, then keeps to its
  // schedule from there.
  std::size_t runUntilIdle();
  // Virtual clocks only: moves time forward to each timer's due time in turn,
  // firing every occurrence in order (a 2 ms timer fires 500 times in one
  // second), with queued tasks run in between; ends at now + d.
  std::size_t advance(Clock::duration d);
  std::size_t advanceSeconds(double seconds) { return advance(secondsToDuration(seconds)); }
  // Blocks until a task is posted, a timer comes due (system clock) or the
  // wait ends. True when something is ready to run.
  bool waitForWork(Clock::duration maxWait);
  void wakeUp();
  // How long the loop may sleep before it has work: zero when a task is
  // queued or a timer is due, nothing when no timer is scheduled. Virtual
  // clocks never make a loop sleep: zero whenever a timer is scheduled.
  std::optional<Clock::duration> timeUntilWork() const;
  // Called after a task is posted or a wake-up asked from another thread
  // than the loop's, so that a loop sleeping elsewhere (in the window
  // system's event wait) wakes up. Null removes it.
  void setWakeHook(std::function<void()> hook);

  // The user's input (pointer, keys, touches) as the window delivers it:
  // work that had better wait for a pause in it asks when it last came.
  // Any thread.
  void noteUserInput();
  // Time since the last input noted; nothing when none was.
  std::optional<Clock::duration> timeSinceUserInput() const;

  std::size_t pendingTasks() const;
  std::size_t activeTimers() const;
  // Drops every queued task and timer, and forgets the last input (between
  // tests).
  void discardAll();

 private:
  bool claimForPump();
  std::size_t runTasksQueuedNow();
  std::shared_ptr<Timer> takeDueTimer(Clock::duration now);
  std::size_t fireDueTimers();
  void fire(const std::shared_ptr<Timer>& timer);

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  Clock* m_clock;
  std::deque<Task> m_tasks;
  std::vector<std::shared_ptr<Timer>> m_timers;
  std::uint64_t m_nextSequence = 0;
  std::thread::id m_creator;
  std::thread::id m_pumper;
  std::function<void()> m_wake_hook;
  std::optional<Clock::duration> m_last_input;
  bool m_closed = false;
};

// The main queue: tasks for the main thread, run when its loop is pumped.
class MainQueue {
 public:
  static void post(Task task) { RunLoop::main().post(std::move(task)); }
  static void sync(const Task& task) { RunLoop::main().sync(task); }
  static std::shared_ptr<Timer> after(double seconds, Task task) {
    return RunLoop::main().performAfter(seconds, std::move(task));
  }
  static std::size_t runUntilIdle() { return RunLoop::main().runUntilIdle(); }
  static bool isMainThread() { return RunLoop::main().isLoopThread(); }
};

}  // namespace platform
