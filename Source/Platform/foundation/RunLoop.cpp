/*
 * Implements a loop that holds posted tasks and timers under one mutex and runs them only when a
 * thread pumps it. Any thread may post or schedule. runPending, runUntilIdle and advance first
 * claim the loop for the calling thread, then run the batch of queued tasks and fire the due
 * timers. Due timers are taken out of the shared list under the lock, but their callbacks run
 * after it is released, so a callback may post or schedule again. Timers fire by due time, and
 * ties go by a sequence number drawn from m_nextSequence. waitForWork, timeUntilWork and the wake
 * hook let an outer event loop sleep until there is work. close and discardAll swap everything out
 * under the lock and drop it afterwards.
 */
#include "Platform/foundation/RunLoop.h"

#include <algorithm>
#include <cstdio>
#include <future>

namespace platform {
namespace {

// takeDueTimer divides a repeating timer's lateness by its interval, so a repeating interval must
// be above zero; this is the floor applied in scheduleTimer.
constexpr Clock::duration kMinimumRepeat = std::chrono::microseconds(100);

}  // namespace

RunLoop& RunLoop::main() {
  // Allocated and never deleted, so the loop is still there for other threads during static
  // destruction.
  static RunLoop* loop = new RunLoop;
  return *loop;
}

// The creating thread counts as the loop's thread until some thread pumps it.
RunLoop::RunLoop(Clock& clock) : m_clock(&clock), m_creator(std::this_thread::get_id()) {}

RunLoop::~RunLoop() = default;

void RunLoop::setClock(Clock& clock) {
  std::lock_guard lock(m_mutex);
  const auto oldNow = m_clock->now();
  const auto newNow = clock.now();
  // Each timer keeps its remaining time. For example, a timer due at 10 s on the old clock, which
  // reads 7 s, becomes due at 103 s on a new clock that reads 100 s. The age of the last input is
  // carried over the same way.
  for (auto& timer : m_timers) timer->m_fire = newNow + (timer->m_fire - oldNow);
  if (m_last_input) m_last_input = newNow + (*m_last_input - oldNow);
  m_clock = &clock;
  // Wakes any waitForWork whose wait was computed against the old clock.
  m_wake.notify_all();
}

Clock& RunLoop::clock() const {
  std::lock_guard lock(m_mutex);
  return *m_clock;
}

bool RunLoop::isLoopThread() const {
  std::lock_guard lock(m_mutex);
  const auto owner = m_pumper != std::thread::id() ? m_pumper : m_creator;
  return owner == std::this_thread::get_id();
}

bool RunLoop::claimForPump() {
  std::lock_guard lock(m_mutex);
  const auto self = std::this_thread::get_id();
  // The first thread to pump becomes the owner, and nothing in this file clears m_pumper again.
  // Pumps from any other thread run nothing and return 0.
  if (m_pumper == std::thread::id()) m_pumper = self;
  if (m_pumper == self) return true;
  std::fprintf(stderr, "[WARNING] RunLoop pumped from a thread that is not its own\n");
  return false;
}

void RunLoop::post(Task task) {
  // An empty function is refused, so the pump never calls one.
  if (!task) return;
  std::function<void()> hook;
  {
    std::unique_lock lock(m_mutex);
    if (m_closed) {
      // Destroyed outside the lock: its captures may post too.
      lock.unlock();
      task = nullptr;
      return;
    }
    m_tasks.push_back(std::move(task));
    // Wakes a waitForWork blocked on the condition variable.
    m_wake.notify_all();
    const auto owner = m_pumper != std::thread::id() ? m_pumper : m_creator;
    // The hook is copied under the lock and called after it is released, so it may call back into
    // the loop without deadlocking the non-recursive mutex. It is skipped on the owner's thread,
    // which is already awake.
    if (m_wake_hook && owner != std::this_thread::get_id()) hook = m_wake_hook;
  }
  if (hook) hook();
}

void RunLoop::sync(const Task& task) {
  if (!task || isClosed()) return;
  // Waiting on the loop's own thread would block the only thread that can run the task, so the
  // task runs inline.
  if (isLoopThread()) {
    task();
    return;
  }
  // Held through a shared_ptr because std::function needs a copyable callable, and std::promise
  // can only be moved.
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  // The task alone holds the promise: dropped unrun, it breaks it.
  post([task, done = std::move(done)] {
    task();
    done->set_value();
  });
  try {
    // Blocks until set_value runs, or throws broken_promise once the wrapper is destroyed without
    // running.
    future.get();
  } catch (const std::future_error&) {
    // The loop dropped the task (discardAll or destruction).
  }
}

std::shared_ptr<Timer> RunLoop::scheduleTimer(double intervalSeconds, bool repeats,
                                              std::function<void(Timer&)> callback) {
  auto interval = secondsToDuration(intervalSeconds);
  // A negative delay becomes zero, so the timer fires at the next pump.
  if (interval < Clock::duration::zero()) interval = Clock::duration::zero();
  // For example, a repeat of 0.00005 s becomes 100 µs.
  if (repeats && interval < kMinimumRepeat) interval = kMinimumRepeat;
  // Built with new rather than make_shared because Timer's constructor is private and only RunLoop
  // is a friend.
  std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(callback)));
  std::lock_guard lock(m_mutex);
  if (m_closed) {
    // A closed loop still returns a handle, but it is already invalid and never fires.
    timer->invalidate();
    return timer;
  }
  timer->m_fire = m_clock->now() + interval;
  timer->m_sequence = m_nextSequence++;
  m_timers.push_back(timer);
  m_wake.notify_all();
  return timer;
}

std::shared_ptr<Timer> RunLoop::performAfter(double delaySeconds, Task task) {
  return scheduleTimer(delaySeconds, false, [task = std::move(task)](Timer&) {
    if (task) task();
  });
}

std::size_t RunLoop::runTasksQueuedNow() {
  std::deque<Task> batch;
  {
    std::lock_guard lock(m_mutex);
    // Only the tasks queued at entry run now. Tasks that these tasks post land in the emptied
    // m_tasks and wait for the next round, and they run outside the lock.
    batch.swap(m_tasks);
  }
  std::size_t count = 0;
  for (auto& task : batch) {
    task();
    ++count;
  }
  return count;
}

// The earliest valid timer due at `now` (ties in scheduling order), taken out
// of the schedule (one-shot) or moved to its next occurrence (repeating).
std::shared_ptr<Timer> RunLoop::takeDueTimer(Clock::duration now) {
  std::lock_guard lock(m_mutex);
  // Invalidated timers are pruned here, so activeTimers must filter them until the next pump.
  std::erase_if(m_timers, [](const auto& t) { return !t->isValid(); });
  std::shared_ptr<Timer> best;
  for (const auto& timer : m_timers) {
    if (timer->m_fire > now) continue;
    if (!best || timer->m_fire < best->m_fire ||
        (timer->m_fire == best->m_fire && timer->m_sequence < best->m_sequence)) {
      best = timer;
    }
  }
  if (!best) return nullptr;
  if (!best->m_repeats) {
    std::erase(m_timers, best);
  } else {
    // Next occurrence after now: missed ones are skipped, not run in a burst.
    const auto late = now - best->m_fire;
    // For example, with an interval of 10 ms, a due time of 100 ms and now at 125 ms, the timer is
    // 25 ms late. That gives periods = 2 + 1 = 3, so it is next due at 130 ms. When exactly on
    // time it moves one interval ahead.
    const auto periods = late / best->m_interval + 1;
    best->m_fire += best->m_interval * periods;
    // A fresh sequence number ranks it after timers already listed with the same due time.
    best->m_sequence = m_nextSequence++;
  }
  return best;
}

void RunLoop::fire(const std::shared_ptr<Timer>& timer) {
  // Invalidated before the callback runs, so the callback and activeTimers already see it as
  // finished.
  if (!timer->m_repeats) timer->m_valid = false;
  if (timer->m_callback) timer->m_callback(*timer);
}

std::size_t RunLoop::fireDueTimers() {
  // Only timers due at entry: a timer a callback schedules for "now" waits
  // for the next round.
  const auto now = clock().now();
  std::vector<std::shared_ptr<Timer>> due;
  while (auto timer = takeDueTimer(now)) due.push_back(timer);
  std::size_t count = 0;
  for (auto& timer : due) {
    if (!timer->isValid()) continue;  // invalidated by an earlier callback
    fire(timer);
    // The count is what runUntilIdle stops on, so quiet firings never keep it looping.
    if (!timer->isQuiet()) ++count;
  }
  return count;
}

std::size_t RunLoop::runPending() {
  if (!claimForPump()) return 0;
  std::size_t count = runTasksQueuedNow();
  count += fireDueTimers();
  return count;
}

std::size_t RunLoop::runUntilIdle() {
  if (!claimForPump()) return 0;
  std::size_t total = 0;
  for (;;) {
    const std::size_t ran = runTasksQueuedNow() + fireDueTimers();
    // Stops at the first round that ran nothing. A task that reposts itself every time keeps this
    // loop going.
    if (ran == 0) break;
    total += ran;
  }
  return total;
}

std::size_t RunLoop::advance(Clock::duration d) {
  if (!claimForPump()) return 0;
  // dynamic_cast yields null for any clock that is not a VirtualClock.
  auto* clock = dynamic_cast<VirtualClock*>(&this->clock());
  if (!clock) {
    std::fprintf(stderr, "[WARNING] RunLoop::advance needs a virtual clock\n");
    return 0;
  }
  // A negative step counts as zero.
  const auto target = clock->now() + std::max(d, Clock::duration::zero());
  std::size_t total = runUntilIdle();
  for (;;) {
    std::shared_ptr<Timer> next;
    {
      std::lock_guard lock(m_mutex);
      // Finds the earliest valid timer due by the target, using takeDueTimer's order, but leaves
      // it in place for runUntilIdle to fire.
      for (const auto& timer : m_timers) {
        if (!timer->isValid() || timer->m_fire > target) continue;
        if (!next || timer->m_fire < next->m_fire ||
            (timer->m_fire == next->m_fire && timer->m_sequence < next->m_sequence)) {
          next = timer;
        }
      }
    }
    if (!next) break;
    // The clock only moves forward. For example, a 2 ms timer over 1 s is stepped to 2, 4 and so
    // on up to 1000 ms. After the last firing the timer is moved to 1002 ms, past the target, and
    // the loop ends.
    if (next->m_fire > clock->now()) clock->set(next->m_fire);
    total += runUntilIdle();
  }
  // Finishes exactly at now + d and runs whatever is due there.
  if (clock->now() < target) clock->set(target);
  total += runUntilIdle();
  return total;
}

bool RunLoop::waitForWork(Clock::duration maxWait) {
  std::unique_lock lock(m_mutex);
  auto ready = [this] {
    if (!m_tasks.empty()) return true;
    const auto now = m_clock->now();
    return std::any_of(m_timers.begin(), m_timers.end(),
                       [now](const auto& t) { return t->isValid() && t->m_fire <= now; });
  };
  // Checked before sleeping because a notify sent while nobody waits is not remembered.
  if (ready()) return true;
  auto wait = maxWait;
  // A virtual clock never moves on its own, so its timers do not shorten the sleep.
  if (!m_clock->isVirtual()) {
    const auto now = m_clock->now();
    for (const auto& timer : m_timers) {
      if (timer->isValid()) wait = std::min(wait, timer->m_fire - now);
    }
  }
  // A wait of zero or less, such as an overdue timer, returns at once. For example, with a timer
  // due in 5 ms and a maxWait of 1 s, it sleeps 5 ms. A notify or a spurious wake ends the sleep
  // early, so ready() decides the result.
  if (wait > Clock::duration::zero()) m_wake.wait_for(lock, wait);
  return ready();
}

void RunLoop::wakeUp() {
  std::function<void()> hook;
  {
    std::lock_guard lock(m_mutex);
    m_wake.notify_all();
    const auto owner = m_pumper != std::thread::id() ? m_pumper : m_creator;
    if (m_wake_hook && owner != std::this_thread::get_id()) hook = m_wake_hook;
  }
  if (hook) hook();
}

std::optional<Clock::duration> RunLoop::timeUntilWork() const {
  std::lock_guard lock(m_mutex);
  if (!m_tasks.empty()) return Clock::duration::zero();
  std::optional<Clock::duration> wait;
  const auto now = m_clock->now();
  for (const auto& timer : m_timers) {
    if (!timer->isValid()) continue;
    // On a virtual clock, any valid timer gives zero because sleeping won't bring it closer. On a
    // real clock, an overdue timer is clamped to zero.
    const auto left = m_clock->isVirtual() ? Clock::duration::zero() : std::max(Clock::duration::zero(), timer->m_fire - now);
    wait = wait ? std::min(*wait, left) : left;
  }
  // Empty when there is no task and no valid timer.
  return wait;
}

void RunLoop::setWakeHook(std::function<void()> hook) {
  std::lock_guard lock(m_mutex);
  m_wake_hook = std::move(hook);
}

void RunLoop::noteUserInput() {
  std::lock_guard lock(m_mutex);
  // Stored on the loop's clock, so setClock can shift it.
  m_last_input = m_clock->now();
}

std::optional<Clock::duration> RunLoop::timeSinceUserInput() const {
  std::lock_guard lock(m_mutex);
  if (!m_last_input) return std::nullopt;
  // Clamped to zero in case the clock reads earlier than the stored input time.
  return std::max(Clock::duration::zero(), m_clock->now() - *m_last_input);
}

std::size_t RunLoop::pendingTasks() const {
  std::lock_guard lock(m_mutex);
  return m_tasks.size();
}

std::size_t RunLoop::activeTimers() const {
  std::lock_guard lock(m_mutex);
  return static_cast<std::size_t>(
      std::count_if(m_timers.begin(), m_timers.end(), [](const auto& t) { return t->isValid(); }));
}

void RunLoop::close() {
  std::deque<Task> tasks;
  std::vector<std::shared_ptr<Timer>> timers;
  {
    std::lock_guard lock(m_mutex);
    // Set under the lock, so any post or scheduleTimer that runs after this drops its work.
    m_closed = true;
    tasks.swap(m_tasks);
    timers.swap(m_timers);
    m_wake.notify_all();
  }
  // Invalidated so that callers holding handles see isValid() as false.
  for (auto& timer : timers) timer->invalidate();
  // Dropped outside the lock; a sync waiting on one of them returns.
}

bool RunLoop::isClosed() const {
  std::lock_guard lock(m_mutex);
  return m_closed;
}

void RunLoop::discardAll() {
  std::deque<Task> tasks;
  std::vector<std::shared_ptr<Timer>> timers;
  {
    std::lock_guard lock(m_mutex);
    tasks.swap(m_tasks);
    timers.swap(m_timers);
    // Unlike close, this leaves m_closed alone, so the loop keeps accepting work.
    m_last_input.reset();
  }
  for (auto& timer : timers) timer->invalidate();
  // Destroyed outside the lock: a task's captures may post or sync.
}

}  // namespace platform
