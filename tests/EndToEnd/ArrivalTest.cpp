// A plan handed over by a second start at a bad moment for the running
// window: under a drag from the catalogue held over the plan, or while the
// projects panel asks whether to delete a plan. The drag ends as Escape
// would end it, its piece saved in the plan it was dropped in, and the held
// button does no harm; the question deletes the plan it asked about, and
// the plan that came goes on taking the user's edits.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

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
    e2e::Process copy;
    const fs::path log = app.home() / ("second_start_" + name + ".log");
    ASSERT_TRUE(app.startAnother(copy, {plan.string()}, log));
    const auto status = copy.wait(90s);
    ASSERT_TRUE(status.has_value()) << "the second start does not end";
    EXPECT_EQ(*status, 0) << testsupport::readFile(log);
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
