#pragma once
// A progress callback driven by a repeating 2 ms timer on the main run loop:
// the step receives the elapsed share of the duration, exactly 1 on the last
// tick, then the end runs. The run loop's timer keeps the animation alive
// until it ends, so callers need keep no reference; whoever owns what the
// step touches cancels it (`cancel`) before going away.
#include <functional>
#include <memory>

#include "Platform/foundation/Clock.h"

namespace platform {
class Timer;
}

class Animation : public std::enable_shared_from_this<Animation> {
 public:
  using Step = std::function<void(float progress)>;
  using Ended = std::function<void()>;

  static constexpr double k_tick_seconds = 0.002;

  // Starts at once: the first tick runs before this returns, so a duration
  // of 0 has stepped with 1 and ended by then.
  static std::shared_ptr<Animation> animationWithSelector(Step step, float duration, Ended onEnded = {});

  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  void onTick();
  // Stops the timer, then runs the end (once).
  void dismiss();
  // Stops the timer without the end.
  void cancel();
  bool isRunning() const { return m_running; }
  float duration() const { return m_duration; }

 private:
  Animation(Step step, float duration, Ended onEnded);
  void start();
  void stopTimer();

  Step m_selector;
  Ended m_onEndedSelector;
  float m_duration;
  std::weak_ptr<platform::Timer> m_timer;
  platform::Clock::duration m_start{};
  bool m_running = false;
};
