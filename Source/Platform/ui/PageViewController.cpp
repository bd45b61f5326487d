/*
 * Keeps at most one page, as a child controller, in m_pages. A one-finger pan asks the data source
 * for the neighbour in the drag's direction and announces it to the delegate. When the pan ends,
 * distance or speed decides whether that neighbour is shown. setViewControllers shows a page
 * directly with no delegate calls. The indicator values are read again from the data source after
 * every change.
 */
#include "Platform/ui/PageViewController.h"

#include "Platform/ui/Window.h"

namespace ui {

PageViewController::PageViewController() {
  m_pan = std::make_shared<PanGestureRecognizer>([this](GestureRecognizer& g) { handlePan(g); });
  // One finger only, so a second touch does not change the translation the turn decision reads.
  m_pan->setMaximumNumberOfTouches(1);
}

void PageViewController::loadView() {
  auto v = std::make_shared<View>(Application::shared().screenBounds());
  v->addGestureRecognizer(m_pan);
  setView(v);
  // A page set before the view existed was only made a child; its view is attached here.
  if (!m_pages.empty()) show(m_pages.front());
}

void PageViewController::show(std::shared_ptr<ViewController> page) {
  // Every other page loses its view and its parent link. The new page, if it is already shown,
  // keeps both.
  for (auto& old : m_pages) {
    if (old == page) continue;
    if (old->isViewLoaded()) old->viewIfLoaded()->removeFromSuperview();
    old->removeFromParentViewController();
  }
  m_pages = {page};
  // A null page leaves the controller with no pages.
  if (!page) {
    m_pages.clear();
    return;
  }
  addChildViewController(page);
  // Before the view loads, the page is only made a child, and loadView attaches it later.
  if (!isViewLoaded()) return;
  auto root = viewIfLoaded();
  auto v = page->view();
  v->setFrame(root->bounds());
  v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  // Index 0 puts the page beneath the root's other subviews. The superview test keeps an already
  // attached view from being inserted again.
  if (v->superview() != root.get()) root->insertSubview(v, 0);
}

void PageViewController::refreshIndicator() {
  auto ds = dataSource();
  m_count = ds ? ds->presentationCountForPageViewController(*this) : std::nullopt;
  m_index = ds ? ds->presentationIndexForPageViewController(*this) : std::nullopt;
  // The indicator needs both answers; if either is missing, both are cleared.
  if (!m_count || !m_index) m_count = m_index = std::nullopt;
}

void PageViewController::setViewControllers(std::vector<std::shared_ptr<ViewController>> pages,
                                            PageViewControllerNavigationDirection, bool,
                                            std::function<void(bool)> completion) {
  // Only the first page is used. The direction and the animation flag play no part.
  show(pages.empty() ? nullptr : pages.front());
  refreshIndicator();
  if (completion) completion(true);
}

void PageViewController::handlePan(GestureRecognizer& g) {
  auto* pan = static_cast<PanGestureRecognizer*>(&g);
  auto ds = dataSource();
  auto current = m_pages.empty() ? nullptr : m_pages.front();
  // Without a data source or a current page, the gesture changes nothing.
  if (!ds || !current) return;
  const Point t = pan->translationInView(viewIfLoaded().get());
  switch (g.state()) {
    case GestureState::Began:
    case GestureState::Changed: {
      // A drag to the left (negative x) asks for the page after; a drag to the right asks for the
      // one before.
      const bool forward = t.x < 0;
      // The neighbour is asked for only when the direction flips, so the data source and
      // willTransition are called once per direction, not once per movement. When there is no
      // neighbour, m_pending stays empty and each later movement asks again.
      if (m_pending && m_pending_forward == forward) break;
      m_pending = forward ? ds->pageViewController_viewControllerAfterViewController(*this, *current)
                          : ds->pageViewController_viewControllerBeforeViewController(*this, *current);
      m_pending_forward = forward;
      if (m_pending)
        if (auto d = delegate()) d->pageViewController_willTransitionToViewControllers(*this, {m_pending});
      break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
      // The pending page is cleared before any delegate call, so the next gesture starts with
      // none.
      auto pending = std::move(m_pending);
      m_pending.reset();
      if (!pending) break;
      const double width = viewIfLoaded() ? viewIfLoaded()->bounds().width() : 0;
      const double v = pan->velocityInView(viewIfLoaded().get()).x;
      const double along = m_pending_forward ? -t.x : t.x;
      const double speed = m_pending_forward ? -v : v;
      // A cancelled pan never turns. Width 320 needs about 106.7 points of travel. A 50-point drag
      // turns only if its speed along the direction reaches 300 points per second.
      const bool completed = g.state() == GestureState::Ended &&
                             (along >= width * turnFraction || (along > 0 && speed >= turnVelocity));
      std::vector<std::shared_ptr<ViewController>> previous{current};
      if (completed) show(pending);
      refreshIndicator();
      // finished is always true. previous holds the page from before the gesture, whether or not
      // it turned.
      if (auto d = delegate()) d->pageViewController_didFinishAnimating(*this, true, previous, completed);
      break;
    }
    default: break;
  }
}

}  // namespace ui
