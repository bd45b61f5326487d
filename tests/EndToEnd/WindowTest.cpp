// The real `tessary` on a virtual display: it opens its window, draws, takes
// real X input, and on closing (or a termination signal) saves the plan and
// exits cleanly. Screenshots of failures are kept in the build folder.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "EndToEnd/SessionTest.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Serialization/Codec.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Rgb {
  std::uint8_t r, g, b;
};
// The main screen's buttons and the plan grid's metre lines.
constexpr Rgb k_button{51, 56, 66};
constexpr Rgb k_grid{107, 143, 184};

class EndToEnd : public e2e::SessionTest {
 protected:

  // On failure (or with TESSARY_E2E_KEEP set) the screenshot stays for a
  // person to look at.
  void keepOnFailure(const e2e::Application& app, const platform::Image& shot, const std::string& name) {
    if (!shot.valid()) return;
    if (HasFailure()) {
      ADD_FAILURE() << "screenshot kept in " << app.keep(shot, name).string() << "\nlog:\n" << app.log();
    } else if (std::getenv("TESSARY_E2E_KEEP")) {
      std::printf("screenshot kept in %s\n", app.keep(shot, name).string().c_str());
    }
  }
};

TEST_F(EndToEnd, OpensItsWindowDrawsAndSavesThePlanWhenClosed) {
  e2e::Application app(display);
  firstLaunch(app);
  const e2e::Geometry g = app.geometry();
  EXPECT_EQ(g.width, 1024);
  EXPECT_EQ(g.height, 768);
  // The plan's grid, and the main screen's wall-drawing button at the top
  // left over it, beside the strip of the hidden projects panel.
  const platform::Image shot = app.screenshotWhen([](const platform::Image& image) {
    return e2e::countNear(image, 56, 12, 64, 64, k_button.r, k_button.g, k_button.b, 12) > 2000;
  });
  EXPECT_GT(e2e::countNear(shot, 56, 12, 64, 64, k_button.r, k_button.g, k_button.b, 12), 2000) << "the button";
  EXPECT_GT(e2e::countNear(shot, 100, 100, 800, 560, k_grid.r, k_grid.g, k_grid.b, 24), 2000) << "the grid";
  keepOnFailure(app, shot, "window_first_frame");

  // Real input reaches it without harm.
  EXPECT_TRUE(app.drag(300, 300, 500, 350));
  EXPECT_TRUE(app.xdotool({"click", "1"}));

  ASSERT_TRUE(app.close());
  const auto status = app.waitForExit(30s);
  ASSERT_TRUE(status.has_value()) << "still running after the close request\n" << app.log();
  EXPECT_EQ(*status, 0) << app.log();

  // The plan is on disk and remembered.
  const fs::path package = app.documents() / "New plan.tsy";
  EXPECT_TRUE(e2e::savedPlan(package).has_value()) << package;
  EXPECT_NE(testsupport::readFile(app.settingsFile()).find("New plan.tsy"), std::string::npos);
}

TEST_F(EndToEnd, ATerminationSignalEndsItCleanlyWithTheSettingsWritten) {
  e2e::Application app(display);
  ASSERT_TRUE(app.start({"--phone"}));
  ASSERT_TRUE(app.waitForWindow()) << app.log();
  const e2e::Geometry g = app.geometry();
  EXPECT_EQ(g.width, 568);
  EXPECT_EQ(g.height, 320);
  app.process().signal(SIGTERM);
  const auto status = app.waitForExit(30s);
  ASSERT_TRUE(status.has_value()) << app.log();
  EXPECT_EQ(*status, 0) << app.log();
  EXPECT_NE(testsupport::readFile(app.settingsFile()).find("userPadOnOffChoice"), std::string::npos);
}

TEST(EndToEndCommandLine, WithoutADisplayItSaysHowToRunIt) {
  const auto out = e2e::run({"sh", "-c", std::string("\"") + TESSARY_EXECUTABLE + "\" 2>&1; echo status=$?"}, 20s,
                            {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
  ASSERT_TRUE(out.has_value());
  EXPECT_NE(out->find("xvfb-run"), std::string::npos) << *out;
  EXPECT_NE(out->find("status=2"), std::string::npos) << *out;
  // One line, then the status.
  EXPECT_EQ(out->find('\n'), out->rfind('\n', out->find("status=") - 1)) << *out;
}

TEST(EndToEndCommandLine, HelpListsTheOptions) {
  const auto out = e2e::run({TESSARY_EXECUTABLE, "--help"}, 20s);
  ASSERT_TRUE(out.has_value());
  EXPECT_NE(out->find("--phone"), std::string::npos) << *out;
  EXPECT_FALSE(e2e::run({TESSARY_EXECUTABLE, "--no-such-option"}, 20s).has_value());
}

}  // namespace
