// The camera controller on a virtual clock: the animated mode changes and
// where they end, the gestures and their limits, the scene intersection and
// the thumbnail cameras.
#include "Editor/Camera/CameraController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Editor/Camera/Animation.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/scene/PlanNodes.h"
#include "Engine/scene/SceneNode.h"
#include "Platform/ui/TouchDriver.h"
#include "Platform/ui/View.h"
#include "Platform/ui/Window.h"
#include "support/VirtualMainLoop.h"

namespace {

using vistra::pipeline::AABox;
using vistra::pipeline::Camera;
using PanSample = CameraController::PanSample;
using ui::GestureState;

// Default for expectNear. Plan and orbit positions are several metres across, so 1 mm allows for
// float rounding in the controller's trigonometry.
constexpr float kTolerance = 1e-3f;
// About 0.7071: a 45 degree orbit of d metres puts the eye d x 0.7071 above the focus and the same
// distance towards +z, e.g. 10 m gives 7.071.
const float kSin45 = std::sin(glm::quarter_pi<float>());

// Checks each axis separately and labels it, so a failure names the axis. A tolerance of 0 demands
// an exact match, which is used where nothing should have moved.
void expectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = kTolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << "x";
  EXPECT_NEAR(actual.y, expected.y, tolerance) << "y";
  EXPECT_NEAR(actual.z, expected.z, tolerance) << "z";
}

// Used after gestures at degenerate angles (straight down, pitch limits) to catch NaN or infinity
// in the position or angles.
bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A wall or furnishing box, found by node name as the plan scene's nodes are.
class BoxNode : public vistra::scene::SceneNode, public vistra::scene::IBoundedNode {
 public:
  // m_box is both the node's world bounds and the source of its corners, so the controller's
  // framing sees exactly this box.
  BoxNode(const char* name, const glm::vec3& min, const glm::vec3& max) : SceneNode(name, 29), m_box(min, max) {}
  AABox world_bounds() const override { return m_box; }
  // AABox hands back its eight corners as a fixed array, and they are copied into the vector the
  // interface returns.
  std::vector<glm::vec3> bounding_corners() const override {
    const auto corners = m_box.get_corners();
    return {corners.begin(), corners.end()};
  }
  AABox m_box;
};

struct BoxWall : BoxNode {
  BoxWall(const glm::vec3& min, const glm::vec3& max) : BoxNode("HWallNode", min, max) {}
};
struct BoxFurnishing : BoxNode {
  BoxFurnishing(const glm::vec3& min, const glm::vec3& max) : BoxNode("HFurnitureNode", min, max) {}
};

// A controller wired like the application's: a 1024 x 768 view, the main
// camera looking straight down in plan view, an empty main scene.
class CameraControllerTest : public ::testing::Test {
 protected:
  // The aspect of 1024/768, about 1.333, matches the view, so screen points map onto the ortho
  // camera the same way they do for the controller.
  CameraControllerTest() {
    view = std::make_shared<ui::View>(ui::Rect(0, 0, 1024, 768));
    camera.set_aspect(1024.0f / 768.0f);
    placePlanCamera({0.0f, 3.0f, 0.0f});
    controller = std::make_shared<CameraController>();
    controller->setView(view);
    controller->setScene(&scene);
    controller->setCamera(&camera);
  }

  void placePlanCamera(const glm::vec3& position) {
    // A pitch of -pi/2 about x turns the camera to look along -y, straight at the floor. The tests
    // start in plan view from here.
    camera.set_orientation(glm::quat(glm::vec3(-glm::half_pi<float>(), 0.0f, 0.0f)));
    camera.set_projection_type(Camera::k_orthographic);
    camera.set_position(position);
    // A ratio of 0 means a fully orthographic blend. The transition tests watch it climb to 1 in
    // 3D and fall back to 0 in plan.
    camera.m_perspective_ratio = 0.0f;
  }

  // An orbital view at the pitch (radians), yaw 0, `distance` from a focus at eye height.
  void placeOrbitalCamera(float pitch, float distance) {
    // The distance is set first so the plan-to-3D change below backs off by exactly `distance` at
    // 45 degrees from a focus at eye height.
    controller->setCameraDistance(distance);
    placePlanCamera({0.0f, distance, 0.0f});
    controller->changeModeWithDuration(1.0f);
    // One virtual second finishes the 1-second mode change. The camera is then orbital at -45
    // degrees, and the controller is enabled again.
    loop.advance(1.0);
    if (pitch != -glm::quarter_pi<float>()) {
      // Turn it by a pan: 0.01 radian per point.
      const float points = (-glm::quarter_pi<float>() - pitch) / 0.01f;
      controller->cameraOrbital({GestureState::Began, {512, 384}, {0, 0}});
      controller->cameraOrbital({GestureState::Ended, {512, 384 + points}, {0, points}});
    }
  }

  // Declared first, so it is built before the controller and destroyed after it, because members
  // are destroyed in reverse order.
  testsupport::VirtualMainLoop loop;
  std::shared_ptr<ui::View> view;
  vistra::scene::Scene scene{"Main Scene"};
  Camera camera;
  std::shared_ptr<CameraController> controller;
};

// A default controller starts in mode 0 (aerial) at 3.2 m, with the same value in its zoom info.
// Its two-finger recogniser accepts exactly two touches.
TEST_F(CameraControllerTest, NewControllerIsAerialAtTheSmallestDistance) {
  CameraController fresh;
  EXPECT_EQ(fresh.getCameraMode(), 0);
  EXPECT_FLOAT_EQ(fresh.getCameraDistance(), 3.2f);
  EXPECT_EQ(fresh.getCameraZoomInfo()->m_camera_distance, 3.2f);
  EXPECT_TRUE(fresh.isEnabled());
  EXPECT_EQ(fresh.pan2Fingers()->minimumNumberOfTouches(), 2u);
  EXPECT_EQ(fresh.pan2Fingers()->maximumNumberOfTouches(), 2u);
}

// From plan height 10 over (4, -2), the change to 3D runs for 1 s, and the controller stays
// disabled until it ends.
TEST_F(CameraControllerTest, PlanTo3DEndsAboveTheFocusAtFortyFiveDegrees) {
  placePlanCamera({4.0f, 10.0f, -2.0f});
  controller->setCameraDistance(10.0f);
  controller->changeModeWithDuration(1.0f);
  // The first step has run already: the mode changes with it.
  EXPECT_EQ(controller->getCameraMode(), 1);
  EXPECT_FALSE(controller->isEnabled());

  // Ten 0.1 s steps. The camera must still report a transition after each of the first nine and be
  // out of it after the tenth.
  std::vector<float> ratios;
  for (int i = 0; i < 10; ++i) {
    loop.advance(0.1);
    ratios.push_back(camera.m_perspective_ratio);
    if (i < 9) {
      EXPECT_TRUE(camera.m_in_transition);
    }
  }
  for (std::size_t i = 1; i < ratios.size(); ++i) EXPECT_GT(ratios[i], ratios[i - 1]);
  // ratios[4] is sampled at t = 0.5 s, and an easing of p squared gives 0.5 x 0.5 = 0.25.
  EXPECT_NEAR(ratios[4], 0.25f, 1e-4f);  // p squared at half time

  // The focus (4, 1.7, -2) plus 10 m at 45 degrees: y = 1.7 + 7.071 = 8.771 and z = -2 + 7.071 =
  // 5.071. The next line checks the same point as literals.
  expectNear(camera.get_position(), {4.0f, 1.7f + 10.0f * kSin45, -2.0f + 10.0f * kSin45});
  expectNear(camera.get_position(), {4.0f, 8.771f, 5.071f});
  EXPECT_NEAR(camera.get_rotation_angles().x, -glm::quarter_pi<float>(), 1e-6f);
  EXPECT_EQ(camera.get_projection_type(), Camera::k_perspective);
  EXPECT_FLOAT_EQ(camera.m_perspective_ratio, 1.0f);
  EXPECT_FALSE(camera.m_in_transition);
  EXPECT_EQ(controller->getCameraMode(), 1);
  EXPECT_TRUE(controller->isEnabled());
  // The camera looks at the focus at eye height.
  expectNear(camera.get_position() - controller->getDirection() * 10.0f, {4.0f, 1.7f, -2.0f});
}

// From a 2 m orbit, the plan height is raised to the 3.2 m minimum. The field of view of 45 is
// reset to 60.
TEST_F(CameraControllerTest, ThreeDToPlanEndsStraightDownAtLeastAtTheSmallestHeight) {
  placeOrbitalCamera(-glm::quarter_pi<float>(), 2.0f);
  camera.set_fov(45.0f);
  const glm::vec3 focus = controller->cameraFocus();

  controller->changeModeWithDuration(1.0f);
  EXPECT_EQ(controller->getCameraMode(), 0);
  EXPECT_FLOAT_EQ(controller->getCameraDistance(), 3.2f);
  loop.advance(0.5);
  // At p = 0.5 the ratio is (1 - 0.5) squared = 0.25, and the camera is still in the blended
  // projection.
  EXPECT_NEAR(camera.m_perspective_ratio, 0.25f, 1e-4f);  // (1 - p) squared
  EXPECT_EQ(camera.get_projection_type(), Camera::k_blended);
  loop.advance(0.5);

  expectNear(camera.get_position(), {focus.x, 3.2f, focus.z});
  EXPECT_EQ(camera.get_projection_type(), Camera::k_orthographic);
  EXPECT_FLOAT_EQ(camera.m_perspective_ratio, 0.0f);
  EXPECT_NEAR(camera.get_fov(), 60.0f, 1e-4f);
  expectNear(camera.get_direction(), {0.0f, -1.0f, 0.0f});
  EXPECT_TRUE(controller->isEnabled());
}

// A second mode change at t = 0.3 s, while the first is still blending, must have no effect.
TEST_F(CameraControllerTest, ModeChangeDuringABlendIsIgnored) {
  placePlanCamera({0.0f, 6.0f, 0.0f});
  controller->changeModeWithDuration(1.0f);
  loop.advance(0.3);
  ASSERT_EQ(camera.get_projection_type(), Camera::k_blended);
  controller->changeModeWithDuration(1.0f);
  loop.advance(0.7);
  // Only the first change ran: it ended in 3D, and nothing else runs.
  EXPECT_EQ(camera.get_projection_type(), Camera::k_perspective);
  EXPECT_EQ(controller->getCameraMode(), 1);
  // No timer may be left running: a second change that had started would still be active, or would
  // have sent the camera back to plan.
  EXPECT_EQ(platform::RunLoop::main().activeTimers(), 0u);
}

// Orbit at -30 degrees, then yaw by 100 points, which is 1 radian at 0.01 radian per point. The
// pitch should be untouched by the sideways drag.
TEST_F(CameraControllerTest, OrbitalToFirstPersonLevelsTheViewInPlace) {
  placeOrbitalCamera(glm::radians(-30.0f), 4.0f);
  controller->cameraOrbital({GestureState::Began, {512, 384}, {0, 0}});
  controller->cameraOrbital({GestureState::Ended, {612, 384}, {100, 0}});  // yaw 1 radian
  camera.set_fov(40.0f);
  const glm::vec3 position = camera.get_position();
  const float yaw = camera.get_rotation_angles().y;
  ASSERT_NEAR(camera.get_rotation_angles().x, glm::radians(-30.0f), 1e-5f);

  controller->orbitalToFPS();
  loop.advance(1.0);

  // Going to first person levels the pitch to 0 but keeps the yaw and the position, and resets the
  // field of view to 60 and the distance to 3.2.
  EXPECT_NEAR(camera.get_rotation_angles().x, 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(camera.get_rotation_angles().y, yaw);
  EXPECT_NEAR(camera.get_fov(), 60.0f, 1e-4f);
  EXPECT_FLOAT_EQ(controller->getCameraDistance(), 3.2f);
  expectNear(camera.get_position(), position, 1e-6f);
  EXPECT_NEAR(camera.get_direction().y, 0.0f, 1e-5f);  // level
  EXPECT_TRUE(controller->isEnabled());
}

// An eye-level first-person camera at (1, 1.7, 1) looking level, in control mode 2.
TEST_F(CameraControllerTest, FirstPersonToOrbitalBacksOffAtFortyFiveDegrees) {
  camera.set_projection_type(Camera::k_perspective);
  camera.set_orientation(glm::quat(glm::vec3(0.0f, 0.0f, 0.0f)));
  camera.set_rotation_angles(glm::vec3(0.0f));
  camera.set_position({1.0f, 1.7f, 1.0f});
  controller->setControlMode(2);

  controller->FPSToOrbital();
  loop.advance(1.0);
  // Backs off 3.2 m at 45 degrees: (1, 1.7 + 2.263, 1 + 2.263). The old eye becomes the orbit
  // focus.
  expectNear(camera.get_position(), {1.0f, 1.7f + 3.2f * kSin45, 1.0f + 3.2f * kSin45});
  EXPECT_NEAR(camera.get_rotation_angles().x, -glm::quarter_pi<float>(), 1e-6f);
  EXPECT_FLOAT_EQ(controller->getCameraDistance(), 3.2f);
  expectNear(controller->cameraFocus(), {1.0f, 1.7f, 1.0f});
}

// With a duration of 0, the animation calls its step once with exactly 1.0, then its end, both
// before returning and without the loop.
TEST_F(CameraControllerTest, AnimationStepsEndWithExactlyOne) {
  std::vector<float> steps;
  int ends = 0;
  Animation::animationWithSelector([&](float p) { steps.push_back(p); }, 0.0f, [&] { ++ends; });
  EXPECT_EQ(steps, std::vector<float>{1.0f});
  EXPECT_EQ(ends, 1);

  steps.clear();
  Animation::animationWithSelector([&](float p) { steps.push_back(p); }, 0.01f, [&] { ++ends; });
  loop.advance(0.1);
  // A 10 ms animation under 0.1 s of loop time gives steps at 0, 2, 4, 6, 8 and 10 ms. The last
  // one must be exactly 1, even if the timer overshoots.
  ASSERT_EQ(steps.size(), 6u);  // at 0, 2, 4, 6, 8 and 10 ms
  for (std::size_t i = 1; i + 1 < steps.size(); ++i) {
    EXPECT_GT(steps[i], steps[i - 1]);
    EXPECT_LT(steps[i], 1.0f);
  }
  EXPECT_EQ(steps.back(), 1.0f);
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(platform::RunLoop::main().activeTimers(), 0u);
}

// Releasing the last reference to the controller 0.2 s into a transition must stop the animation:
// the camera stays put, and no timer is left running.
TEST_F(CameraControllerTest, AControllerGoneMidTransitionIsNotSteppedAgain) {
  controller->changeModeWithDuration(1.0f);
  loop.advance(0.2);
  const glm::vec3 position = camera.get_position();
  controller.reset();
  loop.advance(1.0);
  expectNear(camera.get_position(), position, 0.0f);
  EXPECT_EQ(platform::RunLoop::main().activeTimers(), 0u);
}

// Aerial pan at a height of 10: the floor point under the finger at the start must stay under the
// finger at the end.
TEST_F(CameraControllerTest, AerialPanKeepsTheFloorUnderTheFinger) {
  placePlanCamera({2.0f, 10.0f, 1.0f});
  controller->setCameraDistance(10.0f);
  const glm::vec3 start = controller->intersectSceneWithPosition({300, 200}, true);
  controller->panDetected(PanSample{GestureState::Began, {300, 200}, {0, 0}});
  controller->panDetected(PanSample{GestureState::Changed, {400, 250}, {100, 50}});
  controller->panDetected(PanSample{GestureState::Ended, {500, 300}, {200, 100}});

  // 768 points show 10 m: 200 points right and 100 down move the eye left and up (north).
  const float metres = 10.0f / 768.0f;
  // 10/768 is about 0.01302 m per point, so x = 2 - 2.604 = -0.604 and z = 1 - 1.302 = -0.302. The
  // height is unchanged.
  expectNear(camera.get_position(), {2.0f - 200 * metres, 10.0f, 1.0f - 100 * metres});
  expectNear(controller->intersectSceneWithPosition({500, 300}, true), start);
  EXPECT_FLOAT_EQ(controller->getCameraDistance(), 10.0f);
  // In aerial mode the focus is the point on the floor right under the eye.
  expectNear(controller->cameraFocus(), {camera.get_position().x, 0.0f, camera.get_position().z});
}

// Each case starts from a -45 degree orbit at 5 m. Mode 2 cases first level the angles and switch
// to first person.
TEST_F(CameraControllerTest, PansStopAtTheirPitchLimits) {
  struct Case {
    int mode;
    double drag;  // points down
    float pitch;  // degrees, as stored
  };
  // At 0.01 rad per point, mode 1 gives -45 - 20 x 0.573 = -56.46 degrees, and mode 2 gives 0 + 10
  // x 0.573 = 5.73 degrees. The 5000-point drags hit the limits: -89 and -1 for orbit, +-89 for
  // first person.
  const Case cases[] = {
      {1, 5000, -89.0f}, {1, -5000, -1.0f}, {1, 20, -56.46f}, {2, 5000, 89.0f}, {2, -5000, -89.0f}, {2, 10, 5.73f},
  };
  for (const Case& c : cases) {
    placeOrbitalCamera(-glm::quarter_pi<float>(), 5.0f);
    if (c.mode == 2) {
      camera.set_rotation_angles(glm::vec3(0.0f));
      controller->setControlMode(2);
    }
    controller->panDetected(PanSample{GestureState::Began, {512, 384}, {0, 0}});
    controller->panDetected(PanSample{GestureState::Changed, {512, 384 + c.drag}, {0, c.drag}});
    EXPECT_NEAR(glm::degrees(camera.get_rotation_angles().x), c.pitch, 0.01f) << c.mode << " " << c.drag;
    // At the clamp the orbit maths must still give a finite eye position.
    EXPECT_TRUE(finite(camera.get_position()));
  }
}

// 157 points of horizontal drag give a yaw of 1.57 rad. The eye swings around the focus and keeps
// its 6 m radius.
TEST_F(CameraControllerTest, OrbitalPanTurnsAroundTheFocusAtTheOrbitDistance) {
  placeOrbitalCamera(-glm::quarter_pi<float>(), 6.0f);
  const glm::vec3 focus = controller->cameraFocus();
  controller->cameraOrbital({GestureState::Began, {512, 384}, {0, 0}});
  controller->cameraOrbital({GestureState::Changed, {670, 384}, {157, 0}});
  expectNear(controller->cameraFocus(), focus);
  EXPECT_NEAR(glm::length(camera.get_position() - focus), 6.0f, kTolerance);
  EXPECT_NEAR(camera.get_rotation_angles().y, 1.57f, 1e-5f);
  // Still looking at the focus.
  expectNear(camera.get_position() - controller->getDirection() * 6.0f, focus);
}

// Each case pinches about the view centre, so the eye moves straight down or up by (scale - 1) /
// 1.8 of its height.
TEST_F(CameraControllerTest, PlanPinchRefusesHeightsOutsideItsLimits) {
  struct Case {
    float height;
    float scale;
    bool moves;
  };
  // m = (scale - 1) / 1.8 x height for a pinch under the eye.
  const Case cases[] = {
      {5.0f, 1.9f, false},   // would reach 2.5
      {5.0f, 1.3f, true},    // 4.17
      {40.0f, 0.5f, false},  // would reach 51.1
      {40.0f, 0.8f, true},   // 44.4
      {3.3f, 1.06f, false},  // 3.19
  };
  // The accepted and refused cases put the lower limit between 3.19 and 4.17 m and the upper limit
  // between 44.4 and 51.1 m. A refused step leaves the height exactly unchanged.
  for (const Case& c : cases) {
    placePlanCamera({0.0f, c.height, 0.0f});
    controller->handlePinch(GestureState::Began, {512, 384}, 1.0f);
    controller->handlePinch(GestureState::Changed, {512, 384}, c.scale);
    if (c.moves) {
      const float expected = c.height - (c.scale - 1.0f) / 1.8f * c.height;
      EXPECT_NEAR(camera.get_position().y, expected, kTolerance) << c.height << " " << c.scale;
      EXPECT_NEAR(controller->getCameraDistance(), expected, kTolerance);
    } else {
      EXPECT_FLOAT_EQ(camera.get_position().y, c.height) << c.height << " " << c.scale;
    }
    // Each gesture is ended before the next case, so its Began starts from a fresh scale of 1.
    controller->handlePinch(GestureState::Ended, {512, 384}, c.scale);
  }
}

// Spreading to 4 from a 3 m orbit goes past the orbit minimum. The controller switches to first
// person (mode 2) with the eye at 1.7.
TEST_F(CameraControllerTest, OrbitalPinchHandsOverToFirstPersonAtEyeHeight) {
  placeOrbitalCamera(-glm::quarter_pi<float>(), 3.0f);
  controller->handlePinch(GestureState::Began, {512, 384}, 1.0f);
  controller->handlePinch(GestureState::Changed, {512, 384}, 4.0f);
  EXPECT_EQ(controller->getCameraMode(), 2);
  EXPECT_FLOAT_EQ(camera.get_position().y, 1.7f);
  // Spreading further in first person does nothing.
  const glm::vec3 eye = camera.get_position();
  controller->handlePinch(GestureState::Changed, {512, 384}, 6.0f);
  controller->handlePinch(GestureState::Ended, {512, 384}, 6.0f);
  // The wait lets any animation the pinch might have started run out, so the exact position check
  // proves nothing moved.
  loop.advance(1.0);
  expectNear(camera.get_position(), eye, 0.0f);
  EXPECT_NEAR(camera.get_rotation_angles().x, 0.0f, 1e-5f);

  // Closing the fingers backs off into orbit, once for the whole gesture.
  controller->handlePinch(GestureState::Began, {512, 384}, 1.0f);
  // Closing to 0.9 switches back to orbit straight away. The further close to 0.5 in the same
  // gesture starts no second back-off.
  controller->handlePinch(GestureState::Changed, {512, 384}, 0.9f);
  EXPECT_EQ(controller->getCameraMode(), 1);
  controller->handlePinch(GestureState::Changed, {512, 384}, 0.5f);
  controller->handlePinch(GestureState::Ended, {512, 384}, 0.5f);
  loop.advance(1.0);
  // The single back-off is 3.2 m at 45 degrees: the eye rises 2.263 and moves 2.263 towards +z.
  expectNear(camera.get_position(), eye + glm::vec3(0.0f, 3.2f * kSin45, 3.2f * kSin45));
  EXPECT_EQ(controller->getCameraMode(), 1);
}

TEST_F(CameraControllerTest, OrbitalPinchStopsAtTheLargestDistance) {
  placeOrbitalCamera(-glm::quarter_pi<float>(), 40.0f);
  const glm::vec3 eye = camera.get_position();
  // The pinch moves along the view by its share of the way to the floor
  // under the fingers.
  const float reach = glm::length(eye - controller->intersectSceneWithPosition({512, 384}, true));
  controller->handlePinch(GestureState::Began, {512, 384}, 1.0f);
  // (1 - 0.4) / 1.8 x 42.4 is about 14.1 m, which would give 54.1 m. That is refused, so the eye
  // stays exactly put.
  controller->handlePinch(GestureState::Changed, {512, 384}, 0.4f);  // 40 + 14.1 m out
  expectNear(camera.get_position(), eye, 0.0f);
  EXPECT_FLOAT_EQ(controller->getCameraDistance(), 40.0f);
  controller->handlePinch(GestureState::Changed, {512, 384}, 0.7f);  // 40 + 7.1 m
  // 0.3 / 1.8 x 42.4 is about 7.1 m, which gives 47.1 m. That is accepted, so the largest distance
  // lies between 47.1 and 54.1 m.
  EXPECT_NEAR(controller->getCameraDistance(), 40.0f + 0.3f / 1.8f * reach, 0.01f);
}

// In 3D a two-finger pan moves the eye flat on the floor plane. The stored focus only catches up
// when the gesture ends.
TEST_F(CameraControllerTest, TwoFingerPanSlidesFlatIn3DAndMovesTheFocusAtTheEnd) {
  placeOrbitalCamera(-glm::quarter_pi<float>(), 5.0f);
  const glm::vec3 eye = camera.get_position();
  const glm::vec3 focus = controller->cameraFocus();
  controller->pan_2_fingers_detected(PanSample{GestureState::Began, {512, 384}, {0, 0}});
  controller->pan_2_fingers_detected(PanSample{GestureState::Changed, {612, 434}, {100, 50}});
  // 0.03 m per point: 3 m left and 1.5 m forward (the view looks towards -z).
  expectNear(camera.get_position(), eye + glm::vec3(-3.0f, 0.0f, -1.5f));
  expectNear(controller->cameraFocus(), focus);
  controller->pan_2_fingers_detected(PanSample{GestureState::Ended, {612, 434}, {100, 50}});
  expectNear(controller->cameraFocus(), focus + glm::vec3(-3.0f, 0.0f, -1.5f));
}

// At a height of 7.68, 768 points show 7.68 m, which is 100 points a metre. A 200-point drag to
// the right through the real recogniser moves the eye 2 m left.
TEST_F(CameraControllerTest, TwoFingerRecogniserOnTheViewPansThePlan) {
  placePlanCamera({0.0f, 7.68f, 0.0f});  // 100 points a metre
  // The shared application is reset before and after, so the window and its touch routing do not
  // leak into other tests.
  ui::Application::shared().reset();
  auto window = std::make_shared<ui::Window>();
  window->makeKeyAndVisible();
  window->addSubview(view);
  ui::TouchDriver driver;
  driver.pan({400, 400}, {600, 400}, 10, 2);
  expectNear(camera.get_position(), {-2.0f, 7.68f, 0.0f});
  ui::Application::shared().reset();
}

// Mode 1 with the camera still straight down gives a zero flattened backward axis. Pad, joystick,
// two-finger pan and orbitalToFPS must all stay finite.
TEST_F(CameraControllerTest, HeadingStaysDefinedLookingStraightDown) {
  // In 3D mode with the plan camera still straight down (a transition just
  // begun): the flattened backward axis is zero.
  controller->setControlMode(1);
  const glm::vec3 start = camera.get_position();
  controller->moveCamera(ui::Point{0, -100}, GestureState::Changed);
  controller->moveCamera(glm::vec2(1.0f, 0.0f), 0.03);
  controller->pan_2_fingers_detected(PanSample{GestureState::Began, {512, 384}, {0, 0}});
  controller->pan_2_fingers_detected(PanSample{GestureState::Ended, {512, 334}, {0, -50}});
  ASSERT_TRUE(finite(camera.get_position()));
  // Up on the pad is the top of the screen: north (-z).
  expectNear(camera.get_position(), start + glm::vec3(0.1f, 0.0f, -0.06f + 1.5f));
  controller->orbitalToFPS();
  loop.advance(1.0);
  EXPECT_TRUE(finite(camera.get_position()));
  EXPECT_TRUE(finite(glm::eulerAngles(camera.get_orientation())));
}

// The pad gives 0.06 m forward per event at 100 points per second. The joystick moves 0.1 m at
// this height, whatever the time passed in.
TEST_F(CameraControllerTest, TouchPadAndJoystickSteps) {
  placeOrbitalCamera(-glm::quarter_pi<float>(), 5.0f);
  const glm::vec3 eye = camera.get_position();
  // 100 points per second upwards: 0.06 m forward per event.
  controller->moveCamera(ui::Point{0, -100}, GestureState::Changed);
  expectNear(camera.get_position(), eye + glm::vec3(0.0f, 0.0f, -0.06f));
  // The joystick steps 0.1 m per frame above eye height, whatever the time.
  controller->moveCamera(glm::vec2(1.0f, 0.0f), 5.0);
  expectNear(camera.get_position(), eye + glm::vec3(0.1f, 0.0f, -0.06f));
  camera.set_position({0.0f, 0.85f, 0.0f});
  controller->moveCamera(glm::vec2(0.0f, -1.0f), 0.03);
  // At 0.85 m, half of the 1.7 eye height, the test expects half the joystick step: 0.05 m.
  expectNear(camera.get_position(), {0.0f, 0.85f, -0.05f});
  // The pans and pad never leave the 200 m square.
  camera.set_position({99.99f, 0.85f, 0.0f});
  controller->moveCamera(ui::Point{100000, 0}, GestureState::Changed);
  // 99.99 plus an enormous pad step is clamped to x = 100, the edge of the 200 m square centred on
  // the origin.
  EXPECT_FLOAT_EQ(camera.get_position().x, 100.0f);
}

// At a pitch of -10 degrees, a point 5 points from the top is above the horizon. Its ray never
// meets the floor, so the origin comes back.
TEST_F(CameraControllerTest, IntersectionAboveTheHorizonIsTheOrigin) {
  placeOrbitalCamera(glm::radians(-10.0f), 5.0f);
  expectNear(controller->intersectSceneWithPosition({512, 5}, true), glm::vec3(0.0f), 0.0f);
  const glm::vec3 below = controller->intersectSceneWithPosition({512, 760}, true);
  EXPECT_NEAR(below.y, 0.0f, 1e-4f);
  EXPECT_GT(glm::length(below), 0.1f);
  // A view without a size has no ray.
  view->setFrame({0, 0, 1024, 0});
  // With a view height of 0 no ray can be formed, and the origin is returned.
  expectNear(controller->intersectSceneWithPosition({512, 0}, true), glm::vec3(0.0f), 0.0f);
}

// With no nodes, the plan thumbnail is the default plan camera: 3.2 m straight down over the
// origin.
TEST_F(CameraControllerTest, EmptyPlanThumbnailCameras) {
  auto plan = std::make_shared<Camera>();
  controller->captureSnapshot(plan, false);
  expectNear(plan->get_position(), {0.0f, 3.2f, 0.0f});
  EXPECT_EQ(plan->get_projection_type(), Camera::k_orthographic);
  EXPECT_FLOAT_EQ(plan->m_perspective_ratio, 0.0f);
  expectNear(plan->get_direction(), {0.0f, -1.0f, 0.0f});

  auto view3d = std::make_shared<Camera>();
  controller->captureSnapshot(view3d, true);
  // The 3D thumbnail is 3.2 m from (0, 1.7, 0) at 45 degrees pitch and 45 degrees yaw: 2.263 up,
  // split into 1.6 on x and 1.6 on z.
  expectNear(view3d->get_position(), {1.6f, 3.963f, 1.6f});
  EXPECT_FLOAT_EQ(view3d->m_perspective_ratio, 1.0f);
  EXPECT_EQ(view3d->get_projection_type(), Camera::k_perspective);
}

TEST_F(CameraControllerTest, ThumbnailCamerasFrameThePlan) {
  // 20 m wide, 10 m deep, 2.5 m high, centred on (10, -5).
  BoxWall north({0.0f, 0.0f, -10.0f}, {20.0f, 2.5f, -9.8f});
  BoxWall south({0.0f, 0.0f, -0.2f}, {20.0f, 2.5f, 0.0f});
  BoxFurnishing sofa({4.0f, 0.0f, -6.0f}, {6.0f, 0.8f, -5.0f});
  // The far furnishing must not shift the framing: the plan camera's expected position is centred
  // on the walls at (10, -5).
  BoxFurnishing faraway({90.0f, 0.0f, 90.0f}, {91.0f, 1.0f, 91.0f});
  for (vistra::scene::SceneNode* node : std::initializer_list<vistra::scene::SceneNode*>{&north, &south, &sofa, &faraway})
    scene.add_child(node);

  auto plan = std::make_shared<Camera>();
  controller->captureSnapshot(plan, false);
  expectNear(plan->get_position(), {10.0f, 15.5f, -5.0f});

  auto view3d = std::make_shared<Camera>();
  controller->captureSnapshot(view3d, true);
  // Looking at the plan's middle from the +x, +z side, far enough off to see it.
  const glm::vec3 towards = glm::normalize(glm::vec3(10.0f, 1.25f, -5.0f) - view3d->get_position());
  EXPECT_GT(glm::dot(towards, view3d->get_direction()), 0.99f);
  EXPECT_GT(glm::length(view3d->get_position() - glm::vec3(10.0f, 1.25f, -5.0f)), 15.0f);
  EXPECT_LT(glm::length(view3d->get_position() - glm::vec3(10.0f, 1.25f, -5.0f)), 40.0f);
}

// Each box is framed with a field of view of 70. Its half diagonal divided by sin 35 degrees
// (0.5735764) gives the distance.
TEST_F(CameraControllerTest, TemplateCameraDistanceFollowsTheFurnishingsSize) {
  struct Case {
    glm::vec3 min, max;
    float distance;
  };
  // A 2 m cube: 1.732 / 0.5736 = 3.02 m. A point box gives 5 m. The 200 m box, at 141.5 / 0.5736
  // or about 247 m, is capped at 50.
  const Case cases[] = {
      {{1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}, 5.0f},                                   // no extent
      {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}, std::sqrt(3.0f) / 0.5735764f},       // a 2 m cube
      {{-100.0f, 0.0f, -100.0f}, {100.0f, 10.0f, 100.0f}, 50.0f},                      // too big
  };
  for (const Case& c : cases) {
    BoxFurnishing node(c.min, c.max);
    auto camera3d = std::make_shared<Camera>();
    controller->setFurnitureTemplateCamera(camera3d, &node);
    const glm::vec3 centre = (c.min + c.max) * 0.5f;
    EXPECT_NEAR(glm::length(camera3d->get_position() - centre), c.distance, 1e-3f);
    EXPECT_FLOAT_EQ(camera3d->get_fov(), 70.0f);
    EXPECT_FLOAT_EQ(camera3d->m_perspective_ratio, 1.0f);
  }
}

// setCameraCenter animates over 0.3 s and disables the controller meanwhile. Half a second is
// enough for it to finish and re-enable.
TEST_F(CameraControllerTest, KeyboardCentringBringsTheRoomAboveTheKeyboard) {
  placePlanCamera({0.0f, 10.0f, 0.0f});
  const glm::vec2 room{3.0f, 2.0f};  // plan point: world (3, 0, -2)
  const glm::vec2 keyboard{512.0f, 500.0f};
  controller->setCameraCenter(room, keyboard, 0.3f);
  EXPECT_FALSE(controller->isEnabled());
  loop.advance(0.5);
  EXPECT_TRUE(controller->isEnabled());
  // Plan point (3, 2) is world (3, 0, -2). The 0.3 offset puts world (3, 0, -1.7) under the
  // keyboard position (512, 500), and the height stays 10.
  expectNear(controller->intersectSceneWithPosition({512, 500}, true), {3.0f, 0.0f, -2.0f + 0.3f});
  EXPECT_FLOAT_EQ(camera.get_position().y, 10.0f);
}

}  // namespace
