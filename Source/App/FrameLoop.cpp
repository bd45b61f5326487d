/*
 * Drives the display link: a repeating run-loop timer calls tick every 1/30 s while awake. Each
 * tick paints the overlay and uploads its changed rows, steps the renderer when frames are due and
 * it is not paused, and presents whenever anything new was drawn. Wake clears the idle count and
 * schedules a timer only when a run loop is set and none runs, so nothing ticks before start.
 * After k_idle_ticks quiet ticks the timer is dropped until setNeedsFrame or setNeedsPresent wakes
 * the loop.
 */
#include "App/FrameLoop.h"

#include "App/Compositor.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Pipeline.h"
#include "Engine/view/VistraViewController.h"
#include "Platform/ui/Painter.h"
#include "Platform/ui/TouchDispatcher.h"
#include "Platform/ui/Window.h"

namespace app {

FrameLoop::FrameLoop(VistraViewController& renderer, Compositor& compositor, ui::Painter& painter)
    : m_renderer(renderer), m_compositor(compositor), m_painter(painter) {}

FrameLoop::~FrameLoop() { stop(); }

void FrameLoop::start(platform::RunLoop& loop) {
  // Stopping first keeps a second start from leaving the old timer running.
  stop();
  m_loop = &loop;
  wake();
}

void FrameLoop::stop() {
  if (m_timer) m_timer->invalidate();
  m_timer.reset();
  m_loop = nullptr;
}

bool FrameLoop::isAwake() const { return m_timer && m_timer->isValid(); }

void FrameLoop::wake() {
  // The count is cleared even when already awake, giving a running timer a fresh idle second.
  m_idle_ticks = 0;
  if (!m_loop || isAwake()) return;
  m_timer = m_loop->scheduleTimer(1.0 / k_frames_per_second, true, [this](platform::Timer&) { tick(); });
}

FrameLoop::CameraState FrameLoop::cameraState() const {
  CameraState state;
  const vistra::pipeline::Pipeline* pipeline = m_renderer.pipeline();
  const vistra::pipeline::Camera* camera = pipeline ? pipeline->get_camera() : nullptr;
  // With no camera, the default state compares equal on every tick, so the camera never asks for a
  // frame.
  if (!camera) return state;
  state.view_projection = camera->get_view_projection_matrix();
  state.ratio = camera->m_perspective_ratio;
  return state;
}

void FrameLoop::tick() {
  ++m_counters.ticks;
  if (m_before) m_before();
  // A finger down may be moving the camera without new events (the touch
  // pad repeats its motion while a finger rests on it).
  const bool touched = ui::Application::shared().touchDispatcher().touchCount() > 0;
  if (touched) m_frames_due = std::max(m_frames_due, 1);
  // Using max keeps the two frames set by setNeedsFrame instead of lowering them to one.
  if (m_renderer.hasPendingRequest() || !(cameraState() == m_drawn_camera)) m_frames_due = std::max(m_frames_due, 1);

  m_renderer.context().makeCurrent();
  const ui::RowSpan rows = m_painter.paint();
  bool busy = touched;
  if (!rows.empty()) {
    m_compositor.upload(m_painter, rows);
    ++m_counters.overlays;
    m_present_due = true;
  }
  // A paused renderer draws nothing: what it was asked for waits for the
  // main loop's work that resumes it, which wakes the loop.
  if (m_frames_due > 0 && !m_renderer.isPaused()) {
    // The count drops even when step draws nothing, so two frames due take two unpaused ticks.
    --m_frames_due;
    if (m_renderer.step()) {
      ++m_counters.scenes;
      m_present_due = true;
    }
    // Recorded after the step, so the next tick compares against what this frame actually showed.
    m_drawn_camera = cameraState();
    busy = true;
  }
  if (m_present_due) {
    m_renderer.context().makeCurrent();
    m_compositor.present();
    ++m_counters.presents;
    m_present_due = false;
    busy = true;
  }
  if (busy || (m_frames_due > 0 && !m_renderer.isPaused())) {
    m_idle_ticks = 0;
  } else if (++m_idle_ticks >= k_idle_ticks && m_timer) {
    m_timer->invalidate();
    m_timer.reset();
  }
}

}  // namespace app
