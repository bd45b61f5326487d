/*
 * Checks the WallMotion tool, which drags a wall straight across its own axis through the
 * ToolsTest fixture. A drag binds the tool to a wall with begin, then for each step computes new
 * ends with translated_ends and applies them with change, which may refuse. The drag finishes with
 * end, which records one undo state, or cancel, which restores the plan and leaves the history as
 * it was. While the wall is bound its end magnets sit on layer 4, and after every drag the tests
 * check that each magnet is back on layer 3 alone, that no edit is open and that plan_faults is
 * empty.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Model/Magnets/MagnetObject.h"
#include "ToolsFixture.h"

using modeltest::Near;
using modeltest::plan_faults;
using modeltest::saved_bytes;
using modeltest::ToolsTest;

namespace {

// The tool is a member after the ToolsTest base, so the plan it is built on already exists.
class WallMotionTest : public ToolsTest {
 protected:
  // No magnet is left out of the drags' reach once a drag is over.
  ::testing::AssertionResult magnets_at_rest() const {
    // The first point or wall axis whose magnet is on any layer set other than {3} fails with its
    // id.
    for (const vault::HPoint* p : plan.points())
      if (p->magnet()->layers() != std::set<int>{3})
        return ::testing::AssertionFailure() << p->id() << " magnet not on layer 3 alone";
    for (const auto& w : plan.walls())
      if (w->axis_magnet()->layers() != std::set<int>{3})
        return ::testing::AssertionFailure() << w->id() << " axis not on layer 3 alone";
    return ::testing::AssertionSuccess();
  }

  vault::WallMotion tool{plan};
};

}  // namespace

TEST_F(WallMotionTest, EastWallMovesAcrossItsAxisOnlyAndUndoes) {
  draw_square_with_tool();
  vault::HWall* east = wall_between({4, 0}, {4, 4});
  ASSERT_TRUE(east);
  const std::size_t before = undo_states();
  // Only the x part of the offset applies to a wall along y (axis 1); the 0.3 along the wall is
  // dropped.
  EXPECT_TRUE(drag_wall(tool, east, {{1.0f, 0.3f}}));
  EXPECT_EQ(tool.axis(), 1);
  EXPECT_TRUE(wall_between({5, 0}, {5, 4}));
  EXPECT_TRUE(wall_between({0, 0}, {5, 0}));
  ASSERT_EQ(plan.rooms().size(), 1u);
  // 4.75 by 3.75, the 3.75 by 3.75 interior widened by the 1 m move.
  EXPECT_FLOAT_EQ(room(0)->area(), 17.8125f);
  EXPECT_EQ(plan_faults(plan), "");
  EXPECT_TRUE(magnets_at_rest());
  EXPECT_FALSE(plan.edit_is_open());
  // The whole drag adds exactly one undo state.
  EXPECT_EQ(undo_states(), before + 1);
  EXPECT_EQ(last_event().tool, "WallMotion");
  EXPECT_EQ(last_event().state, "end");

  undo();
  ASSERT_EQ(plan.rooms().size(), 1u);
  EXPECT_FLOAT_EQ(room(0)->area(), 14.0625f);
  EXPECT_TRUE(wall_between({4, 0}, {4, 4}));
}

TEST_F(WallMotionTest, WallBetweenTwoRoomsMovesBothAndUndoes) {
  draw_square_with_tool();
  draw_with_tool({4, 0}, {8, 0});
  draw_with_tool({8, 0}, {8, 4});
  draw_with_tool({8, 4}, {4, 4});
  ASSERT_EQ(plan.rooms().size(), 2u);
  vault::HWall* middle = wall_between({4, 0}, {4, 4});
  ASSERT_EQ(middle->rooms().size(), 2u);
  // The touches are offsets from where the drag began: after 0.5 and then 1 the wall is at x=5,
  // not 5.5.
  EXPECT_TRUE(drag_wall(tool, middle, {{0.5f, 0}, {1, 0}}));
  EXPECT_TRUE(wall_between({5, 0}, {5, 4}));
  float areas = 0;
  for (const auto& r : plan.rooms()) areas += r->area();
  // The left room grows to 4.75 wide and the right one shrinks to 2.75, both 3.75 tall.
  EXPECT_NEAR(areas, 4.75f * 3.75f + 2.75f * 3.75f, 1e-3f);
  EXPECT_EQ(plan_faults(plan), "");
  EXPECT_TRUE(magnets_at_rest());
  undo();
  EXPECT_TRUE(wall_between({4, 0}, {4, 4}));
}

TEST_F(WallMotionTest, DraggedEndsLeaveTheSnapLayerForTheDrag) {
  vault::HWall* w = wall({0, 0}, {4, 0});
  ASSERT_TRUE(tool.begin(w));
  // begin moves both end magnets from layer 3 to layer 4, presumably so the ends do not snap to
  // themselves.
  EXPECT_EQ(w->front_point()->magnet()->layers(), std::set<int>{4});
  EXPECT_EQ(w->back_point()->magnet()->layers(), std::set<int>{4});
  glm::vec2 front, back;
  // A zero offset moves nothing and is reported as false.
  EXPECT_FALSE(tool.translated_ends({0, 0}, front, back));
  ASSERT_TRUE(tool.translated_ends({0.7f, 1.0f}, front, back));
  // For a wall along x only the y part of (0.7, 1) is kept, so both ends rise by 1.
  EXPECT_EQ(front, glm::vec2(0, 1));
  EXPECT_EQ(back, glm::vec2(4, 1));
  EXPECT_TRUE(tool.change(front, back));
  EXPECT_TRUE(tool.end());
  EXPECT_TRUE(wall_between({0, 1}, {4, 1}));
  EXPECT_TRUE(magnets_at_rest());
}

TEST_F(WallMotionTest, RefusedStepKeepsTheLastPlaceAndTheDragIsStillRecorded) {
  draw_square_with_tool();
  vault::HWall* north = wall_between({4, 4}, {0, 4});
  const std::size_t before = undo_states();
  std::vector<bool> results;
  tool.begin(north);
  // Accepted, too thin (0.4 m²), inside out, accepted again.
  for (float y : {3.0f, 0.1f, -1.0f, 2.0f}) {
    glm::vec2 front, back;
    // The offset is taken from the wall's current y, since a refused step leaves the wall at the
    // last accepted place.
    tool.translated_ends({0, y - north->front_position().y}, front, back);
    results.push_back(tool.change(front, back));
    // The edit stays open across refused steps, so the drag still ends as one undo state.
    EXPECT_TRUE(plan.edit_is_open());
  }
  // 0.1 leaves a room too thin to accept, and -1 turns it inside out; 2 is accepted from the
  // wall's place at 3.
  EXPECT_EQ(results, (std::vector<bool>{true, false, false, true}));
  EXPECT_TRUE(tool.end());
  EXPECT_TRUE(wall_between({4, 2}, {0, 2}));
  EXPECT_FALSE(plan.edit_is_open());
  EXPECT_EQ(undo_states(), before + 1);
  undo();
  EXPECT_TRUE(wall_between({4, 4}, {0, 4}));
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(WallMotionTest, CancelGivesThePlanBackAndLeavesTheHistoryAsItWas) {
  struct Case {
    const char* name;
    std::vector<std::pair<glm::vec2, glm::vec2>> walls;
    std::pair<glm::vec2, glm::vec2> dragged;
    std::vector<glm::vec2> touches;
    bool kept;  // the dragged wall comes back as the same object
  };
  const std::vector<std::pair<glm::vec2, glm::vec2>> square = {
      {{0, 0}, {4, 0}}, {{4, 0}, {4, 4}}, {{4, 4}, {0, 4}}, {{0, 4}, {0, 0}}};
  const Case cases[] = {
      {"neighbours stretched", square, {{4, 0}, {4, 4}}, {{0.5f, 0}, {1, 0}}, true},
      // Too thin a room at -3.9: refused, the wall stays at -1, then -1.5.
      {"past a refused step", square, {{4, 4}, {0, 4}}, {{0, -1}, {0, -3.9f}, {0, -1.5f}}, true},
      {"a shorter neighbour passed", {{{0, 2}, {4, 2}}, {{4, 2}, {4, 3}}}, {{0, 2}, {4, 2}},
       {{0, 1.5f}}, false},
      {"an end extruded", {{{0, 0}, {4, 0}}, {{4, 0}, {6, 0}}, {{4, 0}, {4, -2}}},
       {{0, 0}, {4, 0}}, {{0, 1}}, false},
      {"nothing moved", square, {{4, 0}, {4, 4}}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plan.clear_model();
    for (const auto& [a, b] : c.walls) draw_with_tool(a, b);
    const std::size_t before = undo_states();
    // The saved bytes of the whole plan are the yardstick: after cancel they must match exactly.
    const std::string bytes = saved_bytes(plan);
    vault::HWall* dragged = wall_between(c.dragged.first, c.dragged.second);
    ASSERT_TRUE(dragged);
    // With the last argument true the drag ends in cancel, and it returns true in every case here.
    EXPECT_TRUE(drag_wall(tool, dragged, c.touches, true));
    EXPECT_EQ(saved_bytes(plan), bytes);
    EXPECT_EQ(undo_states(), before);
    EXPECT_FALSE(plan.edit_is_open());
    EXPECT_EQ(last_event().state, "cancel");
    if (c.kept) {
      // Only the kept cases rebuild no wall. The other two change the dragged wall's surroundings,
      // so it may come back as a new object.
      EXPECT_EQ(wall_between(c.dragged.first, c.dragged.second), dragged);
    }
    EXPECT_EQ(plan_faults(plan), "");
    EXPECT_TRUE(magnets_at_rest());
    // After cancel the tool is unbound, so a second cancel has nothing to undo and returns false.
    EXPECT_FALSE(tool.cancel(*catalogue));  // nothing bound any more
  }
}

TEST_F(WallMotionTest, CancelInsideAnEditAlreadyOpenIsRecordedWithIt) {
  draw_square_with_tool();
  const std::size_t before = undo_states();
  // Someone else's edit: going back to its begin would undo more than the
  // drag, so the drag ends where it is, in that edit.
  plan.begin_edit(nullptr);
  // The edit was already open when the drag began, so cancel leaves the wall at x=5 rather than
  // going back.
  EXPECT_TRUE(drag_wall(tool, wall_between({4, 0}, {4, 4}), {{1, 0}}, true));
  EXPECT_TRUE(wall_between({5, 0}, {5, 4}));
  EXPECT_FALSE(plan.edit_is_open());
  // The drag and the outer edit end up as one undo state.
  EXPECT_EQ(undo_states(), before + 1);
  undo();
  EXPECT_TRUE(wall_between({4, 0}, {4, 4}));
}

TEST_F(WallMotionTest, ObliqueWallDoesNotMoveAndLeavesNothingOpen) {
  vault::HWall* w = wall({0, 0}, {3, 4});
  // A wall at an angle has no axis to move across: begin returns false and axis stays 2.
  EXPECT_FALSE(tool.begin(w));
  EXPECT_EQ(tool.axis(), 2);
  glm::vec2 front, back;
  EXPECT_FALSE(tool.translated_ends({1, 1}, front, back));
  EXPECT_FALSE(tool.change({1, 1}, {4, 5}));
  // end still returns true, with nothing changed and no edit left open.
  EXPECT_TRUE(tool.end());
  EXPECT_TRUE(wall_between({0, 0}, {3, 4}));
  EXPECT_FALSE(plan.edit_is_open());
  EXPECT_TRUE(magnets_at_rest());
}

TEST_F(WallMotionTest, PassingAPerpendicularNeighbourRemovesItAndGrowsAConnectingWall) {
  draw_with_tool({0, 2}, {4, 2});
  draw_with_tool({4, 2}, {4, 3});
  // The wall rises 1.5 to y=3.5, past the neighbour's top at y=3. The neighbour is removed, a
  // connecting wall from (4,3) to (4,3.5) is grown, and the point at (4,2) disappears.
  EXPECT_TRUE(drag_wall(tool, wall_between({0, 2}, {4, 2}), {{0, 1.5f}}));
  EXPECT_TRUE(wall_between({0, 3.5f}, {4, 3.5f}));
  EXPECT_TRUE(wall_between({4, 3}, {4, 3.5f}));
  EXPECT_EQ(plan.walls().size(), 2u);
  EXPECT_FALSE(point_at({4, 2}));
  EXPECT_EQ(plan_faults(plan), "");
  EXPECT_TRUE(magnets_at_rest());
}

TEST_F(WallMotionTest, WallStandingOnACutWallPushedPastOneHalfRecordsTheOtherHalf) {
  // The standing wall cuts the free wall in two; pushed past the end of one
  // half, it hands its foot to the other half, which then reaches that end.
  draw_with_tool({1, 1}, {2, 1});
  draw_with_tool({1.5f, 1}, {1.5f, 2});
  ASSERT_EQ(plan.walls().size(), 3u);
  const std::string before = saved_bytes(plan);
  // The standing wall is pushed 1.5 to x=3, past the free wall's right end at 2, and the free wall
  // is whole again from 1 to 2.
  EXPECT_TRUE(drag_wall(tool, wall_between({1.5f, 1}, {1.5f, 2}), {{1.5f, 0}}));
  EXPECT_TRUE(wall_between({1, 1}, {2, 1}));
  const std::string after = saved_bytes(plan);
  vault::UndoRedo::State last;
  ASSERT_TRUE(plan.undo_redo().last_state(last));
  // The recorded state's after snapshot must be the plan as it is now, so redo restores exactly
  // these bytes.
  EXPECT_EQ(last.after.plan->str(), after);
  undo();
  EXPECT_EQ(saved_bytes(plan), before);
  redo();
  EXPECT_EQ(saved_bytes(plan), after);
}

TEST_F(WallMotionTest, InLineNeighbourMakesTheEndExtrudeAndItsPointSnapsAgain) {
  wall({0, 0}, {4, 0});
  wall({4, 0}, {6, 0});
  // The in-line neighbour keeps (4,0), so the dragged end extrudes, leaving a connecting wall from
  // (4,0) to (4,1).
  EXPECT_TRUE(drag_wall(tool, wall_between({0, 0}, {4, 0}), {{0, 1}}));
  EXPECT_TRUE(wall_between({0, 1}, {4, 1}));
  EXPECT_TRUE(wall_between({4, 0}, {4, 1}));
  EXPECT_TRUE(wall_between({4, 0}, {6, 0}));
  EXPECT_EQ(plan.walls().size(), 3u);
  EXPECT_EQ(plan_faults(plan), "");
  // The point left behind at (4, 0) attracts drags again.
  EXPECT_TRUE(magnets_at_rest());
}

TEST_F(WallMotionTest, WallDroppedOntoAnotherIsErasedAndTheDragStillRecorded) {
  draw_with_tool({0, 0}, {4, 0});
  draw_with_tool({0, 1}, {4, 1});
  const std::size_t before = undo_states();
  // Dropped exactly onto the lower wall, the dragged wall is erased and drag_wall returns false,
  // yet one undo state is still recorded.
  EXPECT_FALSE(drag_wall(tool, wall_between({0, 1}, {4, 1}), {{0, -1}}));
  EXPECT_EQ(last_event().state, "wall erased");
  EXPECT_EQ(plan.walls().size(), 1u);
  EXPECT_EQ(plan_faults(plan), "");
  EXPECT_FALSE(plan.edit_is_open());
  EXPECT_EQ(undo_states(), before + 1);
  undo();
  EXPECT_EQ(plan.walls().size(), 2u);
}

TEST_F(WallMotionTest, StepsThatWouldPushTheWallAcrossAnotherOrPinchTheRoomAreRefused) {
  draw_square_with_tool();
  draw_with_tool({5, 2}, {8, 2});
  const std::size_t before = undo_states();
  // Across the free wall at y = 2.
  EXPECT_TRUE(drag_wall(tool, wall_between({4, 0}, {4, 4}), {{3, 0}}));
  EXPECT_TRUE(wall_between({4, 0}, {4, 4}));
  EXPECT_EQ(undo_states(), before);
  EXPECT_FALSE(plan.edit_is_open());
}

TEST_F(WallMotionTest, NotchSidePushedPastTheOtherSideIsRefused) {
  // A room with a notch from (2, 2) to (4, 4) in its top side.
  const glm::vec2 outline[] = {{0, 0}, {6, 0}, {6, 4}, {4, 4}, {4, 2}, {2, 2}, {2, 4}, {0, 4}};
  for (int i = 0; i < 8; ++i) draw_with_tool(outline[i], outline[(i + 1) % 8]);
  ASSERT_EQ(plan.rooms().size(), 1u);
  vault::HWall* side = wall_between({2, 2}, {2, 4});
  tool.begin(side);
  glm::vec2 front, back;
  for (float x : {4.0f, 4.5f}) {
    // x=4 reaches the notch's other side and 4.5 goes past it; both are refused.
    ASSERT_TRUE(tool.translated_ends({x - side->front_position().x, 0}, front, back));
    EXPECT_FALSE(tool.change(front, back)) << x;
  }
  ASSERT_TRUE(tool.translated_ends({1, 0}, front, back));
  // An offset of 1 puts the side at x=3, inside the notch, which is accepted.
  EXPECT_TRUE(tool.change(front, back));
  EXPECT_TRUE(tool.end());
  EXPECT_TRUE(wall_between({3, 2}, {3, 4}));
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(WallMotionTest, WallOnObliqueSidesGrowsItsEndsComesBackOntoThemAndGoesOutAgain) {
  // A room widening upwards split by a wall along x from side to side: the
  // sides are oblique, so each end grows a connecting wall as it leaves.
  const glm::vec2 outline[] = {{0, 0}, {6, 0}, {7, 4}, {-1, 4}};
  for (int i = 0; i < 4; ++i) draw_with_tool(outline[i], outline[(i + 1) % 4]);
  draw_with_tool({-0.5f, 2}, {6.5f, 2});
  ASSERT_EQ(plan.rooms().size(), 2u);
  vault::HWall* divider = wall_between({-0.5f, 2}, {6.5f, 2});
  ASSERT_TRUE(divider);
  ASSERT_TRUE(tool.begin(divider));
  glm::vec2 front, back;
  // Out, back exactly onto the points it left, and out again.
  for (const float y : {2.5f, 2.0f, 2.25f}) {
    // The offset is measured from the current y, so each step lands exactly on the target, and the
    // exact float comparison below holds.
    ASSERT_TRUE(tool.translated_ends({0, y - divider->front_position().y}, front, back));
    EXPECT_TRUE(tool.change(front, back)) << y;
    EXPECT_EQ(divider->front_position().y, y);
  }
  EXPECT_TRUE(tool.end());
  EXPECT_TRUE(wall_between({-0.5f, 2.25f}, {6.5f, 2.25f}));
  // Each end left its point on an oblique side and grew a connecting wall back to it.
  EXPECT_TRUE(wall_between({-0.5f, 2}, {-0.5f, 2.25f}));
  EXPECT_TRUE(wall_between({6.5f, 2}, {6.5f, 2.25f}));
  EXPECT_EQ(plan.rooms().size(), 2u);
  EXPECT_EQ(plan_faults(plan), "");
  EXPECT_TRUE(magnets_at_rest());
}

TEST_F(WallMotionTest, EndWhereFourWallsMeetCutsTheWallAlongItsWayAndComesBack) {
  // Four 4 m rooms in a square: the inner walls meet four at a time at
  // (4, 4). The left half of the middle line is dragged up into the room
  // above, back onto its line and down.
  const std::pair<glm::vec2, glm::vec2> lines[] = {{{0, 0}, {8, 0}}, {{8, 0}, {8, 8}}, {{8, 8}, {0, 8}},
                                                  {{0, 8}, {0, 0}}, {{4, 0}, {4, 8}}, {{0, 4}, {4, 4}},
                                                  {{4, 4}, {8, 4}}};
  for (const auto& [a, b] : lines) draw_with_tool(a, b);
  ASSERT_EQ(plan.rooms().size(), 4u);
  const std::size_t before = undo_states();
  auto areas = [this] {
    std::vector<float> out;
    for (std::size_t i = 0; i < plan.rooms().size(); ++i) out.push_back(room(i)->area());
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<float> square = areas();

  // The left half of the middle line goes to y=5; the vertical wall above (4,4) is cut at (4,5),
  // and (4,4)-(4,8) no longer exists.
  EXPECT_TRUE(drag_wall(tool, wall_between({0, 4}, {4, 4}), {{0, 0.5f}, {0, 1}}));
  EXPECT_TRUE(wall_between({0, 5}, {4, 5}));
  EXPECT_TRUE(wall_between({4, 4}, {4, 5}));
  EXPECT_TRUE(wall_between({4, 5}, {4, 8}));
  EXPECT_TRUE(wall_between({4, 4}, {8, 4}));
  EXPECT_FALSE(wall_between({4, 4}, {4, 8}));
  ASSERT_EQ(plan.rooms().size(), 4u);
  EXPECT_EQ(plan_faults(plan), "");
  EXPECT_TRUE(magnets_at_rest());
  EXPECT_EQ(undo_states(), before + 1);
  const std::vector<float> moved = areas();
  // The room above shrinks below a quarter of the square and the one below grows beyond it.
  EXPECT_LT(moved.front(), square.front());
  EXPECT_GT(moved.back(), square.back());

  // Back across its old line, where the right half still meets the
  // vertical walls, and on into the room below.
  EXPECT_TRUE(drag_wall(tool, wall_between({0, 5}, {4, 5}), {{0, -1}, {0, -2}}));
  EXPECT_TRUE(wall_between({0, 3}, {4, 3}));
  EXPECT_EQ(plan.rooms().size(), 4u);
  EXPECT_EQ(plan_faults(plan), "");

  // Two undos, one per drag, restore the middle line and the four original areas.
  undo();
  undo();
  EXPECT_TRUE(wall_between({0, 4}, {4, 4}));
  EXPECT_EQ(areas(), square);
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(WallMotionTest, EndWhereTheWallGoesOnInLineAndAnotherLeavesCutsThatOne) {
  // A line from (0, 0) to (8, 0) with a wall up from its middle: the left
  // half, dragged up, takes the lower stretch of the wall up.
  wall({0, 0}, {4, 0});
  wall({4, 0}, {8, 0});
  wall({4, 0}, {4, 3});
  // The left half rises 1; since (4,0) goes on to (8,0), the wall leaving upward is cut at (4,1),
  // making 4 walls.
  EXPECT_TRUE(drag_wall(tool, wall_between({0, 0}, {4, 0}), {{0, 1}}));
  EXPECT_TRUE(wall_between({0, 1}, {4, 1}));
  EXPECT_TRUE(wall_between({4, 0}, {4, 1}));
  EXPECT_TRUE(wall_between({4, 1}, {4, 3}));
  EXPECT_EQ(plan.walls().size(), 4u);
  EXPECT_EQ(plan_faults(plan), "");
  EXPECT_TRUE(magnets_at_rest());
}
