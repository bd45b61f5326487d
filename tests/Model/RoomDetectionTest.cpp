#include <gtest/gtest.h>

#include "Model/Bridges/HRoomGraphics.h"
#include "Model/Catalogue/Object3DCollector.h"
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

namespace {

// One step of a drawing: a wall drawn as one undoable edit, the wall between
// two positions removed, or an undo or redo.
struct Step {
  enum Kind { kDraw, kRemove, kUndo, kRedo } kind = kDraw;
  glm::vec2 a{0.0f}, b{0.0f};
};

Step wall_from(glm::vec2 a, glm::vec2 b) { return {Step::kDraw, a, b}; }

// Grid cells of 3 m, each closed by its last wall, in rows or, reversed, in
// columns from the far corner with every wall drawn the other way round.
std::vector<Step> grid(int n, bool reversed) {
  std::vector<Step> steps;
  auto add = [&](glm::vec2 a, glm::vec2 b) {
    if (reversed) {
      const glm::vec2 far(3.0f * static_cast<float>(n));
      steps.push_back(wall_from(far - glm::vec2(b.y, b.x), far - glm::vec2(a.y, a.x)));
    } else {
      steps.push_back(wall_from(a, b));
    }
  };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const float x = 3.0f * static_cast<float>(i), y = 3.0f * static_cast<float>(j);
      if (j == 0) add({x, y}, {x + 3, y});
      if (i == 0) add({x, y}, {x, y + 3});
      add({x + 3, y}, {x + 3, y + 3});
      add({x, y + 3}, {x + 3, y + 3});
    }
  return steps;
}

// Rows of rooms of uneven widths whose walls end on the middle of walls of
// the row below (T-junctions), some halved by a slanting wall.
std::vector<Step> uneven_rows(int rows, int per_row) {
  std::uint32_t seed = 12345u;
  auto next = [&seed](std::uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 16) % range;
  };
  std::vector<Step> steps;
  const float width = 4.0f * static_cast<float>(per_row);
  float y = 0.0f;
  steps.push_back(wall_from({0, 0}, {width, 0}));
  for (int j = 0; j < rows; ++j) {
    const float top = y + 2.5f + 0.5f * static_cast<float>(next(5));
    float x = 0.0f;
    steps.push_back(wall_from({0, y}, {0, top}));
    for (int i = 0; i < per_row; ++i) {
      const float right =
          i + 1 == per_row ? width : x + 2.5f + 0.5f * static_cast<float>(next(6));
      steps.push_back(wall_from({right, y}, {right, top}));
      steps.push_back(wall_from({x, top}, {right, top}));
      if (next(4) == 0) steps.push_back(wall_from({x, y}, {right, top}));
      x = right;
    }
    y = top;
  }
  return steps;
}

std::vector<Step> square_at(glm::vec2 o, float size, bool clockwise = false) {
  const glm::vec2 c[4] = {o, o + glm::vec2(size, 0), o + glm::vec2(size), o + glm::vec2(0, size)};
  std::vector<Step> steps;
  for (int k = 0; k < 4; ++k)
    steps.push_back(clockwise ? wall_from(c[(4 - k) % 4], c[3 - k]) : wall_from(c[k], c[(k + 1) % 4]));
  return steps;
}

std::vector<Step> joined(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct Drawing {
  const char* name;
  std::vector<Step> steps;
};

// The same drawing, each step a plan of its own, with the detector walking
// the open side as well or not.
class Drawer {
 public:
  explicit Drawer(bool walks_open_ground) { plan.room_detector().set_walks_open_ground(walks_open_ground); }

  void apply(const Step& step) {
    switch (step.kind) {
      case Step::kDraw: {
        bool resolved = false;
        plan.begin_edit(nullptr);
        plan.add_walls(step.a, step.b, resolved);
        plan.commit_edit();
        break;
      }
      case Step::kRemove:
        for (const auto& wall : plan.walls()) {
          const glm::vec2 f = wall->front_position(), k = wall->back_position();
          if ((f == step.a && k == step.b) || (f == step.b && k == step.a)) {
            plan.begin_edit(nullptr);
            plan.remove_wall(wall.get());
            plan.commit_edit();
            break;
          }
        }
        break;
      case Step::kUndo:
        plan.undo(catalogue);
        break;
      case Step::kRedo:
        plan.redo(catalogue);
        break;
    }
  }

  std::string bytes() const {
    std::string out;
    plan.save_bytes(out);
    return out;
  }

  Object3DCollector catalogue;
  vault::LandSurveyor plan;
};

}  // namespace

// Rooms found by walking only the closed side of a wall beside open ground
// are those, in the same order and with the same ids and loops, that walking
// both sides finds, step by step.
TEST_F(DetectionTest, RoomsFoundBesideOpenGroundAreThoseTheWholeWalksFind) {
  const std::vector<Drawing> drawings = {
      {"grid in rows", grid(4, false)},
      {"grid in columns, walls reversed", grid(4, true)},
      {"uneven rows with T-junctions and slanting halves", uneven_rows(4, 4)},
      {"a wall splits a room", joined({square_at({0, 0}, 4), {wall_from({2, 0}, {2, 4})}})},
      {"a wall joins two groups, a second closes a loop between them",
       joined({square_at({0, 0}, 4), square_at({8, 0}, 4, true),
               {wall_from({4, 2}, {8, 2}), wall_from({4, 4}, {8, 4})}})},
      {"a loop closes touching a room at one corner",
       joined({square_at({0, 0}, 4), square_at({4, 4}, 4, true)})},
      {"a loop closes beside a room with a spur inside it",
       joined({square_at({0, 0}, 4), {wall_from({4, 0}, {8, 0}), wall_from({6, 0}, {6, 1}),
                                      wall_from({8, 0}, {8, 4}), wall_from({8, 4}, {4, 4})}})},
      {"walls inside a room closing nothing",
       joined({square_at({0, 0}, 6), {wall_from({1, 1}, {2, 2}), wall_from({3, 0}, {3, 2})}})},
      {"rooms round a yard, the yard closed from inside, then split",
       {wall_from({0, 0}, {9, 0}), wall_from({9, 0}, {9, 3}), wall_from({9, 3}, {0, 3}),
        wall_from({0, 3}, {0, 0}), wall_from({9, 3}, {9, 9}), wall_from({9, 9}, {6, 9}),
        wall_from({6, 9}, {6, 3}), wall_from({6, 9}, {0, 9}), wall_from({0, 9}, {0, 6}),
        wall_from({0, 6}, {6, 6}), wall_from({3, 6}, {3, 3}), wall_from({0, 3}, {0, 6}),
        wall_from({4.5f, 3}, {4.5f, 6})}},
      {"a loop drawn round a room it does not touch",
       joined({square_at({4, 4}, 2), square_at({0, 0}, 10, true)})},
      {"slanting rooms beside each other",
       {wall_from({0, 0}, {3, 3}), wall_from({3, 3}, {0, 6}), wall_from({0, 6}, {-3, 3}),
        wall_from({-3, 3}, {0, 0}), wall_from({3, 3}, {6, 0}), wall_from({6, 0}, {0, 0}),
        wall_from({0, 6}, {6, 6}), wall_from({6, 6}, {3, 3})}},
      {"a wall removed, drawn again, undone and redone",
       joined({grid(2, false),
               {{Step::kRemove, {3, 3}, {6, 3}}, wall_from({3, 3}, {6, 3}), {Step::kUndo},
                {Step::kUndo}, {Step::kRedo}, {Step::kRemove, {0, 6}, {3, 6}},
                wall_from({0, 6}, {3, 6}), {Step::kUndo}, wall_from({3, 6}, {0, 6})}})},
  };
  for (const Drawing& drawing : drawings) {
    SCOPED_TRACE(drawing.name);
    Drawer local(false), whole(true);
    for (std::size_t i = 0; i < drawing.steps.size(); ++i) {
      local.apply(drawing.steps[i]);
      whole.apply(drawing.steps[i]);
      ASSERT_EQ(local.plan.room_count(), whole.plan.room_count()) << "step " << i;
      ASSERT_EQ(local.bytes(), whole.bytes()) << "step " << i;
    }
    EXPECT_GT(local.plan.room_count(), 0u);
    EXPECT_EQ(plan_faults(local.plan), "");
  }
}

TEST_F(DetectionTest, OpenGroundIsWhereALineOutFromAWallsMiddleMeetsNoOtherWall) {
  square(0, 0, 4);
  square(6, 0, 4);
  draw({4, 2}, {6, 2});
  draw({1, 1}, {2, 2});  // inside the first room
  const auto& detector = plan.room_detector();
  struct Case {
    glm::vec2 a, b;
    bool right_open, left_open;
  };
  // Walls drawn anticlockwise: the room on the left, the open on the right.
  const Case cases[] = {
      {{0, 0}, {4, 0}, true, false},   // bottom
      {{4, 4}, {0, 4}, true, false},   // top
      {{4, 0}, {4, 2}, false, false},  // faces the second room across the gap
      {{4, 2}, {6, 2}, true, true},    // the link stands in the open
      {{1, 1}, {2, 2}, false, false},  // inside a room
      {{10, 0}, {10, 4}, true, false},
  };
  for (const Case& c : cases) {
    const HWall* w = wall_between(c.a, c.b);
    ASSERT_NE(w, nullptr);
    const bool forward = w->front_position() == c.a;
    EXPECT_EQ(detector.faces_open_ground(*w, forward ? HWall::kRight : HWall::kLeft), c.right_open)
        << c.a.x << "," << c.a.y;
    EXPECT_EQ(detector.faces_open_ground(*w, forward ? HWall::kLeft : HWall::kRight), c.left_open)
        << c.a.x << "," << c.a.y;
  }
}

// Which walls are resolved from their closed side alone: one that closes a
// loop beside a room with open ground on its other side. The others are
// left to the walks of both sides.
TEST_F(DetectionTest, OnlyALoopClosedBesideARoomWithOpenGroundBeyondSkipsTheOpenSide) {
  auto& detector = plan.room_detector();
  // The first loop of a plan: the open side's loop may be this very loop.
  draw({0, 0}, {4, 0});
  draw({4, 0}, {4, 4});
  draw({4, 4}, {0, 4});
  HWall* first = wall({0, 4}, {0, 0});
  EXPECT_EQ(detector.resolve_beside_open_ground(first), vault::RoomDetector::kUndecided);
  EXPECT_EQ(detector.resolve_wall(first), vault::RoomDetector::kCreated);
  ASSERT_EQ(plan.room_count(), 1u);

  // Loops beside it, one closed with its face on the left, one on the right.
  draw({4, 0}, {8, 0});
  draw({8, 0}, {8, 4});
  HWall* right_of = wall({8, 4}, {4, 4});
  EXPECT_EQ(detector.resolve_beside_open_ground(right_of), vault::RoomDetector::kCreated);
  draw({0, 4}, {0, 8});
  draw({0, 8}, {4, 8});
  HWall* above = wall({4, 8}, {4, 4});
  EXPECT_EQ(detector.resolve_beside_open_ground(above), vault::RoomDetector::kCreated);
  ASSERT_EQ(plan.room_count(), 3u);
  for (const HWall* closing : {right_of, above}) {
    ASSERT_EQ(closing->rooms().size(), 1u);
    EXPECT_NEAR((*closing->rooms().begin())->area(), 14.0625f, 1e-4f);
  }
  EXPECT_NE(right_of->room_on_side(HWall::kLeft), nullptr);
  EXPECT_NE(above->room_on_side(HWall::kRight), nullptr);
  EXPECT_EQ(plan_faults(plan), "");

  // Inside a room, or across open ground, the walks decide.
  HWall* inside = wall({1, 1}, {2, 2});
  EXPECT_EQ(detector.resolve_beside_open_ground(inside), vault::RoomDetector::kUndecided);
  HWall* out_in_the_open = wall({20, 0}, {24, 0});
  EXPECT_EQ(detector.resolve_beside_open_ground(out_in_the_open), vault::RoomDetector::kUndecided);
  EXPECT_EQ(plan.room_count(), 3u);
}
