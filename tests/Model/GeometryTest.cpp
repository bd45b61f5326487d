#include "Model/Plan/Geometry.h"

#include <gtest/gtest.h>

#include "Model/Plan/CoordinateMapper.h"

using vault::intersect_lines;

TEST(IntersectLines, Codes) {
  glm::dvec2 out(99.0);
  // Crossing outside both segments still gives the crossing of the lines.
  EXPECT_EQ(intersect_lines({0, 0}, {1, 0}, {3, 1}, {3, 2}, out), 2);
  EXPECT_DOUBLE_EQ(out.x, 3.0);
  EXPECT_DOUBLE_EQ(out.y, 0.0);

  // The same segment, either way round; out is left alone.
  out = glm::dvec2(99.0);
  EXPECT_EQ(intersect_lines({0, 0}, {2, 0}, {2, 0}, {0, 0}, out), 3);
  EXPECT_EQ(out, glm::dvec2(99.0));

  // Collinear end to end: the shared end.
  EXPECT_EQ(intersect_lines({0, 0}, {2, 0}, {2, 0}, {5, 0}, out), 1);
  EXPECT_EQ(out, glm::dvec2(2, 0));
  EXPECT_EQ(intersect_lines({0, 1}, {0, 3}, {0, 0}, {0, 1}, out), 1);
  EXPECT_EQ(out, glm::dvec2(0, 1));

  // Parallel and apart; collinear with a gap.
  EXPECT_EQ(intersect_lines({0, 0}, {2, 0}, {0, 1}, {2, 1}, out), 0);
  EXPECT_EQ(intersect_lines({0, 0}, {1, 0}, {2, 0}, {3, 0}, out), 0);

  // Overlapping: the far end of the first when the second starts inside it.
  EXPECT_EQ(intersect_lines({0, 0}, {4, 0}, {1, 0}, {6, 0}, out), 1);
  EXPECT_EQ(out, glm::dvec2(4, 0));
}

TEST(SignedAngle, SignFollowsTheTurn) {
  EXPECT_NEAR(signed_angle_deg({1, 0}, {0, 1}), 90.0f, 1e-3f);
  EXPECT_NEAR(signed_angle_deg({1, 0}, {0, -1}), -90.0f, 1e-3f);
  EXPECT_NEAR(signed_angle_deg({1, 0}, {-1, 1}), 135.0f, 1e-3f);
  EXPECT_NEAR(std::abs(signed_angle_deg({1, 0}, {-2, 0})), 180.0f, 1e-3f);
  EXPECT_EQ(signed_angle_deg({1, 0}, {0, 0}), 0.0f);
}

TEST(CoordinateMapper, PlanToWorld) {
  const auto& m = CoordinateMapper::instance();
  EXPECT_EQ(m.plan_to_world_2d({2, 3}), glm::vec2(2, -3));
  EXPECT_EQ(m.plan_to_world({2, 3}, 1.5f), glm::vec3(2, 1.5f, -3));
  EXPECT_EQ(m.lift({2, -3}, 1.5f), glm::vec3(2, 1.5f, -3));
  const vault::Segment2 s{{0, 0}, {1, 0}};
  // Below the segment is to its right.
  EXPECT_EQ(m.oriented_world_segment(s, {0.5f, -1}), std::make_pair(glm::vec2(0, 0), glm::vec2(1, 0)));
  EXPECT_EQ(m.oriented_world_segment(s, {0.5f, 1}), std::make_pair(glm::vec2(1, 0), glm::vec2(0, 0)));
  EXPECT_EQ(m.oriented_world_segment(s, {2, 0}), std::make_pair(glm::vec2(1, 0), glm::vec2(0, 0)));
}

TEST(OutlineContains, StrictOrWithBoundaryEitherWinding) {
  const std::vector<glm::vec2> ccw{{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}};
  const std::vector<glm::vec2> cw{{0, 0}, {0, 3}, {4, 3}, {4, 0}, {0, 0}};
  for (const auto* ring : {&ccw, &cw}) {
    EXPECT_TRUE(vault::outline_contains(*ring, {2, 1}, false));
    EXPECT_FALSE(vault::outline_contains(*ring, {2, 0}, false));
    EXPECT_TRUE(vault::outline_contains(*ring, {2, 0}, true));
    EXPECT_FALSE(vault::outline_contains(*ring, {5, 1}, true));
  }
  EXPECT_FALSE(vault::outline_contains({{0, 0}, {4, 0}, {0, 0}}, {1, 0}, true));
}
