// Tables, collections, scrolling and pages.
#include <memory>
#include <string>
#include <vector>

#include "Platform/ui/PageViewController.h"
#include "Platform/ui/TableView.h"
#include "UiFixture.h"

using namespace ui;

namespace {

// Data source and delegate for the list tests. Cells come back from the table's reuse queue under
// one identifier, and made counts the new cells created.
struct Rows : TableViewDataSource, TableViewDelegate {
  std::vector<std::string> names;
  std::vector<IndexPath> selected;
  int made = 0;
  int tableView_numberOfRowsInSection(TableView&, int) override { return int(names.size()); }
  std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView& t, IndexPath p) override {
    // When the reuse queue is empty, a new cell is built and counted. The rows then stay at ten
    // new cells however far the table scrolls.
    auto cell = t.dequeueReusableCellWithIdentifier("cellMeasuredID");
    if (!cell) {
      cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "cellMeasuredID");
      ++made;
    }
    // The row is used as an index into names, so the table must ask only for rows below the count
    // it was given.
    cell->textLabel()->setText(names[std::size_t(p.row())]);
    return cell;
  }
  bool editable = true;
  bool tableView_canEditRowAtIndexPath(TableView&, IndexPath) override { return editable; }
  // The model loses its row before the table is told. The table checks the new row count against
  // the old count minus the deletion.
  void tableView_commitEditingStyle(TableView& t, TableViewCellEditingStyle, IndexPath p) override {
    names.erase(names.begin() + p.row());
    t.deleteRowsAtIndexPaths({p}, TableViewRowAnimation::Fade);
  }
  void tableView_didSelectRowAtIndexPath(TableView&, IndexPath p) override { selected.push_back(p); }
  std::vector<IndexPath> accessoryTaps;
  void tableView_accessoryButtonTappedForRowWithIndexPath(TableView&, IndexPath p) override {
    accessoryTaps.push_back(p);
  }
};

class ListTest : public UiTest {
 protected:
  // A table on the window with `count` rows named "<name> <i>".
  std::shared_ptr<TableView> showRows(int count, const std::string& name, Rect frame) {
    // Names are appended, so a second call adds rows after those already there.
    for (int i = 0; i < count; ++i) rows->names.push_back(name + " " + std::to_string(i));
    auto table = std::make_shared<TableView>(frame);
    table->setDataSource(rows);
    table->setTableDelegate(rows);
    window->addSubview(table);
    table->reloadData();
    return table;
  }
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
};

}  // namespace

// A 440-point table with 44-point rows holds 10 rows and 30 * 44 = 1320 points of content. The
// point at y 100 lies in 88 to 132, which is row 2.
TEST_F(ListTest, TableShowsOnlyVisibleRowsAndReusesCells) {
  auto table = showRows(30, "Room", Rect(0, 0, 300, 440));

  EXPECT_EQ(table->numberOfRowsInSection(0), 30);
  EXPECT_EQ(table->visibleCells().size(), 10u);
  EXPECT_EQ(table->contentSize().height, 30 * 44);
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(3))->textLabel()->text(), "Room 3");
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(20)), nullptr);
  EXPECT_EQ(table->indexPathForRowAtPoint({10, 100}), IndexPath::forRow(2));

  table->setContentOffset({0, 44 * 15});
  // At offset 660, rows 15 to 24 are on screen, so row 20 has a cell, which is one of the ten
  // cells already made.
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(20))->textLabel()->text(), "Room 20");
  EXPECT_EQ(rows->made, 10);  // cells scrolled away were reused
}

TEST_F(ListTest, TappingARowSelectsItAndScrollingDoesNot) {
  auto table = showRows(30, "Plan", Rect(100, 100, 300, 440));

  // The table's top is at y 100, so 100 + 88 + 10 = 198 falls in row 2.
  driver.tap({150, 100 + 44 * 2 + 10});
  EXPECT_EQ(rows->selected, std::vector<IndexPath>{IndexPath::forRow(2)});
  EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(2));
  EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath::forRow(2))->isSelected());

  driver.advance(1);
  driver.pan({150, 400}, {150, 200});  // a drag scrolls
  EXPECT_EQ(rows->selected.size(), 1u);
  // A 200-point upward drag scrolls by exactly 200 and leaves no drag in progress.
  EXPECT_DOUBLE_EQ(table->contentOffset().y, 200);
  EXPECT_FALSE(table->isDragging());

  // Dragging far past the end comes back to the last position.
  driver.advance(1);
  driver.pan({150, 500}, {150, -2000});
  // An upward drag of 2500 points stops at the table's largest offset.
  EXPECT_DOUBLE_EQ(table->contentOffset().y, table->maximumContentOffset().y);
}

TEST_F(ListTest, TheAccessoryButtonOfARowIsPressedWhereverTheListIsScrolled) {
  auto table = showRows(30, "Plan", Rect(100, 100, 300, 440));
  // The rows reached are: offset 0 gives row 0 + 2 = 2; offset 142 gives int(3.2) + 2 = 5; offset
  // 660 gives 15 + 2 = 17. Each is on screen at its offset.
  for (double offset : {0.0, 44.0 * 3 + 10, 44.0 * 15}) {
    table->setContentOffset({0, offset});
    const int row = int(offset / 44) + 2;
    auto cell = table->cellForRowAtIndexPath(IndexPath::forRow(row));
    ASSERT_TRUE(cell);
    cell->setAccessoryType(TableViewCellAccessoryType::DetailDisclosureButton);
    // Lays the cell out so that its new accessory view is placed before the center is computed.
    Application::shared().layoutIfNeeded();
    const auto& button = cell->accessoryView();
    ASSERT_TRUE(button);
    // Converts the button's center into the coordinates that hitView and the driver's tap both
    // take.
    const Point center = button->convertPointToView({button->bounds().width() / 2, button->bounds().height() / 2}, nullptr);
    EXPECT_EQ(TouchDispatcher::hitView(center), button) << "offset " << offset;
    rows->accessoryTaps.clear();
    rows->selected.clear();
    driver.advance(1);
    driver.tap(center);
    EXPECT_EQ(rows->accessoryTaps, std::vector<IndexPath>{IndexPath::forRow(row)}) << "offset " << offset;
    // The accessory tap reaches its own delegate call and leaves the row unselected.
    EXPECT_TRUE(rows->selected.empty()) << "the button's tap selects no row; offset " << offset;
  }
}

TEST_F(ListTest, ALeftwardSwipeAcrossAnEditableRowDeletesItAndIsNoTap) {
  auto table = showRows(5, "Plan", Rect(0, 100, 400, 300));
  // Row 1 spans 144 to 188 in window coordinates, so y 164 falls within it.
  const double row1 = 100 + 44 + 20;

  struct Case {
    const char* what;
    Point from, to;
    bool editable;
    std::size_t left;
  };
  // Only a leftward drag of at least the swipe distance, across an editable row, deletes. The
  // other cases keep all five rows.
  const Case cases[] = {
      {"too short", {300, row1}, {300 - ListView::kSwipeDistance + 5, row1}, true, 5},
      {"rightwards", {100, row1}, {300, row1}, true, 5},
      {"mostly downwards", {300, row1}, {240, row1 + 40}, true, 5},
      {"a row that can't be edited", {300, row1}, {100, row1}, false, 5},
      {"leftwards across the row", {300, row1}, {100, row1}, true, 4},
  };
  for (const Case& c : cases) {
    // canEditRow reads this flag at each swipe.
    rows->editable = c.editable;
    rows->selected.clear();
    driver.advance(1);
    driver.pan(c.from, c.to);
    EXPECT_EQ(rows->names.size(), c.left) << c.what;
    if (c.left == 4) {
      // Deleting "Plan 1" shifts "Plan 2" up to index 1.
      EXPECT_EQ(rows->names[1], "Plan 2") << "the swiped row went";
      EXPECT_TRUE(rows->selected.empty()) << "a swipe is no tap";
    }
  }
  // After the deletion, row 1 holds "Plan 2", and a plain tap on it still selects it.
  driver.advance(1);
  driver.tap({150, row1});
  EXPECT_EQ(rows->selected, std::vector<IndexPath>{IndexPath::forRow(1)}) << "taps still select";
}

TEST_F(ListTest, BatchUpdatesMoveSelectionAndReloadOnBadCounts) {
  auto table = showRows(5, "Plan", Rect(0, 0, 300, 440));
  table->selectRowAtIndexPath(IndexPath::forRow(3), false, ScrollPosition::None);

  // Delete row 0 and insert a new row 1 in one batch: row 3 becomes row 3 again.
  rows->names.erase(rows->names.begin());
  rows->names.insert(rows->names.begin() + 1, "New");
  table->performBatchUpdates([&] {
    table->deleteRowsAtIndexPaths({IndexPath::forRow(0)}, TableViewRowAnimation::None);
    table->insertRowsAtIndexPaths({IndexPath::forRow(1)}, TableViewRowAnimation::None);
  });
  // The selected "Plan 3" moves from row 3 to 2 with the deletion, then back to 3 with the
  // insertion at 1.
  EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(3));
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(1))->textLabel()->text(), "New");
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(3))->textLabel()->text(), "Plan 3");

  // The swiped delete goes through the data source.
  table->commitDeletionOfRow(IndexPath::forRow(0));
  EXPECT_EQ(table->numberOfRowsInSection(0), 4);
  EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(2));

  // A change that doesn't match the counts is reported and reloaded.
  rows->names.push_back("Extra");
  // Capturing stderr starts before the call and is read after it.
  testing::internal::CaptureStderr();
  table->deleteRowsAtIndexPaths({IndexPath::forRow(0)}, TableViewRowAnimation::None);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("invalid update"), std::string::npos);
  // After the mismatch, the table reloads from the data source and shows the model's 5 rows, with
  // "Extra" last.
  EXPECT_EQ(table->numberOfRowsInSection(0), 5);
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(4))->textLabel()->text(), "Extra");
}

namespace {

struct Strip : CollectionViewDataSource, CollectionViewDelegate {
  int count = 40;
  std::vector<IndexPath> selected;
  int collectionView_numberOfItemsInSection(CollectionView&, int) override { return count; }
  std::shared_ptr<CollectionViewCell> collectionView_cellForItemAtIndexPath(CollectionView& c, IndexPath p) override {
    return c.dequeueReusableCellWithReuseIdentifier("browserCellID", p);
  }
  std::shared_ptr<CollectionReusableView> collectionView_viewForSupplementaryElementOfKind(CollectionView& c,
                                                                                        std::string_view kind,
                                                                                        IndexPath p) override {
    // Only section headers get a view. Any other kind returns nullptr.
    if (kind == CollectionElementKindSectionHeader) return c.dequeueReusableSupplementaryViewOfKind(std::string(kind), "HeaderView", p);
    return nullptr;
  }
  void collectionView_didSelectItemAtIndexPath(CollectionView&, IndexPath p) override { selected.push_back(p); }
};

}  // namespace

TEST_F(ListTest, HorizontalStripScrollsSidewaysAndLetsUpwardDragsThrough) {
  CollectionViewFlowLayout layout;
  layout.scrollDirection = ScrollDirection::Horizontal;
  layout.itemSize = {100, 120};
  layout.minimumInteritemSpacing = 22;
  layout.minimumLineSpacing = 15;
  layout.sectionInset = {0, 10, 0, 10};
  // In a horizontal strip, only the header's width of 50 is given. It spans the full 130-point
  // height, as the check below shows.
  layout.headerReferenceSize = {50, 0};
  auto strip = std::make_shared<Strip>();
  auto cv = std::make_shared<CollectionView>(Rect(0, 600, 1024, 130), layout);
  cv->registerCell("browserCellID", [] { return std::make_shared<CollectionViewCell>(); });
  cv->registerSupplementaryView(CollectionElementKindSectionHeader, "HeaderView",
                                [] { return std::make_shared<CollectionReusableView>(); });
  cv->setDataSource(strip);
  cv->setCollectionDelegate(strip);
  window->addSubview(cv);
  cv->reloadData();

  // One row: header, inset, then items every 115 points.
  EXPECT_EQ(cv->frameForItem(IndexPath::forItem(0)), Rect(60, 0, 100, 120));
  // Item 2 sits at 60 + 2 * 115 = 290. Item 1 ends at 175 + 100 = 275, so x 280 lies between
  // items.
  EXPECT_EQ(cv->frameForItem(IndexPath::forItem(2)), Rect(290, 0, 100, 120));
  EXPECT_EQ(cv->supplementaryFrame(CollectionElementKindSectionHeader, 0), Rect(0, 0, 50, 130));
  ASSERT_TRUE(cv->supplementaryView(CollectionElementKindSectionHeader, 0));
  EXPECT_EQ(cv->indexPathForItemAtPoint({300, 60}), IndexPath::forItem(2));
  EXPECT_EQ(cv->indexPathForItemAtPoint({280, 60}), std::nullopt);  // between items

  // A browser-style pan that begins only on vertical drags.
  struct VerticalOnly : GestureRecognizerDelegate {
    // Begins only when vertical movement is at least as large as horizontal movement.
    bool gestureRecognizerShouldBegin(GestureRecognizer& g) override {
      auto t = static_cast<PanGestureRecognizer&>(g).translationInView(nullptr);
      return std::abs(t.x) <= std::abs(t.y);
    }
  };
  auto gate = std::make_shared<VerticalOnly>();
  auto drag = std::make_shared<PanGestureRecognizer>();
  drag->setMaximumNumberOfTouches(1);
  drag->setDelegate(gate);
  GestureLog drags;
  drags.attach(*drag);
  cv->addGestureRecognizer(drag);

  // A 300-point leftward drag scrolls the strip by 300, and the vertical-only pan never starts.
  driver.pan({600, 660}, {300, 665});
  EXPECT_DOUBLE_EQ(cv->contentOffset().x, 300);
  EXPECT_TRUE(drags.states.empty());

  driver.advance(1);
  // A mostly vertical drag leaves the offset at 300 and lets the pan begin instead.
  driver.pan({600, 660}, {610, 300});
  EXPECT_DOUBLE_EQ(cv->contentOffset().x, 300);
  EXPECT_TRUE(drags.began());

  driver.advance(1);
  // Item 4 spans 60 + 4 * 115 = 520 to 620, which holds content x 600.
  driver.tap({300, 660});  // content x 600: item 4
  EXPECT_EQ(strip->selected, std::vector<IndexPath>{IndexPath::forItem(4)});
}

TEST_F(ListTest, VerticalGridWrapsItemsIntoLines) {
  CollectionViewFlowLayout layout;
  layout.itemSize = {200, 150};
  layout.sectionInset = {10, 24, 35, 24};
  layout.minimumLineSpacing = 15;
  layout.minimumInteritemSpacing = 22;
  auto strip = std::make_shared<Strip>();
  strip->count = 7;
  auto cv = std::make_shared<CollectionView>(Rect(0, 0, 700, 400), layout);
  cv->registerCell("browserCellID", [] { return std::make_shared<CollectionViewCell>(); });
  cv->setDataSource(strip);
  window->addSubview(cv);
  cv->reloadData();
  // Three per line: 24 + 200 + 22 + 200 + 22 + 200 = 668 <= 676.
  EXPECT_EQ(cv->frameForItem(IndexPath::forItem(2)), Rect(468, 10, 200, 150));
  // The second line starts at 10 + 150 + 15 = 175. Seven items fill three lines, so content is 10
  // + 450 + 30 + 35 = 525 tall.
  EXPECT_EQ(cv->frameForItem(IndexPath::forItem(3)), Rect(24, 175, 200, 150));
  EXPECT_EQ(cv->contentSize().height, 10 + 3 * 150 + 2 * 15 + 35);
  cv->selectItemAtIndexPath(IndexPath::forItem(6), false, ScrollPosition::Bottom);
  // Item 6 is on the third line, at y 10 + 2 * 165 = 340. Its bottom at 490 is aligned with the
  // 400-point view's bottom, which gives an offset of 90.
  EXPECT_DOUBLE_EQ(cv->contentOffset().y, 340 + 150 - 400);
  EXPECT_EQ(cv->indexPathsForSelectedItems(), std::vector<IndexPath>{IndexPath::forItem(6)});
}

namespace {

// A page identified only by its index, which the data source reads back through static_cast.
struct Page : ViewController {
  explicit Page(int i) : index(i) {}
  int index;
};

struct Pages : PageViewControllerDataSource, PageViewControllerDelegate {
  int count = 3;
  std::vector<std::pair<int, bool>> finished;  // page now shown, completed
  // Returns nullptr outside 0 to count - 1, which marks the first and last pages.
  std::shared_ptr<ViewController> make(int i) { return i >= 0 && i < count ? std::make_shared<Page>(i) : nullptr; }
  std::shared_ptr<ViewController> pageViewController_viewControllerBeforeViewController(PageViewController&,
                                                                                         ViewController& v) override {
    return make(static_cast<Page&>(v).index - 1);
  }
  std::shared_ptr<ViewController> pageViewController_viewControllerAfterViewController(PageViewController&,
                                                                                        ViewController& v) override {
    return make(static_cast<Page&>(v).index + 1);
  }
  std::optional<int> presentationCountForPageViewController(PageViewController&) override { return count; }
  std::optional<int> presentationIndexForPageViewController(PageViewController& p) override {
    return static_cast<Page&>(*p.viewControllers().front()).index;
  }
  // Records the index of the page shown after each finished turn, and whether the turn completed.
  void pageViewController_didFinishAnimating(PageViewController& p, bool, const std::vector<std::shared_ptr<ViewController>>&,
                                             bool completed) override {
    finished.emplace_back(static_cast<Page&>(*p.viewControllers().front()).index, completed);
  }
};

}  // namespace

TEST_F(ListTest, PagesTurnWithLongEnoughSwipes) {
  auto pvc = std::make_shared<PageViewController>();
  auto pages = std::make_shared<Pages>();
  pvc->setDataSource(pages);
  pvc->setDelegate(pages);
  pvc->setViewControllers({pages->make(0)}, PageViewControllerNavigationDirection::Forward, false);
  window->setRootViewController(pvc);
  EXPECT_EQ(pvc->presentationCount(), 3);
  EXPECT_EQ(pvc->presentationIndex(), 0);

  // A 500-point leftward swipe completes a turn to page 1.
  driver.pan({800, 300}, {300, 300}, 30);  // left: next page
  driver.advance(1);
  // The short, slow swipe is reported as finished but not completed, and page 1 stays.
  driver.pan({800, 300}, {750, 300}, 30);  // too short and slow
  driver.advance(1);
  driver.pan({300, 300}, {900, 300}, 30);  // right: back
  driver.advance(1);
  // With no page before 0, this swipe starts no turn, so no fourth entry is recorded.
  driver.pan({300, 300}, {900, 300}, 30);  // nothing before the first page
  EXPECT_EQ(pages->finished, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}, {0, true}}));
  EXPECT_EQ(pvc->presentationIndex(), 0);
  // The page shown is a direct child of the page controller's view.
  EXPECT_EQ(pvc->viewControllers().front()->view()->superview(), pvc->view().get());
}
