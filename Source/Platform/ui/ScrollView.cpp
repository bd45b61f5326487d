/*
 * A view scrolls by moving its bounds origin, which is the content offset. Its own pan recognizer,
 * let through by ScrollPanGate only along a scrollable axis, drags that offset: past the limits it
 * rubber-bands, and on release it snaps back into range. ListView asks a subclass for section and
 * item counts, and computeLayout turns them into item frames. Each offset change then runs
 * layoutVisibleItems, which returns off-screen cells to per-identifier pools and fetches new cells
 * through sourceCell. Inserts, deletes and reloads collect in m_pending until the outermost batch
 * ends, and are checked against the new counts before visible cells and selection are moved to
 * their new paths. Touches on the list highlight an item, then either swipe it or tap it.
 */
#include "Platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

namespace {

// The scroll view's own pan starts only along an axis it can scroll.
class ScrollPanGate : public GestureRecognizerDelegate {
 public:
  // The scroll view keeps this gate in m_pan_gate, so the raw owner pointer is set once and never
  // changed.
  explicit ScrollPanGate(ScrollView* owner) : m_owner(owner) {}
  // Decided from the first translation: if both axes scroll, any direction begins; if only one
  // scrolls, the move must lean that way, so t = (3, 10) on a horizontal-only view returns false.
  bool gestureRecognizerShouldBegin(GestureRecognizer& g) override {
    auto* pan = dynamic_cast<PanGestureRecognizer*>(&g);
    if (!pan || !m_owner->isScrollEnabled()) return false;
    const Point t = pan->translationInView(m_owner);
    const bool h = m_owner->canScrollHorizontally();
    const bool v = m_owner->canScrollVertically();
    if (h && v) return true;
    if (h) return std::abs(t.x) > std::abs(t.y);
    if (v) return std::abs(t.y) > std::abs(t.x);
    return false;
  }

 private:
  ScrollView* m_owner;
};

// Past the ends a drag moves the content half as far.
double rubberBand(double value, double lo, double hi) {
  // Overshoot is halved. With lo = 0, a value of -40 gives -20; with hi = 100, a value of 160
  // gives 130.
  if (value < lo) return lo - (lo - value) / 2;
  if (value > hi) return hi + (value - hi) / 2;
  return value;
}

}  // namespace

ScrollView::ScrollView(Rect frame) : View(frame) {
  // The content extends beyond the bounds, so anything outside the current window is not drawn.
  setClipsToBounds(true);
  m_pan = std::make_shared<PanGestureRecognizer>([this](GestureRecognizer& g) { handlePan(g); });
  m_pan_gate = std::make_shared<ScrollPanGate>(this);
  m_pan->setDelegate(m_pan_gate);
  addGestureRecognizer(m_pan);
}

void ScrollView::setScrollEnabled(bool on) {
  m_scroll_enabled = on;
  // The gate also checks isScrollEnabled, but disabling the recognizer keeps it from tracking at
  // all.
  m_pan->setEnabled(on);
}

// Negative insets let the inset area show before the content: a top inset of 20 gives a y of -20.
Point ScrollView::minimumContentOffset() const { return {-m_inset.left, -m_inset.top}; }

// For content height 1000, bottom inset 10 and bounds height 400, the maximum y is 610. Content
// shorter than the view gives the minimum, so the range never inverts.
Point ScrollView::maximumContentOffset() const {
  const Point lo = minimumContentOffset();
  return {std::max(lo.x, m_content_size.width + m_inset.right - bounds().width()),
          std::max(lo.y, m_content_size.height + m_inset.bottom - bounds().height())};
}

// An always-bounce flag allows a drag even when the content plus insets fits in the bounds.
bool ScrollView::canScrollHorizontally() const {
  return m_bounce_h || m_content_size.width + m_inset.left + m_inset.right > bounds().width();
}

bool ScrollView::canScrollVertically() const {
  return m_bounce_v || m_content_size.height + m_inset.top + m_inset.bottom > bounds().height();
}

void ScrollView::setContentOffset(Point offset, bool) {
  Rect b = bounds();
  // Equal offsets return early with no notification, so callers may set the same offset
  // repeatedly.
  if (b.origin == offset) return;
  b.origin = offset;
  setBounds(b);
  // Holds the view alive through the subclass hook and the delegate call, either of which could
  // drop its other owners. If no shared_ptr owns the view, this is empty.
  auto keep = weak_from_this().lock();
  // The subclass hook runs first, so a ListView has laid out its cells before the delegate hears
  // of the scroll.
  contentOffsetChanged();
  if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

// The trailing edge is checked first, then the leading edge, so a rect larger than the bounds
// shows its start. With bounds x 0, width 100 and a rect from 150 to 300, o.x becomes 200 and then
// 150.
void ScrollView::scrollRectToVisible(Rect rect, bool animated) {
  const Rect b = bounds();
  Point o = b.origin;
  if (rect.maxX() > b.maxX()) o.x = rect.maxX() - b.width();
  if (rect.minX() < o.x) o.x = rect.minX();
  if (rect.maxY() > b.maxY()) o.y = rect.maxY() - b.height();
  if (rect.minY() < o.y) o.y = rect.minY();
  const Point lo = minimumContentOffset(), hi = maximumContentOffset();
  setContentOffset({std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)}, animated);
}

// Axes that cannot scroll keep their offset. Clamping here means no rubber band.
void ScrollView::scrollBy(Point delta) {
  if (!m_scroll_enabled) return;
  const Point lo = minimumContentOffset(), hi = maximumContentOffset();
  const Point from = contentOffset();
  Point to = from;
  if (canScrollHorizontally()) to.x = std::clamp(from.x + delta.x, lo.x, hi.x);
  if (canScrollVertically()) to.y = std::clamp(from.y + delta.y, lo.y, hi.y);
  setContentOffset(to);
}

// Only the pan made in the constructor calls this handler, so the cast is to its own type. The
// limits are read once per event.
void ScrollView::handlePan(GestureRecognizer& g) {
  auto* pan = static_cast<PanGestureRecognizer*>(&g);
  const Point lo = minimumContentOffset(), hi = maximumContentOffset();
  switch (g.state()) {
    case GestureState::Began:
      m_dragging = true;
      // Translation is measured from where the drag began, so the offset is rebuilt from this
      // start on each change.
      m_drag_start = contentOffset();
      if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
      // Began also applies the first translation.
      [[fallthrough]];
    case GestureState::Changed: {
      const Point t = pan->translationInView(this);
      Point o = contentOffset();
      if (canScrollHorizontally()) {
        // Moving the finger down 30 from start y 0 gives an offset of -30; with bouncing and lo =
        // 0 that becomes -15.
        o.x = m_drag_start.x - t.x;
        o.x = m_bounces ? rubberBand(o.x, lo.x, hi.x) : std::clamp(o.x, lo.x, hi.x);
      }
      if (canScrollVertically()) {
        o.y = m_drag_start.y - t.y;
        o.y = m_bounces ? rubberBand(o.y, lo.y, hi.y) : std::clamp(o.y, lo.y, hi.y);
      }
      setContentOffset(o);
      break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
      m_dragging = false;
      const Point o = contentOffset();
      // The offset snaps into range at once, and the delegate is told there is no deceleration.
      setContentOffset({std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)});
      if (auto d = delegate()) d->scrollViewDidEndDragging(*this, false);
      break;
    }
    default: break;
  }
}

// Cells.

ListCell::ListCell(Rect frame, std::string reuseIdentifier) : View(frame), m_reuse_id(std::move(reuseIdentifier)) {
  // The content view starts at the cell's full size and then follows its width and height.
  m_content = std::make_shared<View>(Rect({0, 0}, frame.size));
  m_content->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  addSubview(m_content);
}

void ListCell::placeBackgrounds() {
  const Rect b = bounds();
  std::size_t index = 0;
  // Each present background goes to the lowest free index, so the normal background sits under the
  // selected one and both sit under the content view.
  for (auto* v : {&m_background, &m_selected_background}) {
    if (!*v) continue;
    (*v)->setFrame(b);
    (*v)->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    insertSubview(*v, index++);
  }
  // The selected background shows while the cell is selected or highlighted.
  if (m_selected_background) m_selected_background->setHidden(!(m_selected || m_highlighted));
}

void ListCell::setBackgroundView(std::shared_ptr<View> view) {
  // The old view is removed first; placeBackgrounds then inserts only the current ones.
  if (m_background) m_background->removeFromSuperview();
  m_background = std::move(view);
  placeBackgrounds();
}

void ListCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
  if (m_selected_background) m_selected_background->removeFromSuperview();
  m_selected_background = std::move(view);
  placeBackgrounds();
}

void ListCell::setSelected(bool selected, bool) {
  m_selected = selected;
  if (m_selected_background) m_selected_background->setHidden(!(m_selected || m_highlighted));
}

void ListCell::setHighlighted(bool highlighted, bool) {
  m_highlighted = highlighted;
  if (m_selected_background) m_selected_background->setHidden(!(m_selected || m_highlighted));
}

// Lists.

ListView::ListView(Rect frame) : ScrollView(frame) {}

// Registering an identifier again replaces its maker.
void ListView::registerCell(std::string identifier, CellMaker maker) { m_makers[std::move(identifier)] = std::move(maker); }

std::shared_ptr<ListCell> ListView::dequeue(const std::string& identifier, bool warn) {
  // A pool is taken from the back, last returned first. Looking up an unknown identifier leaves an
  // empty pool entry behind.
  auto& pool = m_pool[identifier];
  if (!pool.empty()) {
    auto cell = pool.back();
    pool.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  auto it = m_makers.find(identifier);
  if (it == m_makers.end() || !it->second) {
    if (warn)
      std::fprintf(stderr, "[WARNING] no cell registered for the reuse identifier \"%s\"\n", identifier.c_str());
    return nullptr;
  }
  auto cell = it->second();
  // An empty identifier is filled in so that enqueue can pool the cell later.
  if (cell && cell->m_reuse_id.empty()) cell->m_reuse_id = identifier;
  return cell;
}

void ListView::enqueue(const std::shared_ptr<ListCell>& cell) {
  cell->removeFromSuperview();
  cell->setSelected(false);
  cell->setHighlighted(false);
  // Cells without an identifier are only detached and are not kept.
  if (!cell->reuseIdentifier().empty()) m_pool[cell->reuseIdentifier()].push_back(cell);
}

int ListView::numberOfItemsInSection(int section) const {
  // Counts load lazily: the first query on a list not yet loaded runs relayout.
  if (!m_loaded) const_cast<ListView*>(this)->relayout();
  return section >= 0 && section < int(m_counts.size()) ? m_counts[std::size_t(section)] : 0;
}

bool ListView::isValid(IndexPath path) const {
  return path.item >= 0 && path.item < numberOfItemsInSection(path.section);
}

void ListView::relayout() {
  auto keep = weak_from_this().lock();
  // Negative counts from the source are treated as zero.
  const int sections = std::max(0, sourceSectionCount());
  m_counts.assign(std::size_t(sections), 0);
  for (int s = 0; s < sections; ++s) m_counts[std::size_t(s)] = std::max(0, sourceItemCount(s));
  m_loaded = true;
  m_frames.clear();
  computeLayout(m_counts, m_frames);
  layoutVisibleItems();
}

Rect ListView::frameForItem(IndexPath path) const {
  // An empty rect is returned for invalid paths or when computeLayout produced fewer frames than
  // items.
  if (!isValid(path) || std::size_t(path.section) >= m_frames.size()) return {};
  const auto& f = m_frames[std::size_t(path.section)];
  return std::size_t(path.item) < f.size() ? f[std::size_t(path.item)] : Rect{};
}

void ListView::layoutVisibleItems() {
  // relayout ends by calling this again with m_loaded set.
  if (!m_loaded) {
    relayout();
    return;
  }
  auto keep = weak_from_this().lock();
  const Rect visible = bounds();
  // The first pass returns cells that are now invalid or off-screen to their pools and moves the
  // rest to their current frames. The bounds are in content coordinates, because the origin is the
  // offset.
  for (auto it = m_visible.begin(); it != m_visible.end();) {
    if (!isValid(it->first) || !frameForItem(it->first).intersects(visible)) {
      enqueue(it->second);
      it = m_visible.erase(it);
    } else {
      it->second->setFrame(frameForItem(it->first));
      ++it;
    }
  }
  for (std::size_t s = 0; s < m_frames.size(); ++s) {
    for (std::size_t i = 0; i < m_frames[s].size(); ++i) {
      const IndexPath path{int(s), int(i)};
      // The second pass creates cells for on-screen frames not already shown. A null cell from the
      // source is skipped and asked for again next time.
      if (!m_frames[s][i].intersects(visible) || m_visible.count(path)) continue;
      auto cell = sourceCell(path);
      if (!cell) continue;
      cell->setFrame(m_frames[s][i]);
      cell->setSelected(std::find(m_selected.begin(), m_selected.end(), path) != m_selected.end());
      // New cells go to index 0, behind every other subview.
      insertSubview(cell, 0);
      m_visible[path] = cell;
    }
  }
  layoutSupplementaryViews(visible);
}

void ListView::reloadData() {
  for (auto& [path, cell] : m_visible) enqueue(cell);
  m_visible.clear();
  m_selected.clear();
  m_pending = {};
  relayout();
}

// Completion always receives true, and runs before the updates apply when an outer beginUpdates is
// still open.
void ListView::performBatchUpdates(const std::function<void()>& updates, const std::function<void(bool)>& completion) {
  beginUpdates();
  if (updates) updates();
  endUpdates();
  if (completion) completion(true);
}

void ListView::endUpdates() {
  // An endUpdates without a matching begin is ignored; in nested batches only the outermost one
  // applies.
  if (m_batch_depth > 0 && --m_batch_depth == 0) applyUpdates();
}

void ListView::insertItems(const std::vector<IndexPath>& paths) {
  m_pending.inserted.insert(m_pending.inserted.end(), paths.begin(), paths.end());
  if (m_batch_depth == 0) applyUpdates();
}

void ListView::deleteItems(const std::vector<IndexPath>& paths) {
  m_pending.deleted.insert(m_pending.deleted.end(), paths.begin(), paths.end());
  if (m_batch_depth == 0) applyUpdates();
}

void ListView::reloadItems(const std::vector<IndexPath>& paths) {
  m_pending.reloaded.insert(m_pending.reloaded.end(), paths.begin(), paths.end());
  if (m_batch_depth == 0) applyUpdates();
}

void ListView::applyUpdates() {
  // Pending is taken and reset before anything runs, so a reloadData below starts from an empty
  // set.
  Pending p = std::move(m_pending);
  m_pending = {};
  if (!m_loaded) {
    relayout();
    return;
  }
  auto keep = weak_from_this().lock();
  // Sorting also makes the binary_search calls below valid.
  auto unique = [](std::vector<IndexPath>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  };
  unique(p.inserted);
  unique(p.deleted);
  unique(p.reloaded);

  const std::vector<int> old_counts = m_counts;
  const int sections = std::max(0, sourceSectionCount());
  std::vector<int> counts(std::size_t(sections), 0);
  for (int s = 0; s < sections; ++s) counts[std::size_t(s)] = std::max(0, sourceItemCount(s));

  // Each section must match old count − deletions + insertions: old 5, two deletes and one insert
  // need a new count of 4. The section count must not change.
  bool valid = counts.size() == old_counts.size();
  auto inSection = [](const std::vector<IndexPath>& v, int s) {
    return int(std::count_if(v.begin(), v.end(), [&](auto& x) { return x.section == s; }));
  };
  for (int s = 0; valid && s < sections; ++s) {
    const int expected = old_counts[std::size_t(s)] - inSection(p.deleted, s) + inSection(p.inserted, s);
    if (expected != counts[std::size_t(s)]) valid = false;
  }
  for (auto& d : p.deleted)
    if (d.section < 0 || d.section >= int(old_counts.size()) || d.item < 0 || d.item >= old_counts[std::size_t(d.section)])
      valid = false;
  for (auto& r : p.reloaded)
    if (r.section < 0 || r.section >= int(old_counts.size()) || r.item < 0 || r.item >= old_counts[std::size_t(r.section)])
      valid = false;
  for (auto& i : p.inserted)
    if (i.section < 0 || i.section >= int(counts.size()) || i.item < 0 || i.item >= counts[std::size_t(i.section)])
      valid = false;
  if (!valid) {
    std::fprintf(stderr, "[WARNING] invalid update of a list: the item counts don't match the changes; reloading\n");
    reloadData();
    return;
  }

  // Deletions apply in old positions, then insertions in new ones.
  auto map = [&](IndexPath old) -> std::optional<IndexPath> {
    if (std::binary_search(p.deleted.begin(), p.deleted.end(), old)) return std::nullopt;
    int item = old.item;
    for (auto& d : p.deleted)
      if (d.section == old.section && d.item < old.item) --item;
    for (auto& i : p.inserted)
      if (i.section == old.section && i.item <= item) ++item;
    return IndexPath{old.section, item};
  };

  std::map<IndexPath, std::shared_ptr<ListCell>> visible;
  for (auto& [path, cell] : m_visible) {
    auto to = map(path);
    // Deleted and reloaded cells are returned to their pools, so layoutVisibleItems asks the
    // source for fresh ones.
    if (!to || std::binary_search(p.reloaded.begin(), p.reloaded.end(), path)) enqueue(cell);
    else visible[*to] = cell;
  }
  std::vector<IndexPath> selected;
  // Selection on deleted items is dropped; selection on reloaded items stays.
  for (auto& s : m_selected)
    if (auto to = map(s)) selected.push_back(*to);

  m_visible = std::move(visible);
  m_selected = std::move(selected);
  m_counts = std::move(counts);
  m_frames.clear();
  computeLayout(m_counts, m_frames);
  layoutVisibleItems();
}

std::shared_ptr<ListCell> ListView::visibleCellAt(IndexPath path) const {
  auto it = m_visible.find(path);
  return it == m_visible.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<ListCell>> ListView::visibleCells() const {
  std::vector<std::shared_ptr<ListCell>> cells;
  for (auto& [path, cell] : m_visible) cells.push_back(cell);
  return cells;
}

std::vector<IndexPath> ListView::indexPathsForVisibleItems() const {
  std::vector<IndexPath> paths;
  for (auto& [path, cell] : m_visible) paths.push_back(path);
  return paths;
}

std::optional<IndexPath> ListView::indexPathForCell(const ListCell& cell) const {
  for (auto& [path, c] : m_visible)
    if (c.get() == &cell) return path;
  return std::nullopt;
}

std::optional<IndexPath> ListView::indexPathForItemAtPoint(Point p) const {
  // Frames are scanned in section and item order, and the first frame containing the point wins.
  if (!m_loaded) const_cast<ListView*>(this)->relayout();
  for (std::size_t s = 0; s < m_frames.size(); ++s)
    for (std::size_t i = 0; i < m_frames[s].size(); ++i)
      if (m_frames[s][i].contains(p)) return IndexPath{int(s), int(i)};
  return std::nullopt;
}

void ListView::scrollToItem(IndexPath path, ScrollPosition position, bool animated) {
  if (!isValid(path)) return;
  const Rect f = frameForItem(path);
  const Rect b = bounds();
  Point o = b.origin;
  switch (position) {
    // None gives the smallest move. Every other position sets one axis and keeps the other.
    case ScrollPosition::None: scrollRectToVisible(f, animated); return;
    case ScrollPosition::Top: o.y = f.minY(); break;
    // A frame with midY 500 in bounds of height 400 gives y = 300, before clamping.
    case ScrollPosition::Middle: o.y = f.midY() - b.height() / 2; break;
    case ScrollPosition::Bottom: o.y = f.maxY() - b.height(); break;
    case ScrollPosition::Left: o.x = f.minX(); break;
    case ScrollPosition::CenteredHorizontally: o.x = f.midX() - b.width() / 2; break;
    case ScrollPosition::Right: o.x = f.maxX() - b.width(); break;
  }
  const Point lo = minimumContentOffset(), hi = maximumContentOffset();
  setContentOffset({std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)}, animated);
}

void ListView::selectItem(IndexPath path, bool animated, ScrollPosition position) {
  if (!isValid(path)) return;
  if (!m_allows_multiple) {
    // Iterates a copy because deselectItem erases from m_selected.
    for (auto& s : std::vector<IndexPath>(m_selected))
      if (!(s == path)) deselectItem(s, animated);
  }
  if (std::find(m_selected.begin(), m_selected.end(), path) == m_selected.end()) m_selected.push_back(path);
  if (auto cell = visibleCellAt(path)) cell->setSelected(true, animated);
  if (position != ScrollPosition::None) scrollToItem(path, position, animated);
}

void ListView::deselectItem(IndexPath path, bool animated) {
  std::erase(m_selected, path);
  if (auto cell = visibleCellAt(path)) cell->setSelected(false, animated);
}

void ListView::tapItem(IndexPath path) {
  // Here the subclass hooks run, unlike in selectItem.
  if (!m_allows_selection || !isValid(path) || !shouldSelect(path)) return;
  auto keep = weak_from_this().lock();
  const bool was = std::find(m_selected.begin(), m_selected.end(), path) != m_selected.end();
  // In multiple selection, a tap toggles a selected item off. In single selection, tapping the
  // selected item selects it again and calls didSelect again.
  if (m_allows_multiple && was) {
    deselectItem(path, false);
    didDeselect(path);
    return;
  }
  if (!m_allows_multiple) {
    for (auto& s : std::vector<IndexPath>(m_selected)) {
      if (s == path) continue;
      deselectItem(s, false);
      didDeselect(s);
    }
  }
  selectItem(path, false, ScrollPosition::None);
  didSelect(path);
}

void ListView::setFrame(Rect frame) {
  const Size old = bounds().size;
  ScrollView::setFrame(frame);
  // Layout is rebuilt only when the size changes. A move alone keeps the frames.
  if (m_loaded && !(old == frame.size)) {
    m_frames.clear();
    computeLayout(m_counts, m_frames);
    layoutVisibleItems();
  }
}

void ListView::layoutSubviews() { layoutVisibleItems(); }

void ListView::touchesBegan(const TouchList& touches, const Event&) {
  // Only one touch is tracked; others are ignored until it ends.
  if (m_touch || touches.empty()) return;
  m_touch = touches.front();
  m_touch_start = m_touch->locationInView(this);
  m_swiped_item.reset();
  m_touch_item = indexPathForItemAtPoint(m_touch_start);
  if (m_touch_item)
    if (auto cell = visibleCellAt(*m_touch_item)) cell->setHighlighted(true);
}

void ListView::touchesMoved(const TouchList& touches, const Event&) {
  if (!m_touch || std::find(touches.begin(), touches.end(), m_touch) == touches.end() || !m_touch_item) return;
  const Point p = m_touch->locationInView(this);
  // Mostly sideways and far enough: a swipe across the item, not a tap.
  const double dx = p.x - m_touch_start.x, dy = p.y - m_touch_start.y;
  // The move must go at least kSwipeDistance leftwards and be over twice as wide as tall: dx −50
  // with dy 20 is a swipe, with dy 30 it is not. Clearing the touch item makes later moves return
  // early.
  if (dx <= -kSwipeDistance && std::abs(dx) > 2 * std::abs(dy) && canSwipe(*m_touch_item)) {
    if (auto cell = visibleCellAt(*m_touch_item)) cell->setHighlighted(false);
    m_swiped_item = m_touch_item;
    m_touch_item.reset();
    return;
  }
  // Leaving the item's frame cancels the highlight and the tap.
  if (!frameForItem(*m_touch_item).contains(p)) {
    if (auto cell = visibleCellAt(*m_touch_item)) cell->setHighlighted(false);
    m_touch_item.reset();
  }
}

void ListView::touchesEnded(const TouchList& touches, const Event&) {
  if (!m_touch || std::find(touches.begin(), touches.end(), m_touch) == touches.end()) return;
  auto item = m_touch_item;
  const auto swiped = m_swiped_item;
  const Point p = m_touch->locationInView(this);
  // State is cleared before the callbacks so they can start new touches.
  m_touch.reset();
  m_touch_item.reset();
  m_swiped_item.reset();
  // A swipe wins over a tap. The path is checked again because the data may have changed during
  // the touch.
  if (swiped && isValid(*swiped)) {
    auto keep = weak_from_this().lock();
    didSwipe(*swiped);
    return;
  }
  if (!item) return;
  if (auto cell = visibleCellAt(*item)) cell->setHighlighted(false);
  // A tap counts only when the finger lifts inside the item it began on.
  if (frameForItem(*item).contains(p)) tapItem(*item);
}

void ListView::touchesCancelled(const TouchList& touches, const Event&) {
  // A cancelled touch only clears the highlight; no callbacks run.
  if (!m_touch || std::find(touches.begin(), touches.end(), m_touch) == touches.end()) return;
  if (m_touch_item)
    if (auto cell = visibleCellAt(*m_touch_item)) cell->setHighlighted(false);
  m_touch.reset();
  m_touch_item.reset();
  m_swiped_item.reset();
}

}  // namespace ui
