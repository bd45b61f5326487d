#pragma once
// Time sources for timers and animations. Code that waits on time takes a
// Clock so that tests can drive it with a VirtualClock instead of sleeping.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

class Clock {
 public:
  using duration = std::chrono::nanoseconds;

  virtual ~Clock() = default;
  // Monotonic time since an arbitrary origin.
  virtual duration now() const = 0;
  // True when time only moves when someone advances it.
  virtual bool isVirtual() const { return false; }

  // The process-wide monotonic clock.
  static Clock& system();
};

// Time in seconds (the unit timers are given in) as a clock duration,
// rounded to the nearest nanosecond so 0.002 s is exactly 2 ms.
Clock::duration secondsToDuration(double seconds);
double durationToSeconds(Clock::duration d);

class SteadyClock final : public Clock {
 public:
  duration now() const override;
};

// Starts at zero; moves only through advance() or set().
class VirtualClock final : public Clock {
 public:
  duration now() const override { return duration(m_now.load()); }
  bool isVirtual() const override { return true; }
  void advance(duration d) { m_now.fetch_add(d.count()); }
  void advanceSeconds(double seconds) { advance(secondsToDuration(seconds)); }
  void set(duration t) { m_now.store(t.count()); }

 private:
  std::atomic<std::int64_t> m_now{0};
};

}  // namespace platform
