#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "Model/Plan/LandSurveyor.h"
#include "PersistenceFixture.h"

using modeltest::PersistenceTest;
using modeltest::saved_bytes;
using vault::HWall;

namespace {

// What a person painted on a wall: each face, the top and the segment that
// closes its front end (the prefix and the segment's number as one byte).
struct Paint {
  std::string inside, outside, top, front_edge;
};

const Paint kGreen{"green.png", "paper_stripes.png", "white.png", "oak.png"};
const Paint kTiles{"tile_checker.png", "brick.png", "grey.png", "slate.png"};

std::string file_of(const MaterialList& list, const std::string& part) {
  for (const auto& [name, file] : list)
    if (name == part) return file;
  return "";
}

std::string edge(const char* prefix) { return std::string(prefix) + '\0'; }

// Walls of a 4 x 4 m room drawn anticlockwise: the bottom one runs along +x
// as its pieces will, the top one along -x, against its pieces, which then
// have the room on their right.
const glm::vec2 kBottomFront{0, 0}, kBottomBack{4, 0};
const glm::vec2 kTopFront{4, 4}, kTopBack{0, 4};
const glm::vec2 kInside{2, 2};

class WallPaintTest : public PersistenceTest {
 public:
  using PersistenceTest::draw_recorded;
  using PersistenceTest::plan;
  using PersistenceTest::wall_between;

 protected:
  // Painted inside one recorded edit, as a drop from the texture browser is.
  void paint(HWall* wall, const Paint& paint) {
    // The room is on the left of a wall that goes round it anticlockwise.
    plan.begin_edit(wall);
    wall->set_materials({{wall_parts::kLeft, paint.inside},
                         {wall_parts::kRight, paint.outside},
                         {wall_parts::kTop, paint.top},
                         {edge(wall_parts::kFrontEdge), paint.front_edge}});
    wall->materials_changed();
    ASSERT_TRUE(plan.commit_or_cancel_edit());
  }

  // Every wall of `engine` lying along the stretch from `front` to `back`
  // shows `paint`: inside faces towards the room's middle, the top, and the
  // front edge on the wall that ends at `front`.
  static void expect_painted(const vault::LandSurveyor& engine, glm::vec2 front, glm::vec2 back,
                             const Paint& paint, const std::string& where) {
    int covering = 0;
    bool edge_seen = false;
    for (const auto& wall : engine.walls()) {
      const glm::vec2 a = wall->front_position(), b = wall->back_position();
      if (vault::side_of(a, front, back) != 0 || vault::side_of(b, front, back) != 0) continue;
      ++covering;
      const MaterialList list = wall->materials();
      const bool room_on_left = vault::cross(b - a, kInside - a) > 0.0f;
      const std::string label = where + ", wall " + wall->id();
      EXPECT_EQ(file_of(list, room_on_left ? wall_parts::kLeft : wall_parts::kRight), paint.inside)
          << label;
      EXPECT_EQ(file_of(list, room_on_left ? wall_parts::kRight : wall_parts::kLeft), paint.outside)
          << label;
      EXPECT_EQ(file_of(list, wall_parts::kTop), paint.top) << label;
      for (const auto& [end, prefix] : {std::pair{a, wall_parts::kFrontEdge}, {b, wall_parts::kBackEdge}}) {
        if (!vault::positions_match(end, front)) continue;
        edge_seen = true;
        EXPECT_EQ(file_of(list, edge(prefix)), paint.front_edge) << label;
      }
    }
    EXPECT_GE(covering, 1) << where;
    EXPECT_TRUE(edge_seen) << where << ": no wall ends where the painted one began";
  }

  void expect_both_painted(const vault::LandSurveyor& engine, const std::string& where) {
    expect_painted(engine, kBottomFront, kBottomBack, kGreen, where + ", bottom");
    expect_painted(engine, kTopFront, kTopBack, kTiles, where + ", top");
  }
};

// One way of cutting the painted walls, made of recorded edits.
struct Cut {
  const char* name;
  std::function<void(WallPaintTest&)> edit;
  std::size_t walls_after;
};

void PrintTo(const Cut& cut, std::ostream* out) { *out << cut.name; }

class WallCuts : public WallPaintTest, public ::testing::WithParamInterface<Cut> {};

// The pieces of a cut wall, and a wall grown back over its pieces, keep the
// paint of both faces, the top and the end, whichever way they run; undo,
// redo and a saved plan give them back as they were.
TEST_P(WallCuts, PiecesKeepThePaint) {
  draw_square();
  ASSERT_EQ(plan.room_count(), 1u);
  paint(wall_between(kBottomFront, kBottomBack), kGreen);
  paint(wall_between(kTopFront, kTopBack), kTiles);
  const std::string painted = saved_bytes(plan);
  const std::size_t before = plan.undo_redo().size();

  GetParam().edit(*this);
  ASSERT_EQ(plan.walls().size(), GetParam().walls_after);
  expect_both_painted(plan, "after the edit");
  const std::string edited = saved_bytes(plan);

  const std::size_t steps = plan.undo_redo().size() - before;
  ASSERT_GE(steps, 1u);
  for (std::size_t k = 0; k < steps; ++k) plan.undo(*catalogue);
  EXPECT_EQ(saved_bytes(plan), painted);
  for (std::size_t k = 0; k < steps; ++k) plan.redo(*catalogue);
  EXPECT_EQ(saved_bytes(plan), edited);
  expect_both_painted(plan, "after redo");
  EXPECT_EQ(modeltest::plan_faults(plan), "");

  vault::LandSurveyor loaded;
  protocol::Plan message;
  ASSERT_TRUE(message.ParsePartialFromString(edited));
  loaded.load(message, *catalogue);
  EXPECT_EQ(saved_bytes(loaded), edited);
  expect_both_painted(loaded, "loaded");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WallCuts,
    ::testing::Values(
        Cut{"WallAcrossTheRoomEndingOnBoth", [](WallPaintTest& t) { t.draw_recorded({2, 4}, {2, 0}); }, 7},
        Cut{"WallsDrawnAlongPartOfThem",
            [](WallPaintTest& t) {
              t.draw_recorded({1, 0}, {3, 0});
              t.draw_recorded({3, 4}, {1, 4});
            },
            8},
        Cut{"PointsInserted",
            [](WallPaintTest& t) {
              for (auto [front, back] : {std::pair{kBottomFront, kBottomBack}, {kTopFront, kTopBack}}) {
                t.plan.begin_edit(nullptr);
                t.plan.split_wall(t.wall_between(front, back));
                t.plan.commit_edit();
              }
            },
            6},
        Cut{"FreeWallsEndingOnThemThenRemoved",
            [](WallPaintTest& t) {
              const std::pair<glm::vec2, glm::vec2> free_walls[] = {{kInside, {2, 0}}, {{3, 2}, {3, 4}}};
              for (const auto& [a, b] : free_walls) t.draw_recorded(a, b);
              for (const auto& [a, b] : free_walls) {
                t.plan.begin_edit(nullptr);
                ASSERT_TRUE(t.plan.remove_wall(t.wall_between(a, b)));
                t.plan.commit_edit();
              }
            },
            4}),
    [](const ::testing::TestParamInfo<Cut>& info) { return std::string(info.param.name); });

// Two collinear walls becoming one: the wall that stays keeps its own paint
// and takes the other's where it had none.
TEST_F(WallPaintTest, MergedWallsKeepThePaintOfEither) {
  draw_recorded({0, 0}, {4, 0});
  draw_recorded({2, 0}, {2, 2});
  HWall* first = wall_between({0, 0}, {2, 0});
  HWall* second = wall_between({2, 0}, {4, 0});
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  first->set_materials({{wall_parts::kLeft, "green.png"}, {wall_parts::kRight, ""}});
  second->set_materials({{wall_parts::kLeft, "brick.png"}, {wall_parts::kRight, "paper.png"}});

  ASSERT_TRUE(plan.remove_wall(wall_between({2, 0}, {2, 2})));
  ASSERT_EQ(plan.walls().size(), 1u);
  const MaterialList merged = plan.walls().front()->materials();
  EXPECT_EQ(file_of(merged, wall_parts::kLeft), "green.png");
  EXPECT_EQ(file_of(merged, wall_parts::kRight), "paper.png");
}

// A saved plan whose wall has another's end inside it (a plan that was not
// written by us) is mended as it loads: the pieces of the saved wall carry
// its paint on the same surfaces, though they run the other way.
TEST_F(WallPaintTest, ASavedWallCutAsItLoadsKeepsItsPaintWhereItWas) {
  protocol::Plan message;
  auto add_wall = [&message](glm::vec2 a, glm::vec2 b) {
    protocol::HWall* saved = message.add_hwalls();
    saved->set_id(message.hwalls_size());
    for (auto [end, at] : {std::pair{saved->mutable_front_hpoint(), a}, {saved->mutable_back_hpoint(), b}}) {
      end->mutable_point()->set_x(at.x);
      end->mutable_point()->set_y(at.y);
    }
    saved->set_is_visible(true);
    saved->set_width(0.25f);
    return saved;
  };
  add_wall({2, 0}, kInside);
  protocol::HWall* painted = add_wall(kBottomBack, kBottomFront);
  // Run from right to left, the wall has the room's side on its right.
  const Paint paint = kGreen;
  for (const auto& [part, file] : {std::pair{std::string(wall_parts::kLeft), paint.outside},
                                   {std::string(wall_parts::kRight), paint.inside},
                                   {std::string(wall_parts::kTop), paint.top},
                                   {edge(wall_parts::kFrontEdge), paint.front_edge}}) {
    protocol::HMaterial* material = painted->add_hmaterials();
    material->set_id(part);
    material->set_diffuse_map(file);
  }

  plan.load(message, *catalogue);
  ASSERT_EQ(plan.walls().size(), 3u);
  expect_painted(plan, kBottomBack, kBottomFront, paint, "loaded");
}

}  // namespace
