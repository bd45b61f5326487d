// The whole application as a new user meets it, on a virtual display: the
// first launch (help, storage choice, projects panel), the catalogue and
// texture browsers, the options, the projects screen, quitting and starting
// again, and the crash report after a run that was killed. Screenshots are
// kept for a person to look at (TESSARY_E2E_KEEP) and on failure.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "EndToEnd/XSession.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Serialization/Codec.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Landmarks of the screens (points of the 1024 x 768 window).
struct Region {
  int x, y, w, h;
  std::uint8_t r, g, b;
  int tolerance;
  int minimum;
};
const Region kHelpExit{880, 730, 120, 34, 58, 178, 212, 24, 800};
const Region kAlertBox{400, 395, 220, 40, 248, 248, 248, 6, 3000};
const Region kProjectsPanelOpen{600, 420, 200, 60, 230, 219, 196, 10, 6000};
const Region kProjectsButtonClosed{12, 374, 20, 20, 115, 120, 128, 30, 40};

bool shows(const platform::Image& image, const Region& region) {
  return e2e::countNear(image, region.x, region.y, region.w, region.h, region.r, region.g, region.b,
                        region.tolerance) >= region.minimum;
}

std::optional<protocol::Plan> savedPlan(const fs::path& package) {
  const std::string bytes = testsupport::readFile(package / "plan.data");
  protocol::Plan plan;
  if (bytes.empty() || !serialization::parse(plan, bytes)) return std::nullopt;
  return plan;
}

class ShellEndToEnd : public ::testing::Test {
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
        app.screenshotWhen([&](const platform::Image& image) { return shows(image, region) == present; }, 20s);
    const bool ok = shows(shot, region) == present;
    EXPECT_TRUE(ok) << name;
    if (!ok || std::getenv("TESSARY_E2E_KEEP"))
      std::printf("screenshot %s kept in %s\n", name.c_str(), app.keep(shot, name).string().c_str());
    return shot;
  }

  // A new user's first launch: the help, then the storage choice, then the
  // projects panel with the library; closing it opens the selected plan.
  void firstLaunch(e2e::Application& app) {
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForWindow()) << app.log();
    waitFor(app, kHelpExit, "first_launch_help");
    ASSERT_TRUE(click(app, 939, 746));
    waitFor(app, kAlertBox, "first_launch_storage_choice");
    ASSERT_TRUE(click(app, 511, 417));
    waitFor(app, kProjectsPanelOpen, "first_launch_projects");
    closeProjectsPanel(app);
  }

  // A later launch: the projects panel opens on the last plan; closing it
  // opens that plan.
  void laterLaunch(e2e::Application& app, const std::string& name) {
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForWindow()) << app.log();
    waitFor(app, kProjectsPanelOpen, name);
    closeProjectsPanel(app);
  }

  void closeProjectsPanel(e2e::Application& app) {
    ASSERT_TRUE(click(app, 1001, 384));
    waitFor(app, kProjectsPanelOpen, "projects_closed", false);
  }

  void quit(e2e::Application& app) {
    ASSERT_TRUE(app.close());
    const auto status = app.waitForExit(30s);
    ASSERT_TRUE(status.has_value()) << "still running after the close request\n" << app.log();
    EXPECT_EQ(*status, 0) << app.log();
  }

  e2e::VirtualDisplay display;
};

TEST_F(ShellEndToEnd, AFirstLaunchShowsTheHelpAndTheStorageChoiceAndTheNextStartReopensTheLastPlan) {
  e2e::Application app(display);
  firstLaunch(app);
  // The demo plans and a first empty plan are in the library; the empty one
  // (the last) is open.
  for (const char* plan : {"Kitchen.tsy", "Studio.tsy", "Family house.tsy", "New plan.tsy"})
    EXPECT_TRUE(fs::exists(app.documents() / plan)) << plan;
  quit(app);
  EXPECT_NE(testsupport::readFile(app.settingsFile()).find("New plan.tsy"), std::string::npos);

  // Started again: no help, the projects panel on the plan opened last.
  laterLaunch(app, "second_launch_projects");
  quit(app);
  EXPECT_NE(testsupport::readFile(app.settingsFile()).find("New plan.tsy"), std::string::npos);
}

TEST_F(ShellEndToEnd, AChairDraggedFromTheFurnitureBrowserIsPlacedInThePlan) {
  e2e::Application app(display);
  firstLaunch(app);
  // The furniture button opens the browser from the bottom edge.
  ASSERT_TRUE(click(app, 980, 120));
  const Region kitchenTab{290, 578, 98, 26, 237, 232, 219, 12, 600};
  waitFor(app, Region{0, 640, 1024, 40, 219, 212, 196, 14, 4000}, "furniture_browser");
  // The kitchen's pieces, then the chair (the second) dragged up onto the plan.
  ASSERT_TRUE(click(app, 339, 591));
  waitFor(app, kitchenTab, "furniture_browser_kitchen");
  ASSERT_TRUE(app.drag(188, 670, 500, 300, 20));
  quit(app);
  const auto plan = savedPlan(app.documents() / "New plan.tsy");
  ASSERT_TRUE(plan.has_value());
  ASSERT_EQ(plan->hfurnishings_size(), 1) << app.log();
}

TEST_F(ShellEndToEnd, TheProjectsScreenOpensAnotherPlanAndTheOptionsSwitchToImperial) {
  e2e::Application app(display);
  firstLaunch(app);
  // The projects button, then the Kitchen thumbnail, then closing the panel.
  ASSERT_TRUE(click(app, 980, 44));
  waitFor(app, kProjectsPanelOpen, "projects_reopened");
  ASSERT_TRUE(click(app, 346, 150));
  closeProjectsPanel(app);
  // The options tab, then the unit switch (the fourth row).
  ASSERT_TRUE(click(app, 1002, 202));
  waitFor(app, Region{800, 255, 150, 10, 237, 230, 214, 20, 1000}, "options_open");
  ASSERT_TRUE(click(app, 965, 191));
  ASSERT_TRUE(click(app, 752, 202));
  const platform::Image shot = app.screenshot();
  if (std::getenv("TESSARY_E2E_KEEP")) std::printf("kept %s\n", app.keep(shot, "imperial_plan").c_str());
  quit(app);
  const std::string settings = testsupport::readFile(app.settingsFile());
  EXPECT_NE(settings.find("Kitchen.tsy"), std::string::npos) << "the Kitchen plan was opened last";
  EXPECT_NE(settings.find("useMetricSystem"), std::string::npos);
}

TEST_F(ShellEndToEnd, AfterARunKilledTheNextStartReportsTheCrashAndOffersTheMail) {
  e2e::Application app(display);
  firstLaunch(app);
  quit(app);
  laterLaunch(app, "before_the_kill");
  app.process().signal(SIGKILL);
  ASSERT_TRUE(app.waitForExit(10s).has_value());

  // The crash question comes first; "Ok" writes the crash mail.
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitForWindow()) << app.log();
  waitFor(app, kAlertBox, "crash_question");
  ASSERT_TRUE(click(app, 511, 395));
  waitFor(app, kProjectsPanelOpen, "after_the_crash_question");
  quit(app);

  EXPECT_NE(testsupport::readFile(app.home() / "state" / "tessary" / "analytics.jsonl").find("CrashHappened"),
            std::string::npos);
  const fs::path outbox = app.home() / "state" / "tessary" / "Outbox";
  int mails = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(outbox, ec)) {
    const std::string mail = testsupport::readFile(entry.path());
    if (mail.find("New plan.tsy") == std::string::npos) continue;
    ++mails;
    EXPECT_NE(mail.find("application/tsy"), std::string::npos);
  }
  EXPECT_EQ(mails, 1) << outbox;
  // The zip made for the mail is gone once the mail was written.
  EXPECT_TRUE(fs::is_empty(app.home() / ".cache" / "tessary", ec) || ec);
}

}  // namespace
