#include "Platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <cstdio>
#include <future>

namespace platform {
namespace {

thread_local const void* t_currentQueue = nullptr;

// Runs `task` through `enqueue` and waits for it; gives up quietly if the
// task is dropped unrun.
template <typename Enqueue>
void runAndWait(const Task& task, Enqueue enqueue) {
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  enqueue([task, done] {
    task();
    done->set_value();
  });
  try {
    future.get();
  } catch (const std::future_error&) {
  }
}

}  // namespace

SerialQueue::SerialQueue(std::string label)
    : m_label(std::move(label)), m_state(std::make_shared<State>()) {}

SerialQueue::~SerialQueue() {
  if (isCurrent()) {
    // Released by its own work: the worker finishes what is queued and ends.
    std::lock_guard lock(m_state->mutex);
    if (m_state->worker.joinable()) m_state->worker.detach();
    return;
  }
  waitUntilIdle();
  std::thread worker;
  {
    std::lock_guard lock(m_state->mutex);
    worker = std::move(m_state->worker);
  }
  if (worker.joinable()) worker.join();
}

void SerialQueue::async(Task task) {
  if (!task) return;
  std::thread previous;
  {
    std::lock_guard lock(m_state->mutex);
    m_state->tasks.push_back(std::move(task));
    if (m_state->running) return;
    m_state->running = true;
    // The previous worker has run dry and is about to return.
    previous = std::move(m_state->worker);
    m_state->worker = std::thread(&SerialQueue::drain, m_state);
  }
  if (previous.joinable()) {
    if (previous.get_id() == std::this_thread::get_id()) {
      previous.detach();
    } else {
      previous.join();
    }
  }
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
  std::unique_lock lock(m_state->mutex);
  m_state->idle.wait(lock, [this] { return !m_state->running && m_state->tasks.empty(); });
}

bool SerialQueue::isCurrent() const { return t_currentQueue == m_state.get(); }

void SerialQueue::drain(std::shared_ptr<State> state) {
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
  t_currentQueue = nullptr;
}

GlobalQueue& GlobalQueue::shared() {
  static GlobalQueue queue(std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u));
  return queue;
}

GlobalQueue::GlobalQueue(unsigned threads) : m_threadCount(std::max(threads, 1u)) {}

GlobalQueue::~GlobalQueue() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_wake.notify_all();
  }
  for (auto& thread : m_threads) {
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else if (thread.joinable()) {
      thread.join();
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
