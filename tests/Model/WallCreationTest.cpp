/*
 * Tests for the wall-drawing tool and for the checks that decide whether a drawn wall is valid. A
 * gesture is begin, any number of change calls, then end or cancel. Begin opens an edit on the
 * plan and change moves a temporary wall that the plan does not hold. End either inserts the wall
 * as one undo state or drops it with an "invalid" event, and closes the edit either way.
 * draw_with_tool runs a whole gesture, and undo_states, last_event and last_states read back what
 * the plan recorded.
 */
#include <gtest/gtest.h>

#include "Model/Magnets/MagnetScene.h"
#include "Model/Magnets/MagnetObject.h"
#include "Model/Tools/WallValidity.h"
#include "ToolsFixture.h"

using modeltest::Near;
using modeltest::plan_faults;
using modeltest::ToolsTest;

namespace {

class WallCreationTest : public ToolsTest {};

}  // namespace

// A tap is begin then end with no change. End still returns true, but it closes the edit without
// adding walls, points or an undo state, and it leaves the tool unstarted.
TEST_F(WallCreationTest, TapInsertsNothingAndLeavesUndoAlone) {
  vault::WallCreation tool(plan);
  EXPECT_FALSE(tool.change({1, 1}));  // before any begin
  ASSERT_TRUE(tool.begin({1, 1}));
  EXPECT_TRUE(plan.edit_is_open());
  EXPECT_TRUE(tool.end());
  EXPECT_TRUE(plan.walls().empty());
  EXPECT_TRUE(plan.points().empty());
  EXPECT_EQ(undo_states(), 0u);
  EXPECT_FALSE(plan.edit_is_open());
  EXPECT_FALSE(tool.started());
}

// 0.08 by 0.05 is too short along both axes, so it is dropped with an "invalid" event and no undo
// state. 0.05 by 0.2 is kept because its y extent alone is long enough.
TEST_F(WallCreationTest, ShortOnBothAxesIsDroppedOneLongAxisIsEnough) {
  EXPECT_TRUE(draw_with_tool({0, 0}, {0.08f, 0.05f}));
  EXPECT_TRUE(plan.walls().empty());
  EXPECT_EQ(last_event().state, "invalid");
  EXPECT_FALSE(plan.edit_is_open());
  EXPECT_EQ(undo_states(), 0u);

  EXPECT_TRUE(draw_with_tool({0, 0}, {0.05f, 0.2f}));
  ASSERT_EQ(plan.walls().size(), 1u);
  EXPECT_TRUE(wall_between({0, 0}, {0.05f, 0.2f}));
  EXPECT_EQ(undo_states(), 1u);
  EXPECT_FALSE(plan.edit_is_open());
}

// The existing wall runs along x = 2 from y = -1 to 1. A temporary wall ending at (1, 0) stops
// short of it, one ending at (4, 0) crosses it, and one ending at (1.5, 0) stops short again, so
// the state shown follows the current end. Ending at (4, 0) drops the drawing and adds no undo
// state.
TEST_F(WallCreationTest, CrossingWallIsShownInvalidWhileDrawnAndDropped) {
  draw_with_tool({2, -1}, {2, 1});
  const std::size_t states = undo_states();
  vault::WallCreation tool(plan);
  tool.begin({0, 0});
  tool.change({1, 0});
  ASSERT_TRUE(tool.temporary_wall());
  EXPECT_EQ(tool.temporary_wall()->state(), Selection::kNone);
  // The drawing is not part of the plan.
  EXPECT_EQ(plan.walls().size(), 1u);
  EXPECT_EQ(plan.points().size(), 2u);
  tool.change({4, 0});
  EXPECT_EQ(tool.temporary_wall()->state(), Selection::kInvalid);
  // The state shown is the one of the wall where it now stands.
  tool.change({1.5f, 0});
  EXPECT_EQ(tool.temporary_wall()->state(), Selection::kNone);
  tool.change({4, 0});
  EXPECT_TRUE(tool.end());
  EXPECT_EQ(plan.walls().size(), 1u);
  EXPECT_FALSE(tool.temporary_wall());
  EXPECT_EQ(last_event().state, "invalid");
  EXPECT_EQ(undo_states(), states);
  EXPECT_FALSE(plan.edit_is_open());
}

// 14.0625 is 3.75 by 3.75 of floor inside 4 m axes. Only the fourth wall closes the loop, each
// wall is its own undo state, and one undo removes the fourth wall together with the room.
TEST_F(WallCreationTest, SquareMakesOneRoomAtTheFourthWallAndUndoesWallByWall) {
  draw_with_tool({0, 0}, {4, 0});
  draw_with_tool({4, 0}, {4, 4});
  draw_with_tool({4, 4}, {0, 4});
  EXPECT_TRUE(plan.rooms().empty());
  EXPECT_TRUE(draw_with_tool({0, 4}, {0, 0}));
  ASSERT_EQ(plan.rooms().size(), 1u);
  EXPECT_FLOAT_EQ(room(0)->area(), 14.0625f);
  EXPECT_EQ(plan.walls().size(), 4u);
  EXPECT_EQ(plan_faults(plan), "");
  EXPECT_EQ(undo_states(), 4u);
  EXPECT_FALSE(plan.edit_is_open());
  const auto states = last_states(4);
  EXPECT_EQ(states, (std::vector<std::string>{"WallCreation:begin", "WallCreation:end",
                                              "WallCreation:Creation end",
                                              "WallCreation:Cleaning end"}));
  undo();
  EXPECT_TRUE(plan.rooms().empty());
  EXPECT_EQ(plan.walls().size(), 3u);
}

// A wall drawn on from the end of another in the same line is joined to it. The shared point at
// (4, 0) goes, and only the two outer ends remain.
TEST_F(WallCreationTest, CollinearContinuationBecomesOneWall) {
  draw_with_tool({0, 0}, {4, 0});
  draw_with_tool({4, 0}, {6, 0});
  ASSERT_EQ(plan.walls().size(), 1u);
  EXPECT_TRUE(wall_between({0, 0}, {6, 0}));
  EXPECT_EQ(plan.points().size(), 2u);
  EXPECT_EQ(plan_faults(plan), "");
}

// The wall that absorbs the new one may be the one whose front moves: its
// door must stay where it stands in the plan, through a save and a load too.
TEST_F(WallCreationTest, CollinearContinuationLeavesTheDoorWhereItWas) {
  // Each case draws the door's wall, then a wall in line with it, and gives joined_a and joined_b
  // as the ends of the single wall expected afterwards. The four cases join at either end of the
  // door's wall, with that wall drawn in either direction.
  struct Case {
    glm::vec2 door_wall_front, door_wall_back, drawn_front, drawn_back, joined_a, joined_b;
  };
  const Case cases[] = {
      {{4, 0}, {6, 0}, {0, 0}, {4, 0}, {0, 0}, {6, 0}},
      {{6, 0}, {4, 0}, {0, 0}, {4, 0}, {0, 0}, {6, 0}},
      {{4, 0}, {6, 0}, {6, 0}, {9, 0}, {4, 0}, {9, 0}},
      {{6, 0}, {4, 0}, {9, 0}, {6, 0}, {4, 0}, {9, 0}},
  };
  for (const Case& c : cases) {
    plan.clear_model();
    ASSERT_TRUE(draw_with_tool(c.door_wall_front, c.door_wall_back));
    ASSERT_NE(plan.create_opening(record(modeltest::kDoorId), {5, 0}, plan.walls()[0].get(), "",
                                  {1, 1, 1}),
              nullptr);
    ASSERT_TRUE(draw_with_tool(c.drawn_front, c.drawn_back));
    ASSERT_EQ(plan.walls().size(), 1u);
    ASSERT_TRUE(wall_between(c.joined_a, c.joined_b));
    ASSERT_EQ(plan.openings().size(), 1u);
    EXPECT_TRUE(Near((*plan.openings().begin())->plan_position(), {5, 0}))
        << c.drawn_front.x << " to " << c.drawn_back.x;

    // The saved plan is loaded into a fresh surveyor with the fixture's catalogue, so the door's
    // position is checked after the round trip too.
    protocol::Plan saved;
    plan.save(saved);
    vault::LandSurveyor reloaded;
    reloaded.load(saved, *catalogue);
    ASSERT_EQ(reloaded.openings().size(), 1u);
    EXPECT_TRUE(Near((*reloaded.openings().begin())->plan_position(), {5, 0}));
  }
}

// While drawing, the start point sits on layers 0 and 4, while the dragged end and the axis sit
// only on layer 4. rfind from position 0 can only match at the start, so it checks an id prefix.
TEST_F(WallCreationTest, TemporaryObjectsSitOnTheDraggedLayerAndTheStartOnLayerZero) {
  vault::WallCreation tool(plan);
  tool.begin({0, 0});
  tool.change({3, 0});
  EXPECT_EQ(tool.start_point()->magnet()->layers(), (std::set<int>{0, 4}));
  EXPECT_EQ(tool.temporary_wall()->back_point()->magnet()->layers(), std::set<int>{4});
  EXPECT_EQ(tool.temporary_wall()->axis_magnet()->layers(), std::set<int>{4});
  EXPECT_EQ(tool.temporary_wall()->id().rfind("TEMP_WALL_", 0), 0u);
  EXPECT_TRUE(tool.cancel());
  EXPECT_FALSE(tool.temporary_wall());
  EXPECT_TRUE(plan.walls().empty());
  EXPECT_FALSE(plan.edit_is_open());
  // A drawing that never ended is dropped by the next one.
  tool.begin({0, 0});
  tool.change({3, 0});
  // A second begin without an end discards the first temporary wall. Only the wall from (0, 1) to
  // (3, 1) is inserted, as one undo state.
  tool.begin({0, 1});
  EXPECT_FALSE(tool.temporary_wall());
  tool.change({3, 1});
  EXPECT_TRUE(tool.end());
  EXPECT_EQ(plan.walls().size(), 1u);
  EXPECT_EQ(undo_states(), 1u);
  EXPECT_FALSE(plan.edit_is_open());
}

// An edit of another kind is already open. A gesture that changed nothing must not close it, so
// the test cancels that edit itself.
TEST_F(WallCreationTest, GestureThatChangedNothingLeavesSomeoneElsesOpenEditAlone) {
  draw_with_tool({0, 0}, {4, 0});
  plan.begin_edit_of_kind(vault::UndoRedo::kFurnishings);
  vault::WallCreation tool(plan);
  tool.begin({1, 1});
  tool.end();
  EXPECT_TRUE(plan.edit_is_open());
  plan.cancel_edit();
}

// For each case, the free function over the crossing wall and the case's wall must agree with the
// plan's own check. The case's wall is deleted afterwards, so later cases do not see it.
TEST(WallValidity, CrossingsCountOnlyBetweenInteriors) {
  testsupport::ModelTestWorld world;
  vault::LandSurveyor plan;
  auto make = [&plan](glm::vec2 a, glm::vec2 b) {
    auto [p, q] = plan.find_or_create_points(a, b);
    return plan.append_wall(std::make_unique<vault::HWall>(p, q, plan));
  };
  vault::HWall* across = make({2, -1}, {2, 1});
  const struct {
    glm::vec2 a, b;
    bool crosses_none;
  } cases[] = {
      {{0, 0}, {4, 0}, false},       // interiors cross
      {{0, 0}, {2, 0}, true},        // ends on the other's interior (T)
      {{2, 1}, {4, 3}, true},        // end to end
      {{2.00005f, 0}, {4, 0}, true},  // within the tolerance of an end
      {{0, 2}, {4, 2}, true},        // apart
      {{2, 0}, {2, 3}, true},        // collinear overlap is not caught here
  };
  for (const auto& c : cases) {
    vault::HWall* w = make(c.a, c.b);
    EXPECT_EQ(vault::wall_crosses_none(*w, {across, w}), c.crosses_none) << c.a.x << "," << c.a.y;
    EXPECT_EQ(plan.wall_crosses_none(*w), c.crosses_none);
    plan.delete_wall(w);
  }
}

// Continuing from (4, 0) to (6, 0) or turning up the y axis does not overlap. Running from (2, 0)
// covers the base between x = 2 and 4, and (0, 9) back to (0, 7) folds onto the first wall.
TEST(WallValidity, ConsecutiveWallsOverlapOnlyWhenFoldedBackInLine) {
  testsupport::ModelTestWorld world;
  vault::LandSurveyor plan;
  auto make = [&plan](glm::vec2 a, glm::vec2 b) {
    auto [p, q] = plan.find_or_create_points(a, b);
    return plan.append_wall(std::make_unique<vault::HWall>(p, q, plan));
  };
  vault::HWall* base = make({0, 0}, {4, 0});
  EXPECT_FALSE(vault::consecutive_walls_overlap({base, make({4, 0}, {6, 0})}));
  EXPECT_TRUE(vault::consecutive_walls_overlap({base, make({2, 0}, {6, 0})}));
  EXPECT_FALSE(vault::consecutive_walls_overlap({base, make({0, 0}, {0, 3})}));
  EXPECT_TRUE(vault::consecutive_walls_overlap({make({0, 5}, {0, 9}), make({0, 9}, {0, 7})}));
}
