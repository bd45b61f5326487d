// A wall painted in the 3D view, then cut by a wall drawn across the room
// in the plan: both pieces keep the paint, on the screen and in the saved
// plan.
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

}  // namespace
