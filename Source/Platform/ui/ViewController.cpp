/*
 * Manages view controllers: lazily loaded root views, appearance callbacks, parent-child
 * containment, modal presentation on the window, and a navigation stack shown under a bar. A
 * controller owns its view and sets the view's controller back pointer; parents hold their
 * children and presenters hold the presented controller, while the reverse links are raw pointers
 * that destructors clear. Presenting adds the presented view to the presenter's window, and the
 * navigation controller keeps the top child's view in its root view below the bar. A storyboard
 * maps identifiers to factories.
 */
#include "Platform/ui/ViewController.h"

#include <algorithm>
#include <cstdio>

#include "Platform/ui/Label.h"
#include "Platform/ui/Window.h"

namespace ui {

std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width) {
  auto item = std::make_shared<BarButtonItem>();
  item->m_fixed_space = true;
  item->m_width = width;
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
  auto item = std::make_shared<BarButtonItem>();
  // The width is taken from the view's frame when the item is made.
  if (view) item->m_width = view->frame().width();
  item->m_custom = std::move(view);
  return item;
}

void BarButtonItem::press() {
  if (m_enabled && m_action) m_action(*this);
}

ViewController::~ViewController() {
  // Clears the back pointers held by the view, the children and the presented controller, so none
  // is left pointing at this controller.
  if (m_view && m_view->m_controller == this) m_view->m_controller = nullptr;
  for (auto& child : m_children) child->m_parent = nullptr;
  if (m_presented) m_presented->m_presenting = nullptr;
}

std::shared_ptr<View> ViewController::view() {
  // `m_loading` blocks re-entry: a `loadView` that calls `view()` gets the current view, possibly
  // null, instead of recursing.
  if (!m_view && !m_loading) {
    m_loading = true;
    loadView();
    // A `loadView` override that sets no view gets a plain screen-sized one before `viewDidLoad`
    // runs.
    if (!m_view) setView(std::make_shared<View>(Application::shared().screenBounds()));
    m_loading = false;
    viewDidLoad();
  }
  return m_view;
}

void ViewController::setView(std::shared_ptr<View> view) {
  if (m_view == view) return;
  // Clears the old view's back pointer only if it still names this controller.
  if (m_view && m_view->m_controller == this) m_view->m_controller = nullptr;
  m_view = std::move(view);
  if (m_view) m_view->m_controller = this;
}

void ViewController::loadView() { setView(std::make_shared<View>(Application::shared().screenBounds())); }

void ViewController::appear() {
  // Repeated calls do nothing; each of `appear` and `disappear` fires its callbacks only on an
  // actual change.
  if (m_appeared) return;
  viewWillAppear(false);
  m_appeared = true;
  viewDidAppear(false);
}

void ViewController::disappear() {
  if (!m_appeared) return;
  viewWillDisappear(false);
  m_appeared = false;
  viewDidDisappear(false);
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  if (appearing == m_appeared) return;
  // `m_transition` records the direction (1 appearing, -1 disappearing) until
  // `endAppearanceTransition`; `m_appeared` changes only there.
  m_transition = appearing ? 1 : -1;
  if (appearing) viewWillAppear(animated);
  else viewWillDisappear(animated);
}

void ViewController::endAppearanceTransition() {
  if (m_transition == 0) return;
  const bool appearing = m_transition > 0;
  m_transition = 0;
  m_appeared = appearing;
  if (appearing) viewDidAppear(false);
  else viewDidDisappear(false);
}

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
  // Null, this controller itself and a child already here are ignored.
  if (!child || child.get() == this || child->m_parent == this) return;
  if (child->m_parent) child->removeFromParentViewController();
  // `willMoveToParentViewController` runs before the link is made.
  child->willMoveToParentViewController(this);
  child->m_parent = this;
  m_children.push_back(std::move(child));
}

void ViewController::removeFromParentViewController() {
  if (!m_parent) return;
  auto& siblings = m_parent->m_children;
  auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
  if (it == siblings.end()) return;
  // Holds the child while it is erased from the parent's list, which may own it alone.
  auto keep = *it;
  siblings.erase(it);
  m_parent = nullptr;
  didMoveToParentViewController(nullptr);
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
  (void)animated;
  if (!controller) return;
  if (m_presented) {
    std::fprintf(stderr, "[WARNING] presentViewController: the presenter is already presenting a view controller\n");
    return;
  }
  // Refuses a controller that already has a presenter, or that is this controller itself.
  if (controller->m_presenting || controller.get() == this) {
    std::fprintf(stderr, "[WARNING] presentViewController: the view controller is already presented\n");
    return;
  }
  m_presented = controller;
  controller->m_presenting = this;
  auto presented_view = controller->view();
  // Without a window, the controllers are still linked but the presented view is not added
  // anywhere.
  if (Window* window = view()->window()) {
    const Rect b = window->bounds();
    // A popover, or any view with an empty frame, takes the first branch. An empty frame is set to
    // the window bounds and a non-empty one is only centred. Every other style fills the window
    // and stretches with it.
    if (controller->m_modal_style == ModalPresentationStyle::Popover || presented_view->frame().isEmpty()) {
      // Popovers and sheets keep their size, centred on the window.
      if (presented_view->frame().isEmpty()) presented_view->setFrame(b);
      else presented_view->setCenter(b.center());
    } else {
      presented_view->setFrame(b);
      presented_view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    }
    window->addSubview(presented_view);
  }
  controller->presentationChanged(true);
  if (completion) completion();
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
  // Works from either side: on a presenter it dismisses what it presents, and on a presented
  // controller it goes through its presenter.
  ViewController* presenter = m_presented ? this : m_presenting;
  if (!presenter) return;
  // Keeps the presenter alive during the dismissal when a shared pointer owns it.
  auto keep_presenter = presenter->weak_from_this().lock();
  auto presented = presenter->m_presented;
  // A chain of presentations is dismissed from the top down.
  if (presented->m_presented) presented->dismissViewControllerAnimated(animated);
  presenter->m_presented.reset();
  presented->m_presenting = nullptr;
  if (presented->isViewLoaded()) presented->m_view->removeFromSuperview();
  presented->presentationChanged(false);
  presenter->presentedViewControllerDidDismiss(*presented);
  if (completion) completion();
}

NavigationController* ViewController::navigationController() const {
  for (ViewController* p = m_parent; p; p = p->m_parent)
    if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
  return nullptr;
}

Responder* ViewController::nextResponder() const {
  // A view in a hierarchy passes the chain on to its superview; otherwise the presenter continues
  // it.
  if (m_view && m_view->superview()) return m_view->superview();
  return m_presenting;
}

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
  if (root) addChildViewController(std::move(root));
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
  return childViewControllers().empty() ? nullptr : childViewControllers().back();
}

// One look shared by every navigation bar.
NavigationBar::Look& NavigationBar::appearance() {
  static Look look;
  return look;
}

NavigationBar::NavigationBar(Rect frame) : View(frame) {
  m_background = std::make_shared<ImageView>(bounds());
  m_background->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  m_background->setUserInteractionEnabled(false);
  addSubview(m_background);
}

const Image& NavigationBar::backgroundImage() const { return m_background->image(); }

void NavigationBar::didMoveToWindow() {
  // As the platform does: the look is taken when the bar comes on screen.
  if (!window()) return;
  const Look& look = appearance();
  m_background->setImage(look.backgroundImage);
  if (look.backgroundColor) setBackgroundColor(*look.backgroundColor);
}

void NavigationBar::show(const NavigationItem& item) {
  // Custom views placed for the previous item are removed only if they are still in this bar.
  for (auto& placed : m_placed)
    if (placed->superview() == this) placed->removeFromSuperview();
  m_placed.clear();
  m_item = item;
  for (const auto* items : {&m_item.leftBarButtonItems, &m_item.rightBarButtonItems})
    for (const auto& entry : *items)
      if (entry && entry->customView()) {
        addSubview(entry->customView());
        m_placed.push_back(entry->customView());
      }
  if (!m_title) {
    m_title = std::make_shared<Label>();
    m_title->setFont(Font::boldSystemFont(18));
    m_title->setTextColor(Color::white());
    m_title->setTextAlignment(TextAlignment::Center);
    m_title->setAdjustsFontSizeToFitWidth(true);
    m_title->setMinimumScaleFactor(0.6);
    m_title->setUserInteractionEnabled(false);
    addSubview(m_title);
  }
  m_title->setText(m_item.title);
  // Lays out at once rather than waiting for `layoutIfNeeded`.
  layoutSubviews();
}

void NavigationBar::layoutSubviews() {
  constexpr double spacing = 8;
  const double height = bounds().height();
  m_background->setFrame(bounds());
  // Left items stack from x = 0, with 8 points between custom views; an item without a view
  // reserves its width.
  double x = 0;
  for (const auto& entry : m_item.leftBarButtonItems) {
    if (!entry) continue;
    if (const auto& v = entry->customView()) {
      const Size s = v->frame().size;
      v->setFrame({x, (height - s.height) / 2, s.width, s.height});
      x += s.width + spacing;
    } else {
      x += entry->width();
    }
  }
  double right = bounds().width();
  for (const auto& entry : m_item.rightBarButtonItems) {
    if (!entry) continue;
    if (const auto& v = entry->customView()) {
      const Size s = v->frame().size;
      right -= s.width;
      v->setFrame({right, (height - s.height) / 2, s.width, s.height});
      right -= spacing;
    } else {
      right -= entry->width();
    }
  }
  // Centred on the bar while the items leave room, else between them.
  const double half = std::min(bounds().width() / 2 - x, right - bounds().width() / 2);
  if (m_title) m_title->setFrame({bounds().width() / 2 - std::max(0.0, half), 0, 2 * std::max(0.0, half), height});
}

void NavigationController::updateNavigationBar() {
  // Does nothing before the view loads; `loadView` reaches this through `showTop` once the bar
  // exists.
  if (!isViewLoaded()) return;
  if (auto top = topViewController()) m_bar->show(top->navigationItem());
  else m_bar->show({});
}

void NavigationController::loadView() {
  auto v = std::make_shared<View>(Application::shared().screenBounds());
  m_bar = std::make_shared<NavigationBar>(Rect(0, 0, v->bounds().width(), barHeight));
  m_bar->setAutoresizingMask(FlexibleWidth);
  v->addSubview(m_bar);
  setView(v);
  showTop();
}

// Forces the view to load, so that `m_bar` exists.
const std::shared_ptr<NavigationBar>& NavigationController::navigationBar() {
  view();
  return m_bar;
}

void NavigationController::showTop() {
  if (!isViewLoaded()) return;
  auto root = viewIfLoaded();
  // Takes out every child view that sits in the root view, then puts only the top one back, below
  // the bar so that the bar stays in front.
  for (auto& child : childViewControllers())
    if (child->isViewLoaded() && child->viewIfLoaded()->superview() == root.get())
      child->viewIfLoaded()->removeFromSuperview();
  if (auto top = topViewController()) {
    auto v = top->view();
    const Rect b = root->bounds();
    v->setFrame({0, barHeight, b.width(), b.height() - barHeight});
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    root->insertSubviewBelow(v, m_bar.get());
  }
  updateNavigationBar();
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
  (void)animated;
  if (!controller) return;
  addChildViewController(std::move(controller));
  showTop();
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
  (void)animated;
  // The root controller is never popped; with fewer than two children this returns null.
  if (childViewControllers().size() < 2) return nullptr;
  auto top = topViewController();
  if (top->isViewLoaded()) top->viewIfLoaded()->removeFromSuperview();
  top->removeFromParentViewController();
  showTop();
  return top;
}

Storyboard& Storyboard::main() {
  static Storyboard storyboard;
  return storyboard;
}

void Storyboard::registerViewController(std::string identifier, Maker maker) {
  // Registering an identifier again replaces the earlier maker.
  m_makers[std::move(identifier)] = std::move(maker);
}

bool Storyboard::hasIdentifier(std::string_view identifier) const { return m_makers.find(identifier) != m_makers.end(); }

std::shared_ptr<ViewController> Storyboard::instantiateViewControllerWithIdentifier(std::string_view identifier) const {
  auto it = m_makers.find(identifier);
  // A missing identifier, an empty maker or a maker that returns null all give a warning and null.
  std::shared_ptr<ViewController> controller = it != m_makers.end() && it->second ? it->second() : nullptr;
  if (!controller) {
    std::fprintf(stderr, "[WARNING] Storyboard: no view controller with identifier \"%.*s\"\n", int(identifier.size()),
                 identifier.data());
    return nullptr;
  }
  controller->m_storyboard_id = std::string(identifier);
  return controller;
}

}  // namespace ui
