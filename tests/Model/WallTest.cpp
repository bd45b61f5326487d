/*
 * Tests for the geometry of HWall and its ties to the rest of a plan, built with the PlanTest
 * fixture. In that fixture, wall() adds a wall whose ends join any wall already ending there, and
 * node_of() gives the wall's scene node. The tests cover face offsets, caps, hidden and near-zero
 * walls, angles, turning to the next wall at a point, neighbour queries, and rooms on each side of
 * a wall. They also check how moving or deleting a wall reshapes the neighbours' faces, the shared
 * points, the scene and the room loops.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Model/Bridges/HWallGraphics.h"
#include "PlanFixture.h"

using modeltest::Near;
using modeltest::PlanTest;
using vault::HWall;
using vault::Segment2;

// A width of 0.25 puts each face 0.125 from the axis, with the left face on +y for a wall running
// along +x. Each free end gets a single square cap segment that runs from the left face across to
// the right one.
TEST_F(PlanTest, FreeStandingWallHasOffsetFacesAndSquareCaps) {
  HWall* w = wall({0, 0}, {4, 0});
  EXPECT_EQ(w->id(), "WALL_0");
  EXPECT_FLOAT_EQ(w->width(), 0.25f);
  EXPECT_FLOAT_EQ(w->height(), 2.5f);
  EXPECT_EQ(w->left_face(), (Segment2{{0, 0.125f}, {4, 0.125f}}));
  EXPECT_EQ(w->right_face(), (Segment2{{0, -0.125f}, {4, -0.125f}}));
  ASSERT_EQ(w->front_cap().segments().size(), 1u);
  EXPECT_EQ(w->front_cap().segments()[0], (Segment2{{0, 0.125f}, {0, -0.125f}}));
  ASSERT_EQ(w->back_cap().segments().size(), 1u);
  EXPECT_EQ(w->back_cap().segments()[0], (Segment2{{4, 0.125f}, {4, -0.125f}}));
  EXPECT_FLOAT_EQ(w->length(), 4.0f);
  EXPECT_EQ(w->midpoint(), glm::vec2(2, 0));

  // The scene node holds copies of the wall's faces, caps, width and height, and its front point
  // stored as a Selection pointer.
  auto* node = node_of(w);
  ASSERT_TRUE(node && node->geometry);
  EXPECT_EQ(node->geometry->left, w->left_face());
  EXPECT_EQ(node->geometry->front_cap, w->front_cap().segments());
  EXPECT_FLOAT_EQ(node->geometry->width, 0.25f);
  EXPECT_FLOAT_EQ(node->height, 2.5f);
  EXPECT_EQ(node->front_point, static_cast<Selection*>(w->front_point().get()));
  // The bridge keeps the outline in drawing order.
  const auto& outline = w->graphics()->outline();
  ASSERT_EQ(outline.size(), 4u);
  EXPECT_EQ(outline[1], w->left_face());
  EXPECT_EQ(outline[3], w->right_face());

  // Faces as seen from the back end are the other faces reversed.
  EXPECT_EQ(w->face_from(*w->back_point(), 0), (Segment2{{4, -0.125f}, {0, -0.125f}}));
  // A point on the left face gives index 0 and one on the right face 1. A point on neither face,
  // such as the axis midpoint, gives 2.
  EXPECT_EQ(w->face_index_of({4, 0.125f}), 0);
  EXPECT_EQ(w->face_index_of({0, -0.125f}), 1);
  EXPECT_EQ(w->face_index_of({2, 0}), 2);
}

// A hidden wall collapses both faces onto its axis and drops its caps. Its node then carries only
// a line and no geometry.
TEST_F(PlanTest, HiddenWallDrawsItsAxisOnly) {
  HWall* w = wall({0, 0}, {4, 0});
  auto* node = node_of(w);
  w->set_visible(false);
  EXPECT_EQ(w->left_face(), (Segment2{{0, 0}, {4, 0}}));
  EXPECT_EQ(w->right_face(), w->left_face());
  EXPECT_TRUE(w->front_cap().segments().empty());
  ASSERT_TRUE(node->line.has_value());
  EXPECT_EQ(*node->line, (Segment2{{0, 0}, {4, 0}}));
  EXPECT_FALSE(node->geometry.has_value());

  // Setting the visibility it already has makes no further call on the node.
  const auto calls = node->calls.size();
  w->set_visible(false);
  EXPECT_EQ(node->calls.size(), calls);
}

// The ends are only 0.00001 apart, yet the faces stay finite and about a width apart: more than
// 0.2, with a width of 0.25.
TEST_F(PlanTest, DegenerateWallStillGetsFaces) {
  HWall* w = plan.append_wall(std::make_unique<HWall>(
      vault::HPoint::create({1, 1}, &plan.points(), plan.id_factory()),
      vault::HPoint::create({1.00001f, 1}, &plan.points(), plan.id_factory()), plan));
  EXPECT_TRUE(std::isfinite(w->left_face().a.x));
  EXPECT_GT(glm::length(w->left_face().a - w->right_face().a), 0.2f);
}

// Angles are in degrees from +x and may be negative. Alignment is 0 for horizontal, 1 for vertical
// and 2 otherwise. The last case leans 0.00005 over a length of 4, which gives 89.999 degrees, and
// still counts as vertical.
TEST_F(PlanTest, AngleAlignmentAndPerpendicularity) {
  struct Case {
    glm::vec2 a, b;
    float angle;
    int alignment;
  };
  const Case cases[] = {
      {{0, 0}, {4, 0}, 0, 0},
      {{0, 0}, {0, 3}, 90, 1},
      {{0, 0}, {0, -3}, -90, 1},
      {{0, 0}, {-2, 2}, 135, 2},
      {{5, 0}, {5.00005f, 4}, 89.999f, 1},
  };
  for (const Case& c : cases) {
    HWall* w = wall(c.a, c.b);
    EXPECT_NEAR(w->angle(), c.angle, 1e-2f);
    EXPECT_EQ(w->axis_alignment(), c.alignment);
  }
  // walls()[0] is the first case's wall along +x. It is perpendicular to alignment 1 only.
  HWall* horizontal = plan.walls()[0].get();
  EXPECT_TRUE(horizontal->is_perpendicular_to(1));
  EXPECT_FALSE(horizontal->is_perpendicular_to(0));
  EXPECT_FALSE(horizontal->is_perpendicular_to(2));
}

TEST_F(PlanTest, NextWallAroundTakesTheSmallestTurn) {
  HWall* west = wall({0, 0}, {-3, 0});
  HWall* north = wall({0, 0}, {0, 3});
  HWall* south = wall({0, 0}, {0, -3});
  // Walking west from (0,0), the smallest counterclockwise turn is south and
  // the smallest clockwise one north.
  const vault::HPoint& p = *west->front_point();
  EXPECT_EQ(west->next_wall_around(p, 1), south);
  EXPECT_EQ(west->next_wall_around(p, 0), north);
  // A side of 7 is neither 0 nor 1.
  EXPECT_EQ(west->next_wall_around(p, 7), north);  // first candidate
  // At the back end no other wall meets it, so the wall answers itself.
  EXPECT_EQ(west->next_wall_around(*west->back_point(), 1), west);
}

// This mirrors the westward case: heading east, the counterclockwise side (1) turns to north and
// side 0 turns to south.
TEST_F(PlanTest, NextWallAroundFromAnEastwardWall) {
  HWall* w = wall({0, 0}, {3, 0});
  HWall* north = wall({0, 0}, {0, 3});
  HWall* south = wall({0, 0}, {0, -3});
  const vault::HPoint& p = *w->front_point();
  EXPECT_EQ(w->next_wall_around(p, 1), north);
  EXPECT_EQ(w->next_wall_around(p, 0), south);
}

TEST_F(PlanTest, NeighbourQueries) {
  HWall* a = wall({0, 0}, {4, 0});
  HWall* b = wall({4, 0}, {4, 3});
  HWall* c = wall({7, 7}, {8, 8});
  EXPECT_EQ(a->common_point(*b), a->back_point().get());
  EXPECT_EQ(a->common_point(*c), nullptr);
  EXPECT_TRUE(a->joins(a->back_point().get(), a->front_point().get()));
  EXPECT_TRUE(a->has_free_end());
  EXPECT_EQ(a->adjacent_walls(), vault::WallSet{b});
  EXPECT_EQ(a->wall_to(*a->back_point(), {4, 3}), b);
  EXPECT_EQ(a->wall_to(*a->back_point(), {4, 2}), nullptr);
  // c touches nothing, so b is the only other wall in the set that meets a's back point.
  EXPECT_EQ(a->other_wall_at(a->back_point().get(), {a, b, c}), b);
  // Every end needs another wall of the set meeting it. {a, b} covers only the back end and {a, d}
  // only the front, so only all three together cover both.
  EXPECT_FALSE(a->both_ends_joined({a, b}));
  HWall* d = wall({0, 0}, {4, 3});
  EXPECT_FALSE(a->both_ends_joined({a, d}));
  EXPECT_TRUE(a->both_ends_joined({a, b, d}));
  EXPECT_TRUE(a->same_style(*b));
  // A width difference of 1e-7 still counts as the same style. A difference in visibility does
  // not.
  b->set_width(0.2500001f);
  EXPECT_TRUE(a->same_style(*b));
  b->set_visible(false);
  EXPECT_FALSE(a->same_style(*b));
}

// A side other than 0 or 1 prints this message to stderr and returns a default Segment2.
TEST_F(PlanTest, FaceFromWithABadSideComplains) {
  HWall* w = wall({0, 0}, {4, 0});
  testing::internal::CaptureStderr();
  const Segment2 face = w->face_from(*w->front_point(), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "The provided side is not correct: 2\n");
  EXPECT_EQ(face, Segment2{});
}

TEST_F(PlanTest, RoomsOnEachSideOfASharedWall) {
  // Two rectangles side by side, both walked counterclockwise.
  HWall* w0 = wall({0, 0}, {4, 0});
  HWall* w1 = wall({4, 0}, {4, 3});
  HWall* w2 = wall({4, 3}, {0, 3});
  HWall* w3 = wall({0, 3}, {0, 0});
  HWall* wa = wall({4, 0}, {8, 0});
  HWall* wb = wall({8, 0}, {8, 3});
  HWall* wc = wall({8, 3}, {4, 3});
  // With no rooms added yet, neither side of the wall has a room.
  EXPECT_EQ(w1->room_on_side(0), nullptr);
  EXPECT_EQ(w1->room_on_side(1), nullptr);

  // Each loop closes by repeating its first wall. The right room walks w1 against its direction.
  plan.add_room(std::make_unique<vault::HRoom>(std::vector<HWall*>{w0, w1, w2, w3, w0}, plan));
  plan.add_room(std::make_unique<vault::HRoom>(std::vector<HWall*>{wa, wb, wc, w1, wa}, plan));
  vault::HRoom* left = plan.rooms()[0].get();
  vault::HRoom* right = plan.rooms()[1].get();
  // Both rooms have winding 0. w1 runs from (4,0) to (4,3), so its left side (0) faces the left
  // rectangle and its right side (1) faces the right one.
  EXPECT_EQ(left->winding(), 0);
  EXPECT_EQ(right->winding(), 0);
  EXPECT_EQ(w1->room_on_side(0), left);
  EXPECT_EQ(w1->room_on_side(1), right);
  EXPECT_EQ(w0->room_on_side(0), left);
  EXPECT_EQ(w0->room_on_side(1), nullptr);
  EXPECT_EQ(w2->room_on_side(0), left);
  EXPECT_TRUE(w1->has_other_room(left));
  EXPECT_FALSE(w0->has_other_room(left));

  std::ostringstream text;
  w1->dump(text);
  // The dump names the room that each face sides with.
  EXPECT_NE(text.str().find(" left face siding with ROOM_0\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find(" right face siding with ROOM_1\n"), std::string::npos);

  // A wall that dies leaves both rooms' loops.
  plan.delete_wall(w1);
  // Each loop keeps the remaining walls in order and stays closed.
  EXPECT_EQ(left->wall_loop(), (std::vector<HWall*>{w0, w2, w3, w0}));
  EXPECT_EQ(right->wall_loop(), (std::vector<HWall*>{wa, wb, wc, wa}));
}

TEST_F(PlanTest, MovingTheBackEndRebuildsTheNeighbours) {
  HWall* a = wall({0, 0}, {4, 0});
  HWall* b = wall({4, 0}, {4, 3});
  // After this move a and b are collinear, so the faces of both meet straight at x = 4 with no
  // mitre. The point's magnet follows the new end.
  b->set_back_position({6, 0});  // now collinear with a
  EXPECT_TRUE(Near(a->left_face().b, {4, 0.125f}));
  EXPECT_TRUE(Near(b->left_face().a, {4, 0.125f}));
  EXPECT_EQ(b->back_point()->magnet()->position(), glm::vec2(6, 0));

  // With b running south, the corner at (4,0) is mitred. a's left face reaches out to x = 4.125
  // and its right face stops at 3.875, and the node's geometry is refreshed to match.
  b->set_positions({4, 0}, {4, -3});
  EXPECT_TRUE(Near(a->left_face().b, {4.125f, 0.125f}));
  EXPECT_TRUE(Near(a->right_face().b, {3.875f, -0.125f}));
  EXPECT_EQ(node_of(a)->geometry->right.b, a->right_face().b);
}

TEST_F(PlanTest, DyingWallLeavesItsPointsAndScene) {
  HWall* a = wall({0, 0}, {4, 0});
  HWall* b = wall({4, 0}, {4, 3});
  // This copy of the shared pointer lets the test inspect the point after b is gone.
  auto shared = a->back_point();
  EXPECT_EQ(plan.points().size(), 3u);
  EXPECT_EQ(world.main_root.children.size(), 2u);
  // b's own back point goes (3 points become 2) and so does its node, while the shared point now
  // lists only a.
  plan.delete_wall(b);
  EXPECT_EQ(plan.points().size(), 2u);
  EXPECT_EQ(shared->wall_set().size(), 1u);
  EXPECT_EQ(world.main_root.children.size(), 1u);
  // a's end is square again.
  EXPECT_EQ(a->back_cap().segments().size(), 1u);
  // The left face ends at the axis end again, not at a mitre.
  EXPECT_EQ(a->left_face().b, glm::vec2(4, 0.125f));
}

TEST_F(PlanTest, WallChangesReshapeTheRoomsAround) {
  HWall* w0 = wall({0, 0}, {4, 0});
  HWall* w1 = wall({4, 0}, {4, 3});
  HWall* w2 = wall({4, 3}, {0, 3});
  HWall* w3 = wall({0, 3}, {0, 0});
  plan.add_room(std::make_unique<vault::HRoom>(std::vector<HWall*>{w0, w1, w2, w3, w0}, plan));
  vault::HRoom* room = plan.rooms()[0].get();
  HWall* inside = wall({1, 1}, {2, 1});
  HWall* outside = wall({10, 1}, {11, 1});
  EXPECT_EQ(plan.room_containing_wall(*inside), room);
  EXPECT_EQ(plan.room_containing_wall(*outside), nullptr);
  EXPECT_EQ(plan.room_containing_wall(*w0), nullptr);
  // A wall on the room's boundary is found only when the second argument is true. A free wall
  // inside the outline is found without it.
  EXPECT_EQ(plan.room_containing_wall(*w0, true), room);

  // Moving w1 updates the floor outline, which closes by repeating its first point.
  w1->set_positions({5, 0}, {5, 3});
  EXPECT_EQ(room->floor_outline(),
            (std::vector<glm::vec2>{{5, 0}, {5, 3}, {0, 3}, {0, 0}, {5, 0}}));

  // Points of the room reach outside it only through walls of other rooms
  // or free walls standing outside the outline.
  const auto outline = room->outline();
  EXPECT_FALSE(w0->front_point()->reaches_outside_room(room, outline));
  // This free wall leaves the room's corner heading outward.
  wall({0, 0}, {-2, -2});
  EXPECT_TRUE(w0->front_point()->reaches_outside_room(room, outline));
  EXPECT_FALSE(inside->front_point()->reaches_outside_room(room, outline));
  // With an empty outline, even the point of the free wall inside the room counts as reaching
  // outside.
  EXPECT_TRUE(inside->front_point()->reaches_outside_room(room, {}));
}
