/*
 * Builds and runs the panel that the furniture and texture browsers share. loadView creates the
 * panel below the screen, its tab row and its horizontal strip of cells, and it connects the tabs,
 * the strip's data source and delegate, a one-finger pan and the hide notification through weak
 * references. viewDidAppear then places the panel, adds the foreground frame and the floating drag
 * view, and selects the first tab. layoutTabs sizes the tabs again whenever the width or the left
 * inset changes. Each category keeps its scroll offset in selectedOffsetFromCategory: it is saved
 * when a tab is left, restored when the tab is chosen again, and moved by setStripEnds.
 * show_hide_menu slides the panel by its own height and flips m_should_show_menu.
 */
#include "Shell/BrowserPanel.h"

#include <algorithm>
#include <cmath>

#include "Editor/Presentation/PresentationModel.h"
#include "Platform/foundation/Localization.h"
#include "Platform/ui/Window.h"
#include "Shell/OptionViewController.h"

namespace {

constexpr char kHideViewNotification[] = "HideViewNotification";
const ui::Color kPanelColour(0.86f, 0.83f, 0.77f, 1);
const ui::Color kTabColour(0.76f, 0.72f, 0.64f, 1);
const ui::Color kTabSelectedColour(0.93f, 0.91f, 0.86f, 1);
const ui::Color kTextColour(0.13f, 0.33f, 0.42f, 1);
const ui::Color kTabTextColour = ui::Color::grey(0.22f);
const ui::Color kDimensionColour = ui::Color::grey(0.33f);

}  // namespace

// The text after the last dot is the extension only when that dot comes after the last slash.
// "Data/a.b/x.png" gives the name "Data/a.b/x" and the extension "png". "Data/a.b/x" is passed
// whole, with an empty extension.
ui::Image bundleImage(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return ui::Image::named(path, "");
  return ui::Image::named(path.substr(0, dot), path.substr(dot + 1));
}

// Built once per process and chosen by the interface idiom on each call. For the pad, panelHeight
// is 34 + 150 + 12 = 196. The phone's tabWidth of 0 means its tabs are never widened by
// layoutTabs.
const BrowserMetrics& BrowserMetrics::current() {
  static const BrowserMetrics pad{34, 150, {116, 140}, 96, 13, 12, 10};
  static const BrowserMetrics phone{28, 122, {84, 112}, 0, 12, 11, 9};
  return ui::Application::shared().userInterfaceIdiom() == ui::UserInterfaceIdiom::Phone ? phone : pad;
}

std::shared_ptr<ui::View> TabButton::hitTest(ui::Point p, const ui::Event*) {
  // Returning null for a selected tab lets a touch on it fall through to the view behind, so the
  // open tab cannot be chosen again.
  return bounds().contains(p) && !isSelected() ? shared_from_this() : nullptr;
}

BrowserCell::BrowserCell(ui::Rect frame) : ui::CollectionViewCell(frame) {
  const BrowserMetrics& metrics = BrowserMetrics::current();
  auto background = std::make_shared<ui::ImageView>(bounds());
  background->setImage(ui::Image::named("OB_TEX_cellule").resizableImageWithCapInsets({2, 2, 2, 0}));
  background->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  addSubview(background);
  const double w = frame.width(), h = frame.height();
  // The preview square on top, the name and the size below it.
  const double side = std::min(w - 16, h - 44);
  previewImageView = std::make_shared<ui::ImageView>(ui::Rect((w - side) / 2, 6, side, side));
  previewImageView->setContentMode(ui::ContentMode::ScaleAspectFit);
  addSubview(previewImageView);
  objectTitleLabel = std::make_shared<ui::Label>(ui::Rect(4, h - 38, w - 8, 18));
  objectTitleLabel->setFont(ui::Font::helvetica(metrics.titleFontSize));
  objectTitleLabel->setTextColor(kTextColour);
  objectTitleLabel->setTextAlignment(ui::TextAlignment::Center);
  objectTitleLabel->setAdjustsFontSizeToFitWidth(true);
  addSubview(objectTitleLabel);
  objectDimensionLabel = std::make_shared<ui::Label>(ui::Rect(4, h - 20, w - 8, 16));
  objectDimensionLabel->setFont(ui::Font::helvetica(metrics.dimensionFontSize));
  objectDimensionLabel->setTextColor(kDimensionColour);
  objectDimensionLabel->setTextAlignment(ui::TextAlignment::Center);
  objectDimensionLabel->setAdjustsFontSizeToFitWidth(true);
  addSubview(objectDimensionLabel);
  favoriteButton = std::make_shared<ui::Button>(ui::Rect(w - 30, 4, 26, 26));
  // The star fills the button: at its own size it would spill over the
  // cell's edge.
  favoriteButton->setBackgroundImage(ui::Image::named("CB_favorite"), ui::ControlStateNormal);
  // The disabled state uses the same image as the normal one, so a disabled star keeps its look.
  favoriteButton->setBackgroundImage(ui::Image::named("CB_favorite"), ui::ControlStateDisabled);
  favoriteButton->setEnabled(false);
  favoriteButton->setHidden(true);
  addSubview(favoriteButton);
}

BrowserPanel::~BrowserPanel() {
  // The floating view lives in the superview, not in the panel, so it has to be taken out by hand
  // or it would stay behind after the panel is gone.
  for (auto token : m_observers) platform::NotificationCenter::defaultCenter().removeObserver(token);
  if (draggableView) draggableView->removeFromSuperview();
}

void BrowserPanel::loadView() {
  const BrowserMetrics& metrics = BrowserMetrics::current();
  const ui::Rect screen = ui::Application::shared().screenBounds();
  const double width = screen.width(), height = metrics.panelHeight();
  // y = screen height puts the panel just under the bottom edge, out of sight. FlexibleTopMargin
  // keeps it pinned to the bottom when the screen resizes.
  auto panel = std::make_shared<BrowserView>(ui::Rect(0, screen.height(), width, height));
  panel->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
  auto body = std::make_shared<ui::View>(ui::Rect(0, metrics.tabHeight, width, height - metrics.tabHeight));
  body->setBackgroundColor(kPanelColour);
  body->setAutoresizingMask(ui::FlexibleWidth);
  panel->addSubview(body);

  ui::CollectionViewFlowLayout layout;
  layout.scrollDirection = ui::ScrollDirection::Horizontal;
  layout.itemSize = metrics.cell;
  layout.minimumLineSpacing = 6;
  layout.minimumInteritemSpacing = 6;
  // This centres the cells vertically in the strip: (150 − 140) / 2 = 5 on the pad and (122 − 112)
  // / 2 = 5 on the phone.
  const double vertical = (metrics.stripHeight - metrics.cell.height) / 2;
  layout.sectionInset = {vertical, 8, vertical, 8};
  collectionView =
      std::make_shared<ui::CollectionView>(ui::Rect(0, metrics.tabHeight + 6, width, metrics.stripHeight), layout);
  collectionView->setBackgroundColor(ui::Color::clear());
  collectionView->setAutoresizingMask(ui::FlexibleWidth);
  panel->addSubview(collectionView);

  for (const std::string& key : categoryKeys()) {
    // The width starts at zero. layoutTabs, run at the end of loadView, gives each tab its real
    // frame.
    auto tab = std::make_shared<TabButton>(ui::Rect(0, 4, 0, metrics.tabHeight - 4));
    tab->setTitle(platform::localizedString(key), ui::ControlStateNormal);
    tab->setTitleColor(kTabTextColour, ui::ControlStateNormal);
    tab->setTitleColor(kTextColour, ui::ControlStateSelected);
    tab->setBackgroundColor(kTabColour);
    tab->layer().cornerRadius = 6;
    if (tab->titleLabel()) {
      tab->titleLabel()->setFont(ui::Font::helvetica(metrics.tabFontSize));
      tab->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    }
    panel->addSubview(tab);
    buttonArray.push_back(tab);
  }
  // One saved offset per tab, in the same order as buttonArray. Each starts at zero until
  // initContentOffset runs.
  selectedOffsetFromCategory.assign(buttonArray.size(), ui::Point{0, 0});
  setView(panel);

  // This needs the controller to be owned by a shared_ptr. The closures below hold only weak
  // references, so tabs and the notification centre do not keep the panel alive.
  auto self = std::static_pointer_cast<BrowserPanel>(shared_from_this());
  for (auto& tab : buttonArray) {
    std::weak_ptr<BrowserPanel> weak = self;
    tab->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control& sender) {
      if (auto s = weak.lock()) s->select_category(static_cast<ui::Button&>(sender));
    });
  }
  collectionView->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
  collectionView->setCollectionDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
  for (const char* identifier : {k_header_identifier, k_footer_identifier}) {
    const bool header = identifier == k_header_identifier;
    // The factory only makes an image view with the cell texture. Its frame is set each time the
    // view is dequeued in collectionView_viewForSupplementaryElementOfKind.
    collectionView->registerSupplementaryView(
        header ? ui::CollectionElementKindSectionHeader : ui::CollectionElementKindSectionFooter, identifier, [] {
          auto end = std::make_shared<ui::CollectionReusableView>();
          auto background = std::make_shared<ui::ImageView>();
          background->setImage(ui::Image::named("OB_TEX_cellule").resizableImageWithCapInsets({2, 2, 2, 0}));
          end->addSubview(background);
          return end;
        });
  }
  // gestureRecognizerShouldBegin decides whether a pan on the strip starts a drag instead of a
  // scroll.
  panRecognizer = std::make_shared<ui::PanGestureRecognizer>();
  panRecognizer->setMaximumNumberOfTouches(1);
  panRecognizer->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(self));
  panRecognizer->addTarget(self, &BrowserPanel::handle_single_touch_single_pan_gesture);
  collectionView->addGestureRecognizer(panRecognizer);
  std::weak_ptr<BrowserPanel> weak = self;
  m_observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
      this, kHideViewNotification, nullptr, [weak](const platform::Notification&) {
        if (auto s = weak.lock()) s->hideViewNotification();
      }));
  layoutTabs();
}

void BrowserPanel::setLeftInset(double inset) {
  // The inset is stored even before the view loads, so a later layoutTabs can read it. The strip's
  // section inset only gets the difference, which leaves its own 8-point margin in place.
  const double change = inset - m_left_inset;
  m_left_inset = inset;
  if (!isViewLoaded() || change == 0) return;
  collectionView->layout().sectionInset.left += change;
  collectionView->invalidateLayout();
  layoutTabs();
}

void BrowserPanel::layoutTabs() {
  ui::View* panel = viewIfLoaded().get();
  if (!panel || buttonArray.empty()) return;
  const BrowserMetrics& metrics = BrowserMetrics::current();
  constexpr double k_margin = 8, k_padding = 10, k_overlap = 4, k_smallest_font = 9;
  const double width = panel->bounds().width();
  // The width the tabs may fill: the panel's width minus the left inset, the margins on both sides
  // and the space a subclass keeps at the right end.
  const double row = width - m_left_inset - 2 * k_margin - trailingTabSpace();
  // The titles' widths at the tabs' font; one smaller size for all when the
  // row would not fit.
  double text = 0;
  for (const auto& tab : buttonArray) {
    ui::Label& title = *tab->titleLabel();
    // The font is reset to full size before measuring, so a shrink from an earlier layout does not
    // carry over into this one.
    title.setFont(title.font().withSize(metrics.tabFontSize));
    text += title.textWidth();
  }
  const double n = static_cast<double>(buttonArray.size());
  // Each tab adds 2 × padding, and neighbours overlap by 4. With a 600-point row and 4 tabs, room
  // = 600 − 80 + 12 = 532.
  const double room = row - n * 2 * k_padding + (n - 1) * k_overlap;
  double font = metrics.tabFontSize;
  // The font shrinks by the ratio of room to text, rounded down to a half point, and never goes
  // below 9. For example, 13 × 532 / 700 = 9.88 becomes 9.5.
  if (text > 0 && room < text) font = std::max(k_smallest_font, std::floor(font * room / text * 2) / 2);
  std::vector<double> widths;
  double total = 0;
  for (const auto& tab : buttonArray) {
    ui::Label& title = *tab->titleLabel();
    title.setFont(title.font().withSize(font));
    widths.push_back(std::ceil(title.textWidth()) + 2 * k_padding);
    // Each tab adds its width less one overlap. The row has only n − 1 overlaps, so the checks
    // below add one k_overlap back.
    total += widths.back() - k_overlap;
  }
  // Room to spare widens the short tabs towards one width.
  const double spare = row - total - k_overlap;
  if (spare > 0) {
    double lacking = 0;
    for (double w : widths) lacking += std::max(0.0, metrics.tabWidth - w);
    // Spare room is shared out in proportion to how far each tab falls short of tabWidth, and the
    // share is capped at 1. With tabWidth 96, widths 60 and 100 and 18 spare, the share is 18 / 36
    // = 0.5, so 60 becomes 78 and 100 stays.
    const double share = lacking > 0 ? std::min(1.0, spare / lacking) : 0;
    for (double& w : widths) w += std::max(0.0, metrics.tabWidth - w) * share;
  }
  // Past the smallest font the tabs narrow and their titles shrink within.
  if (total + k_overlap > row && total > 0) {
    // Only the part of each tab that does not overlap is scaled, so the 4-point overlaps are kept.
    // A total of 340 in a 300-point row gives a scale of 296 / 340.
    const double scale = std::max(0.0, row - k_overlap) / total;
    for (double& w : widths) w = (w - k_overlap) * scale + k_overlap;
  }
  std::vector<ui::Rect> frames;
  // Tabs run left to right from the margin beside the inset. Each one starts k_overlap before the
  // previous one ends.
  double x = k_margin + m_left_inset;
  for (double w : widths) {
    frames.push_back({x, 4, w, metrics.tabHeight - 4});
    x += w - k_overlap;
  }
  // What is left of the row runs from past the last tab, plus the margin, to the right margin. Its
  // width is never negative.
  x += k_overlap + k_margin;
  placeTabs(frames, {x, 4, std::max(0.0, width - k_margin - x), metrics.tabHeight - 4});
}

void BrowserPanel::placeTabs(const std::vector<ui::Rect>& frames, ui::Rect) {
  ui::View* panel = viewIfLoaded().get();
  for (std::size_t i = 0; i < buttonArray.size() && i < frames.size(); ++i) {
    TabButton& tab = *buttonArray[i];
    ui::View* holder = tab.superview();
    // Frames are worked out in the panel's coordinates. A tab that a subclass has moved into
    // another view gets them converted into that view.
    tab.setFrame(holder && holder != panel ? holder->convertRectFromView(frames[i], panel) : frames[i]);
  }
}

void BrowserPanel::viewDidAppear(bool animated) {
  ui::ViewController::viewDidAppear(animated);
  // Setup that runs only once. Later width changes go through viewDidLayoutSubviews.
  if (m_laid_out) return;
  m_laid_out = true;
  ui::View& panel = *view();
  ui::View* super = panel.superview();
  const ui::Rect bounds = super ? super->bounds() : ui::Application::shared().screenBounds();
  // The panel and its strip span the screen's width, just below its bottom.
  panel.setFrame({0, bounds.height(), bounds.width(), panel.frame().height()});
  foregroundView = std::make_shared<ui::ImageView>();
  foregroundView->setUserInteractionEnabled(false);
  foregroundView->setAutoresizingMask(ui::FlexibleWidth);
  panel.addSubview(foregroundView);
  m_laid_out_width = panel.bounds().width();
  layoutPanel(panel);
  initContentOffset();
  if (!buttonArray.empty()) {
    buttonArray.front()->setSelected(false);
    select_category(*buttonArray.front());
  }
  // The floating view sits in the superview, in front of everything, so a dragged preview can
  // leave the panel. It stays hidden and untouchable until a drag shows it.
  draggableView = std::make_shared<ui::View>();
  draggableView->setHidden(true);
  draggableView->setUserInteractionEnabled(false);
  if (super) {
    super->addSubview(draggableView);
    super->bringSubviewToFront(draggableView.get());
  }
}

void BrowserPanel::viewDidLayoutSubviews() {
  ui::ViewController::viewDidLayoutSubviews();
  ui::View* panel = viewIfLoaded().get();
  if (!panel) return;
  // A shown panel stays shown at the bottom of a resized screen.
  if (!m_should_show_menu) showYPosition = panel->frame().y();
  // The tabs are laid out again on any width change. layoutPanel waits for the first appearance,
  // because foregroundView only exists from viewDidAppear on.
  if (panel->bounds().width() == m_laid_out_width) return;
  layoutTabs();
  if (!m_laid_out) return;
  m_laid_out_width = panel->bounds().width();
  layoutPanel(*panel);
}

void BrowserPanel::layoutForPad() {
  const ui::Rect strip = collectionView->frame();
  foregroundView->setImage(ui::Image::named("OB_TEX_foreground").resizableImageWithCapInsets({10, 10, 10, 10}));
  foregroundView->setFrame(strip.insetBy(-5, -5));
  // A left content inset of 3 − W hides all of the W-wide header except 3 points while the strip
  // is at rest.
  setStripEnds(3 - strip.width());
}

void BrowserPanel::layoutForPhone() {
  const ui::Rect strip = collectionView->frame();
  // The phone's own foreground: bands above and below, no sides.
  foregroundView->setImage(ui::Image::named("OB_TEX_foreground~iphone").resizableImageWithCapInsets({9, 0, 4, 0}));
  foregroundView->setFrame({strip.x(), strip.y() - 5, strip.width(), strip.height() + 5});
  setStripEnds(-strip.width());
}

void BrowserPanel::setStripEnds(double left_inset) {
  const double w = collectionView->bounds().width();
  // The resting offsets move with the header's width.
  const double shift = -left_inset + collectionView->contentInset().left;
  ui::CollectionViewFlowLayout& layout = collectionView->layout();
  layout.headerReferenceSize.width = w;
  layout.footerReferenceSize.width = 2 * w;
  // A right inset of −2W keeps the 2W-wide footer out of the resting range. It shows only when the
  // strip is pulled past its end.
  collectionView->setContentInset({0, left_inset, 0, -2 * w});
  collectionView->invalidateLayout();
  for (ui::Point& offset : selectedOffsetFromCategory) offset.x += shift;
  const ui::Point now = collectionView->contentOffset();
  // The current offset is clamped to the smallest allowed offset, so the shift cannot leave the
  // strip scrolled before its start.
  collectionView->setContentOffset({std::max(now.x + shift, collectionView->minimumContentOffset().x), now.y}, false);
}

std::shared_ptr<ui::CollectionReusableView> BrowserPanel::collectionView_viewForSupplementaryElementOfKind(
    ui::CollectionView& collection, std::string_view kind, ui::IndexPath path) {
  const bool header = kind == ui::CollectionElementKindSectionHeader;
  // Only section headers and footers get a view. Any other kind gets null.
  if (!header && kind != ui::CollectionElementKindSectionFooter) return nullptr;
  auto end = collection.dequeueReusableSupplementaryViewOfKind(std::string(kind),
                                                               header ? k_header_identifier : k_footer_identifier, path);
  if (!end) return nullptr;
  if (!header) {
    ui::Rect frame = end->frame();
    // The footer is widened to 2W to match footerReferenceSize, because the dequeued view may
    // carry an older frame.
    frame.size.width = 2 * collection.bounds().width();
    end->setFrame(frame);
  }
  const BrowserMetrics& metrics = BrowserMetrics::current();
  const double top = collection.layout().sectionInset.top;
  // The background lines up with the cell row: it sits at the section's top inset and is one cell
  // high. The header's starts at x 0, and the footer's keeps its x.
  for (const auto& background : end->subviews())
    background->setFrame({header ? 0 : background->frame().x(), top, end->bounds().width(), metrics.cell.height});
  return end;
}

void BrowserPanel::initContentOffset() {
  // Every category starts from the strip's current offset.
  for (auto& offset : selectedOffsetFromCategory) offset = collectionView->contentOffset();
}

void BrowserPanel::saveOffset() {
  // The transient category's offset is never saved, so it always reopens at its start.
  if (selectedCategory == transientCategory()) return;
  // A selectedCategory of −1, or past the saved offsets, is ignored.
  if (selectedCategory >= 0 && selectedCategory < static_cast<int>(selectedOffsetFromCategory.size()))
    selectedOffsetFromCategory[selectedCategory] = collectionView->contentOffset();
}

void BrowserPanel::select_category(ui::Button& button) {
  // This saves the offset before selectedCategory changes, so it goes to the tab being left.
  saveOffset();
  for (std::size_t i = 0; i < buttonArray.size(); ++i) {
    TabButton& tab = *buttonArray[i];
    tab.setHighlighted(false);
    if (&tab == &button) {
      // Brought to the front so its overlapping edges cover those of the tabs next to it.
      view()->bringSubviewToFront(&tab);
      tab.setSelected(true);
      tab.setBackgroundColor(kTabSelectedColour);
      selectedCategory = static_cast<int>(i);
      // Reloaded because the strip's contents depend on selectedCategory.
      collectionView->reloadData();
    } else {
      tab.setSelected(false);
      tab.setBackgroundColor(kTabColour);
    }
  }
  // If the button is not one of the tabs, selectedCategory stays as it was and that category's
  // offset is restored.
  if (selectedCategory == transientCategory()) scrollToStart();
  else if (selectedCategory < static_cast<int>(selectedOffsetFromCategory.size()))
    collectionView->setContentOffset(selectedOffsetFromCategory[selectedCategory], false);
}

void BrowserPanel::scrollToStart() { collectionView->setContentOffset(collectionView->minimumContentOffset(), false); }

bool BrowserPanel::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
  if (auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&recognizer)) {
    const ui::Point t = pan->translationInView(collectionView.get());
    // A pan begins only when its vertical movement is at least its horizontal movement, so
    // horizontal swipes are left to the strip's scrolling. A pan with no movement yet, (0, 0),
    // also begins.
    return std::fabs(t.x) <= std::fabs(t.y);
  }
  // Taps always begin. Any other kind of recognizer is refused.
  return dynamic_cast<ui::TapGestureRecognizer*>(&recognizer) != nullptr;
}

bool BrowserPanel::isOverPanel(ui::Point p) const {
  const ui::Rect f = viewIfLoaded() ? viewIfLoaded()->frame() : ui::Rect();
  return ui::Rect(f.x() - 5, f.y(), f.width() + 10, f.height() + 10).contains(p);
}

std::shared_ptr<ui::ImageView> BrowserPanel::previewOf(const std::shared_ptr<ui::CollectionViewCell>& cell) {
  auto browser_cell = std::dynamic_pointer_cast<BrowserCell>(cell);
  return browser_cell ? browser_cell->previewImageView : nullptr;
}

void BrowserPanel::emptyDraggableView() {
  if (!draggableView) return;
  // A copy: each removal shortens the view's own list.
  const std::vector<std::shared_ptr<ui::View>> shown = draggableView->subviews();
  for (const auto& subview : shown) subview->removeFromSuperview();
}

std::shared_ptr<ui::ImageView> BrowserPanel::beginDrag(ui::GestureRecognizer& pan) {
  emptyDraggableView();
  // The item under the finger, in the strip's coordinates. It is empty over a gap or an end view.
  selectedIndexPath = collectionView->indexPathForItemAtPoint(pan.locationInView(collectionView.get()));
  if (!selectedIndexPath) return nullptr;
  auto preview = previewOf(collectionView->cellForItemAtIndexPath(*selectedIndexPath));
  // A cell that is not a BrowserCell, or that is not visible, has no preview, so the item is
  // forgotten.
  if (!preview) selectedIndexPath.reset();
  return preview;
}

void BrowserPanel::show_hide_menu(ui::Control*, std::function<void()> completion) {
  // A true flag means the panel is hidden and about to show. Showing always resets the
  // interaction, but hiding resets it only when a subclass asks for that.
  if (m_presentation_model && (m_should_show_menu || resetsInteractionOnHiding()))
    m_presentation_model->reset_interaction();
  if (!m_should_show_menu) endEditingInPanel();
  // The strong capture keeps the panel alive until the animation ends.
  auto self = std::static_pointer_cast<BrowserPanel>(shared_from_this());
  ui::View::animate(
      0.3, 0, ui::AnimationAllowUserInteraction,
      [self] {
        ui::View& panel = *self->view();
        ui::Rect frame = panel.frame();
        if (self->m_should_show_menu) {
          panel.setHidden(false);
          // Showing moves the panel up by exactly its height. On a 768-point screen, a 196-point
          // pad panel goes from 768 to 572, and hiding adds the height back.
          self->showYPosition = frame.y() - frame.height();
          panel.setFrame({0, self->showYPosition, frame.width(), frame.height()});
          // Opening the browser closes the options menu.
          if (auto options = self->options()) options->hide_menu();
          self->m_should_show_menu = false;
        } else {
          panel.setFrame({0, frame.y() + frame.height(), frame.width(), frame.height()});
          self->m_should_show_menu = true;
        }
      },
      [completion = std::move(completion)](bool) {
        if (completion) completion();
      });
}

void BrowserPanel::hide_menu(ui::Control* sender) {
  // Toggles only when the panel is shown. If it is already hidden, nothing happens and no
  // completion runs.
  if (!m_should_show_menu) show_hide_menu(sender);
}
