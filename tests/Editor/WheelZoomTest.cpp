// The desktop wheel on the main editing screen, as the application wires
// it: each notch is a pinch at the cursor that the camera makes one even
// step, so notches in and as many out bring the view back.
#include <SDL2/SDL.h>

#include <cmath>
#include <vector>

#include "EditingScreenFixture.h"
#include "Platform/ui/SdlInput.h"

using namespace editortest;

namespace {

class WheelZoomTest : public EditingScreenTest {
 protected:
  WheelZoomTest() {
    input.setWheelPinchScale([this](double zoom, ui::Point at) { return main->pinchScaleFor(zoom, at); });
  }

  // Notches away from the user (positive) or towards, at a window point,
  // `gap` seconds apart.
  void wheel(int notches, ui::Point at, double gap) {
    for (int i = 0; i < std::abs(notches); ++i) {
      m_ms += static_cast<Uint32>(gap * 1000);
      SDL_Event e{};
      e.type = SDL_MOUSEWHEEL;
      e.common.timestamp = m_ms;
      e.wheel.y = notches > 0 ? 1 : -1;
      e.wheel.preciseY = static_cast<float>(e.wheel.y);
      e.wheel.mouseX = static_cast<Sint32>(at.x);
      e.wheel.mouseY = static_cast<Sint32>(at.y);
      ASSERT_TRUE(input.handle(e));
      input.tick(m_ms / 1000.0);
      steps.push_back(zoomMeasure());
    }
    // The user pauses.
    m_ms += 1000;
    input.tick(m_ms / 1000.0);
  }

  CameraController& controller() { return *presenter->camera_controller(); }
  // What a notch changes: the plan camera's height, the orbit's distance.
  float zoomMeasure() {
    return controller().getCameraMode() == CameraController::k_mode_aerial ? camera.get_position().y
                                                                            : controller().getCameraDistance();
  }

  ui::SdlInput input;
  // Later than any touch the fixture's driver made.
  Uint32 m_ms = 5000000;
  std::vector<float> steps;
};

}  // namespace

TEST_F(WheelZoomTest, NotchesInThenAsManyOutComeBackInEvenSteps) {
  struct Case {
    const char* name;
    bool orbital;
    ui::Point at;
    double gap;  // seconds between notches
    int notches;
  };
  const Case cases[] = {
      {"plan, centre, quick", false, {512, 384}, 0.016, 10},
      {"plan, near a corner, quick", false, {250, 730}, 0.016, 10},
      {"plan, off centre, slow", false, {800, 200}, 0.5, 10},
      {"plan, off centre, many", false, {300, 500}, 0.016, 12},
      {"orbit, centre, quick", true, {512, 384}, 0.016, 10},
      {"orbit, off centre, slow", true, {700, 500}, 0.5, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera.set_position({1.0f, 20.0f, -2.0f});
    if (c.orbital) {
      controller().setCameraDistance(20.0f);
      controller().changeModeWithDuration(1.0f);
      loop.advance(1.0);
      ASSERT_EQ(controller().getCameraMode(), CameraController::k_mode_orbital);
    }
    const glm::vec3 eye = camera.get_position();
    const float start = zoomMeasure();
    steps.assign(1, start);
    wheel(c.notches, c.at, c.gap);
    // Every notch in brings the view 1.1 times closer.
    for (std::size_t i = 1; i < steps.size(); ++i)
      EXPECT_NEAR(steps[i - 1] / steps[i], ui::SdlInput::wheelStep, 0.01) << "notch " << i;
    steps.assign(1, zoomMeasure());
    wheel(-c.notches, c.at, c.gap);
    for (std::size_t i = 1; i < steps.size(); ++i)
      EXPECT_NEAR(steps[i] / steps[i - 1], ui::SdlInput::wheelStep, 0.01) << "notch " << i;
    // Back where it was.
    EXPECT_NEAR(zoomMeasure(), start, 0.01f * start);
    EXPECT_NEAR(glm::length(camera.get_position() - eye), 0.0f, 0.01f * start);
    if (c.orbital) {
      controller().changeModeWithDuration(1.0f);
      loop.advance(1.0);
    }
  }
}

TEST_F(WheelZoomTest, ANotchIsNoTapAndLeavesTheSelectionAlone) {
  draw_square();
  touch_tap({2, 2});
  ASSERT_NE(presenter->selected(), nullptr);
  const float start = zoomMeasure();
  wheel(1, screen_point({2, 2}), 0.016);
  EXPECT_LT(zoomMeasure(), start);
  EXPECT_NE(presenter->selected(), nullptr);
  EXPECT_TRUE(bar_open());
}
