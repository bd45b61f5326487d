// The 2D/3D button clicked quickly on the real window: a double click, two
// clicks while the camera still moves, a run of clicks. Whatever the pace,
// once the camera has stopped the buttons are those of the view it shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "EndToEnd/SessionTest.h"

namespace {

using namespace std::chrono_literals;

// The buttons of the left column (64 points square), right of the hidden
// projects panel's strip: wall drawing or paint, then 3D or 2D.
constexpr int kColumnX = 56, kToolY = 12, kCameraY = 88;

class ViewModeEndToEnd : public e2e::SessionTest {
 protected:
  // The picture once the program has taken the clicks in (a busy machine
  // may take them late: it woke after `before`, or the picture changed) and
  // then come to rest: the camera stopped, the buttons' cross-dissolve over.
  platform::Image settled(e2e::Application& app, const platform::Image& before,
                          const std::optional<e2e::Application::Scheduling>& woken) {
    return app.screenshotWhenSettled(
        [&](const platform::Image& image) { return tookIn(app, woken, before, image); });
  }

  // The view shown and the buttons agree; true when it is the 3D view.
  bool expectAgreeing(e2e::Application& app, const platform::Image& shot, const std::string& name) {
    const bool plan = e2e::shows(shot, e2e::kPlanGrid);
    const bool wall = e2e::distanceTo(shot, kColumnX, kToolY, m_wall) <
                      e2e::distanceTo(shot, kColumnX, kToolY, m_paint);
    const bool cube = e2e::distanceTo(shot, kColumnX, kCameraY, m_3d) <
                      e2e::distanceTo(shot, kColumnX, kCameraY, m_2d);
    EXPECT_EQ(wall, plan) << name << ": the " << (plan ? "plan" : "3D view") << " with the "
                          << (wall ? "wall" : "paint") << " button";
    EXPECT_EQ(cube, plan) << name << ": the " << (plan ? "plan" : "3D view") << " with the "
                          << (cube ? "3D" : "2D") << " button";
    if (::testing::Test::HasFailure() || std::getenv("TESSARY_E2E_KEEP"))
      std::printf("screenshot %s kept in %s\n", name.c_str(), app.keep(shot, name).c_str());
    return !plan;
  }

  // `count` clicks on the camera-mode button, `delay` milliseconds apart.
  bool clickCameraButton(e2e::Application& app, int count, int delay) {
    return app.xdotool({"mousemove", "--window", std::to_string(app.window()), "88", "120", "click",
                        "--repeat", std::to_string(count), "--delay", std::to_string(delay), "1"});
  }

  const platform::Image m_wall = e2e::resourceImage("GUI_BTN_wall"),
                        m_paint = e2e::resourceImage("GUI_BTN_paint");
  const platform::Image m_3d = e2e::resourceImage("GUI_BTN_3D"),
                        m_2d = e2e::resourceImage("GUI_BTN_2D");
};

TEST_F(ViewModeEndToEnd, QuickClicksOnTheCameraButtonLeaveTheButtonsMatchingTheView) {
  ASSERT_TRUE(m_wall.valid() && m_paint.valid() && m_3d.valid() && m_2d.valid());
  e2e::Application app(display);
  firstLaunch(app);
  EXPECT_FALSE(expectAgreeing(app, app.screenshot(), "view_mode_start"));
  // A double click, two clicks while the camera moves, ten clicks each
  // within a move of the one before.
  struct Run {
    int clicks, delay;
    const char* name;
  };
  for (const Run& run : {Run{2, 60, "view_mode_double_click"}, Run{2, 400, "view_mode_two_clicks"},
                         Run{10, 700, "view_mode_ten_clicks"}}) {
    const platform::Image before = app.screenshot();
    const auto woken = app.scheduling();
    ASSERT_TRUE(clickCameraButton(app, run.clicks, run.delay));
    const platform::Image after = settled(app, before, woken);
    // Back to the plan, with one click once the camera is still.
    if (expectAgreeing(app, after, run.name)) {
      const auto again = app.scheduling();
      ASSERT_TRUE(clickCameraButton(app, 1, 0));
      EXPECT_FALSE(expectAgreeing(app, settled(app, after, again), std::string(run.name) + "_back"));
    }
  }
  quit(app);
}

}  // namespace
