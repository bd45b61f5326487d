// Every screen follows the window's size: the options at the right edge,
// the browsers along the bottom, the help over the whole window, an alert in
// its middle, the touch pad in its corner.
#include <gtest/gtest.h>

#include "Editor/Main/MainViewController.h"
#include "Editor/TouchPad/TouchPadViewController.h"
#include "Platform/ui/AlertController.h"
#include "Platform/ui/DAAlertController.h"
#include "ShellFixture.h"
#include "Shell/BrowserViewController.h"
#include "Shell/HelpPageViewController.h"
#include "Shell/OptionViewController.h"
#include "Shell/TextureBrowserViewController.h"

namespace {

struct Sizes {
  const char* name;
  ui::UserInterfaceIdiom idiom;
  ui::Size start;
  std::vector<ui::Size> resized;
};

class ScreenSizeTest : public shelltest::ShellTest, public ::testing::WithParamInterface<Sizes> {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (HasFatalFailure()) return;
    ui::Application::shared().setUserInterfaceIdiom(GetParam().idiom);
    ui::Application::shared().setScreenBounds({{0, 0}, GetParam().start});
  }

  void resize(ui::Size size) {
    ui::Application::shared().setScreenBounds({{0, 0}, size});
    ui::Application::shared().layoutIfNeeded();
    root->viewDidResize();
    settle();
  }

  static ui::Rect onScreen(const ui::View& v) { return v.convertRectToView(v.bounds(), nullptr); }
};

TEST_P(ScreenSizeTest, EveryScreenFollowsTheWindow) {
  launchOnDemoPlan("Kitchen.tsy");
  OptionViewController& options = *root->option_view_controller;
  BrowserViewController& browser = *root->browser_view_controller;
  TextureBrowserViewController& textures = *root->texture_browser_view_controller;
  HelpPageViewController& help = *root->help_page_view_controller;
  browser.show_hide_menu(nullptr);
  help.openHelpMenu();
  DAAlertController::showAlertViewInViewController(
      nullptr, std::string("OpeningNeedsWallTitle"), std::string("OpeningNeedsWallMessage"),
      {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault, nullptr)});
  settle();

  for (const ui::Size size : GetParam().resized) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    resize(size);
    EXPECT_EQ(root->view()->bounds().size, size);
    EXPECT_EQ(root->main_view_controller->view()->bounds().size, size);

    // The closed options show their tab at the right edge; the panel spans
    // the height, its pages as high as they may be.
    const ui::Rect tab = onScreen(*options.show_hide_button);
    EXPECT_DOUBLE_EQ(tab.maxX(), size.width);
    EXPECT_LE(tab.maxY(), size.height);
    EXPECT_DOUBLE_EQ(options.view()->frame().height(), size.height);
    EXPECT_DOUBLE_EQ(options.optionBookView->frame().height(),
                     std::min(OptionViewController::k_page_height, size.height));

    // The shown catalogue along the bottom, the hidden texture browser just
    // below it; both as wide as the window.
    EXPECT_EQ(browser.view()->frame().width(), size.width);
    EXPECT_DOUBLE_EQ(browser.view()->frame().maxY(), size.height);
    EXPECT_EQ(textures.view()->frame().width(), size.width);
    EXPECT_DOUBLE_EQ(textures.view()->frame().minY(), size.height);

    // The help over the whole window, its exit and its dots on screen.
    EXPECT_EQ(help.view()->frame().width(), size.width);
    EXPECT_GE(help.view()->frame().height(), size.height);
    ASSERT_FALSE(help.viewControllers().empty());
    auto* page = dynamic_cast<HelpViewController*>(help.viewControllers().front().get());
    ASSERT_NE(page, nullptr);
    const ui::Rect exit = onScreen(*page->btnExit);
    EXPECT_TRUE(ui::Rect({0, 0}, size).contains(exit.origin));
    EXPECT_LE(exit.maxX(), size.width);
    EXPECT_LE(exit.maxY(), size.height);
    EXPECT_NEAR(onScreen(*help.pageControl).midX(), size.width / 2, 2);
    for (const auto& label : page->pageLabels) {
      if (label->isHidden()) continue;
      EXPECT_LE(onScreen(*label).maxX(), size.width);
      EXPECT_LE(onScreen(*label).maxY(), size.height);
    }

    // The alert in the middle of its overlay, which covers the window.
    auto alert = ui::Application::shared().topAlert();
    ASSERT_NE(alert, nullptr);
    const ui::Window* overlay = alert->view()->window();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->frame().size, size);
    ASSERT_FALSE(alert->view()->subviews().empty());
    const ui::Rect card = onScreen(*alert->view()->subviews().back());
    EXPECT_NEAR(card.midX(), size.width / 2, 1);
    EXPECT_NEAR(card.midY(), size.height / 2, 1);

    // The touch pad where the main screen keeps its place.
    EXPECT_EQ(onScreen(*root->touch_pad_view_controller->view()), onScreen(*root->main_view_controller->touchPadView()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ScreenSizeTest,
    ::testing::Values(Sizes{"pad", ui::UserInterfaceIdiom::Pad, {1024, 768}, {{1280, 900}, {800, 600}}},
                      Sizes{"phone", ui::UserInterfaceIdiom::Phone, {568, 320}, {{800, 450}, {568, 320}}}),
    [](const ::testing::TestParamInfo<Sizes>& info) { return std::string(info.param.name); });

}  // namespace
