#pragma once
// Sends raw touches to the view under the finger and to the gesture
// recognisers of that view and its ancestors, and settles which recognisers
// may act together. Touches no recogniser takes stay with the view (controls
// track them themselves), as long as they are one finger: once a second
// finger is down, every touch is the recognisers' alone until all have
// lifted, so a pinch (the wheel's notch is one) presses no button and taps
// no row; only a one-finger tap or click does.
#include <memory>
#include <optional>
#include <vector>

#include "Platform/ui/GestureRecognizer.h"
#include "Platform/ui/Touch.h"

namespace ui {

// One finger of a batch: its identifier, its place on the screen and, for
// fingers simulated around a cursor, the point that chooses the view.
struct TouchInput {
  int id = 0;
  Point location;
  std::optional<Point> hitLocation = std::nullopt;
};

class TouchDispatcher {
 public:
  TouchDispatcher() = default;
  TouchDispatcher(const TouchDispatcher&) = delete;
  TouchDispatcher& operator=(const TouchDispatcher&) = delete;

  // Fingers that change together at `timestamp` (seconds, increasing).
  void touchesBegan(const std::vector<TouchInput>& touches, double timestamp);
  void touchesMoved(const std::vector<TouchInput>& touches, double timestamp);
  void touchesEnded(const std::vector<int>& ids, double timestamp);
  void touchesCancelled(const std::vector<int>& ids, double timestamp);
  // Time passes without events: long presses begin, waiting taps give up.
  void tick(double now);

  // Forgets every touch and recogniser without telling anyone.
  void reset();
  // Takes every finger away, as the system does: recognisers are cancelled
  // and views told; the fingers' later moves and lifts are not heard.
  void cancelAllTouches();

  bool isTouchDown(int id) const;
  std::size_t touchCount() const { return m_touches.size(); }
  std::shared_ptr<Touch> touch(int id) const;
  // The view a finger at a screen point lands on (frontmost window first).
  static std::shared_ptr<View> hitView(Point screen_point);

 private:
  friend class GestureRecognizer;
  // Arbitration when `r` wants to leave the possible state.
  bool mayBegin(GestureRecognizer& r);
  void began(GestureRecognizer& r);

  // A finger joined others: the views that heard the touches so far are
  // told they were cancelled, and hear no more of them nor of `began`.
  void takeFromViews(const TouchList& began, const Event& event);
  void deliverToViews(const TouchList& touches, TouchPhase phase, const Event& event);
  void finishRecognizers();
  Event makeEvent(double timestamp) const;
  std::vector<std::shared_ptr<GestureRecognizer>> liveRecognizers();

  template <class F>
  void withArena(GestureRecognizer& r, F&& f);
  static bool terminal(const GestureRecognizer& r);
  static bool sharesTouches(const GestureRecognizer& a, const GestureRecognizer& b);
  // A recogniser lets go of its touches when it is disabled or reset; it
  // hears no more of them, even once enabled again before they lift, so it
  // is never left finished with nothing to reset it.
  static bool tracks(const GestureRecognizer& r, const std::shared_ptr<Touch>& t);

  TouchList m_touches;
  std::vector<std::weak_ptr<GestureRecognizer>> m_recognizers;
  // For tap counts of touches that follow each other quickly.
  Point m_last_up_location;
  double m_last_up_time = -1;
  int m_last_tap_count = 0;
};

}  // namespace ui
