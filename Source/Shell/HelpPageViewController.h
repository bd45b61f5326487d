#pragma once
// The help: three illustrated pages swiped through, with a page indicator.
// It covers the screen until the first start-up of the library is done,
// and leaving it then starts the loading of the plans.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ui/Controls.h"
#include "Platform/ui/Keyboard.h"
#include "Platform/ui/Label.h"
#include "Platform/ui/PageViewController.h"
#include "Platform/ui/TextField.h"

class ProjectDelegate;
class UserDefaultManager;

class HelpViewController : public ui::ViewController, public ui::KeyCommandTarget {
 public:
  static constexpr std::uint64_t k_not_found = UINT64_MAX;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void loadPage1();
  void loadPage2();
  void loadPage3();
  // The exit.
  void onTouch();
  // Return is the exit, as the page's only button.
  bool performKeyCommand(ui::KeyCommand command) override;

  std::uint64_t m_index = 0;
  std::weak_ptr<ui::PageViewController> help_page_view_controller;
  std::weak_ptr<ProjectDelegate> project_view_controller;
  // Not owned; the process-wide store when null.
  UserDefaultManager* settings = nullptr;

  std::shared_ptr<ui::ImageView> pageImage;
  std::vector<std::shared_ptr<ui::Label>> pageLabels;
  std::shared_ptr<ui::View> pageViewForText1;
  std::shared_ptr<ui::TextView> pageText1;
  std::shared_ptr<ui::Button> btnExit;

 private:
  void loadPage(int number, int labels);
  // Places the parts over the part of the page the screen shows.
  void layoutPage();
};

class HelpPageViewController : public ui::PageViewController,
                               public ui::PageViewControllerDataSource,
                               public ui::PageViewControllerDelegate {
 public:
  explicit HelpPageViewController(UserDefaultManager* settings = nullptr) : m_settings(settings) {}

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  std::shared_ptr<ui::ViewController> pageViewController_viewControllerBeforeViewController(
      ui::PageViewController&, ui::ViewController& current) override;
  std::shared_ptr<ui::ViewController> pageViewController_viewControllerAfterViewController(
      ui::PageViewController&, ui::ViewController& current) override;
  std::optional<int> presentationCountForPageViewController(ui::PageViewController&) override;
  std::optional<int> presentationIndexForPageViewController(ui::PageViewController&) override { return 0; }
  void pageViewController_didFinishAnimating(ui::PageViewController&, bool finished,
                                             const std::vector<std::shared_ptr<ui::ViewController>>& previous,
                                             bool completed) override;
  void changePage(ui::Control* sender);
  void openHelpMenu();
  // A new page for the index, made from the storyboard.
  std::shared_ptr<HelpViewController> pageAt(std::uint64_t index);

  std::vector<std::string> tab_help_pages;
  std::weak_ptr<ui::View> mainView;
  std::shared_ptr<ui::PageControl> pageControl;
  std::weak_ptr<ProjectDelegate> project_view_controller;

 private:
  UserDefaultManager& settings() const;
  // The page indicator in the middle of the top edge.
  void placePageControl();
  UserDefaultManager* m_settings;
};
