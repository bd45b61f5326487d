#pragma once
// Our stand-in for GLKit's view and view controller: a GL context with its
// drawable, a per-frame callback at a preferred rate, and a way to pause it.
// `step` draws one frame; a DisplayLink calls it on the main run loop at the
// preferred rate, and tests call it directly.
#include <cstdint>
#include <memory>

#include "Platform/foundation/RunLoop.h"
#include "Platform/gl/GlContext.h"

namespace platform::gl {

class GLViewController {
 public:
  // The context must outlive the controller.
  explicit GLViewController(Context& context);
  virtual ~GLViewController();
  GLViewController(const GLViewController&) = delete;
  GLViewController& operator=(const GLViewController&) = delete;

  Context& context() const { return m_context; }
  const std::shared_ptr<Drawable>& drawable() const { return m_drawable; }
  int drawableWidth() const { return m_drawable ? m_drawable->width() : 0; }
  int drawableHeight() const { return m_drawable ? m_drawable->height() : 0; }

  void setPreferredFramesPerSecond(int fps) { m_preferred_fps = fps > 0 ? fps : 30; }
  int preferredFramesPerSecond() const { return m_preferred_fps; }
  bool isPaused() const { return m_paused; }
  virtual void setPaused(bool paused) { m_paused = paused; }

  // One frame unless paused: makes the context current, draws, presents the
  // drawable. False (and nothing drawn) while paused.
  bool step();
  std::uint64_t framesDisplayed() const { return m_frames; }

 protected:
  // The frame (glkView:drawInRect:), with the context current.
  virtual void drawInRect() = 0;
  // After drawInRect: false when the drawable already shows that frame, so
  // presenting it again would only repeat work.
  virtual bool presentDue() { return true; }

 private:
  Context& m_context;
  std::shared_ptr<Drawable> m_drawable;
  int m_preferred_fps = 30;
  bool m_paused = false;
  std::uint64_t m_frames = 0;
};

// Calls the controller's `step` from a repeating timer of the run loop at
// the preferred rate of the moment it starts.
class DisplayLink {
 public:
  explicit DisplayLink(GLViewController& controller, RunLoop& loop = RunLoop::main());
  ~DisplayLink();
  DisplayLink(const DisplayLink&) = delete;
  DisplayLink& operator=(const DisplayLink&) = delete;

  void start();
  void stop();
  bool isRunning() const { return m_timer && m_timer->isValid(); }

 private:
  GLViewController& m_controller;
  RunLoop& m_loop;
  std::shared_ptr<Timer> m_timer;
};

}  // namespace platform::gl
