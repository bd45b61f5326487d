#pragma once
#include <cstddef>

#include "Platform/foundation/Clock.h"
#include "Platform/foundation/RunLoop.h"

namespace testsupport {

// Runs the main run loop on a virtual clock while it lives: timers fire only
// when the test advances time. Drops leftover tasks and timers both ways.
class VirtualMainLoop {
 public:
  VirtualMainLoop() {
    platform::RunLoop::main().discardAll();
    platform::RunLoop::main().setClock(m_clock);
  }
  ~VirtualMainLoop() {
    platform::RunLoop::main().discardAll();
    platform::RunLoop::main().setClock(platform::Clock::system());
  }
  VirtualMainLoop(const VirtualMainLoop&) = delete;
  VirtualMainLoop& operator=(const VirtualMainLoop&) = delete;

  platform::VirtualClock& clock() { return m_clock; }
  std::size_t advance(double seconds) { return platform::RunLoop::main().advanceSeconds(seconds); }
  std::size_t runUntilIdle() { return platform::RunLoop::main().runUntilIdle(); }

 private:
  platform::VirtualClock m_clock;
};

}  // namespace testsupport
