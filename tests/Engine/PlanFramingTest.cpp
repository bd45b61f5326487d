// Scene bounds over wall and furniture nodes, and what is framed from them:
// the plan view camera, the shadow camera and the plan's place on the PDF
// page.
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Engine/pipeline/Camera.h"
#include "Engine/scene/PlanFraming.h"
#include "Engine/scene/SceneBounds.h"
#include "Engine/scene/SceneNode.h"
#include "PlanNodeFakes.h"

namespace {

using namespace vistra;
using namespace vistra::scene;
using enginetest::FakeFurnishing;
using enginetest::FakeWall;
using enginetest::RectanglePlan;
using pipeline::AABox;
using pipeline::Camera;

// Each component is compared on its own, with the same absolute tolerance.
void expect_vec3_near(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The orientation the shadow camera is expected to take: Euler angles of −45° about x and −45°
// about y.
glm::quat shadow_orientation() {
  return glm::quat(glm::vec3(-glm::quarter_pi<float>(), -glm::quarter_pi<float>(), 0.0f));
}

}  // namespace

TEST(SceneBounds, WallsFurnishingsAndTheRadius) {
  Scene scene("Main Scene");
  FakeWall wall_a({0, 0, 0}, {4, 2.5f, 0.2f}), wall_b({0, 0, 0}, {0.2f, 2.5f, 3});
  FakeFurnishing near({1, 0, 1}, {2, 1, 2}), far({40, 0, 40}, {41, 1, 41});
  FakeFurnishing opening({1, 0.8f, 0}, {2, 2, 0.2f});  // under its wall
  FakeWall no_box(glm::vec3(std::numeric_limits<float>::max()), glm::vec3(-std::numeric_limits<float>::max()));
  scene.add_child(&wall_a);
  scene.add_child(&wall_b);
  scene.add_child(&near);
  scene.add_child(&far);
  scene.add_child(&no_box);
  wall_a.add_child(&opening);

  AABox walls;
  // Walls only: wall_a and wall_b. no_box, whose min and max are inverted, is never counted, so
  // the union is (0, 0, 0)..(4, 2.5, 3).
  EXPECT_EQ(compute_bounds(&scene, walls, k_bounds_walls_only, glm::vec3(0.0f), -1.0f), 2);
  expect_vec3_near(walls.min, {0, 0, 0});
  expect_vec3_near(walls.max, {4, 2.5f, 3});

  AABox everything;
  // Five nodes, because the opening under wall_a is reached through its parent. The far furnishing
  // stretches the box to 41.
  EXPECT_EQ(compute_bounds(&scene, everything, 0, glm::vec3(0.0f), -1.0f), 5);
  expect_vec3_near(everything.max, {41, 2.5f, 41});

  // Furnishings whose box centre lies within 10 m of (2, 1.25, 1.5).
  AABox near_walls;
  // The far furnishing's centre lies some 39 m away and is left out. The near one and the opening
  // lie within the radius, and both walls still count.
  EXPECT_EQ(compute_bounds(&scene, near_walls, 0, walls.get_center(), 10.0f), 4);
  expect_vec3_near(near_walls.max, {4, 2.5f, 3});

  // The given box is extended, not replaced; the root itself is not taken.
  AABox from_point(glm::vec3(-1.0f));
  EXPECT_EQ(compute_bounds(&wall_a, from_point, 0, glm::vec3(0.0f), -1.0f), 1);
  expect_vec3_near(from_point.min, glm::vec3(-1.0f));
  expect_vec3_near(from_point.max, {2, 2, 0.2f});
}

TEST(SceneBounds, EmptySceneLeavesTheBoxEmpty) {
  Scene scene("Export scene");
  AABox box;
  EXPECT_EQ(compute_bounds(&scene, box, 0, glm::vec3(0.0f), -1.0f), 0);
  EXPECT_EQ(compute_light_space_bounds(&scene, box, glm::mat4(1.0f), glm::vec3(0.0f), -1.0f), 0);
  EXPECT_EQ(compute_bounds(nullptr, box, 0, glm::vec3(0.0f), -1.0f), 0);
  EXPECT_EQ(box.min, glm::vec3(std::numeric_limits<float>::max()));
  EXPECT_EQ(box.max, glm::vec3(-std::numeric_limits<float>::max()));
}

TEST(SceneBounds, LightSpaceTakesEveryCornerThroughTheMatrix) {
  Scene scene("Main Scene");
  FakeWall wall({0, 0, 0}, {2, 1, 0.5f});
  FakeFurnishing chair({0, 0, 1}, {1, 1, 2}), far({50, 0, 50}, {51, 1, 51});
  // A turned model box: its own corners, not its axis-aligned world box.
  chair.m_corners = {{0.5f, 0, 1}, {1, 0, 1.5f}, {0.5f, 0, 2}, {0, 0, 1.5f},
                     {0.5f, 1, 1}, {1, 1, 1.5f}, {0.5f, 1, 2}, {0, 1, 1.5f}};
  scene.add_child(&wall);
  scene.add_child(&chair);
  scene.add_child(&far);

  // A quarter turn about y, then 10 m along x: (x, y, z) -> (z + 10, y, -x).
  const glm::mat4 light = glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0)) *
                          glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(0, 1, 0));
  AABox box;
  // Only the far box lies beyond 5 m of (1, 0, 1), which leaves the wall and the chair. The wall's
  // x 0..2 and z 0..0.5 map to x 10..10.5 and z −2..0. The chair's corners map to x 11..12 and z
  // −1..0. The union is therefore (10, 0, −2)..(12, 1, 0).
  EXPECT_EQ(compute_light_space_bounds(&scene, box, light, glm::vec3(1, 0, 1), 5.0f), 2);
  expect_vec3_near(box.min, {10, 0, -2});
  expect_vec3_near(box.max, {12, 1, 0});
}

TEST(PlanFraming, TopViewOfTheWholePlan) {
  struct Case {
    const char* what;
    float width, depth;
    float distance;
  };
  // With an aspect of 1.5, the eye rises to the fitted extent plus 2.5. For 10 × 4, the width
  // governs, since 10 / 1.5 = 6.67 exceeds 4. For 4 × 10, the depth governs. The results are held
  // within 3.2..50: 0.5 / 1.5 + 2.5 = 2.83 rises to 3.2, and 100 / 1.5 + 2.5 = 69.2 falls to 50.
  const Case cases[] = {
      {"wider than the view: fit the width", 10, 4, 10 / 1.5f + 2.5f},
      {"deeper than the view: fit the depth", 4, 10, 10 + 2.5f},
      {"small plan: the lowest eye", 0.5f, 0.5f, 3.2f},
      {"huge plan: the highest eye", 100, 10, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene("Main Scene");
    RectanglePlan plan(scene, c.width, c.depth);
    Camera camera;
    camera.set_aspect(1.5f);
    // Set beforehand so that the test can check that framing resets the perspective ratio to 0 and
    // ends the transition.
    camera.m_perspective_ratio = 0.6f;
    camera.m_in_transition = true;
    EXPECT_NEAR(center_plan_camera(&scene, camera), c.distance, 1e-4f);
    expect_vec3_near(camera.get_position(), {c.width / 2, c.distance, -c.depth / 2});
    expect_vec3_near(camera.get_direction(), {0, -1, 0});
    EXPECT_EQ(camera.get_projection_type(), Camera::k_orthographic);
    EXPECT_EQ(camera.m_perspective_ratio, 0.0f);
    EXPECT_FALSE(camera.m_in_transition);
  }
}

TEST(PlanFraming, FurnishingsNearTheWallsWidenTheView) {
  Scene scene("Main Scene");
  RectanglePlan plan(scene, 10, 4);
  // Half-diagonal of the walls' box 5.53 m, so furnishings count up to
  // 8.29 m from its centre (5, 1.25, -2).
  FakeFurnishing beside({10.5f, 0, -2.5f}, {11.5f, 1, -1.5f}), far_away({30, 0, -2.5f}, {31, 1, -1.5f});
  scene.add_child(&beside);
  scene.add_child(&far_away);
  Camera camera;
  camera.set_aspect(1.5f);
  EXPECT_NEAR(center_plan_camera(&scene, camera), 11.5f / 1.5f + 2.5f, 1e-4f);
  expect_vec3_near(camera.get_position(), {5.75f, 11.5f / 1.5f + 2.5f, -2});
}

TEST(PlanFraming, EmptyPlanGetsTheDefaultEye) {
  Scene scene("Main Scene");
  FakeFurnishing lone({20, 0, 20}, {21, 1, 21});
  Camera camera;
  camera.set_position({7, 8, 9});
  // With nothing to frame, the camera's earlier position is replaced by the lowest eye over the
  // origin.
  EXPECT_FLOAT_EQ(center_plan_camera(&scene, camera), 3.2f);
  EXPECT_EQ(camera.get_position(), glm::vec3(0.0f, 3.2f, 0.0f));
  EXPECT_EQ(camera.get_projection_type(), Camera::k_orthographic);

  // Without walls any furnishing is framed.
  scene.add_child(&lone);
  // The lone 1 × 1 m furnishing is framed: its extent of 1 plus 2.5 gives 3.5, above the 3.2
  // minimum.
  EXPECT_FLOAT_EQ(center_plan_camera(&scene, camera), 1 + 2.5f);
  expect_vec3_near(camera.get_position(), {20.5f, 3.5f, 20.5f});
}

TEST(PlanFraming, ShadowCameraCubeIsTheNextMultipleOfFive) {
  Camera light_pose;
  light_pose.set_orientation(shadow_orientation());
  // The light's view is built at the origin. Its inverse turns corners given in light space into
  // world corners that the fit must map back.
  const glm::mat4 to_world = glm::inverse(light_pose.get_view_matrix());

  struct Case {
    float extent;  // the largest light-space coordinate before the 1.1 padding
    float half;
  };
  // The padded extents are 12.3, 16.5 and 2.2, which round up to half-sizes of 15, 20 and 5.
  for (const Case& c : {Case{12.3f / 1.1f, 15}, Case{15, 20}, Case{2, 5}}) {
    SCOPED_TRACE(c.extent);
    Scene scene("Main Scene");
    FakeWall wall({0, 0, 0}, {1, 1, 1});
    for (const glm::vec3& corner : AABox(glm::vec3(-c.extent), glm::vec3(c.extent)).get_corners()) {
      wall.m_corners.push_back(glm::vec3(to_world * glm::vec4(corner, 1.0f)));
    }
    scene.add_child(&wall);
    Camera shadow;
    shadow.set_projection_type(Camera::k_orthographic);
    fit_shadow_camera(&scene, shadow);
    EXPECT_EQ(shadow.get_position(), glm::vec3(0.0f));
    // The cube is symmetric about the light's origin in all three axes, so its depth range uses
    // the same half-size.
    const glm::mat4 expected = glm::ortho(-c.half, c.half, -c.half, c.half, -c.half, c.half);
    EXPECT_EQ(shadow.get_projection_matrix(), expected);
  }

  Scene empty("Main Scene");
  Camera shadow;
  shadow.set_projection_type(Camera::k_orthographic);
  fit_shadow_camera(&empty, shadow);
  // An empty scene gets a half-size of 25. The orientation is still set, and it is compared
  // through |dot| because q and −q are the same turn.
  EXPECT_EQ(shadow.get_projection_matrix(), glm::ortho(-25.0f, 25.0f, -25.0f, 25.0f, -25.0f, 25.0f));
  const glm::quat turn = shadow.get_orientation(), expected = shadow_orientation();
  EXPECT_NEAR(std::fabs(glm::dot(turn, expected)), 1.0f, 1e-6f);
}

// A plan far from the origin gets a box around itself, not one around the
// origin reaching out to it: the map's texels go to the plan.
TEST(PlanFraming, ShadowBoxFitsAPlanFarFromTheOrigin) {
  Scene scene("Main Scene");
  FakeWall wall({100, 0, 200}, {112, 2.5f, 209});
  scene.add_child(&wall);
  Camera shadow;
  shadow.set_projection_type(Camera::k_orthographic);
  fit_shadow_camera(&scene, shadow);
  // World to clip space. Every corner of the plan's box must land strictly inside −1..1 on each
  // axis.
  const glm::mat4 to_clip = shadow.get_projection_matrix() * shadow.get_view_matrix();
  for (const glm::vec3& corner : AABox({100, 0, 200}, {112, 2.5f, 209}).get_corners()) {
    const glm::vec4 clip = to_clip * glm::vec4(corner, 1.0f);
    for (int i = 0; i < 3; ++i) {
      EXPECT_GT(clip[i], -1.0f);
      EXPECT_LT(clip[i], 1.0f);
    }
  }
  // Width and height of the box in light space: the plan's diagonal is
  // about 15 m, the origin lies some 220 m away.
  const glm::mat4& box = shadow.get_projection_matrix();
  // For an orthographic projection, [0][0] is 2 / (right − left), so 2 / [0][0] is the box's
  // width; [1][1] gives its height likewise.
  EXPECT_LT(2.0f / box[0][0], 40.0f);
  EXPECT_LT(2.0f / box[1][1], 40.0f);
}

TEST(PlanFraming, PdfPageMapping) {
  struct Case {
    const char* what;
    float width, depth;
    float scale;
  };
  // The scale stays at 30 points per metre while width × 30 ≤ 590 and depth × 30 ≤ 650. At 40 m,
  // 1200 points is too wide, so the scale becomes 590 / 40 = 14.75. The origin is the plan's
  // centre, with the plan's y taken as −z.
  const Case cases[] = {
      {"small plan keeps 30 points per metre", 10, 4, 30},
      {"wide plan shrinks to 590 points across", 40, 4, 590.0f / 40},
      {"deep plan shrinks to 650 points down", 4, 40, 650.0f / 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene("Export scene");
    RectanglePlan plan(scene, c.width, c.depth);
    const PdfPlanMapping mapping = pdf_plan_mapping(&scene);
    EXPECT_FLOAT_EQ(mapping.m_scale, c.scale);
    EXPECT_FLOAT_EQ(mapping.m_origin.x, c.width / 2);
    EXPECT_FLOAT_EQ(mapping.m_origin.y, -c.depth / 2);
  }

  // No walls: the plan origin at the page centre, 30 points per metre.
  Scene scene("Export scene");
  FakeFurnishing lone({3, 0, 3}, {4, 1, 4});
  scene.add_child(&lone);
  // Furnishings alone don't set the mapping; only walls do.
  const PdfPlanMapping mapping = pdf_plan_mapping(&scene);
  EXPECT_EQ(mapping.m_origin, glm::vec2(0.0f));
  EXPECT_EQ(mapping.m_scale, 30.0f);
}
