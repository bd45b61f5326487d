/*
 * Tests for the plan's editing operations: splitting walls, toggling their visibility, removing
 * walls and rooms, merging points, and settling points and walls after a drag. Plans are built
 * with draw, after which closed loops hold rooms, or with wall plus create_room where a test needs
 * an exact loop. box draws a rectangle as four such walls. Most tests finish by checking that
 * plan_faults reports nothing, so each operation must leave walls, points and rooms consistent
 * with one another.
 */
#include <gtest/gtest.h>

#include "PlanFixture.h"

using modeltest::Near;
using modeltest::plan_faults;
using modeltest::PlanTest;
using testsupport::make_record;
using vault::HPoint;
using vault::HRoom;
using vault::HWall;

namespace {

// 90 cm wide doors.
const Object3DMetaData kDoor = make_record(10, "Door", "90x200x10", true, 0.0f);
const Object3DMetaData kChair = make_record(1, "Chair", "50x90x50");

class EditTest : public PlanTest {
 protected:
  // Draws lo to (hi.x, lo.y), then to hi, then to (lo.x, hi.y) and back to lo. The fourth draw
  // closes the loop, so box({0, 0}, {4, 4}) leaves one room with 14.0625 of floor.
  void box(glm::vec2 lo, glm::vec2 hi) {
    draw(lo, {hi.x, lo.y});
    draw({hi.x, lo.y}, hi);
    draw(hi, {lo.x, hi.y});
    draw({lo.x, hi.y}, lo);
  }
  // Compares addresses only, so it can be asked about a wall that a removal has taken out of the
  // plan.
  bool holds(const HWall* w) const {
    return std::any_of(plan.walls().begin(), plan.walls().end(),
                       [w](const auto& held) { return held.get() == w; });
  }
  // A loop repeats its first wall at the end, as the create_room calls below show, so one less
  // than its size counts the room's walls.
  static std::size_t loop_length(const HRoom* r) { return r->wall_loop().size() - 1; }
};

}  // namespace

// ---- Splitting ----

TEST_F(EditTest, SplittingCutsAtTheMiddleAndKeepsWidthHiddenStateAndOpenings) {
  // A 3 m wall is cut at 1.5 m. Each door ends up on the half it stands on, both halves keep the
  // 0.3 width and the hidden state, and the new middle point joins exactly the two halves.
  HWall* w = wall({0, 0}, {3, 0});
  w->set_width(0.3f);
  vault::HOpening* near_front = plan.create_opening(&kDoor, {0.75f, 0}, w, "", {1, 1, 1});
  vault::HOpening* near_back = plan.create_opening(&kDoor, {2.25f, 0}, w, "", {1, 1, 1});
  ASSERT_NE(near_front, nullptr);
  ASSERT_NE(near_back, nullptr);
  w->set_visible(false);

  HWall* second = plan.split_wall(w);
  ASSERT_EQ(plan.walls().size(), 2u);
  HWall* first = wall_between({0, 0}, {1.5f, 0});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, wall_between({1.5f, 0}, {3, 0}));
  EXPECT_EQ(second, plan.walls().back().get());
  for (const HWall* half : {first, second}) {
    EXPECT_FLOAT_EQ(half->width(), 0.3f);
    EXPECT_FALSE(half->is_visible());
  }
  EXPECT_EQ(near_front->wall(), first);
  EXPECT_EQ(near_back->wall(), second);
  EXPECT_EQ(plan.openings().size(), 2u);
  EXPECT_EQ(plan.points().size(), 3u);
  EXPECT_EQ(first->common_point(*second)->wall_set().size(), 2u);
  EXPECT_EQ(plan_faults(plan), "");
}

// The limit is inclusive: 0.4 m comes back unchanged, while 0.5 m is cut into two quarter-metre
// halves.
TEST_F(EditTest, WallsShorterThanHalfAMetreAreNotCut) {
  HWall* short_wall = wall({0, 0}, {0.4f, 0});
  EXPECT_EQ(plan.split_wall(short_wall), short_wall);
  EXPECT_EQ(plan.walls().size(), 1u);
  EXPECT_EQ(plan.points().size(), 2u);

  // Exactly half a metre is cut.
  HWall* half_metre = wall({0, 1}, {0.5f, 1});
  HWall* second = plan.split_wall(half_metre);
  EXPECT_NE(second, half_metre);
  EXPECT_NE(wall_between({0.25f, 1}, {0.5f, 1}), nullptr);

  // Nothing, or a wall of another plan: no wall.
  vault::LandSurveyor other;
  bool resolved = false;
  // A wall held by another plan is rejected, like a null wall, and that plan keeps its wall.
  HWall* foreign = other.add_walls({0, 0}, {4, 0}, resolved).front();
  EXPECT_EQ(plan.split_wall(nullptr), nullptr);
  EXPECT_EQ(plan.split_wall(foreign), nullptr);
  EXPECT_EQ(other.walls().size(), 1u);
}

// The bottom is replaced by two halves, so the loop grows from four to five walls while the floor
// stays the same.
TEST_F(EditTest, SplittingARoomWallKeepsTheRoom) {
  box({0, 0}, {4, 4});
  HWall* bottom = wall_between({0, 0}, {4, 0});
  HWall* second = plan.split_wall(bottom);
  EXPECT_FALSE(holds(bottom));
  ASSERT_EQ(plan.room_count(), 1u);
  EXPECT_EQ(loop_length(room(0)), 5u);
  EXPECT_EQ(second->rooms(), vault::RoomSet{room(0)});
  EXPECT_FLOAT_EQ(room(0)->area(), 14.0625f);
  EXPECT_EQ(plan_faults(plan), "");
}

// ---- Visibility ----

TEST_F(EditTest, TogglingVisibilityFlipsTheWallAndReshapesItsRoom) {
  // toggle_wall_visibility returns the new visibility. A hidden wall's node keeps only a line and
  // the floor grows to its axis; shown again, the wall gets geometry back and the area returns to
  // 14.0625.
  box({0, 0}, {4, 4});
  HWall* left = wall_between({0, 4}, {0, 0});
  EXPECT_FALSE(plan.toggle_wall_visibility(left));
  EXPECT_FALSE(left->is_visible());
  EXPECT_TRUE(node_of(left)->line.has_value());
  // The floor now reaches the hidden wall's axis.
  EXPECT_GT(room(0)->area(), 14.0625f);

  EXPECT_TRUE(plan.toggle_wall_visibility(left));
  EXPECT_TRUE(left->is_visible());
  EXPECT_TRUE(node_of(left)->geometry.has_value());
  EXPECT_FLOAT_EQ(room(0)->area(), 14.0625f);

  EXPECT_FALSE(plan.toggle_wall_visibility(nullptr));
}

// ---- Removing walls ----

TEST_F(EditTest, RemovingTheDividerOfTwoRoomsJoinsThem) {
  // The divider at x = 2 makes two rooms and cuts the top and bottom at x = 2. Removing it joins
  // the rooms into one with the box's full floor, whose loop holds all six remaining walls. The
  // chair is kept.
  box({0, 0}, {4, 4});
  draw({2, 0}, {2, 4});
  ASSERT_EQ(plan.room_count(), 2u);
  HWall* divider = wall_between({2, 0}, {2, 4});
  ASSERT_EQ(divider->rooms().size(), 2u);
  const auto chair = plan.create_furnishing(&kChair, {3, 3, 0}, 0, "");

  EXPECT_TRUE(plan.remove_wall(divider));
  EXPECT_FALSE(holds(divider));
  ASSERT_EQ(plan.room_count(), 1u);
  EXPECT_FLOAT_EQ(room(0)->area(), 14.0625f);
  // Both loops without the divider; nothing else goes.
  EXPECT_EQ(loop_length(room(0)), 6u);
  EXPECT_EQ(plan.walls().size(), 6u);
  for (const auto& w : plan.walls()) EXPECT_EQ(w->rooms(), vault::RoomSet{room(0)});
  EXPECT_EQ(plan.furnishings().size(), 1u);
  EXPECT_EQ(plan.furnishings().front().get(), chair);
  EXPECT_EQ(plan_faults(plan), "");
}

// The boxes share the wall at x = 4, which the spur into the right room cuts at (4, 2). Once the
// upper piece goes and the rooms join, the lower piece and the spur close no loop and bound no
// room.
TEST_F(EditTest, WallsTheJoinedRoomsSharedBesideTheDividerBecomeFree) {
  box({0, 0}, {4, 4});
  box({4, 0}, {8, 4});
  HWall* spur = draw({4, 2}, {6, 2}).front();  // cuts the shared wall in two
  ASSERT_EQ(plan.room_count(), 2u);
  HWall* upper = wall_between({4, 2}, {4, 4});
  HWall* lower = wall_between({4, 0}, {4, 2});
  ASSERT_EQ(upper->rooms().size(), 2u);
  ASSERT_EQ(lower->rooms().size(), 2u);

  EXPECT_TRUE(plan.remove_wall(upper));
  ASSERT_EQ(plan.room_count(), 1u);
  // The lower piece no longer closes anything: it stands free with the spur.
  EXPECT_TRUE(lower->rooms().empty());
  EXPECT_TRUE(spur->rooms().empty());
  EXPECT_EQ(loop_length(room(0)), 6u);
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(EditTest, RoomsThatWouldStillBeDividedAreNotJoined) {
  // The left room touches itself at (1.5, 1.5); the right room shares two
  // walls with it, which meet there. Without the upper one the lower would
  // still run across the joined room, walked twice by its loop. Both ways
  // round: the twice-walked wall may also end up first and last.
  for (const bool lower_first : {false, true}) {
    SCOPED_TRACE(lower_first ? "lower wall first" : "lower wall inside");
    plan.clear_model();
    HWall* a = wall({2, 1}, {2, 0});
    HWall* b = wall({1, 1}, {2, 0});
    HWall* lower = wall({1, 1}, {1.5f, 1.5f});
    HWall* upper = wall({1.5f, 1.5f}, {2, 2});
    HWall* c = wall({2, 2}, {2.25f, 1.75f});
    HWall* d = wall({2.25f, 1.75f}, {1.5f, 1.5f});
    HWall* e = wall({1.5f, 1}, {1.5f, 1.5f});
    HWall* f = wall({2, 1}, {1.5f, 1});
    HWall* g = wall({1, 2}, {2, 2});
    HWall* h = wall({1, 1}, {1, 2});
    // With lower_first set, both loops start at lower, so the wall walked twice is also the first
    // and last of the left loop.
    HRoom* left = lower_first ? plan.create_room({lower, upper, c, d, e, f, a, b, lower})
                              : plan.create_room({a, b, lower, upper, c, d, e, f, a});
    HRoom* right = lower_first ? plan.create_room({lower, upper, g, h, lower})
                               : plan.create_room({g, upper, lower, h, g});
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    const std::vector<HWall*> left_loop = left->wall_loop(), right_loop = right->wall_loop();

    EXPECT_FALSE(plan.remove_wall(upper));
    EXPECT_TRUE(holds(upper));
    EXPECT_EQ(plan.room_count(), 2u);
    EXPECT_EQ(left->wall_loop(), left_loop);
    EXPECT_EQ(right->wall_loop(), right_loop);
    EXPECT_EQ(plan_faults(plan), "");
  }
}

// Removing the top dissolves the only room. The three other walls stay and are all visible,
// including the right wall hidden beforehand, and the chair inside is kept.
TEST_F(EditTest, RemovingASideOfALoneRoomLeavesTheOtherWallsVisible) {
  box({0, 0}, {4, 4});
  HWall* top = wall_between({4, 4}, {0, 4});
  HWall* right = wall_between({4, 0}, {4, 4});
  right->set_visible(false);
  plan.create_furnishing(&kChair, {2, 2, 0}, 0, "");

  EXPECT_TRUE(plan.remove_wall(top));
  EXPECT_EQ(plan.room_count(), 0u);
  EXPECT_EQ(plan.walls().size(), 3u);
  for (const auto& w : plan.walls()) {
    EXPECT_TRUE(w->is_visible());
    EXPECT_TRUE(w->rooms().empty());
  }
  EXPECT_EQ(plan.points().size(), 4u);
  EXPECT_EQ(plan.furnishings().size(), 1u);
  EXPECT_EQ(plan_faults(plan), "");
}

// The stem cuts the bar at (2, 0). Removing it joins the halves back into one wall only when the
// second half matches the first in width and visibility. Points are one more than the walls left,
// because the stem's far end goes with it.
TEST_F(EditTest, RemovingTheStemOfATMergesTheBarWhenItsHalvesAreAlike) {
  struct Case {
    const char* name;
    float width;    // of the bar's second half
    bool visible;   // of the bar's second half
    std::size_t walls_left;
  };
  const Case cases[] = {
      {"alike", 0.25f, true, 1},
      {"other width", 0.4f, true, 2},
      {"hidden half", 0.25f, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plan.clear_model();
    draw({0, 0}, {4, 0});
    HWall* stem = draw({2, 0}, {2, 3}).front();
    ASSERT_EQ(plan.walls().size(), 3u);
    HWall* second_half = wall_between({2, 0}, {4, 0});
    second_half->set_width(c.width);
    second_half->set_visible(c.visible);

    EXPECT_TRUE(plan.remove_wall(stem));
    EXPECT_EQ(plan.walls().size(), c.walls_left);
    if (c.walls_left == 1) {
      EXPECT_NE(wall_between({0, 0}, {4, 0}), nullptr);
    }
    EXPECT_EQ(plan.points().size(), c.walls_left + 1);
    EXPECT_EQ(plan_faults(plan), "");
  }
}

// The spur cuts the left side at (0, 2) and takes floor from the room. Removing it rejoins the
// left side into one wall, so the loop is back to four walls and the floor to 14.0625.
TEST_F(EditTest, RemovingAFreeWallInsideARoomReshapesTheRoom) {
  box({0, 0}, {4, 4});
  HWall* spur = draw({0, 2}, {1, 2}).front();  // cuts the left side
  ASSERT_EQ(loop_length(room(0)), 5u);
  ASSERT_TRUE(spur->rooms().empty());
  ASSERT_LT(room(0)->area(), 14.0625f);

  EXPECT_TRUE(plan.remove_wall(spur));
  // The left side is one wall again and the floor is whole.
  EXPECT_NE(wall_between({0, 0}, {0, 4}), nullptr);
  EXPECT_EQ(loop_length(room(0)), 4u);
  EXPECT_FLOAT_EQ(room(0)->area(), 14.0625f);
  EXPECT_EQ(plan_faults(plan), "");
}

// Three triangles share the base, with apexes at y = 1, -1 and 2, so the base bounds three rooms.
// The 7 walls are the base plus two sides per triangle, and the base is refused.
TEST_F(EditTest, WallsOfMoreThanTwoRoomsOrOfRoomsThatCannotJoinStay) {
  HWall* base = wall({0, 0}, {2, 0});
  std::vector<HRoom*> rooms;
  for (float apex : {1.0f, -1.0f, 2.0f}) {
    HWall* up = wall({2, 0}, {1, apex});
    HWall* down = wall({1, apex}, {0, 0});
    rooms.push_back(plan.create_room({base, up, down, base}));
  }
  ASSERT_EQ(base->rooms().size(), 3u);
  EXPECT_FALSE(plan.remove_wall(base));
  EXPECT_TRUE(holds(base));
  EXPECT_EQ(plan.room_count(), 3u);
  EXPECT_EQ(plan.walls().size(), 7u);

  // A wall that is not in the neighbour's loop: nothing is joined.
  HWall* up = rooms[0]->wall_loop()[1];
  EXPECT_FALSE(plan.absorb_room(rooms[0], rooms[1], up));
  EXPECT_EQ(plan.room_count(), 3u);
  EXPECT_EQ(plan_faults(plan, false), "");

  EXPECT_FALSE(plan.remove_wall(nullptr));
  EXPECT_FALSE(plan.remove_free_wall(base));  // it bounds rooms
}

// A room built on a plan wall but never added cannot be erased, and its id is reported on standard
// error. Erasing the held room leaves the box's four walls and the lone one.
TEST_F(EditTest, ErasingARoomTheEngineDoesNotHoldComplains) {
  box({0, 0}, {4, 4});
  HWall* lone = wall({20, 0}, {21, 0});
  {
    HRoom stray({lone, lone}, plan);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(plan.erase_room(&stray));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: cannot find HRoom: " + stray.id() + "\n");
  }
  EXPECT_TRUE(plan.erase_room(room(0)));
  EXPECT_EQ(plan.room_count(), 0u);
  EXPECT_EQ(plan.walls().size(), 5u);  // erasing takes no wall with it
  EXPECT_FALSE(plan.erase_room(nullptr));
}

// The failed removal reports the same message and leaves the chair at (2, 2) and the four walls in
// place.
TEST_F(EditTest, RemovingARoomTheEngineDoesNotHoldKeepsTheFurnishingsInside) {
  // A room built on walls of the plan but never added to it.
  HWall* a = wall({0, 0}, {4, 0});
  HWall* b = wall({4, 0}, {4, 4});
  HWall* c = wall({4, 4}, {0, 4});
  HWall* d = wall({0, 4}, {0, 0});
  plan.create_furnishing(&kChair, {2, 2, 0}, 0, "");
  {
    HRoom stray({a, b, c, d, a}, plan);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(plan.remove_room(&stray, false, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: cannot find HRoom: " + stray.id() + "\n");
  }
  EXPECT_EQ(plan.furnishings().size(), 1u);
  EXPECT_EQ(plan.walls().size(), 4u);
}

// ---- Points ----

TEST_F(EditTest, MergingAPointHandsItsWallsToTheCoincidentPoint) {
  // b's front is dragged to within 0.00005 of a's back at (2, 0), which counts as the same place
  // in both directions. Merging hands b and c, which shared (5, 5), to a's point, leaving points
  // at (0, 0), (2, 0), (2, 3) and (6, 6).
  HWall* a = wall({0, 0}, {2, 0});
  HWall* b = wall({5, 5}, {2, 3});
  HWall* c = wall({5, 5}, {6, 6});
  HPoint* dragged = b->front_point().get();
  dragged->set_position({2.00005f, -0.00005f});
  HPoint* target = a->back_point().get();
  EXPECT_EQ(plan.coincident_point(dragged), target);
  EXPECT_EQ(plan.coincident_point(target), dragged);

  EXPECT_EQ(plan.merge_point(dragged), target);
  EXPECT_EQ(target->wall_set(), (vault::WallSet{a, b, c}));
  EXPECT_EQ(b->front_point().get(), target);
  EXPECT_EQ(c->front_point().get(), target);
  EXPECT_EQ(plan.points().size(), 4u);
  EXPECT_EQ(plan_faults(plan), "");

  // A point with nothing at its place stays itself.
  HPoint* far = c->back_point().get();
  EXPECT_EQ(plan.coincident_point(far), nullptr);
  EXPECT_EQ(plan.merge_point(far), far);
  // 1e-4 apart is apart.
  HWall* d = wall({9, 9}, {9, 8});
  d->front_point()->set_position({6.0001f, 6});
  EXPECT_EQ(plan.coincident_point(d->front_point().get()), nullptr);
}

// Every wall at from except keep moves to to, so up and left now meet at (1, 0) and only keep
// still uses from.
TEST_F(EditTest, MovingWallsToAPointLeavesTheKeptWall) {
  HWall* keep = wall({0, 0}, {1, 0});
  HWall* up = wall({0, 0}, {0, 2});
  HWall* left = wall({-2, 0}, {0, 0});
  HPoint* from = keep->front_point().get();
  HPoint* to = keep->back_point().get();
  plan.move_walls_to_point(from, to, keep);
  EXPECT_EQ(from->wall_set(), vault::WallSet{keep});
  EXPECT_EQ(up->front_point().get(), to);
  EXPECT_EQ(left->back_point().get(), to);
  EXPECT_TRUE(Near(up->front_position(), {1, 0}));
  plan.delete_wall(keep);  // as the wall-move tool does next
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(EditTest, SettlingAMovedPointClosesARoom) {
  draw({0, 0}, {4, 0});
  draw({4, 0}, {4, 4});
  draw({4, 4}, {0, 4});
  HWall* last = draw({0, 4}, {-1, 1}).front();
  ASSERT_EQ(plan.room_count(), 0u);

  HPoint* end = last->back_point().get();
  end->set_position({0.00002f, 0});
  HWall* picked = last;
  const auto unchanged = plan.settle_moved_point(end, picked);
  EXPECT_TRUE(unchanged.empty());
  EXPECT_EQ(picked, last);
  ASSERT_EQ(plan.room_count(), 1u);
  EXPECT_FLOAT_EQ(room(0)->area(), 14.0625f);
  EXPECT_EQ(plan.points().size(), 4u);
  EXPECT_FALSE(last->is_pending());
  EXPECT_EQ(plan_faults(plan), "");
}

// The end lands on the middle of the top at (2, 4) and cuts the top in two. The loop now has five
// walls, and the floor is unchanged because the free wall stands outside.
TEST_F(EditTest, SettlingAMovedPointCutsMergesAndDropsDuplicates) {
  box({0, 0}, {4, 4});
  // A free wall whose end lands on the middle of the room's top.
  HWall* onto_top = draw({2, 6}, {3, 7}).front();
  onto_top->back_point()->set_position({2, 4});
  HWall* picked = onto_top;
  plan.settle_moved_point(onto_top->back_point().get(), picked);
  EXPECT_EQ(picked, onto_top);
  EXPECT_NE(wall_between({0, 4}, {2, 4}), nullptr);
  EXPECT_NE(wall_between({2, 4}, {4, 4}), nullptr);
  EXPECT_EQ(loop_length(room(0)), 5u);
  EXPECT_FLOAT_EQ(room(0)->area(), 14.0625f);
  EXPECT_EQ(plan_faults(plan), "");

  // A free wall laid partly along the bottom: the shared stretch is one
  // wall of the room, the rest a free wall.
  HWall* along = draw({6, 0}, {7, 2}).front();
  // The wall now runs from (6, 0) to (3, 0) along the bottom, sharing it between x = 3 and 4.
  along->back_point()->set_position({3, 0});
  picked = along;
  plan.settle_moved_point(along->back_point().get(), picked);
  EXPECT_EQ(picked, nullptr);  // it was replaced by its pieces
  HWall* stretch = wall_between({3, 0}, {4, 0});
  ASSERT_NE(stretch, nullptr);
  EXPECT_EQ(stretch->rooms(), vault::RoomSet{room(0)});
  HWall* outside = wall_between({4, 0}, {6, 0});
  ASSERT_NE(outside, nullptr);
  EXPECT_TRUE(outside->rooms().empty());
  EXPECT_NE(wall_between({0, 0}, {3, 0}), nullptr);
  EXPECT_FLOAT_EQ(room(0)->area(), 14.0625f);
  EXPECT_EQ(plan_faults(plan), "");

  // A free wall dropped onto an existing one goes.
  HWall* twin = draw({8, 0}, {8, 3}).front();
  HWall* onto = draw({8, 0}, {9, 2}).front();
  const std::size_t walls = plan.walls().size();
  // Both walls now run from (8, 0) to (8, 3), so onto is a duplicate of twin. It is deleted and
  // picked is cleared.
  onto->back_point()->set_position({8, 3});
  picked = onto;
  plan.settle_moved_point(onto->back_point().get(), picked);
  EXPECT_EQ(picked, nullptr);
  EXPECT_EQ(plan.walls().size(), walls - 1);
  EXPECT_TRUE(holds(twin));
  EXPECT_EQ(plan_faults(plan), "");
}

// The shared wall bounds two rooms. reinsert_walls keeps it as it is, returns it as kept, and
// clears its pending flag.
TEST_F(EditTest, ReinsertingWallsLeavesWallsOfTwoRoomsAsTheyAre) {
  box({0, 0}, {4, 4});
  box({4, 0}, {8, 4});
  HWall* shared = wall_between({4, 0}, {4, 4});
  HWall* none = nullptr;
  const auto kept = plan.reinsert_walls({shared}, none);
  EXPECT_EQ(kept, std::vector<HWall*>{shared});
  EXPECT_FALSE(shared->is_pending());
  EXPECT_EQ(plan.room_count(), 2u);
  EXPECT_EQ(plan_faults(plan), "");
}

// ---- Walls dragged ----

TEST_F(EditTest, ADraggedWallLandingOnAnotherIsAbsorbedByIt) {
  // The right box starts a metre to the right. Its left wall is dragged from x = 5 onto the other
  // box's wall at x = 4, which absorbs it. The dragged wall and its two points go, and the right
  // room's floor widens from 3.75 to 4.75.
  box({0, 0}, {4, 4});
  box({5, 0}, {9, 4});
  HRoom* right_room = room(1);
  HWall* dragged = wall_between({5, 0}, {5, 4});
  HWall* target = wall_between({4, 0}, {4, 4});
  dragged->set_positions({4, dragged->front_position().y}, {4, dragged->back_position().y});

  HWall* reference = dragged;
  const auto settled = plan.settle_moved_wall(reference);
  EXPECT_TRUE(settled.empty());
  EXPECT_EQ(reference, nullptr);
  EXPECT_FALSE(holds(dragged));
  EXPECT_EQ(target->rooms().size(), 2u);
  EXPECT_EQ(target->rooms().count(right_room), 1u);
  EXPECT_EQ(plan.walls().size(), 7u);
  EXPECT_EQ(plan.points().size(), 6u);
  EXPECT_FLOAT_EQ(right_room->area(), 4.75f * 3.75f);  // stretched by a metre
  EXPECT_EQ(plan_faults(plan), "");
}

// The 2 m wall moved onto the top replaces the stretch from x = 1 to 3. The old top goes, and the
// loop has six walls with the free wall among them.
TEST_F(EditTest, ADraggedWallStaysOneWhenItOnlyMeetsOthers) {
  box({0, 0}, {4, 4});
  HWall* free_wall = draw({1, 6}, {3, 6}).front();
  free_wall->set_positions({1, 4}, {3, 4});  // now lies on the top, inside it
  HWall* top = wall_between({4, 4}, {0, 4});

  // It stands for that stretch of the top, which is cut around it.
  HWall* reference = free_wall;
  EXPECT_EQ(plan.settle_moved_wall(reference), std::vector<HWall*>{free_wall});
  EXPECT_EQ(reference, free_wall);
  EXPECT_FALSE(holds(top));
  EXPECT_EQ(free_wall->rooms(), vault::RoomSet{room(0)});
  EXPECT_EQ(loop_length(room(0)), 6u);
  EXPECT_FLOAT_EQ(room(0)->area(), 14.0625f);
  EXPECT_EQ(plan_faults(plan), "");

  // A dragged free wall whose end lands inside another wall cuts it.
  box({10, 0}, {14, 4});
  // The stem's front lands at (12, 4) and cuts that box's top. The point there then joins three
  // walls.
  HWall* stem = draw({12, 6}, {12, 8}).front();
  stem->set_positions({12, 4}, {12, 6});
  reference = stem;
  const auto cut = plan.settle_moved_wall(reference);
  EXPECT_EQ(cut, std::vector<HWall*>{stem});
  EXPECT_EQ(reference, stem);
  EXPECT_NE(wall_between({10, 4}, {12, 4}), nullptr);
  EXPECT_NE(wall_between({12, 4}, {14, 4}), nullptr);
  EXPECT_EQ(stem->front_point()->wall_set().size(), 3u);
  EXPECT_EQ(plan_faults(plan), "");

  // A wall between two rooms is left to its rooms.
  HWall* shared_reference = nullptr;
  // This box shares the wall at x = 14 with the previous one. That wall bounds two rooms, and
  // settling returns it unchanged.
  box({14, 0}, {18, 4});
  shared_reference = wall_between({14, 0}, {14, 4});
  ASSERT_EQ(shared_reference->rooms().size(), 2u);
  HWall* before = shared_reference;
  EXPECT_EQ(plan.settle_moved_wall(shared_reference), std::vector<HWall*>{before});
  EXPECT_EQ(shared_reference, before);
}

TEST_F(EditTest, APointDraggedAtTheEndOfAFreeDividerSplitsItsRoomInTwo) {
  // A free wall across a room (as a wall drag may leave one: drags detect
  // no rooms), and below it a second room sharing the room's bottom left.
  HWall* divider = wall({2, 0}, {2, 4});
  HWall* bottom_left = wall({0, 0}, {2, 0});
  HWall* bottom_right = wall({2, 0}, {4, 0});
  HWall* right = wall({4, 0}, {4, 4});
  HWall* top_right = wall({4, 4}, {2, 4});
  HWall* top_left = wall({2, 4}, {0, 4});
  HWall* left = wall({0, 4}, {0, 0});
  HWall* down = wall({2, -2}, {2, 0});
  HWall* under = wall({0, -2}, {2, -2});
  HWall* side = wall({0, 0}, {0, -2});
  ASSERT_NE(plan.create_room({bottom_left, bottom_right, right, top_right, top_left, left,
                              bottom_left}),
            nullptr);
  ASSERT_NE(plan.create_room({bottom_left, down, under, side, bottom_left}), nullptr);
  ASSERT_TRUE(divider->rooms().empty());

  // Moving the divider's front from (2, 0) to (2, 0.5) and settling it keeps the divider and
  // leaves three rooms, two of them bounded by it.
  HPoint* middle = divider->front_point().get();
  middle->set_position({2, 0.5f});
  HWall* picked = divider;
  plan.settle_moved_point(middle, picked);
  EXPECT_EQ(picked, divider);
  EXPECT_TRUE(holds(divider));
  EXPECT_EQ(plan.room_count(), 3u);
  EXPECT_EQ(divider->rooms().size(), 2u);
  // Nothing around the other rooms: the floors add up to less than the
  // plan's 4 x 6 bounds.
  EXPECT_LT(plan.total_surface(), 24.0f);
  EXPECT_EQ(plan_faults(plan), "");
}
