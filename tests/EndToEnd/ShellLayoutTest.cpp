// The shell's screens on the real application: a door dropped with the
// pointer on a wall lands there and one dropped off the walls is explained;
// the screens follow the resized window; on the phone the options tab leaves
// the projects button free and the texts read against their grounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "EndToEnd/SessionTest.h"
#include "support/ReadableText.h"

namespace {

using namespace std::chrono_literals;
using e2e::Region;
using ShellLayoutEndToEnd = e2e::SessionTest;

// The browser's panel, the closed options tab and the light grey of an
// alert's card.
constexpr std::uint8_t kPanel[3] = {219, 212, 196};
constexpr std::uint8_t kOptionTab[3] = {232, 224, 209};
constexpr std::uint8_t kCard[3] = {247, 247, 247};
// The frame around the browser's strip.
constexpr std::uint8_t kFrame[3] = {77, 82, 92};
// The phone's screens: the storage question, the close button of the
// projects list.
const Region kPhoneAlert{200, 100, 170, 30, 248, 248, 248, 6, 2000};
const Region kPhoneProjectsClose{510, 4, 50, 36, 115, 120, 128, 14, 200};

Region near(int x, int y, int w, int h, const std::uint8_t (&c)[3], int minimum, int tolerance = 12) {
  return {x, y, w, h, c[0], c[1], c[2], tolerance, minimum};
}

// The card of the alert on screen: the run of its light grey through the
// window's middle row, along a column just inside the card's left edge
// (clear of its text); empty when no card shows there.
std::pair<int, int> alertCard(const platform::Image& image) {
  const int x = image.width / 2 - 128;
  auto card = [&](int y) {
    const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return std::abs(p[0] - kCard[0]) + std::abs(p[1] - kCard[1]) + std::abs(p[2] - kCard[2]) <= 9;
  };
  const int middle = image.height / 2;
  if (!card(middle)) return {-1, -1};
  int top = middle, bottom = middle;
  while (top > 0 && card(top - 1)) --top;
  while (bottom + 1 < image.height && card(bottom + 1)) ++bottom;
  return {top, bottom};
}

// How a text in the box stands out from its ground: the box's most common
// colour is the ground, the pixel farthest from it in contrast the ink.
double textContrast(const platform::Image& image, int x, int y, int w, int h) {
  std::map<std::uint32_t, int> counts;
  auto at = [&](int i, int j) { return &image.pixels[(static_cast<std::size_t>(j) * image.width + i) * 4]; };
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) {
      const std::uint8_t* p = at(i, j);
      ++counts[(p[0] << 16) | (p[1] << 8) | p[2]];
    }
  const auto ground = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; })->first;
  const float g[3] = {(ground >> 16) / 255.0f, ((ground >> 8) & 255) / 255.0f, (ground & 255) / 255.0f};
  double best = 1;
  for (const auto& [colour, n] : counts) {
    const float c[3] = {(colour >> 16) / 255.0f, ((colour >> 8) & 255) / 255.0f, (colour & 255) / 255.0f};
    best = std::max(best, testsupport::contrastRatio(g, c));
  }
  return best;
}

class ShellLayoutTest : public ShellLayoutEndToEnd {
 protected:
  // The window resized at the screen's top left corner (the display is
  // 1280 x 900), as a window manager does it.
  bool resize(e2e::Application& app, int width, int height) {
    const std::string window = std::to_string(app.window());
    if (!app.xdotool({"windowmove", window, "0", "0"}) ||
        !app.xdotool({"windowsize", window, std::to_string(width), std::to_string(height)}))
      return false;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      const e2e::Geometry g = app.geometry();
      if (g.width == width && g.height == height) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Waits for an alert centred in the window and chooses its one button.
  void dismissAlert(e2e::Application& app, const std::string& name) {
    // At rest: its card grown to its size, in place.
    const platform::Image shot = app.screenshotWhenSettled([](const platform::Image& image) {
      const auto [top, bottom] = alertCard(image);
      return top >= 0 && bottom - top > 60;
    });
    const auto [top, bottom] = alertCard(shot);
    ASSERT_GT(bottom - top, 60) << "no alert: " << app.keep(shot, name).string();
    EXPECT_NEAR((top + bottom) / 2.0, shot.height / 2.0, 4) << "the alert is not in the window's middle";
    if (std::getenv("TESSARY_E2E_KEEP")) std::printf("kept %s\n", app.keep(shot, name).c_str());
    ASSERT_TRUE(click(app, shot.width / 2, bottom - 20));
    const platform::Image gone = app.screenshotWhen([](const platform::Image& image) {
      return alertCard(image).first < 0;
    }, 10s);
    EXPECT_LT(alertCard(gone).first, 0) << "the alert stayed";
  }
};

TEST_F(ShellLayoutTest, ADoorDroppedWithThePointerOnAWallLandsThereAndOneOffTheWallsIsExplained) {
  e2e::Application app(display);
  firstLaunch(app);
  // A room at the left above the browser; its bottom wall runs along y = 500.
  ASSERT_TRUE(click(app, 88, 44));
  waitForSettled(app, e2e::kDrawing, "drawing");
  const int corners[][2] = {{152, 84}, {500, 84}, {500, 500}, {152, 500}, {152, 84}};
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(app.drag(corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1], 12));
  ASSERT_TRUE(click(app, 88, 44));
  waitForSettled(app, e2e::kDrawing, "room_drawn", false);
  ASSERT_TRUE(clickUntil(app, 980, 120, near(0, 640, 1024, 40, kPanel, 4000), "furniture_browser"));
  // The doors' tab, then the first door released with the pointer on the
  // wall (the image of the door above the pointer lies well inside the room).
  clickAndSettle(app, 468, 589, "doors_tab");
  ASSERT_TRUE(dragOutOfBrowser(app, 110, 680, 326, 500));
  waitForSettled(app, near(200, 470, 200, 60, kCard, 200, 30), "door_in_the_wall");
  // Another one released far from the room, on no wall: an alert says why
  // nothing was placed.
  ASSERT_TRUE(dragOutOfBrowser(app, 110, 680, 800, 300));
  dismissAlert(app, "door_off_the_walls");
  quit(app);
  const auto plan = e2e::savedPlan(app.documents() / "New plan.tsy");
  ASSERT_TRUE(plan.has_value());
  ASSERT_EQ(plan->hopenings_size(), 1) << app.log();
}

TEST_F(ShellLayoutTest, TheScreensFollowTheResizedWindow) {
  e2e::Application app(display);
  firstLaunch(app);
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{1280, 900}, Size{800, 600}}) {
    SCOPED_TRACE(size.width);
    const int w = size.width, h = size.height;
    const std::string name = std::to_string(w) + "x" + std::to_string(h);
    ASSERT_TRUE(resize(app, w, h)) << name;
    // The options tab at the new right edge, below the buttons there.
    waitForSettled(app, near(w - 40, 180, 36, 44, kOptionTab, 800), "options_tab_" + name);
    // The catalogue opens along the bottom edge.
    const Region panel = near(0, h - 128, w, 40, kPanel, 1500);
    ASSERT_TRUE(clickUntil(app, w - 44, 120, panel, "browser_" + name));
    // Its strip's frame reaches the window's right edge.
    waitForSettled(app, near(w - 5, h - 150, 5, 130, kFrame, 400), "browser_right_edge_" + name);
    // The doors (the category stays chosen while the panel hides); one
    // dropped off the walls: the alert in the window's middle.
    if (w >= 1024) clickAndSettle(app, 468, h - 177, "doors_tab_" + name);
    ASSERT_TRUE(dragOutOfBrowser(app, 110, h - 88, w / 2, h / 3));
    dismissAlert(app, "alert_" + name);
    ASSERT_TRUE(click(app, w - 44, 120));
    waitForSettled(app, panel, "browser_closed_" + name, false);
  }
  quit(app);
}

TEST_F(ShellLayoutTest, OnThePhoneTheOptionsTabLeavesTheProjectsButtonFreeAndReads) {
  e2e::Application app(display);
  ASSERT_TRUE(app.start({"--phone"}));
  ASSERT_TRUE(app.waitForWindow()) << app.log();
  waitForSettled(app, e2e::kPhoneHelpStart, "phone_help");
  ASSERT_TRUE(clickUntil(app, 483, 300, kPhoneAlert, "phone_storage_choice"));
  ASSERT_TRUE(click(app, 284, 203));
  waitForSettled(app, kPhoneProjectsClose, "phone_projects");
  // Closing the list opens the selected plan in the editor.
  ASSERT_TRUE(click(app, 535, 22));
  waitFor(app, kPhoneProjectsClose, "phone_projects_closed", false);
  const platform::Image editor = waitForSettled(app, near(528, 175, 36, 54, kOptionTab, 800), "phone_editor");
  // The tab's title reads on the tab.
  EXPECT_GE(textContrast(editor, 526, 172, 40, 60), 4.5);
  // The projects button at the top right takes its click: the list opens.
  ASSERT_TRUE(clickUntil(app, 524, 44, kPhoneProjectsClose, "phone_projects_again"));
  quit(app);
}

}  // namespace
