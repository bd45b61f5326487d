// Favourites and search in the catalogue browser, as a person reaches them:
// a piece dragged into the plan, tapped and kept as a favourite shows first
// in its category, and every strip and search stays whole afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Editor/Context/ContextViewController.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Editor/Tessary.h"
#include "Model/Bridges/HFurnishingGraphics.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Vault.h"
#include "Platform/ui/TouchDriver.h"
#include "Scene/Nodes/HFurnitureNode.h"
#include "ShellFixture.h"
#include "Shell/BrowserViewController.h"

namespace {

constexpr int kLivingRoom = 0;
constexpr int kBedroom = 1;

using shelltest::centreOf;

class BrowserFavouriteTest : public shelltest::ShellTest {
 protected:
  // The application on a window of that size, a plan open.
  void start(ui::Rect screen = {0, 0, 1024, 768}) {
    ui::Application::shared().setScreenBounds(screen);
    launchOnDemoPlan("Kitchen.tsy");
    browser = root->browser_view_controller;
    presenter = root->tessary->getPresentationModel();
  }

  void showBrowserOn(int category) {
    if (browser->shouldShowMenu()) browser->show_hide_menu(nullptr);
    settle();
    touches.tap(centreOf(*browser->buttonArray[category]));
    settle();
    ASSERT_EQ(browser->selectedCategory, category);
  }

  // The index in the shown strip of the record with that name.
  int itemNamed(const std::string& name) const {
    for (int i = 0; i < browser->collectionView->numberOfItemsInSection(0); ++i)
      if (Object3DMetaData* record = shownRecord(i); record && record->name == name) return i;
    return -1;
  }
  Object3DMetaData* shownRecord(int item) const {
    return root->tessary->getObject3DCollector()->item_at(static_cast<std::size_t>(item),
                                                          static_cast<std::uint64_t>(browser->selectedCategory));
  }

  // The names of the previews a person sees in the strip, left to right.
  std::vector<std::string> seen() const {
    ui::CollectionView& strip = *browser->collectionView;
    std::vector<ui::IndexPath> paths = strip.indexPathsForVisibleItems();
    std::sort(paths.begin(), paths.end(), [](ui::IndexPath a, ui::IndexPath b) { return a.item < b.item; });
    std::vector<std::string> names;
    for (ui::IndexPath path : paths) {
      auto cell = std::dynamic_pointer_cast<BrowserCell>(strip.cellForItemAtIndexPath(path));
      if (!cell || !strip.bounds().intersects(cell->frame())) continue;
      names.push_back(cell->objectTitleLabel->text());
    }
    return names;
  }

  // Drags the named piece of the shown category up into the plan and lets go.
  void place(const std::string& name) {
    const int index = itemNamed(name);
    ASSERT_GE(index, 0) << name;
    ui::CollectionView& strip = *browser->collectionView;
    const ui::Point start = strip.convertPointToView(strip.frameForItem({0, index}).center(), nullptr);
    touches.down(1, start);
    shelltest::moveInSteps(touches, start, {start.x, start.y - 300}, 20);
    touches.up(1);
    settle();
  }

  vault::HFurnishing* placed(const std::string& name) const {
    for (const auto& piece : presenter->vault().land_surveyor().furnishings())
      if (piece->name() == name) return piece.get();
    return nullptr;
  }

  // Taps the piece in the plan and presses Favourite on its context bar.
  void keepAsFavourite(vault::HFurnishing& piece) {
    if (!browser->shouldShowMenu()) browser->show_hide_menu(nullptr);
    settle();
    auto* node = dynamic_cast<HFurnitureNode*>(piece.graphics()->node());
    ASSERT_NE(node, nullptr);
    touches.tap(presenter->gui_selection_frame(node->world_bounds()).center());
    settle();
    ContextViewController& bar = *root->context_view_controller;
    ASSERT_FALSE(bar.view()->isHidden()) << "no context bar for the piece";
    ASSERT_FALSE(bar.buttonStack().empty());
    touches.tap(centreOf(*bar.buttonStack().back()));
    settle();
  }

  void search(const std::string& text) {
    touches.tap(centreOf(*browser->researchTextField));
    settle();
    ASSERT_TRUE(browser->researchTextField->isFirstResponder());
    browser->researchTextField->insertText(text);
    settle();
  }

  std::shared_ptr<BrowserViewController> browser;
  PresentationModel* presenter = nullptr;
  ui::TouchDriver touches;
};

TEST_F(BrowserFavouriteTest, ANewFavouriteShowsFirstInItsCategoryAndEveryListStaysWhole) {
  start();
  showBrowserOn(kLivingRoom);
  const std::vector<std::string> living = seen();
  ASSERT_FALSE(living.empty());
  place("Sofa");
  vault::HFurnishing* sofa = placed("Sofa");
  ASSERT_NE(sofa, nullptr);

  keepAsFavourite(*sofa);
  // The browser opens on the sofa's category with the favourite first,
  // starred and with its photograph, the catalogue's pieces after it (the
  // window shows the whole category).
  ASSERT_FALSE(browser->shouldShowMenu());
  EXPECT_EQ(browser->selectedCategory, kLivingRoom);
  ASSERT_NE(shownRecord(0), nullptr);
  EXPECT_TRUE(shownRecord(0)->is_template);
  std::vector<std::string> expected{"Sofa"};
  expected.insert(expected.end(), living.begin(), living.end());
  EXPECT_EQ(seen(), expected);
  auto first = std::dynamic_pointer_cast<BrowserCell>(browser->collectionView->cellForItemAtIndexPath({0, 0}));
  EXPECT_TRUE(first && !first->favoriteButton->isHidden()) << "the favourite shows no star";
  EXPECT_TRUE(first && !first->previewImageView->image().empty()) << "the favourite shows no photograph";
  if (first) {
    // The star is drawn within its cell, not over the next one.
    ui::Button& star = *first->favoriteButton;
    for (const ui::Rect drawn : {star.frame(), star.convertRectToView(star.imageView()->frame(), first.get())})
      if (!drawn.isEmpty()) {
        EXPECT_TRUE(first->bounds().contains(drawn.origin) &&
                    first->bounds().contains({drawn.maxX() - 0.5, drawn.maxY() - 0.5}))
            << "the star spills out of its cell";
      }
  }

  // Another tab and back: the same strip.
  touches.tap(centreOf(*browser->buttonArray[kBedroom]));
  settle();
  EXPECT_FALSE(seen().empty());
  touches.tap(centreOf(*browser->buttonArray[kLivingRoom]));
  settle();
  EXPECT_EQ(seen(), expected);

  // Search lists what it finds; the favourite is found with its parent.
  search("lamp");
  EXPECT_EQ(browser->selectedCategory, BrowserViewController::k_search_category);
  EXPECT_FALSE(seen().empty());
  EXPECT_EQ(seen().size(), static_cast<std::size_t>(browser->collectionView->numberOfItemsInSection(0)));
  browser->researchTextField->setText("");
  search("SOFA");
  EXPECT_EQ(seen(), (std::vector<std::string>{"Sofa", "Sofa"}));
}

TEST_F(BrowserFavouriteTest, SearchResultsShowFromTheirFirstWhereverTheLastCategoryWasScrolled) {
  // A narrow window: the living room's pieces don't fit its strip.
  start({0, 0, 480, 600});
  showBrowserOn(kLivingRoom);
  const std::vector<std::string> first_seen = seen();
  // Swiped to its far end.
  ui::CollectionView& strip = *browser->collectionView;
  const ui::Point middle = centreOf(strip);
  touches.pan(middle, {middle.x - 400, middle.y}, 20);
  settle();
  ASSERT_NE(seen(), first_seen) << "the strip did not scroll";
  search("lamp");
  ASSERT_GT(strip.numberOfItemsInSection(0), 0);
  EXPECT_EQ(seen().size(), static_cast<std::size_t>(strip.numberOfItemsInSection(0)));
}

}  // namespace
