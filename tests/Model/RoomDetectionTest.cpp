#include <gtest/gtest.h>

#include "Model/Bridges/HRoomGraphics.h"
#include "PlanFixture.h"
#include "Platform/foundation/Localization.h"

using modeltest::Near;
using modeltest::plan_faults;
using modeltest::PlanTest;
using vault::HRoom;
using vault::HWall;

namespace {

std::string default_name(int n) { return platform::localizedString("ROOM") + " " + std::to_string(n); }

class DetectionTest : public PlanTest {
 protected:
  // The 4 x 4 m square of the axes through (0,0), (4,0), (4,4), (0,4).
  void square(float x = 0, float y = 0, float size = 4) {
    draw({x, y}, {x + size, y});
    draw({x + size, y}, {x + size, y + size});
    draw({x + size, y + size}, {x, y + size});
    draw({x, y + size}, {x, y});
  }
};

}  // namespace

TEST_F(DetectionTest, FourWallsCloseOneRoomThreeDoNot) {
  draw({0, 0}, {4, 0});
  draw({4, 0}, {4, 4});
  bool resolved = false;
  draw({4, 4}, {0, 4}, &resolved);
  EXPECT_TRUE(resolved);
  EXPECT_EQ(plan.room_count(), 0u);

  const auto last = draw({0, 4}, {0, 0}, &resolved);
  EXPECT_TRUE(resolved);
  ASSERT_EQ(last.size(), 1u);
  ASSERT_EQ(plan.room_count(), 1u);
  HRoom* r = room(0);
  EXPECT_EQ(r->id(), "ROOM_0");
  EXPECT_EQ(r->name(), default_name(1));
  EXPECT_FLOAT_EQ(r->area(), 14.0625f);  // 3.75 x 3.75 between the faces
  EXPECT_FLOAT_EQ(plan.total_surface(), 14.0625f);
  EXPECT_EQ(r->wall_loop().size(), 5u);
  EXPECT_EQ(r->floor_outline().size(), 5u);
  EXPECT_EQ(r->graphics()->anchor(), glm::vec2(2, 2));
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(DetectionTest, AWallAcrossSplitsTheRoomIntoTwoFreshOnes) {
  square();
  ASSERT_EQ(plan.room_count(), 1u);
  const std::string old_id = room(0)->id();
  const auto record = testsupport::make_record(1, "Chair", "50x90x50");
  plan.create_furnishing(&record, {1, 1, 0}, 0, "");

  bool resolved = false;
  const auto across = draw({2, 0}, {2, 4}, &resolved);
  EXPECT_TRUE(resolved);
  ASSERT_EQ(across.size(), 1u);
  ASSERT_EQ(plan.room_count(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NE(room(i)->id(), old_id);
    EXPECT_FLOAT_EQ(room(i)->area(), 6.5625f);  // 1.625 x 3.75
    EXPECT_EQ(room(i)->wall_loop().size(), 5u);
    EXPECT_EQ(across.front()->rooms().count(room(i)), 1u);
  }
  EXPECT_EQ(room(0)->id(), "ROOM_1");
  EXPECT_EQ(room(1)->id(), "ROOM_2");
  EXPECT_EQ(room(1)->name(), default_name(3));
  EXPECT_NE(across.front()->room_on_side(0), across.front()->room_on_side(1));
  // The walls the new one ends on were cut at its ends; the chair stays.
  EXPECT_EQ(plan.walls().size(), 7u);
  EXPECT_NE(wall_between({0, 0}, {2, 0}), nullptr);
  EXPECT_NE(wall_between({2, 4}, {4, 4}), nullptr);
  EXPECT_EQ(plan.furnishings().size(), 1u);
  EXPECT_EQ(plan_faults(plan), "");

  // A wall that already bounds rooms on both sides changes nothing.
  EXPECT_EQ(plan.room_detector().resolve_wall(across.front()), vault::RoomDetector::kNothingMore);
  EXPECT_EQ(plan.room_count(), 2u);
}

TEST_F(DetectionTest, ARingStandingFreeInsideARoomIsNotARoom) {
  square(0, 0, 10);
  draw({3, 3}, {5, 3});
  draw({5, 3}, {5, 5});
  draw({5, 5}, {3, 5});
  bool resolved = true;
  const auto closing = draw({3, 5}, {3, 3}, &resolved);
  EXPECT_FALSE(resolved);
  EXPECT_TRUE(closing.empty());  // the closing wall was deleted again
  EXPECT_EQ(plan.room_count(), 1u);
  EXPECT_EQ(plan.walls().size(), 7u);
  EXPECT_EQ(wall_between({3, 5}, {3, 3}), nullptr);
  EXPECT_FLOAT_EQ(room(0)->area(), 9.75f * 9.75f);
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(DetectionTest, ARingAroundARoomIsNotARoom) {
  square(4, 4, 2);
  ASSERT_EQ(plan.room_count(), 1u);
  draw({0, 0}, {10, 0});
  draw({10, 0}, {10, 10});
  draw({10, 10}, {0, 10});
  bool resolved = true;
  draw({0, 10}, {0, 0}, &resolved);
  EXPECT_FALSE(resolved);
  EXPECT_EQ(plan.room_count(), 1u);
  EXPECT_EQ(wall_between({0, 10}, {0, 0}), nullptr);
  EXPECT_EQ(plan.walls().size(), 7u);
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(DetectionTest, WallsOutOfARoomAndBackMakeOneRoomBesideIt) {
  square();
  const std::string first = room(0)->id();
  draw({4, 0}, {8, 0});
  draw({8, 0}, {8, 4});
  bool resolved = false;
  draw({8, 4}, {4, 4}, &resolved);
  EXPECT_TRUE(resolved);
  ASSERT_EQ(plan.room_count(), 2u);
  EXPECT_EQ(room(0)->id(), first);
  EXPECT_FLOAT_EQ(room(1)->area(), 14.0625f);
  HWall* shared = wall_between({4, 0}, {4, 4});
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->rooms().size(), 2u);
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(DetectionTest, SpursNeverMakeRoomsButShapeTheInnerOutline) {
  draw({0, 0}, {4, 0});
  draw({4, 0}, {4, 4});
  draw({4, 0}, {6, -2});  // a spur ending in the open
  draw({4, 4}, {0, 4});
  EXPECT_EQ(plan.room_count(), 0u);
  draw({0, 4}, {0, 0});
  ASSERT_EQ(plan.room_count(), 1u);
  EXPECT_FLOAT_EQ(room(0)->area(), 14.0625f);

  // A spur into the room: detection has nothing to resolve but the room's
  // inner outline runs round the spur on both faces.
  bool resolved = false;
  draw({2, 0}, {2, 1.5f}, &resolved);
  EXPECT_TRUE(resolved);
  ASSERT_EQ(plan.room_count(), 1u);
  EXPECT_NEAR(room(0)->area(), 14.0625f - 0.25f * (1.5f - 0.125f), 1e-4f);
  EXPECT_EQ(room(0)->outline().size(), 6u);  // the cut at (2, 0) adds a corner
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(DetectionTest, SplittingAnLShapedRoomAcrossItsCorner) {
  draw({0, 0}, {6, 0});
  draw({6, 0}, {6, 3});
  draw({6, 3}, {3, 3});
  draw({3, 3}, {3, 6});
  draw({3, 6}, {0, 6});
  draw({0, 6}, {0, 0});
  ASSERT_EQ(plan.room_count(), 1u);
  draw({3, 3}, {0, 3});
  ASSERT_EQ(plan.room_count(), 2u);
  const float a = room(0)->area(), b = room(1)->area();
  EXPECT_NEAR(a + b, 5.75f * 2.75f + 2.75f * 2.75f, 1e-3f);
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(DetectionTest, WalkingAFaceStepsBackFromDeadEnds) {
  // A square with a spur hanging off a corner into the open.
  square();
  HWall* spur = draw({4, 4}, {6, 6}).front();
  HWall* bottom = wall_between({0, 0}, {4, 0});
  ASSERT_NE(bottom, nullptr);
  auto& detector = plan.room_detector();
  for (int side : {0, 1}) {
    std::vector<HWall*> loop;
    ASSERT_TRUE(detector.walk_face(bottom, side, loop)) << side;
    EXPECT_EQ(loop.size(), 5u);
    EXPECT_EQ(std::count(loop.begin(), loop.end(), spur), 0);
    EXPECT_EQ(loop.front(), loop.back());
    EXPECT_FLOAT_EQ(vault::RoomDetector::loop_area(loop), 16.0f);
  }
  std::vector<HWall*> loop;
  EXPECT_FALSE(detector.walk_face(spur, 0, loop));
  EXPECT_EQ(vault::RoomDetector::loop_area({}), 0.0f);
  EXPECT_EQ(vault::RoomDetector::loop_area({bottom}), 0.0f);
}

TEST_F(DetectionTest, ExtremeTurnTakesTheSharpestTurnOnEachSide) {
  // Walking east into (0, 0), with walls leaving north, south and east.
  HWall* in = wall({-2, 0}, {0, 0});
  HWall* north = wall({0, 0}, {0, 2});
  HWall* south = wall({0, 0}, {0, -2});
  HWall* east = wall({0, 0}, {2, 0});
  const vault::HPoint* pivot = in->back_point().get();
  auto& detector = plan.room_detector();
  const std::vector<HWall*> all{north, east, south};
  EXPECT_EQ(detector.extreme_turn(in, pivot, all, 1), south);  // sharpest right
  EXPECT_EQ(detector.extreme_turn(in, pivot, all, 0), north);  // sharpest left
  EXPECT_EQ(detector.extreme_turn(in, pivot, {east, north}, 1), east);
  EXPECT_EQ(detector.extreme_turn(in, pivot, {east, south}, 0), east);
  vault::RoomDetector::UsedWalls used{south};
  EXPECT_EQ(detector.next_wall(in, pivot, used, 1), east);
  used = {south, east, north};
  EXPECT_EQ(detector.next_wall(in, pivot, used, 1), in);
  EXPECT_EQ(detector.next_wall(in, in->front_point().get(), used, 1), in);
}
