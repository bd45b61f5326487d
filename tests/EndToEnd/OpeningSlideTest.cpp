// A door placed on a wall in the real application, dragged along the wall
// past its end and released there: it stays at the last place where it fits,
// by the end, and the saved plan has it there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EndToEnd/SessionTest.h"
#include "GeneratedInterface/Plan.pb.h"

namespace {

using e2e::Region;

class OpeningSlide : public e2e::SessionTest {};

TEST_F(OpeningSlide, ADoorSlidPastItsWallsEndStaysByTheEnd) {
  e2e::Application app(display);
  firstLaunch(app);
  // One wall of about 2.8 m across the new plan.
  ASSERT_TRUE(click(app, 88, 44));
  waitForSettled(app, e2e::kDrawing, "wall_drawing");
  ASSERT_TRUE(app.drag(152, 150, 872, 150, 12));
  ASSERT_TRUE(click(app, 88, 44));
  waitForSettled(app, e2e::kDrawing, "wall_drawn", false);

  // The door (the doors' first item) dropped about 1 m from the wall's left
  // end.
  const Region strip{0, 640, 1024, 40, 219, 212, 196, 14, 4000};
  ASSERT_TRUE(clickUntil(app, 980, 120, strip, "furniture_browser"));
  // The doors' tab is pale once chosen.
  const Region doorsTab{430, 580, 30, 20, 236, 231, 218, 10, 300};
  clickAndSettle(app, 481, 591, "doors_tab", [&](const platform::Image& image) { return shows(image, doorsTab); });
  int x = 113, y = 670;
  ASSERT_TRUE(app.moveTo(x, y));
  ASSERT_TRUE(app.xdotool({"mousedown", "1"}));
  for (int i = 1; i <= 6; ++i) ASSERT_TRUE(app.moveTo(x, 670 - 15 * i));
  y = 580;
  carry(app, x, y, 410, 150, "door_over_the_wall");
  ASSERT_TRUE(app.xdotool({"mouseup", "1"}));
  // The white of the door's opening in the wall.
  waitForSettled(app, Region{380, 123, 60, 12, 255, 255, 255, 10, 500}, "door_dropped");

  // Selected with a tap, then dragged by its body along the wall to near
  // its right end, past where the door fits but still on the wall (beyond
  // the wall's end would be a release over no wall).
  clickAndSettle(app, x, y, "door_selected");
  ASSERT_TRUE(app.moveTo(x, y));
  ASSERT_TRUE(app.xdotool({"mousedown", "1"}));
  carry(app, x, y, 860, 150, "door_past_the_end");
  ASSERT_TRUE(app.xdotool({"mouseup", "1"}));
  // Released, the program comes to rest: a message would have come up.
  const platform::Image released =
      settledWhen(app, [](const platform::Image&) { return true; }, "door_released");
  EXPECT_FALSE(shows(released, e2e::kAlertBox)) << "a message, as if the door had no room";
  quit(app);

  const auto plan = e2e::savedPlan(app.documents() / "New plan.tsy");
  ASSERT_TRUE(plan.has_value());
  ASSERT_EQ(plan->hwalls_size(), 1) << plan->DebugString();
  ASSERT_EQ(plan->hopenings_size(), 1) << plan->DebugString();
  // The 0.9 m door's centre 0.45 m from the wall's right end, but for the
  // last step of the pointer; it was dropped about 2 m from that end.
  const auto& wall = plan->hwalls(0);
  const auto& a = wall.front_hpoint().point();
  const auto& b = wall.back_hpoint().point();
  const double right_x = std::max(a.x(), b.x()), right_y = a.x() > b.x() ? a.y() : b.y();
  const auto& door = plan->hopenings(0).position();
  const double from_end = std::hypot(door.x() - right_x, door.y() - right_y);
  EXPECT_GT(from_end, 0.45 - 1e-3) << plan->DebugString();
  EXPECT_LT(from_end, 0.7) << "not by the end\n" << plan->DebugString();
}

}  // namespace
