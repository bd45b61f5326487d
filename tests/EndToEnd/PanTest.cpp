// The right drag (two fingers) moves the plan after a wall is drawn with
// the mouse, with the wall button still on and once it is off.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "EndToEnd/SessionTest.h"

namespace {

using namespace std::chrono_literals;

class PanEndToEnd : public e2e::SessionTest {
 protected:
  // The picture at rest.
  platform::Image settled(e2e::Application& app) {
    return app.screenshotWhenSettled([](const platform::Image&) { return true; });
  }
  // A right drag across the plan; the plan moves with it.
  void expectPanMoves(e2e::Application& app, const std::string& name) {
    const platform::Image before = settled(app);
    ASSERT_TRUE(app.drag(500, 300, 643, 357, 12, 3));
    const platform::Image shot = app.screenshotWhen(
        [&](const platform::Image& image) { return e2e::changedShare(before, image) > 0.01; }, 60s);
    const bool moved = e2e::changedShare(before, shot) > 0.01;
    EXPECT_TRUE(moved) << name << ": " << e2e::changedShare(before, shot) << " of the plan changed";
    if (!moved || std::getenv("TESSARY_E2E_KEEP")) {
      std::printf("screenshot %s kept in %s\n", name.c_str(), app.keep(shot, name).c_str());
      std::printf("screenshot %s kept in %s\n", (name + "_before").c_str(), app.keep(before, name + "_before").c_str());
    }
  }
};

TEST_F(PanEndToEnd, RightDragMovesThePlanAfterAWallIsDrawn) {
  e2e::Application app(display);
  firstLaunch(app);
  expectPanMoves(app, "pan_fresh_plan");

  // One wall dragged with the left button; the picture shows it.
  ASSERT_TRUE(click(app, e2e::kWallButtonX, e2e::kWallButtonY));
  waitForSettled(app, e2e::kDrawing, "pan_drawing");
  const platform::Image empty = settled(app);
  ASSERT_TRUE(app.drag(300, 400, 600, 400));
  const platform::Image wall = app.screenshotWhen(
      [&](const platform::Image& image) { return e2e::changedShare(empty, image) > 0.001; }, 120s);
  ASSERT_GT(e2e::changedShare(empty, wall), 0.001) << "no wall drawn";

  expectPanMoves(app, "pan_wall_button_on");
  ASSERT_TRUE(click(app, e2e::kWallButtonX, e2e::kWallButtonY));
  waitForSettled(app, e2e::kDrawing, "pan_drawing_left", false);
  expectPanMoves(app, "pan_wall_button_off");
  quit(app);
}

}  // namespace
