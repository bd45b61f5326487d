/*
 * Checks how walls meeting at a shared point get their faces trimmed and their end caps filled.
 * The walls come from the PlanTest fixture with the default 0.25 m width, so each face lies 0.125
 * m off the axis. Each test builds a junction and then reads the left and right faces, the front
 * and back caps, and the geometry pushed to the scene nodes. Many tests repeat the check after
 * refresh_walls to show the result stays the same when recomputed. Caps stay empty where faces
 * meet in a mitre and hold step or square segments where they cannot. The last test drives
 * WallEndCap directly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "PlanFixture.h"

using modeltest::Near;
using modeltest::PlanTest;
using vault::HWall;
using vault::Segment2;

namespace {
// Checks whether a segment is in a list, comparing both ends with Near so that float rounding in
// the junction maths does not matter.
bool has_segment(const std::vector<Segment2>& list, const Segment2& s) {
  return std::any_of(list.begin(), list.end(), [&](const Segment2& x) {
    return Near(x.a, s.a) && Near(x.b, s.b);
  });
}
}  // namespace

TEST_F(PlanTest, RightAngleIsMitredOnBothFaces) {
  HWall* a = wall({0, 0}, {4, 0});
  HWall* b = wall({4, 0}, {4, 3});
  // Inner corner, then outer corner.
  EXPECT_TRUE(Near(a->left_face().b, {3.875f, 0.125f}));
  EXPECT_TRUE(Near(b->left_face().a, {3.875f, 0.125f}));
  EXPECT_TRUE(Near(a->right_face().b, {4.125f, -0.125f}));
  EXPECT_TRUE(Near(b->right_face().a, {4.125f, -0.125f}));
  // A clean mitre closes the corner, so neither wall needs a cap there.
  EXPECT_TRUE(a->back_cap().segments().empty());
  EXPECT_TRUE(b->front_cap().segments().empty());
  // The neighbour's node got the trimmed faces too.
  EXPECT_EQ(node_of(a)->geometry->left.b, a->left_face().b);

  // Refreshing the corner recomputes the same mitre, so the join does not drift when run again.
  a->back_point()->refresh_walls();
  EXPECT_TRUE(Near(a->left_face().b, {3.875f, 0.125f}));
  EXPECT_TRUE(Near(b->right_face().a, {4.125f, -0.125f}));
}

TEST_F(PlanTest, CollinearEqualWallsTouchWithoutAStep) {
  HWall* a = wall({0, 0}, {2, 0});
  HWall* b = wall({2, 0}, {4, 0});
  a->front_point()->refresh_walls();
  // Straight through with equal widths, the faces meet square at x = 2 and no cap is needed.
  EXPECT_TRUE(Near(a->left_face().b, {2, 0.125f}));
  EXPECT_TRUE(Near(b->left_face().a, {2, 0.125f}));
  EXPECT_TRUE(Near(a->right_face().b, {2, -0.125f}));
  EXPECT_TRUE(Near(b->right_face().a, {2, -0.125f}));
  EXPECT_TRUE(a->back_cap().segments().empty());
  EXPECT_TRUE(b->front_cap().segments().empty());
}

TEST_F(PlanTest, CollinearWallsOfDifferentWidthsGetSteps) {
  HWall* wide = wall({0, 0}, {2, 0});
  // The new default applies only to the next wall, whose faces lie 0.05 m off the axis.
  plan.set_default_wall_width(0.1f);
  HWall* narrow = wall({2, 0}, {4, 0});
  // Each step bridges 0.125 - 0.05 = 0.075 m on one side of the wider wall's end.
  const Segment2 upper{{2, 0.125f}, {2, 0.05f}};
  const Segment2 lower{{2, -0.125f}, {2, -0.05f}};
  // The second pass runs after a refresh and must give the same caps.
  for (int pass = 0; pass < 2; ++pass) {
    const auto& steps = wide->back_cap().segments();
    ASSERT_EQ(steps.size(), 2u) << "pass " << pass;
    EXPECT_TRUE(has_segment(steps, upper));
    EXPECT_TRUE(has_segment(steps, lower));
    EXPECT_TRUE(wide->back_cap().holds_overhangs());
    EXPECT_TRUE(narrow->front_cap().segments().empty());
    // The narrower wall keeps its untrimmed starts, the wider its ends.
    EXPECT_TRUE(Near(narrow->left_face().a, {2, 0.05f}));
    EXPECT_TRUE(Near(narrow->right_face().a, {2, -0.05f}));
    EXPECT_TRUE(Near(wide->left_face().b, {2, 0.125f}));
    EXPECT_EQ(node_of(wide)->geometry->back_cap.size(), 2u);
    wide->back_point()->refresh_walls();
  }
}

TEST_F(PlanTest, EqualWidthsPutTheStepOnTheNeighbour) {
  // A wall folding back on its neighbour: its faces are parallel to the
  // neighbour's and apart, and with equal widths the step goes on the
  // neighbour, not on the wall being joined.
  HWall* first = wall({0, 0}, {2, 0});
  HWall* folded = wall({2, 0}, {1, 0});
  EXPECT_TRUE(folded->front_cap().segments().empty());
  const auto& steps = first->back_cap().segments();
  ASSERT_EQ(steps.size(), 2u);
  // Folding back on the same axis leaves the first wall's end with the full-width segment in both
  // directions.
  EXPECT_TRUE(has_segment(steps, {{2, 0.125f}, {2, -0.125f}}));
  EXPECT_TRUE(has_segment(steps, {{2, -0.125f}, {2, 0.125f}}));
}

TEST_F(PlanTest, TJunctionMeetsBothNeighbours) {
  HWall* a = wall({0, 0}, {2, 0});
  HWall* b = wall({2, 0}, {4, 0});
  HWall* c = wall({2, 0}, {2, 2});
  c->front_point()->refresh_walls();
  // The branch's faces start at x = 2 plus or minus 0.125 on the shared face at y = 0.125, where
  // the straight walls' left faces stop. Their right faces stay continuous at x = 2.
  EXPECT_TRUE(Near(c->left_face().a, {1.875f, 0.125f}));
  EXPECT_TRUE(Near(c->right_face().a, {2.125f, 0.125f}));
  EXPECT_TRUE(Near(a->left_face().b, {1.875f, 0.125f}));
  EXPECT_TRUE(Near(b->left_face().a, {2.125f, 0.125f}));
  EXPECT_TRUE(Near(a->right_face().b, {2, -0.125f}));
  EXPECT_TRUE(Near(b->right_face().a, {2, -0.125f}));
}

TEST_F(PlanTest, SharpAngleLeavesTheShortWallItsStart) {
  HWall* longer = wall({0, 0}, {4, 0});
  HWall* shorter = wall({4, 0}, {3, 0.2f});
  // The short wall's own join runs last: the corner on its left would lie
  // past its far end, so its start stays and the long wall's face is untrimmed.
  const auto fresh = shorter->faces_from(*shorter->front_point());
  EXPECT_TRUE(Near(shorter->left_face().a, fresh.first.a));
  EXPECT_TRUE(Near(longer->left_face().b, {4, 0.125f}));
  // On the other side the mitre reaches outwards.
  EXPECT_TRUE(Near(shorter->right_face().a, longer->right_face().b));
}

TEST_F(PlanTest, HiddenWallStartsOnTheVisibleFace) {
  wall({0, 0}, {2, 0});
  wall({2, 0}, {4, 0});
  HWall* hidden = wall({2, 0}, {2, 2});
  hidden->set_visible(false);
  // The hidden wall's faces both start on the neighbours' face at y = 0.125 rather than being
  // mitred, and its node gets a line starting there.
  EXPECT_TRUE(Near(hidden->left_face().a, {2, 0.125f}));
  EXPECT_TRUE(Near(hidden->right_face().a, {2, 0.125f}));
  EXPECT_TRUE(Near(hidden->left_face().b, {2, 2}));
  ASSERT_TRUE(node_of(hidden)->line.has_value());
  EXPECT_TRUE(Near(node_of(hidden)->line->a, {2, 0.125f}));
}

TEST_F(PlanTest, OneVisibleWallAmongHiddenOnesGetsASquareEnd) {
  HWall* visible = wall({0, 0}, {2, 0});
  HWall* other = wall({2, 0}, {2, 2});
  other->set_visible(false);
  // With its only neighbour hidden, the visible wall closes with one square segment across its
  // full 0.25 m width.
  ASSERT_EQ(visible->back_cap().segments().size(), 1u);
  EXPECT_EQ(visible->back_cap().segments()[0], (Segment2{{2, 0.125f}, {2, -0.125f}}));
  EXPECT_EQ(visible->left_face().b, glm::vec2(2, 0.125f));
}

TEST_F(PlanTest, MovingAPointRebuildsItsWallsAndTheirNeighbours) {
  HWall* a = wall({0, 0}, {4, 0});
  HWall* b = wall({4, 0}, {4, 3});
  HWall* c = wall({4, 3}, {0, 3});
  auto corner = a->back_point();
  // Moving the shared point lengthens a to 5 m and moves b's front and axis magnet. c does not
  // touch the point and keeps its front at (4, 3).
  corner->set_position({5, 0});
  EXPECT_EQ(corner->magnet()->position(), glm::vec2(5, 0));
  EXPECT_FLOAT_EQ(a->length(), 5.0f);
  EXPECT_EQ(node_of(a)->geometry->back, glm::vec2(5, 0));
  EXPECT_EQ(node_of(b)->geometry->front, glm::vec2(5, 0));
  EXPECT_EQ(node_of(c)->geometry->front, glm::vec2(4, 3));
  EXPECT_EQ(b->axis_magnet()->a(), glm::vec2(5, 0));
}

TEST_F(PlanTest, PointDumpAndStepErrors) {
  HWall* a = wall({0, 0}, {4, 0});
  std::ostringstream text;
  a->front_point()->dump(text);
  EXPECT_EQ(text.str(), "HPoint debug info POINT_0, x=0.0000000 y=0.0000000\n connection: WALL_0 \n");

  testing::internal::CaptureStderr();
  // A null argument makes dispatch_overhang print this error.
  vault::dispatch_overhang(*a->front_point(), {0, 0}, {1, 1}, a, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: dispatch_overhang function has null pointer parameters\n");
}

TEST(WallEndCap, OverhangBookkeeping) {
  vault::WallEndCap cap;
  const Segment2 square{{0, 1}, {0, -1}};
  const Segment2 s0{{0, 1}, {0, 0.5f}};
  const Segment2 s1{{0, -1}, {0, -0.5f}};
  // A degenerate overhang leaves the square cap as it is. The first real overhang replaces the
  // square, a held slot is overwritten, and slot 2 leaves the count at two.
  cap.set_square(square);
  cap.add_overhang({{1, 1}, {1, 1}}, 0);  // a point adds nothing
  EXPECT_EQ(cap.segments(), std::vector<Segment2>{square});
  cap.add_overhang(s1, 1);
  EXPECT_EQ(cap.segments(), std::vector<Segment2>{s1});
  cap.add_overhang(s0, 0);
  EXPECT_EQ(cap.segments(), (std::vector<Segment2>{s0, s1}));
  cap.add_overhang(square, 1);  // two held: replaces
  EXPECT_EQ(cap.segments(), (std::vector<Segment2>{s0, square}));
  cap.add_overhang(s1, 2);
  EXPECT_EQ(cap.segments().size(), 2u);
  cap.remove_overhang(0);
  EXPECT_EQ(cap.segments(), std::vector<Segment2>{square});
  cap.remove_overhang(5);
  EXPECT_TRUE(cap.segments().empty());
  cap.set_square(square);
  cap.remove_overhang(0);  // square caps are emptied
  EXPECT_TRUE(cap.segments().empty());
  EXPECT_FALSE(cap.holds_overhangs());
}
