// Still walls, floors and ceilings drawn together: few draw items for many
// equal walls or rooms, the same pixels as nodes drawn one by one, and nodes
// that change (selected, painted, moved, reshaped, deleted, brought back by
// undo) leaving their batch so the image follows at once.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/pipeline/Pipeline.h"
#include "Engine/pipeline/TextureFromPath.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Tools/WallMotion.h"
#include "PlanSceneFixture.h"
#include "Scene/Nodes/HNodeBatches.h"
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

  // The items of model parts (the ground's too) one main-view pass submits;
  // the plan view's bands are not counted.
  std::size_t model_items() {
    render_only();
    std::size_t count = 0;
    for (const pipeline::DrawItem& item : pipeline().get_draw_items()) count += item.m_show_in_3d != 0 ? 1 : 0;
    forget();
    return count;
  }

  // The items one main-view pass submits with the technique (bands).
  std::size_t items_with(TechniqueId technique) {
    render_only();
    const pipeline::Appearance* appearance = technique_appearance(pipeline(), technique);
    std::size_t count = 0;
    for (const pipeline::DrawItem& item : pipeline().get_draw_items()) count += item.m_appearance == appearance ? 1 : 0;
    forget();
    return count;
  }

  std::vector<std::uint8_t> frame(bool shadows = false) {
    const std::uint8_t* pixels = draw(m_scene, k_size, shadows);
    return {pixels, pixels + k_size * k_size * 4};
  }

  // Frames until every still wall is back in a batch; the last one.
  std::vector<std::uint8_t> settled_frame(bool shadows = false) {
    for (int k = 0; k < HNodeBatches::k_still_frames; ++k) frame(shadows);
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
  // The batches take new walls from the frame after they were first seen.
  model_items();
  // Faces and caps share one look, tops another: two items, whatever the
  // number of walls in the region.
  EXPECT_EQ(model_items(), ground + 2u);
  // A selected wall draws its five parts itself.
  plan().walls()[3]->set_state(Selection::kSelected);
  EXPECT_EQ(model_items(), ground + 2u + 5u);
}

TEST_F(GlWallBatchTest, EqualWallsInThePlanViewMakeOneItemForEachKindOfBand) {
  look_down(10.0f, 5.5f, -1.5f);
  draw_row(12);
  auto bands = [&] { return items_with(TechniqueId::gradient_blend); };
  bands();
  // The drop shadows, and the outlines above the tops.
  EXPECT_EQ(bands(), 2u);
  // A selected wall draws its own.
  plan().walls()[3]->set_state(Selection::kSelected);
  EXPECT_EQ(bands(), 4u);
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
  const std::uint64_t rebuilds = HNodeBatches::walls().rebuild_count();
  for (int k = 0; k < 6; ++k) {
    wall->set_height(2.6f + 0.1f * k);
    frame();
  }
  EXPECT_LE(HNodeBatches::walls().rebuild_count(), rebuilds + 1);

  // Deleted: gone from the next frame; undo brings it back.
  const std::vector<std::uint8_t> moved = settled_frame();
  m_vault->remove_wall(Vault::selection_of(wall));
  EXPECT_FALSE(same(at(frame(), top), at(moved, top)));
  const Object3DCollector catalogue;
  m_vault->undo(catalogue);
  EXPECT_EQ(differences(frame(), moved), 0);
  EXPECT_EQ(differences(settled_frame(), moved), 0);
}

class GlRoomBatchTest : public GlWallBatchTest {
 protected:
  // Rooms 2 m square in rows and columns from (0, 1): all in one region of
  // the ground.
  void draw_rooms(int columns, int rows) {
    auto at = [](int i, int j) { return glm::vec2(2.0f * i, 1.0f + 2.0f * j); };
    for (int j = 0; j <= rows; ++j) {
      for (int i = 0; i < columns; ++i) draw_wall(at(i, j), at(i + 1, j));
    }
    for (int i = 0; i <= columns; ++i) {
      for (int j = 0; j < rows; ++j) draw_wall(at(i, j), at(i, j + 1));
    }
    ASSERT_EQ(plan().rooms().size(), static_cast<std::size_t>(columns * rows));
  }

  vault::HRoom* room_at(glm::vec2 p) {
    for (const auto& room : plan().rooms()) {
      if (glm::distance(room->centroid(), p) < 0.5f) return room.get();
    }
    return nullptr;
  }

  // The room bands' items one main-view pass submits.
  std::size_t band_items() { return items_with(TechniqueId::gradient); }

  static void paint_floor(HRoomNode* node, const char* texture) {
    node->material_container().material("Floor")->set_texture(0, pipeline::texture_from_path(texture));
  }
};

TEST_F(GlRoomBatchTest, EqualRoomsMakeFarFewerDrawItemsThanRooms) {
  look_at({5.0f, 14.0f, 3.0f}, {5.0f, 0.0f, -6.0f});
  const std::size_t ground = model_items();
  draw_rooms(5, 5);
  model_items();
  // Walls: two looks; floors, ceilings and bands: one each, for 25 rooms.
  EXPECT_EQ(model_items(), ground + 2u + 2u);
  EXPECT_EQ(band_items(), 1u);
  // A selected room draws its floor, ceiling and band itself.
  plan().rooms()[7]->set_state(Selection::kSelected);
  EXPECT_EQ(model_items(), ground + 4u + 2u);
  EXPECT_EQ(band_items(), 2u);
  // Painted, it keeps its own look in a batch of its own once still.
  plan().rooms()[7]->set_state(Selection::kNone);
  paint_floor(node_of(plan().rooms()[7].get()), "wood_oak.png");
  settled_frame();
  EXPECT_EQ(model_items(), ground + 4u + 1u);
}

// Painted and default floors, in the plan view, in 3D with shadows from
// above and from inside a room under the ceilings: the frame drawn from the
// batches is the frame the rooms draw one by one.
TEST_F(GlRoomBatchTest, BatchedFloorsAndCeilingsDrawTheSamePixelsAsRoomsOnTheirOwn) {
  struct Case {
    const char* name;
    glm::vec3 eye;
    glm::vec3 target;
    bool shadows;
  };
  const Case cases[] = {{"plan view", {}, {}, false},
                        {"3D from above", {8.0f, 6.0f, 1.0f}, {3.0f, 0.0f, -3.0f}, true},
                        {"3D inside", {0.7f, 1.6f, -1.7f}, {5.0f, 1.0f, -4.0f}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    draw_rooms(3, 2);
    if (c.eye == glm::vec3(0.0f)) {
      look_down(9.0f, 3.0f, -3.0f);
    } else {
      look_at(c.eye, c.target);
    }
    frame(c.shadows);
    HRoomNode* painted = node_of(room_at({3.0f, 2.0f}));
    ASSERT_NE(painted, nullptr);
    paint_floor(painted, "wood_oak.png");
    node_of(room_at({5.0f, 4.0f}))->material_container().material("Ceiling")->set_texture(
        0, pipeline::texture_from_path("wood_dark.png"));
    // Every node rebuilt, rooms at another level height: each draws itself
    // until it has been still a while.
    m_queue->m_level_height = 2.4f;
    m_vault->set_default_wall_height(2.4f);
    const std::size_t own_items = model_items();
    const std::vector<std::uint8_t> own = frame(c.shadows);
    const std::vector<std::uint8_t> batched = settled_frame(c.shadows);
    EXPECT_LT(model_items(), own_items / 2);
    EXPECT_EQ(differences(own, batched), 0);
    // The painted floor shows: not the look of its neighbour's.
    if (c.eye == glm::vec3(0.0f))
      EXPECT_FALSE(same(at(batched, pixel_of({3.0f, 0.0f, -2.0f}, k_size)),
                        at(batched, pixel_of({1.0f, 0.0f, -2.0f}, k_size))));
    m_vault->clear_model();
    m_queue->m_level_height = 2.5f;
    m_vault->set_default_wall_height(2.5f);
  }
}

TEST_F(GlRoomBatchTest, ChangedRoomLeavesItsBatchAndTheImageFollows) {
  draw_rooms(3, 2);
  look_down(9.0f, 3.0f, -3.0f);
  vault::HRoom* room = room_at({3.0f, 2.0f});
  ASSERT_NE(room, nullptr);
  const glm::ivec2 floor = pixel_of({3.0f, 0.0f, -2.0f}, k_size);
  const std::vector<std::uint8_t> before = settled_frame();
  const testsupport::Rgba standing = at(before, floor);

  // Selected: its tint at once; deselected: back, and batched again.
  room->set_state(Selection::kSelected);
  EXPECT_FALSE(same(at(frame(), floor), standing));
  room->set_state(Selection::kNone);
  EXPECT_EQ(differences(frame(), before), 0);
  EXPECT_EQ(differences(settled_frame(), before), 0);

  // Painted: the next frame shows it.
  paint_floor(node_of(room), "wood_dark.png");
  const std::vector<std::uint8_t> painted = frame();
  EXPECT_FALSE(same(at(painted, floor), standing));
  EXPECT_EQ(differences(settled_frame(), painted), 0);

  // Reshaped by dragging its outer wall out a metre, frame after frame: it
  // leaves its batches once, not every frame, and its floor follows.
  const glm::ivec2 outside = pixel_of({3.0f, 0.0f, -0.4f}, k_size);
  const testsupport::Rgba ground = at(painted, outside);
  const std::uint64_t rebuilds = HNodeBatches::rooms().rebuild_count();
  auto motion = m_vault->create_wall_motion();
  ASSERT_TRUE(motion->begin(wall_along({2, 1}, {4, 1})));
  for (int k = 1; k <= 5; ++k) {
    ASSERT_TRUE(motion->change({2.0f, 1.0f - 0.2f * k}, {4.0f, 1.0f - 0.2f * k}));
    frame();
  }
  ASSERT_TRUE(motion->end());
  EXPECT_LE(HNodeBatches::rooms().rebuild_count(), rebuilds + 2);
  const std::vector<std::uint8_t> reshaped = frame();
  EXPECT_TRUE(same(at(reshaped, outside), at(painted, floor)));
  EXPECT_FALSE(same(at(reshaped, outside), ground));
  EXPECT_EQ(differences(settled_frame(), reshaped), 0);

  // Deleted: gone from the next frame; undo brings it back.
  const std::vector<std::uint8_t> kept = settled_frame();
  ASSERT_TRUE(m_vault->remove_room(room));
  EXPECT_FALSE(same(at(frame(), floor), at(kept, floor)));
  const Object3DCollector catalogue;
  m_vault->undo(catalogue);
  EXPECT_EQ(differences(frame(), kept), 0);
  EXPECT_EQ(differences(settled_frame(), kept), 0);
}

}  // namespace
