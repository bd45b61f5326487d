/*
 * Checks upkeep of the plan's walls, points and rooms beyond detection: pruning a loop to what
 * closes, removing rooms, looking up points, detaching a room for a move and settling it again,
 * and re-inserting a moved wall. Each test draws through the PlanTest fixture, acts on the plan
 * directly and then compares counts of walls, points and rooms. Most end by requiring plan_faults
 * to report nothing, so every operation must leave the graph's bookkeeping whole.
 */
#include <gtest/gtest.h>

#include "PlanFixture.h"

using modeltest::Near;
using modeltest::plan_faults;
using modeltest::PlanTest;
using testsupport::make_record;
using vault::HRoom;
using vault::HWall;

namespace {

class MaintenanceTest : public PlanTest {
 protected:
  // Draws the four sides anticlockwise from lo, the fourth closing the loop; box({0,0},{4,4})
  // draws (0,0)-(4,0), (4,0)-(4,4), (4,4)-(0,4), (0,4)-(0,0).
  void box(glm::vec2 lo, glm::vec2 hi) {
    draw(lo, {hi.x, lo.y});
    draw({hi.x, lo.y}, hi);
    draw(hi, {lo.x, hi.y});
    draw({lo.x, hi.y}, lo);
  }
  // A room's wall loop repeats its first wall at the end, as {a, b, c, a} below shows, so dropping
  // the last entry lists each wall once; the loop must not be empty.
  std::vector<HWall*> own_walls(const HRoom* r) const {
    return {r->wall_loop().begin(), r->wall_loop().end() - 1};
  }
};

}  // namespace

// is_valid_room_loop edits the loop in place, dropping walls that lead nowhere, and reports them
// in pruned.
TEST_F(MaintenanceTest, LoopsArePrunedToWhatCloses) {
  HWall* a = wall({0, 0}, {4, 0});
  HWall* b = wall({4, 0}, {4, 4});
  HWall* c = wall({4, 4}, {0, 0});
  HWall* spur = wall({4, 4}, {6, 6});
  HWall* tail = wall({6, 6}, {7, 9});

  // The walk runs out along spur and tail and back before reaching c, so those two are dead ends:
  // a, b, spur, tail, c, a becomes a, b, c, a.
  std::vector<HWall*> loop{a, b, spur, tail, c, a};
  vault::WallSet pruned;
  EXPECT_TRUE(plan.is_valid_room_loop(loop, pruned));
  EXPECT_EQ(loop, (std::vector<HWall*>{a, b, c, a}));
  EXPECT_EQ(pruned, (vault::WallSet{spur, tail}));

  // The first wall pruned: the loop is closed again on the new first.
  HWall* lead = wall({0, 0}, {-1, -1});
  // When the pruned wall is the first one, the closing entry changes too, so the loop ends on a
  // again rather than on lead.
  loop = {lead, a, b, c, lead};
  EXPECT_TRUE(plan.is_valid_room_loop(loop, pruned));
  EXPECT_EQ(loop, (std::vector<HWall*>{a, b, c, a}));

  // A chain closes nothing: false, the loop as it was.
  std::vector<HWall*> chain{a, b, spur, tail};
  EXPECT_FALSE(plan.is_valid_room_loop(chain, pruned));
  EXPECT_EQ(chain, (std::vector<HWall*>{a, b, spur, tail}));

  // create_room prunes the same way; a loop that does not close after pruning yields no room, and
  // a pruned spur gets no room.
  EXPECT_EQ(plan.create_room({a, b, spur, tail, a}), nullptr);
  HRoom* r = plan.create_room({a, b, spur, c, a});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->wall_loop(), (std::vector<HWall*>{a, b, c, a}));
  EXPECT_TRUE(spur->rooms().empty());
  EXPECT_EQ(plan.room_count(), 1u);
}

// Only what lies strictly inside goes with the room: the chair at (4, 2) sits on the outline and
// stays.
TEST_F(MaintenanceTest, RemovingTheOnlyRoomTakesWhatStandsInside) {
  box({0, 0}, {4, 4});
  ASSERT_EQ(plan.room_count(), 1u);
  const auto chair = make_record(1, "Chair", "50x90x50");
  vault::HFurnishing* inside = plan.create_furnishing(&chair, {1, 1, 0}, 0, "");
  plan.create_furnishing(&chair, {4, 2, 0}, 0, "");  // on the outline: not inside
  plan.create_furnishing(&chair, {9, 9, 0}, 0, "");
  draw({1, 2}, {3, 2});    // free wall inside
  draw({10, 0}, {12, 0});  // free wall outside
  HRoom* r = room(0);
  EXPECT_EQ(plan.furnishings_in_room(*r), std::vector<vault::HFurnishing*>{inside});
  EXPECT_EQ(plan.furnishing_ids_in_room(*r), std::vector<std::string>{inside->id()});

  EXPECT_TRUE(plan.remove_room(r, false, false));
  EXPECT_EQ(plan.room_count(), 0u);
  EXPECT_EQ(plan.furnishings().size(), 2u);
  // The room's four walls and the free wall inside it are gone, leaving the outside wall and its
  // two points.
  ASSERT_EQ(plan.walls().size(), 1u);
  EXPECT_NE(wall_between({10, 0}, {12, 0}), nullptr);
  EXPECT_EQ(plan.points().size(), 2u);
  EXPECT_EQ(plan_faults(plan), "");
}

// The second box cuts the first box's right wall at (4, 1) and (4, 3): its 4 walls become 6, plus
// the second box's 3 own walls, 9 in all.
TEST_F(MaintenanceTest, RemovingOneOfTwoRoomsKeepsTheSharedWallAndMergesAtItsEnds) {
  box({0, 0}, {4, 4});
  box({4, 1}, {6, 3});  // its left wall lies along the first room's right wall
  ASSERT_EQ(plan.room_count(), 2u);
  HWall* shared = wall_between({4, 1}, {4, 3});
  ASSERT_NE(shared, nullptr);
  ASSERT_EQ(shared->rooms().size(), 2u);
  EXPECT_EQ(plan.walls().size(), 9u);

  EXPECT_TRUE(plan.remove_room(room(1), false, false));
  ASSERT_EQ(plan.room_count(), 1u);
  // The three pieces of the right wall are one again.
  HWall* right = wall_between({4, 0}, {4, 4});
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right, shared);
  // After the merge the surviving piece is the shared wall object itself, stretched back to (4,
  // 0)-(4, 4).
  EXPECT_EQ(plan.walls().size(), 4u);
  EXPECT_EQ(room(0)->wall_loop().size(), 5u);
  EXPECT_FLOAT_EQ(room(0)->area(), 14.0625f);
  EXPECT_EQ(plan_faults(plan), "");

  // Keeping contents and not merging, as a split does.
  box({4, 1}, {6, 3});
  ASSERT_EQ(plan.room_count(), 2u);
  // With both flags set, the second box's three own walls go but the three pieces of the right
  // wall stay unmerged: 9 - 3 = 6.
  EXPECT_TRUE(plan.remove_room(room(1), true, true));
  EXPECT_EQ(plan.walls().size(), 6u);
  EXPECT_EQ(plan_faults(plan), "");

  HWall* lone = wall({20, 0}, {21, 0});
  // A room built on the plan but never added to it: removal fails and says so on stderr.
  HRoom stray({lone, lone}, plan);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(plan.remove_room(&stray, true, true));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: cannot find HRoom: " + stray.id() + "\n");
}

TEST_F(MaintenanceTest, PointLookupAndTheOtherObjects) {
  HWall* a = draw({0, 0}, {4, 0}).front();
  HWall* b = draw({4, 0}, {4, 4}).front();
  // Lookup matches within a small tolerance: 0.00009 off on each axis still finds the corner,
  // 0.0001 does not.
  EXPECT_EQ(plan.point_at({0.00009f, -0.00009f}), a->front_point().get());
  EXPECT_EQ(plan.point_at({0.0001f, 0}), nullptr);
  vault::PointRegistry elsewhere;
  // The search is only within the registry passed in, so a new point is made there and a second
  // call finds it.
  auto made = plan.point_at_or_new({4, 0}, elsewhere);  // not in that set: a new one
  EXPECT_NE(made.get(), a->back_point().get());
  EXPECT_EQ(elsewhere.size(), 1u);
  EXPECT_EQ(plan.point_at_or_new({4, 0}, elsewhere), made);
  EXPECT_EQ(plan.point_at_or_new({4, 0}, plan.points()).get(), a->back_point().get());
  // Once the last reference is dropped the point leaves that registry.
  made.reset();
  EXPECT_TRUE(elsewhere.empty());

  HWall* c = draw({4, 4}, {0, 4}).front();
  // other_walls yields the plan's walls that are in neither list.
  EXPECT_EQ(plan.other_walls({a}, {c}), std::vector<HWall*>{b});
  box({10, 0}, {12, 2});
  box({20, 0}, {22, 2});
  EXPECT_EQ(plan.other_rooms(room(0)), std::vector<HRoom*>{room(1)});
}

TEST_F(MaintenanceTest, DetachingARoomAndSettlingItInPlace) {
  box({0, 0}, {4, 4});
  box({4, 0}, {8, 4});
  ASSERT_EQ(plan.room_count(), 2u);
  HRoom* left = room(0);
  HRoom* right = room(1);
  HWall* shared = wall_between({4, 0}, {4, 4});
  ASSERT_EQ(shared->rooms().size(), 2u);
  HWall* inner = draw({6, 1}, {6, 3}).front();  // a free wall inside the right room
  const std::size_t walls = plan.walls().size(), points = plan.points().size();

  vault::PointRegistry moved, inner_points;
  std::vector<HWall*> inner_walls;
  // The moving room's corners go into moved; the shared wall stays with the left room and the
  // right room gets a copy on two new points.
  plan.detach_room_for_motion(right, moved, inner_walls, inner_points);
  EXPECT_EQ(inner_walls, std::vector<HWall*>{inner});
  EXPECT_EQ(inner_points.size(), 2u);
  // The shared wall stays with the left room; the right room has a copy on
  // two new points; its own corners left the plan's point set.
  EXPECT_EQ(shared->rooms(), vault::RoomSet{left});
  const auto& loop = right->wall_loop();
  EXPECT_EQ(std::count(loop.begin(), loop.end(), shared), 0);
  EXPECT_EQ(moved.size(), 4u);
  // Only (8, 0) and (8, 4) leave the plan's set; (4, 0) and (4, 4) remain held by the shared wall.
  EXPECT_EQ(plan.points().size(), points - 2);
  EXPECT_EQ(plan.walls().size(), walls + 1);
  for (vault::HPoint* p : moved) EXPECT_EQ(p->registry(), &moved);

  plan.settle_moved_room(right, moved);
  EXPECT_TRUE(moved.empty());
  // The copy lay on the shared wall: the shared wall borders both again.
  EXPECT_EQ(shared->rooms().size(), 2u);
  EXPECT_EQ(plan.walls().size(), walls);
  EXPECT_EQ(plan.points().size(), points);
  EXPECT_FLOAT_EQ(right->area(), 14.0625f);
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(MaintenanceTest, DetachedRoomMovedAwaySettlesApart) {
  box({0, 0}, {4, 4});
  box({4, 0}, {8, 4});
  HRoom* right = room(1);
  vault::PointRegistry moved, inner_points;
  std::vector<HWall*> inner_walls;
  plan.detach_room_for_motion(right, moved, inner_walls, inner_points);
  // Shifted 3 m right the corners are (7, 0), (7, 4), (11, 0), (11, 4): no point or wall is
  // shared, hence 8 walls and 8 points.
  for (vault::HPoint* p : moved) p->set_position(p->position() + glm::vec2(3, 0));
  plan.settle_moved_room(right, moved);
  EXPECT_EQ(plan.walls().size(), 8u);
  EXPECT_EQ(plan.points().size(), 8u);
  EXPECT_EQ(wall_between({4, 0}, {4, 4})->rooms().size(), 1u);
  EXPECT_NE(wall_between({7, 0}, {7, 4}), nullptr);
  EXPECT_FLOAT_EQ(right->area(), 14.0625f);
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(MaintenanceTest, AReinsertedDuplicateBetweenTwoRoomsHandsBothItsPlace) {
  box({0, 0}, {4, 4});
  box({4, 0}, {8, 4});
  HWall* shared = wall_between({4, 0}, {4, 4});
  ASSERT_EQ(shared->rooms().size(), 2u);
  // A second wall on the same two points, as a drag can leave behind.
  HWall* twin = wall({4, 4}, {4, 0});
  // The twin takes over the shared wall's place in both rooms and the shared wall goes, leaving 7
  // walls.
  const auto result = plan.reinsert_moved_wall(shared, true);
  EXPECT_EQ(result.walls, std::vector<HWall*>{twin});
  EXPECT_FALSE(result.single);
  EXPECT_EQ(twin->rooms().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& loop = room(i)->wall_loop();
    EXPECT_EQ(std::count(loop.begin(), loop.end(), twin), 1);
  }
  EXPECT_EQ(plan.walls().size(), 7u);
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(MaintenanceTest, AReinsertedWallIsCutAndMergedLikeANewOne) {
  box({0, 0}, {4, 4});
  HWall* free_wall = wall({2, 4}, {2, 6});  // ends on the room's top wall
  HWall* top = wall_between({4, 4}, {0, 4});
  HWall* reference = top;
  // The top wall is cut at (2, 4) where the free wall ends, giving two pieces; the room's loop
  // grows to five walls plus the repeat.
  const auto result = plan.reinsert_moved_wall(top, false, &reference);
  EXPECT_EQ(reference, top);  // the top was not among the cut walls
  EXPECT_EQ(result.walls.size(), 2u);
  EXPECT_FALSE(result.single);
  EXPECT_EQ(room(0)->wall_loop().size(), 6u);
  EXPECT_NE(wall_between({2, 4}, {4, 4}), nullptr);
  EXPECT_EQ(free_wall->front_point()->wall_set().size(), 3u);
  EXPECT_FLOAT_EQ(room(0)->area(), 14.0625f);
  EXPECT_EQ(plan_faults(plan), "");

  // Re-inserting the free wall cuts nothing more.
  HWall* untouched = free_wall;
  // Nothing is cut, so single is set and no walls are returned.
  const auto again = plan.reinsert_moved_wall(free_wall, false, &untouched);
  EXPECT_TRUE(again.single);
  EXPECT_TRUE(again.walls.empty());
  EXPECT_EQ(plan_faults(plan), "");
}
