/*
 * Drives a step callback from a repeating main-loop timer until the duration has passed. `start`
 * records the start time, schedules a timer that holds the animation, and runs the first tick at
 * once. `onTick` passes the elapsed share of the duration to the step; at or past the duration it
 * steps with 1 and calls `dismiss`. `dismiss` runs the end callback once, while `cancel` drops it.
 */
#include "Editor/Camera/Animation.h"

#include "Platform/foundation/RunLoop.h"

std::shared_ptr<Animation> Animation::animationWithSelector(Step step, float duration, Ended onEnded) {
  // The constructor is private, so a plain `shared_ptr` is made; it must own the object before
  // `start`, because `start` calls `shared_from_this`.
  std::shared_ptr<Animation> animation(new Animation(std::move(step), duration, std::move(onEnded)));
  animation->start();
  return animation;
}

Animation::Animation(Step step, float duration, Ended onEnded)
    : m_selector(std::move(step)), m_onEndedSelector(std::move(onEnded)), m_duration(duration) {}

void Animation::start() {
  platform::RunLoop& loop = platform::RunLoop::main();
  m_start = loop.clock().now();
  m_running = true;
  // The timer holds the animation; the animation only watches the timer, so
  // a loop that drops its timers frees both.
  m_timer = loop.scheduleTimer(k_tick_seconds, true,
                               [self = shared_from_this()](platform::Timer&) { self->onTick(); });
  onTick();
}

void Animation::onTick() {
  if (!m_running) return;
  // The step or the end may drop the last other reference.
  std::shared_ptr<Animation> keep = shared_from_this();
  const double elapsed = platform::durationToSeconds(platform::RunLoop::main().clock().now() - m_start);
  // For example, with a duration of 0.3 s and 0.15 s elapsed, the step receives 0.5.
  if (elapsed >= m_duration) {
    if (m_selector) m_selector(1.0f);
    dismiss();
    return;
  }
  if (m_selector) m_selector(static_cast<float>(elapsed / m_duration));
}

void Animation::stopTimer() {
  m_running = false;
  if (std::shared_ptr<platform::Timer> timer = m_timer.lock()) timer->invalidate();
  m_timer.reset();
}

void Animation::dismiss() {
  const bool wasRunning = m_running;
  stopTimer();
  // A second `dismiss`, or a `dismiss` after `cancel`, finds `m_running` false and runs no end.
  if (!wasRunning) return;
  // The callback is moved out before it is called, so an end that re-enters `dismiss` cannot run
  // it again.
  Ended ended = std::move(m_onEndedSelector);
  m_onEndedSelector = nullptr;
  if (ended) ended();
}

void Animation::cancel() {
  stopTimer();
  m_onEndedSelector = nullptr;
}
