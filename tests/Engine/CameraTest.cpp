// Camera projections and the ray and box maths shared by picking and layout.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/string_cast.hpp>

#include <cmath>
#include <limits>

#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Geometry.h"

namespace {

using namespace vistra::pipeline;

::testing::AssertionResult matricesNear(const glm::mat4& a, const glm::mat4& b, float tolerance = 1e-5f) {
  // Compares column by column with an absolute tolerance; the test is written as not-less-or-equal
  // so that a NaN element, for which every comparison is false, counts as a mismatch.
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      if (!(std::fabs(a[c][r] - b[c][r]) <= tolerance)) {
        return ::testing::AssertionFailure() << glm::to_string(a) << "\n differs from\n" << glm::to_string(b);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult vectorsNear(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-4f) {
  // The tolerance bounds the Euclidean length of the difference, not each component on its own.
  if (glm::length(a - b) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << glm::to_string(a) << " is not " << glm::to_string(b);
}

// Used to show that degenerate inputs leave no infinity or NaN in a matrix.
bool allFinite(const glm::mat4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}

// A default camera is a right-handed 60 degree perspective with aspect 1, near 0.1 and far 1000,
// looking down -Z with an identity view.
TEST(Camera, NewCameraIsA60DegreePerspectiveWithIdentityView) {
  Camera camera;
  EXPECT_EQ(camera.get_projection_type(), Camera::k_perspective);
  EXPECT_TRUE(matricesNear(camera.get_view_matrix(), glm::mat4(1.0f)));
  EXPECT_TRUE(matricesNear(camera.get_projection_matrix(),
                           glm::perspectiveRH(glm::radians(60.0f), 1.0f, 0.1f, 1000.0f)));
  EXPECT_EQ(camera.m_perspective_ratio, 0.0f);
  EXPECT_FALSE(camera.m_in_transition);
  EXPECT_TRUE(vectorsNear(camera.get_direction(), {0, 0, -1}));
}

// The orthographic matrix depends on the eye's height, so both reference cameras get the same
// position before the two projections are averaged for ratio 0.5.
TEST(Camera, BlendingSwitchesTypesAndMixesTheMatricesElementWise) {
  Camera camera;
  camera.set_position({0, 10, 0});
  camera.blend_projection(0.5f);
  EXPECT_EQ(camera.get_projection_type(), Camera::k_blended);
  Camera perspective, orthographic;
  perspective.set_position({0, 10, 0});
  orthographic.set_position({0, 10, 0});
  orthographic.set_projection_type(Camera::k_orthographic);
  const glm::mat4 mean = (perspective.get_projection_matrix() + orthographic.get_projection_matrix()) * 0.5f;
  EXPECT_TRUE(matricesNear(camera.get_projection_matrix(), mean));

  // Ratios 1 and 0 switch the type and leave the blend as it was.
  camera.blend_projection(1.0f);
  // A ratio of 1 gives perspective, and anything at or below 0 gives orthographic, as -2 shows;
  // setting the blended type afterwards brings back the 0.5 mean, so those calls did not overwrite
  // the stored ratio.
  EXPECT_EQ(camera.get_projection_type(), Camera::k_perspective);
  camera.blend_projection(-2.0f);
  EXPECT_EQ(camera.get_projection_type(), Camera::k_orthographic);
  camera.set_projection_type(Camera::k_blended);
  EXPECT_TRUE(matricesNear(camera.get_projection_matrix(), mean));
}

// The orthographic half-height equals the eye height: at y 10 with aspect 1.5, the point (7.5, 5)
// lands on the clip corner (1, 1), which is 15 m by 10 m of floor; at y 20 the corner moves to
// (15, 10).
TEST(Camera, OrthographicViewShowsAsMuchFloorAsTheEyeIsHigh) {
  Camera camera;
  camera.set_projection_type(Camera::k_orthographic);
  camera.set_aspect(1.5f);
  camera.set_position({3, 10, 4});
  const glm::vec4 corner = camera.get_projection_matrix() * glm::vec4(7.5f, 5.0f, -1.0f, 1.0f);
  EXPECT_NEAR(corner.x, 1.0f, 1e-5f);  // 15 m across
  EXPECT_NEAR(corner.y, 1.0f, 1e-5f);  // 10 m up
  camera.set_position({3, 20, 4});
  const glm::vec4 doubled = camera.get_projection_matrix() * glm::vec4(15.0f, 10.0f, -1.0f, 1.0f);
  EXPECT_NEAR(doubled.x, 1.0f, 1e-5f);
  EXPECT_NEAR(doubled.y, 1.0f, 1e-5f);
}

// An eye on the floor would give a zero-height orthographic box, and an aspect of 0, NaN or
// infinity would break the perspective; in each case the last good matrix stays.
TEST(Camera, DegenerateSizesKeepThePreviousMatrices) {
  Camera camera;
  camera.set_projection_type(Camera::k_orthographic);
  camera.set_position({0, 10, 0});
  const glm::mat4 ortho = camera.get_projection_matrix();
  camera.set_position({0, 0, 0});  // eye on the floor
  EXPECT_TRUE(allFinite(camera.get_projection_matrix()));
  EXPECT_TRUE(matricesNear(camera.get_projection_matrix(), ortho));

  camera.set_projection_type(Camera::k_perspective);
  const glm::mat4 perspective = camera.get_projection_matrix();
  for (float aspect : {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    camera.set_aspect(aspect);
    EXPECT_TRUE(matricesNear(camera.get_projection_matrix(), perspective)) << aspect;
  }
}

// The four orientations cover identity, a turn about Y, a tilt about X and a turn about an
// arbitrary axis; the view forward -Z must come out as the camera's direction and +X as q applied
// to X.
TEST(Camera, RotateByViewTurnsEyeForwardIntoTheViewDirection) {
  const glm::quat orientations[] = {
      glm::quat(1, 0, 0, 0),
      glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)),
      glm::angleAxis(glm::radians(-35.0f), glm::vec3(1, 0, 0)),
      glm::angleAxis(glm::radians(130.0f), glm::normalize(glm::vec3(1, 2, -0.5f))),
  };
  Camera camera;
  camera.set_position({1, 2, 3});
  for (const glm::quat& q : orientations) {
    camera.set_orientation(q);
    EXPECT_TRUE(vectorsNear(camera.rotate_by_view({0, 0, -1}), camera.get_direction()));
    EXPECT_TRUE(vectorsNear(camera.rotate_by_view({1, 0, 0}), q * glm::vec3(1, 0, 0)));
  }
}

// look_at sets the view matrix and also the orientation; update_view rebuilds the view from that
// orientation alone, and the rounding through the quaternion is why the tolerance is looser there.
TEST(Camera, LookAtAimsTheOrientationToo) {
  Camera camera;
  camera.set_position({10, 0, 0});
  camera.look_at({0, 0, 0});
  EXPECT_TRUE(vectorsNear(camera.get_direction(), {-1, 0, 0}));
  EXPECT_TRUE(matricesNear(camera.get_view_matrix(), glm::lookAt(glm::vec3(10, 0, 0), glm::vec3(0), {0, 1, 0})));
  // The view rebuilt from the orientation is the same look.
  camera.update_view();
  EXPECT_TRUE(matricesNear(camera.get_view_matrix(), glm::lookAt(glm::vec3(10, 0, 0), glm::vec3(0), {0, 1, 0}),
                           1e-4f));
}

// Pixel (32, 32) is the centre of a 64 by 64 view, so the ray starts on the near plane, 0.1 in
// front of the eye at z 5; the direction is not normalised, and its length matches the far
// distance of 1000.
TEST(Camera, ScreenCentreRayRunsAlongTheViewForTheFarDistance) {
  Camera camera;
  camera.set_position({0, 0, 5});
  const Ray ray = screen_point_to_ray(32, 32, 64, 64, camera);
  EXPECT_TRUE(vectorsNear(ray.origin, {0, 0, 4.9f}));
  EXPECT_TRUE(vectorsNear(ray.direction, {0, 0, -1000}, 1e-2f));
  // The top-right corner lies up and right.
  const Ray corner = screen_point_to_ray(64, 64, 64, 64, camera);
  // Pixel (64, 64) gives positive x and y, so screen y grows upward here.
  EXPECT_GT(corner.direction.x, 0.0f);
  EXPECT_GT(corner.direction.y, 0.0f);
}

// The direction's length is the ray's reach: from height 5, a step of -3 stops at height 2 and
// misses; (1, -10, 0) reaches the floor halfway, at x 1.5; the plane with normal Z and value -4 is
// met at z -4.
TEST(Rays, GroundHitsOnlyWithinReachAndNotWhenParallel) {
  glm::vec3 hit(-1.0f);
  EXPECT_FALSE(ray_ground_intersection({{0, 1, 0}, {10, 0, 0}}, hit));
  EXPECT_FALSE(ray_ground_intersection({{0, 5, 0}, {0, -3, 0}}, hit));  // stops 2 m above
  EXPECT_FALSE(ray_ground_intersection({{0, 5, 0}, {0, 3, 0}}, hit));   // points away
  ASSERT_TRUE(ray_ground_intersection({{1, 5, 2}, {1, -10, 0}}, hit));
  EXPECT_TRUE(vectorsNear(hit, {1.5f, 0, 2}));
  ASSERT_TRUE(ray_plane_intersection({{0, 0, 0}, {0, 0, -10}}, {0, 0, 1}, -4.0f, hit));
  EXPECT_TRUE(vectorsNear(hit, {0, 0, -4}));
}

// The translation moves the origin, but the direction is treated as a vector and keeps (0, 0, -5).
TEST(Rays, TransformMovesTheOriginButNotTheDirection) {
  const Ray ray{{1, 2, 3}, {0, 0, -5}};
  const Ray moved = transform_ray(ray, glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0)));
  EXPECT_TRUE(vectorsNear(moved.origin, {11, 2, 3}));
  EXPECT_TRUE(vectorsNear(moved.direction, {0, 0, -5}));
}

// The unit box is shifted to x 5, so a ray along +X enters at its near face x 4; a ray along Y
// misses, and so does a ray parallel to X at y 3, outside the box's y slab.
TEST(Rays, OrientedBoxSlabTest) {
  const float min[3] = {-1, -1, -1};
  const float max[3] = {1, 1, 1};
  glm::vec3 hit(0.0f);
  const glm::mat4 ahead = glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, 0));
  ASSERT_TRUE(ray_hits_oriented_box({{0, 0, 0}, {100, 0, 0}}, min, max, ahead, hit));
  EXPECT_TRUE(vectorsNear(hit, {4, 0, 0}));
  EXPECT_FALSE(ray_hits_oriented_box({{0, 0, 0}, {0, 100, 0}}, min, max, ahead, hit));
  EXPECT_FALSE(ray_hits_oriented_box({{0, 3, 0}, {100, 0, 0}}, min, max, ahead, hit));  // parallel, outside

  // Starting inside the box hits at the ray's own origin.
  ASSERT_TRUE(ray_hits_oriented_box({{5.5f, 0.2f, 0}, {0, 0, 7}}, min, max, ahead, hit));
  EXPECT_TRUE(vectorsNear(hit, {5.5f, 0.2f, 0}));

  // A turned box is tested along its own axes.
  const glm::mat4 turned = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -5)), glm::radians(45.0f),
                                       glm::vec3(0, 1, 0));
  ASSERT_TRUE(ray_hits_oriented_box({{0, 0, 0}, {0, 0, -100}}, min, max, turned, hit));
  EXPECT_NEAR(hit.z, -5.0f + std::sqrt(2.0f), 1e-4f);
}

// An empty box holds min at +max float and max at -max float, so the first extend sets both; a NaN
// component is skipped on its own, so y 5 still widens the max while x and z stay as they were.
TEST(AABox, EmptyBoxBecomesTheFirstPointAndIgnoresNaN) {
  AABox box;
  EXPECT_EQ(box.min.x, std::numeric_limits<float>::max());
  EXPECT_EQ(box.max.x, -std::numeric_limits<float>::max());
  box.extend({1, 2, 3});
  EXPECT_EQ(box.get_min(), glm::vec3(1, 2, 3));
  EXPECT_EQ(box.get_max(), glm::vec3(1, 2, 3));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  box.extend({nan, 5, nan});
  EXPECT_EQ(box.get_min(), glm::vec3(1, 2, 3));
  EXPECT_EQ(box.get_max(), glm::vec3(1, 5, 3));
  box.extend({-1, 0, 4});
  EXPECT_EQ(box.get_center(), glm::vec3(0, 2.5f, 3.5f));
  EXPECT_EQ(box.get_size(), glm::vec3(2, 5, 1));
}

// Corners 0 to 3 run around the min-y face and 4 to 7 around the max-y face in the same order.
TEST(AABox, CornersComeInTheirFixedOrderAndTransformBoundsThem) {
  const AABox box({0, 0, 0}, {1, 2, 3});
  const auto corners = box.get_corners();
  EXPECT_EQ(corners[0], glm::vec3(0, 0, 0));
  EXPECT_EQ(corners[1], glm::vec3(1, 0, 0));
  EXPECT_EQ(corners[2], glm::vec3(1, 0, 3));
  EXPECT_EQ(corners[3], glm::vec3(0, 0, 3));
  EXPECT_EQ(corners[4], glm::vec3(0, 2, 0));
  EXPECT_EQ(corners[6], glm::vec3(1, 2, 3));
  EXPECT_EQ(corners[7], glm::vec3(0, 2, 3));

  // A 90 degree turn about Y sends (x, z) to (z, -x), so x from 0 to 1 and z from 0 to 3 become x
  // from 0 to 3 and z from -1 to 0.
  const AABox turned = box.transform(glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 1, 0)), false);
  EXPECT_TRUE(vectorsNear(turned.get_min(), {0, 0, -1}));
  EXPECT_TRUE(vectorsNear(turned.get_max(), {3, 2, 0}));

  // With the second argument true, each corner is divided by w, so w = 2 halves the maximum.
  glm::mat4 halving(1.0f);
  halving[3][3] = 2.0f;  // w = 2 for every point
  const AABox divided = box.transform(halving, true);
  EXPECT_TRUE(vectorsNear(divided.get_max(), {0.5f, 1.0f, 1.5f}));
}

// From the identity, the planes are the faces of the clip cube, with left (1, 0, 0, 1) meaning x +
// 1 >= 0; scaling the matrix by 2 still gives planes whose normals have unit length.
TEST(Frustum, PlanesOfTheUnitCubeAreNormalised) {
  const Frustum frustum(glm::mat4(1.0f));
  EXPECT_EQ(frustum.m_planes[Frustum::k_left], glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(frustum.m_planes[Frustum::k_right], glm::vec4(-1, 0, 0, 1));
  EXPECT_EQ(frustum.m_planes[Frustum::k_near], glm::vec4(0, 0, 1, 1));
  const Frustum scaled(glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)));
  EXPECT_NEAR(glm::length(glm::vec3(scaled.m_planes[Frustum::k_top])), 1.0f, 1e-6f);
}

}  // namespace
