// A plan handed over by a second start at a bad moment for the running
// window: under a drag from the catalogue held over the plan, while the
// projects panel asks whether to delete a plan or for a new plan's name,
// while a room's name is typed in a large plan or its deletion is asked
// about, and with the panel open over plans kept in the synced folder. The
// drag ends as Escape would end it, its piece saved in the plan it was
// dropped in, and the held button does no harm; the typing ends and each
// plan keeps its own package; a question about the room ends as its
// Cancel, the library's questions stay and do what they asked; the plan
// that came opens, and goes on taking the user's edits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "EndToEnd/BuildPaths.h"
#include "EndToEnd/SessionTest.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::Region;

class ArrivalEndToEnd : public e2e::SessionTest {
 protected:
  // The projects panel's Erase button, and the Ok of its question.
  static constexpr int kEraseX = 722, kEraseY = 668;
  static constexpr int kDeleteOkX = 512, kDeleteOkY = 402;
  // A plan received by mail (a copy of a demo plan), opened from the file
  // manager while the application runs: the second start hands it over and
  // ends.
  void handOver(e2e::Application& app, const std::string& name) {
    const fs::path plan = m_received / (name + ".tsy");
    fs::copy(testsupport::sourceResources() / "Data" / "PlanDemo" / "Kitchen.tsy", plan, fs::copy_options::recursive);
    handOverPackage(app, plan);
  }

  // A package received from elsewhere.
  fs::path writeGridPlan(const std::string& name, int n) { return e2e::writeGridPlan(m_received.path(), name, n); }

  // A room drawn from (250, 250) to (650, 500) in the open plan; a tap in
  // it opens its bar, whose header and rows lie here.
  static constexpr int kRoomTapX = 450, kRoomTapY = 440;
  static constexpr Region kRoomBar{690, 528, 140, 28, 57, 104, 167, 30, 1500};
  static constexpr int kRoomBarX = 760, kRenameY = 631, kDeleteY = 675;
  void drawSmallRoom(e2e::Application& app) {
    ASSERT_TRUE(click(app, e2e::kWallButtonX, e2e::kWallButtonY));
    waitForSettled(app, e2e::kDrawing, "room_drawing");
    const int corners[][2] = {{250, 250}, {650, 250}, {650, 500}, {250, 500}, {250, 250}};
    for (int i = 0; i < 4; ++i)
      ASSERT_TRUE(app.drag(corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1], 12));
    ASSERT_TRUE(click(app, e2e::kWallButtonX, e2e::kWallButtonY));
    waitForSettled(app, e2e::kDrawing, "room_drawing_left", false);
  }

  testsupport::TempDir m_received{"tessary-received"};
};

TEST_F(ArrivalEndToEnd, APlanArrivingUnderACatalogueDragOpensAndTheHeldDragDoesNoHarm) {
  e2e::Application app(display);
  firstLaunch(app);
  const Region strip{0, 640, 1024, 40, 219, 212, 196, 14, 4000};
  ASSERT_TRUE(clickUntil(app, 980, 120, strip, "furniture_browser"));
  // The armchair (the living room's first piece) lifted out of the strip
  // and held over the plan.
  ASSERT_TRUE(app.moveTo(113, 670));
  ASSERT_TRUE(app.xdotool({"mousedown", "1"}));
  for (int i = 1; i <= 6; ++i) ASSERT_TRUE(app.moveTo(113, 670 - 15 * i));
  for (int i = 1; i <= 16; ++i) ASSERT_TRUE(app.moveTo(113 + (500 - 113) * i / 16, 580 + (350 - 580) * i / 16));
  heldAtRest(app, "piece_held_over_the_plan");

  handOver(app, "Arrived");
  EXPECT_TRUE(waitForTitle(app, "Arrived \u2014 Tessary")) << app.title() << "\n" << app.log();
  waitForPlan(app, "arrived_under_the_drag");

  // The button still held moves on and is released.
  for (int i = 1; i <= 10; ++i) ASSERT_TRUE(app.moveTo(500 + 20 * i, 350 - 10 * i));
  ASSERT_TRUE(app.xdotool({"mouseup", "1"}));
  // Released, the program comes to rest: the drop is over.
  settledWhen(app, [](const platform::Image&) { return true; }, "released_after_the_arrival");
  EXPECT_EQ(app.title(), "Arrived \u2014 Tessary");
  quit(app);

  // The piece was dropped in the plan it was dragged into, and saved there;
  // the plan that came is as it came.
  const auto left = e2e::savedPlan(app.documents() / "New plan.tsy");
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(left->hfurnishings_size(), 1) << left->DebugString();
  const auto arrived = e2e::savedPlan(app.documents() / "Arrived.tsy");
  const auto kitchen = e2e::savedPlan(testsupport::sourceResources() / "Data" / "PlanDemo" / "Kitchen.tsy");
  ASSERT_TRUE(arrived.has_value() && kitchen.has_value());
  EXPECT_EQ(arrived->hfurnishings_size(), kitchen->hfurnishings_size());
  EXPECT_EQ(arrived->hwalls_size(), kitchen->hwalls_size());
}

TEST_F(ArrivalEndToEnd, TheDeleteQuestionDeletesThePlanItAskedAboutWhenAnotherArrivesMeanwhile) {
  e2e::Application app(display);
  firstLaunch(app);
  // Asked to delete the open plan.
  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "projects"));
  ASSERT_TRUE(click(app, kEraseX, kEraseY));
  waitForSettled(app, e2e::kAlertBox, "delete_question");

  handOver(app, "Arrived");
  EXPECT_TRUE(waitForTitle(app, "Arrived \u2014 Tessary")) << app.title() << "\n" << app.log();
  EXPECT_TRUE(fs::exists(app.documents() / "Arrived.tsy" / "plan.data"));
  // The plan that came has opened behind the question, which is still there
  // to be answered.
  waitForSettled(app, e2e::kAlertBox, "delete_question_after_the_arrival");

  ASSERT_TRUE(click(app, kDeleteOkX, kDeleteOkY));
  waitForSettled(app, e2e::kAlertBox, "delete_answered", false);
  waitForSettled(app, e2e::kPlanGrid, "arrived_stays_open");
  EXPECT_EQ(app.title(), "Arrived \u2014 Tessary");
  EXPECT_FALSE(fs::exists(app.documents() / "New plan.tsy")) << "the plan asked about is deleted";
  ASSERT_TRUE(fs::exists(app.documents() / "Arrived.tsy" / "plan.data")) << "the plan that came stays";
  const auto kitchen = e2e::savedPlan(testsupport::sourceResources() / "Data" / "PlanDemo" / "Kitchen.tsy");
  ASSERT_TRUE(kitchen.has_value());

  // A wall drawn next goes into the plan that came, and stays there.
  ASSERT_TRUE(click(app, e2e::kWallButtonX, e2e::kWallButtonY));
  waitForSettled(app, e2e::kDrawing, "drawing_in_arrived");
  ASSERT_TRUE(app.drag(300, 120, 600, 120));
  ASSERT_TRUE(click(app, e2e::kWallButtonX, e2e::kWallButtonY));
  waitForSettled(app, e2e::kDrawing, "wall_drawn_in_arrived", false);
  quit(app);
  const auto arrived = e2e::savedPlan(app.documents() / "Arrived.tsy");
  ASSERT_TRUE(arrived.has_value());
  EXPECT_GT(arrived->hwalls_size(), kitchen->hwalls_size()) << "the wall drawn is kept";
}

}  // namespace

namespace {

TEST_F(ArrivalEndToEnd, APlanArrivingWhileARoomIsRenamedInALargePlanLeavesEachPlanInItsOwnPackage) {
  // The large plan's middle room, tapped, and its bar: the header, and the
  // Rename row.
  constexpr int kRooms = 35;
  const Region roomBar{574, 442, 140, 28, 57, 104, 167, 30, 1500};
  constexpr int kRenameX = 644, kRenameY = 544;
  e2e::Application app(display);
  firstLaunch(app);
  handOverPackage(app, writeGridPlan("Estate", kRooms));
  ASSERT_TRUE(waitForTitle(app, "Estate \u2014 Tessary")) << app.title() << "\n" << app.log();
  settledWhen(app, [](const platform::Image&) { return true; }, "estate_open");

  // A room's name being typed; the user then rests, long enough for the
  // pictures of a save to be due at once.
  ASSERT_TRUE(clickUntil(app, 512, 384, roomBar, "estate_room_bar"));
  ASSERT_TRUE(click(app, kRenameX, kRenameY));
  const platform::Image named = settledWhen(app, [](const platform::Image&) { return true; }, "estate_renaming");
  const std::string w = std::to_string(app.window());
  ASSERT_TRUE(app.xdotool({"type", "--window", w, "--delay", "60", "ab"}));
  // The room's label (at the middle of the view) shows what is typed.
  auto labelChanged = [&named](const platform::Image& image) {
    int changed = 0;
    for (int y = 370; y < 400; ++y)
      for (int x = 490; x < 535; ++x) {
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + x) * 4;
        for (int c = 0; c < 3; ++c)
          if (std::abs(image.pixels[at + c] - named.pixels[at + c]) > 30) {
            ++changed;
            break;
          }
      }
    return changed >= 8;
  };
  settledWhen(app, labelChanged, "estate_room_typed");

  // A plan handed in: the typing ends, and the plan that came opens.
  handOver(app, "Arrived");
  EXPECT_TRUE(waitForTitle(app, "Arrived \u2014 Tessary")) << app.title() << "\n" << app.log();
  waitForPlan(app, "arrived_over_the_estate");
  waitForSettled(app, e2e::kPlanGrid, "arrived_at_rest");
  quit(app);

  // Each package holds its own plan: the one that came as it came, the
  // large one whole, its room's name as it was before the typing.
  const auto kitchen = e2e::savedPlan(testsupport::sourceResources() / "Data" / "PlanDemo" / "Kitchen.tsy");
  const auto arrived = e2e::savedPlan(app.documents() / "Arrived.tsy");
  const auto estate = e2e::savedPlan(app.documents() / "Estate.tsy");
  ASSERT_TRUE(kitchen && arrived && estate);
  EXPECT_EQ(arrived->hwalls_size(), kitchen->hwalls_size());
  EXPECT_EQ(arrived->hrooms_size(), kitchen->hrooms_size());
  EXPECT_EQ(arrived->hfurnishings_size(), kitchen->hfurnishings_size());
  EXPECT_EQ(estate->hwalls_size(), 2 * kRooms * (kRooms + 1));
  ASSERT_EQ(estate->hrooms_size(), kRooms * kRooms);
  for (const auto& room : estate->hrooms()) EXPECT_EQ(room.name().find("ab"), std::string::npos) << room.name();
}

}  // namespace

namespace {

TEST_F(ArrivalEndToEnd, WithTheSyncedFolderAPlanHandedInWhileThePanelShowsIsAddedAndOpened) {
  testsupport::TempDir synced{"tessary-synced"};
  e2e::Application app(display);
  app.setCommand({e2e::executablePath()}, {{"TESSARY_CLOUD_DIR", synced.path().string()}});
  // While a plan is open with the synced folder in use, the folder is
  // looked at every few seconds; a look that finds nothing changed draws
  // nothing, so the window still comes to rest between them.
  firstLaunchWithSyncedFolder(app);
  ASSERT_TRUE(fs::exists(synced.path() / "Documents" / "New plan.tsy"));

  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "projects"));
  handOver(app, "My flat");
  EXPECT_TRUE(waitForTitle(app, "My flat \u2014 Tessary")) << app.title() << "\n" << app.log();
  waitFor(app, e2e::kProjectsPanelOpen, "my_flat_open", false);
  waitForPlan(app, "my_flat_shown");
  EXPECT_EQ(app.title(), "My flat \u2014 Tessary");
  EXPECT_TRUE(fs::exists(synced.path() / "Documents" / "My flat.tsy" / "plan.data"));
  quit(app);

  // The next start opens it again.
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitForWindow()) << app.log();
  waitForSettled(app, e2e::kProjectsPanelOpen, "projects_after_restart");
  ASSERT_TRUE(click(app, 1001, 384));
  EXPECT_TRUE(waitForTitle(app, "My flat \u2014 Tessary")) << app.title();
  quit(app);
}

}  // namespace

namespace {

TEST_F(ArrivalEndToEnd, AQuestionAboutARoomOfThePlanReplacedEndsAsItsCancelWould) {
  e2e::Application app(display);
  firstLaunch(app);
  drawSmallRoom(app);
  ASSERT_TRUE(clickUntil(app, kRoomTapX, kRoomTapY, kRoomBar, "room_bar"));
  ASSERT_TRUE(click(app, kRoomBarX, kDeleteY));
  waitForSettled(app, e2e::kAlertBox, "room_deletion_question");

  // The plan that came takes the place of the room's plan: the question
  // about the room goes, answered as its Cancel.
  handOver(app, "Arrived");
  EXPECT_TRUE(waitForTitle(app, "Arrived \u2014 Tessary")) << app.title() << "\n" << app.log();
  waitForSettled(app, e2e::kAlertBox, "room_question_gone", false);
  waitForPlan(app, "arrived_without_the_question");
  quit(app);

  const auto left = e2e::savedPlan(app.documents() / "New plan.tsy");
  const auto arrived = e2e::savedPlan(app.documents() / "Arrived.tsy");
  const auto kitchen = e2e::savedPlan(testsupport::sourceResources() / "Data" / "PlanDemo" / "Kitchen.tsy");
  ASSERT_TRUE(left && arrived && kitchen);
  EXPECT_EQ(left->hrooms_size(), 1) << "the room asked about is kept";
  EXPECT_EQ(left->hwalls_size(), 4);
  EXPECT_EQ(arrived->hrooms_size(), kitchen->hrooms_size());
  EXPECT_EQ(arrived->hwalls_size(), kitchen->hwalls_size());
}

}  // namespace

namespace {

TEST_F(ArrivalEndToEnd, ANewPlanNamedAfterAPlanArrivedBehindTheQuestionShowsInTheEditor) {
  e2e::Application app(display);
  firstLaunch(app);
  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "projects"));
  // The panel's New button, and its question for the name.
  ASSERT_TRUE(click(app, 624, 669));
  waitForSettled(app, e2e::kAlertBox, "new_plan_question");

  handOver(app, "Arrived");
  EXPECT_TRUE(waitForTitle(app, "Arrived \u2014 Tessary")) << app.title() << "\n" << app.log();
  waitForSettled(app, e2e::kAlertBox, "new_plan_question_after_the_arrival");

  const std::string w = std::to_string(app.window());
  ASSERT_TRUE(app.xdotool({"type", "--window", w, "--delay", "60", "Loft"}));
  ASSERT_TRUE(app.xdotool({"key", "--window", w, "--delay", "60", "Return"}));
  EXPECT_TRUE(waitForTitle(app, "Loft \u2014 Tessary")) << app.title() << "\n" << app.log();
  // The editor shows it, as it would have from the panel.
  waitFor(app, e2e::kProjectsPanelOpen, "loft_in_the_editor", false);
  waitForPlan(app, "loft_shown");
  waitForSettled(app, e2e::kProjectsPanelOpen, "loft_at_rest", false);
  EXPECT_EQ(app.title(), "Loft \u2014 Tessary");
  quit(app);
  EXPECT_TRUE(fs::exists(app.documents() / "Loft.tsy" / "plan.data"));
  const auto arrived = e2e::savedPlan(app.documents() / "Arrived.tsy");
  const auto kitchen = e2e::savedPlan(testsupport::sourceResources() / "Data" / "PlanDemo" / "Kitchen.tsy");
  ASSERT_TRUE(arrived && kitchen);
  EXPECT_EQ(arrived->hwalls_size(), kitchen->hwalls_size());
}

}  // namespace
