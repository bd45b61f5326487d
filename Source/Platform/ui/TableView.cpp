/*
 * Lays out and feeds the table and collection views built on ListView. ListView reaches each data
 * source through the source* hooks, and a missing data source gives zero sections. computeLayout
 * then fills every item's frame and sets the content size, and layoutSupplementaryViews places the
 * headers, footers and background for the visible rect. Selection, swipes and accessory taps are
 * passed on to the delegate or data source. Table cells lay out an image and two labels beside an
 * optional accessory strip. Collection headers and footers are pooled under a kind/identifier key
 * and go back to their pool at each layout.
 */
#include "Platform/ui/TableView.h"

#include <algorithm>
#include <cstdio>

namespace ui {

namespace {
// Width of the strip at the cell's right edge kept for an accessory; the content view loses it
// whenever an accessory view or a type other than None is set.
constexpr double kAccessoryWidth = 44;
}

// Table cells.

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : ListCell(Rect(0, 0, 320, 44), std::move(reuseIdentifier)) {
  // All three subviews always exist, so the getters never return null; the detail label is put in
  // the view only when the style isn't Default, and layoutSubviews tests for that through its
  // superview.
  m_image = std::make_shared<ImageView>();
  m_text = std::make_shared<Label>();
  m_detail = std::make_shared<Label>();
  // Subtitle's detail label is 12 points, every other style's 17.
  m_detail->setFont(Font::systemFont(style == TableViewCellStyle::Subtitle ? 12 : 17));
  contentView()->addSubview(m_image);
  contentView()->addSubview(m_text);
  if (style != TableViewCellStyle::Default) contentView()->addSubview(m_detail);
}

// The type is stored even while a custom view hides it, so clearing that view with
// setAccessoryView(nullptr) brings the type's accessory back.
void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
  m_accessory_type = type;
  if (m_accessory && !m_own_accessory) return;  // a custom accessory view wins
  if (m_accessory) m_accessory->removeFromSuperview();
  m_accessory.reset();
  m_own_accessory = false;
  // Only the two detail types get a real button; a disclosure indicator or checkmark gets no view
  // here, yet placeAccessory still keeps the strip free for them.
  if (type == TableViewCellAccessoryType::DetailDisclosureButton || type == TableViewCellAccessoryType::DetailButton) {
    auto button = std::make_shared<Button>(Rect(0, 0, 22, 22), ButtonType::DetailDisclosure);
    // The button is owned by the cell, so it holds the cell weakly; a strong capture would keep
    // both alive. A tap reaches the table only while the cell's direct superview is a TableView.
    std::weak_ptr<View> weak = weak_from_this();
    button->addTarget(ControlEventTouchUpInside, [weak](Control&) {
      auto self = std::static_pointer_cast<TableViewCell>(weak.lock());
      if (!self) return;
      if (auto* table = dynamic_cast<TableView*>(self->superview())) table->accessoryButtonTapped(*self);
    });
    m_accessory = button;
    m_own_accessory = true;
  }
  placeAccessory();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
  if (m_accessory) m_accessory->removeFromSuperview();
  m_accessory = std::move(view);
  m_own_accessory = false;
  // A null view falls back to the accessory of the stored type.
  if (!m_accessory) setAccessoryType(m_accessory_type);
  placeAccessory();
}

void TableViewCell::placeAccessory() {
  const Rect b = bounds();
  const bool has = m_accessory || m_accessory_type != TableViewCellAccessoryType::None;
  // Example: a 320×44 cell with a 22×22 button gets a 276-wide content view and the button at
  // (287, 11), centred in the strip.
  contentView()->setFrame({0, 0, b.width() - (has ? kAccessoryWidth : 0), b.height()});
  if (m_accessory) {
    const Rect f = m_accessory->frame();
    m_accessory->setFrame({b.width() - kAccessoryWidth + (kAccessoryWidth - f.width()) / 2,
                           (b.height() - f.height()) / 2, f.width(), f.height()});
    // Added only once, so a repeated layout doesn't add it again.
    if (m_accessory->superview() != this) addSubview(m_accessory);
  }
}

void TableViewCell::layoutSubviews() {
  placeAccessory();
  const Rect c = contentView()->bounds();
  // 15-point margins on the left, between image and text, and on the right. The image keeps its
  // own size and is centred vertically; an empty image (width 0) adds no gap.
  double x = 15;
  const Size image = m_image->image().size();
  m_image->setFrame({x, (c.height() - image.height) / 2, image.width, image.height});
  if (image.width > 0) x += image.width + 15;
  // Two lines only when the detail is in the view and has text: with a 44-high content view the
  // text gets y 4, height 18, and the detail y 22, height 18. Otherwise the text fills the height
  // and the detail's frame is left as it was.
  if (m_detail->superview() && !m_detail->text().empty()) {
    m_text->setFrame({x, 4, c.width() - x - 15, c.height() / 2 - 4});
    m_detail->setFrame({x, c.height() / 2, c.width() - x - 15, c.height() / 2 - 4});
  } else {
    m_text->setFrame({x, 0, c.width() - x - 15, c.height()});
  }
}

// Tables.

TableView::TableView(Rect frame) : ListView(frame) { setAlwaysBounceVertical(true); }

// The table delegate also becomes the scroll view's delegate; an expired pointer sets a null one.
void TableView::setTableDelegate(std::weak_ptr<TableViewDelegate> d) {
  m_table_delegate = d;
  std::shared_ptr<ScrollViewDelegate> scroll = d.lock();
  setDelegate(scroll);
}

// The view is added as a subview later by layoutSupplementaryViews; the relayout is needed because
// the rows start below its height.
void TableView::setTableHeaderView(std::shared_ptr<View> view) {
  if (m_table_header) m_table_header->removeFromSuperview();
  m_table_header = std::move(view);
  relayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
  if (m_table_footer) m_table_footer->removeFromSuperview();
  m_table_footer = std::move(view);
  relayout();
}

// Index 0 puts it behind every cell; layoutSupplementaryViews later fits it to the visible rect.
void TableView::setBackgroundView(std::shared_ptr<View> view) {
  if (m_background) m_background->removeFromSuperview();
  m_background = std::move(view);
  if (m_background) {
    m_background->setFrame(bounds());
    insertSubview(m_background, 0);
  }
}

// The maker is wrapped to return the base ListCell type; an empty maker yields null cells.
void TableView::registerCell(std::string identifier, std::function<std::shared_ptr<TableViewCell>()> maker) {
  ListView::registerCell(std::move(identifier), [maker = std::move(maker)]() -> std::shared_ptr<ListCell> {
    return maker ? maker() : nullptr;
  });
}

// A cell of another ListCell type under the same identifier comes back null from the cast.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
  // Without a registered maker the data source makes its own cells.
  return std::dynamic_pointer_cast<TableViewCell>(dequeue(identifier, false));
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath path) const {
  return std::dynamic_pointer_cast<TableViewCell>(visibleCellAt(path));
}

// With several rows selected, the least path by IndexPath's ordering.
std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
  auto s = selectedIndexPaths();
  if (s.empty()) return std::nullopt;
  return *std::min_element(s.begin(), s.end());
}

Rect TableView::rectForHeaderInSection(int section) const {
  // numberOfSections() is called for its effect and its value dropped; m_header_rects is filled by
  // computeLayout, and a section outside it gets an empty Rect.
  numberOfSections();
  return section >= 0 && std::size_t(section) < m_header_rects.size() ? m_header_rects[std::size_t(section)] : Rect{};
}

// A swipe needs a live data source, a valid path and the data source's consent for that row.
bool TableView::canSwipe(IndexPath path) {
  auto ds = dataSource();
  return ds && isValid(path) && ds->tableView_canEditRowAtIndexPath(*this, path);
}

void TableView::commitDeletionOfRow(IndexPath path) {
  auto ds = dataSource();
  // The same checks as canSwipe, since this is public: an invalid path or a row the data source
  // won't edit does nothing. The data source is only ever told Delete from here.
  if (!ds || !isValid(path) || !ds->tableView_canEditRowAtIndexPath(*this, path)) return;
  ds->tableView_commitEditingStyle(*this, TableViewCellEditingStyle::Delete, path);
}

void TableView::accessoryButtonTapped(const TableViewCell& cell) {
  auto path = indexPathForCell(cell);
  // A cell with no index path in the table is ignored.
  if (!path) return;
  if (auto d = tableDelegate()) d->tableView_accessoryButtonTappedForRowWithIndexPath(*this, *path);
}

int TableView::sourceSectionCount() {
  // No data source means an empty table: zero sections, zero rows, null cells.
  auto ds = dataSource();
  return ds ? ds->numberOfSectionsInTableView(*this) : 0;
}

int TableView::sourceItemCount(int section) {
  auto ds = dataSource();
  return ds ? ds->tableView_numberOfRowsInSection(*this, section) : 0;
}

std::shared_ptr<ListCell> TableView::sourceCell(IndexPath path) {
  auto ds = dataSource();
  return ds ? ds->tableView_cellForRowAtIndexPath(*this, path) : nullptr;
}

// Rows stack from the top, below the table header, each section's header first. Example: a
// 100-high table header, one section with header height 0 and three rows of the default 44 put
// rows at y 100, 144 and 188 and, with no footer, give a content height of 232.
void TableView::computeLayout(const std::vector<int>& counts, std::vector<std::vector<Rect>>& frames) {
  auto d = tableDelegate();
  const double w = bounds().width();
  double y = m_table_header ? m_table_header->frame().height() : 0;
  // Header views from the last layout are detached, since the delegate may hand back different
  // ones; both per-section arrays are rebuilt with one slot per section.
  for (auto& v : m_header_views)
    if (v) v->removeFromSuperview();
  m_header_views.assign(counts.size(), nullptr);
  m_header_rects.assign(counts.size(), Rect{});
  frames.assign(counts.size(), {});
  for (std::size_t s = 0; s < counts.size(); ++s) {
    auto header = d ? d->tableView_viewForHeaderInSection(*this, int(s)) : nullptr;
    double h = d ? d->tableView_heightForHeaderInSection(*this, int(s)) : -1;
    // A negative height, which is also what no delegate gives, falls back to the header view's own
    // height, then to sectionHeaderHeight; a zero height stays zero.
    if (h < 0) h = header ? header->frame().height() : m_header_height;
    m_header_views[s] = header;
    m_header_rects[s] = {0, y, w, h};
    y += h;
    for (int r = 0; r < counts[s]; ++r) {
      double rh = d ? d->tableView_heightForRowAtIndexPath(*this, IndexPath{int(s), r}) : -1;
      // Rows use the same rule: a negative height means rowHeight.
      if (rh < 0) rh = m_row_height;
      frames[s].push_back({0, y, w, rh});
      y += rh;
    }
  }
  // The footer only extends the content here; layoutSupplementaryViews pins it to the bottom.
  if (m_table_footer) y += m_table_footer->frame().height();
  setContentSize({w, y});
}

void TableView::layoutSupplementaryViews(Rect visible) {
  // The background follows the visible rect, so it stays in view while the content scrolls.
  if (m_background) m_background->setFrame(visible);
  const double w = bounds().width();
  if (m_table_header) {
    // The table header and footer keep their own heights and are stretched to the table's width.
    m_table_header->setFrame({0, 0, w, m_table_header->frame().height()});
    if (m_table_header->superview() != this) addSubview(m_table_header);
  }
  if (m_table_footer) {
    const double h = m_table_footer->frame().height();
    m_table_footer->setFrame({0, contentSize().height - h, w, h});
    if (m_table_footer->superview() != this) addSubview(m_table_footer);
  }
  for (std::size_t s = 0; s < m_header_views.size(); ++s) {
    auto& v = m_header_views[s];
    if (!v) continue;
    // A section header takes its rect's origin and width but keeps its own height, not the rect's.
    v->setFrame({m_header_rects[s].origin, {m_header_rects[s].width(), v->frame().height()}});
    if (v->superview() != this) addSubview(v);
  }
}

void TableView::didSelect(IndexPath path) {
  if (auto d = tableDelegate()) d->tableView_didSelectRowAtIndexPath(*this, path);
}

void TableView::didDeselect(IndexPath path) {
  if (auto d = tableDelegate()) d->tableView_didDeselectRowAtIndexPath(*this, path);
}

// Collections.

CollectionView::CollectionView(Rect frame, CollectionViewFlowLayout layout) : ListView(frame), m_layout(layout) {}

// As for tables, the collection delegate doubles as the scroll delegate.
void CollectionView::setCollectionDelegate(std::weak_ptr<CollectionViewDelegate> d) {
  m_collection_delegate = d;
  std::shared_ptr<ScrollViewDelegate> scroll = d.lock();
  setDelegate(scroll);
}

// Changes made through layout() take effect here.
void CollectionView::invalidateLayout() { relayout(); }

void CollectionView::setBackgroundView(std::shared_ptr<View> view) {
  if (m_background) m_background->removeFromSuperview();
  m_background = std::move(view);
  if (m_background) {
    m_background->setFrame(bounds());
    insertSubview(m_background, 0);
  }
}

void CollectionView::registerCell(std::string identifier, std::function<std::shared_ptr<CollectionViewCell>()> maker) {
  ListView::registerCell(std::move(identifier), [maker = std::move(maker)]() -> std::shared_ptr<ListCell> {
    return maker ? maker() : nullptr;
  });
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                                          IndexPath path) {
  // The new or reused cell gets its item's frame before the data source fills it; a
  // non-CollectionViewCell under the identifier gives null.
  auto cell = std::dynamic_pointer_cast<CollectionViewCell>(dequeue(identifier));
  if (cell) cell->setFrame(frameForItem(path));
  return cell;
}

void CollectionView::registerSupplementaryView(std::string kind, std::string identifier,
                                               std::function<std::shared_ptr<CollectionReusableView>()> maker) {
  // Makers and pools share one key: the kind and the identifier joined by a slash.
  m_supplementary_makers[kind + "/" + identifier] = std::move(maker);
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryViewOfKind(
    const std::string& kind, const std::string& identifier, IndexPath path) {
  const std::string key = kind + "/" + identifier;
  std::shared_ptr<CollectionReusableView> view;
  // operator[] creates an empty pool the first time a key is seen.
  auto& pool = m_supplementary_pool[key];
  if (!pool.empty()) {
    // The last view put back is reused first; prepareForReuse lets it clear its state.
    view = pool.back();
    pool.pop_back();
    view->prepareForReuse();
  } else if (auto it = m_supplementary_makers.find(key); it != m_supplementary_makers.end() && it->second) {
    view = it->second();
    // The key is stored on the view so that computeLayout returns it to this pool.
    if (view) view->m_reuse_id = key;
  } else {
    // With no pooled view and no maker, a warning is printed and null returned; a maker that
    // returns null gives null with no warning.
    std::fprintf(stderr, "[WARNING] no supplementary view registered for \"%s\" of kind \"%s\"\n", identifier.c_str(),
                 kind.c_str());
    return nullptr;
  }
  // The frame comes from the entries computeLayout records before it asks the data source, so a
  // dequeue during that call gets the right place; the path's item is not used.
  if (view) view->setFrame(supplementaryFrame(kind, path.section));
  return view;
}

// First entry of that kind in the section; an empty Rect when there is none, e.g. when the
// reference size is zero.
Rect CollectionView::supplementaryFrame(std::string_view kind, int section) const {
  for (auto& s : m_supplementary)
    if (s.kind == kind && s.section == section) return s.frame;
  return {};
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryView(std::string_view kind, int section) const {
  for (auto& s : m_supplementary)
    if (s.kind == kind && s.section == section) return s.view;
  return nullptr;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(IndexPath path) const {
  return std::dynamic_pointer_cast<CollectionViewCell>(visibleCellAt(path));
}

int CollectionView::sourceSectionCount() {
  auto ds = dataSource();
  return ds ? ds->numberOfSectionsInCollectionView(*this) : 0;
}

int CollectionView::sourceItemCount(int section) {
  auto ds = dataSource();
  return ds ? ds->collectionView_numberOfItemsInSection(*this, section) : 0;
}

std::shared_ptr<ListCell> CollectionView::sourceCell(IndexPath path) {
  auto ds = dataSource();
  return ds ? ds->collectionView_cellForItemAtIndexPath(*this, path) : nullptr;
}

void CollectionView::computeLayout(const std::vector<int>& counts, std::vector<std::vector<Rect>>& frames) {
  auto d = collectionDelegate();
  const bool vertical = m_layout.scrollDirection == ScrollDirection::Vertical;
  // Work in (main, cross) axes: main is the scrolling direction.
  const double cross_extent = vertical ? bounds().width() : bounds().height();
  auto mainOf = [&](Size s) { return vertical ? s.height : s.width; };
  auto crossOf = [&](Size s) { return vertical ? s.width : s.height; };
  auto rect = [&](double main, double cross, double main_len, double cross_len) {
    return vertical ? Rect(cross, main, cross_len, main_len) : Rect(main, cross, main_len, cross_len);
  };

  // Views of the last layout go back to the pool under the key they were made with, ready for the
  // data source's dequeues below.
  for (auto& s : m_supplementary) {
    if (!s.view) continue;
    s.view->removeFromSuperview();
    m_supplementary_pool[s.view->reuseIdentifier()].push_back(s.view);
  }
  m_supplementary.clear();
  frames.assign(counts.size(), {});

  double main = 0;
  for (std::size_t s = 0; s < counts.size(); ++s) {
    // Only the scrolling-axis part of the reference size counts; the header spans the whole cross
    // extent, ignoring the section inset, and zero means no header.
    const double header = mainOf(m_layout.headerReferenceSize);
    if (header > 0) m_supplementary.push_back({CollectionElementKindSectionHeader, int(s), rect(main, 0, header, cross_extent), nullptr});
    main += header;
    EdgeInsets inset = m_layout.sectionInset;
    // A delegate's inset replaces the layout's for this section only.
    if (d)
      if (auto i = d->collectionView_layout_insetForSectionAtIndex(*this, int(s))) inset = *i;
    const double lead = vertical ? inset.top : inset.left;
    const double trail = vertical ? inset.bottom : inset.right;
    const double cross_lead = vertical ? inset.left : inset.top;
    const double cross_avail = cross_extent - cross_lead - (vertical ? inset.right : inset.bottom);
    main += lead;
    double cross = cross_lead;
    double line = 0;
    // Keeps the section's first item from wrapping, which would start with an empty line plus line
    // spacing.
    bool first = true;
    for (int i = 0; i < counts[s]; ++i) {
      Size size = m_layout.itemSize;
      if (d)
        if (auto z = d->collectionView_layout_sizeForItemAtIndexPath(*this, IndexPath{int(s), i})) size = *z;
      // The 1e-9 slack keeps an item that exactly fills the remaining room on the line despite
      // rounding. An item wider than the line wraps at most once and is placed anyway.
      if (!first && cross + crossOf(size) > cross_lead + cross_avail + 1e-9) {
        main += line + m_layout.minimumLineSpacing;
        cross = cross_lead;
        line = 0;
      }
      frames[s].push_back(rect(main, cross, mainOf(size), crossOf(size)));
      // Spacing is exactly the minimum: items aren't spread out to fill the line.
      cross += crossOf(size) + m_layout.minimumInteritemSpacing;
      // A line is as deep as its deepest item along the scrolling axis.
      line = std::max(line, mainOf(size));
      first = false;
    }
    // The last line and the trailing inset close the section before its footer.
    main += line + trail;
    const double footer = mainOf(m_layout.footerReferenceSize);
    if (footer > 0) m_supplementary.push_back({CollectionElementKindSectionFooter, int(s), rect(main, 0, footer, cross_extent), nullptr});
    main += footer;
  }
  setContentSize(vertical ? Size{cross_extent, main} : Size{main, cross_extent});

  // Asked only after every frame is recorded, since dequeueReusableSupplementaryViewOfKind reads
  // them; without a data source the entries keep no view and nothing is shown.
  if (auto ds = dataSource()) {
    for (auto& s : m_supplementary) s.view = ds->collectionView_viewForSupplementaryElementOfKind(*this, s.kind, IndexPath{s.section, 0});
  }
}

void CollectionView::layoutSupplementaryViews(Rect visible) {
  if (m_background) m_background->setFrame(visible);
  // Frames were set when dequeued, so this only adds views not yet in the collection.
  for (auto& s : m_supplementary)
    if (s.view && s.view->superview() != this) addSubview(s.view);
}

bool CollectionView::shouldSelect(IndexPath path) {
  // With no delegate every item may be selected.
  auto d = collectionDelegate();
  return !d || d->collectionView_shouldSelectItemAtIndexPath(*this, path);
}

void CollectionView::didSelect(IndexPath path) {
  if (auto d = collectionDelegate()) d->collectionView_didSelectItemAtIndexPath(*this, path);
}

void CollectionView::didDeselect(IndexPath path) {
  if (auto d = collectionDelegate()) d->collectionView_didDeselectItemAtIndexPath(*this, path);
}

}  // namespace ui
