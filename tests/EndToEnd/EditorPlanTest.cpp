// The plan in the editor is saved into its own package and nowhere else:
// when the synced folder it came from goes away, and after a plan that could
// not be opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "EndToEnd/BuildPaths.h"
#include "EndToEnd/SessionTest.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

// Last: its macros would clash with the headers above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The title of a plan's window.
std::string titled(const std::string& plan) { return plan + " \u2014 Tessary"; }

int wallsIn(const fs::path& package) {
  const auto plan = e2e::savedPlan(package);
  return plan ? plan->hwalls_size() : -1;
}

class EditorPlanEndToEnd : public e2e::SessionTest {
 protected:
  // In the projects panel: the grid's second cell, and the Open button.
  static constexpr int kKitchenX = 320, kKitchenY = 150;
  static constexpr int kOpenX = 915, kOpenY = 669;
  // The window loses the focus and is given it again, as a click on another
  // window and back does: the library is listed anew.
  void leaveAndComeBack(e2e::Application& app) {
    Display* x = XOpenDisplay(display.name().c_str());
    ASSERT_TRUE(x);
    const std::string root = std::to_string(DefaultRootWindow(x));
    XCloseDisplay(x);
    ASSERT_TRUE(app.xdotool({"windowfocus", root, "windowfocus", std::to_string(app.window())}));
  }
  // A wall drawn across the plan view, its drawing left again.
  void drawWall(e2e::Application& app) {
    ASSERT_TRUE(click(app, e2e::kWallButtonX, e2e::kWallButtonY));
    waitForSettled(app, e2e::kDrawing, "drawing");
    ASSERT_TRUE(app.drag(300, 400, 600, 400));
    ASSERT_TRUE(click(app, e2e::kWallButtonX, e2e::kWallButtonY));
    waitForSettled(app, e2e::kDrawing, "drawing_left", false);
  }
  // The message that the plan in the editor is gone comes by itself; once
  // it is answered, the panel is over the plan and no message is left. The
  // window then closes without a save left undone.
  void toldThePlanIsGoneAndQuit(e2e::Application& app, const std::string& name) {
    waitFor(app, e2e::kAlertBox, name + "_told");
    EXPECT_TRUE(waitForTitle(app, "Tessary")) << app.title();
    ASSERT_TRUE(app.xdotool({"key", "--window", std::to_string(app.window()), "Return"}));
    waitForSettled(app, e2e::kProjectsPanelOpen, name + "_panel_over_it");
    waitForSettled(app, e2e::kAlertBox, name + "_told_once", false);
    quit(app);
  }
  // Waits until the package holds `walls` walls; false when it never does.
  static bool waitForWalls(const fs::path& package, int walls) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (wallsIn(package) != walls && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
    return wallsIn(package) == walls;
  }
};

// The synced folder in use and its "New plan" in the editor; the local
// folder has a "New plan" of its own (a start with it seeded one). The
// synced folder goes while the window is open: coming back, the user is told
// once, however many looks see the folder gone, and not that the plan was
// deleted; the panel comes over the editor instead of taking the local plan
// for the plan shown; neither package is written.
TEST_F(EditorPlanEndToEnd, APlanWhoseSyncedFolderWentIsNeverSavedOverTheLocalPlanOfItsName) {
  testsupport::TempDir synced{"tessary-synced"};
  e2e::Application app(display);
  app.setCommand({e2e::executablePath()}, {{"TESSARY_CLOUD_DIR", synced.path().string()}});
  const fs::path local = app.documents() / "New plan.tsy";
  fs::create_directories(app.documents());
  fs::copy(testsupport::sourceResources() / "Data" / "PlanDemo" / "Studio.tsy", local, fs::copy_options::recursive);
  const std::string localBefore = testsupport::readFile(local / "plan.data");

  firstLaunchWithSyncedFolder(app);
  const fs::path syncedPlan = synced.path() / "Documents" / "New plan.tsy";
  ASSERT_TRUE(fs::exists(syncedPlan / "plan.data"));
  waitForPlan(app, "synced_plan_open");

  // The folder goes (a share unmounted, a folder moved).
  const fs::path moved = synced.path().string() + "-moved";
  fs::rename(synced.path(), moved);
  leaveAndComeBack(app);
  // The plan under the message is drawn again after each look at the
  // synced folder: the program never rests until the panel covers it.
  waitFor(app, e2e::kAlertBox, "synced_folder_gone");
  ASSERT_TRUE(app.xdotool({"key", "--window", std::to_string(app.window()), "Return"}));
  settledWhen(
      app,
      [](const platform::Image& image) {
        return e2e::shows(image, e2e::kProjectsPanelOpen) && !e2e::shows(image, e2e::kAlertBox);
      },
      "panel_over_the_plan_whose_folder_went_told_once");
  EXPECT_TRUE(waitForTitle(app, "Tessary")) << app.title();
  quit(app);

  EXPECT_EQ(testsupport::readFile(local / "plan.data"), localBefore) << "the local plan is another plan";
  EXPECT_EQ(wallsIn(moved / "Documents" / "New plan.tsy"), 0);
  EXPECT_FALSE(fs::exists(syncedPlan));
  std::error_code ec;
  fs::remove_all(moved, ec);
}

// The plan in the editor deleted by another program, the panel closed and
// the window left alone: from the synced folder, the message comes by itself
// at the next look at the folder; from the local folder (a file manager),
// with the next wall drawn. The panel then comes over the plan, which is
// saved no more.
TEST_F(EditorPlanEndToEnd, ThePlanInTheEditorDeletedFromTheSyncedFolderIsToldAtOnce) {
  testsupport::TempDir synced{"tessary-synced"};
  e2e::Application app(display);
  app.setCommand({e2e::executablePath()}, {{"TESSARY_CLOUD_DIR", synced.path().string()}});
  firstLaunchWithSyncedFolder(app);
  const fs::path plan = synced.path() / "Documents" / "New plan.tsy";
  ASSERT_TRUE(fs::exists(plan / "plan.data"));
  waitForPlan(app, "synced_plan_open");

  fs::remove_all(plan);
  toldThePlanIsGoneAndQuit(app, "synced_plan_deleted");
  EXPECT_FALSE(fs::exists(plan));
}

TEST_F(EditorPlanEndToEnd, ThePlanInTheEditorRemovedByHandIsToldAtTheNextEdit) {
  e2e::Application app(display);
  firstLaunch(app);
  const fs::path package = app.documents() / "New plan.tsy";
  waitForPlan(app, "plan_open");
  ASSERT_TRUE(fs::exists(package / "plan.data"));

  fs::remove_all(package);
  ASSERT_TRUE(click(app, e2e::kWallButtonX, e2e::kWallButtonY));
  waitForSettled(app, e2e::kDrawing, "drawing");
  ASSERT_TRUE(app.drag(300, 400, 600, 400));
  toldThePlanIsGoneAndQuit(app, "removed_plan");
  EXPECT_FALSE(fs::exists(package));
}

// A listed plan whose plan.data is missing (removed by hand, half synced):
// opened from the panel, the user is told, and the plan in the editor stays
// the open one, its title and its saves with it.
TEST_F(EditorPlanEndToEnd, APlanThatCouldNotBeOpenedLeavesThePlanInTheEditorOpenAndSaved) {
  e2e::Application app(display);
  firstLaunch(app);
  const fs::path package = app.documents() / "New plan.tsy";
  drawWall(app);
  ASSERT_TRUE(waitForWalls(package, 1));
  const fs::path kitchen = app.documents() / "Kitchen.tsy";
  ASSERT_TRUE(fs::remove(kitchen / "plan.data"));

  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "projects"));
  // The Kitchen's cell (the second of the grid), then Open.
  clickAndSettle(app, kKitchenX, kKitchenY, "kitchen_selected");
  ASSERT_TRUE(click(app, kOpenX, kOpenY));
  waitForSettled(app, e2e::kAlertBox, "plan_not_opened");
  ASSERT_TRUE(app.xdotool({"key", "--window", std::to_string(app.window()), "Return"}));
  waitForSettled(app, e2e::kAlertBox, "plan_not_opened_told", false);
  EXPECT_EQ(app.title(), titled("New plan"));
  waitForSettled(app, e2e::kProjectsPanelOpen, "the_plan_in_the_editor", false);

  // Drawn on: saved into the plan shown.
  ASSERT_TRUE(click(app, e2e::kWallButtonX, e2e::kWallButtonY));
  waitForSettled(app, e2e::kDrawing, "drawing_again");
  ASSERT_TRUE(app.drag(300, 550, 600, 550));
  EXPECT_TRUE(waitForWalls(package, 2)) << wallsIn(package) << " walls on disk";
  quit(app);
  EXPECT_EQ(wallsIn(package), 2);
  EXPECT_FALSE(fs::exists(kitchen / "plan.data"));
}

}  // namespace
