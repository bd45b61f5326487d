#pragma once
// Drives whole gestures through a touch dispatcher with a clock of its own,
// for tests and scripted input: taps, pans, pinches and long presses.
#include <optional>

#include "Platform/ui/TouchDispatcher.h"

namespace ui {

class TouchDriver {
 public:
  // Events are one sixtieth of a second apart.
  static constexpr double step = 1.0 / 60.0;
  // Fingers of a several-finger gesture stand this far apart.
  static constexpr double fingerSpacing = 20;

  explicit TouchDriver(TouchDispatcher& dispatcher, double start_time = 1000.0);
  // The application's dispatcher.
  TouchDriver();

  double now() const { return m_now; }
  // Lets time pass (the dispatcher is told).
  void advance(double seconds);

  // Single fingers, at the current time; the driver does not advance.
  void down(int id, Point p, std::optional<Point> hit = std::nullopt);
  void move(int id, Point p);
  void up(int id);

  void tap(Point p, int fingers = 1, int taps = 1);
  // Moves in `steps` equal steps and lifts at `to`.
  void pan(Point from, Point to, int steps = 10, int fingers = 1);
  // Two fingers on a horizontal line through the centre.
  void pinch(Point center, double from_distance, double to_distance, int steps = 10);
  // Holds for `duration`, optionally moving to `to` on the way, then lifts.
  void longPress(Point p, double duration, std::optional<Point> to = std::nullopt, int steps = 10);

 private:
  std::vector<TouchInput> fingers(Point center, int count, Point hit) const;
  TouchDispatcher& m_dispatcher;
  double m_now;
};

}  // namespace ui
