// Still walls drawn together: few draw items for many equal walls, the same
// pixels as walls drawn one by one, and walls that change (selected,
// painted, moved, deleted, brought back by undo) leaving their batch so the
// image follows at once.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/pipeline/Pipeline.h"
#include "Engine/pipeline/TextureFromPath.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "PlanSceneFixture.h"
#include "Scene/Nodes/HWallBatches.h"
#include "support/GlHeadless.h"

namespace {

using namespace vistra;

constexpr int k_size = 64;

class GlWallBatchTest : public scenetest::PlanSceneTest {
 protected:
  // Free-standing walls 3 m long, side by side 1 m apart.
  void draw_row(int count) {
    for (int i = 0; i < count; ++i) draw_wall({1.0f * i, 0.0f}, {1.0f * i, 3.0f});
  }

  // The items of model parts (the ground's too) one main-view pass submits,
  // the batches' included (they come as the pass is built); the plan view's
  // bands are not counted.
  std::size_t model_items() {
    render_only();
    std::size_t count = 0;
    pipeline().before_next_build([&] {
      for (const pipeline::DrawItem& item : pipeline().get_draw_items()) count += item.m_show_in_3d != 0 ? 1 : 0;
    });
    forget();
    return count;
  }

  std::vector<std::uint8_t> frame(bool shadows = false) {
    const std::uint8_t* pixels = draw(m_scene, k_size, shadows);
    return {pixels, pixels + k_size * k_size * 4};
  }

  // Frames until every still wall is back in a batch; the last one.
  std::vector<std::uint8_t> settled_frame(bool shadows = false) {
    for (int k = 0; k < HWallBatches::k_still_frames; ++k) frame(shadows);
    return frame(shadows);
  }

  static testsupport::Rgba at(const std::vector<std::uint8_t>& pixels, glm::ivec2 p) {
    return testsupport::pixelAt(pixels.data(), k_size, p.x, p.y);
  }
  static bool same(testsupport::Rgba a, testsupport::Rgba b) {
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
  }
  // Pixels that differ by more than the tolerance.
  static int differences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int count = 0;
    for (int y = 0; y < k_size; ++y) {
      for (int x = 0; x < k_size; ++x) count += same(at(a, {x, y}), at(b, {x, y})) ? 0 : 1;
    }
    return count;
  }
};

TEST_F(GlWallBatchTest, EqualWallsMakeFarFewerDrawItemsThanWalls) {
  look_at({5.5f, 8.0f, 6.0f}, {5.5f, 0.0f, -1.5f});
  const std::size_t ground = model_items();
  draw_row(12);
  // Faces and caps share one look, tops another: two items, whatever the
  // number of walls in the region, from the first frame that shows them.
  EXPECT_EQ(model_items(), ground + 2u);
  EXPECT_EQ(model_items(), ground + 2u);
  // A selected wall draws its five parts itself.
  plan().walls()[3]->set_state(Selection::kSelected);
  EXPECT_EQ(model_items(), ground + 2u + 5u);
}

// Painted and default sides, in the plan view and in 3D with shadows: the
// frame drawn from the batches is the frame the walls draw one by one.
TEST_F(GlWallBatchTest, BatchedWallsDrawTheSamePixelsAsWallsOnTheirOwn) {
  struct Case {
    const char* name;
    bool plan_view;
  };
  for (const Case& c : {Case{"plan view", true}, Case{"3D", false}}) {
    SCOPED_TRACE(c.name);
    draw_kitchen();
    draw_wall({6.0f, 0.0f}, {6.0f, 3.0f});
    HWallNode* painted = node_of(wall_along({6.0f, 0.0f}, {6.0f, 3.0f}));
    ASSERT_NE(painted, nullptr);
    if (c.plan_view) {
      look_down(10.0f, 3.0f, -1.6f);
    } else {
      look_at({9.0f, 5.0f, 3.0f}, {3.0f, 0.0f, -1.6f});
    }
    frame(!c.plan_view);
    painted->material_container().material("Left")->set_texture(0, pipeline::texture_from_path("wood_oak.png"));
    painted->material_container().material("Top")->set_texture(0, pipeline::texture_from_path("wood_oak.png"));
    // Every wall rebuilt: each draws itself until it has been still a while.
    m_vault->set_default_wall_height(2.5f);
    const std::size_t own_items = model_items();
    const std::vector<std::uint8_t> own = frame(!c.plan_view);
    const std::vector<std::uint8_t> batched = settled_frame(!c.plan_view);
    EXPECT_LT(model_items(), own_items / 2);
    EXPECT_EQ(differences(own, batched), 0);
    // The walls show: the frame is not the empty ground either side.
    EXPECT_FALSE(same(at(batched, pixel_of({6.0f, 2.5f, -1.5f}, k_size)), at(batched, {1, k_size - 2})));
    m_vault->clear_model();
  }
}

// A plan just opened: its walls join their batches in the first frame that
// shows them, every wall drawn once, as in the frames after.
TEST_F(GlWallBatchTest, WallsSeenForTheFirstTimeAreDrawnByTheirBatchInThatFrame) {
  draw_kitchen();
  look_at({2.0f, 4.0f, 6.0f}, {2.0f, 0.5f, -1.5f});
  const std::uint64_t rebuilds = HWallBatches::shared().rebuild_count();
  const std::vector<std::uint8_t> first = frame();
  EXPECT_GT(HWallBatches::shared().rebuild_count(), rebuilds);
  EXPECT_EQ(differences(first, settled_frame()), 0);
  EXPECT_FALSE(same(at(first, pixel_of({2.0f, 1.2f, 0.13f}, k_size)), at(first, {1, 1})));
}

TEST_F(GlWallBatchTest, ChangedWallLeavesItsBatchAndTheImageFollows) {
  draw_kitchen();
  look_at({2.0f, 1.5f, 5.0f}, {2.0f, 1.2f, 0.0f});
  vault::HWall* wall = wall_along({0, 0}, {4.25f, 0});
  ASSERT_NE(wall, nullptr);
  // A point of the wall's outer face.
  const glm::ivec2 top = pixel_of({2.0f, 1.2f, 0.13f}, k_size);
  const std::vector<std::uint8_t> before = settled_frame();
  const testsupport::Rgba standing = at(before, top);

  // Selected: its own look at once; deselected: back, and batched again.
  wall->set_state(Selection::kSelected);
  EXPECT_FALSE(same(at(frame(), top), standing));
  wall->set_state(Selection::kNone);
  EXPECT_EQ(differences(frame(), before), 0);
  EXPECT_EQ(differences(settled_frame(), before), 0);

  // Painted: the next frame shows it.
  HWallNode* node = node_of(wall);
  for (const char* side : {"Left", "Right"})
    node->material_container().material(side)->set_texture(0, pipeline::texture_from_path("wood_dark.png"));
  const std::vector<std::uint8_t> painted = frame();
  EXPECT_FALSE(same(at(painted, top), standing));
  EXPECT_EQ(differences(settled_frame(), painted), 0);

  // Raised frame after frame, as a drag moves it: its batch is rebuilt
  // when it leaves, not every frame.
  const std::uint64_t rebuilds = HWallBatches::shared().rebuild_count();
  for (int k = 0; k < 6; ++k) {
    wall->set_height(2.6f + 0.1f * k);
    frame();
  }
  EXPECT_LE(HWallBatches::shared().rebuild_count(), rebuilds + 1);

  // Deleted: gone from the next frame; undo brings it back.
  const std::vector<std::uint8_t> moved = settled_frame();
  m_vault->remove_wall(Vault::selection_of(wall));
  EXPECT_FALSE(same(at(frame(), top), at(moved, top)));
  const Object3DCollector catalogue;
  m_vault->undo(catalogue);
  EXPECT_EQ(differences(frame(), moved), 0);
  EXPECT_EQ(differences(settled_frame(), moved), 0);
}

}  // namespace
