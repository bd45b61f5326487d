#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/foundation/DispatchQueue.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/foundation/RunLoop.h"
#include "support/VirtualMainLoop.h"

namespace {

using platform::MainQueue;
using platform::RunLoop;

TEST(MainQueue, PostedTasksRunOnlyWhenPumpedInOrder) {
  testsupport::VirtualMainLoop loop;
  std::vector<std::string> ran;
  MainQueue::post([&] {
    ran.push_back("a");
    MainQueue::post([&] { ran.push_back("c"); });
  });
  MainQueue::post([&] { ran.push_back("b"); });
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(RunLoop::main().pendingTasks(), 2u);

  EXPECT_EQ(loop.runUntilIdle(), 3u);
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(MainQueue, SyncFromBackgroundThreadRunsOnMainThread) {
  testsupport::VirtualMainLoop loop;
  ASSERT_TRUE(MainQueue::isMainThread());

  // On the main thread itself sync runs at once, without a pump.
  bool inline_ran = false;
  MainQueue::sync([&] { inline_ran = true; });
  EXPECT_TRUE(inline_ran);

  std::thread::id ranOn;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    EXPECT_FALSE(MainQueue::isMainThread());
    MainQueue::sync([&] { ranOn = std::this_thread::get_id(); });
    finished = true;
    RunLoop::main().wakeUp();
  });
  while (!finished) {
    RunLoop::main().waitForWork(std::chrono::milliseconds(50));
    RunLoop::main().runUntilIdle();
  }
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(RunLoopTimers, VirtualTimeFiresEveryOccurrenceInOrder) {
  testsupport::VirtualMainLoop loop;
  int ticks = 0;
  double lastFire = 0;
  auto repeating = RunLoop::main().scheduleTimer(0.002, true, [&](platform::Timer&) {
    ++ticks;
    lastFire = platform::durationToSeconds(loop.clock().now());
  });
  std::vector<std::string> order;
  RunLoop::main().performAfter(0.5, [&] { order.push_back("first"); });
  RunLoop::main().performAfter(0.5, [&] { order.push_back("second"); });
  auto cancelled = RunLoop::main().performAfter(0.25, [&] { order.push_back("cancelled"); });
  cancelled->invalidate();

  EXPECT_EQ(loop.runUntilIdle(), 0u);  // nothing is due before time moves
  loop.advance(0.499);
  EXPECT_TRUE(order.empty());
  loop.advance(0.501);
  EXPECT_EQ(ticks, 500);
  EXPECT_DOUBLE_EQ(lastFire, 1.0);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));

  // A timer can stop itself from its own callback.
  int countdown = 0;
  RunLoop::main().scheduleTimer(0.1, true, [&](platform::Timer& t) {
    if (++countdown == 3) t.invalidate();
  });
  repeating->invalidate();
  loop.advance(1.0);
  EXPECT_EQ(countdown, 3);
  EXPECT_EQ(ticks, 500);
  EXPECT_EQ(RunLoop::main().activeTimers(), 0u);
}

TEST(RunLoopTimers, MissedFiringsOfARepeatingTimerCoalesce) {
  platform::VirtualClock clock;
  RunLoop loop(clock);
  int ticks = 0;
  loop.scheduleTimer(0.01, true, [&](platform::Timer&) { ++ticks; });
  clock.advanceSeconds(1.0);  // time jumps without the loop stepping through it
  loop.runUntilIdle();
  EXPECT_EQ(ticks, 1);
  loop.advanceSeconds(0.01);
  EXPECT_EQ(ticks, 2);
}

TEST(RunLoopInput, TheTimeSinceTheLastInputFollowsTheLoopsClock) {
  platform::VirtualClock clock;
  RunLoop loop(clock);
  EXPECT_FALSE(loop.timeSinceUserInput());
  loop.noteUserInput();
  clock.advanceSeconds(0.75);
  EXPECT_NEAR(platform::durationToSeconds(*loop.timeSinceUserInput()), 0.75, 1e-9);
  // Noted from another thread (the window system's), read on the loop's.
  std::thread([&] { loop.noteUserInput(); }).join();
  EXPECT_EQ(*loop.timeSinceUserInput(), platform::Clock::duration::zero());
  // Another clock keeps how long ago it was.
  clock.advanceSeconds(0.5);
  platform::VirtualClock later;
  later.advanceSeconds(100);
  loop.setClock(later);
  EXPECT_NEAR(platform::durationToSeconds(*loop.timeSinceUserInput()), 0.5, 1e-9);
  // Between tests it is forgotten.
  loop.discardAll();
  EXPECT_FALSE(loop.timeSinceUserInput());
}

TEST(SerialQueue, RunsInOrderAndSurvivesBeingReleasedByItsOwnTask) {
  std::vector<int> seen;
  {
    platform::SerialQueue queue("document");
    for (int i = 0; i < 50; ++i) queue.async([&seen, i] { seen.push_back(i); });
    bool onQueue = false;
    queue.sync([&] { onQueue = queue.isCurrent(); });
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue.isCurrent());
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);

    // sync from the queue's own work runs inline instead of waiting forever.
    int nested = 0;
    queue.sync([&] { queue.sync([&] { nested = 1; }); });
    EXPECT_EQ(nested, 1);
  }

  std::atomic<bool> done{false};
  auto owned = std::make_shared<platform::SerialQueue>("released");
  auto* raw = owned.get();
  raw->async([q = std::move(owned), &done]() mutable {
    q.reset();  // the last reference goes away inside the queue's own work
    done = true;
  });
  while (!done) std::this_thread::yield();
}

// Queues share their workers: many queues with work at once keep their own
// order and never run two tasks of one queue together, and a chain of work
// waiting on the next queue (longer than there are workers) still ends.
TEST(SerialQueue, ManyQueuesShareWorkersKeepingOrderAndLettingWorkWait) {
  constexpr int kQueues = 40, kTasks = 25;
  std::vector<std::unique_ptr<platform::SerialQueue>> queues;
  for (int q = 0; q < kQueues; ++q) queues.push_back(std::make_unique<platform::SerialQueue>("q"));
  std::vector<std::vector<int>> seen(kQueues);
  std::vector<std::atomic<int>> inside(kQueues);
  std::atomic<int> overlaps{0};
  for (int i = 0; i < kTasks; ++i)
    for (int q = 0; q < kQueues; ++q)
      queues[q]->async([&, q, i] {
        if (inside[q]++ != 0) ++overlaps;
        seen[q].push_back(i);
        --inside[q];
      });
  std::atomic<int> chained{0};
  for (int q = 0; q + 1 < kQueues; ++q) {
    platform::SerialQueue* next = queues[q + 1].get();
    queues[q]->async([next, &chained] { next->sync([&chained] { ++chained; }); });
  }
  for (auto& queue : queues) queue->waitUntilIdle();
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(chained, kQueues - 1);
  for (int q = 0; q < kQueues; ++q) {
    ASSERT_EQ(seen[q].size(), static_cast<std::size_t>(kTasks));
    for (int i = 0; i < kTasks; ++i) EXPECT_EQ(seen[q][i], i);
  }
}

TEST(GlobalQueue, RunsEveryTaskOnItsPool) {
  platform::GlobalQueue pool(3);
  std::atomic<int> count{0};
  std::atomic<int> offPool{0};
  for (int i = 0; i < 200; ++i) {
    pool.async([&] {
      if (!pool.isCurrent()) ++offPool;
      ++count;
    });
  }
  pool.waitUntilIdle();
  EXPECT_EQ(count, 200);
  EXPECT_EQ(offPool, 0);
}

// The program ends: its loop is never pumped again. Work still running on
// other threads must neither wait for it nor have tasks run by it.
TEST(RunLoopEnd, AClosedLoopDropsItsWorkAndNoThreadWaitsForIt) {
  RunLoop loop;
  auto kept = std::make_shared<int>(0);
  std::weak_ptr<int> watched = kept;
  bool ran = false;
  loop.post([&ran, kept] { ran = true; });
  kept.reset();
  auto timer = loop.scheduleTimer(0, true, [&ran](platform::Timer&) { ran = true; });

  // A worker of the global queue waits for the loop, as the mail's export does.
  platform::GlobalQueue pool(2);
  std::atomic<bool> waiting{false};
  std::atomic<bool> syncRan{false};
  pool.async([&] {
    waiting = true;
    loop.sync([&] { syncRan = true; });
  });
  while (!waiting || loop.pendingTasks() < 2) std::this_thread::yield();

  loop.close();
  EXPECT_TRUE(loop.isClosed());
  pool.stop();  // joins: the worker's sync returned
  EXPECT_FALSE(syncRan);
  EXPECT_TRUE(watched.expired()) << "what the dropped task held is let go";
  EXPECT_FALSE(timer->isValid());

  // From now on, posts are dropped and syncs return at once, from any thread.
  auto later = std::make_shared<int>(0);
  watched = later;
  loop.post([&ran, later] { ran = true; });
  later.reset();
  EXPECT_TRUE(watched.expired());
  std::thread([&] { loop.sync([&] { syncRan = true; }); }).join();
  loop.sync([&] { syncRan = true; });
  EXPECT_FALSE(loop.scheduleTimer(1, false, [&ran](platform::Timer&) { ran = true; })->isValid());
  EXPECT_EQ(loop.runUntilIdle(), 0u);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(syncRan);

  // The pool stopped starts again for work queued later.
  std::atomic<int> count{0};
  for (int i = 0; i < 10; ++i) pool.async([&] { ++count; });
  pool.waitUntilIdle();
  EXPECT_EQ(count, 10);
}

// A timer that looks for changes and mostly finds none is no work the loop
// reports (the window draws a frame after work); what it finds it posts.
TEST(RunLoopTimers, AQuietTimersFiringsAreNotCountedAsWorkButWhatItPostsIs) {
  testsupport::VirtualMainLoop loop;
  int looks = 0;
  bool changed = false;
  int handled = 0;
  auto timer = RunLoop::main().scheduleTimer(2.0, true, [&](platform::Timer&) {
    ++looks;
    if (changed) MainQueue::post([&] { ++handled; });
    changed = false;
  });
  timer->setQuiet(true);
  EXPECT_EQ(loop.advance(6.0), 0u);
  EXPECT_EQ(looks, 3);
  changed = true;
  EXPECT_EQ(loop.advance(2.0), 1u);
  EXPECT_EQ(handled, 1);
  timer->invalidate();
}

TEST(NotificationCenter, DeliversSynchronouslyToMatchingObservers) {
  platform::NotificationCenter center;
  int sender = 0, other = 0;
  std::vector<std::string> log;
  const auto any = center.addObserver(&log, "HideViewNotification", nullptr, [&](const platform::Notification& n) {
    const int* count = n.info<int>("count");
    log.push_back("any:" + std::to_string(count ? *count : -1));
  });
  center.addObserver(&log, "HideViewNotification", &sender,
                     [&](const platform::Notification&) { log.push_back("sender"); });
  platform::NotificationCenter::Token second = 0;
  // An observer that removes a later one during delivery: the later one is not called.
  center.addObserver(nullptr, "Remove", nullptr, [&](const platform::Notification&) {
    log.push_back("remover");
    center.removeObserver(second);
  });
  second = center.addObserver("Remove", [&](const platform::Notification&) { log.push_back("removed"); });

  center.post("HideViewNotification", &other, {{"count", 3}});
  center.post("HideViewNotification", &sender);
  center.post("Unrelated");
  center.post("Remove");
  EXPECT_EQ(log, (std::vector<std::string>{"any:3", "any:-1", "sender", "remover"}));

  log.clear();
  center.removeObserver(any);
  center.post("HideViewNotification", &sender);
  EXPECT_EQ(log, (std::vector<std::string>{"sender"}));
  center.removeObserver(&log);
  center.post("HideViewNotification", &sender);
  EXPECT_EQ(log, (std::vector<std::string>{"sender"}));
}

}  // namespace
