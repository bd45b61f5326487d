/*
 * Builds the iPad project panel: a grid of plan thumbnails on the left, and on the right a detail
 * column with the plan's name, 3D preview, totals, measured rooms, description, action buttons and
 * share buttons. loadView creates the views, and layoutPanel sizes them from the root's bounds on
 * load and on every layout pass. viewDidLoad wires data sources, delegates, notifications,
 * gestures and button targets, all through weak references. The base controller's hooks keep the
 * grid in step with m_plan_documents. Selection always flows through
 * collectionView_didSelectItemAtIndexPath, which refreshes the detail column and
 * m_measured_objects, the array the rooms table reads.
 */
#include "Library/iPadProjectViewController.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "Model/Units/UnitSystem.h"
#include "Platform/foundation/Localization.h"
#include "Platform/ui/Keyboard.h"

namespace {

// kLeftWidth only sizes the grid's first frame; kDetailWidth is the detail column's target width;
// kMinimumGridWidth is the narrowest the grid may get.
constexpr double kLeftWidth = 560;
constexpr double kDetailWidth = 464;
constexpr double kMinimumGridWidth = 250;


// With caps the image stretches between them; without caps it is used as is.
std::shared_ptr<ui::ImageView> imageView(ui::Rect frame, const char* name, std::optional<ui::EdgeInsets> caps = {}) {
  auto view = std::make_shared<ui::ImageView>(frame);
  ui::Image image = ui::Image::named(name);
  view->setImage(caps ? image.resizableImageWithCapInsets(*caps) : image);
  return view;
}

std::shared_ptr<ui::Button> imageButton(ui::Rect frame, const char* normal, const char* pressed) {
  auto button = std::make_shared<ui::Button>(frame);
  button->setImage(ui::Image::named(normal), ui::ControlStateNormal);
  button->setImage(ui::Image::named(pressed), ui::ControlStateHighlighted);
  return button;
}

}  // namespace

iPadProjectViewController::iPadProjectViewController() = default;

// Removes the observer tokens gathered in viewDidLoad; the gesture and button closures hold only
// weak references.
iPadProjectViewController::~iPadProjectViewController() {
  for (auto token : m_observers) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

void iPadProjectViewController::loadView() {
  auto root = std::make_shared<ui::View>(ui::Application::shared().screenBounds());
  // The panel follows the window; layoutPanel places what it holds.
  root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  // Subviews are placed only by layoutPanel, never resized by the root itself.
  root->setAutoresizesSubviews(false);

  firstHalfBackground = imageView({}, "IPAD_MP_TEX_left_panel", ui::EdgeInsets{0, 13, 0, 20});
  firstHalfBackground->setBackgroundColor(ui::Color{0.93f, 0.91f, 0.86f, 1});
  secondHalfBackground = imageView({}, "IPAD_MP_TEX_right_panel", ui::EdgeInsets{0, 20, 0, 20});
  secondHalfBackground->setBackgroundColor(ui::Color{0.97f, 0.96f, 0.93f, 1});
  staticHeaderCollectionView = imageView({}, "IPAD_MP_static_header", ui::EdgeInsets{0, 27, 0, 27});

  ui::CollectionViewFlowLayout layout;
  layout.itemSize = ProjectBrowseCell::cellSize();
  layout.sectionInset = {10, 24, 35, 24};
  layout.minimumLineSpacing = 15;
  layout.minimumInteritemSpacing = 22;
  // This frame is temporary: layoutPanel replaces it.
  collectionView = std::make_shared<ui::CollectionView>(ui::Rect{0, 50, kLeftWidth, 100}, layout);
  collectionView->setBackgroundColor(ui::Color::patternImage("IPAD_MP_decoration_view"));
  collectionView->registerCell(ProjectBrowseCell::kIdentifier, [] { return std::make_shared<ProjectBrowseCell>(); });

  testInfoPaperBoardView = std::make_shared<ui::View>();
  selectedProjectTitleTextField = std::make_shared<IndentUITextField>();
  selectedProjectTitleTextField->setBackground(
      ui::Image::named("IPAD_MP_TEX_field").resizableImageWithCapInsets({2, 2, 2, 2}));
  selectedProjectTitleTextField->setFont(ui::Font::boldSystemFont(20));
  help_button = imageButton({0, 0, 36, 36}, "GUI_MP_BTN_help_EN", "GUI_MP_BTN_help_PRSD");
  preview3DImageView = std::make_shared<ui::ImageView>();
  paperclipImageView = imageView({0, 0, 30, 60}, "IPAD_MP_paperclip");
  projectInfoLabel = std::make_shared<ui::Label>();
  projectInfoLabel->setFont(ui::Font::helvetica(14));
  projectInfoLabel->setAdjustsFontSizeToFitWidth(true);
  tableView = std::make_shared<ui::TableView>();
  tableView->setRowHeight(30);
  tableView->registerCell(PlanMeasuredCell::kIdentifier, [] { return std::make_shared<PlanMeasuredCell>(); });
  auto tableBackground = imageView({}, "IPAD_MP_TEX_field", ui::EdgeInsets{2, 2, 2, 2});
  tableBackground->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  tableView->setBackgroundView(tableBackground);
  projectDescriptionBackgroundImage = imageView({}, "IPAD_MP_TEX_field", ui::EdgeInsets{2, 2, 2, 2});
  projectDescriptionTextView = std::make_shared<ui::TextView>();

  // Every action button gets a localized title and the same stretchable background images for its
  // normal and pressed states.
  auto action = [&](const char* key) {
    auto button = std::make_shared<ui::Button>();
    button->setBackgroundImage(
        ui::Image::named("GUI_MP_BTN_boutton_background_EN").resizableImageWithCapInsets({}), ui::ControlStateNormal);
    button->setBackgroundImage(
        ui::Image::named("GUI_MP_BTN_boutton_background_PRSD").resizableImageWithCapInsets({}),
        ui::ControlStateHighlighted);
    applyButtonTemplate(platform::localizedString(key), *button, ui::ControlStateNormal, 2, 0);
    return button;
  };
  create_plan_button = action("New");
  erase_plan_button = action("Erase");
  duplicate_plan_button = action("Duplicate");
  open_plan_button = action("Open");
  using library::shareButton;
  shareMailButton = shareButton(platform::localizedString("ShareMail"));
  shareFaceBookButton = shareButton(platform::localizedString("ShareFacebook"));
  shareTwitterButton = shareButton(platform::localizedString("ShareTwitter"));
  shareSinaWeiboButton = shareButton(platform::localizedString("ShareSinaWeibo"));
  debugImportButton = shareButton("Import");
  debugPDFButton = shareButton("PDF");
  show_hide_button = imageButton({0, 0, 44, 44}, "MP_BTN_close_EN", "MP_BTN_close_PRSD");

  for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
           firstHalfBackground, secondHalfBackground, collectionView, staticHeaderCollectionView,
           testInfoPaperBoardView, selectedProjectTitleTextField, help_button, preview3DImageView, paperclipImageView,
           projectInfoLabel, tableView, projectDescriptionBackgroundImage, projectDescriptionTextView,
           create_plan_button, erase_plan_button, duplicate_plan_button, open_plan_button, shareMailButton,
           shareFaceBookButton, shareTwitterButton, shareSinaWeiboButton, debugImportButton, debugPDFButton,
           show_hide_button})
    root->addSubview(view);
  setView(root);
  // Runs after setView because layoutPanel reads the view through viewIfLoaded.
  layoutPanel();
}

void iPadProjectViewController::layoutPanel() {
  auto root = viewIfLoaded();
  // Before the view is loaded there is nothing to place, and the subview pointers are still empty.
  if (!root) return;
  const double width = root->bounds().size.width, height = root->bounds().size.height;
  // The detail keeps its width; the grid takes what the window adds.
  const double left = std::max(kMinimumGridWidth, width - kDetailWidth);
  const double right = width - left;

  firstHalfBackground->setFrame({0, 0, left, height});
  secondHalfBackground->setFrame({left, 0, right, height});
  staticHeaderCollectionView->setFrame({0, 0, left, 50});
  collectionView->setFrame({0, 50, left, height - 50});

  // Right column, top down: name, 3D preview, totals, rooms, description,
  // actions, shares. The preview, rooms and description share the height.
  const double x = left + 20, w = right - 84;
  testInfoPaperBoardView->setFrame({left + 10, 10, right - 64, height - 20});
  // The paper board image exists only after the first viewDidAppear, so it may be null here.
  if (m_paper_board_image) {
    m_paper_board_image->setFrame(testInfoPaperBoardView->bounds());
    m_paper_board_image->layer().maskRect = m_paper_board_image->bounds();
  }
  selectedProjectTitleTextField->setFrame({x, 24, w - 50, 36});
  help_button->setFrame({x + w - 40, 24, 36, 36});
  // At a height of 768, flexible = 519 and previewHeight = min(219, 217.98) = 217.98. previewWidth
  // = min(380, 298.6), rest = 301.02, tableHeight = 189 and descriptionHeight = 112.02. The 120
  // floor keeps the three parts visible on short windows.
  const double flexible = std::max(120.0, height - 249);
  const double previewHeight = std::min(219.0, flexible * 0.42);
  const double previewWidth = std::min(w, previewHeight * 300 / 219);
  const double rest = flexible - previewHeight;
  const double tableHeight = std::floor(rest * 0.63), descriptionHeight = rest - tableHeight;
  preview3DImageView->setFrame({x, 70, previewWidth, previewHeight});
  paperclipImageView->setFrame({x + previewWidth - 20, 60, 30, 60});
  double y = 70 + previewHeight + 11;
  projectInfoLabel->setFrame({x, y, w, 22});
  y += 28;
  tableView->setFrame({x, y, w, tableHeight});
  y += tableHeight + 10;
  projectDescriptionBackgroundImage->setFrame({x, y, w, descriptionHeight});
  projectDescriptionTextView->setFrame({x, y, w, descriptionHeight});
  y += descriptionHeight + 12;
  // Four actions side by side inside the column.
  const double gap = 8, buttonWidth = (w - 3 * gap) / 4;
  const std::shared_ptr<ui::Button> actions[] = {create_plan_button, erase_plan_button, duplicate_plan_button,
                                                 open_plan_button};
  for (int i = 0; i < 4; ++i) actions[i]->setFrame({x + i * (buttonWidth + gap), y, buttonWidth, 40});
  y += 50;
  const double shareWidth = (w - 3 * gap) / 4;
  auto place = [&](const std::shared_ptr<ui::Button>& button, int column) {
    button->setFrame({x + column * (shareWidth + gap), y, shareWidth, 36});
  };
  place(shareMailButton, 0);
  place(shareFaceBookButton, 1);
  place(shareTwitterButton, 2);
  // Twitter and Sina Weibo share column 2 because viewDidLoad hides one of them.
  place(shareSinaWeiboButton, 2);
  place(debugImportButton, 3);
  // Both debug buttons share column 3 and are hidden in viewDidLoad.
  place(debugPDFButton, 3);
  // Pinned to the right edge and centered vertically.
  show_hide_button->setFrame({width - 44, height / 2 - 22, 44, 44});
}

void iPadProjectViewController::viewWillLayoutSubviews() {
  ProjectViewController::viewWillLayoutSubviews();
  // Recomputes every frame on each layout pass, so size changes follow the window.
  layoutPanel();
}

void iPadProjectViewController::viewDidLoad() {
  ProjectViewController::viewDidLoad();
  setShowHideButton(show_hide_button);
  debugImportButton->setEnabled(false);
  debugImportButton->setHidden(true);
  debugPDFButton->setEnabled(false);
  debugPDFButton->setHidden(true);
  // A null m_neighbours counts as not in China, so Twitter shows.
  const bool china = m_neighbours && m_neighbours->countryCode() == "CN";
  shareTwitterButton->setHidden(china);
  shareSinaWeiboButton->setHidden(!china);

  // Must exist before any share button is tapped, because the share_ methods call it without a
  // check.
  m_sharing = std::make_unique<PlanSharing>(as<ProjectViewController>(), ShareIdiom::Pad);
  collectionView->setDataSource(as<ui::CollectionViewDataSource>());
  collectionView->setCollectionDelegate(as<ui::CollectionViewDelegate>());
  tableView->setDataSource(as<ui::TableViewDataSource>());
  tableView->setTableDelegate(as<ui::TableViewDelegate>());
  selectedProjectTitleTextField->setDelegate(as<ui::TextFieldDelegate>());
  projectDescriptionTextView->setDelegate(as<ui::TextViewDelegate>());
  projectDescriptionTextView->setContentInset({0, -3, 0, 0});

  // The closures hold only a weak pointer and do nothing once the controller is gone, so listeners
  // and observers never keep it alive.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto self = [weak] { return std::static_pointer_cast<iPadProjectViewController>(weak.lock()); };
  UnitSystem::add_listener([self] {
    if (auto s = self()) s->updateMeasured();
  });
  auto& center = platform::NotificationCenter::defaultCenter();
  // Each token is kept so the destructor can remove the observer.
  m_observers.push_back(center.addObserver(ui::KeyboardWillShowNotification, [self](const platform::Notification&) {
    if (auto s = self()) s->keyboardWillShow();
  }));
  m_observers.push_back(center.addObserver(ui::KeyboardWillHideNotification, [self](const platform::Notification&) {
    if (auto s = self()) s->keyboardWillHide();
  }));

  // A double tap on a grid item selects the plan and opens it.
  auto doubleTap = std::make_shared<ui::TapGestureRecognizer>([self](ui::GestureRecognizer& g) {
    if (auto s = self()) s->handleTapGesture(g);
  });
  doubleTap->setNumberOfTapsRequired(2);
  collectionView->addGestureRecognizer(doubleTap);
  // Enabled only while the keyboard is up, so ordinary taps reach the grid and buttons otherwise.
  dismissKeyboardTapGesture = std::make_shared<ui::TapGestureRecognizer>([self](ui::GestureRecognizer&) {
    if (auto s = self()) s->dismissKeyboard();
  });
  view()->addGestureRecognizer(dismissKeyboardTapGesture);
  dismissKeyboardTapGesture->setEnabled(false);

  // Each button keeps a weak pointer and a member-function pointer, and calls the method only
  // while the controller lives.
  auto bind = [this](const std::shared_ptr<ui::Button>& button, void (iPadProjectViewController::*method)()) {
    std::weak_ptr<ui::ViewController> w = weak_from_this();
    button->addTarget(ui::ControlEventTouchUpInside, [w, method](ui::Control&) {
      if (auto s = std::static_pointer_cast<iPadProjectViewController>(w.lock())) ((*s).*method)();
    });
  };
  bind(create_plan_button, &iPadProjectViewController::new_plan);
  bind(erase_plan_button, &iPadProjectViewController::erase_plan);
  bind(duplicate_plan_button, &iPadProjectViewController::duplicate_plan);
  bind(open_plan_button, &iPadProjectViewController::open_plan);
  bind(help_button, &iPadProjectViewController::open_help);
  bind(show_hide_button, &iPadProjectViewController::show_hide_menu);
  bind(shareMailButton, &iPadProjectViewController::share_mail);
  bind(shareFaceBookButton, &iPadProjectViewController::share_facebook);
  bind(shareTwitterButton, &iPadProjectViewController::share_twitter);
  bind(shareSinaWeiboButton, &iPadProjectViewController::share_sina_weibo);

  // Starts hidden: only the strip of the show/hide button is on screen.
  view()->setFrame(hiddenMenuFrame());
  // The detail column starts blank and its buttons disabled until a plan is selected.
  resetDetailView();
}

void iPadProjectViewController::viewDidAppear(bool animated) {
  ProjectViewController::viewDidAppear(animated);
  // Created on first appearance, when testInfoPaperBoardView already has its laid-out bounds;
  // later appearances only resize it and its mask.
  if (!m_paper_board_image) {
    m_paper_board_image = std::make_shared<ui::ImageView>(testInfoPaperBoardView->bounds());
    m_paper_board_image->setImage(ui::Image::named("TEX_carton").resizableImageWithCapInsets({}));
    m_paper_board_image->layer().maskRect = m_paper_board_image->bounds();
    m_paper_board_image->layer().maskCornerRadii = {5, 5};
    m_paper_board_image->setClipsToBounds(true);
    testInfoPaperBoardView->addSubview(m_paper_board_image);
  } else {
    m_paper_board_image->setFrame(testInfoPaperBoardView->bounds());
    m_paper_board_image->layer().maskRect = m_paper_board_image->bounds();
  }
}

// The buttons that need a selected plan. New and help stay out, so they work with nothing
// selected.
std::vector<std::shared_ptr<ui::Button>> iPadProjectViewController::detailButtons() const {
  return {duplicate_plan_button, erase_plan_button, open_plan_button, shareFaceBookButton,
          shareTwitterButton,    shareSinaWeiboButton, shareMailButton};
}

// ---- hooks ----

void iPadProjectViewController::insertViewControllerElement(const std::vector<ui::IndexPath>& paths) {
  if (collectionView) collectionView->insertItemsAtIndexPaths(paths);
}

void iPadProjectViewController::deleteViewControllerItem(const std::vector<ui::IndexPath>& paths) {
  if (collectionView) collectionView->deleteItemsAtIndexPaths(paths);
}

void iPadProjectViewController::deleteAndInsertViewControllerItem(ui::IndexPath from, ui::IndexPath to) {
  if (!collectionView) return;
  // Deletion and insertion run as one batch, so the grid shows a single move.
  collectionView->performBatchUpdates([&] {
    deleteViewControllerItem({from});
    insertViewControllerElement({to});
  });
}

void iPadProjectViewController::selectViewControllerElement(std::int64_t index, bool animated) {
  // A negative index means no plan and is ignored.
  if (!collectionView || index < 0) return;
  const ui::IndexPath path = IndexPathMake(index);
  collectionView->selectItemAtIndexPath(path, animated, ui::ScrollPosition::None);
  // The selection handler is called directly so the detail column follows a selection made in
  // code.
  collectionView_didSelectItemAtIndexPath(*collectionView, path);
}

void iPadProjectViewController::updateViewControllerAfterAddition(std::int64_t index, bool animated) {
  selectViewControllerElement(index, animated);
}

void iPadProjectViewController::updateViewControllerAfterDeletion(std::int64_t index, bool animated) {
  selectViewControllerElement(index, animated);
}

void iPadProjectViewController::updateViewControllerInfo(std::int64_t index, bool animated) {
  if (!collectionView || index < 0) return;
  const ui::IndexPath path = IndexPathMake(index);
  // Reloads the cell first so its name and thumbnail are current, then reselects it.
  collectionView->reloadItemsAtIndexPaths({path});
  collectionView->selectItemAtIndexPath(path, animated, ui::ScrollPosition::Bottom);
  collectionView_didSelectItemAtIndexPath(*collectionView, path);
}

void iPadProjectViewController::updateViewControllerOnLoad() {
  if (collectionView) collectionView->reloadData();
}

void iPadProjectViewController::updateMeasured() {
  auto document = getSelectedPlanDocument();
  std::optional<MeasuredArray> rooms;
  if (document) rooms = document->metadata()->measuredArray();
  // Set before the view check, so the rooms data stays current even when the label is not built
  // yet.
  m_measured_objects = rooms.value_or(MeasuredArray{});
  if (!projectInfoLabel) return;
  // measuredTotals receives the optional, so a missing document and an empty room list reach it as
  // different inputs.
  projectInfoLabel->setText(library::measuredTotals(rooms));
  projectInfoLabel->setEnabled(true);
  tableView->reloadData();
}

void iPadProjectViewController::updateComment() {
  if (!projectDescriptionTextView) return;
  auto document = getSelectedPlanDocument();
  projectDescriptionTextView->setText(document ? document->metadata()->comment() : std::string());
  projectDescriptionTextView->setEditable(true);
}

void iPadProjectViewController::resetDetailView() {
  // Before the view loads there are no detail views to clear.
  if (!preview3DImageView) return;
  preview3DImageView->setImage({});
  selectedProjectTitleTextField->setText({});
  selectedProjectTitleTextField->setEnabled(false);
  projectInfoLabel->setText({});
  projectInfoLabel->setEnabled(false);
  m_measured_objects.clear();
  tableView->reloadData();
  projectDescriptionTextView->setText({});
  projectDescriptionTextView->setEditable(false);
  // Disables the detail buttons as well, so nothing acts on a plan that is no longer shown.
  disableDetailView();
}

void iPadProjectViewController::enableDetailView() {
  // The buttons are missing until loadView has run.
  if (!duplicate_plan_button) return;
  for (const auto& button : detailButtons()) button->setEnabled(true);
}

void iPadProjectViewController::disableDetailView() {
  if (!duplicate_plan_button) return;
  for (const auto& button : detailButtons()) button->setEnabled(false);
}

// ---- grid ----

int iPadProjectViewController::collectionView_numberOfItemsInSection(ui::CollectionView&, int) {
  // One grid item per plan document, in the same order as m_plan_documents.
  return static_cast<int>(m_plan_documents.size());
}

std::shared_ptr<ui::CollectionViewCell> iPadProjectViewController::collectionView_cellForItemAtIndexPath(
    ui::CollectionView& view, ui::IndexPath path) {
  auto cell = view.dequeueCell<ProjectBrowseCell>(ProjectBrowseCell::kIdentifier, path);
  if (!cell) cell = std::make_shared<ProjectBrowseCell>();
  // An index with no document leaves the cell with whatever it held before, without name or
  // thumbnail.
  if (auto document = getPlanDocument(path.item)) {
    cell->projectTitleLabel->setText(document->name());
    cell->behindImageView->setImage(
        library::thumbnailImage(document->metadata()->thumbnail2D(), "GUI_IPAD_MP_thumbnail_empty_project"));
  }
  return cell;
}

void iPadProjectViewController::collectionView_didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath path) {
  // Out-of-range items come back negative and are ignored.
  const std::int64_t index = validatedPlanDocumentIndex(path.item);
  if (index < 0) return;
  // A click on the plan whose name is being typed keeps the typed text.
  if (!(selectedProjectTitleTextField->isEditing() && index == selectedPlan())) {
    setSelectedPlan(index);
    selectedProjectTitleTextField->setText(getPlanDocument(index)->name());
    selectedProjectTitleTextField->setEnabled(true);
  }
  updateMeasured();
  updateComment();
  if (auto document = getPlanDocument(index))
    preview3DImageView->setImage(library::thumbnailImage(document->metadata()->thumbnail3D(), ""));
}

void iPadProjectViewController::handleTapGesture(ui::GestureRecognizer& gesture) {
  // Acts only once the recognizer has ended, so a second tap that is cancelled opens nothing.
  if (gesture.state() != ui::GestureState::Ended) return;
  const ui::Point at = gesture.locationInView(collectionView.get());
  const auto path = collectionView->indexPathForItemAtPoint(at);
  // A double tap between items selects and opens nothing.
  if (!path) return;
  collectionView_didSelectItemAtIndexPath(*collectionView, *path);
  open_plan();
}

// ---- measured rooms ----

int iPadProjectViewController::tableView_numberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(m_measured_objects.size());
}

std::shared_ptr<ui::TableViewCell> iPadProjectViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                            ui::IndexPath path) {
  auto cell = table.dequeueCell<PlanMeasuredCell>(PlanMeasuredCell::kIdentifier);
  if (!cell) cell = std::make_shared<PlanMeasuredCell>();
  // A row beyond the array or a null room leaves the cell as dequeued.
  if (path.item >= 0 && path.item < static_cast<int>(m_measured_objects.size()) && m_measured_objects[path.item])
    cell->show(*m_measured_objects[static_cast<std::size_t>(path.item)]);
  return cell;
}

std::shared_ptr<ui::View> iPadProjectViewController::tableView_viewForHeaderInSection(ui::TableView& table, int) {
  return library::measureHeader(table.bounds().size.width, 30, "MP_measure_header~ipad", {200, 21});
}

// ---- name and description ----

void iPadProjectViewController::textChanged(ui::TextField& field) {
  // Only the name field renames; other fields are ignored.
  if (&field != selectedProjectTitleTextField.get()) return;
  auto document = getSelectedPlanDocument();
  if (!document) return;
  std::cerr << "Want to rename " << document->name() << " to " << field.text() << '\n';
  // Empty text never renames; the field then shows the current name again.
  if (!field.text().empty()) renameSelectedPlanDocument(field.text());
  // The plan's name as it now is: renamed, mended, or refused and told why.
  field.setText(document->name());
}

bool iPadProjectViewController::textFieldShouldReturn(ui::TextField& field) {
  // Return commits the rename before the field gives up focus.
  textChanged(field);
  field.resignFirstResponder();
  return true;
}

void iPadProjectViewController::textFieldDidEndEditing(ui::TextField& field) {
  if (&field != selectedProjectTitleTextField.get()) return;
  // Ending the edit without return discards the typed text and restores the plan's name.
  if (auto document = getSelectedPlanDocument()) field.setText(document->name());
}

// The whole description text is saved each time editing ends.
void iPadProjectViewController::textViewDidEndEditing(ui::TextView& view) { saveMetaData(view.text()); }

void iPadProjectViewController::dismissKeyboard() {
  selectedProjectTitleTextField->resignFirstResponder();
  projectDescriptionTextView->resignFirstResponder();
  // The catch-all tap goes off once the keyboard is gone.
  dismissKeyboardTapGesture->setEnabled(false);
}

void iPadProjectViewController::keyboardWillShow() {
  dismissKeyboardTapGesture->setEnabled(true);
  // New is blocked while typing, so a plan cannot be added in the middle of a rename or
  // description edit.
  create_plan_button->setEnabled(false);
}

void iPadProjectViewController::keyboardWillHide() {
  dismissKeyboardTapGesture->setEnabled(false);
  create_plan_button->setEnabled(true);
}

// ---- sharing ----

void iPadProjectViewController::share_mail() { m_sharing->share_mail(getSelectedPlanDocument()); }
// Each share passes the selected document, which may be null when nothing is selected.
void iPadProjectViewController::share_facebook() { m_sharing->share_facebook(getSelectedPlanDocument()); }
void iPadProjectViewController::share_twitter() { m_sharing->share_twitter(getSelectedPlanDocument()); }
void iPadProjectViewController::share_sina_weibo() { m_sharing->share_sina_weibo(getSelectedPlanDocument()); }
