#pragma once
// The application's display link. Thirty times a second it brings the
// interface overlay up to date (only what changed is drawn and uploaded),
// has the renderer draw a 3D frame when something may have changed it, and
// shows the result. With no input, no work on the main loop, no touch down,
// no camera motion and no request pending, it draws and shows nothing; a
// second of that and it stops ticking until something happens again, so an
// idle application sleeps.
#include <cstdint>
#include <functional>
#include <memory>

#include <glm/mat4x4.hpp>

#include "Platform/foundation/RunLoop.h"

class VistraViewController;

namespace ui {
class Painter;
}

namespace app {

class Compositor;

class FrameLoop {
 public:
  static constexpr int k_frames_per_second = 30;

  // All three outlive the loop.
  FrameLoop(VistraViewController& renderer, Compositor& compositor, ui::Painter& painter);
  ~FrameLoop();
  FrameLoop(const FrameLoop&) = delete;
  FrameLoop& operator=(const FrameLoop&) = delete;

  // Ticks in a row with nothing to do before the loop stops ticking.
  static constexpr int k_idle_ticks = k_frames_per_second;

  // Ticks from a repeating timer of the run loop while awake.
  void start(platform::RunLoop& loop = platform::RunLoop::main());
  void stop();
  // The timer runs: something happened within the last idle ticks.
  bool isAwake() const;
  // Run at the start of every tick (input timeouts).
  void setBeforeTick(std::function<void()> before) { m_before = std::move(before); }

  // One tick of the display link.
  void tick();
  // Something happened that may change the 3D view: input, work done on the
  // main loop. The next tick draws a frame, and one more after it, for what
  // the first frame itself set in motion. Wakes the loop.
  void setNeedsFrame() {
    m_frames_due = 2;
    wake();
  }
  // The window lost its content (shown again, resized): the next tick shows
  // the last frames again even if nothing changed. Wakes the loop.
  void setNeedsPresent() {
    m_present_due = true;
    wake();
  }

  struct Counters {
    std::uint64_t ticks = 0;
    std::uint64_t scenes = 0;    // 3D frames drawn
    std::uint64_t overlays = 0;  // overlay uploads
    std::uint64_t presents = 0;  // frames shown
  };
  const Counters& counters() const { return m_counters; }

 private:
  void wake();
  // What the main camera shows; a change means a frame to draw.
  struct CameraState {
    glm::mat4 view_projection{0.0f};
    float ratio = -1;
    bool operator==(const CameraState&) const = default;
  };
  CameraState cameraState() const;

  VistraViewController& m_renderer;
  Compositor& m_compositor;
  ui::Painter& m_painter;
  platform::RunLoop* m_loop = nullptr;
  std::shared_ptr<platform::Timer> m_timer;
  int m_idle_ticks = 0;
  std::function<void()> m_before;
  int m_frames_due = 2;
  bool m_present_due = true;
  CameraState m_drawn_camera;
  Counters m_counters;
};

}  // namespace app
