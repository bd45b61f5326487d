/*
 * Keeps a tree of views owned by shared pointers with raw superview links, and converts points
 * between frames and bounds. Insertion and removal detach from the old parent first, then compare
 * the visible window before and after to drive `didMoveToWindow` and controller appearance across
 * the moved subtree. A size change applies the children's autoresizing masks and marks layout as
 * needed; `layoutIfNeeded` then runs layout from the top down. Hit testing walks children from
 * front to back in each view's bounds coordinates, and a gesture recogniser belongs to one view at
 * a time.
 */
#include "Platform/ui/View.h"

#include <algorithm>
#include <cstdio>

#include "Platform/ui/GestureRecognizer.h"
#include "Platform/ui/ViewController.h"
#include "Platform/ui/Window.h"

namespace ui {

namespace {

// Screen coordinates of a point of `v`.
Point toScreen(const View* v, Point p) {
  // Each level moves the point from a view's bounds into its superview's: with frame origin (10,
  // 20) and bounds origin (0, 5), the point (3, 3) becomes (13, 18). The root's result counts as
  // screen coordinates.
  for (; v; v = v->superview()) p = p - v->bounds().origin + v->frame().origin;
  return p;
}

Point fromScreen(const View* v, Point p) {
  std::vector<const View*> chain;
  for (; v; v = v->superview()) chain.push_back(v);
  // Undoes `toScreen` from the root downwards, one level at a time.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = p - (*it)->frame().origin + (*it)->bounds().origin;
  return p;
}

// New size of one axis of a subview: the flexible parts share the change in
// proportion to their current sizes (equally when they are all zero).
void resizeAxis(double old_parent, double new_parent, bool flex_lead, bool flex_size, bool flex_trail,
                double& origin, double& size) {
  const double delta = new_parent - old_parent;
  if (delta == 0 || !(flex_lead || flex_size || flex_trail)) return;
  const double lead = origin;
  // Example: parent width 100 growing to 160, child origin 20 and width 50, with left margin and
  // width flexible. Lead is 20, size 50, total 70 and delta 60, so origin becomes about 37.1 and
  // width about 92.9, while the fixed right margin stays 30.
  const double trail = old_parent - origin - size;
  double total = (flex_lead ? lead : 0) + (flex_size ? size : 0) + (flex_trail ? trail : 0);
  const int parts = int(flex_lead) + int(flex_size) + int(flex_trail);
  auto share = [&](bool flex, double value) {
    if (!flex) return 0.0;
    // When every flexible part is zero, the change is split equally among them.
    return total != 0 ? delta * value / total : delta / parts;
  };
  origin += share(flex_lead, lead);
  // A flexible trailing margin takes the rest of the delta implicitly, since it is whatever the
  // new parent size leaves after origin and size.
  size += share(flex_size, size);
}

}  // namespace

Window* visibleWindowOf(const View& view) {
  Window* w = view.window();
  return w && w->isVisible() ? w : nullptr;
}

View::View() = default;

View::View(Rect frame) : m_frame(frame), m_bounds({0, 0}, frame.size) {}

View::~View() {
  for (auto& child : m_subviews) child->m_superview = nullptr;
  for (auto& r : m_recognizers) r->m_view = nullptr;
}

void View::setFrame(Rect frame) {
  const Size old = m_bounds.size;
  m_frame = frame;
  m_bounds.size = frame.size;
  // Only a real size change resizes children and requests layout; moving the frame alone does
  // neither.
  if (!(old == frame.size)) {
    if (m_autoresizes_subviews) resizeSubviews(old);
    setNeedsLayout();
  }
}

void View::setBounds(Rect bounds) {
  const Size old = m_bounds.size;
  const Point c = center();
  m_bounds = bounds;
  // The frame is rebuilt around the old centre, so `setBounds` keeps the view's centre where it
  // was.
  m_frame = Rect({c.x - bounds.width() / 2, c.y - bounds.height() / 2}, bounds.size);
  if (!(old == bounds.size)) {
    if (m_autoresizes_subviews) resizeSubviews(old);
    setNeedsLayout();
  }
}

void View::setCenter(Point c) {
  m_frame.origin = {c.x - m_frame.width() / 2, c.y - m_frame.height() / 2};
}

void View::resizeSubviews(Size old_size) {
  const Size now = m_bounds.size;
  // Iterates over a copy, so a child's `setFrame` override that changes this list can't invalidate
  // the loop.
  for (auto& child : std::vector<std::shared_ptr<View>>(m_subviews)) {
    const unsigned m = child->m_autoresizing;
    if (m == AutoresizingNone) continue;
    Rect f = child->m_frame;
    resizeAxis(old_size.width, now.width, m & FlexibleLeftMargin, m & FlexibleWidth, m & FlexibleRightMargin,
               f.origin.x, f.size.width);
    resizeAxis(old_size.height, now.height, m & FlexibleTopMargin, m & FlexibleHeight, m & FlexibleBottomMargin,
               f.origin.y, f.size.height);
    child->setFrame(f);
  }
}

void View::insertChild(std::shared_ptr<View> view, std::size_t index) {
  if (!view || view.get() == this) return;
  // Refuses a view that is an ancestor of this one, which would make a cycle in the tree.
  if (isDescendantOfView(view.get())) {
    std::fprintf(stderr, "[WARNING] View::addSubview: a view can't contain its own ancestor\n");
    return;
  }
  // The window is read before detaching, so moving between two parents in the same shown window
  // sends no window change.
  Window* old_window = visibleWindowOf(*view);
  if (view->m_superview) view->m_superview->detachChild(view.get());
  // An index past the end appends.
  index = std::min(index, m_subviews.size());
  m_subviews.insert(m_subviews.begin() + std::ptrdiff_t(index), view);
  view->m_superview = this;
  view->didMoveToSuperview();
  didAddSubview(*view);
  Window* new_window = visibleWindowOf(*view);
  if (old_window != new_window) windowChanged(*view, old_window, new_window);
}

void View::detachChild(View* child) {
  auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& v) { return v.get() == child; });
  if (it == m_subviews.end()) return;
  willRemoveSubview(*child);
  m_subviews.erase(it);
  child->m_superview = nullptr;
}

void View::addSubview(std::shared_ptr<View> view) { insertChild(std::move(view), m_subviews.size()); }

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) { insertChild(std::move(view), index); }

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
  // Detaching first means the sibling's index is found in the list without the moved view. A
  // missing sibling gives `end`, and the view is appended.
  if (view && view->m_superview == this) detachChild(view.get());
  auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& v) { return v.get() == sibling; });
  insertChild(std::move(view), std::size_t(it - m_subviews.begin()));
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
  if (view && view->m_superview == this) detachChild(view.get());
  auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& v) { return v.get() == sibling; });
  const std::size_t index = it == m_subviews.end() ? m_subviews.size() : std::size_t(it - m_subviews.begin()) + 1;
  insertChild(std::move(view), index);
}

void View::removeFromSuperview() {
  if (!m_superview) return;
  // Holds a reference, because detaching drops the superview's pointer, which may be the last
  // owner.
  auto keep = shared_from_this();
  // A field being edited inside the removed views stops editing.
  if (auto* fr = dynamic_cast<View*>(Responder::firstResponder()); fr && (fr == this || fr->isDescendantOfView(this))) {
    Responder::ForceResign force;
    fr->resignFirstResponder();
  }
  Window* old_window = visibleWindowOf(*this);
  m_superview->detachChild(this);
  // `didMoveToSuperview` runs with the superview link already null.
  didMoveToSuperview();
  if (old_window) windowChanged(*this, old_window, nullptr);
}

void View::bringSubviewToFront(const View* view) {
  auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& v) { return v.get() == view; });
  if (it == m_subviews.end()) return;
  auto keep = *it;
  m_subviews.erase(it);
  // The end of the list is the front: `hitTest` tries children from the back of the list first.
  m_subviews.push_back(std::move(keep));
}

void View::sendSubviewToBack(const View* view) {
  auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& v) { return v.get() == view; });
  if (it == m_subviews.end()) return;
  auto keep = *it;
  m_subviews.erase(it);
  m_subviews.insert(m_subviews.begin(), std::move(keep));
}

bool View::isDescendantOfView(const View* view) const {
  for (const View* v = this; v; v = v->m_superview)
    if (v == view) return true;
  return false;
}

Window* View::window() const {
  const View* v = this;
  while (v->m_superview) v = v->m_superview;
  // Null when the root of the tree is not a Window.
  return dynamic_cast<Window*>(const_cast<View*>(v));
}

std::shared_ptr<View> View::viewWithTag(int tag) {
  if (m_tag == tag) return shared_from_this();
  for (auto& child : m_subviews)
    if (auto found = child->viewWithTag(tag)) return found;
  return nullptr;
}

void View::windowChanged(View& root, Window* old_window, Window* new_window) {
  std::vector<std::shared_ptr<View>> all;
  std::vector<View*> stack{&root};
  while (!stack.empty()) {
    View* v = stack.back();
    stack.pop_back();
    // The subtree is collected first, as shared pointers, so callbacks that rearrange views
    // neither break the walk nor free views midway. Pushing children in reverse gives depth-first
    // pre-order.
    all.push_back(v->shared_from_this());
    for (auto it = v->m_subviews.rbegin(); it != v->m_subviews.rend(); ++it) stack.push_back(it->get());
  }
  for (auto& v : all) {
    v->didMoveToWindow();
    if (auto* vc = v->m_controller) {
      // Controllers appear only when the subtree gains a shown window and disappear only when it
      // loses one; moving between two shown windows calls neither.
      if (new_window && !old_window) vc->appear();
      else if (!new_window && old_window) vc->disappear();
    }
  }
}

void View::layoutSubviews() {}

void View::layoutIfNeeded() {
  // Keeps this view alive in case a layout callback removes it from its superview.
  auto keep = shared_from_this();
  if (m_needs_layout) {
    // The flag is cleared before `layoutSubviews`, so a `setNeedsLayout` made during layout stays
    // set for the next pass.
    m_needs_layout = false;
    if (m_controller) m_controller->viewWillLayoutSubviews();
    layoutSubviews();
    if (m_controller) m_controller->viewDidLayoutSubviews();
  }
  for (auto& child : std::vector<std::shared_ptr<View>>(m_subviews)) child->layoutIfNeeded();
}

void View::sizeToFit() {
  const Size s = sizeThatFits(m_bounds.size);
  setFrame({m_frame.origin, s});
}

bool View::pointInside(Point p, const Event*) const { return m_bounds.contains(p); }

std::shared_ptr<View> View::hitTest(Point p, const Event* event) {
  // Hidden views, non-interactive views and views with alpha below 0.01 are never hit, and neither
  // are their subviews.
  if (m_hidden || !m_user_interaction || m_alpha < 0.01) return nullptr;
  if (!pointInside(p, event)) return nullptr;
  for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
    auto child = *it;
    // `p` is in this view's bounds, where the children's frames lie.
    const Point q = p - child->m_frame.origin + child->m_bounds.origin;
    if (auto hit = child->hitTest(q, event)) return hit;
  }
  // No child claimed the point, so this view is the hit.
  return shared_from_this();
}

Point View::convertPointToView(Point p, const View* view) const {
  const Point s = toScreen(this, p);
  return view ? fromScreen(view, s) : s;
}

Point View::convertPointFromView(Point p, const View* view) const {
  const Point s = view ? toScreen(view, p) : p;
  return fromScreen(this, s);
}

Rect View::convertRectToView(Rect r, const View* view) const {
  // Only the origin is converted and the size is kept, since these conversions only translate.
  return {convertPointToView(r.origin, view), r.size};
}

Rect View::convertRectFromView(Rect r, const View* view) const {
  return {convertPointFromView(r.origin, view), r.size};
}

bool View::endEditing(bool force) {
  auto* fr = dynamic_cast<View*>(Responder::firstResponder());
  // Nothing inside this view is editing, so the result is true.
  if (!fr || !fr->isDescendantOfView(this)) return true;
  if (force) {
    Responder::ForceResign guard;
    return fr->resignFirstResponder();
  }
  return fr->resignFirstResponder();
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
  if (!recognizer) return;
  if (recognizer->m_view == this) return;
  // Moving a recogniser detaches it from its previous view first, which cancels and resets it
  // there.
  if (recognizer->m_view) recognizer->m_view->removeGestureRecognizer(recognizer.get());
  recognizer->m_view = this;
  m_recognizers.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
  auto it = std::find_if(m_recognizers.begin(), m_recognizers.end(), [&](auto& r) { return r.get() == recognizer; });
  if (it == m_recognizers.end()) return;
  auto keep = *it;
  m_recognizers.erase(it);
  // An active gesture is cancelled, then reset to Possible, so it can be attached to another view
  // afresh.
  if (keep->m_state == GestureState::Began || keep->m_state == GestureState::Changed) {
    keep->setState(GestureState::Cancelled);
  }
  keep->resetToPossible();
  keep->m_view = nullptr;
}

Responder* View::nextResponder() const {
  // The controller comes before the superview in the responder chain.
  if (m_controller) return m_controller;
  return m_superview;
}

}  // namespace ui
