/*
 * Turns gesture requests into timed sequences of began, moved and ended calls on a touch
 * dispatcher, stamping each call with the driver's own clock. The composite gestures advance that
 * clock by multiples of `step` between phases, and each advance also ticks the dispatcher so that
 * time-based handling can progress; the single-finger calls use the current time and leave the
 * clock alone.
 */
#include "Platform/ui/TouchDriver.h"

#include "Platform/ui/Window.h"

namespace ui {

TouchDriver::TouchDriver(TouchDispatcher& dispatcher, double start_time) : m_dispatcher(dispatcher), m_now(start_time) {}

TouchDriver::TouchDriver() : TouchDriver(Application::shared().touchDispatcher()) {}

void TouchDriver::advance(double seconds) {
  m_now += seconds;
  m_dispatcher.tick(m_now);
}

void TouchDriver::down(int id, Point p, std::optional<Point> hit) { m_dispatcher.touchesBegan({{id, p, hit}}, m_now); }

void TouchDriver::move(int id, Point p) { m_dispatcher.touchesMoved({{id, p, std::nullopt}}, m_now); }

void TouchDriver::up(int id) { m_dispatcher.touchesEnded({id}, m_now); }

std::vector<TouchInput> TouchDriver::fingers(Point center, int count, Point hit) const {
  std::vector<TouchInput> out;
  for (int i = 0; i < count; ++i) {
    // Centres the row of fingers on `center`: with count 3 the offsets are -20, 0 and 20; with
    // count 2 they are -10 and 10.
    const double dx = (i - (count - 1) / 2.0) * fingerSpacing;
    // Finger ids start at 1, matching the ids that tap and pan later lift.
    out.push_back({i + 1, {center.x + dx, center.y}, hit});
  }
  return out;
}

void TouchDriver::tap(Point p, int fingers_count, int taps) {
  std::vector<int> ids;
  for (int i = 0; i < fingers_count; ++i) ids.push_back(i + 1);
  for (int t = 0; t < taps; ++t) {
    m_dispatcher.touchesBegan(fingers(p, fingers_count, p), m_now);
    // Each tap holds for four steps and then waits six, so two taps take 20 steps, a third of a
    // second.
    advance(step * 4);
    m_dispatcher.touchesEnded(ids, m_now);
    advance(step * 6);
  }
}

void TouchDriver::pan(Point from, Point to, int steps, int fingers_count) {
  if (steps < 1) steps = 1;
  std::vector<int> ids;
  for (int i = 0; i < fingers_count; ++i) ids.push_back(i + 1);
  m_dispatcher.touchesBegan(fingers(from, fingers_count, from), m_now);
  for (int i = 1; i <= steps; ++i) {
    advance(step);
    // The last step lands exactly on the target.
    const Point p = i == steps ? to : from + (to - from) * (double(i) / steps);
    auto moved = fingers(p, fingers_count, p);
    // Moved touches carry no hit location, as in `move`.
    for (auto& m : moved) m.hitLocation.reset();
    m_dispatcher.touchesMoved(moved, m_now);
  }
  advance(step);
  m_dispatcher.touchesEnded(ids, m_now);
}

void TouchDriver::pinch(Point center, double from_distance, double to_distance, int steps) {
  if (steps < 1) steps = 1;
  auto pair = [&](double d) {
    return std::vector<TouchInput>{{1, {center.x - d / 2, center.y}, center}, {2, {center.x + d / 2, center.y}, center}};
  };
  m_dispatcher.touchesBegan(pair(from_distance), m_now);
  for (int i = 1; i <= steps; ++i) {
    advance(step);
    const double d = i == steps ? to_distance : from_distance + (to_distance - from_distance) * i / steps;
    m_dispatcher.touchesMoved(pair(d), m_now);
  }
  advance(step);
  m_dispatcher.touchesEnded({1, 2}, m_now);
}

void TouchDriver::longPress(Point p, double duration, std::optional<Point> to, int steps) {
  if (steps < 1) steps = 1;
  down(1, p);
  // The whole hold passes with the finger still at `p`; any movement comes only after it.
  advance(duration);
  if (to) {
    for (int i = 1; i <= steps; ++i) {
      advance(step);
      move(1, i == steps ? *to : p + (*to - p) * (double(i) / steps));
    }
  }
  advance(step);
  up(1);
}

}  // namespace ui
