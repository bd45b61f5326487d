#pragma once
// The projects screen on a phone: a menu that slides in from the left with
// a list of plans in a navigation controller; a row opens its plan, its
// disclosure button pushes the plan's detail, a swipe deletes it.
#include <memory>

#include "Library/ProjectCells.h"
#include "Library/ProjectViewController.h"
#include "Platform/ui/TableView.h"

class iPhoneProjectViewController;
class iPhoneProjectDetailViewController;

// The list itself, one row per plan.
class ProjectTableViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
 public:
  explicit ProjectTableViewController(std::weak_ptr<iPhoneProjectViewController> screen)
      : m_screen(std::move(screen)) {}
  void loadView() override;

  int tableView_numberOfRowsInSection(ui::TableView&, int) override;
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView&, ui::IndexPath path) override;
  bool tableView_canEditRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return true; }
  void tableView_commitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style, ui::IndexPath path) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath path) override;
  void tableView_accessoryButtonTappedForRowWithIndexPath(ui::TableView&, ui::IndexPath path) override;
  // A row's disclosure button: the detail of the row whose cell holds it.
  void accessoryButtonTapped(ui::Control& button);

  const std::shared_ptr<ui::TableView>& tableView() { return m_table; }

 private:
  std::weak_ptr<iPhoneProjectViewController> m_screen;
  std::shared_ptr<ui::TableView> m_table;
};

class iPhoneProjectViewController : public ProjectViewController {
 public:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void deleteViewControllerItem(const std::vector<ui::IndexPath>& paths) override;
  void insertViewControllerElement(const std::vector<ui::IndexPath>& paths) override;
  void deleteAndInsertViewControllerItem(ui::IndexPath from, ui::IndexPath to) override;
  void updateViewControllerAfterAddition(std::int64_t index, bool animated) override;
  void updateViewControllerAfterDeletion(std::int64_t index, bool animated) override;
  void selectViewControllerElement(std::int64_t index, bool animated) override;
  void updateViewControllerSelection(std::int64_t index, bool animated);
  void updateViewControllerInfo(std::int64_t index, bool animated) override;
  void updateViewControllerOnLoad() override;
  void updateViewControllerAfterLoad() override;
  void updateMeasured() override;

  void rowSelected(std::int64_t row);
  void selectPlanDocument(std::int64_t row) { setSelectedPlan(row); }
  void close_project_menu() { show_hide_menu(); }
  // Pushes the detail of the plan in that row.
  void showPlanDetail(std::int64_t row);

  const std::shared_ptr<ui::NavigationController>& getNavigationController() const { return m_navigation; }
  const std::shared_ptr<ProjectTableViewController>& projectTableViewController() const { return m_table; }
  std::shared_ptr<iPhoneProjectDetailViewController> detail() const;
  std::shared_ptr<ui::Button> create_plan_button, close_button, help_button;

 protected:
  ui::Rect hiddenMenuFrame() override;

 private:
  ui::TableView* table() const;
  std::shared_ptr<ui::NavigationController> m_navigation;
  std::shared_ptr<ProjectTableViewController> m_table;
  std::shared_ptr<ui::ImageView> m_texture;
};
