// Mending typed text in the real application: in the projects panel a click
// in the plan's name places the caret, Home takes it to the start and what
// is typed goes in there; the description's default text is selected whole
// with Ctrl+A and replaced, and the plan keeps the new one.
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
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!fs::exists(renamed) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(fs::exists(renamed)) << app.log();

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
