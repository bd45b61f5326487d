/*
 * Builds the phone's plan detail screen in code. loadView creates the views and stacks them on a
 * root view, layoutDetail places them from the root's bounds, viewDidLoad wires delegates,
 * buttons, keyboard observers and the sharing object, and viewWillAppear fills the fields from the
 * current plan document. While the keyboard is up, the whole view slides so the field being edited
 * clears the keyboard, and the action buttons are disabled. Every closure captures only a weak
 * pointer, so a late tap, notification or button press does nothing once the controller is gone. A
 * name is applied only through the root's rename, while the description is saved when its editing
 * ends.
 */
#include "Library/iPhoneProjectDetailViewController.h"

#include "Library/PlanDocument.h"
#include "Library/iPhoneProjectViewController.h"
#include "Platform/foundation/Localization.h"
#include <algorithm>
#include <cmath>

#include "Platform/ui/Keyboard.h"

namespace {

// Most callers pass an empty frame and leave placement to layoutDetail; the image is stretched
// around the given cap insets.
std::shared_ptr<ui::ImageView> imageView(ui::Rect frame, const char* name, ui::EdgeInsets caps) {
  auto view = std::make_shared<ui::ImageView>(frame);
  view->setImage(ui::Image::named(name).resizableImageWithCapInsets(caps));
  return view;
}


}  // namespace

iPhoneProjectDetailViewController::~iPhoneProjectDetailViewController() {
  // Removes every keyboard registration made in viewDidLoad, so the notification center keeps no
  // entry for a destroyed controller.
  for (auto token : m_observers) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

void iPhoneProjectDetailViewController::loadView() {
  auto root = std::make_shared<ui::View>(ui::Application::shared().screenBounds());
  root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  // The root does not resize its subviews; every frame comes from layoutDetail, which
  // viewWillLayoutSubviews calls on each layout pass.
  root->setAutoresizesSubviews(false);
  meaterBackgroundImageView = imageView({}, "MP_TEX_carton_round", {12, 12, 12, 12});
  planPreviewUIImage = std::make_shared<ui::ImageView>();
  planPreviewUIImage->setContentMode(ui::ContentMode::ScaleAspectFit);
  selectedProjectTitleTextField = std::make_shared<IndentUITextField>();
  selectedProjectTitleTextField->setBackground(
      ui::Image::named("IPAD_MP_TEX_field").resizableImageWithCapInsets({2, 2, 2, 2}));
  tableView = std::make_shared<ui::TableView>();
  tableView->setRowHeight(28);
  // The factory lets dequeueCell produce measured-room cells; tableView_cellForRowAtIndexPath
  // still builds one itself if dequeueing returns none.
  tableView->registerCell(iPhonePlanMeasuredCell::kIdentifier, [] { return std::make_shared<iPhonePlanMeasuredCell>(); });
  auto tableBackground = imageView({}, "IPAD_MP_TEX_field", {2, 2, 2, 2});
  tableBackground->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  tableView->setBackgroundView(tableBackground);
  descriptionTitleLabel = std::make_shared<ui::Label>();
  projectDescriptionBackgroundImage = imageView({}, "IPAD_MP_TEX_field", {2, 2, 2, 2});
  descriptionTextView = std::make_shared<ui::TextView>();
  pageFoldImageView = imageView({}, "MP_TEX_fold", {});
  openButtonDetailMenu = std::make_shared<ui::Button>();
  openButtonDetailMenu->setBackgroundImage(ui::Image::named("GUI_MP_BTN_boutton_background_EN"), ui::ControlStateNormal);
  openButtonDetailMenu->setBackgroundImage(ui::Image::named("GUI_MP_BTN_boutton_background_PRSD"),
                                           ui::ControlStateHighlighted);
  using library::shareButton;
  shareMailButton = shareButton(platform::localizedString("ShareMail"));
  shareFaceBookButton = shareButton(platform::localizedString("ShareFacebook"));
  shareTwitterButton = shareButton(platform::localizedString("ShareTwitter"));
  shareSinaWeiboButton = shareButton(platform::localizedString("ShareSinaWeibo"));
  // The two debug buttons have unlocalized titles; viewDidLoad hides and disables them, and
  // enableButtons never turns them back on.
  debugImportButton = shareButton("Import");
  debugPDFButton = shareButton("PDF");
  // Subviews are added in this order, so each one draws over the ones before it, with the card
  // background at the bottom.
  for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
           meaterBackgroundImageView, planPreviewUIImage, selectedProjectTitleTextField, tableView,
           descriptionTitleLabel, projectDescriptionBackgroundImage, descriptionTextView, pageFoldImageView,
           openButtonDetailMenu, shareMailButton, shareFaceBookButton, shareTwitterButton, shareSinaWeiboButton,
           debugImportButton, debugPDFButton})
    root->addSubview(view);
  setView(root);
  // Must come after setView, because layoutDetail returns at once while no view is loaded.
  layoutDetail();
}

void iPhoneProjectDetailViewController::layoutDetail() {
  auto root = viewIfLoaded();
  if (!root) return;
  // The layout height is never below 220 even on a shorter view; only the background uses the
  // view's true height.
  const double w = root->bounds().size.width, h = std::max(220.0, root->bounds().size.height);
  // m_background is null until the first viewWillAppear creates it.
  if (m_background) m_background->setFrame({0, 0, w, root->bounds().size.height});
  // Left: the card with the name, the 3D preview and Open; right: the rooms
  // and the description; below: the shares. The heights follow the screen.
  const double cardBottom = h - 46;
  // Worked example, for a view 320 by 480: cardBottom is 434, the card is 145 wide and 424 tall,
  // and the Open button sits at y 388.
  meaterBackgroundImageView->setFrame({10, 10, w / 2 - 15, cardBottom - 10});
  selectedProjectTitleTextField->setFrame({20, 20, w / 2 - 40, 32});
  const double previewHeight = std::max(40.0, cardBottom - 60 - 50);
  // The preview keeps a 200:146 aspect ratio, capped at half the width minus margins: with
  // previewHeight 324 the ideal width is about 444, so a 320-wide view caps it at 120.
  planPreviewUIImage->setFrame({20, 60, std::min(w / 2 - 40, previewHeight * 200 / 146), previewHeight});
  openButtonDetailMenu->setFrame({20, cardBottom - 46, 100, 36});
  const double column = w / 2 + 5, columnWidth = w / 2 - 15;
  const double available = cardBottom - 10 - 28;
  // The table gets 62% of the right column's free height, rounded down: for a 480 view, available
  // is 396, so the table is 245 tall.
  const double tableHeight = std::floor(available * 0.62);
  tableView->setFrame({column, 10, columnWidth, tableHeight});
  descriptionTitleLabel->setFrame({column, 10 + tableHeight + 4, columnWidth, 20});
  // The description starts 28 points below the table: a 4-point gap, the 20-point label, then
  // another 4 points. In the 480 example that is y 283 with height 151.
  const double descriptionTop = 10 + tableHeight + 28;
  projectDescriptionBackgroundImage->setFrame({column, descriptionTop, columnWidth, cardBottom - descriptionTop});
  descriptionTextView->setFrame(projectDescriptionBackgroundImage->frame());
  pageFoldImageView->setFrame({w - 30, cardBottom - 30, 20, 30});
  const double shareY = cardBottom + 6;
  shareMailButton->setFrame({20, shareY, 80, 30});
  shareFaceBookButton->setFrame({105, shareY, 80, 30});
  shareTwitterButton->setFrame({190, shareY, 80, 30});
  // Sina Weibo shares the Twitter slot; viewDidLoad shows Twitter and hides Sina Weibo, so only
  // one of them is seen there.
  shareSinaWeiboButton->setFrame({190, shareY, 80, 30});
  debugImportButton->setFrame({275, shareY, 80, 30});
  debugPDFButton->setFrame({360, shareY, 80, 30});
}

void iPhoneProjectDetailViewController::viewWillLayoutSubviews() {
  ui::ViewController::viewWillLayoutSubviews();
  // Recomputes every frame on each pass, since the root does no autoresizing of its own subviews.
  layoutDetail();
}

void iPhoneProjectDetailViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  // The debug buttons stay hidden and disabled, because enableButtons leaves them out of its list.
  for (const auto& button : {debugImportButton, debugPDFButton}) {
    button->setEnabled(false);
    button->setHidden(true);
  }
  descriptionTextView->setContentInset({0, -3, 0, 0});
  shareTwitterButton->setHidden(false);
  shareSinaWeiboButton->setHidden(true);

  // Only weak is captured by the closures below, so they neither keep the controller alive nor act
  // on a destroyed one.
  auto self = std::dynamic_pointer_cast<iPhoneProjectDetailViewController>(shared_from_this());
  std::weak_ptr<iPhoneProjectDetailViewController> weak = self;
  tableView->setDataSource(self);
  tableView->setTableDelegate(self);
  selectedProjectTitleTextField->setDelegate(self);
  descriptionTextView->setDelegate(self);

  dismissKeyboardTapGesture = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto s = weak.lock()) s->dismissKeyboard();
  });
  view()->addGestureRecognizer(dismissKeyboardTapGesture);
  // The tap stays off until the keyboard shows, so taps on the view normally reach the buttons.
  dismissKeyboardTapGesture->setEnabled(false);
  auto& center = platform::NotificationCenter::defaultCenter();
  m_observers.push_back(center.addObserver(ui::KeyboardWillShowNotification, [weak](const platform::Notification& n) {
    if (auto s = weak.lock()) s->keyboardWillShow(n);
  }));
  m_observers.push_back(center.addObserver(ui::KeyboardWillHideNotification, [weak](const platform::Notification& n) {
    if (auto s = weak.lock()) s->keyboardWillHide(n);
  }));

  // Sharing exists only if a root is present when the view loads; otherwise the share methods do
  // nothing.
  if (auto r = root()) m_sharing = std::make_unique<PlanSharing>(r, ShareIdiom::Phone);
  // Binds a button to a member function through the weak pointer, so a press after the controller
  // is destroyed is ignored.
  auto bind = [weak](const std::shared_ptr<ui::Button>& button, void (iPhoneProjectDetailViewController::*method)()) {
    button->addTarget(ui::ControlEventTouchUpInside, [weak, method](ui::Control&) {
      if (auto s = weak.lock()) ((*s).*method)();
    });
  };
  bind(shareMailButton, &iPhoneProjectDetailViewController::share_mail);
  bind(shareFaceBookButton, &iPhoneProjectDetailViewController::share_facebook);
  bind(shareTwitterButton, &iPhoneProjectDetailViewController::share_twitter);
  bind(shareSinaWeiboButton, &iPhoneProjectDetailViewController::share_sina_weibo);
  bind(debugImportButton, &iPhoneProjectDetailViewController::debugImport);
  bind(debugPDFButton, &iPhoneProjectDetailViewController::debugPDF);

  closeButton = library::imageButton("MP_BTN_close_EN", "MP_BTN_close_PRSD");
  backButton = library::imageButton("GUI_MP_BTN_boutton_back_EN", "GUI_MP_BTN_boutton_back_PRSD");
  closeButton->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock())
      if (auto r = s->root()) r->close_project_menu();
  });
  backButton->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->back();
  });
  openButtonDetailMenu->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock())
      if (auto r = s->root()) r->open_plan();
  });
  ProjectViewController::applyButtonTemplate(platform::localizedString("Open"), *openButtonDetailMenu,
                                             ui::ControlStateNormal, 0, 0);
  ProjectViewController::applyButtonTemplate(platform::localizedString("Back"), *backButton, ui::ControlStateNormal,
                                             0, 0);
  auto insets = backButton->titleEdgeInsets();
  // Only the left title inset changes; the other sides keep what applyButtonTemplate set.
  insets.left = 4;
  backButton->setTitleEdgeInsets(insets);
  navigationItem().rightBarButtonItems = {ui::BarButtonItem::fixedSpace(20),
                                          ui::BarButtonItem::withCustomView(closeButton)};
  navigationItem().leftBarButtonItems = {ui::BarButtonItem::fixedSpace(20),
                                         ui::BarButtonItem::withCustomView(backButton)};
  descriptionTitleLabel->setText(platform::localizedString("PlanDescription"));
  // Bars that come on screen from now on are plain; the list's bar, already
  // shown, keeps the header it took.
  ui::NavigationBar::Look& look = ui::NavigationBar::appearance();
  look.backgroundImage = {};
  look.backgroundColor = ui::Color::clear();
}

void iPhoneProjectDetailViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  const ui::Rect frame{0, 0, view()->bounds().size.width, view()->bounds().size.height};
  // The background is created on first appearance and inserted at index 0, below every other
  // subview; later appearances only resize it.
  if (!m_background) {
    m_background = imageView(frame, "MP_carton_background", {0, 20, 0, 20});
    view()->insertSubview(m_background, 0);
  } else {
    m_background->setFrame(frame);
  }
  auto document = planDocument();
  // Without a document, the fields keep whatever they showed before.
  if (!document) return;
  auto metadata = document->metadata();
  descriptionTextView->setText(metadata->comment());
  selectedProjectTitleTextField->setText(document->name());
  // A plan with no measured array shows an empty table rather than failing.
  m_measured_objects = metadata->measuredArray().value_or(MeasuredArray{});
  planPreviewUIImage->setImage(library::thumbnailImage(metadata->thumbnail3D(), ""));
  // The title is taken from the field after setting it, so the screen title, the bar title and the
  // field all show the same text.
  setTitle(selectedProjectTitleTextField->text());
  navigationItem().title = selectedProjectTitleTextField->text();
  if (auto navigation = navigationController()) navigation->updateNavigationBar();
  tableView->reloadData();
}

void iPhoneProjectDetailViewController::updateMeasured(MeasuredArray rooms) {
  // Replaces the rooms, reloads the table and refreshes the 3D thumbnail, which can change along
  // with the measurements.
  m_measured_objects = std::move(rooms);
  tableView->reloadData();
  if (auto document = planDocument())
    planPreviewUIImage->setImage(library::thumbnailImage(document->metadata()->thumbnail3D(), ""));
}

void iPhoneProjectDetailViewController::enableButtons(bool enabled) {
  // Covers Open and the four share buttons; the bar's close and back buttons stay active while
  // typing.
  for (const auto& button : {openButtonDetailMenu, shareMailButton, shareFaceBookButton, shareTwitterButton,
                             shareSinaWeiboButton})
    button->setEnabled(enabled);
}

void iPhoneProjectDetailViewController::back() {
  if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

ui::Rect iPhoneProjectDetailViewController::rectForKeyboardHeight(double height, bool showKeyboard) const {
  // Without a loaded view the frame is a zero rect.
  const ui::Rect frame = viewIfLoaded() ? viewIfLoaded()->frame() : ui::Rect{};
  if (!showKeyboard) {
    // Back by what the keyboard's coming moved: the field that was edited
    // has already ended editing when the keyboard goes.
    ui::Rect back = frame;
    // Hiding restores the y that was saved before the first show; if none was saved, the frame
    // comes back unchanged.
    if (m_resting_y) back.origin.y = *m_resting_y;
    return back;
  }
  double d = 0;
  if (selectedProjectTitleTextField->isEditing()) {
    const ui::Rect field = selectedProjectTitleTextField->frame();
    // d is the keyboard height minus the room left below the edited view, and the view moves up by
    // d.
    d = height - (frame.size.height - field.origin.y - field.size.height);
  } else if (descriptionTextView->isFirstResponder()) {
    const ui::Rect text = descriptionTextView->frame();
    // The description gets 5 more points of margin. Example: text bottom at 434 in a 480 view
    // leaves 46, so a 216 keyboard gives d = 216 - 46 + 5 = 175.
    d = height - (frame.size.height - text.origin.y - text.size.height) + 5;
  } else {
    // When neither the name field nor the description is active, the view stays where it is.
    return frame;
  }
  ui::Rect moved = frame;
  moved.origin.y -= d;
  return moved;
}

void iPhoneProjectDetailViewController::moveKeyboard(double keyboardHeight, double duration, unsigned curve,
                                                     bool shouldShow) {
  // The resting y is saved only on the first show and cleared once the hide target is computed, so
  // hiding returns the view to where it stood before the keyboard came.
  if (shouldShow && !m_resting_y) m_resting_y = view()->frame().origin.y;
  const ui::Rect to = rectForKeyboardHeight(keyboardHeight, shouldShow);
  if (!shouldShow) m_resting_y.reset();
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // A missing or zero duration falls back to a quarter second.
  ui::View::animate(duration > 0 ? duration : 0.25, 0, curve, [weak, to] {
    if (auto s = std::static_pointer_cast<iPhoneProjectDetailViewController>(weak.lock())) s->view()->setFrame(to);
  });
}

namespace {
double keyboardHeightOf(const platform::Notification& note) {
  // When the notification has no end frame, the height falls back to ui::Keyboard::height().
  if (const auto* frame = note.info<ui::Rect>("UIKeyboardFrameEndUserInfoKey")) return frame->size.height;
  return ui::Keyboard::height();
}
double durationOf(const platform::Notification& note) {
  // A missing duration gives 0, which moveKeyboard turns into 0.25 seconds.
  if (const auto* d = note.info<double>("UIKeyboardAnimationDurationUserInfoKey")) return *d;
  return 0;
}
unsigned curveOf(const platform::Notification& note) {
  // A missing curve gives 0, which is passed to animate unchanged.
  if (const auto* c = note.info<unsigned>("UIKeyboardAnimationCurveUserInfoKey")) return *c;
  return 0;
}
}  // namespace

void iPhoneProjectDetailViewController::keyboardWillShow(const platform::Notification& note) {
  moveKeyboard(keyboardHeightOf(note), durationOf(note), curveOf(note), true);
  // While the keyboard is up, a tap on the view ends editing, and the action buttons are disabled
  // so nothing can be opened or shared mid-edit.
  dismissKeyboardTapGesture->setEnabled(true);
  enableButtons(false);
}

void iPhoneProjectDetailViewController::keyboardWillHide(const platform::Notification& note) {
  moveKeyboard(keyboardHeightOf(note), durationOf(note), curveOf(note), false);
  dismissKeyboardTapGesture->setEnabled(false);
  enableButtons(true);
}

void iPhoneProjectDetailViewController::dismissKeyboard() {
  // Resigns both views because either one may be editing; the tap is switched off here rather than
  // waiting for the hide notification.
  selectedProjectTitleTextField->resignFirstResponder();
  descriptionTextView->resignFirstResponder();
  dismissKeyboardTapGesture->setEnabled(false);
}

void iPhoneProjectDetailViewController::textChanged(ui::TextField& field) {
  if (&field != selectedProjectTitleTextField.get()) return;
  auto document = planDocument();
  if (!document) return;
  // Empty text renames nothing, but the field is still reset to the document's name below, so
  // clearing the field brings the old name back.
  if (!field.text().empty())
    if (auto r = root()) r->renameSelectedPlanDocument(field.text());
  // The plan's name as it now is: renamed, mended, or refused and told why.
  const std::string name = document->name();
  field.setText(name);
  navigationItem().title = name;
  if (auto navigation = navigationController()) navigation->updateNavigationBar();
  setTitle(name);
}

bool iPhoneProjectDetailViewController::textFieldShouldReturn(ui::TextField& field) {
  // Applies the name first, then ends editing; textFieldDidEndEditing then sets the same document
  // name again.
  textChanged(field);
  field.resignFirstResponder();
  return true;
}

void iPhoneProjectDetailViewController::textFieldDidEndEditing(ui::TextField& field) {
  if (&field != selectedProjectTitleTextField.get()) return;
  // Ending editing without the return key drops the typed text, because only textChanged renames
  // the plan.
  if (auto document = planDocument()) field.setText(document->name());
}

bool iPhoneProjectDetailViewController::textView_shouldChangeTextInRange(ui::TextView& view, ui::TextRange,
                                                                         std::string_view text) {
  // Only a replacement that is exactly a newline ends editing; pasted text containing newlines is
  // still inserted.
  if (text != "\n") return true;
  view.resignFirstResponder();
  return false;
}

void iPhoneProjectDetailViewController::textViewDidEndEditing(ui::TextView& view) {
  // Saves whatever text the view holds, however its editing ended, including through the return
  // key above.
  if (auto r = root()) r->saveMetaData(view.text());
}

int iPhoneProjectDetailViewController::tableView_numberOfRowsInSection(ui::TableView&, int) {
  // One row per measured entry, null entries included.
  return static_cast<int>(m_measured_objects.size());
}

std::shared_ptr<ui::TableViewCell> iPhoneProjectDetailViewController::tableView_cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath path) {
  auto cell = table.dequeueCell<iPhonePlanMeasuredCell>(iPhonePlanMeasuredCell::kIdentifier);
  if (!cell) cell = std::make_shared<iPhonePlanMeasuredCell>();
  // For rows outside the list, or with a null entry, the cell is returned without show being
  // called.
  if (path.item >= 0 && path.item < static_cast<int>(m_measured_objects.size()) && m_measured_objects[path.item])
    cell->show(*m_measured_objects[static_cast<std::size_t>(path.item)]);
  return cell;
}

std::shared_ptr<ui::View> iPhoneProjectDetailViewController::tableView_viewForHeaderInSection(ui::TableView& table,
                                                                                              int) {
  // The header's width follows the table's current bounds; its height is set by the table
  // delegate.
  return library::measureHeader(table.bounds().size.width, 25, "MP_titre_metre", {139, 22}, ui::Color::white());
}

// ---- sharing ----

void iPhoneProjectDetailViewController::share_mail() {
  // Does nothing when m_sharing was never created; the current plan document is passed on as it
  // is.
  if (m_sharing) m_sharing->share_mail(planDocument());
}
void iPhoneProjectDetailViewController::share_facebook() {
  if (m_sharing) m_sharing->share_facebook(planDocument());
}
void iPhoneProjectDetailViewController::share_twitter() {
  if (m_sharing) m_sharing->share_twitter(planDocument());
}
void iPhoneProjectDetailViewController::share_sina_weibo() {
  if (m_sharing) m_sharing->share_sina_weibo(planDocument());
}
void iPhoneProjectDetailViewController::debugImport() {
  if (auto r = root()) r->debugImport();
}
void iPhoneProjectDetailViewController::debugPDF() {
  if (auto r = root()) r->debugPDF();
}
