#include <gtest/gtest.h>

#include "Engine/pipeline/RayTriangle.h"

using namespace vistra::pipeline;

TEST(RayTriangle, HitsBothWindingsAndMissesOutsideOrBehind) {
  const glm::vec3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
  const glm::vec3 down(0, 0, -10);
  float t = -1.0f;
  ASSERT_TRUE(ray_triangle_intersection({0.25f, 0.25f, 5}, down, a, b, c, t));
  EXPECT_FLOAT_EQ(t, 0.5f);
  t = -1.0f;
  ASSERT_TRUE(ray_triangle_intersection({0.25f, 0.25f, 5}, down, a, c, b, t));
  EXPECT_FLOAT_EQ(t, 0.5f);
  EXPECT_FALSE(ray_triangle_intersection({0.75f, 0.75f, 5}, down, a, b, c, t));  // beyond the hypotenuse
  EXPECT_FALSE(ray_triangle_intersection({0.25f, 0.25f, -5}, down, a, b, c, t));  // behind the origin
  EXPECT_FALSE(ray_triangle_intersection({0.25f, 0.25f, 5}, {1, 0, 0}, a, b, c, t));  // parallel
}
