// Dragging from the catalogue browser into the plan, through real touches:
// one drag makes one object, and a drag the system cancels ends as a
// release does.
#include <gtest/gtest.h>

#include "Editor/Operators/WallCreationInterface.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Editor/Tessary.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Vault.h"
#include <glm/geometric.hpp>
#include "Platform/foundation/Localization.h"
#include "Platform/ui/AlertController.h"
#include "Platform/settings/UserDefaultManager.h"
#include "Platform/ui/TouchDriver.h"
#include "ShellFixture.h"
#include "Shell/BrowserViewController.h"

namespace {

using shelltest::ShellTest;

class BrowserDragTest : public ShellTest {
 protected:
  // The application on its second launch with an empty plan open and the
  // browser shown on the kitchen's pieces.
  void openBrowserOnKitchen(int category = 3) {
    launchOnDemoPlan("Kitchen.tsy");
    browser = root->browser_view_controller;
    browser->show_hide_menu(nullptr);
    settle();
    browser->select_category(*browser->buttonArray[category]);
    root->view()->layoutIfNeeded();
  }

  std::size_t furnishings() const {
    return root->tessary->getPresentationModel()->vault().land_surveyor().furnishings().size();
  }

  // The centre of the strip's item, in screen points.
  ui::Point item(int index) {
    const ui::Rect frame = browser->collectionView->frameForItem({0, index});
    return browser->collectionView->convertPointToView(frame.center(), nullptr);
  }

  // Moves the finger in steps so that the drop point comes to `target`.
  void dragTo(ui::TouchDriver& touches, ui::Point& finger, ui::Point target, ui::Point offset) {
    const ui::Point to{target.x + offset.x, target.y + offset.y};
    shelltest::moveInSteps(touches, finger, to, 8);
    finger = to;
  }

  // The middle of the longest wall that shows above the open panel, where
  // a drop finds it.
  std::pair<const vault::HWall*, ui::Point> wallAbovePanel() {
    PresentationModel& presenter = *root->tessary->getPresentationModel();
    const vault::HWall* target = nullptr;
    ui::Point on_wall;
    for (const auto& wall : presenter.vault().land_surveyor().walls()) {
      const glm::vec2 m = wall->midpoint();
      const ui::Point p = presenter.gui_selection_frame(vistra::pipeline::AABox(glm::vec3(m.x, 1.0f, -m.y))).center();
      if (!root->view()->bounds().contains(p) || browser->isOverPanel(p)) continue;
      if (presenter.find_wall_at(p, true) != wall.get()) continue;
      if (!target || wall->length() > target->length()) {
        target = wall.get();
        on_wall = p;
      }
    }
    return {target, on_wall};
  }

  std::size_t openings() const {
    return root->tessary->getPresentationModel()->vault().land_surveyor().openings().size();
  }

  std::shared_ptr<BrowserViewController> browser;
};

TEST_F(BrowserDragTest, ACancelledDragEndsLikeAReleaseAndLetsGoOfItsObject) {
  openBrowserOnKitchen();
  ASSERT_GT(browser->collectionView->numberOfItemsInSection(0), 1);
  const std::size_t before = furnishings();
  ui::TouchDriver touches;
  const ui::Point start = item(1);
  touches.down(1, start);
  for (int i = 1; i <= 20; ++i) {
    touches.advance(ui::TouchDriver::step);
    touches.move(1, {start.x, start.y - 20.0 * i});
  }
  // The chair is in the plan, following the finger.
  ASSERT_NE(browser->draggedFurnishing(), nullptr);
  EXPECT_TRUE(browser->draggableView->isHidden());
  EXPECT_EQ(furnishings(), before + 1);

  // The system takes the touch away.
  browser->panRecognizer->setEnabled(false);
  EXPECT_EQ(browser->draggedFurnishing(), nullptr);
  EXPECT_TRUE(browser->draggableView->isHidden());
  EXPECT_EQ(furnishings(), before + 1) << "the chair stays, committed";
  touches.up(1);
  settle();
  EXPECT_EQ(furnishings(), before + 1);
  browser->panRecognizer->setEnabled(true);
}

TEST_F(BrowserDragTest, AWindowDraggedOffEveryWallAndBackShowsAgainOnTheWall) {
  openBrowserOnKitchen(5);
  PresentationModel& presenter = *root->tessary->getPresentationModel();
  const auto [target, on_wall] = wallAbovePanel();
  ASSERT_NE(target, nullptr) << "no wall shows above the panel";
  const glm::vec2 middle = target->midpoint();
  const ui::Point off_walls{20, 20};
  ASSERT_EQ(presenter.find_wall_at(off_walls, true), nullptr);
  const std::size_t before = openings();

  ui::TouchDriver touches;
  ui::Point finger = item(0);
  touches.down(1, finger);
  // Up out of the panel to a wall: the window is made there.
  const ui::Point p{finger.x, finger.y - 72.0};
  shelltest::moveInSteps(touches, finger, p, 6);
  const ui::Rect floating = browser->draggableView->frame();
  // The drop point is the floating view's centre (the view is raised by
  // half its height over the finger's track).
  const ui::Point offset{p.x - floating.center().x, p.y - floating.center().y};
  finger = p;
  dragTo(touches, finger, on_wall, offset);
  auto* window = browser->draggedFurnishing();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(browser->draggableView->isHidden());
  // Off every wall: hidden, the image follows the finger instead.
  dragTo(touches, finger, off_walls, offset);
  EXPECT_FALSE(window->is_visible());
  EXPECT_FALSE(browser->draggableView->isHidden());
  // Back on the wall: the same window, shown there again, in the wall.
  dragTo(touches, finger, on_wall, offset);
  EXPECT_EQ(browser->draggedFurnishing(), window);
  EXPECT_TRUE(window->is_visible());
  auto* opening = dynamic_cast<vault::HOpening*>(window);
  ASSERT_NE(opening, nullptr);
  EXPECT_EQ(opening->wall(), target);
  EXPECT_LT(glm::distance(opening->plan_position(), middle), 0.5f);
  EXPECT_TRUE(browser->draggableView->isHidden());
  touches.up(1);
  settle();
  EXPECT_EQ(openings(), before + 1);
}

TEST_F(BrowserDragTest, ADoorReleasedWithTheFingerOnAWallGoesIntoThatWall) {
  openBrowserOnKitchen(4);
  const auto [target, on_wall] = wallAbovePanel();
  ASSERT_NE(target, nullptr) << "no wall shows above the panel";
  const std::size_t before = openings();
  ui::TouchDriver touches;
  ui::Point finger = item(0);
  touches.down(1, finger);
  // Out of the strip: the image shows centred on the finger.
  dragTo(touches, finger, {finger.x, finger.y - 72.0}, {0, 0});
  ASSERT_FALSE(browser->draggableView->isHidden());
  EXPECT_NEAR(browser->draggableView->frame().center().x, finger.x, 0.5);
  EXPECT_NEAR(browser->draggableView->frame().center().y, finger.y, 0.5);
  // Released with the finger right on the wall.
  dragTo(touches, finger, on_wall, {0, 0});
  touches.up(1);
  settle();
  ASSERT_EQ(openings(), before + 1);
  // The newest opening (serials grow).
  const vault::HOpening& placed = **root->tessary->getPresentationModel()->vault().land_surveyor().openings().rbegin();
  EXPECT_EQ(placed.wall(), target);
  EXPECT_TRUE(placed.is_visible());
  EXPECT_EQ(ui::Application::shared().topAlert(), nullptr);
}

TEST_F(BrowserDragTest, ADoorReleasedOffEveryWallIsNotPlacedAndAnAlertSaysWhy) {
  openBrowserOnKitchen(4);
  PresentationModel& presenter = *root->tessary->getPresentationModel();
  const ui::Point off_walls{20, 20};
  ASSERT_EQ(presenter.find_wall_at(off_walls, true), nullptr);
  const std::size_t before = openings();
  ui::TouchDriver touches;
  ui::Point finger = item(0);
  touches.down(1, finger);
  dragTo(touches, finger, {finger.x, finger.y - 72.0}, {0, 0});
  dragTo(touches, finger, off_walls, {0, 0});
  touches.up(1);
  settle();
  EXPECT_EQ(openings(), before);
  auto alert = ui::Application::shared().topAlert();
  ASSERT_NE(alert, nullptr) << "the door vanished without a word";
  EXPECT_EQ(alert->alertTitle(), platform::localizedString("OpeningNeedsWallTitle"));
  EXPECT_EQ(alert->message(), platform::localizedString("OpeningNeedsWallMessage"));
  EXPECT_TRUE(alert->chooseActionWithTitle(platform::localizedString("Ok")));
  EXPECT_EQ(ui::Application::shared().topAlert(), nullptr);

  // Brought back over the panel, the drag is given up: nothing is said.
  finger = item(0);
  touches.down(1, finger);
  dragTo(touches, finger, off_walls, {0, 0});
  dragTo(touches, finger, item(1), {0, 0});
  touches.up(1);
  settle();
  EXPECT_EQ(openings(), before);
  EXPECT_EQ(ui::Application::shared().topAlert(), nullptr);
}

TEST_F(BrowserDragTest, AnOpeningReleasedWhereItCantStandIsNotPlacedAndAnAlertSaysWhy) {
  launchOnDemoPlan("Kitchen.tsy");
  browser = root->browser_view_controller;
  browser->show_hide_menu(nullptr);
  settle();
  PresentationModel& presenter = *root->tessary->getPresentationModel();
  const auto [crossed, on_wall] = wallAbovePanel();
  ASSERT_NE(crossed, nullptr) << "no wall shows above the panel";
  // A 1.2 m wall drawn where the plan is empty, near the top left corner.
  const auto start = presenter.ground_point_at({40, 40});
  ASSERT_TRUE(start.has_value());
  const glm::vec2 a(start->x, start->y), b = a + glm::vec2(1.2f, 0);
  ASSERT_EQ(presenter.find_wall_at({40, 40}, true), nullptr);
  {
    WallCreationInterface drawing(presenter.vault());
    drawing.begin({a, 0}, nullptr);
    drawing.change({(a + b) / 2.0f, 0});
    drawing.change({b, 0});
    drawing.end();
  }
  settle();
  auto screen = [&](glm::vec2 p) {
    return presenter.gui_selection_frame(vistra::pipeline::AABox(glm::vec3(p.x, 1.0f, -p.y))).center();
  };
  const vault::HWall* shortWall = presenter.find_wall_at(screen((a + b) / 2.0f), true);
  ASSERT_NE(shortWall, nullptr);
  ASSERT_NE(shortWall, crossed);

  struct Case {
    const char* what;
    int category, item;
    bool overCrossed;
    glm::vec2 release;
    const char* title;
  };
  const Case cases[] = {
      {"the double door on the short wall", 4, 1, false, (a + b) / 2.0f, "OpeningWallTooShortTitle"},
      {"the door over a wall, then by the short wall's end", 4, 0, true, b - glm::vec2(0.1f, 0),
       "OpeningNoRoomTitle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    browser->select_category(*browser->buttonArray[c.category]);
    root->view()->layoutIfNeeded();
    const std::size_t before = openings();
    ui::TouchDriver touches;
    ui::Point finger = item(c.item);
    touches.down(1, finger);
    dragTo(touches, finger, {finger.x, finger.y - 72.0}, {0, 0});
    if (c.overCrossed) {
      dragTo(touches, finger, on_wall, {0, 0});
      ASSERT_NE(browser->draggedFurnishing(), nullptr) << "not made on the wall it crossed";
    }
    dragTo(touches, finger, screen(c.release), {0, 0});
    ASSERT_EQ(presenter.find_wall_at(finger, true), shortWall);
    touches.up(1);
    settle();
    EXPECT_EQ(openings(), before);
    auto alert = ui::Application::shared().topAlert();
    ASSERT_NE(alert, nullptr) << "not placed without a word";
    EXPECT_EQ(alert->alertTitle(), platform::localizedString(c.title));
    EXPECT_TRUE(alert->chooseActionWithTitle(platform::localizedString("Ok")));
  }
}

}  // namespace
