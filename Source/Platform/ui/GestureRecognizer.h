#pragma once
// Gesture recognisers with the platform's states: possible, began, changed,
// ended (recognised), cancelled, failed. Continuous gestures (pan, pinch, long
// press) go began -> changed... -> ended; discrete ones (tap) go straight to
// ended. The touch dispatcher feeds them and arbitrates between them.
#include <cstddef>
#include <functional>
#include <limits>
#include <utility>
#include <memory>
#include <vector>

#include "Platform/ui/Geometry.h"
#include "Platform/ui/Touch.h"

namespace ui {

class View;
class TouchDispatcher;

enum class GestureState { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };
inline constexpr GestureState GestureRecognized = GestureState::Ended;

class GestureRecognizer;

class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
  virtual bool gestureRecognizer_shouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
  virtual bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer&,
                                                                                    GestureRecognizer&) {
    return false;
  }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  using Action = std::function<void(GestureRecognizer&)>;

  GestureRecognizer() = default;
  explicit GestureRecognizer(Action action);
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;
  virtual ~GestureRecognizer() = default;

  void addTarget(Action action);
  // A member of an object held by a shared pointer; dropped once it dies.
  template <class T>
  void addTarget(const std::shared_ptr<T>& target, void (T::*action)(GestureRecognizer&)) {
    std::weak_ptr<T> weak = target;
    addTarget([weak, action](GestureRecognizer& g) {
      if (auto t = weak.lock()) ((*t).*action)(g);
    });
  }
  void removeAllTargets() { m_actions.clear(); }

  GestureState state() const { return m_state; }
  View* view() const { return m_view; }
  bool isEnabled() const { return m_enabled; }
  // Disabling an active recogniser cancels it.
  void setEnabled(bool enabled);
  bool cancelsTouchesInView() const { return m_cancels_touches; }
  void setCancelsTouchesInView(bool on) { m_cancels_touches = on; }
  std::shared_ptr<GestureRecognizerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { m_delegate = std::move(d); }

  // Centroid of the touches (their last place once lifted), in a view's
  // coordinates; null gives screen coordinates.
  Point locationInView(const View* view) const;
  Point locationOfTouch(std::size_t index, const View* view) const;
  std::size_t numberOfTouches() const { return m_touches.size(); }

  // Whether two recognisers may be active together: either delegate says so.
  static bool canRecognizeTogether(GestureRecognizer& a, GestureRecognizer& b);

 protected:
  // The kinds implement these; the touches are already tracked on entry of
  // began/moved and still tracked during ended/cancelled.
  virtual void touchesBegan(const TouchList& touches, const Event& event) = 0;
  virtual void touchesMoved(const TouchList& touches, const Event& event) = 0;
  virtual void touchesEnded(const TouchList& touches, const Event& event) = 0;
  virtual void touchesCancelled(const TouchList& touches, const Event& event);
  // Back to possible after a finished gesture.
  virtual void reset() {}
  // Time passes without touch events (long press, waiting between taps).
  virtual void tick(double now) { (void)now; }
  // Whether this recogniser still waits for touches after they all lifted
  // (a tap waiting for its next tap).
  virtual bool waitsForMoreTouches() const { return false; }

  void setState(GestureState state);
  const TouchList& touches() const { return m_touches; }
  Point centroid() const;  // screen coordinates
  // Centroid of the tracked touches other than `leaving` (screen).
  Point centroidWithout(const TouchList& leaving) const;

 private:
  friend class View;
  friend class TouchDispatcher;
  void sendActions();
  void resetToPossible();

  std::vector<Action> m_actions;
  GestureState m_state = GestureState::Possible;
  View* m_view = nullptr;
  bool m_enabled = true;
  bool m_cancels_touches = true;
  std::weak_ptr<GestureRecognizerDelegate> m_delegate;
  TouchList m_touches;
  Point m_last_location;
  // The dispatcher delivering touches right now, which arbitrates beginnings.
  TouchDispatcher* m_arena = nullptr;
};

// Taps: the required touches go down and up without moving more than
// `allowableMovement`, the required number of times, each tap within
// `maximumTapInterval` of the last.
class TapGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  int numberOfTapsRequired() const { return m_taps_required; }
  void setNumberOfTapsRequired(int n) { m_taps_required = n < 1 ? 1 : n; }
  int numberOfTouchesRequired() const { return m_touches_required; }
  void setNumberOfTouchesRequired(int n) { m_touches_required = n < 1 ? 1 : n; }

  static constexpr double allowableMovement = 10;
  static constexpr double maximumTapInterval = 0.35;

 protected:
  void touchesBegan(const TouchList& touches, const Event& event) override;
  void touchesMoved(const TouchList& touches, const Event& event) override;
  void touchesEnded(const TouchList& touches, const Event& event) override;
  void reset() override;
  void tick(double now) override;
  bool waitsForMoreTouches() const override { return m_taps_done > 0; }

 private:
  int m_taps_required = 1;
  int m_touches_required = 1;
  int m_taps_done = 0;
  std::size_t m_most_touches = 0;
  double m_last_up = 0;
  std::vector<std::pair<int, Point>> m_starts;  // where each finger went down
};

// Pans: begins once the touches' centroid has moved `hysteresis` points.
// Translation is measured from where the touches went down.
class PanGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  std::size_t minimumNumberOfTouches() const { return m_min_touches; }
  void setMinimumNumberOfTouches(std::size_t n) { m_min_touches = n < 1 ? 1 : n; }
  std::size_t maximumNumberOfTouches() const { return m_max_touches; }
  void setMaximumNumberOfTouches(std::size_t n) { m_max_touches = n < 1 ? 1 : n; }

  Point translationInView(const View* view) const;
  void setTranslation(Point translation, const View* view);
  // Points per second, from the recent movement.
  Point velocityInView(const View* view) const;

  static constexpr double hysteresis = 10;

 protected:
  void touchesBegan(const TouchList& touches, const Event& event) override;
  void touchesMoved(const TouchList& touches, const Event& event) override;
  void touchesEnded(const TouchList& touches, const Event& event) override;
  void touchesCancelled(const TouchList& touches, const Event& event) override;
  void reset() override;

 private:
  // The set of touches changed and their centroid is now `c`: keep the
  // translation continuous.
  void rebase(Point c);
  void sample(double t, Point c);

  std::size_t m_min_touches = 1;
  std::size_t m_max_touches = std::numeric_limits<std::size_t>::max();
  Point m_origin;         // centroid the translation is measured from (screen)
  Point m_last_centroid;  // centroid at the last event
  std::vector<std::pair<double, Point>> m_history;  // recent (time, centroid)
};

// Pinches: two touches; the scale is their distance over the distance when
// they went down, and it begins once that distance changed `hysteresis` points.
class PinchGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  double scale() const { return m_scale; }
  void setScale(double s) { m_scale = s; }
  double velocity() const { return m_velocity; }

  static constexpr double hysteresis = 8;

 protected:
  void touchesBegan(const TouchList& touches, const Event& event) override;
  void touchesMoved(const TouchList& touches, const Event& event) override;
  void touchesEnded(const TouchList& touches, const Event& event) override;
  void touchesCancelled(const TouchList& touches, const Event& event) override;
  void reset() override;

 private:
  double spread() const;
  double m_initial = 0;
  double m_scale = 1;
  double m_velocity = 0;
  double m_last_time = 0;
};

// Long presses: the touches stay within `allowableMovement` for
// `minimumPressDuration`; after beginning they may move anywhere.
class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  double minimumPressDuration() const { return m_duration; }
  void setMinimumPressDuration(double d) { m_duration = d < 0 ? 0 : d; }
  double allowableMovement() const { return m_movement; }
  void setAllowableMovement(double m) { m_movement = m; }
  int numberOfTouchesRequired() const { return m_touches_required; }
  void setNumberOfTouchesRequired(int n) { m_touches_required = n < 1 ? 1 : n; }

 protected:
  void touchesBegan(const TouchList& touches, const Event& event) override;
  void touchesMoved(const TouchList& touches, const Event& event) override;
  void touchesEnded(const TouchList& touches, const Event& event) override;
  void reset() override;
  void tick(double now) override;

 private:
  double m_duration = 0.5;
  double m_movement = 10;
  int m_touches_required = 1;
  double m_down_time = 0;
  bool m_armed = false;
  Point m_start;
};

}  // namespace ui
