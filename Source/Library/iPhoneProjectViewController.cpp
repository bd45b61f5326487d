/*
 * Builds the phone projects screen as a full-screen textured view that holds a navigation
 * controller, with the list of plans as its root. The list controller reads the plan count and
 * documents from the screen through a weak pointer. It hands selection, opening, deletion and the
 * detail push back to the screen. The screen answers the document callbacks of its base class by
 * changing table rows, the selection and the measured rooms shown in the detail. Buttons and the
 * list hold the screen weakly, so once it is released their calls do nothing.
 */
#include "Library/iPhoneProjectViewController.h"

#include "Library/iPhoneProjectDetailViewController.h"
#include "Model/Units/UnitSystem.h"
#include "Platform/foundation/Localization.h"

using library::imageButton;

// ---- the list ----

void ProjectTableViewController::loadView() {
  // Starts at the screen size; the autoresizing mask then keeps it sized to its parent.
  m_table = std::make_shared<ui::TableView>(ui::Application::shared().screenBounds());
  m_table->setRowHeight(70);
  m_table->registerCell(iPhoneProjectBrowseCell::kIdentifier, [] { return std::make_shared<iPhoneProjectBrowseCell>(); });
  m_table->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  // shared_from_this throws unless this controller is already owned by a shared_ptr, as it is when
  // the screen creates it in viewDidLoad.
  auto self = std::dynamic_pointer_cast<ProjectTableViewController>(shared_from_this());
  m_table->setDataSource(self);
  m_table->setTableDelegate(self);
  // The card edges show only when the list is pulled past its ends.
  auto header = std::make_shared<ui::ImageView>(ui::Rect{0, 0, m_table->bounds().size.width, 20});
  // The 20-point side caps keep the card's edges unstretched at any width.
  header->setImage(ui::Image::named("MP_carton_background").resizableImageWithCapInsets({0, 20, 0, 20}));
  // The footer is a copy of the header, with the same 20-point height and image.
  auto footer = std::make_shared<ui::ImageView>(header->frame());
  footer->setImage(header->image());
  m_table->setTableHeaderView(header);
  m_table->setTableFooterView(footer);
  // Insets of -20, the header and footer height, scroll both out of view while the list rests.
  m_table->setContentInset({-20, 0, -20, 0});
  setView(m_table);
}

int ProjectTableViewController::tableView_numberOfRowsInSection(ui::TableView&, int) {
  auto screen = m_screen.lock();
  // A released screen gives an empty list rather than a stale count.
  return screen ? static_cast<int>(screen->planDocuments().size()) : 0;
}

std::shared_ptr<ui::TableViewCell> ProjectTableViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                             ui::IndexPath path) {
  auto cell = table.dequeueCell<iPhoneProjectBrowseCell>(iPhoneProjectBrowseCell::kIdentifier);
  // If nothing can be dequeued a fresh cell is made, so the method never returns null.
  if (!cell) cell = std::make_shared<iPhoneProjectBrowseCell>();
  auto screen = m_screen.lock();
  auto document = screen ? screen->getPlanDocument(path.item) : nullptr;
  // With no screen or no plan at that row, the cell comes back as dequeued, without being filled.
  if (!document) return cell;
  // A reused cell is already connected: once is enough, or one press would
  // push its detail once for every time the cell was filled.
  cell->disclosureButton->removeTargetsOf(this, ui::ControlEventTouchUpInside);
  cell->disclosureButton->addTarget(std::static_pointer_cast<ProjectTableViewController>(shared_from_this()),
                                    &ProjectTableViewController::accessoryButtonTapped,
                                    ui::ControlEventTouchUpInside);
  cell->projectTitleLabel->setText(document->name());
  // The room list is tested before use, so a plan with no measured rooms shows 0 rooms.
  const auto& rooms = document->metadata()->measuredArray();
  cell->roomNumber->setText(platform::localizedString("RoomNumber") + ": " +
                            std::to_string(rooms ? rooms->size() : 0));
  cell->totalSurface->setText(platform::localizedString("OverallSurface") + ": " +
                              UnitSystem::format_area(library::measuredArea(rooms)));
  // The second argument is an empty string.
  cell->preview2DImageView->setImage(library::thumbnailImage(document->metadata()->thumbnail2D(), ""));
  return cell;
}

void ProjectTableViewController::tableView_commitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                                                              ui::IndexPath path) {
  auto screen = m_screen.lock();
  // Only the Delete style is acted on; other editing styles are ignored.
  if (!screen || style != ui::TableViewCellEditingStyle::Delete) return;
  // erase_plan takes no row, so the row is made the selected plan first.
  screen->selectPlanDocument(path.item);
  screen->erase_plan();
}

void ProjectTableViewController::tableView_didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
  auto screen = m_screen.lock();
  if (!screen) return;
  // open_plan also takes no row, so the row is selected before it is called.
  screen->selectPlanDocument(path.item);
  screen->open_plan();
}

void ProjectTableViewController::accessoryButtonTapped(ui::Control& button) {
  ui::View* view = &button;
  while (view && !dynamic_cast<ui::TableViewCell*>(view)) view = view->superview();
  // If the button sits in no cell, or the table is not loaded, the tap is dropped.
  if (view && m_table) m_table->accessoryButtonTapped(static_cast<ui::TableViewCell&>(*view));
}

void ProjectTableViewController::tableView_accessoryButtonTappedForRowWithIndexPath(ui::TableView&,
                                                                                 ui::IndexPath path) {
  if (auto screen = m_screen.lock()) screen->showPlanDetail(path.item);
}

// ---- the screen ----

void iPhoneProjectViewController::loadView() {
  auto root = std::make_shared<ui::View>(ui::Application::shared().screenBounds());
  root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  m_texture = std::make_shared<ui::ImageView>(root->bounds());
  // The 5-point side caps keep the texture's edges while it stretches to the root's size.
  m_texture->setImage(ui::Image::named("MP_TEX").resizableImageWithCapInsets({0, 5, 0, 5}));
  m_texture->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  root->addSubview(m_texture);
  setView(root);
}

void iPhoneProjectViewController::viewDidLoad() {
  ProjectViewController::viewDidLoad();
  auto self = std::dynamic_pointer_cast<iPhoneProjectViewController>(shared_from_this());
  // The list gets the screen weakly, so the list does not keep the screen alive.
  m_table = std::make_shared<ProjectTableViewController>(self);
  m_navigation = std::make_shared<ui::NavigationController>(m_table);
  // Added as a child controller so it takes part in the screen's appearance and layout calls.
  addChildViewController(m_navigation);
  m_navigation->view()->setFrame(view()->bounds());
  m_navigation->view()->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  view()->addSubview(m_navigation->view());
  if (auto bar = m_navigation->navigationBar()) {
    bar->layer().shadowColor = ui::Color::black();
    bar->layer().shadowOffset = {0, 2};
    bar->layer().shadowOpacity = 0.4f;
    // Turning off masksToBounds lets the shadow draw below the bar's bounds; rasterizing caches
    // the shadowed layer.
    bar->layer().masksToBounds = false;
    bar->layer().shouldRasterize = true;
  }

  create_plan_button = imageButton("GUI_MP_BTN_boutton_background_EN", "GUI_MP_BTN_boutton_background_PRSD");
  applyButtonTemplate(platform::localizedString("New"), *create_plan_button, ui::ControlStateNormal, 0, 0);
  close_button = imageButton("MP_BTN_close_EN", "MP_BTN_close_PRSD");
  help_button = imageButton("MP_BTN_help_EN~iphone", "MP_BTN_help_PRSD~iphone");
  setShowHideButton(close_button);
  // The button actions capture only this weak pointer, so the buttons never keep the screen alive.
  std::weak_ptr<iPhoneProjectViewController> weak = self;
  create_plan_button->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->new_plan();
  });
  close_button->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->close_project_menu();
  });
  help_button->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->open_help();
  });
  auto& item = m_table->navigationItem();
  // The 20-point fixed space indents the New button from the bar's edge.
  item.leftBarButtonItems = {ui::BarButtonItem::fixedSpace(20), ui::BarButtonItem::withCustomView(create_plan_button)};
  item.rightBarButtonItems = {ui::BarButtonItem::fixedSpace(20), ui::BarButtonItem::withCustomView(close_button),
                              ui::BarButtonItem::withCustomView(help_button)};
  // The item lists are filled after the bar exists, so the bar is asked to redraw them.
  m_navigation->updateNavigationBar();
  // Starts off screen to the left.
  view()->setFrame(hiddenMenuFrame());
}

void iPhoneProjectViewController::viewWillAppear(bool animated) {
  ProjectViewController::viewWillAppear(animated);
  const ui::View* super = view()->superview();
  // Before the view has a parent, the screen bounds stand in for the area.
  const ui::Rect area = super ? super->bounds() : ui::Application::shared().screenBounds();
  // With m_should_show_menu set, the view sits one width to the left, off screen; otherwise at x
  // 0. For a 320-wide area, x is -320 or 0.
  view()->setFrame({m_should_show_menu ? -area.size.width : 0, view()->frame().origin.y, area.size.width,
                    area.size.height});
}

ui::TableView* iPhoneProjectViewController::table() const {
  // Null until viewDidLoad has made the list controller.
  return m_table ? m_table->tableView().get() : nullptr;
}

std::shared_ptr<iPhoneProjectDetailViewController> iPhoneProjectViewController::detail() const {
  // With only the list on the stack there is no detail, and a top controller of another type also
  // gives null.
  if (!m_navigation || m_navigation->viewControllers().size() < 2) return nullptr;
  return std::dynamic_pointer_cast<iPhoneProjectDetailViewController>(m_navigation->topViewController());
}

void iPhoneProjectViewController::deleteViewControllerItem(const std::vector<ui::IndexPath>& paths) {
  if (auto t = table()) t->deleteRowsAtIndexPaths(paths, ui::TableViewRowAnimation::Fade);
}

void iPhoneProjectViewController::insertViewControllerElement(const std::vector<ui::IndexPath>& paths) {
  if (auto t = table()) t->insertRowsAtIndexPaths(paths, ui::TableViewRowAnimation::Fade);
}

void iPhoneProjectViewController::deleteAndInsertViewControllerItem(ui::IndexPath from, ui::IndexPath to) {
  auto t = table();
  if (!t) return;
  // Both changes go in one batch without animation, so the table checks its row count once, after
  // the delete and the insert.
  t->performBatchUpdates([&] {
    t->deleteRowsAtIndexPaths({from}, ui::TableViewRowAnimation::None);
    t->insertRowsAtIndexPaths({to}, ui::TableViewRowAnimation::None);
  });
}

void iPhoneProjectViewController::updateViewControllerAfterAddition(std::int64_t index, bool animated) {
  // The new row is scrolled to the bottom of the view. rowSelected runs even for a negative index.
  if (auto t = table(); t && index >= 0) t->selectRowAtIndexPath(IndexPathMake(index), animated, ui::ScrollPosition::Bottom);
  rowSelected(index);
}

void iPhoneProjectViewController::updateViewControllerAfterDeletion(std::int64_t index, bool animated) {
  updateViewControllerSelection(index, animated);
}

void iPhoneProjectViewController::selectViewControllerElement(std::int64_t index, bool animated) {
  updateViewControllerSelection(index, animated);
}

void iPhoneProjectViewController::updateViewControllerSelection(std::int64_t index, bool animated) {
  // Out-of-range indexes clear the selection: with 3 plans, index 3 or -1 both set -1.
  if (index >= 0 && index < static_cast<std::int64_t>(m_plan_documents.size())) {
    if (auto t = table()) t->selectRowAtIndexPath(IndexPathMake(index), animated, ui::ScrollPosition::None);
    rowSelected(index);
  } else {
    setSelectedPlan(-1);
  }
}

void iPhoneProjectViewController::updateViewControllerInfo(std::int64_t index, bool) {
  // Only the changed row is reloaded, and only for an index of 0 or more.
  if (auto t = table(); t && index >= 0) t->reloadRowsAtIndexPaths({IndexPathMake(index)}, ui::TableViewRowAnimation::Fade);
  if (auto d = detail())
    if (auto document = getSelectedPlanDocument()) d->updateMeasured(document->metadata()->measuredArray().value_or(MeasuredArray{}));
}

void iPhoneProjectViewController::updateViewControllerOnLoad() {
  if (auto t = table()) t->reloadData();
  // No new plan while the list slides in.
  if (create_plan_button) create_plan_button->setEnabled(false);
}

void iPhoneProjectViewController::updateViewControllerAfterLoad() {
  // Undoes the disabling done in updateViewControllerOnLoad.
  if (create_plan_button) create_plan_button->setEnabled(true);
}

void iPhoneProjectViewController::updateMeasured() {
  // Rooms are taken only from the plan that is both selected and loaded; otherwise the cached list
  // is kept.
  if (selectedPlan() != loadedPlan()) return;
  auto document = getSelectedPlanDocument();
  if (!document) return;
  // The cache is refreshed before the detail is given it, so measuredObjects and the detail agree.
  m_measured_objects = document->metadata()->measuredArray().value_or(MeasuredArray{});
  if (auto d = detail()) d->updateMeasured(m_measured_objects);
}

void iPhoneProjectViewController::rowSelected(std::int64_t row) {
  // The selection must be set first, because updateMeasured compares it with the loaded plan.
  setSelectedPlan(row);
  updateMeasured();
}

void iPhoneProjectViewController::showPlanDetail(std::int64_t row) {
  auto document = getPlanDocument(row);
  // A bad row or an unloaded screen pushes nothing.
  if (!document || !m_navigation) return;
  auto detailScreen = std::make_shared<iPhoneProjectDetailViewController>();
  // The detail holds the screen only weakly.
  detailScreen->setRootViewController(std::dynamic_pointer_cast<iPhoneProjectViewController>(shared_from_this()));
  // The row is selected before the push, so the detail opens with its plan as the selected one.
  selectPlanDocument(row);
  detailScreen->setPlanDocument(document);
  m_navigation->pushViewController(detailScreen, true);
}

ui::Rect iPhoneProjectViewController::hiddenMenuFrame() {
  // The whole menu leaves the display.
  auto v = view();
  // Keeps y and size; for a view 320 wide the frame starts at x -320.
  return {-v->bounds().size.width, v->frame().origin.y, v->bounds().size.width, v->bounds().size.height};
}
