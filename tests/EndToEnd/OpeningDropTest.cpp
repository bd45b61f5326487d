// Doors and windows dragged from the catalogue into the real application: a
// window carried over a wall that holds a door and released where it has no
// room is not placed, the user is told why, and the saved plan keeps every
// opening on its wall's axis.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EndToEnd/SessionTest.h"
#include "GeneratedInterface/Plan.pb.h"

namespace {

using namespace std::chrono_literals;
using e2e::Region;

// How far an opening stands from its wall's axis, in metres; -1 for no wall.
double offAxis(const protocol::Plan& plan, const protocol::HOpening& opening) {
  for (const auto& wall : plan.hwalls()) {
    if (wall.id() != opening.on_wall_id()) continue;
    const double ax = wall.front_hpoint().point().x(), ay = wall.front_hpoint().point().y();
    const double dx = wall.back_hpoint().point().x() - ax, dy = wall.back_hpoint().point().y() - ay;
    const double length = std::hypot(dx, dy);
    return std::abs((opening.position().x() - ax) * dy - (opening.position().y() - ay) * dx) / length;
  }
  return -1;
}

class OpeningDrop : public e2e::SessionTest {
 protected:
  // An item of the catalogue's tab, lifted straight up out of the strip (a
  // sideways start would scroll it) to (x, 580).
  void lift(e2e::Application& app, int tabX, int x) {
    clickAndSettle(app, tabX, 591, "catalogue_tab");
    ASSERT_TRUE(app.moveTo(x, 670));
    ASSERT_TRUE(app.xdotool({"mousedown", "1"}));
    for (int i = 1; i <= 6; ++i) ASSERT_TRUE(app.moveTo(x, 670 - 15 * i));
  }
};

TEST_F(OpeningDrop, AWindowCarriedOverAWallAndReleasedWhereItHasNoRoomIsNotPlacedAndTheUserIsTold) {
  e2e::Application app(display);
  firstLaunch(app);
  // Two walls of about 2.8 m across the new plan: the top one and, lower,
  // a partition.
  ASSERT_TRUE(click(app, 88, 44));
  waitForSettled(app, e2e::kDrawing, "walls_drawing");
  ASSERT_TRUE(app.drag(152, 150, 872, 150, 12));
  ASSERT_TRUE(app.drag(152, 420, 872, 420, 12));
  ASSERT_TRUE(click(app, 88, 44));
  waitForSettled(app, e2e::kDrawing, "walls_drawn", false);

  // The double door (the doors' second item) on the partition, towards its
  // right end: the white of its opening shows in the wall's hatching.
  const Region strip{0, 640, 1024, 40, 219, 212, 196, 14, 4000};
  ASSERT_TRUE(clickUntil(app, 980, 120, strip, "furniture_browser"));
  int x = 235, y = 580;
  lift(app, 481, x);
  carry(app, x, y, 680, 420, "door_on_the_partition");
  ASSERT_TRUE(app.xdotool({"mouseup", "1"}));
  waitForSettled(app, Region{650, 393, 60, 12, 255, 255, 255, 10, 500}, "door_placed");

  // The window (the windows' third item) carried up over the partition,
  // where it shows in the wall, on to the top wall 0.2 m from its right
  // end, where it has no room.
  x = 357, y = 580;
  lift(app, 579, x);
  carry(app, x, y, 380, 420, "window_over_the_partition");
  waitFor(app, Region{350, 393, 60, 12, 255, 255, 255, 10, 500}, "window_in_the_partition");
  carry(app, x, y, 821, 150, "window_by_the_corner");
  ASSERT_TRUE(app.xdotool({"mouseup", "1"}));
  waitForSettled(app, e2e::kAlertBox, "told_why");
  ASSERT_TRUE(app.xdotool({"key", "--window", std::to_string(app.window()), "Return"}));
  waitFor(app, e2e::kAlertBox, "message_closed", false);
  quit(app);

  const auto plan = e2e::savedPlan(app.documents() / "New plan.tsy");
  ASSERT_TRUE(plan.has_value());
  ASSERT_EQ(plan->hwalls_size(), 2) << plan->DebugString();
  ASSERT_EQ(plan->hopenings_size(), 1) << "only the door\n" << plan->DebugString();
  const double off = offAxis(*plan, plan->hopenings(0));
  EXPECT_GE(off, 0.0);
  EXPECT_LT(off, 1e-3) << plan->DebugString();
}

}  // namespace
