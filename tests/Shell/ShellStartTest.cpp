// The interface as the application builds it: the menus stacked over the
// plan view in their order, wired to one another, and the first launch.
#include <gtest/gtest.h>

#include "Editor/Context/ContextViewController.h"
#include "Editor/Main/MainViewController.h"
#include "Editor/Tessary.h"
#include "Editor/TouchPad/TouchPadViewController.h"
#include "Library/DebugPDFViewController.h"
#include "Library/ProjectViewController.h"
#include "Library/iPhoneProjectViewController.h"
#include "Platform/settings/UserDefaultManager.h"
#include "ShellFixture.h"
#include "Scene/PdfTestTools.h"
#include "Shell/BrowserViewController.h"
#include "Shell/HelpPageViewController.h"
#include "Shell/OptionViewController.h"
#include "Shell/TextureBrowserViewController.h"

namespace {

using shelltest::ShellTest;

TEST_F(ShellTest, TheMenusAreStackedInTheirOrderAndOnlyTheFirstLaunchShowsTheHelp) {
  launch();
  // The browsers' floating views lie over everything; the screens in order.
  std::vector<std::shared_ptr<ui::View>> views;
  for (const auto& v : root->view()->subviews())
    if (v != root->browser_view_controller->draggableView && v != root->texture_browser_view_controller->draggableView)
      views.push_back(v);
  const std::vector<ui::View*> expected = {
      root->main_view_controller->view().get(),     root->option_view_controller->view().get(),
      root->touch_pad_view_controller->view().get(), root->browser_view_controller->view().get(),
      root->texture_browser_view_controller->view().get(), root->project_view_controller->view().get(),
      root->context_view_controller->view().get(),  root->help_page_view_controller->view().get(),
      root->debug_PDF_view_controller->view().get()};
  ASSERT_EQ(views.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(views[i].get(), expected[i]) << i;
  EXPECT_TRUE(root->browser_view_controller->view()->isHidden());
  EXPECT_TRUE(root->context_view_controller->view()->isHidden());
  EXPECT_FALSE(root->help_page_view_controller->view()->isHidden());
  EXPECT_EQ(delegate->projectDelegate().get(), static_cast<ProjectDelegate*>(root->project_view_controller.get()));
  const platform::Image shot = paint("first_launch");
  // The help's page dots: the current one blue, the others grey.
  auto colour_at = [&](ui::Point local) {
    const ui::Point p = root->help_page_view_controller->pageControl->convertPointToView(local, nullptr);
    const std::uint8_t* px =
        &shot.pixels[(static_cast<std::size_t>(p.y) * shot.width + static_cast<std::size_t>(p.x)) * 4];
    return std::vector<int>{px[0], px[1], px[2]};
  };
  const ui::Rect dots = root->help_page_view_controller->pageControl->bounds();
  const std::vector<int> current = colour_at({dots.midX() - 16, dots.midY()});
  const std::vector<int> other = colour_at({dots.midX(), dots.midY()});
  const std::vector<int> blue{58, 178, 212}, grey{128, 128, 128};
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(current[c], blue[c], 12) << c;
    EXPECT_NEAR(other[c], grey[c], 12) << c;
  }
  // The text bubble is stretched from a small picture: below its top corner
  // it is plain white right down to its bottom edge, with no smeared tail
  // (its text is one line at the top).
  ASSERT_FALSE(root->help_page_view_controller->viewControllers().empty());
  auto page = std::dynamic_pointer_cast<HelpViewController>(root->help_page_view_controller->viewControllers()[0]);
  ASSERT_NE(page, nullptr);
  const ui::Rect bubble = page->pageViewForText1->convertRectToView(page->pageViewForText1->bounds(), nullptr);
  int smeared = 0;
  for (int y = static_cast<int>(bubble.minY() + bubble.height() / 2); y < static_cast<int>(bubble.maxY()); ++y)
    for (int x = static_cast<int>(bubble.minX()) + 2; x < static_cast<int>(bubble.maxX()) - 2; ++x) {
      const std::uint8_t* px = &shot.pixels[(static_cast<std::size_t>(y) * shot.width + static_cast<std::size_t>(x)) * 4];
      if (px[0] < 250 || px[1] < 250 || px[2] < 250) ++smeared;
    }
  EXPECT_EQ(smeared, 0);
}

TEST_F(ShellTest, TheOptionSwitchesWearTheApplicationsLook) {
  launchOnDemoPlan("Kitchen.tsy");
  OptionViewController& options = *root->option_view_controller;
  ASSERT_NE(options.furnishingMagnetSwitch, nullptr);
  for (const auto& s : {options.furnishingMagnetSwitch, options.wallMagnetSwitch, options.cotationsSwitch,
                        options.roomsNameSwitch, options.padOnOffSwitch}) {
    EXPECT_EQ(s->look().track.name(), "GUI_SW_track");
    EXPECT_EQ(s->look().trackMask.name(), "GUI_SW_mask");
    EXPECT_EQ(s->look().thumb.name(), "GUI_SW_thumb_EN");
  }
  // The unit switch has its own track with the rest of the look.
  EXPECT_EQ(options.unitSwitch->look().track.name(), "GUI_SW_track_meter_inch");
  EXPECT_EQ(options.unitSwitch->look().overlay.name(), "GUI_SW_overlay");
  EXPECT_EQ(options.unitSwitch->look().thumbHighlighted.name(), "GUI_SW_thumb_PRSD");

  // Drawn: an on switch shows the blue of its track's left part and the
  // light thumb 4 points in from its right end.
  options.show_hide_menu(nullptr);
  settle();
  const platform::Image shot = paint("option_switches");
  ui::Switch& on = *options.furnishingMagnetSwitch;
  ASSERT_TRUE(on.isOn());
  auto colour_at = [&](ui::Point local) {
    const ui::Point p = on.convertPointToView(local, nullptr);
    const std::uint8_t* px = &shot.pixels[(static_cast<std::size_t>(p.y) * shot.width + static_cast<std::size_t>(p.x)) * 4];
    return std::vector<int>{px[0], px[1], px[2]};
  };
  const ui::Rect b = on.bounds();
  const std::vector<int> track = colour_at({b.width() * 0.08, b.midY()});
  const std::vector<int> thumb = colour_at({b.width() - 4 - (b.height() - 8) / 2, b.midY()});
  const std::vector<int> blue{61, 140, 209}, light{245, 245, 242};
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(track[c], blue[c], 14) << c;
    EXPECT_NEAR(thumb[c], light[c], 14) << c;
  }
}

TEST_F(ShellTest, OnAPhoneTheProjectsListAndThePlanDetailWearTheNavigationBarLook) {
  ui::Application::shared().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
  ui::Application::shared().setScreenBounds({0, 0, 568, 320});
  launchOnDemoPlan("Kitchen.tsy");
  auto& projects = dynamic_cast<iPhoneProjectViewController&>(*root->project_view_controller);
  projects.show_hide_menu();
  settle();
  ASSERT_FALSE(projects.shouldShowMenu()) << "the list is open";
  const auto bar = projects.getNavigationController()->navigationBar();
  const ui::Image header = ui::Image::named("MP_header").resizableImageWithCapInsets({0, 27, 0, 27});
  // The bar's ground: the header image over the whole bar, on no colour.
  auto worn = [&] {
    int headers = 0;
    for (const auto& v : bar->subviews())
      if (auto image = std::dynamic_pointer_cast<ui::ImageView>(v); image && image->image().name() == "MP_header") {
        ++headers;
        EXPECT_EQ(image->image(), header);
        EXPECT_EQ(image->frame(), bar->bounds());
      }
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(bar->backgroundColor().a, 0) << "a clear bar";
  };
  {
    SCOPED_TRACE("the list");
    worn();
  }
  projects.showPlanDetail(0);
  settle();
  ASSERT_TRUE(projects.detail());
  {
    SCOPED_TRACE("the detail");
    worn();
  }
  // The detail leaves bars that come on screen later plain.
  EXPECT_TRUE(ui::NavigationBar::appearance().backgroundImage.empty());
  EXPECT_EQ(ui::NavigationBar::appearance().backgroundColor->a, 0);
  // Drawn: the header's blue across the bar, between its buttons.
  const platform::Image shot = paint("phone_detail_bar");
  const ui::Point middle = bar->convertPointToView({bar->bounds().midX() + 120, 4}, nullptr);
  const std::uint8_t* px =
      &shot.pixels[(static_cast<std::size_t>(middle.y) * shot.width + static_cast<std::size_t>(middle.x)) * 4];
  EXPECT_GT(px[2], px[0] + 60) << "blue, not the screen's paper";
}

TEST_F(ShellTest, ALaterLaunchListsTheLibraryAndClosingTheProjectsPanelOpensTheSelectedPlan) {
  UserDefaultManager& store = UserDefaultManager::sharedInstance();
  store.setBool(true, settings::kFirstTimeLaunch);
  store.setObject(platform::PlistValue("NO"), settings::kUseICloudStorage);
  copyDemoPlan("Kitchen.tsy");
  launch();
  EXPECT_TRUE(root->help_page_view_controller->view()->isHidden());
  delegate->applicationDidBecomeActive();
  settle();
  ProjectViewController& project = *root->project_view_controller;
  // Nothing is loaded yet: the panel is open on the selected plan.
  EXPECT_FALSE(project.shouldShowMenu());
  ASSERT_GE(project.selectedPlan(), 0);
  paint("projects_panel");
  project.show_hide_menu();
  settle();
  EXPECT_EQ(project.loadedPlan(), project.selectedPlan());
  EXPECT_TRUE(project.shouldShowMenu());
  paint("plan_opened");
}

TEST_F(ShellTest, ThePdfOfAPlanHasItsDrawingUnderTheTitle) {
  launchOnDemoPlan("Kitchen.tsy");
  const std::string path = root->project_view_controller->exportPDF(false);
  ASSERT_FALSE(path.empty());
  const std::string text = pdftest::run("pdftotext -layout '" + path + "' -");
  EXPECT_NE(text.find("Kitchen"), std::string::npos) << text;
  // The renderer drew on the same page: the scale bar, the room, the lengths.
  EXPECT_NE(text.find("1.0 m"), std::string::npos) << text;
  EXPECT_NE(text.find("Room 1"), std::string::npos) << text;
  EXPECT_NE(text.find("3.75"), std::string::npos) << text;
}

TEST_F(ShellTest, APlansLongNameFitsItsPdfPageFromItsFirstWord) {
  // 200 characters of numbered words, each to be found on the page.
  std::vector<std::string> words;
  std::string name;
  for (int i = 1; name.size() + 8 <= 200; ++i) {
    char word[16];
    std::snprintf(word, sizeof word, "Plan%03d", i);
    words.push_back(word);
    name += (name.empty() ? "" : " ") + words.back();
  }
  words.back() += std::string(200 - name.size(), 'x');
  name += std::string(200 - name.size(), 'x');
  copyDemoPlan("Kitchen.tsy");
  std::filesystem::rename(documents() / "Kitchen.tsy", documents() / (name + ".tsy"));
  UserDefaultManager& store = UserDefaultManager::sharedInstance();
  store.setBool(true, settings::kFirstTimeLaunch);
  store.setObject(platform::PlistValue("NO"), settings::kUseICloudStorage);
  launch();
  delegate->applicationDidBecomeActive();
  settle();
  root->project_view_controller->show_hide_menu();
  settle();

  const std::string path = root->project_view_controller->exportPDF(false);
  ASSERT_FALSE(path.empty());
  const auto boxes = pdftest::words(path);
  for (const std::string& word : words) {
    const auto it = boxes.find(word);
    ASSERT_NE(it, boxes.end()) << word << " is not on the page";
    const pdftest::Box& box = it->second;
    EXPECT_GE(box.x_min, 0) << word;
    EXPECT_LE(box.x_max, 612) << word;
    EXPECT_GE(box.y_min, 0) << word;
    EXPECT_LE(box.y_max, 40) << word << " crosses the rule under the title";
  }
  // The plan is still drawn under it.
  EXPECT_NE(pdftest::run("pdftotext -layout '" + path + "' -").find("1.0 m"), std::string::npos);
}

}  // namespace
