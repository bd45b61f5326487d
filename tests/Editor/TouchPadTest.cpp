// The touch pad and joystick over the plan, driven by real touches: which
// one the settings choose, when the overlay shows, the joystick's dead zone,
// follow threshold and knob clamp, and that a released, cancelled or hidden
// joystick stops the camera.
#include "Editor/TouchPad/TouchPadViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Editor/Camera/CameraController.h"
#include "Editor/TouchPad/TouchPadView.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/scene/SceneNode.h"
#include "Platform/settings/UserDefaultManager.h"
#include "Platform/ui/GestureRecognizer.h"
#include "Platform/ui/Label.h"
#include "Platform/ui/TouchDriver.h"
#include "Platform/ui/Window.h"
#include "support/TempSettings.h"
#include "support/VirtualMainLoop.h"

namespace {

using vistra::pipeline::Camera;

bool attached(const ui::View& view, const ui::GestureRecognizer* recognizer) {
  const auto& all = view.gestureRecognizers();
  return std::any_of(all.begin(), all.end(), [&](const auto& r) { return r.get() == recognizer; });
}

// A shown 1024 x 768 window with the plan view, an orbital camera and the
// overlay in a 400 x 256 container at the bottom right: the joystick's base
// (twice its picture, 256 points) sits in the middle of it, and the knob is
// 128 points high, so it may stray 32 points from the centre.
class TouchPadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Application::shared().reset();
    window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    plan = std::make_shared<ui::View>(ui::Rect(0, 0, 1024, 768));
    window->addSubview(plan);
    container = std::make_shared<ui::View>(ui::Rect(600, 480, 400, 256));

    camera.set_aspect(1024.0f / 768.0f);
    camera.set_orientation(glm::quat(glm::vec3(-glm::quarter_pi<float>(), 0.0f, 0.0f)));
    camera.set_position({0.0f, 3.0f, 0.0f});
    cameraController = std::make_shared<CameraController>();
    cameraController->setView(plan);
    cameraController->setCamera(&camera);
    cameraController->setScene(&scene);
  }
  void TearDown() override { ui::Application::shared().reset(); }

  void setSetting(std::string_view key, std::optional<std::string> value) {
    if (value) UserDefaultManager::sharedInstance().setObject(*value, key);
    else UserDefaultManager::sharedInstance().removeObjectForKey(key);
  }

  // The overlay as the root screen wires it, on screen.
  std::shared_ptr<TouchPadViewController> makePad() {
    auto pad = std::make_shared<TouchPadViewController>();
    pad->setCameraController(cameraController);
    pad->setViewForSize(container);
    window->addSubview(pad->view());
    return pad;
  }

  // The overlay shown for a 3D view, with the joystick.
  std::shared_ptr<TouchPadViewController> shownJoystick() {
    setSetting(settings::kUserPadOnOffChoice, "YES");
    setSetting(settings::kUserPadTypeChoice, "YES");
    auto pad = makePad();
    cameraController->setControlMode(1);
    return pad;
  }

  testsupport::TempSettings settingsFolder;
  testsupport::VirtualMainLoop loop;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::View> plan;
  std::shared_ptr<ui::View> container;
  vistra::scene::Scene scene{"Main Scene"};
  Camera camera;
  std::shared_ptr<CameraController> cameraController;
  ui::TouchDriver driver;
  const ui::Point centre{800, 608};  // of the overlay, on the screen
};

TEST_F(TouchPadTest, OverlayShowsIn3DOnlyWhenTheUserAllowedIt) {
  for (const std::optional<std::string>& allowed : {std::optional<std::string>("YES"), std::optional<std::string>("NO"),
                                                    std::optional<std::string>()}) {
    setSetting(settings::kUserPadOnOffChoice, allowed);
    auto pad = makePad();
    EXPECT_EQ(cameraController->touchPadViewController(), pad);
    EXPECT_EQ(pad->view()->frame(), container->frame());
    EXPECT_TRUE(pad->view()->isHidden());

    cameraController->setControlMode(1);
    EXPECT_EQ(pad->view()->isHidden(), allowed != "YES") << allowed.value_or("(none)");
    EXPECT_DOUBLE_EQ(pad->view()->alpha(), 0.5);

    // Back to plan: faded out and hidden at the end of the move.
    camera.set_projection_type(Camera::k_perspective);
    cameraController->changeModeWithDuration(1.0f);
    EXPECT_EQ(pad->view()->isHidden(), allowed != "YES");  // shown while it fades
    loop.advance(1.0);
    EXPECT_DOUBLE_EQ(pad->view()->alpha(), 0.0);
    EXPECT_TRUE(pad->view()->isHidden());
    // And back into 3D: shown again once there.
    cameraController->changeModeWithDuration(1.0f);
    loop.advance(1.0);
    EXPECT_DOUBLE_EQ(pad->view()->alpha(), 0.5);
    EXPECT_EQ(pad->view()->isHidden(), allowed != "YES");
    pad->view()->removeFromSuperview();
  }
}

TEST_F(TouchPadTest, PadTypeFollowsTheSetting) {
  struct Case {
    std::optional<std::string> choice;
    bool joystick;
  };
  for (const Case& c : {Case{std::nullopt, false}, Case{"", false}, Case{"YES", true}, Case{"NO", false},
                        Case{"yes please", false}}) {
    setSetting(settings::kUserPadTypeChoice, c.choice);
    auto pad = makePad();
    const std::string label = c.choice.value_or("(none)");
    EXPECT_EQ(pad->isJoystick(), c.joystick) << label;
    EXPECT_EQ(attached(*pad->view(), pad->longPress().get()), c.joystick) << label;
    EXPECT_EQ(attached(*pad->view(), pad->pan().get()), !c.joystick) << label;
    EXPECT_EQ(pad->touchPadImageView()->isHidden(), c.joystick) << label;
    EXPECT_EQ(pad->joystickImageView()->isHidden(), !c.joystick) << label;
    EXPECT_EQ(pad->joystickBackgroundImageView()->isHidden(), !c.joystick) << label;
    pad->view()->removeFromSuperview();
  }
}

TEST_F(TouchPadTest, JoystickDeadZoneFollowThresholdAndClamp) {
  auto pad = shownJoystick();
  const glm::vec3 start = camera.get_position();
  const auto knobOffset = [&] {
    const ui::Point knob = pad->joystickImageView()->center();
    return ui::Point{knob.x - 200, knob.y - 128};
  };

  // Inside the dead zone (8 points): held, but the knob rests.
  driver.down(1, {centre.x + 5, centre.y});
  EXPECT_TRUE(pad->isKnobHeld());
  EXPECT_FALSE(pad->isKnobFollowing());
  EXPECT_EQ(knobOffset(), (ui::Point{0, 0}));
  loop.advance(0.033);
  pad->repeat();
  EXPECT_EQ(camera.get_position(), start);

  // Not yet past a third of the reach (10.7 points).
  driver.move(1, {centre.x + 10, centre.y});
  EXPECT_FALSE(pad->isKnobFollowing());
  EXPECT_EQ(pad->direction(), glm::vec2(0.0f));

  driver.move(1, {centre.x + 12, centre.y});
  EXPECT_TRUE(pad->isKnobFollowing());
  EXPECT_EQ(pad->direction(), glm::vec2(1.0f, 0.0f));
  EXPECT_NEAR(knobOffset().x, 12, 1e-9);

  // Far outside the base: the knob stops at 32 points, the direction still
  // points at the finger.
  driver.move(1, {centre.x, centre.y + 300});
  EXPECT_EQ(pad->direction(), glm::vec2(0.0f, 1.0f));
  EXPECT_NEAR(knobOffset().y, 32, 1e-9);
  EXPECT_NEAR(knobOffset().x, 0, 1e-9);
  EXPECT_NEAR(pad->maskImageView()->center().x, pad->joystickShadowImageView()->frame().width() / 2, 1e-9);
  loop.advance(0.033);
  pad->repeat();
  // Down on the pad is backwards: 0.1 m a frame above eye height.
  EXPECT_NEAR(camera.get_position().z, start.z + 0.1f, 1e-5f);

  // Released: recentred, and the next frame moves nothing.
  driver.up(1);
  EXPECT_FALSE(pad->isKnobHeld());
  EXPECT_EQ(knobOffset(), (ui::Point{0, 0}));
  const glm::vec3 released = camera.get_position();
  pad->repeat();
  EXPECT_EQ(camera.get_position(), released);
}

TEST_F(TouchPadTest, CancelledOrHiddenJoystickStopsTheCamera) {
  auto pad = shownJoystick();
  for (const bool hide : {false, true}) {
    driver.down(1, {centre.x, centre.y - 20});
    ASSERT_TRUE(pad->isKnobFollowing());
    if (hide) cameraController->setControlMode(0);
    else pad->longPress()->setEnabled(false);  // the system cancels the press

    EXPECT_FALSE(pad->isKnobHeld()) << hide;
    EXPECT_EQ(pad->direction(), glm::vec2(0.0f));
    const glm::vec3 stopped = camera.get_position();
    pad->repeat();
    EXPECT_EQ(camera.get_position(), stopped) << hide;

    driver.up(1);
    pad->longPress()->setEnabled(true);
    cameraController->setControlMode(1);
  }
}

TEST_F(TouchPadTest, TouchPadPushesTheCameraWhileTheFingerMoves) {
  setSetting(settings::kUserPadOnOffChoice, "YES");
  auto pad = makePad();
  cameraController->setControlMode(1);
  const glm::vec3 start = camera.get_position();
  driver.pan({centre.x, centre.y + 60}, {centre.x, centre.y - 60}, 6);
  // Upwards is forward (-z for this camera); height and sideways stay.
  EXPECT_LT(camera.get_position().z, start.z - 0.5f);
  EXPECT_FLOAT_EQ(camera.get_position().y, start.y);
  EXPECT_NEAR(camera.get_position().x, start.x, 1e-5f);
  const glm::vec3 after = camera.get_position();
  pad->repeat();
  EXPECT_EQ(camera.get_position(), after);
}

TEST_F(TouchPadTest, TouchesBesideTheJoystickReachThePlan) {
  auto pad = shownJoystick();
  int planTaps = 0;
  auto tap = std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { ++planTaps; });
  plan->addGestureRecognizer(tap);

  driver.tap({centre.x - 180, centre.y});  // in the overlay, left of the base
  driver.advance(1.0);
  EXPECT_EQ(planTaps, 1);
  EXPECT_FALSE(pad->isKnobHeld());

  driver.tap({centre.x - 100, centre.y});  // on the base
  driver.advance(1.0);
  EXPECT_EQ(planTaps, 1);
  EXPECT_FALSE(static_cast<TouchPadView&>(*pad->view()).pointInside({20, 128}, nullptr));
  EXPECT_TRUE(static_cast<TouchPadView&>(*pad->view()).pointInside({200, 128}, nullptr));
}

}  // namespace

namespace {

TEST_F(TouchPadTest, APadLoadedBeforeItIsWiredStillReachesTheCamera) {
  setSetting(settings::kUserPadOnOffChoice, "YES");
  auto pad = std::make_shared<TouchPadViewController>();
  pad->setViewForSize(container);
  window->addSubview(pad->view());
  EXPECT_EQ(cameraController->touchPadViewController(), nullptr);
  pad->setCameraController(cameraController);
  EXPECT_EQ(cameraController->touchPadViewController(), pad);
  cameraController->setControlMode(2);
  EXPECT_FALSE(pad->view()->isHidden());
}

}  // namespace
