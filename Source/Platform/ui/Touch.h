#pragma once
// One finger on the screen and the event that carries the fingers that
// changed together.
#include <memory>
#include <vector>

#include "Platform/ui/Geometry.h"

namespace ui {

class View;
class Window;
class GestureRecognizer;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
 public:
  Touch(int identifier, Point location, double timestamp)
      : m_identifier(identifier), m_location(location), m_previous(location), m_timestamp(timestamp) {}

  int identifier() const { return m_identifier; }
  TouchPhase phase() const { return m_phase; }
  double timestamp() const { return m_timestamp; }
  int tapCount() const { return m_tap_count; }
  // The view the finger went down on (stays the same while it moves).
  std::shared_ptr<View> view() const { return m_view.lock(); }
  std::shared_ptr<Window> window() const { return m_window.lock(); }

  // Location in a view's coordinates; null gives screen coordinates.
  Point locationInView(const View* view) const;
  Point previousLocationInView(const View* view) const;
  Point screenLocation() const { return m_location; }

 private:
  friend class TouchDispatcher;
  int m_identifier;
  TouchPhase m_phase = TouchPhase::Began;
  Point m_location;
  Point m_previous;
  double m_timestamp;
  int m_tap_count = 1;
  std::weak_ptr<View> m_view;
  std::weak_ptr<Window> m_window;
  std::vector<std::weak_ptr<GestureRecognizer>> m_recognizers;
  // Its view hears no more of it (and was sent touchesCancelled if it had
  // heard it begin): a recogniser took it, or other fingers joined it.
  bool m_view_cancelled = false;
};

using TouchList = std::vector<std::shared_ptr<Touch>>;

struct Event {
  double timestamp = 0;
  TouchList allTouches;
};

}  // namespace ui
