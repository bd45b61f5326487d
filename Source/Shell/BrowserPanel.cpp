#include "Shell/BrowserPanel.h"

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
const ui::Color kTextColour(0.19f, 0.42f, 0.52f, 1);

}  // namespace

ui::Image bundleImage(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return ui::Image::named(path, "");
  return ui::Image::named(path.substr(0, dot), path.substr(dot + 1));
}

std::shared_ptr<ui::View> TabButton::hitTest(ui::Point p, const ui::Event*) {
  return bounds().contains(p) && !isSelected() ? shared_from_this() : nullptr;
}

BrowserCell::BrowserCell(ui::Rect frame) : ui::CollectionViewCell(frame) {
  auto background = std::make_shared<ui::ImageView>(bounds());
  background->setImage(ui::Image::named("OB_TEX_cellule").resizableImageWithCapInsets({2, 2, 2, 0}));
  background->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  addSubview(background);
  const double w = frame.width();
  previewImageView = std::make_shared<ui::ImageView>(ui::Rect(8, 6, w - 16, w - 16));
  previewImageView->setContentMode(ui::ContentMode::ScaleAspectFit);
  addSubview(previewImageView);
  objectTitleLabel = std::make_shared<ui::Label>(ui::Rect(4, w - 8, w - 8, 18));
  objectTitleLabel->setFont(ui::Font::helvetica(12));
  objectTitleLabel->setTextColor(kTextColour);
  objectTitleLabel->setTextAlignment(ui::TextAlignment::Center);
  objectTitleLabel->setAdjustsFontSizeToFitWidth(true);
  addSubview(objectTitleLabel);
  objectDimensionLabel = std::make_shared<ui::Label>(ui::Rect(4, w + 10, w - 8, 16));
  objectDimensionLabel->setFont(ui::Font::helvetica(10));
  objectDimensionLabel->setTextColor(ui::Color::grey(0.35f));
  objectDimensionLabel->setTextAlignment(ui::TextAlignment::Center);
  objectDimensionLabel->setAdjustsFontSizeToFitWidth(true);
  addSubview(objectDimensionLabel);
  favoriteButton = std::make_shared<ui::Button>(ui::Rect(w - 30, 4, 26, 26));
  favoriteButton->setImage(ui::Image::named("CB_favorite"), ui::ControlStateNormal);
  favoriteButton->setImage(ui::Image::named("CB_favorite"), ui::ControlStateDisabled);
  favoriteButton->setEnabled(false);
  favoriteButton->setHidden(true);
  addSubview(favoriteButton);
}

BrowserPanel::~BrowserPanel() {
  for (auto token : m_observers) platform::NotificationCenter::defaultCenter().removeObserver(token);
  if (draggableView) draggableView->removeFromSuperview();
}

void BrowserPanel::loadView() {
  const ui::Rect screen = ui::Application::shared().screenBounds();
  const double width = screen.width();
  auto panel = std::make_shared<BrowserView>(ui::Rect(0, screen.height(), width, k_panel_height));
  panel->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
  auto body = std::make_shared<ui::View>(ui::Rect(0, k_tab_height, width, k_panel_height - k_tab_height));
  body->setBackgroundColor(kPanelColour);
  body->setAutoresizingMask(ui::FlexibleWidth);
  panel->addSubview(body);

  ui::CollectionViewFlowLayout layout;
  layout.scrollDirection = ui::ScrollDirection::Horizontal;
  layout.itemSize = {k_cell_width, k_cell_height};
  layout.minimumLineSpacing = 6;
  layout.minimumInteritemSpacing = 6;
  layout.sectionInset = {5, 8, 5, 8};
  collectionView = std::make_shared<ui::CollectionView>(ui::Rect(0, k_tab_height + 6, width, k_strip_height), layout);
  collectionView->setBackgroundColor(ui::Color::clear());
  collectionView->setAutoresizingMask(ui::FlexibleWidth);
  panel->addSubview(collectionView);

  const std::vector<std::string> keys = categoryKeys();
  const double tab_width = std::min(124.0, (width - 240) / std::max<std::size_t>(1, keys.size()));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto tab = std::make_shared<TabButton>(ui::Rect(8 + i * (tab_width - 4), 4, tab_width, k_tab_height - 4));
    tab->setTitle(platform::localizedString(keys[i]), ui::ControlStateNormal);
    tab->setTitleColor(ui::Color::grey(0.25f), ui::ControlStateNormal);
    tab->setTitleColor(kTextColour, ui::ControlStateSelected);
    tab->setBackgroundColor(kTabColour);
    tab->layer().cornerRadius = 6;
    if (tab->titleLabel()) {
      tab->titleLabel()->setFont(ui::Font::helvetica(13));
      tab->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    }
    panel->addSubview(tab);
    buttonArray.push_back(tab);
  }
  selectedOffsetFromCategory.assign(keys.size(), ui::Point{0, 0});
  setView(panel);

  auto self = std::static_pointer_cast<BrowserPanel>(shared_from_this());
  for (auto& tab : buttonArray) {
    std::weak_ptr<BrowserPanel> weak = self;
    tab->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control& sender) {
      if (auto s = weak.lock()) s->select_category(static_cast<ui::Button&>(sender));
    });
  }
  collectionView->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
  collectionView->setCollectionDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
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
}

void BrowserPanel::setLeftInset(double inset) {
  const double change = inset - m_left_inset;
  m_left_inset = inset;
  if (!isViewLoaded() || change == 0) return;
  for (auto& tab : buttonArray) {
    ui::Rect frame = tab->frame();
    frame.origin.x += change;
    tab->setFrame(frame);
  }
  collectionView->layout().sectionInset.left += change;
  collectionView->invalidateLayout();
}

void BrowserPanel::viewDidAppear(bool animated) {
  ui::ViewController::viewDidAppear(animated);
  if (m_laid_out) return;
  m_laid_out = true;
  ui::View& panel = *view();
  ui::View* super = panel.superview();
  const ui::Rect bounds = super ? super->bounds() : ui::Application::shared().screenBounds();
  panel.setFrame({0, bounds.height(), bounds.width(), k_panel_height});
  auto foreground = std::make_shared<ui::ImageView>(collectionView->frame().insetBy(-5, -5));
  foreground->setImage(ui::Image::named("OB_TEX_foreground").resizableImageWithCapInsets({10, 10, 10, 10}));
  foreground->setUserInteractionEnabled(false);
  foreground->setAutoresizingMask(ui::FlexibleWidth);
  panel.addSubview(foreground);
  layoutPanel(panel);
  initContentOffset();
  if (!buttonArray.empty()) {
    buttonArray.front()->setSelected(false);
    select_category(*buttonArray.front());
  }
  draggableView = std::make_shared<ui::View>();
  draggableView->setHidden(true);
  draggableView->setUserInteractionEnabled(false);
  if (super) {
    super->addSubview(draggableView);
    super->bringSubviewToFront(draggableView.get());
  }
}

void BrowserPanel::initContentOffset() {
  for (auto& offset : selectedOffsetFromCategory) offset = collectionView->contentOffset();
}

void BrowserPanel::saveOffset() {
  if (selectedCategory == transientCategory()) return;
  if (selectedCategory >= 0 && selectedCategory < static_cast<int>(selectedOffsetFromCategory.size()))
    selectedOffsetFromCategory[selectedCategory] = collectionView->contentOffset();
}

void BrowserPanel::select_category(ui::Button& button) {
  saveOffset();
  for (std::size_t i = 0; i < buttonArray.size(); ++i) {
    TabButton& tab = *buttonArray[i];
    tab.setHighlighted(false);
    if (&tab == &button) {
      view()->bringSubviewToFront(&tab);
      tab.setSelected(true);
      tab.setBackgroundColor(kTabSelectedColour);
      selectedCategory = static_cast<int>(i);
      collectionView->reloadData();
    } else {
      tab.setSelected(false);
      tab.setBackgroundColor(kTabColour);
    }
  }
  if (selectedCategory != transientCategory() && selectedCategory < static_cast<int>(selectedOffsetFromCategory.size()))
    collectionView->setContentOffset(selectedOffsetFromCategory[selectedCategory], false);
}

bool BrowserPanel::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
  if (auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&recognizer)) {
    const ui::Point t = pan->translationInView(collectionView.get());
    return std::fabs(t.x) <= std::fabs(t.y);
  }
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
  selectedIndexPath = collectionView->indexPathForItemAtPoint(pan.locationInView(collectionView.get()));
  if (!selectedIndexPath) return nullptr;
  auto preview = previewOf(collectionView->cellForItemAtIndexPath(*selectedIndexPath));
  if (!preview) selectedIndexPath.reset();
  return preview;
}

void BrowserPanel::show_hide_menu(ui::Control*, std::function<void()> completion) {
  if (m_should_show_menu) {
    if (m_presentation_model) m_presentation_model->reset_interaction();
  } else {
    endEditingInPanel();
  }
  auto self = std::static_pointer_cast<BrowserPanel>(shared_from_this());
  ui::View::animate(
      0.3, 0, ui::AnimationAllowUserInteraction,
      [self] {
        ui::View& panel = *self->view();
        ui::Rect frame = panel.frame();
        if (self->m_should_show_menu) {
          panel.setHidden(false);
          self->showYPosition = frame.y() - frame.height();
          panel.setFrame({0, self->showYPosition, frame.width(), frame.height()});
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
  if (!m_should_show_menu) show_hide_menu(sender);
}
