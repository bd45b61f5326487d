/*
 * Declares the table and collection views, their cells, and the data source and delegate
 * interfaces they call. Both views are ListViews that hold their data source and delegate weakly
 * and pull counts, cells and sizes from them when laying out. Selection, swipes and accessory taps
 * go back through the delegate or data source. Cells and collection headers and footers come from
 * registered makers and are reused by identifier. Collections place items with a flow layout
 * struct that the delegate can override per item and per section.
 */
#pragma once
// Tables (one column of rows in sections) and collections (items placed by a
// flow layout), each fed by a data source and told of selections by a
// delegate.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/ui/Control.h"
#include "Platform/ui/Label.h"
#include "Platform/ui/ScrollView.h"

namespace ui {

// Forward-declared because the data source and delegate interfaces below take the views before
// they are defined.
class TableView;
class CollectionView;

// Default leaves the detail label out of the cell; Subtitle makes it 12-point, the others 17.
// Otherwise every non-Default style is laid out alike, with the detail under the text.
enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
// DetailDisclosureButton and DetailButton get a tappable button; any type but None reserves the
// accessory strip.
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
// Kept on the cell for callers; the cell's layout doesn't read it.
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
// A swiped row's deletion is committed with Delete.
enum class TableViewCellEditingStyle { None, Delete, Insert };
// The table's insert, delete and reload calls take an animation but don't use it.
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };

// A ListCell whose content view holds an image and two labels, with an optional accessory at its
// right edge.
class TableViewCell : public ListCell {
 public:
  // The style is fixed at construction: it decides whether the detail label is shown and its font
  // size.
  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});

  const std::shared_ptr<Label>& textLabel() const { return m_text; }
  // Never null, even when the style keeps the label out of view.
  const std::shared_ptr<Label>& detailTextLabel() const { return m_detail; }
  const std::shared_ptr<ImageView>& imageView() const { return m_image; }
  TableViewCellAccessoryType accessoryType() const { return m_accessory_type; }
  void setAccessoryType(TableViewCellAccessoryType type);
  const std::shared_ptr<View>& accessoryView() const { return m_accessory; }
  // A custom view overrides the type until it is cleared with null, which brings the type's
  // accessory back.
  void setAccessoryView(std::shared_ptr<View> view);
  TableViewCellSelectionStyle selectionStyle() const { return m_selection_style; }
  void setSelectionStyle(TableViewCellSelectionStyle s) { m_selection_style = s; }

  // Places the accessory first, since that sets the content view width the labels are laid out in.
  void layoutSubviews() override;

 private:
  void placeAccessory();
  std::shared_ptr<Label> m_text;
  std::shared_ptr<Label> m_detail;
  std::shared_ptr<ImageView> m_image;
  TableViewCellAccessoryType m_accessory_type = TableViewCellAccessoryType::None;
  std::shared_ptr<View> m_accessory;
  // True when m_accessory is the button setAccessoryType made, which a later type may replace;
  // false for a view from setAccessoryView, which type changes leave alone.
  bool m_own_accessory = false;
  TableViewCellSelectionStyle m_selection_style = TableViewCellSelectionStyle::Default;
};

// Implement at least the row count and the cells; one section and no editing by default.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSectionsInTableView(TableView&) { return 1; }
  virtual int tableView_numberOfRowsInSection(TableView&, int section) = 0;
  virtual std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView&, IndexPath path) = 0;
  // Must be true for a row to be swiped and deleted.
  virtual bool tableView_canEditRowAtIndexPath(TableView&, IndexPath) { return false; }
  // Called with Delete when a swiped row is deleted; the table itself changes no rows.
  virtual void tableView_commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) {}
};

// A ScrollViewDelegate too, so the same object hears scrolling.
class TableViewDelegate : public ScrollViewDelegate {
 public:
  // Negative: the table's row height.
  virtual double tableView_heightForRowAtIndexPath(TableView&, IndexPath) { return -1; }
  // Asked for each section on every layout; a returned view replaces the last one in that section.
  virtual std::shared_ptr<View> tableView_viewForHeaderInSection(TableView&, int) { return nullptr; }
  // Negative: the header view's height, else the table's section header height.
  virtual double tableView_heightForHeaderInSection(TableView&, int) { return -1; }
  virtual void tableView_didSelectRowAtIndexPath(TableView&, IndexPath) {}
  virtual void tableView_didDeselectRowAtIndexPath(TableView&, IndexPath) {}
  // Reached from the detail buttons setAccessoryType makes.
  virtual void tableView_accessoryButtonTappedForRowWithIndexPath(TableView&, IndexPath) {}
};

// Rows stack vertically at full width between an optional table header and footer; the table
// always bounces vertically.
class TableView : public ListView {
 public:
  explicit TableView(Rect frame = {});

  // Held weakly: the caller keeps the data source alive, and once it is gone the table has no
  // sections.
  std::shared_ptr<TableViewDataSource> dataSource() const { return m_data_source.lock(); }
  void setDataSource(std::weak_ptr<TableViewDataSource> d) { m_data_source = std::move(d); }
  std::shared_ptr<TableViewDelegate> tableDelegate() const { return m_table_delegate.lock(); }
  void setTableDelegate(std::weak_ptr<TableViewDelegate> d);

  // Defaults: rows are 44 points and section headers 0.
  double rowHeight() const { return m_row_height; }
  void setRowHeight(double h) { m_row_height = h; }
  double sectionHeaderHeight() const { return m_header_height; }
  void setSectionHeaderHeight(double h) { m_header_height = h; }
  // The table header and footer keep their own heights and are stretched to the table's width;
  // rows start below the header.
  const std::shared_ptr<View>& tableHeaderView() const { return m_table_header; }
  void setTableHeaderView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& tableFooterView() const { return m_table_footer; }
  void setTableFooterView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& backgroundView() const { return m_background; }
  void setBackgroundView(std::shared_ptr<View> view);

  // Cells: a free one of the identifier, else a new one from the registered
  // maker, else null.
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
  // Also null when the cell isn't a T.
  template <class T>
  std::shared_ptr<T> dequeueCell(const std::string& identifier) {
    return std::dynamic_pointer_cast<T>(dequeueReusableCellWithIdentifier(identifier));
  }
  void registerCell(std::string identifier, std::function<std::shared_ptr<TableViewCell>()> maker);

  int numberOfRowsInSection(int section) const { return numberOfItemsInSection(section); }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath path) const;
  std::optional<IndexPath> indexPathForRowAtPoint(Point p) const { return indexPathForItemAtPoint(p); }
  // The least selected path, or none.
  std::optional<IndexPath> indexPathForSelectedRow() const;
  std::vector<IndexPath> indexPathsForSelectedRows() const { return selectedIndexPaths(); }
  Rect rectForRowAtIndexPath(IndexPath path) const { return frameForItem(path); }
  // An empty Rect for a section outside the last layout.
  Rect rectForHeaderInSection(int section) const;
  void selectRowAtIndexPath(IndexPath path, bool animated, ScrollPosition position) {
    selectItem(path, animated, position);
  }
  void deselectRowAtIndexPath(IndexPath path, bool animated) { deselectItem(path, animated); }
  void scrollToRowAtIndexPath(IndexPath path, ScrollPosition position, bool animated) {
    scrollToItem(path, position, animated);
  }
  void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) { insertItems(paths); }
  void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) { deleteItems(paths); }
  void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) { reloadItems(paths); }

  // The delete button of a swiped row: the data source commits the deletion
  // when it allows editing the row.
  void commitDeletionOfRow(IndexPath path);
  // The accessory button of a visible cell was tapped.
  void accessoryButtonTapped(const TableViewCell& cell);

 protected:
  // ListView's hooks: counts and cells come from the data source, and computeLayout fills each
  // row's frame and the content size.
  int sourceSectionCount() override;
  int sourceItemCount(int section) override;
  std::shared_ptr<ListCell> sourceCell(IndexPath path) override;
  void computeLayout(const std::vector<int>& counts, std::vector<std::vector<Rect>>& frames) override;
  void didSelect(IndexPath path) override;
  void didDeselect(IndexPath path) override;
  // A swiped row is deleted when its data source lets it be edited.
  bool canSwipe(IndexPath path) override;
  void didSwipe(IndexPath path) override { commitDeletionOfRow(path); }
  void layoutSupplementaryViews(Rect visible) override;

 private:
  // Weak, so the table owns neither the data source nor the delegate.
  std::weak_ptr<TableViewDataSource> m_data_source;
  std::weak_ptr<TableViewDelegate> m_table_delegate;
  double m_row_height = 44;
  double m_header_height = 0;
  std::shared_ptr<View> m_table_header;
  std::shared_ptr<View> m_table_footer;
  std::shared_ptr<View> m_background;
  // One entry per section, rebuilt by computeLayout; the views are those the delegate gave, null
  // where it gave none.
  std::vector<Rect> m_header_rects;
  std::vector<std::shared_ptr<View>> m_header_views;
};

// Collections.

inline constexpr const char* CollectionElementKindSectionHeader = "UICollectionElementKindSectionHeader";
// The kind strings the flow layout records for a section's header and footer and passes to the
// data source.
inline constexpr const char* CollectionElementKindSectionFooter = "UICollectionElementKindSectionFooter";

class CollectionViewCell : public ListCell {
 public:
  explicit CollectionViewCell(Rect frame = {}, std::string reuseIdentifier = {})
      : ListCell(frame, std::move(reuseIdentifier)) {}
};

// A header or footer of a section.
class CollectionReusableView : public View {
 public:
  using View::View;
  // The kind/identifier key the view was made under; it picks the pool the view goes back to at
  // the next layout.
  const std::string& reuseIdentifier() const { return m_reuse_id; }
  // Called when the view is taken back out of its pool.
  virtual void prepareForReuse() {}

 private:
  // Lets CollectionView set the reuse key.
  friend class CollectionView;
  std::string m_reuse_id;
};

enum class ScrollDirection { Vertical, Horizontal };

// Settings of the flow layout; the delegate may replace the item size and the section inset.
struct CollectionViewFlowLayout {
  ScrollDirection scrollDirection = ScrollDirection::Vertical;
  Size itemSize{50, 50};
  // Gap between lines along the scrolling axis, then between items within a line; both gaps are
  // used exactly.
  double minimumLineSpacing = 10;
  double minimumInteritemSpacing = 10;
  EdgeInsets sectionInset;
  // Only the scrolling-axis part of these counts; zero there means no header or footer.
  Size headerReferenceSize;
  Size footerReferenceSize;
};

// Must give item counts and cells; one section by default.
class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  virtual int numberOfSectionsInCollectionView(CollectionView&) { return 1; }
  virtual int collectionView_numberOfItemsInSection(CollectionView&, int section) = 0;
  virtual std::shared_ptr<CollectionViewCell> collectionView_cellForItemAtIndexPath(CollectionView&, IndexPath) = 0;
  // Asked once per header and footer after each layout, with item 0; null leaves that entry
  // without a view.
  virtual std::shared_ptr<CollectionReusableView> collectionView_viewForSupplementaryElementOfKind(
      CollectionView&, std::string_view, IndexPath) {
    return nullptr;
  }
};

// The flow layout's delegate answers are optional: nothing keeps the layout's value.
class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  // False stops the item from being selected.
  virtual bool collectionView_shouldSelectItemAtIndexPath(CollectionView&, IndexPath) { return true; }
  virtual void collectionView_didSelectItemAtIndexPath(CollectionView&, IndexPath) {}
  virtual void collectionView_didDeselectItemAtIndexPath(CollectionView&, IndexPath) {}
  virtual std::optional<Size> collectionView_layout_sizeForItemAtIndexPath(CollectionView&, IndexPath) {
    return std::nullopt;
  }
  virtual std::optional<EdgeInsets> collectionView_layout_insetForSectionAtIndex(CollectionView&, int) {
    return std::nullopt;
  }
};

// Items flow in lines across the scrolling axis, with optional per-section headers and footers.
class CollectionView : public ListView {
 public:
  explicit CollectionView(Rect frame = {}, CollectionViewFlowLayout layout = {});

  std::shared_ptr<CollectionViewDataSource> dataSource() const { return m_data_source.lock(); }
  void setDataSource(std::weak_ptr<CollectionViewDataSource> d) { m_data_source = std::move(d); }
  std::shared_ptr<CollectionViewDelegate> collectionDelegate() const { return m_collection_delegate.lock(); }
  void setCollectionDelegate(std::weak_ptr<CollectionViewDelegate> d);
  // Changes apply after invalidateLayout.
  CollectionViewFlowLayout& layout() { return m_layout; }
  // Applies a changed layout.
  void invalidateLayout();
  const std::shared_ptr<View>& backgroundView() const { return m_background; }
  void setBackgroundView(std::shared_ptr<View> view);

  void registerCell(std::string identifier, std::function<std::shared_ptr<CollectionViewCell>()> maker);
  std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                              IndexPath path);
  template <class T>
  std::shared_ptr<T> dequeueCell(const std::string& identifier, IndexPath path) {
    return std::dynamic_pointer_cast<T>(dequeueReusableCellWithReuseIdentifier(identifier, path));
  }
  // Must be registered before the data source dequeues that kind and identifier.
  void registerSupplementaryView(std::string kind, std::string identifier,
                                 std::function<std::shared_ptr<CollectionReusableView>()> maker);
  // A pooled view, else a new one from the maker, else null with a warning; the view is framed for
  // its section's header or footer.
  std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryViewOfKind(const std::string& kind,
                                                                                const std::string& identifier,
                                                                                IndexPath path);
  // Header or footer shown for a section, if any.
  std::shared_ptr<CollectionReusableView> supplementaryView(std::string_view kind, int section) const;
  // An empty Rect when the section has none of that kind.
  Rect supplementaryFrame(std::string_view kind, int section) const;

  std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(IndexPath path) const;
  std::vector<IndexPath> indexPathsForSelectedItems() const { return selectedIndexPaths(); }
  void selectItemAtIndexPath(IndexPath path, bool animated, ScrollPosition position) {
    selectItem(path, animated, position);
  }
  void deselectItemAtIndexPath(IndexPath path, bool animated) { deselectItem(path, animated); }
  void scrollToItemAtIndexPath(IndexPath path, ScrollPosition position, bool animated) {
    scrollToItem(path, position, animated);
  }
  // Unlike the table's calls, these take no animation.
  void insertItemsAtIndexPaths(const std::vector<IndexPath>& paths) { insertItems(paths); }
  void deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths) { deleteItems(paths); }
  void reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths) { reloadItems(paths); }

 protected:
  int sourceSectionCount() override;
  int sourceItemCount(int section) override;
  std::shared_ptr<ListCell> sourceCell(IndexPath path) override;
  void computeLayout(const std::vector<int>& counts, std::vector<std::vector<Rect>>& frames) override;
  bool shouldSelect(IndexPath path) override;
  void didSelect(IndexPath path) override;
  void didDeselect(IndexPath path) override;
  void layoutSupplementaryViews(Rect visible) override;

 private:
  // One per header or footer of the last layout: its kind, section and frame, and the view the
  // data source gave.
  struct Supplementary {
    std::string kind;
    int section;
    Rect frame;
    std::shared_ptr<CollectionReusableView> view;
  };
  std::weak_ptr<CollectionViewDataSource> m_data_source;
  std::weak_ptr<CollectionViewDelegate> m_collection_delegate;
  CollectionViewFlowLayout m_layout;
  std::shared_ptr<View> m_background;
  // Both maps use the kind/identifier key, the same one stored on each view.
  std::map<std::string, std::function<std::shared_ptr<CollectionReusableView>()>> m_supplementary_makers;
  std::map<std::string, std::vector<std::shared_ptr<CollectionReusableView>>> m_supplementary_pool;
  // Rebuilt by computeLayout, which first puts its views back in the pool.
  std::vector<Supplementary> m_supplementary;
};

}  // namespace ui
