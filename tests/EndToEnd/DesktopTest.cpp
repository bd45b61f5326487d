// The desktop's usual keys and window behaviour on the real window: the
// editing keys press what a finger would (undo, redo, the bar's Delete, a
// tap on empty ground, the wall button, an alert's buttons), under an
// Arabic keyboard layout too, the wheel's
// notches in and as many out bring the view back, the title
// names the open plan, and the window's focus and minimising make the
// application inactive and active again, which lists plans copied in
// meanwhile without disturbing the edit in progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EndToEnd/SessionTest.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::changedShare;
using e2e::kDrawing;
using e2e::Region;

// The undo button can be pressed (dark) or not (pale).
const Region kUndoEnabled{64, 700, 48, 48, 51, 56, 66, 20, 600};
// The wall drawn from (300, 400) to (600, 400): its hatching, grey or, while
// selected, orange.
const Region kWall{310, 385, 280, 30, 128, 128, 128, 40, 1500};
const Region kSelectedWall{310, 385, 280, 30, 235, 165, 115, 45, 1500};
// The context bar's header, beside the wall.
const Region kBarHeader{600, 430, 200, 60, 64, 110, 163, 28, 2500};
// The projects panel's fifth thumbnail (the grid's third row).
const Region kFifthPlan{40, 470, 170, 110, 255, 255, 255, 6, 2500};

class DesktopEndToEnd : public e2e::SessionTest {
 protected:
  // Each step after a key waits for what the key shows.
  bool key(e2e::Application& app, const std::string& keys) { return app.xdotool({"key", keys}); }
  // The plan view and its buttons once the screen shows the wanted state,
  // at rest.
  platform::Image expect(e2e::Application& app, const Region& region, bool present, const std::string& name) {
    return waitForSettled(app, region, name, present);
  }
  // The wall, selected or not, at rest; or, while the button is held (a
  // held finger keeps the program drawing), as soon as it shows so.
  void expectWall(e2e::Application& app, bool shown, const std::string& name, bool held = false) {
    auto wall = [](const platform::Image& image) { return e2e::shows(image, kWall) || e2e::shows(image, kSelectedWall); };
    auto ready = [&](const platform::Image& image) { return wall(image) == shown; };
    const platform::Image shot = held ? app.screenshotWhen(ready, 120s) : app.screenshotWhenSettled(ready);
    EXPECT_EQ(wall(shot), shown) << name;
    if (wall(shot) != shown || std::getenv("TESSARY_E2E_KEEP"))
      std::printf("screenshot %s kept in %s\n", name.c_str(), app.keep(shot, name).string().c_str());
  }
  void drawWall(e2e::Application& app) {
    ASSERT_TRUE(click(app, 88, 44));
    waitForSettled(app, kDrawing, "drawing");
    ASSERT_TRUE(app.drag(300, 400, 600, 400));
    expectWall(app, true, "wall_drawn");
  }
  // Waits until the program has taken in what happened since `before` (it
  // woke) and has gone back to sleep.
  void tookIn(e2e::Application& app, const std::optional<e2e::Application::Scheduling>& before) {
    const auto end = std::chrono::steady_clock::now() + 120s;
    auto woke = [&] {
      const auto now = app.scheduling();
      return !before || (now && now->switches > before->switches);
    };
    while (!woke() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(woke()) << "the program did not wake";
    // Asleep for a good while: what it was told has been done.
    auto asleepSince = std::chrono::steady_clock::now();
    auto last = app.scheduling();
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(100ms);
      const auto now = app.scheduling();
      if (!now || !last || !now->asleep || now->switches != last->switches) asleepSince = std::chrono::steady_clock::now();
      last = now;
      if (std::chrono::steady_clock::now() - asleepSince >= 1s) return;
    }
    ADD_FAILURE() << "the program did not go back to sleep";
  }
  // Minimised and restored, then given the focus again, as a desktop does;
  // each taken in before the next, and the window at rest again.
  void leaveAndComeBack(e2e::Application& app) {
    const std::string w = std::to_string(app.window());
    auto before = app.scheduling();
    ASSERT_TRUE(app.xdotool({"windowunmap", "--sync", w}));
    tookIn(app, before);
    before = app.scheduling();
    ASSERT_TRUE(app.xdotool({"windowmap", "--sync", w}));
    ASSERT_TRUE(app.xdotool({"windowfocus", "--sync", w}));
    tookIn(app, before);
    app.screenshotWhenSettled([](const platform::Image&) { return true; });
  }
};

TEST_F(DesktopEndToEnd, KeysUndoRedoDeleteAndEscapeAsTheButtonsAndTapsDo) {
  e2e::Application app(display);
  firstLaunch(app);
  expect(app, kUndoEnabled, false, "keys_nothing_to_undo");

  // A wall dragged while drawing, given up with Escape: nothing is made.
  ASSERT_TRUE(click(app, 88, 44));
  waitForSettled(app, kDrawing, "keys_drawing");
  const std::string w = std::to_string(app.window());
  ASSERT_TRUE(app.xdotool({"mousemove", "--window", w, "300", "400", "mousedown", "1"}));
  for (int x = 350; x <= 600; x += 50) ASSERT_TRUE(app.xdotool({"mousemove", "--window", w, std::to_string(x), "400"}));
  ASSERT_TRUE(key(app, "Escape"));
  ASSERT_TRUE(app.xdotool({"mouseup", "1"}));
  expectWall(app, false, "keys_drag_given_up");
  expect(app, kUndoEnabled, false, "keys_drag_given_up_no_undo");

  // Drawn for real; Escape then leaves wall drawing, as the button does.
  ASSERT_TRUE(app.drag(300, 400, 600, 400));
  expectWall(app, true, "keys_wall");
  ASSERT_TRUE(key(app, "Escape"));
  expect(app, kDrawing, false, "keys_drawing_left");
  expectWall(app, true, "keys_wall_kept");

  // Selected, its bar opens; Escape closes the bar and deselects.
  ASSERT_TRUE(click(app, 450, 400));
  waitForSettled(app, kBarHeader, "keys_bar_open");
  ASSERT_TRUE(key(app, "Escape"));
  expect(app, kBarHeader, false, "keys_bar_closed_by_escape");

  // Delete is the bar's Delete; undo and redo follow their buttons.
  ASSERT_TRUE(click(app, 450, 400));
  waitForSettled(app, kBarHeader, "keys_bar_open_again");
  ASSERT_TRUE(key(app, "Delete"));
  expectWall(app, false, "keys_deleted");
  expect(app, kBarHeader, false, "keys_deleted_bar_closed");
  const struct {
    const char* keys;
    bool wall;
  } steps[] = {{"ctrl+z", true}, {"ctrl+shift+z", false}, {"ctrl+z", true}, {"ctrl+y", false}, {"ctrl+z", true}};
  for (const auto& step : steps) {
    ASSERT_TRUE(key(app, step.keys));
    expectWall(app, step.wall, std::string("keys_") + step.keys);
  }
  // Backspace as well.
  ASSERT_TRUE(click(app, 450, 400));
  waitForSettled(app, kBarHeader, "keys_bar_for_backspace");
  ASSERT_TRUE(key(app, "BackSpace"));
  expectWall(app, false, "keys_backspace");
  ASSERT_TRUE(key(app, "ctrl+z"));
  expectWall(app, true, "keys_backspace_undone");

  quit(app);
  const auto plan = e2e::savedPlan(app.documents() / "New plan.tsy");
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->hwalls_size(), 1);
}

TEST_F(DesktopEndToEnd, WheelNotchesInAndAsManyOutBringTheViewBackQuicklyOrSlowly) {
  e2e::Application app(display);
  firstLaunch(app);
  drawWall(app);
  ASSERT_TRUE(key(app, "Escape"));
  expect(app, kDrawing, false, "wheel_drawing_left");
  const std::string w = std::to_string(app.window());
  // Notches at a point off the middle, `delay` milliseconds apart.
  auto wheel = [&](int notches, int delay) {
    return app.xdotool({"mousemove", "--window", w, "700", "300", "click", "--repeat", std::to_string(std::abs(notches)),
                        "--delay", std::to_string(delay), notches > 0 ? "4" : "5"});
  };
  // Once the picture has left `before` (a busy machine may take a while to
  // take the events in) and then is at rest.
  auto settled = [&](const platform::Image* before) {
    return app.screenshotWhenSettled(
        [&](const platform::Image& image) { return !before || changedShare(image, *before) != 0; });
  };
  // Out first: a new plan is seen from the plan camera's lowest height,
  // below which notches in do nothing, as a pinch does.
  const platform::Image first = app.screenshot();
  ASSERT_TRUE(wheel(-10, 100));
  const platform::Image start = settled(&first);
  for (int delay : {15, 400}) {
    SCOPED_TRACE(delay);
    ASSERT_TRUE(wheel(8, delay));
    const platform::Image in = settled(&start);
    EXPECT_GT(changedShare(start, in), 0.05) << "zoomed in";
    ASSERT_TRUE(wheel(-8, delay));
    const platform::Image back = settled(&in);
    EXPECT_LT(changedShare(start, back), 0.003);
    if (changedShare(start, back) >= 0.003 || std::getenv("TESSARY_E2E_KEEP")) {
      std::printf("screenshot kept in %s\n", app.keep(back, "wheel_back_" + std::to_string(delay)).c_str());
      std::printf("screenshot kept in %s\n", app.keep(start, "wheel_start").c_str());
    }
  }
  quit(app);
}

TEST_F(DesktopEndToEnd, EscapeMidDragPutsTheWallBackAndLeavesNoStep) {
  e2e::Application app(display);
  firstLaunch(app);
  drawWall(app);
  ASSERT_TRUE(click(app, 88, 44));
  expect(app, kDrawing, false, "escape_drawing_left");
  const fs::path package = app.documents() / "New plan.tsy";
  const auto drawn = e2e::savedPlan(package);
  ASSERT_TRUE(drawn.has_value());

  // Selected, the wall can be dragged across; Escape gives the drag up and
  // the wall goes back.
  ASSERT_TRUE(click(app, 450, 400));
  waitForSettled(app, kBarHeader, "escape_bar_open");
  const std::string w = std::to_string(app.window());
  ASSERT_TRUE(app.xdotool({"mousemove", "--window", w, "450", "400", "mousedown", "1"}));
  for (int y = 420; y <= 520; y += 20) ASSERT_TRUE(app.xdotool({"mousemove", "--window", w, "450", std::to_string(y)}));
  expectWall(app, false, "escape_wall_dragged", true);
  ASSERT_TRUE(key(app, "Escape"));
  ASSERT_TRUE(app.xdotool({"mouseup", "1"}));
  expectWall(app, true, "escape_wall_back");

  // The history is as it was: one undo takes the wall away, as drawn.
  ASSERT_TRUE(key(app, "ctrl+z"));
  expectWall(app, false, "escape_drawing_undone");
  ASSERT_TRUE(key(app, "ctrl+shift+z"));
  expectWall(app, true, "escape_drawing_redone");
  expect(app, kUndoEnabled, true, "escape_undo_left");
  quit(app);
  const auto plan = e2e::savedPlan(package);
  ASSERT_TRUE(plan.has_value());
  ASSERT_EQ(plan->hwalls_size(), 1);
  // Where it was drawn (its materials are written once it has been drawn on
  // screen).
  EXPECT_EQ(plan->hwalls(0).front_hpoint().SerializeAsString(),
            drawn->hwalls(0).front_hpoint().SerializeAsString());
  EXPECT_EQ(plan->hwalls(0).back_hpoint().SerializeAsString(),
            drawn->hwalls(0).back_hpoint().SerializeAsString());
}

// With an Arabic keyboard layout the Ctrl keys are the keys of their US
// letters, pressed by their place on the keyboard (X key codes): Z's undoes,
// with Shift redoes, Y's redoes; in the plan's name A's selects it all and
// types no letter, and the keys typed then give the layout's letters.
TEST_F(DesktopEndToEnd, UnderAnArabicLayoutTheCtrlKeysAreThoseOfTheirUSLettersAndTypeNothing) {
  const auto layout = e2e::run({"setxkbmap", "-display", display.name(), "ara"});
  ASSERT_TRUE(layout.has_value()) << "setxkbmap (x11-xkb-utils) is needed";
  const auto query = e2e::run({"setxkbmap", "-display", display.name(), "-query"});
  ASSERT_TRUE(query && query->find("ara") != std::string::npos) << query.value_or("");
  // The keys of A, Z and Y on a US keyboard, and of S and D.
  const std::string a = "38", z = "52", y = "29", s = "39", d = "40";

  e2e::Application app(display);
  firstLaunch(app);
  drawWall(app);
  ASSERT_TRUE(key(app, "Escape"));
  expect(app, kDrawing, false, "arabic_drawing_left");
  const struct {
    std::string keys;
    bool wall;
  } steps[] = {{"ctrl+" + z, false}, {"ctrl+shift+" + z, true}, {"ctrl+" + z, false}, {"ctrl+" + y, true},
               {"ctrl+" + z, false}};
  for (const auto& step : steps) {
    ASSERT_TRUE(key(app, step.keys));
    expectWall(app, step.wall, "arabic_" + step.keys);
    // A window gone shows no wall either.
    ASSERT_TRUE(app.process().running()) << step.keys << "\n" << app.log();
  }

  // The name, in the middle of which the click puts the caret: all of it
  // selected, then written over with Arabic letters.
  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "arabic_projects"));
  ASSERT_TRUE(click(app, 640, 40));
  for (const std::string& keys : {"ctrl+" + a, a, s, d, std::string("Return")})
    ASSERT_TRUE(app.xdotool({"key", "--delay", "60", keys}));
  const fs::path renamed = app.documents() / "\u0634\u0633\u064A.tsy";
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(renamed) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
  std::vector<std::string> plans;
  for (const auto& entry : fs::directory_iterator(app.documents())) plans.push_back(entry.path().filename());
  ASSERT_TRUE(fs::exists(renamed)) << "plans: " << ::testing::PrintToString(plans);
  quit(app);
  // The wall's last undo is kept.
  const auto plan = e2e::savedPlan(renamed);
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->hwalls_size(), 0);
}

TEST_F(DesktopEndToEnd, EscapeMidRoomMovePutsTheRoomBackStillSelectedWithItsMoveOn) {
  // The room drawn from (250, 250) to (650, 500). Selected, its measures
  // stand on pale boxes: the left one by its west wall, or 120 points
  // further right once the room has moved so far. The Move row of its bar
  // is grey while pressed. A metre line of the grid below the room stays
  // where it is unless the view pans.
  const Region selectedRoom{305, 315, 45, 110, 236, 220, 204, 14, 2500};
  const Region selectedMovedRoom{425, 315, 45, 110, 236, 220, 204, 14, 2500};
  const Region movePressed{730, 572, 105, 30, 171, 172, 172, 10, 1500};
  const Region gridLine{509, 560, 6, 120, 107, 143, 184, 30, 300};
  e2e::Application app(display);
  firstLaunch(app);
  ASSERT_TRUE(click(app, 88, 44));
  waitForSettled(app, kDrawing, "room_move_drawing");
  const int corners[][2] = {{250, 250}, {650, 250}, {650, 500}, {250, 500}, {250, 250}};
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(app.drag(corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1], 12));
  ASSERT_TRUE(click(app, 88, 44));
  expect(app, kDrawing, false, "room_move_drawing_left");
  const fs::path package = app.documents() / "New plan.tsy";
  // The west-most wall end of the saved plan, once it has 4 walls.
  auto westEnd = [&](const std::string& name) {
    float west = 1e9f;
    const auto end = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      const auto plan = e2e::savedPlan(package);
      if (plan && plan->hwalls_size() == 4) {
        for (const auto& wall : plan->hwalls())
          west = std::min({west, wall.front_hpoint().point().x(), wall.back_hpoint().point().x()});
        return west;
      }
      if (std::chrono::steady_clock::now() > end) break;
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << name << ": no plan of four walls saved";
    return west;
  };
  const float drawn = westEnd("drawn");

  // Selected, Move pressed, dragged and given up with Escape: the room goes
  // back, still selected, its bar up with Move on.
  ASSERT_TRUE(click(app, 450, 440));
  waitForSettled(app, selectedRoom, "room_move_selected");
  ASSERT_TRUE(click(app, 760, 587));
  waitForSettled(app, movePressed, "room_move_pressed");
  const std::string w = std::to_string(app.window());
  ASSERT_TRUE(app.xdotool({"mousemove", "--window", w, "450", "440", "mousedown", "1"}));
  for (int x = 470; x <= 570; x += 20)
    ASSERT_TRUE(app.xdotool({"mousemove", "--window", w, std::to_string(x), "440"}));
  waitFor(app, selectedRoom, "room_move_dragged", false);
  ASSERT_TRUE(key(app, "Escape"));
  ASSERT_TRUE(app.xdotool({"mouseup", "1"}));
  waitForSettled(app, selectedRoom, "room_move_given_up");
  waitForSettled(app, movePressed, "room_move_given_up_bar");

  // The next drag on it moves the room, not the view, in one step.
  ASSERT_TRUE(app.drag(450, 440, 570, 440));
  waitForSettled(app, selectedMovedRoom, "room_move_moved");
  waitForSettled(app, gridLine, "room_move_view_kept");
  const auto moved = [&] { return westEnd("moved") > drawn + 0.3f; };
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (!moved() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(moved());
  ASSERT_TRUE(key(app, "ctrl+z"));
  waitFor(app, selectedMovedRoom, "room_move_undone", false);
  const auto back = std::chrono::steady_clock::now() + 30s;
  while (westEnd("undone") != drawn && std::chrono::steady_clock::now() < back)
    std::this_thread::sleep_for(100ms);
  EXPECT_EQ(westEnd("undone"), drawn);
  quit(app);
}

TEST_F(DesktopEndToEnd, TheTitleNamesTheOpenPlanAndAlertsAnswerReturnAndEscape) {
  e2e::Application app(display);
  firstLaunch(app);
  EXPECT_TRUE(waitForTitle(app, "New plan \u2014 Tessary")) << app.title();

  // A new plan named in its alert: Return is its OK, and the new plan opens.
  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "title_projects"));
  ASSERT_TRUE(click(app, 630, 668));
  waitForSettled(app, e2e::kAlertBox, "title_new_plan_alert");
  ASSERT_TRUE(app.xdotool({"type", "--delay", "40", "Loft"}));
  ASSERT_TRUE(key(app, "Return"));
  EXPECT_TRUE(waitForTitle(app, "Loft \u2014 Tessary")) << app.title();
  EXPECT_TRUE(fs::exists(app.documents() / "Loft.tsy"));

  // Renamed in the projects panel: the title follows.
  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "title_projects_again"));
  ASSERT_TRUE(click(app, 640, 40));
  // The click puts the caret where it lands: the whole name is selected and erased.
  ASSERT_TRUE(app.xdotool({"key", "ctrl+a", "BackSpace"}));
  ASSERT_TRUE(app.xdotool({"type", "--delay", "40", "Attic"}));
  ASSERT_TRUE(key(app, "Return"));
  EXPECT_TRUE(waitForTitle(app, "Attic \u2014 Tessary")) << app.title();
  EXPECT_TRUE(fs::exists(app.documents() / "Attic.tsy"));
  waitForSettled(app, e2e::kProjectsPanelOpen, "title_renamed");

  // Its deletion asked, and cancelled with Escape: the plan stays.
  ASSERT_TRUE(click(app, 734, 668));
  waitForSettled(app, e2e::kAlertBox, "title_delete_question");
  ASSERT_TRUE(key(app, "Escape"));
  waitForSettled(app, e2e::kAlertBox, "title_delete_cancelled", false);
  EXPECT_TRUE(fs::exists(app.documents() / "Attic.tsy"));
  // Deleted: no plan is open any more.
  ASSERT_TRUE(click(app, 734, 668));
  waitForSettled(app, e2e::kAlertBox, "title_delete_question_again");
  ASSERT_TRUE(click(app, 511, 417));
  EXPECT_TRUE(waitForTitle(app, "Tessary")) << app.title();
  quit(app);
}

TEST_F(DesktopEndToEnd, AMessageWithOneButtonIsClosedByReturnOrEscape) {
  e2e::Application app(display);
  firstLaunch(app);
  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "one_button_projects"));
  // The open plan renamed after a demo plan: the name is taken, and a
  // message with its one OK button says so.
  for (const char* answer : {"Return", "Escape"}) {
    SCOPED_TRACE(answer);
    ASSERT_TRUE(click(app, 640, 40));
    ASSERT_TRUE(app.xdotool({"key", "ctrl+a", "BackSpace"}));
    ASSERT_TRUE(app.xdotool({"type", "--delay", "40", "Studio"}));
    ASSERT_TRUE(key(app, "Return"));
    waitForSettled(app, e2e::kAlertBox, std::string("one_button_message_") + answer);
    ASSERT_TRUE(key(app, answer));
    waitForSettled(app, e2e::kAlertBox, std::string("one_button_message_closed_") + answer, false);
  }
  EXPECT_TRUE(fs::exists(app.documents() / "New plan.tsy"));
  quit(app);
}

TEST_F(DesktopEndToEnd, BecomingActiveAgainListsCopiedPlansAndLeavesTheEditAlone) {
  e2e::Application app(display);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitForWindow()) << app.log();
  // A first launch stays on its help page: nothing of it runs again.
  waitForSettled(app, e2e::kHelpExit, "active_first_help");
  ASSERT_NO_FATAL_FAILURE(leaveAndComeBack(app));
  waitForSettled(app, e2e::kHelpExit, "active_first_help_again");
  waitFor(app, e2e::kAlertBox, "active_no_storage_question_yet", false);
  ASSERT_TRUE(click(app, e2e::kHelpExitX, e2e::kHelpExitY));
  waitForSettled(app, e2e::kAlertBox, "active_storage_choice");
  ASSERT_TRUE(click(app, 511, 417));
  waitForSettled(app, e2e::kProjectsPanelOpen, "active_projects");
  closeProjectsPanel(app);

  // A wall drawn and selected, its bar open; another plan copied in.
  drawWall(app);
  ASSERT_TRUE(click(app, 88, 44));
  waitForSettled(app, kDrawing, "active_drawing_off", false);
  ASSERT_TRUE(click(app, 450, 400));
  waitForSettled(app, kBarHeader, "active_bar_open");
  std::error_code ec;
  fs::copy(testsupport::sourceDir() / "Resources" / "Data" / "PlanDemo" / "Kitchen.tsy",
           app.documents() / "Copied.tsy", fs::copy_options::recursive, ec);
  ASSERT_FALSE(ec) << ec.message();

  ASSERT_NO_FATAL_FAILURE(leaveAndComeBack(app));
  waitFor(app, kBarHeader, "active_bar_still_open");
  waitFor(app, kUndoEnabled, "active_undo_still_there");
  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "active_projects_again"));
  waitForSettled(app, kFifthPlan, "active_copied_plan_listed");

  // Once more with the panel open: closing it goes back to the same edit.
  ASSERT_NO_FATAL_FAILURE(leaveAndComeBack(app));
  closeProjectsPanel(app);
  expectWall(app, true, "active_wall_after_panel");
  waitFor(app, kUndoEnabled, "active_undo_after_panel");
  EXPECT_EQ(app.title(), "New plan \u2014 Tessary");
  quit(app);
  const auto plan = e2e::savedPlan(app.documents() / "New plan.tsy");
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->hwalls_size(), 1);
}

}  // namespace
