// The mouse wheel on the real application: over the phone's projects list
// (--phone) it scrolls the list as a drag does, and opens no plan; over a
// question's buttons it presses none.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "EndToEnd/SessionTest.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::Region;
using WheelEndToEnd = e2e::SessionTest;

// The close button of the list's bar, grey at its right end.
const Region kPhoneList{510, 4, 50, 36, 115, 120, 128, 14, 200};
// The rows, below the bar and left of the disclosure buttons.
constexpr int kRowsLeft = 20, kRowsRight = 520, kRowsTop = 60, kRowsBottom = 310;

bool alike(const platform::Image& a, int ya, const platform::Image& b, int yb, int x) {
  const std::uint8_t* p = &a.pixels[(std::size_t(ya) * a.width + x) * 4];
  const std::uint8_t* q = &b.pixels[(std::size_t(yb) * b.width + x) * 4];
  return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) <= 12;
}

// How far the rows moved up from `before` to `after` (negative: down): the
// shift under which the pictures match; none when no shift makes them.
std::optional<int> rowsMovedUp(const platform::Image& before, const platform::Image& after) {
  std::optional<int> best;
  double best_mismatch = 0.01;
  for (int s = -120; s <= 120; ++s) {
    int compared = 0, differing = 0;
    for (int y = kRowsTop; y < kRowsBottom; ++y) {
      if (y + s < kRowsTop || y + s >= kRowsBottom) continue;
      for (int x = kRowsLeft; x < kRowsRight; x += 2, ++compared) differing += !alike(after, y, before, y + s, x);
    }
    const double mismatch = compared ? double(differing) / compared : 1;
    if (compared > 20000 && mismatch < best_mismatch) {
      best_mismatch = mismatch;
      best = s;
    }
  }
  return best;
}

TEST_F(WheelEndToEnd, TheWheelOverThePhoneListScrollsItAndOpensNoPlan) {
  e2e::Application app(display);
  // More plans than the list shows at once.
  std::error_code ec;
  fs::create_directories(app.documents(), ec);
  for (int i = 1; i <= 5; ++i) {
    fs::copy(testsupport::sourceResources() / "Data" / "PlanDemo" / "Kitchen.tsy",
             app.documents() / ("Flat " + std::to_string(i) + ".tsy"), fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  phoneFirstLaunch(app);
  waitForSettled(app, kPhoneList, "wheel_phone_list");
  const std::string title = app.title();
  const std::string w = std::to_string(app.window());

  platform::Image before =
      app.screenshotWhenSettled([](const platform::Image& image) { return e2e::shows(image, kPhoneList); });
  // One notch at a time over a row: towards the user twice, then away.
  struct Step {
    const char* name;
    const char* button;
    int movedUp;  // the sign of the move
  };
  for (const Step step : {Step{"wheel_phone_down", "5", 1}, Step{"wheel_phone_down_again", "5", 1},
                          Step{"wheel_phone_up", "4", -1}}) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(app.xdotool({"mousemove", "--window", w, "300", "150", "click", step.button}));
    const platform::Image after = app.screenshotWhenSettled(
        [&](const platform::Image& image) { return image.pixels != before.pixels; });
    const auto moved = rowsMovedUp(before, after);
    const bool ok = e2e::shows(after, kPhoneList) && moved && *moved * step.movedUp > 0;
    EXPECT_TRUE(e2e::shows(after, kPhoneList)) << "the list stays open";
    EXPECT_TRUE(moved && *moved * step.movedUp > 0) << "moved " << (moved ? std::to_string(*moved) : "no shift");
    EXPECT_EQ(app.title(), title) << "no plan opened";
    if (!ok || std::getenv("TESSARY_E2E_KEEP"))
      std::printf("screenshot %s kept in %s\n", step.name, app.keep(after, step.name).c_str());
    before = after;
  }
  quit(app);
}

TEST_F(WheelEndToEnd, NotchesOverTheDeleteQuestionsOkDeleteNoPlan) {
  e2e::Application app(display);
  firstLaunch(app);
  const std::string title = app.title();
  const fs::path plan = app.documents() / "New plan.tsy";
  ASSERT_TRUE(fs::exists(plan));
  // The open plan is the one selected in the projects panel: its Delete
  // asks first, Ok above Cancel.
  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "wheel_question_projects"));
  ASSERT_TRUE(click(app, 734, 668));
  waitForSettled(app, e2e::kAlertBox, "wheel_question");
  // Two notches each way with the pointer on Ok, then Cancel; the question
  // goes only with Cancel, so it was still there for it.
  const std::string w = std::to_string(app.window());
  for (const char* button : {"4", "5"})
    ASSERT_TRUE(app.xdotool({"mousemove", "--window", w, "511", "417", "click", "--repeat", "2", "--delay", "150",
                             button}));
  // The notches taken in, the question is still there, at rest, for Cancel.
  waitForSettled(app, e2e::kAlertBox, "wheel_question_after_the_notches");
  ASSERT_TRUE(click(app, 511, 461));
  waitForSettled(app, e2e::kAlertBox, "wheel_question_cancelled", false);
  EXPECT_TRUE(fs::exists(plan)) << "the plan was deleted";
  EXPECT_EQ(app.title(), title);
  waitForSettled(app, e2e::kProjectsPanelOpen, "wheel_question_panel_stays");
  quit(app);
}

}  // namespace
