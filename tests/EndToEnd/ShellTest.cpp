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
#include <vector>

#include "EndToEnd/SessionTest.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Serialization/Codec.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::Region;
using ShellEndToEnd = e2e::SessionTest;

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
  const Region kitchenTab{334, 578, 98, 26, 237, 232, 219, 12, 600};
  ASSERT_TRUE(clickUntil(app, 980, 120, Region{0, 640, 1024, 40, 219, 212, 196, 14, 4000}, "furniture_browser"));
  // The kitchen's pieces, then the chair (the first) dragged up onto the plan.
  ASSERT_TRUE(click(app, 383, 591));
  waitForSettled(app, kitchenTab, "furniture_browser_kitchen");
  const platform::Image browsing = app.screenshot();
  ASSERT_TRUE(dragOutOfBrowser(app, 110, 670, 500, 300));
  // The chair shows on the plan.
  settledWhen(app, [&](const platform::Image& image) { return e2e::changedShare(browsing, image) > 0.0005; },
              "chair_placed");
  quit(app);
  const auto plan = e2e::savedPlan(app.documents() / "New plan.tsy");
  ASSERT_TRUE(plan.has_value());
  ASSERT_EQ(plan->hfurnishings_size(), 1) << app.log();
}

TEST_F(ShellEndToEnd, TheProjectsScreenOpensAnotherPlanAndTheOptionsSwitchToImperial) {
  e2e::Application app(display);
  firstLaunch(app);
  // The projects button, then the first thumbnail (a demo plan; the new
  // plan is the last) and "Open".
  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "projects_reopened"));
  clickAndSettle(app, 124, 150, "demo_plan_selected");
  ASSERT_TRUE(click(app, 944, 668));
  waitFor(app, e2e::kProjectsPanelOpen, "demo_plan_opened", false);
  // Centred on the plan, and at rest.
  waitForSettled(app, e2e::kPlanGrid, "demo_plan");
  // The options tab, then the unit switch (the fourth row).
  ASSERT_TRUE(clickUntil(app, 1002, 202, Region{800, 255, 150, 10, 237, 230, 214, 20, 1000}, "options_open"));
  // The unit switch is on (metric): its blue end shows.
  const Region unitSwitchOff{966, 180, 30, 14, 191, 194, 199, 12, 150};
  const platform::Image metric = waitForSettled(app, Region{932, 180, 30, 14, 59, 130, 212, 40, 150}, "metric");
  ASSERT_TRUE(click(app, 965, 191));
  // Off: its grey end shows, and the plan's labels (rooms' areas, walls'
  // lengths) are drawn anew in feet. The demo plans list in no set order:
  // the whole plan left of the options panel is looked at.
  waitFor(app, unitSwitchOff, "unit_switch_off");
  auto labelChanged = [&](const platform::Image& image) {
    int changed = 0;
    for (int y = 150; y < 660; ++y)
      for (int x = 150; x < 770; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
        changed += std::abs(image.pixels[i] - metric.pixels[i]) > 60;
      }
    return changed > 30;
  };
  const platform::Image shot = app.screenshotWhen(labelChanged, 60s);
  if (std::getenv("TESSARY_E2E_KEEP")) std::printf("kept %s\n", app.keep(shot, "imperial_plan").c_str());
  EXPECT_TRUE(labelChanged(shot)) << "the room label still shows square metres";
  ASSERT_TRUE(click(app, 752, 202));
  quit(app);
  const std::string settings = testsupport::readFile(app.settingsFile());
  EXPECT_EQ(settings.find("New plan.tsy"), std::string::npos) << "a demo plan was opened last";
  EXPECT_NE(settings.find("lastPlanOpenedURL"), std::string::npos);
  EXPECT_NE(settings.find("useMetricSystem"), std::string::npos);
}

TEST_F(ShellEndToEnd, TheTextureBrowserPaintsTheSurfaceUnderTheIcon) {
  e2e::Application app(display);
  firstLaunch(app);
  ASSERT_NO_FATAL_FAILURE(drawRoom(app));
  ASSERT_NO_FATAL_FAILURE(openTexturesInsideTheRoom(app));
  // The chequered tiles, dragged up until the icon's tip (its top left
  // corner, 100 points above and left of the finger) is on the floor.
  ASSERT_TRUE(dragOutOfBrowser(app, 110, 670, 612, 530));
  // What the user sees: black squares on the floor by the tip.
  waitForSettled(app, Region{432, 380, 78, 48, 18, 18, 20, 12, 300}, "painted_floor");
  ASSERT_NO_FATAL_FAILURE(paintTheFarWall(app));
  quit(app);
  const auto plan = e2e::savedPlan(app.documents() / "New plan.tsy");
  ASSERT_TRUE(plan.has_value());
  ASSERT_EQ(plan->hrooms_size(), 1) << app.log();
  EXPECT_GT(paintedWith(plan->hrooms(0).hmaterials(), "tile_checker"), 0) << plan->hrooms(0).DebugString();
  int checkerWalls = 0, terracottaWalls = 0;
  for (const auto& w : plan->hwalls()) {
    checkerWalls += paintedWith(w.hmaterials(), "tile_checker") > 0;
    terracottaWalls += paintedWith(w.hmaterials(), "tile_terracotta") > 0;
  }
  EXPECT_EQ(checkerWalls, 0) << "the floor's texture went on a wall";
  EXPECT_EQ(terracottaWalls, 1);
}

TEST_F(ShellEndToEnd, AfterARunKilledTheNextStartReportsTheCrashAndOffersTheMail) {
  e2e::Application app(display);
  firstLaunch(app);
  quit(app);
  laterLaunch(app, "before_the_kill");
  app.process().signal(SIGKILL);
  ASSERT_TRUE(app.waitForExit(30s).has_value());

  // The crash question comes first; "Ok" shows the crash mail on its sheet:
  // to the support address, with the zipped plan.
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitForWindow()) << app.log();
  waitForSettled(app, e2e::kAlertBox, "crash_question");
  ASSERT_TRUE(click(app, 511, 395));
  // The sheet's rows: dark text on the left of the sheet's grey, at the
  // height of the recipient and of the attachments.
  const platform::Image sheet = waitForSettled(app, e2e::kMailSheet, "crash_mail_sheet");
  EXPECT_GT(e2e::countNear(sheet, 214, 56, 180, 16, 0, 0, 0, 90), 40) << "the recipient";
  EXPECT_GT(e2e::countNear(sheet, 214, 120, 180, 16, 0, 0, 0, 90), 40) << "the attachment";
  EXPECT_FALSE(shows(sheet, e2e::kProjectsPanelOpen)) << "the sheet covers the projects panel";

  const fs::path outbox = app.home() / "state" / "tessary" / "Outbox";
  std::vector<std::string> mails;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(outbox, ec)) mails.push_back(testsupport::readFile(entry.path()));
  ASSERT_EQ(mails.size(), 1u) << outbox;
  EXPECT_NE(mails[0].find("To: support@tessary.example\r\n"), std::string::npos);
  EXPECT_NE(mails[0].find("Content-Type: application/tsy; name=\"New plan.tsy\""), std::string::npos);
  EXPECT_FALSE(fs::is_empty(app.home() / ".cache" / "tessary", ec)) << "the zip stays while the mail is open";

  // Closing it returns to the application; the zip goes with it.
  ASSERT_TRUE(click(app, 970, 20));
  waitFor(app, e2e::kProjectsPanelOpen, "after_the_crash_mail");
  EXPECT_TRUE(fs::is_empty(app.home() / ".cache" / "tessary", ec) || ec);
  quit(app);

  const std::string analytics = testsupport::readFile(app.home() / "state" / "tessary" / "analytics.jsonl");
  for (const char* event : {"CrashHappened", "UserSendCrashReport", "UserDontSendCrashReport"})
    EXPECT_NE(analytics.find(std::string("\"") + event + "\""), std::string::npos) << event;
}

}  // namespace
