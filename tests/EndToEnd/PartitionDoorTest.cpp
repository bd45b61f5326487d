// A door dropped into the partition of a room drawn on the real application:
// the plan goes on drawing the partition as a wall, hatched, between its top
// end and the door, and after an undo and a redo too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "EndToEnd/SessionTest.h"

namespace {

using e2e::Region;

class PartitionDoor : public e2e::SessionTest {};

TEST_F(PartitionDoor, ThePartitionStaysHatchedBetweenItsTopEndAndTheDoor) {
  e2e::Application app(display);
  firstLaunch(app);
  // Out, so that a room of about 4.5 by 3.1 m fits in the view: at rest,
  // the grid's metre lines are 112 points apart.
  const std::string w = std::to_string(app.window());
  ASSERT_TRUE(app.xdotool({"mousemove", "--window", w, "500", "380", "click", "--repeat", "8", "--delay", "100", "5"}));
  auto zoomedOut = [](const platform::Image& image) {
    for (int x : {169, 281, 393})
      if (!e2e::shows(image, Region{x - 1, 540, 3, 100, 118, 152, 189, 20, 80})) return false;
    return true;
  };
  const platform::Image out = app.screenshotWhenSettled(zoomedOut);
  if (!zoomedOut(out)) std::printf("screenshot zoomed_out kept in %s\n", app.keep(out, "zoomed_out").c_str());
  ASSERT_TRUE(zoomedOut(out));

  // The room, then the partition from its top wall down to its bottom one.
  ASSERT_TRUE(click(app, e2e::kWallButtonX, e2e::kWallButtonY));
  waitForSettled(app, e2e::kDrawing, "drawing");
  const int corners[][2] = {{200, 150}, {700, 150}, {700, 500}, {200, 500}, {200, 150}};
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(app.drag(corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1], 12));
  ASSERT_TRUE(app.drag(450, 150, 450, 500, 12));
  ASSERT_TRUE(click(app, e2e::kWallButtonX, e2e::kWallButtonY));
  waitForSettled(app, e2e::kDrawing, "drawing_done", false);

  // The partition's hatching (its paler stripes) above where the door goes
  // and below it; the parquet of the rooms either side.
  const Region above{443, 175, 14, 140, 140, 140, 140, 10, 700};
  const Region below{443, 445, 14, 30, 140, 140, 140, 10, 150};
  const Region parquetAbove{443, 175, 14, 140, 182, 132, 75, 20, 200};
  // The white of the door's opening in the partition.
  const Region door{434, 340, 32, 80, 255, 255, 255, 6, 900};
  waitForSettled(app, above, "partition_drawn");

  const Region strip{0, 640, 1024, 40, 219, 212, 196, 14, 4000};
  ASSERT_TRUE(clickUntil(app, 980, 120, strip, "furniture_browser"));
  // The doors' tab is pale once chosen.
  ASSERT_TRUE(clickUntil(app, 481, 591, Region{430, 580, 30, 20, 236, 231, 218, 10, 300}, "doors_tab"));
  // The first door, lifted out of the strip and dropped on the partition,
  // about 2.05 m below its top end.
  ASSERT_TRUE(dragOutOfBrowser(app, 113, 680, 450, 380));
  waitForSettled(app, door, "door_dropped");

  auto hatchedAroundTheDoor = [&](const std::string& name) {
    const platform::Image shot = app.screenshotWhenSettled([](const platform::Image&) { return true; });
    const bool hatched = e2e::shows(shot, above) && e2e::shows(shot, below) && !e2e::shows(shot, parquetAbove);
    EXPECT_TRUE(e2e::shows(shot, door)) << name;
    EXPECT_TRUE(hatched) << name;
    if (!hatched || std::getenv("TESSARY_E2E_KEEP"))
      std::printf("screenshot %s kept in %s\n", name.c_str(), app.keep(shot, name).c_str());
  };
  hatchedAroundTheDoor("door_in_the_partition");

  // With the catalogue closed, undone, the partition is whole again; redone,
  // the door is back in it.
  ASSERT_TRUE(click(app, 980, 120));
  waitForSettled(app, strip, "furniture_browser_closed", false);
  ASSERT_TRUE(app.xdotool({"key", "--window", w, "ctrl+z"}));
  waitForSettled(app, door, "door_undone", false);
  ASSERT_TRUE(app.xdotool({"key", "--window", w, "ctrl+y"}));
  waitForSettled(app, door, "door_redone");
  hatchedAroundTheDoor("door_redone_in_the_partition");
  quit(app);
}

}  // namespace
