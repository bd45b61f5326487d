/*
 * Drives the room-move tool through whole drags and checks what it leaves behind. Walls,
 * furnishings and ids travel with the room. A move onto a neighbour, or one that half-covers a
 * free wall, is rolled back. A shared wall is split off and then merged again. Cancel or a null
 * room leaves the plan and history as they were.
 */
#include <gtest/gtest.h>

#include "Model/Magnets/MagnetObject.h"
#include "ToolsFixture.h"

using modeltest::Near;
using modeltest::plan_faults;
using modeltest::saved_bytes;
using modeltest::ToolsTest;

namespace {

class RoomMotionTest : public ToolsTest {
 protected:
  // The room-move operator: each step is the finger's movement since the
  // last step plus the snapper's correction of the moved corners.
  bool drag_room(vault::HRoom* room, const std::vector<glm::vec2>& touches, bool cancel = false) {
    vault::RoomMotion tool(plan);
    // Snapping during the drag sees only layer 3; reset_active_layers afterwards hands the snapper
    // back its idle set.
    snapper().clear_active_layers();
    snapper().activate_layer(3);
    glm::vec2 noted(0.0f);
    tool.begin(room);
    for (const glm::vec2& touch : touches) {
      // d is taken from where the room really sits, so the last snap correction is not added
      // twice. E.g. touch (2,0) corrected by (0.1,0) leaves noted at (2.1,0), and the next touch
      // (3,0) gives d = (0.9,0).
      const glm::vec2 d = touch - noted;
      std::vector<glm::vec2> corners;
      tool.moved_points(d, corners);
      glm::vec2 correction(0.0f);
      snapper().snap_room(corners, correction);
      tool.change(d + correction);
      noted = touch + correction;
      states.push_back(room->state());
    }
    const bool result = cancel ? tool.cancel(*catalogue) : tool.end();
    snapper().reset_active_layers();
    return result;
  }

  // Four walls counter-clockwise from low through (high.x, low.y), each starting where the last
  // ended, so they close into a room.
  void draw_box(glm::vec2 low, glm::vec2 high) {
    draw_with_tool(low, {high.x, low.y});
    draw_with_tool({high.x, low.y}, high);
    draw_with_tool(high, {low.x, high.y});
    draw_with_tool({low.x, high.y}, low);
  }

  vault::HRoom* room_holding(glm::vec2 p) const {
    for (const auto& r : plan.rooms())
      if (vault::outline_contains(r->outline(), p, false)) return r.get();
    return nullptr;
  }

  // Room state after each step of every drag in a test; it is never cleared, so a second drag
  // appends. In these cases 1 goes with a position that is kept and 2 with an overlap.
  std::vector<int> states;
};

}  // namespace

TEST_F(RoomMotionTest, RoomMovesWithItsFreeWallsAndFurnishingsAndUndoesAsAWhole) {
  draw_square_with_tool();
  draw_with_tool({1, 1}, {2, 1});  // a free wall inside
  vault::HFurnishing* table =
      plan.create_furnishing(record(modeltest::kTableId), {2.5f, 2.5f, 0.0f}, 0.0f, "");
  ASSERT_TRUE(table);
  const std::string table_id = table->id();
  const std::string room_id = room(0)->id();
  const std::size_t before = undo_states();

  // Four 2.5 m steps carry the room from x 0..4 to 10..14, and the free wall and the table move
  // the same 10 m.
  EXPECT_TRUE(drag_room(room(0), {{2.5f, 0}, {5, 0}, {7.5f, 0}, {10, 0}}));
  EXPECT_EQ(states, (std::vector<int>{1, 1, 1, 1}));
  ASSERT_EQ(plan.rooms().size(), 1u);
  EXPECT_EQ(room(0)->id(), room_id);
  EXPECT_FLOAT_EQ(room(0)->area(), 14.0625f);
  for (auto [a, b] : {std::pair<glm::vec2, glm::vec2>{{10, 0}, {14, 0}},
                      {{14, 0}, {14, 4}},
                      {{14, 4}, {10, 4}},
                      {{10, 4}, {10, 0}},
                      {{11, 1}, {12, 1}}})
    EXPECT_TRUE(wall_between(a, b)) << a.x << "," << a.y;
  EXPECT_EQ(plan.walls().size(), 5u);
  EXPECT_EQ(table->position(), glm::vec3(12.5f, 2.5f, 0.0f));
  EXPECT_EQ(plan_faults(plan), "");
  EXPECT_FALSE(plan.edit_is_open());
  // The whole drag is a single undo step, so one undo restores every wall, the table and their
  // ids.
  EXPECT_EQ(undo_states(), before + 1);
  EXPECT_EQ(last_states(1), std::vector<std::string>{"RoomMotion:end"});
  // Every corner is in the engine's point set again, on its usual layer.
  for (const vault::HPoint* p : plan.points()) EXPECT_EQ(p->magnet()->layers(), std::set<int>{3});

  undo();
  ASSERT_EQ(plan.rooms().size(), 1u);
  EXPECT_EQ(room(0)->id(), room_id);
  EXPECT_TRUE(wall_between({0, 0}, {4, 0}));
  EXPECT_TRUE(wall_between({1, 1}, {2, 1}));
  ASSERT_EQ(plan.furnishings().size(), 1u);
  EXPECT_EQ(plan.furnishings()[0]->id(), table_id);
  EXPECT_EQ(plan.furnishings()[0]->position(), glm::vec3(2.5f, 2.5f, 0.0f));
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(RoomMotionTest, DroppedOnANeighbourTheRoomGoesBackWithItsFurnishings) {
  draw_box({0, 0}, {4, 4});
  draw_box({6, 0}, {10, 4});
  vault::HFurnishing* lamp =
      plan.create_furnishing(record(modeltest::kTableId), {1.5f, 1.5f, 0.7f}, 0.0f, "");
  vault::HRoom* moved = room_holding({1, 1});
  ASSERT_TRUE(moved);
  // At +1 the room spans x 1..5, short of the neighbour at 6; at +3 it spans 3..7 and overlaps, so
  // end puts the room and the lamp back at their start.
  EXPECT_TRUE(drag_room(moved, {{1, 0}, {3, 0}}));
  EXPECT_EQ(states, (std::vector<int>{1, 2}));
  EXPECT_EQ(moved->state(), 1);
  EXPECT_TRUE(wall_between({0, 0}, {4, 0}));
  EXPECT_TRUE(wall_between({6, 0}, {10, 0}));
  EXPECT_EQ(lamp->position(), glm::vec3(1.5f, 1.5f, 0.7f));
  EXPECT_EQ(plan.rooms().size(), 2u);
  EXPECT_EQ(plan_faults(plan), "");
  EXPECT_FALSE(plan.edit_is_open());
}

TEST_F(RoomMotionTest, FreeWallHalfInsideIsInvalidWhollyInsideIsFine) {
  draw_box({0, 0}, {4, 4});
  draw_with_tool({5, 1}, {7, 1});
  vault::HRoom* moved = room(0);
  // At +2 the room spans x 2..6 and the free wall from 5 to 7 pokes out (state 2); at +3.5 it
  // spans 3.5..7.5 and holds the whole wall (state 1), so that position is kept.
  EXPECT_TRUE(drag_room(moved, {{2, 0}, {3.5f, 0}}));
  EXPECT_EQ(states, (std::vector<int>{2, 1}));
  EXPECT_TRUE(wall_between({3.5f, 0}, {7.5f, 0}));
  EXPECT_TRUE(wall_between({5, 1}, {7, 1}));
  EXPECT_EQ(plan_faults(plan), "");
  EXPECT_FALSE(plan.edit_is_open());
}

TEST_F(RoomMotionTest, SharedWallIsDuplicatedAwayAndMergedBackInPlace) {
  draw_box({0, 0}, {4, 4});
  draw_box({4, 0}, {8, 4});
  ASSERT_EQ(plan.rooms().size(), 2u);
  const std::size_t walls = plan.walls().size();
  vault::HRoom* west = room_holding({1, 1});
  vault::HRoom* east = room_holding({5, 1});
  // The west room's east side goes to x = 2 while the east room keeps a wall at x = 4, so the
  // shared wall was copied.
  EXPECT_TRUE(drag_room(west, {{-2, 0}}));
  EXPECT_EQ(plan.rooms().size(), 2u);
  EXPECT_TRUE(wall_between({2, 0}, {2, 4}));
  EXPECT_TRUE(wall_between({4, 0}, {4, 4}));
  EXPECT_FLOAT_EQ(east->area(), 14.0625f);
  EXPECT_EQ(plan_faults(plan), "");

  // A new drag starts noted at zero, so +2 returns the room to x 0..4; the original wall count
  // shows the copy was merged.
  EXPECT_TRUE(drag_room(west, {{2, 0}}));
  EXPECT_EQ(plan.walls().size(), walls);
  EXPECT_EQ(plan.rooms().size(), 2u);
  EXPECT_EQ(plan_faults(plan), "");
  EXPECT_FALSE(plan.edit_is_open());
}

TEST_F(RoomMotionTest, CancelGivesThePlanBackAndLeavesTheHistoryAsItWas) {
  struct Case {
    const char* name;
    std::vector<std::pair<glm::vec2, glm::vec2>> boxes;
    std::vector<glm::vec2> touches;
  };
  // Three cancel paths: a plain move, a move that split a shared wall, and a move ending on a
  // neighbour; (3,3) lies in the first box each time.
  const Case cases[] = {
      {"alone", {{{0, 0}, {4, 4}}}, {{1, 0}, {2, 0.5f}}},
      {"away from the neighbour it shares a wall with", {{{0, 0}, {4, 4}}, {{4, 0}, {8, 4}}},
       {{-2, 0}}},
      {"onto a neighbour", {{{0, 0}, {4, 4}}, {{6, 0}, {10, 4}}}, {{1, 0}, {3, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plan.clear_model();
    for (const auto& [low, high] : c.boxes) draw_box(low, high);
    draw_with_tool({1, 1}, {2, 1});  // a free wall inside
    plan.create_furnishing(record(modeltest::kTableId), {2.5f, 2.5f, 0.7f}, 0.0f, "");
    const std::size_t before = undo_states();
    const std::string bytes = saved_bytes(plan);
    EXPECT_TRUE(drag_room(room_holding({3, 3}), c.touches, true));
    EXPECT_EQ(saved_bytes(plan), bytes);
    EXPECT_EQ(undo_states(), before);
    EXPECT_FALSE(plan.edit_is_open());
    EXPECT_EQ(last_states(1), std::vector<std::string>{"RoomMotion:cancel"});
    EXPECT_EQ(plan_faults(plan), "");
    for (const vault::HPoint* p : plan.points()) EXPECT_EQ(p->magnet()->layers(), std::set<int>{3});
  }
}

TEST_F(RoomMotionTest, WithoutARoomNothingHappens) {
  vault::RoomMotion idle(plan);
  std::vector<glm::vec2> corners;
  // With a null room every call fails and no edit is opened on the plan.
  EXPECT_FALSE(idle.begin(nullptr));
  EXPECT_FALSE(idle.moved_points({1, 0}, corners));
  EXPECT_FALSE(idle.change({1, 0}));
  EXPECT_FALSE(idle.end());
  EXPECT_FALSE(plan.edit_is_open());
}

TEST_F(RoomMotionTest, RoomDroppedExactlyOnAnotherGoesBack) {
  draw_box({0, 0}, {4, 4});
  draw_box({6, 0}, {10, 4});
  vault::HRoom* moved = room_holding({1, 1});
  // One +6 step lands exactly on the neighbour (state 2); eight walls afterwards means the
  // coinciding walls were not merged.
  EXPECT_TRUE(drag_room(moved, {{6, 0}}));
  EXPECT_EQ(states, std::vector<int>{2});
  EXPECT_TRUE(wall_between({0, 0}, {4, 0}));
  EXPECT_EQ(plan.rooms().size(), 2u);
  EXPECT_EQ(plan.walls().size(), 8u);
  EXPECT_EQ(plan_faults(plan), "");
}
