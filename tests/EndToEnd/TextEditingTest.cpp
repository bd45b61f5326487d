// Mending typed text in the real application: in the projects panel a click
// in the plan's name places the caret, Home takes it to the start and what
// is typed goes in there; the description's default text is selected whole
// with Ctrl+A and replaced, and the plan keeps the new one. Escape gives a
// name back as it was; a click on New while a name is typed opens New's
// question at once. A room's name typed shows its caret in the room's
// label, where a click places it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "EndToEnd/SessionTest.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TextEditingEndToEnd = e2e::SessionTest;

// The caret's blue in the panel's name field, at the start of the name.
const e2e::Region kCaretAtNameStart{580, 26, 12, 30, 0, 122, 255, 40, 20};

// Waits for a plan of that file to be saved.
bool saved(const fs::path& package) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(package) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
  return fs::exists(package);
}

}  // namespace

TEST_F(TextEditingEndToEnd, ThePlansNameAndDescriptionAreMendedAtTheCaret) {
  e2e::Application app(display);
  firstLaunch(app);
  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "text_projects"));

  // In the middle of "New plan": the caret goes there, Home takes it to the
  // start, where the typed words go.
  ASSERT_TRUE(click(app, 640, 40));
  ASSERT_TRUE(app.xdotool({"key", "--delay", "60", "Home"}));
  waitFor(app, kCaretAtNameStart, "text_caret_at_name_start");
  ASSERT_TRUE(app.xdotool({"type", "--delay", "60", "Our "}));
  ASSERT_TRUE(app.xdotool({"key", "--delay", "60", "Return"}));
  const fs::path renamed = app.documents() / "Our New plan.tsy";
  ASSERT_TRUE(saved(renamed)) << app.log();
  app.screenshotWhenSettled([](const platform::Image&) { return true; });
  const auto deadline = std::chrono::steady_clock::now() + 30s;

  // The description: all of its default text selected and written over;
  // a click outside ends the editing and the plan keeps it.
  ASSERT_TRUE(click(app, 700, 545));
  ASSERT_TRUE(app.xdotool({"key", "--delay", "60", "ctrl+a"}));
  ASSERT_TRUE(app.xdotool({"type", "--delay", "60", "Sunny flat"}));
  app.keep(app.screenshot(), "text_description_typed");
  ASSERT_TRUE(click(app, 730, 180));
  std::string metadata;
  while (std::chrono::steady_clock::now() < deadline + 30s) {
    metadata = testsupport::readFile(renamed / "plan.metadata");
    if (metadata.find("Sunny flat") != std::string::npos) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_NE(metadata.find("Sunny flat"), std::string::npos);
  EXPECT_EQ(metadata.find("Plan description"), std::string::npos) << "replaced whole";
  quit(app);
}

TEST_F(TextEditingEndToEnd, EscapeGivesThePlansNameBackAndOneClickOnNewEndsTheTypingAndAsksForANewPlan) {
  e2e::Application app(display);
  firstLaunch(app);
  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "escape_projects"));
  const std::string w = std::to_string(app.window());

  // Typed, then given up: the next typing starts again from "New plan".
  ASSERT_TRUE(click(app, 640, 40));
  ASSERT_TRUE(app.xdotool({"key", "--window", w, "--delay", "60", "End"}));
  ASSERT_TRUE(app.xdotool({"type", "--window", w, "--delay", "60", "Kitchen"}));
  ASSERT_TRUE(app.xdotool({"key", "--window", w, "--delay", "60", "Escape"}));
  ASSERT_TRUE(click(app, 640, 40));
  ASSERT_TRUE(app.xdotool({"key", "--window", w, "--delay", "60", "End"}));
  ASSERT_TRUE(app.xdotool({"type", "--window", w, "--delay", "60", "2"}));
  ASSERT_TRUE(app.xdotool({"key", "--window", w, "--delay", "60", "Return"}));
  EXPECT_TRUE(saved(app.documents() / "New plan2.tsy")) << app.log();
  EXPECT_FALSE(fs::exists(app.documents() / "New planKitchen2.tsy"));
  app.screenshotWhenSettled([](const platform::Image&) { return true; });

  // A name being typed, then one click on New: its question comes up, and
  // the name typed next makes the new plan.
  ASSERT_TRUE(click(app, 640, 40));
  ASSERT_TRUE(app.xdotool({"type", "--window", w, "--delay", "60", "Loft"}));
  ASSERT_TRUE(click(app, 624, 669));
  waitForSettled(app, e2e::kAlertBox, "new_plan_question");
  ASSERT_TRUE(app.xdotool({"type", "--window", w, "--delay", "60", "Garden"}));
  ASSERT_TRUE(app.xdotool({"key", "--window", w, "--delay", "60", "Return"}));
  EXPECT_TRUE(saved(app.documents() / "Garden.tsy")) << app.log();
  quit(app);
}

TEST_F(TextEditingEndToEnd, ARoomsNameTypedShowsItsCaretInTheLabelWhereAClickPlacesIt) {
  // The room drawn from (250, 250) to (650, 500): its bar's Rename row, and
  // the caret's blue at either end of its label "Room 1".
  const e2e::Region barHeader{690, 528, 140, 28, 57, 104, 167, 30, 1500};
  const e2e::Region caretAtEnd{506, 352, 16, 44, 0, 122, 255, 40, 30};
  const e2e::Region caretAtStart{378, 352, 16, 44, 0, 122, 255, 40, 30};
  e2e::Application app(display);
  firstLaunch(app);
  ASSERT_TRUE(click(app, 88, 44));
  waitForSettled(app, e2e::kDrawing, "room_name_drawing");
  const int corners[][2] = {{250, 250}, {650, 250}, {650, 500}, {250, 500}, {250, 250}};
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(app.drag(corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1], 12));
  ASSERT_TRUE(click(app, 88, 44));
  waitForSettled(app, e2e::kDrawing, "room_name_drawing_left", false);
  ASSERT_TRUE(clickUntil(app, 450, 440, barHeader, "room_bar"));
  ASSERT_TRUE(click(app, 760, 631));
  // The camera brings the room's label where it is typed, and stops.
  waitForSettled(app, caretAtEnd, "room_name_caret_at_end");

  // A click at the label's start: the caret goes there, typing goes on.
  ASSERT_TRUE(click(app, 392, 372));
  waitForSettled(app, caretAtStart, "room_name_caret_at_start");
  const std::string w = std::to_string(app.window());
  ASSERT_TRUE(app.xdotool({"type", "--window", w, "--delay", "60", "X"}));
  ASSERT_TRUE(app.xdotool({"key", "--window", w, "--delay", "60", "Return"}));
  const fs::path package = app.documents() / "New plan.tsy";
  std::string name;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (name != "XRoom 1" && std::chrono::steady_clock::now() < deadline) {
    const auto plan = e2e::savedPlan(package);
    if (plan && plan->hrooms_size() == 1) name = plan->hrooms(0).name();
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(name, "XRoom 1");
  quit(app);
}
