/*
 * Tests the point-motion tool, which drags one end point of a picked wall: set_wall picks the
 * wall, begin takes the point, change moves it and says whether the move was taken, valid says
 * whether the current position leaves the plan valid, and end or cancel finish the drag. A dropped
 * point whose position is refused or invalid goes back, and cancel restores the saved bytes and
 * undo history. A kept move adds exactly one undo state and an "end" event. While dragged, a
 * point's magnet layers are {4} instead of {3}.
 */
#include <gtest/gtest.h>

#include "Model/Magnets/MagnetObject.h"
#include "ToolsFixture.h"

using modeltest::Near;
using modeltest::plan_faults;
using modeltest::saved_bytes;
using modeltest::ToolsTest;

namespace {

class PointMotionTest : public ToolsTest {
 protected:
  // The tool works on the fixture's plan; each test picks its wall with set_wall before begin.
  vault::PointMotion tool{plan};
};

}  // namespace

TEST_F(PointMotionTest, CornerTooCloseToAWallEndIsRefusedOutwardsIsTakenAndUndoes) {
  draw_square_with_tool();
  const std::size_t before = undo_states();
  vault::HWall* east = wall_between({4, 0}, {4, 4});
  tool.set_wall(east);
  ASSERT_TRUE(tool.begin(point_at({4, 4})));
  // The corner would land 0.3 from (4, 0), the east wall's other end, so the move is refused and
  // the corner stays.
  EXPECT_FALSE(tool.change({4.0f, 0.3f}));
  EXPECT_TRUE(point_at({4, 4}));
  EXPECT_TRUE(tool.end());
  EXPECT_TRUE(wall_between({4, 0}, {4, 4}));
  EXPECT_FALSE(plan.edit_is_open());
  // A drag that moved nothing closes its edit without adding an undo state.
  EXPECT_EQ(undo_states(), before);

  // The wall is picked again before the second drag.
  tool.set_wall(wall_between({4, 0}, {4, 4}));
  vault::HPoint* corner = point_at({4, 4});
  ASSERT_TRUE(tool.begin(corner));
  EXPECT_EQ(corner->state(), Selection::kSelected);
  EXPECT_EQ(corner->magnet()->layers(), std::set<int>{4});
  EXPECT_TRUE(tool.change({4.5f, 4.0f}));
  EXPECT_TRUE(tool.change({5.0f, 4.0f}));
  EXPECT_TRUE(tool.valid());
  EXPECT_TRUE(tool.end());
  EXPECT_EQ(corner->state(), Selection::kNone);
  EXPECT_EQ(corner->magnet()->layers(), std::set<int>{3});
  EXPECT_TRUE(wall_between({4, 0}, {5, 4}));
  EXPECT_TRUE(wall_between({5, 4}, {0, 4}));
  ASSERT_EQ(plan.rooms().size(), 1u);
  // 14.0625 = 3.75², the inner area of the 4-by-4 square with 0.25 walls; moving the corner out
  // must grow it.
  EXPECT_GT(room(0)->area(), 14.0625f);
  EXPECT_EQ(plan_faults(plan), "");
  EXPECT_FALSE(plan.edit_is_open());
  // Two taken changes in one drag make a single undo state.
  EXPECT_EQ(undo_states(), before + 1);
  EXPECT_EQ(last_event().tool, "PointMotion");
  EXPECT_EQ(last_event().state, "end");

  undo();
  EXPECT_TRUE(point_at({4, 4}));
  EXPECT_FALSE(point_at({5, 4}));
  EXPECT_FLOAT_EQ(room(0)->area(), 14.0625f);
}

TEST_F(PointMotionTest, CancelGivesThePlanBackAndLeavesTheHistoryAsItWas) {
  struct Case {
    const char* name;
    std::vector<glm::vec2> touches;
  };
  const Case cases[] = {
      {"outwards", {{4.5f, 4.2f}, {5, 4.5f}}},
      {"across the room, shown invalid", {{3, 3}, {-1, 2}}},
      {"onto another point", {{5, 4}, {6, 4}}},
      {"refused near a wall end, then taken", {{4, 0.3f}, {4.2f, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plan.clear_model();
    draw_square_with_tool();
    // The extra wall gives the point (6, 4) that the "onto another point" case drops onto.
    draw_with_tool({6, 4}, {8, 4});
    const std::size_t before = undo_states();
    const std::string bytes = saved_bytes(plan);
    vault::HWall* east = wall_between({4, 0}, {4, 4});
    tool.set_wall(east);
    vault::HPoint* corner = point_at({4, 4});
    ASSERT_TRUE(tool.begin(corner));
    for (const glm::vec2& p : c.touches) tool.change(p);
    // After cancel, the bytes, the undo count, the picked wall and the corner object itself must
    // all be as before the drag.
    EXPECT_TRUE(tool.cancel(*catalogue));
    EXPECT_EQ(saved_bytes(plan), bytes);
    EXPECT_EQ(undo_states(), before);
    EXPECT_FALSE(plan.edit_is_open());
    EXPECT_EQ(last_event().state, "cancel");
    EXPECT_EQ(tool.picked_wall(), east);
    ASSERT_EQ(point_at({4, 4}), corner);
    EXPECT_EQ(corner->magnet()->layers(), std::set<int>{3});
    EXPECT_EQ(plan_faults(plan), "");
  }
}

TEST_F(PointMotionTest, PositionOnAnotherWallOfTheRoomIsRefused) {
  draw_square_with_tool();
  tool.set_wall(wall_between({4, 0}, {4, 4}));
  tool.begin(point_at({4, 4}));
  // (0, 2) lies on the west wall of the same room, so precheck refuses it; (0.5, 2) does not touch
  // it.
  EXPECT_FALSE(tool.precheck({0, 2}));  // on the west wall
  EXPECT_TRUE(tool.precheck({0.5f, 2}));
  tool.end();
  EXPECT_FALSE(plan.edit_is_open());
}

TEST_F(PointMotionTest, CrossingPositionIsShownInvalidAndTheDropGoesBack) {
  draw_square_with_tool();
  const std::size_t before = undo_states();
  vault::HWall* east = wall_between({4, 0}, {4, 4});
  tool.set_wall(east);
  tool.begin(point_at({4, 4}));
  // change takes the position even though it is invalid; valid then reports false and marks the
  // wall and room kInvalid.
  EXPECT_TRUE(tool.change({-1, 2}));  // the east wall now crosses the west one
  EXPECT_FALSE(tool.valid());
  EXPECT_EQ(east->state(), Selection::kInvalid);
  EXPECT_EQ(room(0)->state(), Selection::kInvalid);
  EXPECT_TRUE(tool.end());
  EXPECT_TRUE(wall_between({4, 0}, {4, 4}));
  // The drop goes back, the wall returns to kSelected, the room's mark clears, and no undo state
  // is added.
  EXPECT_EQ(east->state(), Selection::kSelected);
  EXPECT_EQ(room(0)->state(), Selection::kNone);
  EXPECT_EQ(last_event().state, "end");
  EXPECT_EQ(plan_faults(plan), "");
  EXPECT_FALSE(plan.edit_is_open());
  EXPECT_EQ(undo_states(), before);
}

TEST_F(PointMotionTest, InvalidDropGoesBackEvenWhenTheStartFailsThePrecheck) {
  // With no wall picked and a start wall 0.3 long, precheck already fails at the start.
  wall({0, 0}, {0.3f, 0});  // already shorter than 0.5
  wall({0.3f, 0}, {0.3f, 3});
  wall({1, -1}, {1, 1});
  tool.begin(point_at({0.3f, 0}));
  EXPECT_FALSE(tool.precheck({0.3f, 0}));
  EXPECT_TRUE(tool.change({2, 0}));  // crosses the wall at x = 1
  EXPECT_FALSE(tool.valid());
  // end reports false because no wall was picked, yet the crossing drop still goes back.
  EXPECT_FALSE(tool.end());  // no wall picked
  EXPECT_TRUE(wall_between({0, 0}, {0.3f, 0}));
  EXPECT_TRUE(wall_between({0.3f, 0}, {0.3f, 3}));
  EXPECT_EQ(plan.walls().size(), 3u);
  EXPECT_EQ(plan_faults(plan), "");
  EXPECT_FALSE(plan.edit_is_open());
}

TEST_F(PointMotionTest, PointDroppedOnAnotherPointMergesWithIt) {
  wall({0, 0}, {2, 0});
  wall({3, 0}, {3, 2});
  vault::HWall* picked = wall_between({0, 0}, {2, 0});
  tool.set_wall(picked);
  // The end at (2, 0) is dropped on (3, 2), the end of the other wall, and the two points merge: 4
  // points become 3.
  tool.begin(point_at({2, 0}));
  EXPECT_TRUE(tool.change({3, 2}));
  EXPECT_TRUE(tool.end());
  EXPECT_EQ(plan.points().size(), 3u);
  vault::HPoint* joint = point_at({3, 2});
  ASSERT_TRUE(joint);
  EXPECT_EQ(joint->wall_set().size(), 2u);
  EXPECT_EQ(plan_faults(plan), "");
  EXPECT_FALSE(plan.edit_is_open());
}

TEST_F(PointMotionTest, EndWithoutADragTouchesNoOneElsesEdit) {
  draw_with_tool({0, 0}, {4, 0});
  // begin refuses a null point, so no drag is open.
  EXPECT_FALSE(tool.begin(nullptr));
  plan.begin_edit_of_kind(vault::UndoRedo::kFurnishings);
  // end returns true and leaves open the furnishings edit that another caller started; cancel_edit
  // closes it.
  EXPECT_TRUE(tool.end());
  EXPECT_TRUE(plan.edit_is_open());
  plan.cancel_edit();
}

TEST_F(PointMotionTest, WallLaidAlongAnotherIsInvalidAndTheDropGoesBack) {
  wall({1, 0}, {2, -1});
  wall({1, 1}, {1, 3});
  tool.set_wall(wall_between({1, 0}, {2, -1}));
  tool.begin(point_at({2, -1}));
  // The picked wall would run from (1, 0) to (1, 1.5), overlapping the other wall between y = 1
  // and y = 1.5.
  EXPECT_TRUE(tool.change({1, 1.5f}));  // along the other wall from y = 1 to 1.5
  EXPECT_FALSE(tool.valid());
  EXPECT_TRUE(tool.end());
  EXPECT_TRUE(wall_between({1, 0}, {2, -1}));
  EXPECT_TRUE(wall_between({1, 1}, {1, 3}));
  EXPECT_EQ(plan.walls().size(), 2u);
  EXPECT_FALSE(plan.edit_is_open());
}
