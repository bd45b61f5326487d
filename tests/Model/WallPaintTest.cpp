#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <glm/common.hpp>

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

// Two free collinear halves meeting at (2, 0) with a partition standing on
// their common point, drawn in this order; the half drawn first is the one
// the merge keeps.
struct Halves {
  const char* name;
  std::vector<std::pair<glm::vec2, glm::vec2>> drawn;
  bool left_kept;
};

void PrintTo(const Halves& halves, std::ostream* out) { *out << halves.name; }

const Halves kHalvesLayouts[] = {
    {"CutByThePartition", {{{0, 0}, {4, 0}}}, true},
    {"RightDrawnFirstSameWay", {{{2, 0}, {4, 0}}, {{0, 0}, {2, 0}}}, false},
    {"HeadToHead", {{{0, 0}, {2, 0}}, {{4, 0}, {2, 0}}}, true},
    {"BackToBackRightFirst", {{{2, 0}, {4, 0}}, {{2, 0}, {0, 0}}}, false},
};

// Which half the user painted before the partition went.
enum class Painted { Kept, Absorbed, Both, Neither };
// The surface, as it lies in the plan: the face towards +y, towards -y, or
// the top.
enum class Face { North, South, Top };

const char* const kPaintedNames[] = {"Kept", "Absorbed", "Both", "Neither"};
const char* const kFaceNames[] = {"North", "South", "Top"};
void PrintTo(Painted painted, std::ostream* out) { *out << kPaintedNames[static_cast<int>(painted)]; }
void PrintTo(Face face, std::ostream* out) { *out << kFaceNames[static_cast<int>(face)]; }

const char* kKeptPaint = "Data/Textures/PVR/brick.jpg";
const char* kAbsorbedPaint = "Data/Textures/PVR/tile_terracotta.jpg";

// The part of `wall` that shows on `face`.
std::string part_on(const HWall& wall, Face face) {
  if (face == Face::Top) return wall_parts::kTop;
  const bool runs_east = wall.back_position().x > wall.front_position().x;
  return (face == Face::North) == runs_east ? wall_parts::kLeft : wall_parts::kRight;
}

using MergeCase = std::tuple<Halves, Painted, Face>;

class MergedHalves : public WallPaintTest, public ::testing::WithParamInterface<MergeCase> {
 protected:
  // As a drawn wall's node lists its parts, every one unpainted but `face`
  // when given a file: one recorded edit, as a drop from the browser is.
  void show_painted(HWall* wall, Face face, const char* file) {
    MaterialList list{{wall_parts::kLeft, wall_parts::kUnpainted},
                      {wall_parts::kRight, wall_parts::kUnpainted},
                      {wall_parts::kTop, wall_parts::kUnpainted}};
    if (file)
      for (auto& entry : list)
        if (entry.first == part_on(*wall, face)) entry.second = file;
    plan.begin_edit(wall);
    wall->set_materials(list);
    wall->materials_changed();
    ASSERT_TRUE(plan.commit_or_cancel_edit());
  }

  // The merged wall shows the kept half's paint where it had some, else
  // the absorbed half's, on the painted face; every other face unpainted.
  void expect_merged(const vault::LandSurveyor& engine, const std::string& where) const {
    ASSERT_EQ(engine.walls().size(), 1u) << where;
    const HWall& merged = *engine.walls().front();
    EXPECT_TRUE(modeltest::Near(glm::min(merged.front_position(), merged.back_position()), {0, 0})) << where;
    EXPECT_TRUE(modeltest::Near(glm::max(merged.front_position(), merged.back_position()), {4, 0})) << where;
    const Painted painted = std::get<1>(GetParam());
    const Face face = std::get<2>(GetParam());
    const bool kept = painted == Painted::Kept || painted == Painted::Both;
    const bool absorbed = painted == Painted::Absorbed || painted == Painted::Both;
    const std::string expected = kept ? kKeptPaint : absorbed ? kAbsorbedPaint : wall_parts::kUnpainted;
    const MaterialList list = merged.materials();
    for (Face other : {Face::North, Face::South, Face::Top}) {
      const std::string file = file_of(list, part_on(merged, other));
      EXPECT_EQ(file.empty() ? wall_parts::kUnpainted : file, other == face ? expected : wall_parts::kUnpainted)
          << where << ", face " << kFaceNames[static_cast<int>(other)] << " (" << part_on(merged, other) << ")";
    }
  }
};

std::string merge_case_name(const ::testing::TestParamInfo<MergeCase>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + kPaintedNames[static_cast<int>(std::get<1>(info.param))] +
         "Painted_" + kFaceNames[static_cast<int>(std::get<2>(info.param))];
}

// Deleting the partition merges the halves into one wall: each face keeps
// the paint either half had there, the kept half's first, whichever half
// is kept and whichever way the other runs; undo, redo and a saved plan
// give the same.
TEST_P(MergedHalves, KeepThePaintOfEitherHalf) {
  const auto& [layout, painted, face] = GetParam();
  for (const auto& [a, b] : layout.drawn) draw_recorded(a, b);
  draw_recorded({2, 0}, {2, 2});
  HWall* left = wall_between({0, 0}, {2, 0});
  HWall* right = wall_between({2, 0}, {4, 0});
  HWall* partition = wall_between({2, 0}, {2, 2});
  ASSERT_TRUE(left && right && partition);
  ASSERT_EQ(plan.walls().size(), 3u);
  HWall* kept = layout.left_kept ? left : right;
  HWall* absorbed = layout.left_kept ? right : left;
  const std::string kept_id = kept->id();
  const bool kept_painted = painted == Painted::Kept || painted == Painted::Both;
  const bool absorbed_painted = painted == Painted::Absorbed || painted == Painted::Both;
  show_painted(kept, face, kept_painted ? kKeptPaint : nullptr);
  show_painted(absorbed, face, absorbed_painted ? kAbsorbedPaint : nullptr);
  const std::string before_delete = saved_bytes(plan);
  const std::size_t steps = plan.undo_redo().size();

  plan.begin_edit(nullptr);
  ASSERT_TRUE(plan.remove_wall(partition));
  plan.commit_edit();
  ASSERT_EQ(plan.undo_redo().size(), steps + 1);
  ASSERT_EQ(plan.walls().size(), 1u);
  ASSERT_EQ(plan.walls().front()->id(), kept_id) << "the layout no longer keeps the half it names";
  expect_merged(plan, "after the delete");
  const std::string deleted = saved_bytes(plan);

  // Their answers say whether another step is left.
  plan.undo(*catalogue);
  EXPECT_EQ(saved_bytes(plan), before_delete);
  plan.redo(*catalogue);
  EXPECT_EQ(saved_bytes(plan), deleted);
  expect_merged(plan, "after redo");
  EXPECT_EQ(modeltest::plan_faults(plan), "");

  vault::LandSurveyor loaded;
  protocol::Plan message;
  ASSERT_TRUE(message.ParsePartialFromString(deleted));
  loaded.load(message, *catalogue);
  EXPECT_EQ(saved_bytes(loaded), deleted);
  expect_merged(loaded, "loaded");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergedHalves,
    ::testing::Combine(::testing::ValuesIn(kHalvesLayouts),
                       ::testing::Values(Painted::Kept, Painted::Absorbed, Painted::Both, Painted::Neither),
                       ::testing::Values(Face::North, Face::South, Face::Top)),
    merge_case_name);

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
