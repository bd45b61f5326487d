/*
 * Exercises placed furniture and wall openings on a plan supplied by the PlanTest fixture,
 * checking both the model objects and the scene nodes that node_of returns for them. Furnishings
 * are made either directly or through plan.create_furnishing. Openings come through
 * plan.create_opening, which ties them to a wall and refuses placements that do not fit. The tests
 * fix how an opening depends on its wall: it stays between the wall's ends and follows the wall
 * when it is lengthened, turned, refitted, hidden, split or handed on. It is dropped when the wall
 * gets too short. Identifiers come from the plan's id factory, so numbering carries across refused
 * creations.
 */
#include <gtest/gtest.h>

#include "Model/Bridges/HFurnishingGraphics.h"
#include "PlanFixture.h"

using modeltest::Near;
using modeltest::PlanTest;
using testsupport::make_record;
using vault::HFurnishing;
using vault::HOpening;
using vault::HWall;

namespace {
// 90 cm wide, 2 m high doors; 1 m wide windows 0.9 m above the floor.
const Object3DMetaData kDoor = make_record(10, "Door", "90x200x10", true, 0.0f);
const Object3DMetaData kWindow = make_record(11, "Window", "100x120x10", true, 0.9f);
// Size text reads width x height x depth in centimetres: the table is 1 m wide, 0.75 m high and
// 0.8 m deep, as the scale test below confirms.
const Object3DMetaData kTable = make_record(20, "Table", "100x75x80", false, 0.0f);
// The last argument, 1.2, is the height above the floor, which a new furnishing takes as its z.
const Object3DMetaData kShelf = make_record(21, "Shelf", "60x40x30", false, 1.2f);
}  // namespace

TEST_F(PlanTest, NewFurnishingStartsAtTheOriginOnItsHeight) {
  // Built directly rather than through the plan; the id factory still numbers it FURNISHING_0.
  HFurnishing shelf(&kShelf, plan.id_factory(), "FURNISHING");
  EXPECT_EQ(shelf.id(), "FURNISHING_0");
  EXPECT_EQ(shelf.name(), "Shelf");
  EXPECT_EQ(shelf.position(), glm::vec3(0, 0, 1.2f));
  EXPECT_EQ(shelf.angle(), 0.0f);
  EXPECT_EQ(shelf.scale(), glm::vec3(1.0f));
  EXPECT_FALSE(shelf.is_reversed());
  EXPECT_TRUE(shelf.is_visible());
  EXPECT_FALSE(shelf.is_opening());
  EXPECT_EQ(shelf.catalogue_id(), 21u);
  EXPECT_FLOAT_EQ(shelf.height_from_ground(), 1.2f);
  // Furniture loads its model at once.
  EXPECT_EQ(node_of(&shelf)->loads, 1);
  // extent() holds width, depth and height in metres, so 60x40x30 becomes (0.6, 0.3, 0.4), with
  // depth in y and height in z.
  EXPECT_TRUE(Near(glm::vec2(shelf.extent()), {0.6f, 0.3f}));
  EXPECT_FLOAT_EQ(shelf.extent().z, 0.4f);

  // With no record there is nothing to name or size, so height, name and extent fall back to zero
  // or empty.
  HFurnishing bare(nullptr, plan.id_factory(), "FURNISHING");
  EXPECT_EQ(bare.height_from_ground(), 0.0f);
  EXPECT_EQ(bare.name(), "");
  EXPECT_EQ(bare.extent(), glm::vec3(0.0f));
}

TEST_F(PlanTest, ScaleBelowATenthIsRefused) {
  HFurnishing* table = plan.create_furnishing(&kTable, {0, 0, 0}, 0, "");
  // 0.1 is accepted as the lower bound. Any axis under it makes set_scale return false and keep
  // the previous scale, on the model and on the node.
  EXPECT_TRUE(table->set_scale({0.1f, 0.1f, 0.1f}));
  EXPECT_FALSE(table->set_scale({0.09f, 1, 1}));
  EXPECT_FALSE(table->set_scale({1, 1, 0.05f}));
  EXPECT_EQ(table->scale(), glm::vec3(0.1f));
  EXPECT_EQ(node_of(table)->scale, glm::vec3(0.1f));
  EXPECT_TRUE(table->set_scale({2, 1, 1}));
  // The 1 m record width is doubled, while depth and height stay at the record's 0.8 and 0.75.
  EXPECT_FLOAT_EQ(table->width(), 2.0f);
  EXPECT_FLOAT_EQ(table->depth(), 0.8f);
  EXPECT_FLOAT_EQ(table->height(), 0.75f);
  // axis_size still reports the unscaled x extent of 1 m, centred on the origin so it starts at
  // -0.5.
  const auto x = table->axis_size(0);
  EXPECT_FLOAT_EQ(x.extent, 1.0f);
  EXPECT_FLOAT_EQ(x.minimum, -0.5f);
  table->reset_scale();
  EXPECT_EQ(table->scale(), glm::vec3(1.0f));
  EXPECT_EQ(node_of(table)->scale, glm::vec3(1.0f));
}

TEST_F(PlanTest, MagnetsFollowTheFootprintCorners) {
  HFurnishing* table = plan.create_furnishing(&kTable, {2, 3, 0}, 0, "");
  auto corners = table->magnet_positions();
  // The footprint is 1 m by 0.8 m centred at (2, 3), so half sizes of 0.5 in x and 0.4 in y give
  // corners (1.5, 2.6) and (2.5, 3.4).
  EXPECT_TRUE(Near(corners[0], {1.5f, 2.6f}));
  EXPECT_TRUE(Near(corners[2], {2.5f, 3.4f}));
  table->set_angle(90);
  corners = table->magnet_positions();
  // Turned 90 degrees, corner 0's offset goes from (-0.5, -0.4) to (0.4, -0.5), giving (2.4, 2.5).
  EXPECT_TRUE(Near(corners[0], {2.4f, 2.5f}));
  EXPECT_TRUE(Near(corners[2], {1.6f, 3.5f}));
  table->translate({1, 0, 0});
  EXPECT_EQ(table->position(), glm::vec3(3, 3, 0));
  // Translating by 1 m in x shifts every corner alike, so corner 0 goes to (3.4, 2.5).
  EXPECT_TRUE(Near(table->magnet_positions()[0], {3.4f, 2.5f}));
  EXPECT_EQ(table->footprint().size(), 4u);
  EXPECT_EQ(node_of(table)->position, glm::vec3(3, 3, 0));
  EXPECT_EQ(node_of(table)->angle, 90.0f);
  // The turned table's plan bounds span 0.8 m in x and 1 m in y around (3, 3).
  const PlanBox placed = table->graphics()->plan_bounds();
  EXPECT_TRUE(Near(glm::vec2(placed.min), {2.6f, 2.5f}));
  EXPECT_TRUE(Near(glm::vec2(placed.max), {3.4f, 3.5f}));
}

TEST_F(PlanTest, VisibilityMirrorMaterialsAndRecordReachTheNode) {
  HFurnishing* table = plan.create_furnishing(&kTable, {0, 0, 0}, 0, "");
  auto* node = node_of(table);
  table->set_visible(false);
  EXPECT_TRUE(node->hidden);
  EXPECT_FALSE(table->is_visible());
  table->set_visible(true);
  EXPECT_TRUE(table->is_visible());
  table->set_reversed(true);
  EXPECT_TRUE(node->reversed);
  EXPECT_TRUE(table->is_reversed());
  const MaterialList wood{{"top", "oak.pvr"}};
  table->set_material(wood);
  EXPECT_EQ(table->materials(), wood);
  // The new record reaches the node, and the catalogue id follows it, 21 for the shelf.
  table->set_metadata(&kShelf);
  EXPECT_EQ(node->record, &kShelf);
  EXPECT_EQ(table->catalogue_id(), 21u);
}

TEST_F(PlanTest, FurnishingDumpGoesToStandardError) {
  HFurnishing* table = plan.create_furnishing(&kTable, {0, 0, 0}, 0, "");
  // dump writes to standard error and leaves the stream it is given empty.
  testing::internal::CaptureStderr();
  std::ostringstream unused;
  table->dump(unused);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "-HFurnishing name: Table with id: FURNISHING_0 \n");
  EXPECT_TRUE(unused.str().empty());
}

// ---- Openings ----

class OpeningTest : public PlanTest {
 protected:
  // A 3 m wall along x from the origin, with the fixture's default 2.5 m height.
  HWall* three_metres() { return wall({0, 0}, {3, 0}); }
  HOpening* door_at(HWall* w, float along) {
    // The last argument is the opening's scale, given at creation.
    return plan.create_opening(&kDoor, {along, 0}, w, "", {1, 1, 1});
  }
};

TEST_F(OpeningTest, OpeningMustFitBetweenTheWallsEnds) {
  HWall* w = three_metres();
  EXPECT_EQ(door_at(w, 0.4f), nullptr);  // 0.05 m past the front end
  EXPECT_EQ(door_at(w, 2.7f), nullptr);  // 0.15 m past the back end
  EXPECT_TRUE(w->openings().empty());
  EXPECT_TRUE(plan.openings().empty());

  HOpening* door = door_at(w, 1.5f);
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->id(), "OPENING_2");  // refused ones still took their numbers
  EXPECT_EQ(door->wall(), w);
  EXPECT_FLOAT_EQ(door->offset(), 1.5f);
  EXPECT_FLOAT_EQ(door->width(), 0.9f);
  EXPECT_EQ(door->position(), glm::vec3(1.5f, 0, 0));
  EXPECT_EQ(w->openings().size(), 1u);
  EXPECT_EQ(plan.openings().count(door), 1u);
  // Openings load their model once, after their scale is known.
  EXPECT_EQ(node_of(door)->loads, 1);
}

TEST_F(OpeningTest, OpeningFollowsItsWallsLength) {
  HWall* w = three_metres();
  HOpening* door = door_at(w, 1.5f);
  ASSERT_NE(door, nullptr);
  // Lengthening the wall keeps the offset from the front end unchanged.
  w->set_back_position({5, 0});
  EXPECT_FLOAT_EQ(door->offset(), 1.5f);
  EXPECT_TRUE(Near(door->plan_position(), {1.5f, 0}));

  // The door's half width is 0.45, so on a 1.8 m wall its centre can be at most 1.8 - 0.45 = 1.35.
  w->set_back_position({1.8f, 0});  // pushed back to end at the back end
  EXPECT_NEAR(door->offset(), 1.35f, 1e-5f);
  EXPECT_TRUE(Near(door->plan_position(), {1.35f, 0}));

  // 0.9 m equals the door's width, and an exact fit is not enough room (see the refused fit
  // below), so the opening leaves both the wall and the plan.
  w->set_back_position({0.9f, 0});  // no longer than the door: it goes
  EXPECT_TRUE(w->openings().empty());
  EXPECT_TRUE(plan.openings().empty());
}

TEST_F(OpeningTest, OpeningTurnsWithItsWall) {
  HWall* w = wall({0, 0}, {0, 3});
  HOpening* door = plan.create_opening(&kDoor, {0, 1.5f}, w, "", {1, 1, 1});
  ASSERT_NE(door, nullptr);
  // The wall runs along +y, and the opening takes its 90 degree direction, on the node too.
  EXPECT_NEAR(door->angle(), 90.0f, 1e-3f);
  EXPECT_NEAR(node_of(door)->angle, 90.0f, 1e-3f);
}

TEST_F(OpeningTest, OpeningMayNotReachAboveItsWall) {
  HWall* w = three_metres();
  HOpening* door = door_at(w, 1.5f);
  EXPECT_FALSE(door->set_scale({1, 1, 1.3f}));  // 2.6 m in a 2.5 m wall
  EXPECT_FALSE(door->set_scale({0.09f, 1, 1}));
  // 1.2 times the 2 m door height is 2.4 m, which fits under the 2.5 m wall.
  EXPECT_TRUE(door->set_scale({1, 1, 1.2f}));
  EXPECT_FLOAT_EQ(door->height(), 2.4f);
}

TEST_F(OpeningTest, OpeningAsWideAsItsWallIsRefused) {
  HWall* short_wall = wall({0, 0}, {1, 0});
  const auto wide = make_record(12, "Wide door", "120x200x10", true);
  // A 1.2 m door on a 1 m wall.
  EXPECT_EQ(plan.create_opening(&wide, {0.5f, 0}, short_wall, "", {1, 1, 1}), nullptr);
  // Exactly as wide: the next refit would destroy it, so it is refused now.
  HWall* fitted = wall({0, 5}, {0.9f, 5});
  EXPECT_EQ(plan.create_opening(&kDoor, {0.45f, 5}, fitted, "", {1, 1, 1}), nullptr);
  EXPECT_TRUE(short_wall->openings().empty());
  EXPECT_TRUE(fitted->openings().empty());

  HWall* w = wall({0, 10}, {1.5f, 10});
  HOpening* door = plan.create_opening(&kDoor, {0.75f, 10}, w, "", {1, 1, 1});
  ASSERT_NE(door, nullptr);
  EXPECT_FALSE(door->set_scale({1.7f, 1, 1}));  // 1.53 m on a 1.5 m wall
  EXPECT_TRUE(door->set_scale({1.6f, 1, 1}));
  // After widening to 0.9 x 1.6 = 1.44 m on the 1.5 m wall, a refit keeps the opening.
  w->update_geometry();
  EXPECT_EQ(w->openings().size(), 1u);
}

TEST_F(OpeningTest, WideningNearAnEndKeepsTheOpeningInside) {
  HWall* w = three_metres();
  HOpening* door = door_at(w, 0.5f);
  ASSERT_NE(door, nullptr);
  // Centred at 0.5, a 1.35 m door would reach back to -0.175, so its centre moves to half its
  // width, 0.675, putting its edge on the front end.
  EXPECT_TRUE(door->set_scale({1.5f, 1, 1}));  // 1.35 m wide around 0.5 m
  EXPECT_NEAR(door->offset(), 0.675f, 1e-5f);
  EXPECT_TRUE(Near(door->plan_position(), {0.675f, 0}));
}

TEST_F(OpeningTest, ResetKeepsWindowsWhereTheyAreAndRefitsDoors) {
  HWall* w = three_metres();
  HOpening* window = plan.create_opening(&kWindow, {0.8f, 0}, w, "", {1, 1, 1});
  HOpening* door = door_at(w, 2.2f);
  ASSERT_TRUE(window && door);
  // The window starts at the 0.9 m sill height taken from its record.
  EXPECT_FLOAT_EQ(window->position().z, 0.9f);
  window->set_position({0.8f, 0, 1.1f});
  door->set_position({2.2f, 0, 0.3f});
  // reset_scale leaves a window's raised height alone but puts a door back on the floor.
  window->reset_scale();
  door->reset_scale();
  EXPECT_EQ(window->position(), glm::vec3(0.8f, 0, 1.1f));
  EXPECT_EQ(door->position(), glm::vec3(2.2f, 0, 0));
}

// A wall laid again refits its openings. One that stands on the wall's
// axis but for the rounding of the axis point computed again keeps its
// position to the bit, so that a position put back from a save stays as
// saved; one that stands beside the axis (dropped there and not moved
// since, or read from a damaged file) is put on it.
TEST_F(OpeningTest, RefitKeepsAnOpeningStandingOnTheAxisAndPutsOneBesideItOnIt) {
  struct Case {
    const char* name;
    glm::vec2 front, back, at;
    bool kept;
  };
  // The first point lies on the line from (1, 1) to (4, 3), apart from float rounding. The second
  // is about 0.04 m off the line from (1, 11) to (4, 13).
  const Case cases[] = {
      {"on the axis", {1, 1}, {4, 3}, {1.58846152f, 1.39230776f}, true},
      {"beside the axis", {1, 11}, {4, 13}, {1.6f, 11.45f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWall* w = wall(c.front, c.back);
    HOpening* door = plan.create_opening(&kDoor, c.at, w, "", {1, 1, 1});
    ASSERT_NE(door, nullptr);
    ASSERT_EQ(door->plan_position(), c.at);
    // Creation kept the given point, which is not bit-identical to the axis point, so the refit
    // alone decides the outcome.
    ASSERT_NE(glm::vec2(door->axis_point()), c.at);
    w->update_geometry();
    if (c.kept) {
      EXPECT_EQ(door->plan_position(), c.at);
    } else {
      EXPECT_TRUE(Near(door->plan_position(), glm::vec2(door->axis_point())));
      EXPECT_GT(glm::distance(door->plan_position(), c.at), 0.01f);
    }
  }
}

TEST_F(OpeningTest, HiddenWallHidesItsOpenings) {
  HWall* w = three_metres();
  HOpening* door = door_at(w, 1.5f);
  w->set_visible(false);
  EXPECT_FALSE(door->is_visible());
  EXPECT_TRUE(node_of(door)->hidden);
  w->set_visible(true);
  EXPECT_TRUE(door->is_visible());
  door->set_orientation(true);
  EXPECT_TRUE(node_of(door)->orientation);
  EXPECT_TRUE(door->orientation());
}

TEST_F(OpeningTest, PlacingOnAnotherWallMovesIt) {
  HWall* first = three_metres();
  HWall* second = wall({0, 2}, {4, 2});
  HOpening* door = door_at(first, 1.5f);
  ASSERT_NE(door, nullptr);
  // At 3.8 the door would reach 4.25 on a 4 m wall, so the move is refused and the door stays
  // where it was.
  EXPECT_FALSE(door->place_on_wall({3.8f, 2, 0}, second));  // past the back end
  EXPECT_EQ(door->wall(), first);
  EXPECT_TRUE(door->place_on_wall({2, 2, 0}, second));
  EXPECT_EQ(door->wall(), second);
  EXPECT_TRUE(first->openings().empty());
  ASSERT_EQ(second->openings().size(), 1u);
  // The offset is measured from the new wall's front end at (0, 2), so a drop at x = 2 gives 2.
  EXPECT_FLOAT_EQ(door->offset(), 2.0f);
  EXPECT_EQ(door->position(), glm::vec3(2, 2, 0));
}

TEST_F(OpeningTest, HandOverUsesThePointOnTheAxis) {
  HWall* whole = three_metres();
  // Dropped slightly off the axis and not refitted since.
  HOpening* door = plan.create_opening(&kDoor, {1.6f, 0.05f}, whole, "", {1, 1, 1});
  ASSERT_NE(door, nullptr);
  // The off-axis drop point is kept until something refits the door.
  EXPECT_EQ(door->plan_position(), glm::vec2(1.6f, 0.05f));
  HWall* piece = wall({1.5f, 0}, {3, 0});
  whole->hand_over_openings(*piece);
  EXPECT_TRUE(whole->openings().empty());
  ASSERT_EQ(piece->openings().size(), 1u);
  EXPECT_EQ(door->wall(), piece);
  // 0.1 m from the piece's front it would stick out: it is kept inside.
  EXPECT_NEAR(door->offset(), 0.45f, 1e-4f);
  // 0.45 is the door's half width, so its edge lands on the piece's front at 1.5. Its centre goes
  // to 1.95, taken on the axis rather than at y 0.05.
  EXPECT_TRUE(Near(door->plan_position(), {1.95f, 0}));
}

TEST_F(OpeningTest, InheritingTakesWidthOpeningsAndHiddenState) {
  HWall* old_wall = three_metres();
  old_wall->set_width(0.4f);
  HOpening* door = door_at(old_wall, 2.0f);
  ASSERT_NE(door, nullptr);
  old_wall->set_visible(false);
  HWall* piece = wall({1.5f, 0}, {3, 0});
  // The door at 2.0 m lies on the piece, which spans 1.5 to 3 m, and passes to it together with
  // the width and the hidden state.
  piece->inherit_from(*old_wall, true);
  EXPECT_FLOAT_EQ(piece->width(), 0.4f);
  EXPECT_FALSE(piece->is_visible());
  EXPECT_EQ(door->wall(), piece);
}

TEST_F(OpeningTest, RemovingOpeningsAndFurnishings) {
  HWall* w = three_metres();
  HOpening* door = door_at(w, 1.5f);
  HFurnishing* table = plan.create_furnishing(&kTable, {5, 5, 0}, 30, "");
  EXPECT_FLOAT_EQ(table->angle(), 30.0f);
  HFurnishing stranger(&kTable, plan.id_factory(), "FURNISHING");
  // remove_furnishing answers false for a furnishing the plan never made and for null, and it
  // removes openings as well as furniture.
  EXPECT_FALSE(plan.remove_furnishing(&stranger));
  EXPECT_FALSE(plan.remove_furnishing(nullptr));
  EXPECT_TRUE(plan.remove_furnishing(door));
  EXPECT_TRUE(w->openings().empty());
  EXPECT_TRUE(plan.openings().empty());
  EXPECT_TRUE(plan.remove_furnishing(table));
  EXPECT_TRUE(plan.furnishings().empty());
  EXPECT_EQ(world.main_root.children.size(), 2u);  // the wall and the stranger
}
