/*
 * Provides the process-wide steady clock and converts between seconds and nanosecond durations,
 * clamping huge or non-finite inputs so the int64 count can't overflow.
 */
#include "Platform/foundation/Clock.h"

#include <cmath>

namespace platform {

Clock& Clock::system() {
  static SteadyClock clock;
  return clock;
}

Clock::duration SteadyClock::now() const {
  return std::chrono::duration_cast<duration>(std::chrono::steady_clock::now().time_since_epoch());
}

Clock::duration secondsToDuration(double seconds) {
  // NaN and negative infinity give zero.
  if (!std::isfinite(seconds)) return Clock::duration(seconds > 0 ? INT64_MAX / 2 : 0);
  constexpr double kLimit = 9.0e9;  // ~285 years, far below the int64 nanosecond range
  if (seconds > kLimit) seconds = kLimit;
  if (seconds < -kLimit) seconds = -kLimit;
  return Clock::duration(std::llround(seconds * 1e9));
}

double durationToSeconds(Clock::duration d) { return static_cast<double>(d.count()) / 1e9; }

}  // namespace platform
