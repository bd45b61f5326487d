/*
 * Routes batches of raw finger events to views and gesture recognisers. Each new touch is
 * hit-tested into the frontmost window that takes it; the recognisers on that view and its
 * ancestors hear it first, in the order first met, and then the view itself. Recognisers call back
 * into `mayBegin` and `began` (reached through the arena set by `withArena`) to settle rivals that
 * share touches. Once more than one finger is down, `takeFromViews` cancels the views' touches so
 * that only recognisers hear them. After each began, ended, cancelled or tick, `finishRecognizers`
 * resets recognisers left with no touches, unless a tap is waiting for its next one.
 */
#include "Platform/ui/TouchDispatcher.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "Platform/ui/Control.h"
#include "Platform/ui/Responder.h"
#include "Platform/ui/View.h"
#include "Platform/ui/Window.h"

namespace ui {

namespace {

// Fingers put down again this close in time and place count as repeated taps.
constexpr double kRepeatTapInterval = 0.35;
// In the units of touch locations; the interval above is in seconds, like the timestamps.
constexpr double kRepeatTapRadius = 45;

// Recognisers in the order first met, with the touches of the batch for each.
struct Groups {
  // The vector fixes delivery order; the map alone would order by address.
  std::vector<std::shared_ptr<GestureRecognizer>> order;
  std::map<GestureRecognizer*, TouchList> touches;
  void add(const std::shared_ptr<GestureRecognizer>& r, const std::shared_ptr<Touch>& t) {
    auto& list = touches[r.get()];
    // An empty list means this is the recogniser's first touch of the batch.
    if (list.empty()) order.push_back(r);
    list.push_back(t);
  }
};

// A finger put on a control (a button, say) while a text elsewhere is
// typed ends that typing first, as its field's end of editing does, so
// that the same touch presses the control as it stands once editing is
// over (a screen may disable its buttons while the keyboard is up). True
// when editing ended.
bool endEditingBeforeControl(const View& hit) {
  auto* editing = dynamic_cast<View*>(Responder::firstResponder());
  // Only a first responder that takes typed keys, a field or text view, counts as typing.
  if (!editing || !dynamic_cast<KeyInput*>(editing)) return false;
  // Climbs to the nearest enclosing control; a view with no control above it leaves the editing
  // alone.
  const View* control = &hit;
  while (control && !dynamic_cast<const Control*>(control)) control = control->superview();
  // A touch in the field, or on the control that carries it, is its own.
  if (!control || control == editing || control->isDescendantOfView(editing) || editing->isDescendantOfView(control))
    return false;
  // Resigning may hide or move views, so the caller hit-tests again.
  editing->resignFirstResponder();
  return true;
}

}  // namespace

Point Touch::locationInView(const View* view) const {
  // A null `from` view means the stored point is in screen coordinates.
  return view ? view->convertPointFromView(m_location, nullptr) : m_location;
}

Point Touch::previousLocationInView(const View* view) const {
  return view ? view->convertPointFromView(m_previous, nullptr) : m_previous;
}

template <class F>
void TouchDispatcher::withArena(GestureRecognizer& r, F&& f) {
  // The previous arena is restored afterwards, so a nested call leaves the outer one in place.
  TouchDispatcher* before = r.m_arena;
  r.m_arena = this;
  f();
  r.m_arena = before;
}

// A recogniser in one of these states hears no more touches until it is reset.
bool TouchDispatcher::terminal(const GestureRecognizer& r) {
  return r.m_state == GestureState::Ended || r.m_state == GestureState::Cancelled ||
         r.m_state == GestureState::Failed;
}

bool TouchDispatcher::tracks(const GestureRecognizer& r, const std::shared_ptr<Touch>& t) {
  return std::find(r.m_touches.begin(), r.m_touches.end(), t) != r.m_touches.end();
}

bool TouchDispatcher::sharesTouches(const GestureRecognizer& a, const GestureRecognizer& b) {
  for (auto& t : a.m_touches)
    for (auto& u : b.m_touches)
      if (t == u) return true;
  return false;
}

std::shared_ptr<View> TouchDispatcher::hitView(Point screen_point) {
  // Windows are walked from the back of the list, frontmost first; the first hit wins.
  const auto windows = Application::shared().windows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const auto& w = *it;
    if (auto hit = w->hitTest(w->convertPointFromView(screen_point, nullptr), nullptr)) return hit;
  }
  return nullptr;
}

void TouchDispatcher::reset() {
  // Live recognisers go back to possible; no view is told that its touches are gone.
  for (auto& r : liveRecognizers()) r->resetToPossible();
  m_touches.clear();
  m_recognizers.clear();
  // A negative time means there is no earlier lift, so the next touch has a tap count of 1.
  m_last_up_time = -1;
  m_last_tap_count = 0;
}

bool TouchDispatcher::isTouchDown(int id) const { return touch(id) != nullptr; }

std::shared_ptr<Touch> TouchDispatcher::touch(int id) const {
  for (auto& t : m_touches)
    if (t->identifier() == id) return t;
  return nullptr;
}

Event TouchDispatcher::makeEvent(double timestamp) const { return Event{timestamp, m_touches}; }

// Also prunes expired entries from `m_recognizers`; the strong copies keep recognisers alive while
// callers iterate.
std::vector<std::shared_ptr<GestureRecognizer>> TouchDispatcher::liveRecognizers() {
  std::vector<std::shared_ptr<GestureRecognizer>> live;
  std::vector<std::weak_ptr<GestureRecognizer>> kept;
  for (auto& w : m_recognizers) {
    if (auto r = w.lock()) {
      live.push_back(r);
      kept.push_back(w);
    }
  }
  m_recognizers = std::move(kept);
  return live;
}

// Refuses when the delegate says no, when a touched view below the recogniser's own view keeps the
// touch, or when an active recogniser sharing a touch cannot recognise together with `r`.
bool TouchDispatcher::mayBegin(GestureRecognizer& r) {
  if (auto d = r.delegate(); d && !d->gestureRecognizerShouldBegin(r)) return false;
  // The touched view may keep the touch from recognisers of its ancestors
  // (a button keeps its taps).
  for (auto& t : r.m_touches) {
    auto v = t->view();
    if (v && v.get() != r.view() && !v->gestureRecognizerShouldBegin(r)) return false;
  }
  for (auto& o : liveRecognizers()) {
    if (o.get() == &r) continue;
    const bool active = o->m_state == GestureState::Began || o->m_state == GestureState::Changed;
    if (active && sharesTouches(*o, r) && !GestureRecognizer::canRecognizeTogether(r, *o)) return false;
  }
  return true;
}

// Rivals still in possible that share a touch and can't run alongside are failed directly, without
// `setState`.
void TouchDispatcher::began(GestureRecognizer& r) {
  // Recognisers still deciding that can't run alongside give up.
  for (auto& o : liveRecognizers()) {
    if (o.get() == &r || o->m_state != GestureState::Possible) continue;
    if (sharesTouches(*o, r) && !GestureRecognizer::canRecognizeTogether(r, *o)) o->m_state = GestureState::Failed;
  }
  if (!r.m_cancels_touches) return;
  // Iterates a copy, since telling a view may change the recogniser's touches.
  for (auto& t : TouchList(r.m_touches)) {
    // The flag makes each view hear a cancel at most once per touch.
    if (t->m_view_cancelled) continue;
    t->m_view_cancelled = true;
    if (auto v = t->view()) v->touchesCancelled({t}, makeEvent(t->timestamp()));
  }
}

// Touches already down that views still hear get a cancel; the new ones are only flagged, so their
// views never hear them begin.
void TouchDispatcher::takeFromViews(const TouchList& began, const Event& event) {
  TouchList heard;
  for (auto& t : m_touches) {
    if (t->m_view_cancelled) continue;
    if (std::find(began.begin(), began.end(), t) == began.end()) heard.push_back(t);
    else t->m_view_cancelled = true;  // its view never hears of it
  }
  deliverToViews(heard, TouchPhase::Cancelled, event);
  // Flagged after delivery, because `deliverToViews` skips flagged touches.
  for (auto& t : heard) t->m_view_cancelled = true;
}

// Groups touches by view in first-met order; flagged touches and touches whose view is gone are
// skipped.
void TouchDispatcher::deliverToViews(const TouchList& touches, TouchPhase phase, const Event& event) {
  std::vector<std::shared_ptr<View>> views;
  std::map<View*, TouchList> by_view;
  for (auto& t : touches) {
    if (t->m_view_cancelled) continue;
    auto v = t->view();
    if (!v) continue;
    auto& list = by_view[v.get()];
    if (list.empty()) views.push_back(v);
    list.push_back(t);
  }
  for (auto& v : views) {
    const auto& list = by_view[v.get()];
    switch (phase) {
      case TouchPhase::Began: v->touchesBegan(list, event); break;
      case TouchPhase::Moved:
      // Stationary touches reach views as moves.
      case TouchPhase::Stationary: v->touchesMoved(list, event); break;
      case TouchPhase::Ended: v->touchesEnded(list, event); break;
      case TouchPhase::Cancelled: v->touchesCancelled(list, event); break;
    }
  }
}

// Only recognisers whose touches have all lifted or been cancelled are settled here.
void TouchDispatcher::finishRecognizers() {
  for (auto& r : liveRecognizers()) {
    if (!r->m_touches.empty()) continue;
    if (r->m_state == GestureState::Began || r->m_state == GestureState::Changed) {
      r->setState(GestureState::Cancelled);
    }
    // A tap in possible that waits for more fingers stays registered while it is attached and
    // enabled; the tick or the next touch settles it.
    if (r->m_state == GestureState::Possible && r->waitsForMoreTouches() && r->m_view && r->m_enabled) continue;
    r->resetToPossible();
    // After the reset it is dropped from the list, so only later touches register it again.
    m_recognizers.erase(std::remove_if(m_recognizers.begin(), m_recognizers.end(),
                                       [&](auto& w) { return w.lock() == r; }),
                        m_recognizers.end());
  }
}

void TouchDispatcher::touchesBegan(const std::vector<TouchInput>& inputs, double timestamp) {
  // Counts the fingers down after this batch, not counting ids already down twice. Example: one
  // finger down and one new finger gives 2, so `several` is true.
  std::size_t down = m_touches.size();
  for (auto& in : inputs) down += !isTouchDown(in.id);
  // Several fingers are the recognisers' alone (see takeFromViews).
  const bool several = down > 1;
  TouchList began;
  for (auto& in : inputs) {
    if (isTouchDown(in.id)) {
      std::fprintf(stderr, "[WARNING] TouchDispatcher: touch %d is already down\n", in.id);
      continue;
    }
    auto t = std::make_shared<Touch>(in.id, in.location, timestamp);
    // Simulated fingers around a cursor choose their view by `hitLocation`; the touch keeps
    // `location` as its place.
    const Point hp = in.hitLocation.value_or(in.location);
    auto land = [&] {
      // Cleared first, so a finger that hits no window has neither view nor window.
      t->m_view.reset();
      t->m_window.reset();
      const auto windows = Application::shared().windows();
      for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (auto hit = (*it)->hitTest((*it)->convertPointFromView(hp, nullptr), nullptr)) {
          t->m_view = hit;
          t->m_window = *it;
          return;
        }
      }
    };
    land();
    // Ending the editing may change what lies under the finger. A finger
    // that joins others presses no control, so it leaves the typing be.
    if (auto hit = t->view(); hit && !several && endEditingBeforeControl(*hit)) land();
    // Example: the last lift was at 1.00 s with a tap count of 1; a finger down at 1.20 s within
    // 45 of it gets 2. The distance uses `location`, not the hit point.
    if (m_last_up_time >= 0 && timestamp - m_last_up_time <= kRepeatTapInterval &&
        distance(in.location, m_last_up_location) <= kRepeatTapRadius)
      t->m_tap_count = m_last_tap_count + 1;
    m_touches.push_back(t);
    began.push_back(t);
  }
  if (began.empty()) return;
  const Event event = makeEvent(timestamp);
  // `m_touches` already holds this batch, so this is true as soon as two fingers are down.
  if (m_touches.size() > 1) takeFromViews(began, event);

  Groups groups;
  for (auto& t : began) {
    // Walks from the hit view up to the root, so inner views' recognisers come first.
    for (View* v = t->view().get(); v; v = v->superview()) {
      // Iterates a copy of the view's recogniser list.
      for (auto& r : std::vector<std::shared_ptr<GestureRecognizer>>(v->gestureRecognizers())) {
        if (!r->m_enabled || terminal(*r)) continue;
        if (auto d = r->delegate(); d && !d->gestureRecognizer_shouldReceiveTouch(*r, *t)) continue;
        groups.add(r, t);
      }
    }
  }
  // A tap waiting for its next tap elsewhere gives up.
  for (auto& r : liveRecognizers()) {
    // Such a recogniser is then reset by `finishRecognizers` at the end of this call.
    if (r->m_touches.empty() && r->waitsForMoreTouches() && !groups.touches.count(r.get())) {
      r->m_state = GestureState::Failed;
    }
  }
  for (auto& r : groups.order) {
    const auto& list = groups.touches[r.get()];
    for (auto& t : list) {
      r->m_touches.push_back(t);
      t->m_recognizers.push_back(r);
    }
    // Each recogniser is registered once, however many batches it joins.
    if (std::none_of(m_recognizers.begin(), m_recognizers.end(), [&](auto& w) { return w.lock() == r; }))
      m_recognizers.push_back(r);
    withArena(*r, [&] { r->touchesBegan(list, event); });
  }
  // Views hear the beginning after the recognisers, so a recogniser that began and cancels touches
  // keeps its view from hearing them.
  deliverToViews(began, TouchPhase::Began, event);
  finishRecognizers();
}

void TouchDispatcher::touchesMoved(const std::vector<TouchInput>& inputs, double timestamp) {
  TouchList moved;
  for (auto& in : inputs) {
    auto t = touch(in.id);
    // Ids that are not down are ignored.
    if (!t) continue;
    t->m_previous = t->m_location;
    t->m_location = in.location;
    t->m_timestamp = timestamp;
    t->m_phase = TouchPhase::Moved;
    moved.push_back(t);
  }
  if (moved.empty()) return;
  const Event event = makeEvent(timestamp);
  Groups groups;
  for (auto& t : moved)
    for (auto& w : t->m_recognizers)
      if (auto r = w.lock(); r && r->m_view && r->m_enabled && !terminal(*r) && tracks(*r, t)) groups.add(r, t);
  for (auto& r : groups.order) {
    // Checked again, since `began` on an earlier recogniser may have failed this one.
    if (terminal(*r)) continue;  // an earlier one of the batch made it give up
    withArena(*r, [&] { r->touchesMoved(groups.touches[r.get()], event); });
  }
  deliverToViews(moved, TouchPhase::Moved, event);
}

void TouchDispatcher::touchesEnded(const std::vector<int>& ids, double timestamp) {
  TouchList ended;
  for (int id : ids) {
    auto t = touch(id);
    if (!t) continue;
    t->m_phase = TouchPhase::Ended;
    t->m_timestamp = timestamp;
    ended.push_back(t);
  }
  if (ended.empty()) return;
  const Event event = makeEvent(timestamp);
  Groups groups;
  // Every recogniser still tracking the touch lets go of it, even a finished one; only those
  // attached, enabled and not finished are told.
  for (auto& t : ended)
    for (auto& w : t->m_recognizers)
      if (auto r = w.lock(); r && tracks(*r, t)) groups.add(r, t);
  for (auto& r : groups.order) {
    const auto& list = groups.touches[r.get()];
    if (r->m_view && r->m_enabled && !terminal(*r)) withArena(*r, [&] { r->touchesEnded(list, event); });
    // When this batch lifts all of `r`'s remaining touches, the centroid is kept before they are
    // removed. Example: two tracked touches both lifting gives 2 <= 2.
    if (r->m_touches.size() <= list.size()) r->m_last_location = r->centroid();
    std::erase_if(r->m_touches, [&](auto& x) { return std::find(list.begin(), list.end(), x) != list.end(); });
  }
  deliverToViews(ended, TouchPhase::Ended, event);
  // The last finger of the batch sets the history used for the next tap count.
  for (auto& t : ended) {
    m_last_up_location = t->m_location;
    m_last_up_time = timestamp;
    m_last_tap_count = t->m_tap_count;
    std::erase(m_touches, t);
  }
  finishRecognizers();
}

// Unlike a lift, a cancel leaves the tap history unchanged.
void TouchDispatcher::touchesCancelled(const std::vector<int>& ids, double timestamp) {
  TouchList cancelled;
  for (int id : ids) {
    auto t = touch(id);
    if (!t) continue;
    t->m_phase = TouchPhase::Cancelled;
    t->m_timestamp = timestamp;
    cancelled.push_back(t);
  }
  if (cancelled.empty()) return;
  const Event event = makeEvent(timestamp);
  Groups groups;
  for (auto& t : cancelled)
    for (auto& w : t->m_recognizers)
      if (auto r = w.lock(); r && tracks(*r, t)) groups.add(r, t);
  for (auto& r : groups.order) {
    const auto& list = groups.touches[r.get()];
    if (r->m_view && r->m_enabled && !terminal(*r)) withArena(*r, [&] { r->touchesCancelled(list, event); });
    std::erase_if(r->m_touches, [&](auto& x) { return std::find(list.begin(), list.end(), x) != list.end(); });
  }
  deliverToViews(cancelled, TouchPhase::Cancelled, event);
  for (auto& t : cancelled) std::erase(m_touches, t);
  finishRecognizers();
}

void TouchDispatcher::cancelAllTouches() {
  if (m_touches.empty()) return;
  std::vector<int> ids;
  // The cancel is stamped with the latest time any finger last reported.
  double latest = 0;
  for (const auto& t : m_touches) {
    ids.push_back(t->identifier());
    latest = std::max(latest, t->timestamp());
  }
  touchesCancelled(ids, latest);
}

// Lets recognisers act on time alone, then settles those left with no touches.
void TouchDispatcher::tick(double now) {
  for (auto& r : liveRecognizers())
    if (r->m_view && r->m_enabled && !terminal(*r)) withArena(*r, [&] { r->tick(now); });
  finishRecognizers();
}

}  // namespace ui
