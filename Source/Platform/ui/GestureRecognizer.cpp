/*
 * Runs the state machine shared by all gesture recognisers, plus the touch logic of the tap, pan,
 * pinch and long-press kinds. Touches are already in m_touches when the kind's
 * touchesBegan/Moved/Ended/Cancelled hooks run, and tick reports time passing with no touch
 * events. Each kind only decides when to call setState. setState lets the first move out of
 * Possible happen only if the dispatcher (m_arena) or else the delegate allows it, and it runs the
 * targets on every accepted change. resetToPossible drops the touches and calls the kind's reset,
 * so the next gesture starts clean.
 */
#include "Platform/ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "Platform/ui/TouchDispatcher.h"
#include "Platform/ui/View.h"

namespace ui {

namespace {

// Began and Changed are the active states; Ended, Cancelled and Failed stay put until
// resetToPossible.
bool isActive(GestureState s) { return s == GestureState::Began || s == GestureState::Changed; }

// Matches by the identity of the touch object, not by its identifier.
bool contains(const TouchList& list, const Touch* t) {
  return std::any_of(list.begin(), list.end(), [&](auto& x) { return x.get() == t; });
}

}  // namespace

GestureRecognizer::GestureRecognizer(Action action) { addTarget(std::move(action)); }

void GestureRecognizer::addTarget(Action action) {
  // Empty functions are dropped, so sendActions never calls an empty std::function.
  if (action) m_actions.push_back(std::move(action));
}

void GestureRecognizer::setEnabled(bool enabled) {
  if (m_enabled == enabled) return;
  m_enabled = enabled;
  // An active gesture is cancelled first, which notifies the targets. Either way it goes straight
  // back to Possible and drops its tracked touches.
  if (!enabled) {
    if (isActive(m_state)) setState(GestureState::Cancelled);
    resetToPossible();
  }
}

bool GestureRecognizer::canRecognizeTogether(GestureRecognizer& a, GestureRecognizer& b) {
  // Either side may allow it; a missing or expired delegate counts as no.
  if (auto d = a.delegate(); d && d->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(a, b))
    return true;
  if (auto d = b.delegate(); d && d->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(b, a))
    return true;
  return false;
}

Point GestureRecognizer::centroid() const {
  // With no touches, this gives the centroid saved by resetToPossible, so locations can still be
  // read after every finger lifts.
  if (m_touches.empty()) return m_last_location;
  Point sum;
  for (auto& t : m_touches) sum = sum + t->screenLocation();
  return sum / double(m_touches.size());
}

Point GestureRecognizer::centroidWithout(const TouchList& leaving) const {
  Point sum;
  int n = 0;
  for (auto& t : m_touches) {
    if (contains(leaving, t.get())) continue;
    sum = sum + t->screenLocation();
    ++n;
  }
  // If every tracked touch is leaving, n is 0 and the full centroid is used, which avoids dividing
  // by zero.
  return n ? sum / double(n) : centroid();
}

Point GestureRecognizer::locationInView(const View* view) const {
  const Point c = centroid();
  return view ? view->convertPointFromView(c, nullptr) : c;
}

Point GestureRecognizer::locationOfTouch(std::size_t index, const View* view) const {
  // An index out of range falls back to the centroid instead of failing.
  if (index >= m_touches.size()) return locationInView(view);
  return m_touches[index]->locationInView(view);
}

void GestureRecognizer::touchesCancelled(const TouchList&, const Event&) {
  // Targets hear about a cancellation only if the gesture was active; from Possible it fails
  // without any action being sent.
  setState(isActive(m_state) ? GestureState::Cancelled : GestureState::Failed);
}

void GestureRecognizer::setState(GestureState state) {
  const GestureState from = m_state;
  // From Possible only Failed, Began or Ended are taken; Began and Ended must be allowed first.
  if (from == GestureState::Possible) {
    if (state == GestureState::Failed) {
      m_state = state;
      return;
    }
    if (state != GestureState::Began && state != GestureState::Ended) return;
    bool allowed = true;
    // While a dispatcher is delivering touches, it decides instead of the delegate, so it can
    // arbitrate with the other recognisers.
    if (m_arena) {
      allowed = m_arena->mayBegin(*this);
    } else if (auto d = delegate()) {
      allowed = d->gestureRecognizerShouldBegin(*this);
    }
    if (!allowed) {
      // A refused beginning fails without notifying the targets.
      m_state = GestureState::Failed;
      return;
    }
    m_state = state;
    if (m_arena) m_arena->began(*this);
    sendActions();
    return;
  }
  // Once out of Possible, only an active gesture moves on, and only to Changed, Ended or
  // Cancelled; any other request is ignored.
  if (isActive(from) &&
      (state == GestureState::Changed || state == GestureState::Ended || state == GestureState::Cancelled)) {
    m_state = state;
    sendActions();
  }
}

void GestureRecognizer::sendActions() {
  // Holds a strong reference so a target dropping the last owner cannot destroy this recogniser
  // mid-loop.
  auto keep = weak_from_this().lock();
  // Iterates over a copy, so targets may add or remove targets while the loop runs.
  const auto actions = m_actions;
  for (auto& a : actions) a(*this);
}

void GestureRecognizer::resetToPossible() {
  // Saves the centroid before clearing the touches, so locationInView still has an answer.
  if (!m_touches.empty()) m_last_location = centroid();
  m_touches.clear();
  m_state = GestureState::Possible;
  reset();
}

// Tap.

void TapGestureRecognizer::touchesBegan(const TouchList& touches, const Event& event) {
  if (state() != GestureState::Possible) return;
  if (numberOfTouches() > std::size_t(m_touches_required)) {
    setState(GestureState::Failed);
    return;
  }
  // An empty m_starts means the first finger of a later tap. For example, landing 0.4 s after the
  // last lift is past the 0.35 s limit and fails.
  if (m_starts.empty() && m_taps_done > 0 && event.timestamp - m_last_up > maximumTapInterval) {
    setState(GestureState::Failed);
    return;
  }
  for (auto& t : touches) m_starts.emplace_back(t->identifier(), t->screenLocation());
  // Keeps the peak finger count, so a two-finger tap whose fingers land one at a time still
  // counts.
  m_most_touches = std::max(m_most_touches, numberOfTouches());
}

void TapGestureRecognizer::touchesMoved(const TouchList& touches, const Event&) {
  if (state() != GestureState::Possible) return;
  for (auto& t : touches) {
    auto it = std::find_if(m_starts.begin(), m_starts.end(), [&](auto& s) { return s.first == t->identifier(); });
    // Fingers missing from m_starts are ignored. Moving more than 10 points from where a finger
    // went down fails the tap.
    if (it != m_starts.end() && distance(it->second, t->screenLocation()) > allowableMovement) {
      setState(GestureState::Failed);
      return;
    }
  }
}

void TapGestureRecognizer::touchesEnded(const TouchList& touches, const Event& event) {
  touchesMoved(touches, event);
  if (state() != GestureState::Possible) return;
  // The lifting touches are still tracked here, so equal counts mean the last fingers are lifting.
  if (numberOfTouches() > touches.size()) return;  // fingers still down
  // For example, with two touches required but only one ever down, the tap fails.
  if (m_most_touches != std::size_t(m_touches_required)) {
    setState(GestureState::Failed);
    return;
  }
  ++m_taps_done;
  m_last_up = event.timestamp;
  m_most_touches = 0;
  m_starts.clear();
  // For a double tap, the first tap leaves m_taps_done at 1 and waits; the second raises it to 2
  // and ends the gesture.
  if (m_taps_done >= m_taps_required) setState(GestureState::Ended);
}

void TapGestureRecognizer::tick(double now) {
  // Between taps no touch events arrive, so a late next tap is only caught here.
  if (state() == GestureState::Possible && m_taps_done > 0 && numberOfTouches() == 0 &&
      now - m_last_up > maximumTapInterval)
    setState(GestureState::Failed);
}

void TapGestureRecognizer::reset() {
  m_taps_done = 0;
  m_most_touches = 0;
  m_starts.clear();
}

// Pan.

void PanGestureRecognizer::rebase(Point c) {
  // Same translation before and after: origin moves with the centroid.
  m_origin = c - (m_last_centroid - m_origin);
  // For example, origin (0,0), last centroid (30,0) and new centroid (50,10) give origin (20,10),
  // so the translation stays (30,0). The history is cleared so velocity is not computed across the
  // jump.
  m_last_centroid = c;
  m_history.clear();
}

// For example, with samples at 0, 0.05, 0.12 and 0.2 s, the sample at 0.2 s drops the first two
// and keeps 0.12 s.
void PanGestureRecognizer::sample(double t, Point c) {
  m_history.emplace_back(t, c);
  // Keep a tenth of a second of movement (at least the last two samples).
  while (m_history.size() > 2 && t - m_history.front().first > 0.1) m_history.erase(m_history.begin());
}

void PanGestureRecognizer::touchesBegan(const TouchList& touches, const Event& event) {
  // Too many fingers fails the pan only while it is Possible; an active pan rebases instead.
  if (state() == GestureState::Possible && numberOfTouches() > m_max_touches) {
    setState(GestureState::Failed);
    return;
  }
  // If every tracked touch is new, these are the first fingers of the gesture.
  if (numberOfTouches() == touches.size()) {
    // First fingers of the gesture.
    m_origin = m_last_centroid = centroid();
    m_history.clear();
  } else {
    rebase(centroid());
  }
  sample(event.timestamp, centroid());
}

void PanGestureRecognizer::touchesMoved(const TouchList&, const Event& event) {
  const Point c = centroid();
  m_last_centroid = c;
  sample(event.timestamp, c);
  if (state() == GestureState::Possible) {
    // Outside the finger range the pan does not begin, but the origin stays, so movement still
    // counts.
    if (numberOfTouches() < m_min_touches || numberOfTouches() > m_max_touches) return;
    // For example, a pan down at (100,100) and now at (106,108) is 10 away, so it begins with
    // translation (6,8).
    if (distance(c, m_origin) >= hysteresis) setState(GestureState::Began);
  } else if (isActive(state())) {
    setState(GestureState::Changed);
  }
}

void PanGestureRecognizer::touchesEnded(const TouchList& touches, const Event& event) {
  // The lifting touches are still counted here; std::min keeps the subtraction from wrapping below
  // zero.
  const std::size_t remaining = numberOfTouches() - std::min(numberOfTouches(), touches.size());
  if (isActive(state())) {
    // The last sample before ending keeps velocityInView current.
    if (remaining < m_min_touches) {
      sample(event.timestamp, centroid());
      setState(GestureState::Ended);
      return;
    }
    rebase(centroidWithout(touches));
    return;
  }
  if (state() == GestureState::Possible) {
    // When fingers remain, the hysteresis is then measured from their own centroid.
    if (remaining == 0) setState(GestureState::Failed);
    else rebase(centroidWithout(touches));
  }
}

void PanGestureRecognizer::touchesCancelled(const TouchList& touches, const Event& event) {
  GestureRecognizer::touchesCancelled(touches, event);
}

void PanGestureRecognizer::reset() {
  m_origin = m_last_centroid = Point{};
  m_history.clear();
}

Point PanGestureRecognizer::translationInView(const View*) const {
  // Views differ from the screen by a shift only, so vectors are the same.
  return m_last_centroid - m_origin;
}

void PanGestureRecognizer::setTranslation(Point translation, const View*) {
  // Clearing the history restarts the velocity from this point.
  m_origin = m_last_centroid - translation;
  m_history.clear();
}

Point PanGestureRecognizer::velocityInView(const View*) const {
  // Needs two samples spanning positive time; otherwise the velocity is zero.
  if (m_history.size() < 2) return {};
  const auto& a = m_history.front();
  const auto& b = m_history.back();
  const double dt = b.first - a.first;
  if (dt <= 0) return {};
  return (b.second - a.second) / dt;
}

// Pinch.

double PinchGestureRecognizer::spread() const {
  const auto& ts = touches();
  // Only the first two tracked touches are measured.
  if (ts.size() < 2) return 0;
  return distance(ts[0]->screenLocation(), ts[1]->screenLocation());
}

void PinchGestureRecognizer::touchesBegan(const TouchList&, const Event& event) {
  if (state() == GestureState::Possible) {
    if (numberOfTouches() > 2) {
      setState(GestureState::Failed);
      return;
    }
    // The base distance is taken when the second finger lands; m_initial stays 0 until then.
    if (numberOfTouches() == 2) {
      m_initial = spread();
      m_last_time = event.timestamp;
    }
  }
}

void PinchGestureRecognizer::touchesMoved(const TouchList&, const Event& event) {
  // m_initial <= 0 also covers two fingers landing on the same spot, which would otherwise divide
  // by zero.
  if (numberOfTouches() < 2 || m_initial <= 0) return;
  const double d = spread();
  if (state() == GestureState::Possible) {
    // For example, a base of 100 and a distance now of 110 differ by 10, which is at least 8, so
    // the pinch begins with scale 1.1.
    if (std::abs(d - m_initial) < hysteresis) return;
    m_scale = d / m_initial;
    m_last_time = event.timestamp;
    setState(GestureState::Began);
  } else if (isActive(state())) {
    const double s = d / m_initial;
    const double dt = event.timestamp - m_last_time;
    // The velocity is scale per second: going from 1.1 to 1.2 over 0.05 s gives 2. With equal
    // timestamps the previous velocity is kept.
    m_velocity = dt > 0 ? (s - m_scale) / dt : m_velocity;
    m_scale = s;
    m_last_time = event.timestamp;
    setState(GestureState::Changed);
  }
}

void PinchGestureRecognizer::touchesEnded(const TouchList& touches, const Event&) {
  const std::size_t remaining = numberOfTouches() - std::min(numberOfTouches(), touches.size());
  if (isActive(state())) {
    if (remaining < 2) setState(GestureState::Ended);
  } else if (state() == GestureState::Possible && remaining == 0) {
    setState(GestureState::Failed);
  }
}

void PinchGestureRecognizer::touchesCancelled(const TouchList& touches, const Event& event) {
  GestureRecognizer::touchesCancelled(touches, event);
}

void PinchGestureRecognizer::reset() {
  m_initial = 0;
  m_scale = 1;
  m_velocity = 0;
}

// Long press.

void LongPressGestureRecognizer::touchesBegan(const TouchList&, const Event& event) {
  if (state() != GestureState::Possible) return;
  if (numberOfTouches() > std::size_t(m_touches_required)) {
    setState(GestureState::Failed);
    return;
  }
  // The timer starts once exactly the required fingers are down; a zero duration begins at once.
  if (numberOfTouches() == std::size_t(m_touches_required)) {
    m_down_time = event.timestamp;
    m_start = centroid();
    m_armed = true;
    if (m_duration <= 0) setState(GestureState::Began);
  }
}

void LongPressGestureRecognizer::touchesMoved(const TouchList&, const Event& event) {
  if (state() == GestureState::Possible) {
    if (!m_armed) return;
    if (distance(centroid(), m_start) > m_movement) {
      setState(GestureState::Failed);
      return;
    }
    // The duration is checked on moves as well as on ticks.
    if (event.timestamp - m_down_time >= m_duration) setState(GestureState::Began);
  } else if (isActive(state())) {
    setState(GestureState::Changed);
  }
}

void LongPressGestureRecognizer::touchesEnded(const TouchList&, const Event& event) {
  if (state() == GestureState::Possible) {
    // The press lasted long enough even if no tick came in between.
    if (m_armed && event.timestamp - m_down_time >= m_duration) setState(GestureState::Began);
    else {
      // Lifting before the duration passes, or before the press was armed, fails it.
      setState(GestureState::Failed);
      return;
    }
  }
  // A press that began just above ends at once, so the targets see Began and then Ended.
  if (isActive(state())) setState(GestureState::Ended);
}

void LongPressGestureRecognizer::tick(double now) {
  if (state() == GestureState::Possible && m_armed && now - m_down_time >= m_duration) setState(GestureState::Began);
}

// Only the armed flag needs clearing; m_down_time and m_start are set again whenever the press is
// armed.
void LongPressGestureRecognizer::reset() { m_armed = false; }

}  // namespace ui
