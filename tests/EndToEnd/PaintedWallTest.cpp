// A wall painted in the 3D view, then cut by a wall drawn across the room
// in the plan: both pieces keep the paint, on the screen and in the saved
// plan; and halves of a wall merged again keep the paint of either.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EndToEnd/SessionTest.h"
#include "GeneratedInterface/Plan.pb.h"

namespace {

using namespace std::chrono_literals;
using e2e::Region;
using PaintedWallEndToEnd = e2e::SessionTest;

TEST_F(PaintedWallEndToEnd, AWallDrawnAcrossTheRoomLeavesBothPiecesOfThePaintedWallPainted) {
  ASSERT_TRUE(e2e::resourceImage("GUI_BTN_wall").valid() && e2e::resourceImage("GUI_BTN_paint").valid());
  e2e::Application app(display);
  firstLaunch(app);
  ASSERT_NO_FATAL_FAILURE(drawRoom(app));
  ASSERT_NO_FATAL_FAILURE(openTexturesInsideTheRoom(app));
  ASSERT_NO_FATAL_FAILURE(paintTheFarWall(app));

  // Back in the plan, at rest: drawn while the camera still blends, the
  // wall would follow the moving view, not the plan as it will lie.
  ASSERT_NO_FATAL_FAILURE(switchView(app, false, "back_in_the_plan"));
  // A wall from the middle of the near wall to the middle of the painted one.
  ASSERT_TRUE(click(app, e2e::kWallButtonX, e2e::kWallButtonY));
  waitForSettled(app, e2e::kDrawing, "drawing_across");
  const int middle = (kRoomLeft + kRoomRight) / 2;
  ASSERT_TRUE(app.drag(middle, kRoomBottom, middle, kRoomTop, 12));
  ASSERT_TRUE(click(app, e2e::kWallButtonX, e2e::kWallButtonY));
  // The new wall parts the room's parquet in the middle.
  waitForSettled(app, Region{middle - 4, 300, 8, 150, 176, 124, 68, 28, 600}, "wall_drawn_across", false);
  waitForSettled(app, e2e::kDrawing, "drawing_across_left", false);

  // In 3D again (the paint button back), the far wall shows its tiles
  // either side of the new wall; the tolerance tells them from parquet.
  ASSERT_NO_FATAL_FAILURE(switchView(app, true, "back_in_3d_buttons"));
  const Region leftPiece{290, 150, 150, 60, 170, 80, 50, 35, 2500};
  const Region rightPiece{570, 150, 150, 60, 170, 80, 50, 35, 2500};
  const platform::Image view = app.screenshotWhenSettled(
      [&](const platform::Image& shot) { return shows(shot, leftPiece) && shows(shot, rightPiece); });
  EXPECT_TRUE(shows(view, leftPiece)) << "the piece left of the new wall";
  EXPECT_TRUE(shows(view, rightPiece)) << "the piece right of the new wall";
  if (HasFailure() || std::getenv("TESSARY_E2E_KEEP"))
    std::printf("screenshot back_in_3d kept in %s\n", app.keep(view, "back_in_3d").c_str());
  quit(app);

  const auto saved = e2e::savedPlan(app.documents() / "New plan.tsy");
  ASSERT_TRUE(saved.has_value());
  ASSERT_EQ(saved->hrooms_size(), 2) << app.log();
  int painted = 0;
  for (const auto& wall : saved->hwalls()) painted += paintedWith(wall.hmaterials(), "tile_terracotta") > 0;
  EXPECT_EQ(painted, 2) << "the pieces of the painted wall lost its paint";
}

// A wall from the middle of the room's far wall into the room parts the
// far wall in two halves; the right one painted in 3D, the partition
// deleted in the plan: the halves become one wall, painted all along, on the
// screen and in the saved plan.
TEST_F(PaintedWallEndToEnd, DeletingAPartitionLeavesTheMergedWallWithThePaintOfTheHalfPainted) {
  ASSERT_TRUE(e2e::resourceImage("GUI_BTN_wall").valid() && e2e::resourceImage("GUI_BTN_paint").valid());
  e2e::Application app(display);
  firstLaunch(app);
  ASSERT_NO_FATAL_FAILURE(drawRoom(app));

  const int middle = (kRoomLeft + kRoomRight) / 2;
  const int partitionEnd = (kRoomTop + kRoomBottom) / 2;
  // The partition parts the room's parquet where it stands.
  const Region partition{middle - 4, kRoomTop + 60, 8, 150, 176, 124, 68, 28, 600};
  ASSERT_TRUE(click(app, e2e::kWallButtonX, e2e::kWallButtonY));
  waitForSettled(app, e2e::kDrawing, "drawing_partition");
  ASSERT_TRUE(app.drag(middle, kRoomTop, middle, partitionEnd, 12));
  ASSERT_TRUE(click(app, e2e::kWallButtonX, e2e::kWallButtonY));
  waitForSettled(app, partition, "partition_drawn", false);
  waitForSettled(app, e2e::kDrawing, "drawing_partition_left", false);

  ASSERT_NO_FATAL_FAILURE(openTexturesInsideTheRoom(app));
  // The tiles dragged to the far wall right of the partition.
  ASSERT_TRUE(dragOutOfBrowser(app, 230, 670, 762, 270));
  const Region leftHalf{290, 150, 150, 60, 170, 80, 50, 35, 2500};
  const Region rightHalf{570, 150, 150, 60, 170, 80, 50, 35, 2500};
  const platform::Image painted = waitForSettled(app, rightHalf, "right_half_painted");
  EXPECT_FALSE(shows(painted, leftHalf)) << "the paint went beyond the right half";

  // In the plan, the partition clicked, then Delete.
  ASSERT_NO_FATAL_FAILURE(switchView(app, false, "partition_in_the_plan"));
  const Region selected{middle - 12, kRoomTop + 60, 24, 150, 235, 165, 115, 45, 600};
  ASSERT_TRUE(click(app, middle, (kRoomTop + partitionEnd) / 2));
  waitForSettled(app, selected, "partition_selected");
  ASSERT_TRUE(app.xdotool({"key", "Delete"}));
  waitForSettled(app, partition, "partition_deleted");

  // The far wall, one wall again, shows the tiles either side of where the
  // partition stood.
  ASSERT_NO_FATAL_FAILURE(switchView(app, true, "merged_in_3d"));
  const platform::Image view = app.screenshotWhenSettled(
      [&](const platform::Image& shot) { return shows(shot, leftHalf) && shows(shot, rightHalf); });
  EXPECT_TRUE(shows(view, leftHalf)) << "left of where the partition stood";
  EXPECT_TRUE(shows(view, rightHalf)) << "right of where the partition stood";
  if (HasFailure() || std::getenv("TESSARY_E2E_KEEP"))
    std::printf("screenshot merged_in_3d kept in %s\n", app.keep(view, "merged_in_3d").c_str());
  quit(app);

  const auto saved = e2e::savedPlan(app.documents() / "New plan.tsy");
  ASSERT_TRUE(saved.has_value());
  ASSERT_EQ(saved->hrooms_size(), 1) << app.log();
  ASSERT_EQ(saved->hwalls_size(), 4) << "the far wall's halves were not merged";
  int walls = 0;
  for (const auto& wall : saved->hwalls()) walls += paintedWith(wall.hmaterials(), "tile_terracotta") > 0;
  EXPECT_EQ(walls, 1) << "the merged wall lost the paint of its right half";
}

}  // namespace
