// The disk refuses the plan's saves: the program runs on a small disk of its
// own (its Documents folder a tmpfs in a mount namespace of its own, gone
// with it), which the test fills and empties as a person would free room.
#include <gtest/gtest.h>

#include <fstream>
#include <filesystem>
#include <string>
#include <thread>

#include "EndToEnd/BuildPaths.h"
#include "EndToEnd/SessionTest.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An alert over the plan view: its box, and the plan dimmed around it.
const e2e::Region kPlanDimmed{660, 480, 250, 120, 153, 153, 153, 6, 15000};
bool showsAlert(const platform::Image& image) { return e2e::shows(image, e2e::kAlertBox) && e2e::shows(image, kPlanDimmed); }

class FullDiskEndToEnd : public e2e::SessionTest {
 protected:
  void waitForAlert(e2e::Application& app, const std::string& name, bool present = true) {
    settledWhen(app, [present](const platform::Image& image) { return showsAlert(image) == present; }, name);
  }
  void SetUp() override {
    e2e::SessionTest::SetUp();
    // Whether this machine lets a test mount a disk of its own.
    testsupport::TempDir probe{"tessary-disk-probe"};
    const auto said = e2e::run({"unshare", "--mount", "--propagation", "private", "mount", "-t", "tmpfs", "-o",
                                "size=64k", "tessary-probe", probe.path().string()});
    if (!said) GTEST_SKIP() << "no mount namespace with a tmpfs can be made here";
  }

  // The program with its Documents folder on a disk of `size`.
  static void onSmallDisk(e2e::Application& app, const std::string& size) {
    fs::create_directories(app.documents());
    app.setCommand({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                    "mount -t tmpfs -o size=" + size + " tessary-disk \"$TESSARY_TEST_DISK\" && exec \"$0\" \"$@\"",
                    e2e::executablePath()},
                   {{"TESSARY_TEST_DISK", app.documents().string()}});
  }
  // The Documents folder as the program sees it.
  static fs::path disk(e2e::Application& app) {
    return fs::path("/proc") / std::to_string(app.process().pid()) / "root" / app.documents().relative_path();
  }
  // Fills the disk to its last byte.
  static void fill(e2e::Application& app) {
    std::ofstream filler(disk(app) / "filler", std::ios::binary);
    const std::string block(64 * 1024, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
    filler.clear();
    const std::string byte(1, 'x');
    while (filler.write(byte.data(), 1).flush()) {
    }
  }
  static void makeRoom(e2e::Application& app) { fs::remove(disk(app) / "filler"); }

  static int wallsIn(const fs::path& package) {
    const auto plan = e2e::savedPlan(package);
    return plan ? plan->hwalls_size() : -1;
  }
  static bool waitForWalls(const fs::path& package, int walls) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (wallsIn(package) != walls && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
    return wallsIn(package) == walls;
  }
  // How many saves the program said failed.
  static int failedSaves(const e2e::Application& app) {
    const std::string log = app.log();
    int count = 0;
    for (std::size_t at = log.find("Failed to save"); at != std::string::npos; at = log.find("Failed to save", at + 1))
      ++count;
    return count;
  }
  static bool waitForFailedSaves(const e2e::Application& app, int count) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (failedSaves(app) < count && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
    return failedSaves(app) >= count;
  }

  // A wall across the plan view at height y, its drawing left again (walls
  // closer than about 150 points join).
  void drawWall(e2e::Application& app, int y, const std::string& name) {
    ASSERT_TRUE(click(app, e2e::kWallButtonX, e2e::kWallButtonY));
    waitForSettled(app, e2e::kDrawing, name + "_drawing");
    ASSERT_TRUE(app.drag(300, y, 600, y));
    ASSERT_TRUE(click(app, e2e::kWallButtonX, e2e::kWallButtonY));
    waitForSettled(app, e2e::kDrawing, name + "_drawn", false);
  }
  bool key(e2e::Application& app, const std::string& name) {
    return app.xdotool({"key", "--window", std::to_string(app.window()), name});
  }
};

// A full disk is told at once, once while it stays full; the edits stay in
// the editor and are all written once there is room again. Closing the
// window while the disk is full tries once more and asks before the window
// goes; kept open, room made, the plan is saved and the window closes.
TEST_F(FullDiskEndToEnd, AFullDiskIsToldTheEditsKeptAndTheCloseAsksFirst) {
  e2e::Application app(display);
  onSmallDisk(app, "8m");
  firstLaunch(app);
  waitForPlan(app, "plan_open");
  const fs::path package = disk(app) / "New plan.tsy";
  drawWall(app, 130, "first_wall");
  ASSERT_TRUE(waitForWalls(package, 1)) << app.log();

  fill(app);
  drawWall(app, 270, "wall_on_a_full_disk");
  waitForAlert(app, "disk_full_told");
  EXPECT_NE(app.log().find("No space left on device"), std::string::npos) << app.log();
  EXPECT_EQ(app.title(), "New plan \u2014 Tessary") << "the plan stays in the editor";
  ASSERT_TRUE(key(app, "Return"));
  waitForAlert(app, "disk_full_answered", false);
  waitForSettled(app, e2e::kProjectsPanelOpen, "no_panel_over_the_plan", false);

  // Still full: the next edit's save fails without another message.
  const int failed = failedSaves(app);
  drawWall(app, 410, "another_wall_on_a_full_disk");
  ASSERT_TRUE(waitForFailedSaves(app, failed + 1)) << app.log();
  waitForAlert(app, "told_once", false);
  EXPECT_EQ(wallsIn(package), 1) << "the package is still its last good save";

  // Room made: the next edit writes every edit kept.
  makeRoom(app);
  drawWall(app, 550, "wall_with_room");
  EXPECT_TRUE(waitForWalls(package, 4)) << wallsIn(package) << " walls on disk\n" << app.log();

  // Full again, then the window is closed: asked first, and kept open.
  fill(app);
  drawWall(app, 690, "wall_on_a_full_disk_again");
  waitForAlert(app, "disk_full_told_again");
  ASSERT_TRUE(key(app, "Return"));
  waitForAlert(app, "disk_full_answered_again", false);
  const int beforeClose = failedSaves(app);
  ASSERT_TRUE(app.close());
  ASSERT_TRUE(waitForFailedSaves(app, beforeClose + 1)) << "the close tries once more\n" << app.log();
  waitForAlert(app, "close_asks");
  EXPECT_FALSE(app.waitForExit(0ms)) << "the window waits for the answer";
  ASSERT_TRUE(key(app, "Escape"));  // Keep Open
  waitForAlert(app, "kept_open", false);
  EXPECT_FALSE(app.waitForExit(0ms));

  // Room made again: the close writes the plan and the window goes.
  makeRoom(app);
  quit(app);
  EXPECT_EQ(app.log().find("the plan was not saved"), std::string::npos) << app.log();
}

}  // namespace
