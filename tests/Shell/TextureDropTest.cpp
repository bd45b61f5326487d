// Painting from the texture browser through real touches: the paint icon's
// tip is drawn where the texture lands, and what lies under the tip is what
// gets painted, a floor seen past a wall as well as the wall itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Editor/Camera/CameraController.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Editor/Tessary.h"
#include "Engine/scene/PickQuery.h"
#include "Model/Plan/HRoom.h"
#include "Model/Plan/HWall.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Vault.h"
#include "Platform/ui/TouchDriver.h"
#include "ShellFixture.h"
#include "Shell/TextureBrowserViewController.h"

namespace {

using shelltest::ShellTest;

class TextureDropTest : public ShellTest {
 protected:
  // The kitchen open in the 3D view, the texture browser shown on the tiles.
  void openTexturesOnKitchenIn3D() {
    launchOnDemoPlan("Kitchen.tsy");
    root->tessary->cameraController()->changeModeWithDuration(0.0f);
    settle();
    browser = root->texture_browser_view_controller;
    browser->show_hide_menu(nullptr);
    settle();
    root->view()->layoutIfNeeded();
  }

  PresentationModel& presenter() { return *root->tessary->getPresentationModel(); }

  // The first point of a coarse screen grid above the panel whose nearest
  // paintable surface belongs to an object of type T (at that height, when
  // one is given).
  template <class T>
  std::optional<ui::Point> pointShowing(std::optional<float> height = std::nullopt) {
    for (double y = 120; y < 560; y += 24) {
      for (double x = 200; x < 900; x += 24) {
        const ui::Point p{x, y};
        if (browser->isOverPanel(p)) continue;
        for (const auto& hit : presenter().pick_materials(p)) {
          if (!hit.m_material) continue;
          if (dynamic_cast<T*>(hit.m_selection) && (!height || std::fabs(hit.m_point.y - *height) < 0.05f)) return p;
          break;
        }
      }
    }
    return std::nullopt;
  }

  // Drags the first tile up out of the panel and on until the icon's tip
  // (the floating view's corner) is at `tip`; what the window shows just
  // before the release is returned.
  platform::Image dropTileAt(ui::Point tip) {
    const ui::Rect cell = browser->collectionView->frameForItem({0, 0});
    const ui::Point start = browser->collectionView->convertPointToView(cell.center(), nullptr);
    ui::TouchDriver touches;
    touches.down(1, start);
    // Straight up first: a sideways start would scroll the strip.
    const ui::Point finger{start.x, start.y - 90.0};
    shelltest::moveInSteps(touches, start, finger, 6);
    const ui::Rect icon = browser->draggableView->frame();
    shelltest::moveInSteps(touches, finger, {tip.x + finger.x - icon.x(), tip.y + finger.y - icon.y()}, 10);
    const platform::Image shown = paint("texture_drop");
    touches.up(1);
    settle();
    return shown;
  }

  template <class T>
  static bool painted(const T& object, const std::string& file) {
    const auto materials = object.materials();
    return std::any_of(materials.begin(), materials.end(), [&](const auto& slot) { return slot.second == file; });
  }

  std::shared_ptr<TextureBrowserViewController> browser;
};

TEST_F(TextureDropTest, TheTipOfTheIconPaintsTheFloorOrTheWallUnderIt) {
  openTexturesOnKitchenIn3D();
  auto* texture = root->tessary->getTextureCollector()->item_at(0, 0);
  ASSERT_NE(texture, nullptr);
  const auto& surveyor = presenter().vault().land_surveyor();
  ASSERT_EQ(surveyor.rooms().size(), 1u);
  const vault::HRoom& room = *surveyor.rooms().front();
  auto any_wall_painted = [&] {
    return std::any_of(surveyor.walls().begin(), surveyor.walls().end(),
                       [&](const auto& wall) { return painted(*wall, texture->texture_file); });
  };

  const auto floor = pointShowing<vault::HRoom>(0.0f);
  ASSERT_TRUE(floor.has_value()) << "no floor shows past the walls";
  const platform::Image shown = dropTileAt(*floor);
  // The icon's tip is drawn on the aim point: dark, not the scene behind.
  ASSERT_FALSE(shown.empty());
  const int tx = static_cast<int>(floor->x) + 3, ty = static_cast<int>(floor->y) + 3;
  const std::uint8_t* pixel = &shown.pixels[(static_cast<std::size_t>(ty) * shown.width + tx) * 4];
  EXPECT_LT(pixel[0] + pixel[1] + pixel[2], 3 * 90) << "the icon's tip is not where it paints";
  EXPECT_GT(pixel[3], 200);
  EXPECT_TRUE(painted(room, texture->texture_file)) << "the floor under the tip";
  EXPECT_FALSE(any_wall_painted());

  const auto wall = pointShowing<vault::HWall>();
  ASSERT_TRUE(wall.has_value());
  dropTileAt(*wall);
  EXPECT_TRUE(any_wall_painted()) << "the wall under the tip";
}

}  // namespace
