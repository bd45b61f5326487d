#pragma once
// Background work: serial queues (one per document, for its file access)
// and the global queue, a small pool of threads for work without an order.
// Serial queues borrow their threads from a shared set of workers that stay
// alive between bursts of work, so opening or closing a document starts no
// thread.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/foundation/RunLoop.h"

namespace platform {

// Runs its tasks one after the other, in order, on one of the shared workers
// while it has work (never on two at once).
class SerialQueue {
 public:
  explicit SerialQueue(std::string label = {});
  // Lets queued work finish first.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void async(Task task);
  // Waits for the task; runs it inline when called from this queue's own
  // work, where waiting would never end.
  void sync(const Task& task);
  // Blocks until everything queued so far has run. Not from the queue itself.
  void waitUntilIdle();
  bool isCurrent() const;
  const std::string& label() const { return m_label; }

 private:
  // Shared with the worker, so a queue released by its own last task stays
  // valid until that worker returns.
  struct State {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Task> tasks;
    bool running = false;
  };
  static void drain(std::shared_ptr<State> state);

  const std::string m_label;
  std::shared_ptr<State> m_state;
};

// A fixed pool of worker threads, started on first use.
class GlobalQueue {
 public:
  static GlobalQueue& shared();

  explicit GlobalQueue(unsigned threads);
  // Lets queued work finish first.
  ~GlobalQueue();
  GlobalQueue(const GlobalQueue&) = delete;
  GlobalQueue& operator=(const GlobalQueue&) = delete;

  void async(Task task);
  // Lets queued work finish, then ends and joins the threads (the program
  // ends); work queued later starts them again. Not from a pool thread.
  void stop();
  // Blocks until every task queued so far has run. Not from a pool thread.
  void waitUntilIdle();
  unsigned threadCount() const { return m_threadCount; }
  // True on one of this pool's threads.
  bool isCurrent() const;

 private:
  void work();

  const unsigned m_threadCount;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<Task> m_tasks;
  std::size_t m_busy = 0;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

}  // namespace platform
