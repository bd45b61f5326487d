// The browsers' panels as the tablet and the phone lay them out: the strip's
// ends beyond its resting range, the foreground over the strip, the search
// tab, tabs that fit the width, and all of it again when the width changes.
#include <gtest/gtest.h>

#include "Editor/Main/MainViewController.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Editor/Tessary.h"
#include "Platform/ui/Window.h"
#include "ShellFixture.h"
#include "Shell/BrowserViewController.h"
#include "Shell/TextureBrowserViewController.h"

namespace {

struct Device {
  const char* name;
  ui::UserInterfaceIdiom idiom;
  ui::Rect screen;
  double restingHeader;         // what shows of the header at rest
  ui::EdgeInsets foregroundCaps;
  ui::EdgeInsets searchCaps;
};

class BrowserLayoutTest : public shelltest::ShellTest, public ::testing::WithParamInterface<Device> {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (HasFatalFailure()) return;
    ui::Application::shared().setUserInterfaceIdiom(GetParam().idiom);
    ui::Application::shared().setScreenBounds(GetParam().screen);
    launchOnDemoPlan("Kitchen.tsy");
  }

  // The window as the desktop resizes it.
  void resize(double width, double height) {
    ui::Application::shared().setScreenBounds({0, 0, width, height});
    ui::Application::shared().layoutIfNeeded();
    root->viewDidResize();
    settle();
  }

  // The strip's ends and the foreground for the strip's width now; the
  // strip scrolled by `scrolled` from its rest.
  void expectStripLaidOut(BrowserPanel& panel, double scrolled = 0) {
    ui::CollectionView& strip = *panel.collectionView;
    const double w = strip.bounds().width();
    EXPECT_DOUBLE_EQ(w, panel.view()->bounds().width());
    EXPECT_EQ(strip.contentInset(), (ui::EdgeInsets{0, GetParam().restingHeader - w, 0, -2 * w}));
    EXPECT_DOUBLE_EQ(strip.layout().headerReferenceSize.width, w);
    EXPECT_DOUBLE_EQ(strip.layout().footerReferenceSize.width, 2 * w);
    // At rest only the header's first points show; the footer lies beyond.
    EXPECT_DOUBLE_EQ(strip.minimumContentOffset().x, w - GetParam().restingHeader);
    EXPECT_DOUBLE_EQ(strip.contentOffset().x, strip.minimumContentOffset().x + scrolled);
    for (auto [kind, width] : {std::pair{ui::CollectionElementKindSectionHeader, w},
                               std::pair{ui::CollectionElementKindSectionFooter, 2 * w}}) {
      SCOPED_TRACE(kind);
      auto end = strip.supplementaryView(kind, 0);
      ASSERT_NE(end, nullptr);
      EXPECT_DOUBLE_EQ(end->frame().width(), width);
      ASSERT_FALSE(end->subviews().empty());
      auto* background = dynamic_cast<ui::ImageView*>(end->subviews().front().get());
      ASSERT_NE(background, nullptr);
      EXPECT_EQ(background->image().name(), "OB_TEX_cellule");
      EXPECT_DOUBLE_EQ(background->frame().width(), width);
    }
    const ui::Rect s = strip.frame();
    const bool phone = GetParam().idiom == ui::UserInterfaceIdiom::Phone;
    EXPECT_EQ(panel.foregroundView->frame(),
              phone ? ui::Rect(s.x(), s.y() - 5, s.width(), s.height() + 5) : s.insetBy(-5, -5));
    EXPECT_EQ(panel.foregroundView->image().capInsets(), GetParam().foregroundCaps);
    // The tabs fit the panel's width.
    for (const auto& tab : panel.buttonArray) {
      const ui::Rect f = tab->convertRectToView(tab->bounds(), panel.view().get());
      EXPECT_GE(f.minX(), 0);
      EXPECT_LE(f.maxX(), panel.view()->bounds().width());
    }
  }

  void expectSearchTab(BrowserViewController& browser) {
    ASSERT_NE(browser.searchTabView, nullptr);
    auto* background = dynamic_cast<ui::ImageView*>(browser.searchTabView->subviews().front().get());
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->image().name(), "OB_TEX_search_background");
    EXPECT_EQ(background->image().capInsets(), GetParam().searchCaps);
    EXPECT_NEAR(background->frame().width(), browser.searchTabView->bounds().width(), 1e-6);
    EXPECT_NEAR(background->frame().height(), browser.searchTabView->bounds().height(), 1e-6);
    // The search button and the field side by side on it, the field last.
    const auto& search = browser.buttonArray[BrowserViewController::k_search_category];
    EXPECT_EQ(search->superview(), browser.searchTabView.get());
    EXPECT_EQ(browser.searchTabView->subviews().back(), browser.researchTextField);
    EXPECT_TRUE(browser.searchTabView->bounds().contains(browser.researchTextField->frame().center()));
    EXPECT_LE(search->frame().maxX(), browser.researchTextField->frame().minX());
    EXPECT_GE(browser.researchTextField->frame().width(), 80);
    EXPECT_LE(browser.searchTabView->frame().maxX(), browser.view()->bounds().width());
  }
};

TEST_P(BrowserLayoutTest, TheStripsEndsLieBeyondItsRestingRangeWhateverTheWidth) {
  BrowserViewController& browser = *root->browser_view_controller;
  TextureBrowserViewController& textures = *root->texture_browser_view_controller;
  const bool phone = GetParam().idiom == ui::UserInterfaceIdiom::Phone;
  EXPECT_EQ(dynamic_cast<iPhoneBrowserViewController*>(&browser) != nullptr, phone);
  EXPECT_EQ(dynamic_cast<iPhoneTextureBrowserViewController*>(&textures) != nullptr, phone);
  browser.show_hide_menu(nullptr);
  settle();
  for (BrowserPanel* panel : std::initializer_list<BrowserPanel*>{&browser, &textures}) {
    SCOPED_TRACE(panel == &browser ? "furniture" : "textures");
    expectStripLaidOut(*panel);
  }
  expectSearchTab(browser);

  // A scrolled category keeps its place across a change of width.
  ui::CollectionView& strip = *browser.collectionView;
  strip.setContentOffset({strip.minimumContentOffset().x + 50, 0}, false);
  const double first = strip.convertPointToView(strip.frameForItem({0, 0}).origin, nullptr).x;
  for (ui::Size size : {ui::Size{GetParam().screen.width() + 256, GetParam().screen.height() + 132},
                        ui::Size{GetParam().screen.width() - 100, GetParam().screen.height()}}) {
    SCOPED_TRACE(size.width);
    resize(size.width, size.height);
    for (BrowserPanel* panel : std::initializer_list<BrowserPanel*>{&browser, &textures}) {
      SCOPED_TRACE(panel == &browser ? "furniture" : "textures");
      // The shown panel stays at the bottom, the hidden one just below it.
      const ui::Rect frame = panel->view()->frame();
      EXPECT_DOUBLE_EQ(frame.maxY() - (panel->shouldShowMenu() ? frame.height() : 0), size.height);
      expectStripLaidOut(*panel, panel == &browser ? 50 : 0);
    }
    expectSearchTab(browser);
  }
  EXPECT_DOUBLE_EQ(strip.convertPointToView(strip.frameForItem({0, 0}).origin, nullptr).x, first);
}

TEST_P(BrowserLayoutTest, HidingTheTextureBrowserResetsTheInteractionAsShowingDoes) {
  PresentationModel& presenter = *root->tessary->getPresentationModel();
  TextureBrowserViewController& textures = *root->texture_browser_view_controller;
  BrowserViewController& browser = *root->browser_view_controller;
  struct Step {
    BrowserPanel& panel;
    bool resets;
  };
  // Each toggle in the middle of a point move (a mode entered without
  // closing the menus): showing either panel leaves it, hiding the texture
  // browser too, hiding the catalogue not.
  for (const Step& step : {Step{textures, true}, Step{textures, true}, Step{browser, true}, Step{browser, false}}) {
    presenter.start_point_move();
    ASSERT_TRUE(presenter.is_point_move());
    step.panel.show_hide_menu(nullptr);
    settle();
    EXPECT_EQ(presenter.is_point_move(), !step.resets);
  }
  presenter.reset_interaction();
}

INSTANTIATE_TEST_SUITE_P(Devices, BrowserLayoutTest,
                         ::testing::Values(Device{"pad", ui::UserInterfaceIdiom::Pad, {0, 0, 1024, 768}, 3, {10, 10, 10, 10},
                                                  {14, 24, 0, 14}},
                                           Device{"phone", ui::UserInterfaceIdiom::Phone, {0, 0, 568, 320}, 0, {9, 0, 4, 0},
                                                  {0, 15, 0, 0}}),
                         [](const ::testing::TestParamInfo<Device>& info) { return std::string(info.param.name); });

}  // namespace
