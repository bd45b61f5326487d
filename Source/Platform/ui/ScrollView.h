#pragma once
// Scrolling: a view whose bounds origin is the content offset, moved by its
// own pan recogniser along the axes it can scroll. And the common part of
// tables and collections: cells by index path, reuse by identifier,
// selection, index lookup at a point and batched updates.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ui/GestureRecognizer.h"
#include "Platform/ui/View.h"

namespace ui {

class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  virtual void scrollViewWillBeginDragging(ScrollView&) {}
  virtual void scrollViewDidEndDragging(ScrollView&, bool decelerate) { (void)decelerate; }
};

class ScrollView : public View {
 public:
  explicit ScrollView(Rect frame = {});

  Point contentOffset() const { return bounds().origin; }
  // Any offset may be set from code; dragging keeps it in range.
  void setContentOffset(Point offset, bool animated = false);
  Size contentSize() const { return m_content_size; }
  void setContentSize(Size s) { m_content_size = s; }
  EdgeInsets contentInset() const { return m_inset; }
  void setContentInset(EdgeInsets e) { m_inset = e; }
  bool isScrollEnabled() const { return m_scroll_enabled; }
  void setScrollEnabled(bool on);
  bool bounces() const { return m_bounces; }
  void setBounces(bool on) { m_bounces = on; }
  bool alwaysBounceHorizontal() const { return m_bounce_h; }
  void setAlwaysBounceHorizontal(bool on) { m_bounce_h = on; }
  bool alwaysBounceVertical() const { return m_bounce_v; }
  void setAlwaysBounceVertical(bool on) { m_bounce_v = on; }
  bool isDragging() const { return m_dragging; }
  std::shared_ptr<ScrollViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { m_delegate = std::move(d); }
  const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return m_pan; }

  // The offsets a drag comes to rest within.
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;
  bool canScrollHorizontally() const;
  bool canScrollVertically() const;
  void scrollRectToVisible(Rect rect, bool animated);
  // Moves the content by `delta` along the axes a drag could, kept in
  // range, as a drag coming to rest there would (the desktop's wheel).
  void scrollBy(Point delta);

 protected:
  // The offset changed (cells to show, supplementary views to move).
  virtual void contentOffsetChanged() {}

 private:
  void handlePan(GestureRecognizer& g);

  Size m_content_size;
  EdgeInsets m_inset;
  bool m_scroll_enabled = true;
  bool m_bounces = true;
  bool m_bounce_h = false;
  bool m_bounce_v = false;
  bool m_dragging = false;
  Point m_drag_start;
  std::weak_ptr<ScrollViewDelegate> m_delegate;
  std::shared_ptr<PanGestureRecognizer> m_pan;
  std::shared_ptr<GestureRecognizerDelegate> m_pan_gate;
};

// A cell of a table or collection.
class ListCell : public View {
 public:
  explicit ListCell(Rect frame = {}, std::string reuseIdentifier = {});

  const std::string& reuseIdentifier() const { return m_reuse_id; }
  const std::shared_ptr<View>& contentView() const { return m_content; }
  const std::shared_ptr<View>& backgroundView() const { return m_background; }
  void setBackgroundView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& selectedBackgroundView() const { return m_selected_background; }
  void setSelectedBackgroundView(std::shared_ptr<View> view);
  bool isSelected() const { return m_selected; }
  virtual void setSelected(bool selected, bool animated = false);
  bool isHighlighted() const { return m_highlighted; }
  virtual void setHighlighted(bool highlighted, bool animated = false);
  // Called before a cell is handed out again.
  virtual void prepareForReuse() {}

 private:
  friend class ListView;
  void placeBackgrounds();
  std::string m_reuse_id;
  std::shared_ptr<View> m_content;
  std::shared_ptr<View> m_background;
  std::shared_ptr<View> m_selected_background;
  bool m_selected = false;
  bool m_highlighted = false;
};

enum class ScrollPosition { None, Top, Middle, Bottom, Left, CenteredHorizontally, Right };

class ListView : public ScrollView {
 public:
  using CellMaker = std::function<std::shared_ptr<ListCell>()>;

  explicit ListView(Rect frame = {});

  // Cells made on demand for an identifier when none is free for reuse.
  void registerCell(std::string identifier, CellMaker maker);

  void reloadData();
  // Changes made inside apply together at the end; the data source must
  // already give the new counts. A count that doesn't match the changes is
  // reported and the whole list reloaded.
  void performBatchUpdates(const std::function<void()>& updates, const std::function<void(bool)>& completion = {});
  void beginUpdates() { ++m_batch_depth; }
  void endUpdates();
  void insertItems(const std::vector<IndexPath>& paths);
  void deleteItems(const std::vector<IndexPath>& paths);
  void reloadItems(const std::vector<IndexPath>& paths);

  int numberOfSections() const { return int(m_counts.size()); }
  int numberOfItemsInSection(int section) const;
  bool isValid(IndexPath path) const;

  // Cells on screen.
  std::shared_ptr<ListCell> visibleCellAt(IndexPath path) const;
  std::vector<std::shared_ptr<ListCell>> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleItems() const;
  std::optional<IndexPath> indexPathForCell(const ListCell& cell) const;
  // Item under a point of the content (the list's own coordinates).
  std::optional<IndexPath> indexPathForItemAtPoint(Point p) const;
  Rect frameForItem(IndexPath path) const;
  void scrollToItem(IndexPath path, ScrollPosition position, bool animated);

  // Selection from code (no delegate calls).
  void selectItem(IndexPath path, bool animated, ScrollPosition position);
  void deselectItem(IndexPath path, bool animated);
  std::vector<IndexPath> selectedIndexPaths() const { return m_selected; }
  bool allowsSelection() const { return m_allows_selection; }
  void setAllowsSelection(bool on) { m_allows_selection = on; }
  bool allowsMultipleSelection() const { return m_allows_multiple; }
  void setAllowsMultipleSelection(bool on) { m_allows_multiple = on; }

  void setFrame(Rect frame) override;
  void layoutSubviews() override;
  void touchesBegan(const TouchList& touches, const Event& event) override;
  void touchesMoved(const TouchList& touches, const Event& event) override;
  void touchesEnded(const TouchList& touches, const Event& event) override;
  void touchesCancelled(const TouchList& touches, const Event& event) override;

  // How far leftwards a finger goes across an item to swipe it.
  static constexpr double kSwipeDistance = 40;

 protected:
  // A free cell of the identifier, else a new one from its maker, else null
  // (with a warning when `warn`).
  std::shared_ptr<ListCell> dequeue(const std::string& identifier, bool warn = true);
  bool hasMaker(const std::string& identifier) const { return m_makers.count(identifier) > 0; }

  virtual int sourceSectionCount() = 0;
  virtual int sourceItemCount(int section) = 0;
  virtual std::shared_ptr<ListCell> sourceCell(IndexPath path) = 0;
  // Fills the item frames from the counts and sets the content size.
  virtual void computeLayout(const std::vector<int>& counts, std::vector<std::vector<Rect>>& frames) = 0;
  // The user tapped an item: selection and delegate calls.
  virtual bool shouldSelect(IndexPath) { return true; }
  virtual void didSelect(IndexPath) {}
  // A finger swiped leftwards across an item (it is then no tap); lists
  // that act on it say which items take it.
  virtual bool canSwipe(IndexPath) { return false; }
  virtual void didSwipe(IndexPath) {}
  virtual void didDeselect(IndexPath) {}
  // Headers, footers and the like follow the visible area.
  virtual void layoutSupplementaryViews(Rect visible) { (void)visible; }
  void contentOffsetChanged() override { layoutVisibleItems(); }

  // Rebuilds the geometry and puts the visible cells in place.
  void relayout();
  void layoutVisibleItems();

 private:
  void enqueue(const std::shared_ptr<ListCell>& cell);
  void applyUpdates();
  void tapItem(IndexPath path);

  struct Pending {
    std::vector<IndexPath> inserted, deleted, reloaded;
  };

  std::map<std::string, CellMaker> m_makers;
  std::map<std::string, std::vector<std::shared_ptr<ListCell>>> m_pool;
  std::map<IndexPath, std::shared_ptr<ListCell>> m_visible;
  std::vector<int> m_counts;
  std::vector<std::vector<Rect>> m_frames;
  std::vector<IndexPath> m_selected;
  bool m_allows_selection = true;
  bool m_allows_multiple = false;
  bool m_loaded = false;
  int m_batch_depth = 0;
  Pending m_pending;
  std::optional<IndexPath> m_touch_item;
  std::optional<IndexPath> m_swiped_item;
  Point m_touch_start;
  std::shared_ptr<Touch> m_touch;
};

}  // namespace ui
