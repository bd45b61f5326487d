#pragma once
// Steps of a user's session with the real application: the first launch
// (help, storage choice, projects panel), later launches and quitting,
// waiting each time for what the screen shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "EndToEnd/XSession.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Serialization/Codec.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

namespace e2e {

namespace fs = std::filesystem;

// Landmarks of the screens (points of the 1024 x 768 window).
struct Region {
  int x, y, w, h;
  std::uint8_t r, g, b;
  int tolerance;
  int minimum;
};
// The help's exit button, white on dark teal at the bottom right corner.
inline const Region kHelpExit{880, 695, 120, 34, 26, 107, 140, 24, 800};
// A point on that button.
inline constexpr int kHelpExitX = 939, kHelpExitY = 713;
// The start button of the phone's help, as dark.
inline const Region kPhoneHelpStart{430, 285, 100, 30, 26, 107, 140, 24, 1500};
inline const Region kAlertBox{400, 395, 220, 40, 248, 248, 248, 6, 3000};
// An alert in the middle of the phone's window (the storage choice, a name).
inline const Region kPhoneAlertBox{200, 100, 170, 30, 248, 248, 248, 6, 2000};
// The card of the phone's plan detail.
inline const Region kPhoneDetail{20, 62, 240, 16, 237, 227, 204, 8, 2500};
inline const Region kProjectsPanelOpen{600, 420, 200, 60, 230, 219, 196, 10, 6000};
// A mail's sheet over the whole window: its grey ground below the rows.
inline const Region kMailSheet{0, 420, 1024, 300, 243, 243, 243, 4, 250000};
// The wall button while drawing walls (blue), and a point on it.
inline const Region kDrawing{64, 20, 48, 48, 61, 140, 209, 30, 600};
inline constexpr int kWallButtonX = 88, kWallButtonY = 44;
// The metre lines of the plan view's grid.
inline const Region kPlanGrid{100, 100, 800, 560, 107, 143, 184, 24, 2000};

inline bool shows(const platform::Image& image, const Region& region) {
  return e2e::countNear(image, region.x, region.y, region.w, region.h, region.r, region.g, region.b,
                        region.tolerance) >= region.minimum;
}

inline std::optional<protocol::Plan> savedPlan(const fs::path& package) {
  const std::string bytes = testsupport::readFile(package / "plan.data");
  protocol::Plan plan;
  if (bytes.empty() || !serialization::parse(plan, bytes)) return std::nullopt;
  return plan;
}

// The share of the plan view's pixels (away from the buttons) that differ
// between two pictures.
inline double changedShare(const platform::Image& a, const platform::Image& b) {
  int changed = 0, all = 0;
  for (int y = 100; y < 660; ++y)
    for (int x = 100; x < 900; ++x, ++all) {
      const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) + static_cast<std::size_t>(x)) * 4;
      for (int c = 0; c < 3; ++c)
        if (std::abs(a.pixels[at + c] - b.pixels[at + c]) > 24) {
          ++changed;
          break;
        }
    }
  return double(changed) / all;
}

// A picture of the application's resources (a button's image).
inline platform::Image resourceImage(const std::string& name) {
  auto image = platform::loadImage(testsupport::sourceResources() / (name + ".png"));
  return image ? *image : platform::Image{};
}

// How far the window's square at (x, y) is from the picture, in mean
// difference per channel over the picture's opaque pixels (its transparent
// parts show whatever lies behind): near 0 where the picture is drawn.
inline double distanceTo(const platform::Image& shot, int x, int y,
                         const platform::Image& picture) {
  double sum = 0;
  int count = 0;
  for (int j = 0; j < picture.height; ++j)
    for (int i = 0; i < picture.width; ++i) {
      const std::uint8_t* p = &picture.pixels[(std::size_t(j) * picture.width + i) * 4];
      if (p[3] < 250 || x + i < 0 || y + j < 0 || x + i >= shot.width || y + j >= shot.height)
        continue;
      const std::uint8_t* s = &shot.pixels[(std::size_t(y + j) * shot.width + (x + i)) * 4];
      for (int c = 0; c < 3; ++c) sum += std::abs(int(s[c]) - int(p[c]));
      ++count;
    }
  return count ? sum / (3.0 * count) : 1e9;
}

// A large plan: an n x n grid of 3 m rooms ("Room 1", "Room 2"...), in a
// package of its plan alone (without pictures, none are due).
inline std::filesystem::path writeGridPlan(const std::filesystem::path& folder, const std::string& name, int n) {
  const std::filesystem::path package = folder / (name + ".tsy");
  std::filesystem::create_directories(package);
  protocol::Plan plan;
  plan.set_id(1);
  plan.set_version(2);
  plan.set_name(name);
  plan.set_description("");
  auto corner = [n](int i, int j) { return j * (n + 1) + i + 1; };
  auto addWall = [&](int i0, int j0, int i1, int j1) {
    protocol::HWall* wall = plan.add_hwalls();
    wall->set_id(plan.hwalls_size());
    auto end = [](protocol::HPoint* point, int id, int i, int j) {
      point->set_id("POINT_" + std::to_string(id));
      point->mutable_point()->set_x(3.0f * static_cast<float>(i));
      point->mutable_point()->set_y(3.0f * static_cast<float>(j));
    };
    end(wall->mutable_front_hpoint(), corner(i0, j0), i0, j0);
    end(wall->mutable_back_hpoint(), corner(i1, j1), i1, j1);
    wall->set_is_visible(true);
    wall->set_width(0.2f);
    return plan.hwalls_size() - 1;
  };
  // The walls below and left of each room, and those of the top and
  // right rows; each room lists its four walls around it.
  std::vector<int> horizontal((n + 1) * n), vertical((n + 1) * n);
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i < n; ++i) horizontal[j * n + i] = addWall(i, j, i + 1, j);
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j < n; ++j) vertical[i * n + j] = addWall(i, j, i, j + 1);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      protocol::HRoom* room = plan.add_hrooms();
      room->set_id(plan.hrooms_size());
      room->set_name("Room " + std::to_string(plan.hrooms_size()));
      for (int wall : {horizontal[j * n + i], vertical[(i + 1) * n + j], horizontal[(j + 1) * n + i],
                       vertical[i * n + j], horizontal[j * n + i]})
        room->add_connected_hwalls(wall);
    }
  testsupport::writeFile(package / "plan.data", serialization::serialize(plan));
  return package;
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(display.ok()) << display.error(); }

  bool click(e2e::Application& app, int x, int y) {
    return app.xdotool({"mousemove", "--window", std::to_string(app.window()), std::to_string(x), std::to_string(y),
                        "click", "1"});
  }

  // Waits for the landmark; keeps the screenshot under `name`.
  platform::Image waitFor(e2e::Application& app, const Region& region, const std::string& name,
                          bool present = true) {
    const platform::Image shot =
        app.screenshotWhen([&](const platform::Image& image) { return shows(image, region) == present; }, 120s);
    const bool ok = shows(shot, region) == present;
    EXPECT_TRUE(ok) << name;
    if (!ok || std::getenv("TESSARY_E2E_KEEP"))
      std::printf("screenshot %s kept in %s\n", name.c_str(), app.keep(shot, name).string().c_str());
    return shot;
  }

  // A drag out of a browser: straight up first (a sideways start scrolls
  // the strip instead), then on to the target.
  bool dragOutOfBrowser(e2e::Application& app, int x0, int y0, int x1, int y1) {
    const std::string w = std::to_string(app.window());
    auto move = [&](int x, int y) {
      return app.xdotool({"mousemove", "--window", w, std::to_string(x), std::to_string(y)});
    };
    if (!move(x0, y0) || !app.xdotool({"mousedown", "1"})) return false;
    for (int i = 1; i <= 6; ++i)
      if (!move(x0, y0 - 15 * i)) return false;
    const int xs = x0, ys = y0 - 90;
    for (int i = 1; i <= 12; ++i)
      if (!move(xs + (x1 - xs) * i / 12, ys + (y1 - ys) * i / 12)) return false;
    return app.xdotool({"mouseup", "1"});
  }

  // Clicks until the landmark shows (a button may still be disabled while a
  // plan loads); false when it never does.
  bool clickUntil(e2e::Application& app, int x, int y, const Region& region, const std::string& name) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (!click(app, x, y)) return false;
      const platform::Image shot = app.screenshotWhen([&](const platform::Image& image) { return shows(image, region); }, 8s);
      if (shows(shot, region)) {
        // What opened has slid or faded into place before the next step.
        const platform::Image rest =
            app.screenshotWhenSettled([&](const platform::Image& image) { return shows(image, region); });
        if (!shows(rest, region)) break;
        if (std::getenv("TESSARY_E2E_KEEP")) std::printf("screenshot %s kept in %s\n", name.c_str(), app.keep(rest, name).c_str());
        return true;
      }
    }
    std::printf("screenshot %s kept in %s\n", name.c_str(), app.keep(app.screenshot(), name).c_str());
    return false;
  }

  // A new user's first launch: the help, then the storage choice, then the
  // projects panel with the library; closing it opens the selected plan.
  void firstLaunch(e2e::Application& app) {
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForWindow()) << app.log();
    waitForSettled(app, kHelpExit, "first_launch_help");
    ASSERT_TRUE(click(app, kHelpExitX, kHelpExitY));
    waitForSettled(app, kAlertBox, "first_launch_storage_choice");
    ASSERT_TRUE(click(app, 511, 417));
    waitForSettled(app, kProjectsPanelOpen, "first_launch_projects");
    closeProjectsPanel(app);
    // A first launch opens the new plan, never a demo copy made beside it.
    EXPECT_TRUE(waitForTitle(app, "New plan \u2014 Tessary")) << app.title();
  }

  // The same first launch choosing the synced folder: the new plan made
  // there opens in the editor.
  void firstLaunchWithSyncedFolder(e2e::Application& app) {
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForWindow()) << app.log();
    waitForSettled(app, kHelpExit, "synced_help");
    ASSERT_TRUE(click(app, kHelpExitX, kHelpExitY));
    waitForSettled(app, kAlertBox, "synced_storage_choice");
    ASSERT_TRUE(click(app, 511, 411));  // "Use the synced folder"
    waitForSettled(app, kProjectsPanelOpen, "synced_projects");
    ASSERT_TRUE(click(app, 1001, 384));
    ASSERT_TRUE(waitForTitle(app, "New plan \u2014 Tessary")) << app.title();
  }

  // A plan package opened from the file manager while the application
  // runs: a second start hands it to the window and ends.
  void handOverPackage(e2e::Application& app, const fs::path& package) {
    e2e::Process copy;
    const fs::path log = app.home() / ("second_start_" + package.stem().string() + ".log");
    ASSERT_TRUE(app.startAnother(copy, {package.string()}, log));
    const auto status = copy.wait(90s);
    ASSERT_TRUE(status.has_value()) << "the second start does not end";
    EXPECT_EQ(*status, 0) << testsupport::readFile(log);
  }

  // Waits for the window's title to read `title`.
  bool waitForTitle(e2e::Application& app, const std::string& title) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (app.title() != title && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(100ms);
    return app.title() == title;
  }

  // A new user's first launch with the phone's layout: the help, then the
  // storage choice; the list of the library follows.
  void phoneFirstLaunch(e2e::Application& app) {
    ASSERT_TRUE(app.start({"--phone"}));
    ASSERT_TRUE(app.waitForWindow()) << app.log();
    waitForSettled(app, kPhoneHelpStart, "phone_help");
    ASSERT_TRUE(clickUntil(app, 483, 300, kPhoneAlertBox, "phone_storage_choice"));
    ASSERT_TRUE(click(app, 284, 203));
  }

  // The plan view shows the grid of an open plan.
  void waitForPlan(e2e::Application& app, const std::string& name) { waitFor(app, kPlanGrid, name); }

  // A later launch: the projects panel opens on the last plan; closing it
  // opens that plan.
  void laterLaunch(e2e::Application& app, const std::string& name) {
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForWindow()) << app.log();
    waitForSettled(app, kProjectsPanelOpen, name);
    closeProjectsPanel(app);
  }

  void closeProjectsPanel(e2e::Application& app) {
    ASSERT_TRUE(click(app, 1001, 384));
    waitFor(app, kProjectsPanelOpen, "projects_closed", false);
    waitForPlan(app, "plan_open");
    // The plan opens once the panel has slid away, and the title then names
    // it: which plan that is, is what most of these tests go on from. (The
    // remembered plan is no sign: a first launch names its new plan at once.)
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (app.title() == "Tessary" && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
    std::printf("the projects panel closed on \"%s\"\n", app.title().c_str());
    // The camera centred on the plan, and at rest.
    waitForSettled(app, kPlanGrid, "plan_at_rest");
  }

  // A room of about 2.8 m by 2.2 m drawn over most of the new plan, its
  // corners at these points of the plan view.
  static constexpr int kRoomLeft = 152, kRoomTop = 84, kRoomRight = 872, kRoomBottom = 664;
  void drawRoom(e2e::Application& app) {
    ASSERT_TRUE(click(app, 88, 44));
    waitForSettled(app, kDrawing, "room_drawing");
    const int corners[][2] = {{kRoomLeft, kRoomTop},
                              {kRoomRight, kRoomTop},
                              {kRoomRight, kRoomBottom},
                              {kRoomLeft, kRoomBottom},
                              {kRoomLeft, kRoomTop}};
    for (int i = 0; i < 4; ++i)
      ASSERT_TRUE(app.drag(corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1], 12));
    ASSERT_TRUE(click(app, 88, 44));
    // The room is there: its parquet fills the plan between the walls.
    waitForSettled(app, Region{250, 450, 120, 60, 176, 124, 68, 28, 4000}, "room_drawn");
    waitForSettled(app, kDrawing, "room_drawing_left", false);
  }

  // Where the tip of a texture dragged to (612, 530) lands: on the floor.
  static constexpr Region kAboveFloorTip{432, 380, 78, 48, 99, 71, 42, 14, 1500};

  // From the plan to the 3D view, tilted to look down into the room drawn
  // by drawRoom, past its front wall, with the texture browser open.
  void openTexturesInsideTheRoom(e2e::Application& app) {
    // The paint button takes the wall button's place and the camera
    // button's cube (its pale faces) gives way to the plan's outline. The
    // room hides the plan's grid, so the grid going tells nothing.
    ASSERT_NO_FATAL_FAILURE(switchView(app, true, "view_3d"));
    // Tilted until the parquet floor shows where the tip will go (above and
    // left of it). The camera ignores drags while it still moves into the
    // 3D view, and a slow frame may show a drag late: drags go on until the
    // floor shows, which the tilt reaches at the latest when it stops,
    // looking straight down.
    const auto tiltEnd = std::chrono::steady_clock::now() + 120s;
    do {
      ASSERT_TRUE(app.drag(512, 30, 512, 90, 12));
    } while (!shows(app.screenshotWhen([&](const platform::Image& image) { return shows(image, kAboveFloorTip); }, 3s),
                    kAboveFloorTip) &&
             std::chrono::steady_clock::now() < tiltEnd);
    waitForSettled(app, kAboveFloorTip, "tilted_into_the_room");
    // The browser is told by its strip's pale ground right of the three
    // tiles: the tilted view's wall bases, beige like the catalogue's tabs,
    // would pass for it while it is still closed.
    const Region textureStrip{450, 650, 500, 30, 247, 247, 245, 8, 10000};
    ASSERT_TRUE(clickUntil(app, 88, 44, textureStrip, "texture_browser"));
  }

  // The terracotta tiles (the browser's second) dragged up until the icon's
  // tip (its top left corner, 100 points above and left of the finger) is on
  // the room's far wall, above the floor, as the user sees it painted.
  void paintTheFarWall(e2e::Application& app) {
    ASSERT_TRUE(dragOutOfBrowser(app, 230, 670, 612, 270));
    waitForSettled(app, Region{432, 120, 78, 48, 170, 80, 50, 50, 1500}, "painted_wall");
  }

  // How many of the materials name a file holding `file`.
  template <typename Materials>
  static int paintedWith(const Materials& materials, const std::string& file) {
    int count = 0;
    for (const auto& material : materials) count += material.diffuse_map().find(file) != std::string::npos;
    return count;
  }

  void quit(e2e::Application& app) {
    ASSERT_TRUE(app.close());
    const auto status = app.waitForExit(90s);
    ASSERT_TRUE(status.has_value()) << "still running after the close request\n" << app.log();
    EXPECT_EQ(*status, 0) << app.log();
  }

  // Waits for the landmark in the settled picture (see
  // Application::screenshotWhenSettled): the step a person takes next
  // meets the view at rest, the buttons swapped, a panel or an alert in
  // place. Keeps the screenshot under `name`.
  platform::Image waitForSettled(e2e::Application& app, const Region& region, const std::string& name,
                                 bool present = true) {
    return settledWhen(app, [&](const platform::Image& image) { return shows(image, region) == present; }, name);
  }

  // Waits for the settled picture for which `ready` holds; keeps it under
  // `name`.
  platform::Image settledWhen(e2e::Application& app, const std::function<bool(const platform::Image&)>& ready,
                              const std::string& name) {
    const platform::Image shot = app.screenshotWhenSettled(ready);
    const bool ok = ready(shot);
    EXPECT_TRUE(ok) << name << ": not shown at rest";
    if (!ok || std::getenv("TESSARY_E2E_KEEP"))
      std::printf("screenshot %s kept in %s\n", name.c_str(), app.keep(shot, name).string().c_str());
    return shot;
  }

  // Clicks, then waits for the settled picture once the click has been
  // taken in (the program woke after it, or the picture changed) and
  // `ready` holds: a tab chosen, a row selected.
  platform::Image clickAndSettle(
      e2e::Application& app, int x, int y, const std::string& name,
      const std::function<bool(const platform::Image&)>& ready = [](const platform::Image&) { return true; }) {
    const auto before = app.scheduling();
    const platform::Image shot = app.screenshot();
    EXPECT_TRUE(click(app, x, y)) << name;
    return settledWhen(app, [&](const platform::Image& image) { return tookIn(app, before, shot, image) && ready(image); },
                       name);
  }
  // Whether the program has done something since `before` and `shot`: woken,
  // or changed its picture.
  static bool tookIn(const e2e::Application& app, const std::optional<e2e::Application::Scheduling>& before,
                     const platform::Image& shot, const platform::Image& image) {
    if (image.pixels != shot.pixels) return true;
    const auto now = app.scheduling();
    return before && now && now->switches > before->switches;
  }

  // The buttons of the left column: wall drawing (plan) or paint (3D) at
  // the top, beside the hidden projects panel's strip, then 3D or 2D.
  static constexpr int kToolButtonX = 56, kToolButtonY = 12, kCameraButtonX = 88, kCameraButtonY = 120;
  // The picture shows the plan's buttons (the wall button), or the 3D
  // view's (the paint button).
  static bool showsPlanButtons(const platform::Image& image) {
    static const platform::Image wall = resourceImage("GUI_BTN_wall"), paint = resourceImage("GUI_BTN_paint");
    return distanceTo(image, kToolButtonX, kToolButtonY, wall) < distanceTo(image, kToolButtonX, kToolButtonY, paint);
  }
  // The 2D/3D button pressed, then the view at rest: the camera's blend
  // and the buttons' cross-dissolve over. A press that comes while the
  // camera still blends is ignored, so the next step waits for this.
  void switchView(e2e::Application& app, bool to3d, const std::string& name) {
    ASSERT_TRUE(click(app, kCameraButtonX, kCameraButtonY));
    const platform::Image shot =
        settledWhen(app, [&](const platform::Image& image) { return showsPlanButtons(image) != to3d; }, name);
    ASSERT_NE(showsPlanButtons(shot), to3d) << name;
  }

  // The picture while a button is held, once it stays alike for a while.
  // (A held finger keeps the display link drawing, so the program never
  // rests meanwhile: no settled wait here.) A starved program may not have
  // taken the moves in yet; it takes them in order before the release, so
  // the steps after the release judge the outcome, not this picture.
  platform::Image heldAtRest(e2e::Application& app, const std::string& name) {
    const platform::Image shot = app.screenshotWhenStill([](const platform::Image&) { return true; });
    if (std::getenv("TESSARY_E2E_KEEP")) std::printf("kept %s\n", app.keep(shot, name).c_str());
    return shot;
  }
  // The held pointer carried on in small steps, as a hand moves, then at
  // rest there.
  void carry(e2e::Application& app, int& x, int& y, int x1, int y1, const std::string& name) {
    for (int i = 1; i <= 16; ++i) ASSERT_TRUE(app.moveTo(x + (x1 - x) * i / 16, y + (y1 - y) * i / 16));
    x = x1;
    y = y1;
    heldAtRest(app, name);
  }

  e2e::VirtualDisplay display;
};

}  // namespace e2e
