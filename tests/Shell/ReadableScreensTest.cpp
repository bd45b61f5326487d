// Every text the shell's screens and the editor's controls show, as the
// interface painter draws it on the tablet and on the phone: it keeps within
// its control and reaches a contrast of 4.5 against what lies behind it.
#include <gtest/gtest.h>

#include "Editor/Camera/CameraController.h"
#include "Editor/Tessary.h"
#include "Platform/text/TextMeasurer.h"
#include "Platform/ui/DAAlertController.h"
#include "ShellFixture.h"
#include "Shell/BrowserViewController.h"
#include "Shell/HelpPageViewController.h"
#include "Shell/OptionViewController.h"
#include "Shell/TextureBrowserViewController.h"
#include "support/ReadableText.h"

namespace {

// One device the suite runs on; its name also names the test instance and begins the name of every
// painted state.
struct Device {
  const char* name;
  ui::UserInterfaceIdiom idiom;
  ui::Rect screen;
};

// Problems gather in `problems` across all the states of a run, so a single failure at the end
// reports each unreadable text at once.
class ReadableScreensTest : public shelltest::ShellTest, public ::testing::WithParamInterface<Device> {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (HasFatalFailure()) return;
    // The text measurer goes in before any screen is laid out, so texts get their measured sizes;
    // TearDown takes it out again.
    platform::text::installTextMeasurer();
    ui::Application::shared().setUserInterfaceIdiom(GetParam().idiom);
    ui::Application::shared().setScreenBounds(GetParam().screen);
    // The painter's size is the screen's, so the whole screen is drawn for the check.
    painter.setSize(static_cast<int>(GetParam().screen.width()), static_cast<int>(GetParam().screen.height()), 1);
  }
  void TearDown() override {
    // Cleared so that tests run after this one do not keep this suite's measurer.
    ui::setTextMeasurer(nullptr);
    ShellTest::TearDown();
  }

  // What can't be read on the screen as it is now, under the state's name.
  void check(const std::string& state) {
    // Settled before painting, so the screen is judged as the last step left it.
    settle();
    paint(std::string(GetParam().name) + "_" + state);
    for (auto& problem : testsupport::unreadableTexts(painter)) {
      // The state's name goes in front, e.g. "options_page_2: …", so the report says where each
      // text failed.
      problem.text = state + ": " + problem.text;
      problems.push_back(problem);
    }
  }

  ui::Painter painter;
  std::vector<testsupport::TextProblem> problems;
};

TEST_P(ReadableScreensTest, EveryTextKeepsWithinItsControlAndStandsOutFromWhatIsBehindIt) {
  launchOnDemoPlan("Kitchen.tsy");
  check("editor");

  OptionViewController& options = *root->option_view_controller;
  // Each panel is closed again before the next opens, so every state shows one panel over the
  // editor.
  options.show_hide_menu(nullptr);
  check("options");
  options.show_page_2(*options.show_option2_button);
  check("options_page_2");
  options.hide_menu();

  BrowserViewController& browser = *root->browser_view_controller;
  browser.show_hide_menu(nullptr);
  for (int category : {0, 4, 6}) {
    browser.select_category(*browser.buttonArray[category]);
    check("furniture_" + std::to_string(category));
  }
  browser.select_category(*browser.buttonArray[BrowserViewController::k_search_category]);
  // One letter is typed and the edit is reported as the field would report it, so the search shows
  // results to check.
  browser.researchTextField->setText("a");
  browser.textFieldEdited(*browser.researchTextField);
  check("furniture_search");
  browser.hide_menu(nullptr);

  // The texture browser in the 3D view, where its button is.
  root->tessary->cameraController()->changeModeWithDuration(0.0f);
  TextureBrowserViewController& textures = *root->texture_browser_view_controller;
  textures.show_hide_menu(nullptr);
  check("textures");
  textures.hide_menu(nullptr);

  HelpPageViewController& help = *root->help_page_view_controller;
  help.openHelpMenu();
  // The help's three pages, named help_1 to help_3.
  for (int page = 0; page < 3; ++page) {
    help.pageControl->setCurrentPage(page);
    help.changePage(help.pageControl.get());
    check("help_" + std::to_string(page + 1));
  }

  DAAlertController::showAlertViewInViewController(
      nullptr, std::string("OpeningNeedsWallTitle"), std::string("OpeningNeedsWallMessage"),
      {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault, nullptr)});
  check("alert");

  // Checked once at the end, so a bad state does not stop the states after it from being checked.
  EXPECT_TRUE(problems.empty()) << testsupport::describe(problems);
}

INSTANTIATE_TEST_SUITE_P(Devices, ReadableScreensTest,
                         ::testing::Values(Device{"pad", ui::UserInterfaceIdiom::Pad, {0, 0, 1024, 768}},
                                           Device{"phone", ui::UserInterfaceIdiom::Phone, {0, 0, 568, 320}}),
                         [](const ::testing::TestParamInfo<Device>& info) { return std::string(info.param.name); });

}  // namespace
