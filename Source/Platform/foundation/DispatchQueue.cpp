#include "Platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <cstdio>
#include <future>

namespace platform {
namespace {

thread_local const void* t_currentQueue = nullptr;

// The threads serial queues run on. A queue with work hands the pool one job
// (draining it); an idle worker takes it, or a new worker starts while fewer
// than the busy limit are busy. Workers then wait for the next job, so bursts
// of short work (a library of documents opened and closed) reuse the same
// few threads. A worker that blocks on another queue doesn't count as busy,
// so work that waits for work can't starve the pool.
class WorkerPool {
 public:
  static WorkerPool& shared() {
    // Never destroyed: idle workers wait on it until the process ends.
    static WorkerPool* pool = new WorkerPool(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
    return *pool;
  }

  explicit WorkerPool(unsigned busyLimit) : m_busyLimit(busyLimit) {}

  void run(Task job) {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    wakeOrStart();
  }

  // Marks the calling worker as waiting on other work (a no-op elsewhere).
  class Blocked {
   public:
    Blocked() : m_pool(t_pool) {
      if (!m_pool) return;
      std::lock_guard lock(m_pool->m_mutex);
      ++m_pool->m_blocked;
      m_pool->wakeOrStart();
    }
    ~Blocked() {
      if (!m_pool) return;
      std::lock_guard lock(m_pool->m_mutex);
      --m_pool->m_blocked;
    }
    Blocked(const Blocked&) = delete;
    Blocked& operator=(const Blocked&) = delete;

   private:
    WorkerPool* m_pool;
  };

 private:
  // With the mutex held. A woken worker counts as idle until it takes its
  // job off the list, so jobs beyond the idle workers need new ones.
  void wakeOrStart() {
    if (m_jobs.empty()) return;
    if (m_idle > 0) m_wake.notify_one();
    const std::size_t busy = m_workers - m_idle - m_blocked;
    if (m_jobs.size() <= m_idle || busy >= m_busyLimit) return;  // a busy worker takes it when done
    ++m_workers;
    std::thread(&WorkerPool::work, this).detach();
  }

  void work() {
    t_pool = this;
    std::unique_lock lock(m_mutex);
    for (;;) {
      ++m_idle;
      while (m_jobs.empty()) m_wake.wait(lock);
      --m_idle;
      Task job = std::move(m_jobs.front());
      m_jobs.pop_front();
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
      // Enough others wait already: this one goes.
      if (m_idle >= m_busyLimit) break;
    }
    --m_workers;
    t_pool = nullptr;
  }

  static thread_local WorkerPool* t_pool;

  const std::size_t m_busyLimit;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Task> m_jobs;
  std::size_t m_workers = 0;
  std::size_t m_idle = 0;
  std::size_t m_blocked = 0;
};

thread_local WorkerPool* WorkerPool::t_pool = nullptr;

// Runs `task` through `enqueue` and waits for it; gives up quietly if the
// task is dropped unrun.
template <typename Enqueue>
void runAndWait(const Task& task, Enqueue enqueue) {
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  // The task alone holds the promise: dropped unrun, it breaks it.
  enqueue([task, done = std::move(done)] {
    task();
    done->set_value();
  });
  WorkerPool::Blocked waiting;
  try {
    future.get();
  } catch (const std::future_error&) {
  }
}

}  // namespace

SerialQueue::SerialQueue(std::string label)
    : m_label(std::move(label)), m_state(std::make_shared<State>()) {}

SerialQueue::~SerialQueue() {
  // Released by its own work, the queue finishes what is queued: the job
  // draining it holds the state.
  if (!isCurrent()) waitUntilIdle();
}

void SerialQueue::async(Task task) {
  if (!task) return;
  {
    std::lock_guard lock(m_state->mutex);
    m_state->tasks.push_back(std::move(task));
    if (m_state->running) return;
    m_state->running = true;
  }
  WorkerPool::shared().run([state = m_state] { drain(state); });
}

void SerialQueue::sync(const Task& task) {
  if (!task) return;
  if (isCurrent()) {
    task();
    return;
  }
  runAndWait(task, [this](Task t) { async(std::move(t)); });
}

void SerialQueue::waitUntilIdle() {
  if (isCurrent()) return;
  WorkerPool::Blocked waiting;
  std::unique_lock lock(m_state->mutex);
  m_state->idle.wait(lock, [this] { return !m_state->running && m_state->tasks.empty(); });
}

bool SerialQueue::isCurrent() const { return t_currentQueue == m_state.get(); }

void SerialQueue::drain(std::shared_ptr<State> state) {
  const void* outer = t_currentQueue;
  t_currentQueue = state.get();
  for (;;) {
    Task task;
    {
      std::lock_guard lock(state->mutex);
      if (state->tasks.empty()) {
        state->running = false;
        state->idle.notify_all();
        break;
      }
      task = std::move(state->tasks.front());
      state->tasks.pop_front();
    }
    task();
  }
  t_currentQueue = outer;
}

GlobalQueue& GlobalQueue::shared() {
  // Its work may wait for the main loop, which nobody pumps once the
  // program ends: the loop is closed before the threads are joined.
  struct Shared {
    GlobalQueue queue{std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u)};
    ~Shared() {
      RunLoop::main().close();
      queue.stop();
    }
  };
  static Shared shared;
  return shared.queue;
}

GlobalQueue::GlobalQueue(unsigned threads) : m_threadCount(std::max(threads, 1u)) {}

GlobalQueue::~GlobalQueue() { stop(); }

void GlobalQueue::stop() {
  for (;;) {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
      m_wake.notify_all();
      // Work queued while stopping may have started threads anew.
      if (m_threads.empty()) {
        m_stopping = false;
        return;
      }
      threads.swap(m_threads);
    }
    for (auto& thread : threads) {
      if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
      } else if (thread.joinable()) {
        thread.join();
      }
    }
  }
}

void GlobalQueue::async(Task task) {
  if (!task) return;
  std::lock_guard lock(m_mutex);
  m_tasks.push_back(std::move(task));
  if (m_threads.empty()) {
    for (unsigned i = 0; i < m_threadCount; ++i) m_threads.emplace_back(&GlobalQueue::work, this);
  }
  m_wake.notify_one();
}

void GlobalQueue::waitUntilIdle() {
  if (isCurrent()) return;
  WorkerPool::Blocked waiting;
  std::unique_lock lock(m_mutex);
  m_idle.wait(lock, [this] { return m_tasks.empty() && m_busy == 0; });
}

bool GlobalQueue::isCurrent() const { return t_currentQueue == this; }

void GlobalQueue::work() {
  t_currentQueue = this;
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
    if (m_tasks.empty()) break;  // stopping, and nothing left to do
    Task task = std::move(m_tasks.front());
    m_tasks.pop_front();
    ++m_busy;
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
    --m_busy;
    if (m_tasks.empty() && m_busy == 0) m_idle.notify_all();
  }
  t_currentQueue = nullptr;
}

}  // namespace platform
