// The real `tessary` on a virtual display: it opens its window, draws, takes
// real X input, and on closing (or a termination signal) saves the plan and
// exits cleanly. Screenshots of failures are kept in the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "EndToEnd/BuildPaths.h"
#include "EndToEnd/SessionTest.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Serialization/Codec.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Rgb {
  std::uint8_t r, g, b;
};
// The main screen's buttons and the plan grid's metre lines.
constexpr Rgb k_button{51, 56, 66};
constexpr Rgb k_grid{107, 143, 184};
// The wall-drawing button while drawing; in the plan view a wall's grey,
// a new room's wooden floor and the room labels' text.
constexpr Rgb k_selected{61, 140, 209};
constexpr Rgb k_wall{140, 140, 140};
constexpr Rgb k_floor{178, 128, 72};
constexpr Rgb k_label{0, 0, 0};

int countNear(const platform::Image& image, const e2e::Geometry& r, Rgb c, int tolerance) {
  return e2e::countNear(image, r.x, r.y, r.width, r.height, c.r, c.g, c.b, tolerance);
}

// The rectangle of the rows and columns that have at least `least` pixels
// near the colour (a few stray pixels elsewhere don't count).
e2e::Geometry boundsOf(const platform::Image& image, Rgb c, int tolerance, int least) {
  std::vector<int> rows(image.height), columns(image.width);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
      if (std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance && std::abs(p[2] - c.b) <= tolerance)
        ++rows[y], ++columns[x];
    }
  auto span = [least](const std::vector<int>& counts) {
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(counts.size()); ++i)
      if (counts[i] >= least) {
        if (first < 0) first = i;
        last = i;
      }
    return std::pair{first, last};
  };
  const auto [x0, x1] = span(columns);
  const auto [y0, y1] = span(rows);
  if (x0 < 0 || y0 < 0) return {};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// A room as the plan shows it: its floor fills most of `floor`, and the
// label's text (name above area) lies in two lines about its middle.
void expectRoomShown(const platform::Image& image, const e2e::Geometry& floor) {
  EXPECT_GT(countNear(image, floor, k_floor, 30), floor.width * floor.height / 2) << "no floor";
  const int cx = floor.x + floor.width / 2, cy = floor.y + floor.height / 2;
  EXPECT_GT(countNear(image, {cx - 80, cy - 30, 160, 28}, k_label, 60), 40) << "no room name";
  EXPECT_GT(countNear(image, {cx - 80, cy + 2, 160, 28}, k_label, 60), 40) << "no room area";
}

class EndToEnd : public e2e::SessionTest {
 protected:

  // On failure (or with TESSARY_E2E_KEEP set) the screenshot stays for a
  // person to look at.
  void keepOnFailure(const e2e::Application& app, const platform::Image& shot, const std::string& name) {
    if (!shot.valid()) return;
    if (HasFailure()) {
      ADD_FAILURE() << "screenshot kept in " << app.keep(shot, name).string() << "\nlog:\n" << app.log();
    } else if (std::getenv("TESSARY_E2E_KEEP")) {
      std::printf("screenshot kept in %s\n", app.keep(shot, name).string().c_str());
    }
  }
};

// Whether a thread of the process has this name (or the process's name,
// a colon and it).
bool hasThread(pid_t pid, const std::string& name) {
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::string comm = testsupport::readFile(task.path() / "comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm == name || comm.ends_with(":" + name)) return true;
  }
  return false;
}

TEST_F(EndToEnd, OpensItsWindowDrawsAndSavesThePlanWhenClosed) {
  e2e::Application app(display);
  firstLaunch(app);
  // The driver runs the GL commands on a thread of its own (Mesa names it
  // gl0), and how it was asked to is not told on the terminal.
  if (!std::getenv("mesa_glthread") && !std::getenv("MESA_DEBUG") && std::thread::hardware_concurrency() > 1) {
    EXPECT_TRUE(hasThread(app.process().pid(), "gl0"));
    EXPECT_EQ(app.log().find("overridden by environment"), std::string::npos) << app.log();
  }
  const e2e::Geometry g = app.geometry();
  EXPECT_EQ(g.width, 1024);
  EXPECT_EQ(g.height, 768);
  // The plan's grid, and the main screen's wall-drawing button at the top
  // left over it, beside the strip of the hidden projects panel.
  const platform::Image shot = app.screenshotWhen([](const platform::Image& image) {
    return e2e::countNear(image, 56, 12, 64, 64, k_button.r, k_button.g, k_button.b, 12) > 2000;
  });
  EXPECT_GT(e2e::countNear(shot, 56, 12, 64, 64, k_button.r, k_button.g, k_button.b, 12), 2000) << "the button";
  EXPECT_GT(e2e::countNear(shot, 100, 100, 800, 560, k_grid.r, k_grid.g, k_grid.b, 24), 2000) << "the grid";
  keepOnFailure(app, shot, "window_first_frame");

  // Real input reaches it without harm.
  EXPECT_TRUE(app.drag(300, 300, 500, 350));
  EXPECT_TRUE(app.xdotool({"click", "1"}));

  ASSERT_TRUE(app.close());
  const auto status = app.waitForExit(90s);
  ASSERT_TRUE(status.has_value()) << "still running after the close request\n" << app.log();
  EXPECT_EQ(*status, 0) << app.log();

  // The plan is on disk and remembered.
  const fs::path package = app.documents() / "New plan.tsy";
  EXPECT_TRUE(e2e::savedPlan(package).has_value()) << package;
  EXPECT_NE(testsupport::readFile(app.settingsFile()).find("New plan.tsy"), std::string::npos);
}

// Whether the picture changed along a segment: the share of points along it
// (every 4 pixels) with a pixel around them that differs from `before`.
double changedAlong(const platform::Image& before, const platform::Image& after, int x0, int y0, int x1, int y1) {
  const int steps = std::max(1, std::max(std::abs(x1 - x0), std::abs(y1 - y0)) / 4);
  int changed = 0;
  for (int i = 0; i <= steps; ++i) {
    const int x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
    bool any = false;
    for (int dy = -3; dy <= 3 && !any; ++dy)
      for (int dx = -3; dx <= 3 && !any; ++dx) {
        const int px = x + dx, py = y + dy;
        if (px < 0 || py < 0 || px >= after.width || py >= after.height) continue;
        const std::size_t at = (static_cast<std::size_t>(py) * after.width + px) * 4;
        for (int c = 0; c < 3; ++c) any = any || std::abs(before.pixels[at + c] - after.pixels[at + c]) > 40;
      }
    changed += any;
  }
  return double(changed) / (steps + 1);
}

TEST_F(EndToEnd, DrawsASquareWithFourDragsAndShowsItAgainAfterARestart) {
  e2e::Application app(display);
  firstLaunch(app);
  const platform::Image empty = app.screenshotWhen([](const platform::Image& image) {
    return e2e::countNear(image, 56, 12, 64, 64, k_button.r, k_button.g, k_button.b, 12) > 2000;
  });
  ASSERT_TRUE(empty.valid());

  // Wall drawing on: the button shows itself selected.
  ASSERT_TRUE(app.click(88, 44));
  platform::Image shot = app.screenshotWhenSettled([](const platform::Image& image) {
    return e2e::countNear(image, 56, 12, 64, 64, k_selected.r, k_selected.g, k_selected.b, 16) > 1500;
  });
  ASSERT_GT(e2e::countNear(shot, 56, 12, 64, 64, k_selected.r, k_selected.g, k_selected.b, 16), 1500)
      << "wall drawing is not on";

  // Four drags around a square, each waited for: the wall shows along it.
  const int corners[5][2] = {{220, 170}, {800, 170}, {800, 600}, {220, 600}, {220, 170}};
  for (int i = 0; i < 4; ++i) {
    const int x0 = corners[i][0], y0 = corners[i][1];
    const int x1 = corners[i + 1][0], y1 = corners[i + 1][1];
    ASSERT_TRUE(app.drag(x0, y0, x1, y1));
    shot = app.screenshotWhen(
        [&](const platform::Image& image) { return changedAlong(empty, image, x0, y0, x1, y1) > 0.9; }, 90s);
    EXPECT_GT(changedAlong(empty, shot, x0, y0, x1, y1), 0.9) << "no wall along drag " << i + 1;
  }
  // The room inside, with its label and area in the middle.
  const e2e::Geometry inside{corners[0][0] + 40, corners[0][1] + 40, corners[1][0] - corners[0][0] - 80,
                             corners[2][1] - corners[1][1] - 80};
  shot = app.screenshotWhen(
      [&](const platform::Image& image) { return countNear(image, inside, k_floor, 30) > inside.width * inside.height / 2; },
      30s);
  expectRoomShown(shot, inside);
  keepOnFailure(app, shot, "square_drawn");

  quit(app);
  const auto plan = e2e::savedPlan(app.documents() / "New plan.tsy");
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->hwalls_size(), 4);
  ASSERT_EQ(plan->hrooms_size(), 1);

  // The next start opens the same plan and shows it.
  laterLaunch(app, "square_reopened_projects");
  // Measured once the camera, centred on the plan, is at rest.
  const platform::Image again = app.screenshotWhenSettled(
      [](const platform::Image& image) { return countNear(image, {0, 0, image.width, image.height}, k_floor, 30) > 40000; });
  const e2e::Geometry floor = boundsOf(again, k_floor, 30, 100);
  expectRoomShown(again, floor);
  // Its walls around it.
  EXPECT_GT(countNear(again, {floor.x - 30, floor.y - 30, floor.width + 60, 30}, k_wall, 16), floor.width * 5)
      << "no wall above the room";
  keepOnFailure(app, again, "square_reopened");
  quit(app);
  const auto reopened = e2e::savedPlan(app.documents() / "New plan.tsy");
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(reopened->hwalls_size(), 4);
  EXPECT_EQ(reopened->hrooms_size(), 1);
}

// Every edit is on disk at once: a run that dies right after one keeps it,
// in a whole package, and the next start shows it.
TEST_F(EndToEnd, AWallIsOnDiskAtOnceAndARunKilledRightAfterKeepsIt) {
  e2e::Application app(display);
  firstLaunch(app);
  app.screenshotWhen([](const platform::Image& image) {
    return e2e::countNear(image, 56, 12, 64, 64, k_button.r, k_button.g, k_button.b, 12) > 2000;
  });
  // Left alone, the application sleeps (its picture settles only then); a
  // click wakes it.
  app.screenshotWhenSettled([](const platform::Image&) { return true; });
  ASSERT_TRUE(app.click(88, 44));
  const platform::Image drawing = app.screenshotWhenSettled([](const platform::Image& image) {
    return e2e::countNear(image, 56, 12, 64, 64, k_selected.r, k_selected.g, k_selected.b, 16) > 1500;
  });
  ASSERT_GT(e2e::countNear(drawing, 56, 12, 64, 64, k_selected.r, k_selected.g, k_selected.b, 16), 1500)
      << "wall drawing is not on";
  ASSERT_TRUE(app.drag(220, 400, 800, 400));

  const fs::path package = app.documents() / "New plan.tsy";
  const auto end = std::chrono::steady_clock::now() + 60s;
  auto walls = [&] {
    const auto plan = e2e::savedPlan(package);
    return plan ? plan->hwalls_size() : 0;
  };
  while (walls() < 1 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
  app.process().signal(SIGKILL);
  ASSERT_TRUE(app.waitForExit(30s).has_value());
  EXPECT_EQ(walls(), 1);
  std::error_code ec;
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(package, ec)) entries.push_back(entry.path().filename().string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"plan.data", "plan.metadata", "plan.screenshot2D",
                                               "plan.screenshot3D"}));
  EXPECT_FALSE(testsupport::readFile(package / "plan.metadata").empty());

  // The next start asks about the crash and shows the mail; once that is
  // closed, it opens the plan with its wall.
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitForWindow()) << app.log();
  waitForSettled(app, e2e::kAlertBox, "killed_crash_question");
  ASSERT_TRUE(click(app, 511, 395));
  waitForSettled(app, e2e::kMailSheet, "killed_crash_mail");
  ASSERT_TRUE(click(app, 970, 20));
  waitForSettled(app, e2e::kProjectsPanelOpen, "killed_projects");
  closeProjectsPanel(app);
  const platform::Image shown = app.screenshotWhen(
      [](const platform::Image& image) { return countNear(image, {100, 100, 800, 560}, k_wall, 16) > 2000; }, 30s);
  EXPECT_GT(countNear(shown, {100, 100, 800, 560}, k_wall, 16), 2000) << "no wall";
  keepOnFailure(app, shown, "killed_wall_shown");
  quit(app);
  EXPECT_EQ(walls(), 1);
}

// An edit's previews wait for the user to pause; a run killed before them
// leaves pictures of the plan as it was, which the next opening of the plan
// draws again.
TEST_F(EndToEnd, PreviewsAKilledRunLeftBehindItsPlanAreDrawnAgainWhenItOpens) {
  e2e::Application app(display);
  firstLaunch(app);
  const fs::path package = app.documents() / "New plan.tsy";
  auto walls = [&] {
    const auto plan = e2e::savedPlan(package);
    return plan ? plan->hwalls_size() : -1;
  };
  // The wall's grey in the package's 2D picture; -1 when it has none.
  auto wallInPicture = [&] {
    const auto image = platform::decodeImage(testsupport::readFile(package / "plan.screenshot2D"));
    return image ? countNear(*image, {0, 0, image->width, image->height}, k_wall, 16) : -1;
  };
  auto waitUntil = [](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
    return done();
  };

  // A wall, with its pictures.
  ASSERT_TRUE(app.click(88, 44));
  app.screenshotWhenSettled([](const platform::Image& image) {
    return e2e::countNear(image, 56, 12, 64, 64, k_selected.r, k_selected.g, k_selected.b, 16) > 1500;
  });
  ASSERT_TRUE(app.drag(220, 400, 800, 400));
  ASSERT_TRUE(app.click(88, 44));
  ASSERT_TRUE(waitUntil([&] { return walls() == 1 && wallInPicture() > 500; })) << wallInPicture();

  // Selected (orange), deleted, and the run killed before the user pauses.
  ASSERT_TRUE(app.click(500, 400));
  waitForSettled(app, e2e::Region{230, 385, 560, 30, 235, 165, 115, 45, 1500}, "stale_wall_selected");
  ASSERT_TRUE(app.xdotool({"key", "Delete"}));
  ASSERT_TRUE(waitUntil([&] { return walls() == 0; }));
  app.process().signal(SIGKILL);
  ASSERT_TRUE(app.waitForExit(30s).has_value());
  ASSERT_GT(wallInPicture(), 500) << "the pictures still show the wall";

  // The next start: the plan opens, and its pictures show it as it is.
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitForWindow()) << app.log();
  waitForSettled(app, e2e::kAlertBox, "stale_crash_question");
  ASSERT_TRUE(click(app, 511, 439));
  waitForSettled(app, e2e::kProjectsPanelOpen, "stale_projects");
  closeProjectsPanel(app);
  EXPECT_TRUE(waitUntil([&] { return wallInPicture() == 0; })) << wallInPicture();
  EXPECT_EQ(walls(), 0);
  quit(app);
}

// On a screen lower than the window's own size, the window opens within it,
// and what lies along its bottom shows whole: the first launch's Start
// button on the help (Return presses it), the editor's undo and redo.
struct LowScreen {
  int width, height;
};
class LowScreenEndToEnd : public EndToEnd, public ::testing::WithParamInterface<LowScreen> {};

TEST_P(LowScreenEndToEnd, TheWindowOpensWithinItAndItsBottomButtonsShowWhole) {
  const LowScreen screen = GetParam();
  const std::string name = std::to_string(screen.width) + "x" + std::to_string(screen.height);
  e2e::VirtualDisplay low(screen.width, screen.height);
  ASSERT_TRUE(low.ok()) << low.error();
  e2e::Application app(low);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitForWindow()) << app.log();
  const e2e::Geometry g = app.geometry();
  EXPECT_EQ(g.width, 1024);
  EXPECT_EQ(g.height, screen.height);
  ASSERT_TRUE(g.x >= 0 && g.y >= 0 && g.x + g.width <= screen.width && g.y + g.height <= screen.height)
      << g.width << "x" << g.height << " at " << g.x << "," << g.y;
  const int w = g.width, h = g.height;

  // The help's Start button, 130 x 50 points at the bottom right corner:
  // its top rows and its bottom rows.
  const e2e::Region startTop{w - 140, h - 78, 110, 8, 26, 107, 140, 24, 700};
  const e2e::Region startBottom{w - 140, h - 40, 110, 8, 26, 107, 140, 24, 700};
  settledWhen(
      app, [&](const platform::Image& image) { return shows(image, startTop) && shows(image, startBottom); },
      name + "_help");
  ASSERT_TRUE(app.xdotool({"key", "Return"}));
  // The storage choice in the middle of the window, a message whose one
  // button Return presses too.
  waitForSettled(app, e2e::Region{400, h / 2 + 11, 220, 40, 248, 248, 248, 6, 3000}, name + "_storage_choice");
  ASSERT_TRUE(app.xdotool({"key", "Return"}));
  waitForSettled(app, e2e::kProjectsPanelOpen, name + "_projects");
  ASSERT_TRUE(click(app, 1001, h / 2));
  ASSERT_TRUE(waitForTitle(app, "New plan \u2014 Tessary")) << app.title();

  // The undo and redo buttons, 64 points square at the bottom left, pale
  // while there is nothing to undo or redo (dark once there is): rows of
  // them near their top and near their bottom (a line of the grid behind
  // may cross a few).
  auto whole = [h](const platform::Image& image, int x) {
    for (const int top : {h - 72, h - 24}) {
      int rows = 0;
      for (int y = top; y < top + 8; ++y) {
        const int pale = e2e::countNear(image, x + 8, y, 48, 1, 237, 237, 238, 8);
        const int dark = e2e::countNear(image, x + 8, y, 48, 1, 51, 56, 66, 20);
        rows += std::max(pale, dark) >= 40;
      }
      if (rows < 3) return false;
    }
    return true;
  };
  settledWhen(
      app, [&](const platform::Image& image) { return showsPlanButtons(image) && whole(image, 56) && whole(image, 132); },
      name + "_editor");
  quit(app);
}

INSTANTIATE_TEST_SUITE_P(Screens, LowScreenEndToEnd, ::testing::Values(LowScreen{1280, 720}, LowScreen{1024, 600}),
                         [](const ::testing::TestParamInfo<LowScreen>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST_F(EndToEnd, ATerminationSignalEndsItCleanlyWithTheSettingsWritten) {
  e2e::Application app(display);
  ASSERT_TRUE(app.start({"--phone"}));
  ASSERT_TRUE(app.waitForWindow()) << app.log();
  const e2e::Geometry g = app.geometry();
  EXPECT_EQ(g.width, 568);
  EXPECT_EQ(g.height, 320);
  app.process().signal(SIGTERM);
  const auto status = app.waitForExit(90s);
  ASSERT_TRUE(status.has_value()) << app.log();
  EXPECT_EQ(*status, 0) << app.log();
  EXPECT_NE(testsupport::readFile(app.settingsFile()).find("userPadOnOffChoice"), std::string::npos);
}

TEST(EndToEndCommandLine, WithoutADisplayItSaysHowToRunIt) {
  const auto out = e2e::run({"sh", "-c", std::string("\"") + e2e::executablePath() + "\" 2>&1; echo status=$?"}, 20s,
                            {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
  ASSERT_TRUE(out.has_value());
  EXPECT_NE(out->find("xvfb-run"), std::string::npos) << *out;
  EXPECT_NE(out->find("status=2"), std::string::npos) << *out;
  // One line, then the status.
  EXPECT_EQ(out->find('\n'), out->rfind('\n', out->find("status=") - 1)) << *out;
}

TEST(EndToEndCommandLine, HelpListsTheOptions) {
  const auto out = e2e::run({e2e::executablePath(), "--help"}, 20s);
  ASSERT_TRUE(out.has_value());
  EXPECT_NE(out->find("--phone"), std::string::npos) << *out;
  EXPECT_FALSE(e2e::run({e2e::executablePath(), "--no-such-option"}, 20s).has_value());
}

}  // namespace

namespace {

// With the synced folder, the folder is looked at every 2 s while a plan is
// open. A look that finds nothing changed is no work for the window: it
// draws nothing and goes on sleeping, as with local storage; a plan added
// to the folder by another machine still shows.
TEST_F(EndToEnd, WithTheSyncedFolderAnIdleWindowRestsAndAPlanAddedElsewhereStillShows) {
  testsupport::TempDir synced{"tessary-synced"};
  e2e::Application app(display);
  app.setCommand({e2e::executablePath()}, {{"TESSARY_CLOUD_DIR", synced.path().string()}});
  firstLaunchWithSyncedFolder(app);
  waitForSettled(app, e2e::kPlanGrid, "synced_plan_at_rest");

  // Several looks at the folder, nothing changed: each drew frames and
  // ticked for a second after (over 200 wake-ups in this span, on busy
  // cores); now a look is one wake-up of the main loop (under 10, with the
  // preemptions of a busy machine). A fixed span: this measures a rate, it
  // waits for nothing to happen.
  const auto before = app.scheduling();
  ASSERT_TRUE(before.has_value());
  std::this_thread::sleep_for(7s);  // three looks or more
  const auto after = app.scheduling();
  ASSERT_TRUE(after.has_value());
  EXPECT_LT(after->switches - before->switches, 40u)
      << "the idle window was woken " << after->switches - before->switches << " times in 7 s";

  // A plan another machine put in the folder: the open panel lists it.
  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "synced_projects_open"));
  const platform::Image listed = app.screenshotWhenSettled([](const platform::Image&) { return true; });
  fs::copy(testsupport::sourceResources() / "Data" / "PlanDemo" / "Kitchen.tsy",
           synced.path() / "Documents" / "From elsewhere.tsy", fs::copy_options::recursive);
  const platform::Image grown = app.screenshotWhen(
      [&](const platform::Image& image) { return e2e::changedShare(listed, image) > 0.01; }, 60s);
  EXPECT_GT(e2e::changedShare(listed, grown), 0.01) << "the plan added elsewhere is not listed";
  keepOnFailure(app, grown, "synced_plan_added_elsewhere");
  quit(app);
}

}  // namespace
