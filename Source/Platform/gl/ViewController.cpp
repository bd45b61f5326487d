/*
 * Drives frames. step draws and presents one frame with the context current, and DisplayLink calls
 * step from a repeating run-loop timer.
 */
#include "Platform/gl/ViewController.h"

namespace platform::gl {

GLViewController::GLViewController(Context& context) : m_context(context), m_drawable(context.drawable()) {}

GLViewController::~GLViewController() = default;

bool GLViewController::step() {
  if (m_paused) return false;
  m_context.makeCurrent();
  drawInRect();
  if (m_drawable && presentDue()) m_drawable->present();
  ++m_frames;
  return true;
}

DisplayLink::DisplayLink(GLViewController& controller, RunLoop& loop) : m_controller(controller), m_loop(loop) {}

DisplayLink::~DisplayLink() { stop(); }

void DisplayLink::start() {
  stop();
  // The setter keeps the rate at 1 or more; for example, 30 gives about 0.033 s. The timer's
  // callback captures this, so the destructor and each start stop the old timer first.
  const double interval = 1.0 / m_controller.preferredFramesPerSecond();
  m_timer = m_loop.scheduleTimer(interval, true, [this](Timer&) { m_controller.step(); });
}

void DisplayLink::stop() {
  if (m_timer) m_timer->invalidate();
  m_timer.reset();
}

}  // namespace platform::gl
