// Still walls, floors, ceilings and furniture drawn together: few draw items
// for many equal walls, rooms or pieces, the same pixels as nodes drawn one
// by one, and nodes that change (selected, painted, moved, reshaped,
// deleted, brought back by undo) leaving their batch so the image follows at
// once; a batch asks its members nothing until one says it changed.
#include <gtest/gtest.h>

#include <vector>

#include "CatalogueRecord.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Pipeline.h"
#include "Engine/pipeline/TextureFromPath.h"
#include "Model/Bridges/HFurnishingGraphics.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Tools/WallMotion.h"
#include "PlanSceneFixture.h"
#include "Scene/Appearance/HAppearance.h"
#include "Scene/Nodes/HFurnitureNode.h"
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

  // The indices of those items.
  std::size_t model_indices() {
    render_only();
    std::size_t count = 0;
    for (const pipeline::DrawItem& item : pipeline().get_draw_items()) count += item.m_show_in_3d != 0 ? item.m_count : 0;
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
  // Selected, the object looks otherwise at `pixel` at once; deselected,
  // the frame is `before` again, and stays so once batched again.
  void expect_selection_shows_at_once(Selection& object, glm::ivec2 pixel, const std::vector<std::uint8_t>& before) {
    object.set_state(Selection::kSelected);
    EXPECT_FALSE(same(at(frame(), pixel), at(before, pixel)));
    object.set_state(Selection::kNone);
    EXPECT_EQ(differences(frame(), before), 0);
    EXPECT_EQ(differences(settled_frame(), before), 0);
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
    // From straight above, walls on their own give their tops alone.
    EXPECT_LT(model_items(), c.plan_view ? own_items : own_items / 2);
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
  expect_selection_shows_at_once(*wall, top, before);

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

// Still walls in view are not asked for their parts frame after frame; the
// view turning on shadows changes what they give without any of them
// saying so: each is asked again once, and the batches draw the shadowed
// frame the walls draw on their own.
TEST_F(GlWallBatchTest, StillWallsInViewAreNotAskedUntilTheViewChangesWhatTheyGive) {
  draw_kitchen();
  look_at({9.0f, 5.0f, 3.0f}, {3.0f, 0.0f, -1.6f});
  settled_frame();
  HNodeBatches& batches = HNodeBatches::walls();
  const std::uint64_t asks = batches.turn_asks();
  for (int k = 0; k < 3; ++k) frame();
  EXPECT_EQ(batches.turn_asks(), asks);

  const std::vector<std::uint8_t> batched = frame(true);
  EXPECT_GT(batches.turn_asks(), asks);
  const std::uint64_t shadowed = batches.turn_asks();
  frame(true);
  EXPECT_EQ(batches.turn_asks(), shadowed);
  // Every wall rebuilt: each draws itself until it has been still a while.
  m_vault->set_default_wall_height(2.5f);
  EXPECT_EQ(differences(frame(true), batched), 0);
}

// Walls that come into view join their batch in meshes of their own,
// without rebuilding what the batch holds; once the batch stops growing it
// is made whole again. The frame is the same throughout.
TEST_F(GlWallBatchTest, WallsComingIntoViewGrowTheirBatchWithoutARebuildAndTheFrameIsTheSame) {
  m_cull_main_view = true;
  look_at({5.5f, 8.0f, 6.0f}, {5.5f, 0.0f, -1.5f});
  const std::size_t ground = model_items();
  draw_row(12);
  // Most walls, then all of them.
  look_at({3.0f, 6.0f, 5.0f}, {3.0f, 0.0f, -1.5f});
  settled_frame();
  look_at({5.5f, 8.0f, 6.0f}, {5.5f, 0.0f, -1.5f});
  const std::uint64_t rebuilds = HNodeBatches::walls().rebuild_count();
  const std::vector<std::uint8_t> grown = frame();
  EXPECT_EQ(HNodeBatches::walls().rebuild_count(), rebuilds);
  // Each look drawn from its meshes and the newcomers' mesh.
  EXPECT_EQ(model_items(), ground + 4u);
  const std::vector<std::uint8_t> whole = settled_frame();
  EXPECT_EQ(HNodeBatches::walls().rebuild_count(), rebuilds + 2u);
  EXPECT_EQ(model_items(), ground + 2u);
  EXPECT_EQ(differences(grown, whole), 0);
  // The walls that came show.
  EXPECT_FALSE(same(at(grown, pixel_of({10.0f, 1.0f, -1.5f}, k_size)), at(grown, {1, k_size - 2})));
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
  // Walls: two looks; floors and bands: one each, for 25 rooms. The
  // ceilings, seen from above, turn away: not drawn.
  EXPECT_EQ(model_items(), ground + 2u + 1u);
  EXPECT_EQ(band_items(), 1u);
  // A selected room draws its floor, ceiling and band itself.
  plan().rooms()[7]->set_state(Selection::kSelected);
  EXPECT_EQ(model_items(), ground + 3u + 2u);
  EXPECT_EQ(band_items(), 2u);
  // Painted, it keeps its own look in a batch of its own once still.
  plan().rooms()[7]->set_state(Selection::kNone);
  paint_floor(node_of(plan().rooms()[7].get()), "wood_oak.png");
  settled_frame();
  EXPECT_EQ(model_items(), ground + 4u);
}

// A wall or a room drawing itself in the plan view, seen from straight
// above, leaves out the parts that have no area there or turn away: a
// wall's standing faces and caps, a room's ceiling (in 3D they draw, see
// above). The frames stay those of the batches (see below).
TEST_F(GlRoomBatchTest, NodesOnTheirOwnSeenFromStraightAboveSubmitOnlyWhatShowsFromThere) {
  look_down(10.0f, 2.0f, -3.0f);
  draw_rooms(2, 2);
  const std::size_t batched = model_items();
  plan().rooms()[0]->set_state(Selection::kSelected);
  EXPECT_EQ(model_items(), batched + 1u);  // its floor
  plan().walls()[0]->set_state(Selection::kSelected);
  EXPECT_EQ(model_items(), batched + 2u);  // and the wall's top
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
    if (c.eye == glm::vec3(0.0f)) {
      EXPECT_FALSE(same(at(batched, pixel_of({3.0f, 0.0f, -2.0f}, k_size)),
                        at(batched, pixel_of({1.0f, 0.0f, -2.0f}, k_size))));
    }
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
  expect_selection_shows_at_once(*room, floor, before);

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

class GlFurnitureBatchTest : public GlWallBatchTest {
 protected:
  vault::HFurnishing* place(const Object3DMetaData& record, glm::vec2 at, float angle) {
    vault::HFurnishing* piece = m_vault->add_furnishing(&record, {at.x, at.y, 0.0f}, angle);
    m_vault->commit_or_cancel_edit();
    return piece;
  }
  static HFurnitureNode* node_of(vault::HFurnishing* piece) {
    return dynamic_cast<HFurnitureNode*>(piece->graphics()->node());
  }
  using GlWallBatchTest::node_of;

  // Plain (one look) and textured pieces, turned every way, one mirrored.
  void furnish_kitchen() {
    draw_kitchen();
    m_pieces = {place(m_chair, {1.0f, 2.3f}, 0.0f), place(m_chair, {1.8f, 2.3f}, 90.0f),
                place(m_table, {2.8f, 1.4f}, 30.0f), place(m_desk, {1.2f, 1.0f}, 200.0f)};
    for (vault::HFurnishing* piece : m_pieces) ASSERT_NE(piece, nullptr);
    m_vault->begin_edit(m_pieces[3]);
    m_pieces[3]->set_reversed(true);
    m_vault->commit_edit();
  }

  Object3DMetaData m_chair = scenetest::catalogue_record("chair.obj");
  Object3DMetaData m_table = [] {
    Object3DMetaData record = scenetest::catalogue_record("coffee_table.obj");
    record.id = 4242;  // found again by undo
    return record;
  }();
  Object3DMetaData m_desk = scenetest::catalogue_record("desk.obj");
  std::vector<vault::HFurnishing*> m_pieces;
  // Outlives the plan: pieces brought back by undo point at its records.
  Object3DCollector m_catalogue;
};

TEST_F(GlFurnitureBatchTest, EqualPiecesMakeFarFewerDrawItemsThanPieces) {
  look_at({6.0f, 9.0f, 5.0f}, {6.0f, 0.0f, -2.0f});
  const std::size_t ground = model_items();
  for (int i = 0; i < 12; ++i) ASSERT_NE(place(m_chair, {1.0f * i, 1.0f}, 90.0f * (i % 4)), nullptr);
  // One look: one item for twelve chairs, from the first frame that shows them.
  EXPECT_EQ(model_items(), ground + 1u);
  EXPECT_EQ(model_items(), ground + 1u);
  EXPECT_EQ(HNodeBatches::furniture().batch_count(), 1u);
}

// Plain and textured pieces, in the plan view and in 3D with shadows: the
// frame drawn from the batches is the frame the pieces draw one by one.
TEST_F(GlFurnitureBatchTest, BatchedPiecesDrawTheSamePixelsAsPiecesOnTheirOwn) {
  struct Case {
    const char* name;
    bool plan_view;
  };
  // Straight from above the standing faces have no area and those turned
  // down are culled: the plan view leaves them out.
  std::size_t plan_indices = 0, indices_3d = 0;
  for (const Case& c : {Case{"plan view", true}, Case{"3D", false}}) {
    SCOPED_TRACE(c.name);
    furnish_kitchen();
    if (HasFatalFailure()) return;
    if (c.plan_view) {
      look_down(6.0f, 2.1f, -1.6f);
    } else {
      look_at({4.5f, 3.0f, 1.5f}, {2.0f, 0.3f, -1.8f});
    }
    settled_frame(!c.plan_view);
    const std::size_t batched_items = model_items();
    (c.plan_view ? plan_indices : indices_3d) = model_indices();
    const std::vector<std::uint8_t> batched = frame(!c.plan_view);
    // Each turned where it stands: it draws itself until still a while.
    for (vault::HFurnishing* piece : m_pieces) piece->set_angle(piece->angle());
    EXPECT_GT(model_items(), batched_items);
    const std::vector<std::uint8_t> own = frame(!c.plan_view);
    EXPECT_EQ(differences(own, batched), 0);
    EXPECT_EQ(differences(settled_frame(!c.plan_view), batched), 0);
    // The pieces show: the table is not the floor beside it.
    if (c.plan_view) {
      EXPECT_FALSE(same(at(batched, pixel_of({2.8f, 0.4f, -1.4f}, k_size)),
                        at(batched, pixel_of({3.7f, 0.0f, -0.5f}, k_size))));
    }
    m_vault->clear_model();
  }
  EXPECT_LT(plan_indices * 3, indices_3d * 2);
}

// Walls, floors and pieces drawn through the programs narrowed to the view
// and to materials without specular: the very pixels of the full programs.
TEST_F(GlFurnitureBatchTest, NarrowedProgramsDrawThePixelsOfTheFullOnes) {
  furnish_kitchen();
  if (HasFatalFailure()) return;
  for (const bool plan_view : {true, false}) {
    SCOPED_TRACE(plan_view ? "plan view" : "3D");
    if (plan_view) {
      look_down(6.0f, 2.1f, -1.6f);
    } else {
      look_at({4.5f, 3.0f, 1.5f}, {2.0f, 0.3f, -1.8f});
    }
    const std::vector<std::uint8_t> narrowed = settled_frame(!plan_view);
    HAppearance::set_narrowing(false);
    const std::vector<std::uint8_t> full = frame(!plan_view);
    HAppearance::set_narrowing(true);
    EXPECT_TRUE(full == narrowed);
  }
}

// A coffee table (oak, dark metal) and a desk (oak, white, dark metal) draw
// their common materials together. A kitchen unit (white, grey, oak, metal)
// would draw oak after white where the desk draws it before: it keeps
// batches of its own, and every piece draws as it does on its own.
TEST_F(GlFurnitureBatchTest, PiecesOfDifferentModelsShareTheBatchesOfTheirMaterialsWhenTheirOrderAgrees) {
  look_at({4.5f, 4.0f, 3.0f}, {2.0f, 0.3f, -1.5f});
  const std::size_t ground = model_items();
  ASSERT_NE(place(m_table, {1.0f, 1.0f}, 0.0f), nullptr);
  ASSERT_NE(place(m_desk, {3.0f, 1.0f}, 90.0f), nullptr);
  EXPECT_EQ(model_items(), ground + 3u);
  const Object3DMetaData unit = scenetest::catalogue_record("kitchen_unit.obj");
  vault::HFurnishing* kitchen_unit = place(unit, {2.0f, 2.5f}, 180.0f);
  ASSERT_NE(kitchen_unit, nullptr);
  EXPECT_EQ(model_items(), ground + 3u + 4u);
  const std::vector<std::uint8_t> batched = settled_frame(true);
  for (const auto& piece : m_vault->land_surveyor().furnishings()) piece->set_angle(piece->angle());
  EXPECT_EQ(differences(frame(true), batched), 0);
}

TEST_F(GlFurnitureBatchTest, ChangedPieceLeavesItsBatchAndTheImageFollows) {
  furnish_kitchen();
  if (HasFatalFailure()) return;
  look_down(6.0f, 2.1f, -1.6f);
  vault::HFurnishing* table = m_pieces[2];
  const glm::ivec2 middle = pixel_of({2.8f, 0.4f, -1.4f}, k_size);
  const std::vector<std::uint8_t> before = settled_frame();
  const testsupport::Rgba standing = at(before, middle);

  // Selected: its highlight at once; deselected: back, and batched again.
  expect_selection_shows_at_once(*table, middle, before);

  // Painted: the next frame shows it.
  MaterialList paint;
  for (const auto& [name, material] : node_of(table)->own_materials()) paint.emplace_back(name, "wood_dark.png");
  m_vault->begin_edit(table);
  table->set_material(paint);
  m_vault->commit_edit();
  const std::vector<std::uint8_t> painted = frame();
  EXPECT_FALSE(same(at(painted, middle), standing));
  EXPECT_EQ(differences(settled_frame(), painted), 0);

  // Moved and turned frame after frame, as a drag does: it leaves its batch
  // once, not every frame, and is drawn where it went.
  const std::uint64_t rebuilds = HNodeBatches::furniture().rebuild_count();
  m_vault->begin_edit(table);
  for (int k = 1; k <= 6; ++k) {
    table->set_position({2.8f + 0.1f * k, 1.4f, 0.0f});
    table->set_angle(30.0f + 5.0f * k);
    frame();
  }
  m_vault->commit_edit();
  EXPECT_LE(HNodeBatches::furniture().rebuild_count(), rebuilds + 1);
  const std::vector<std::uint8_t> moved = frame();
  const glm::ivec2 now = pixel_of({3.4f, 0.4f, -1.4f}, k_size);
  EXPECT_FALSE(same(at(moved, middle), at(painted, middle)));
  EXPECT_FALSE(same(at(moved, now), at(painted, now)));
  EXPECT_EQ(differences(settled_frame(), moved), 0);

  // Deleted: gone from the next frame, the others still drawn by the batch;
  // undo brings it back.
  const std::vector<std::uint8_t> kept = settled_frame();
  ASSERT_TRUE(m_vault->remove_furnishing(table));
  const std::vector<std::uint8_t> removed = frame();
  EXPECT_FALSE(same(at(removed, now), at(kept, now)));
  EXPECT_TRUE(same(at(removed, now), at(before, now)));
  const glm::ivec2 chair = pixel_of({1.0f, 0.5f, -2.3f}, k_size);
  EXPECT_TRUE(same(at(removed, chair), at(before, chair)));
  EXPECT_FALSE(same(at(before, chair), at(before, pixel_of({3.7f, 0.0f, -0.5f}, k_size))));
  EXPECT_EQ(differences(settled_frame(), removed), 0);
  auto record = std::make_unique<Object3DMetaData>(m_table);
  record->object_file = "coffee_table.obj";
  m_catalogue.add_record(std::move(record));
  m_vault->undo(m_catalogue);
  EXPECT_EQ(differences(frame(), kept), 0);
  EXPECT_EQ(differences(settled_frame(), kept), 0);
}

// A batch drawn frame after frame asks its members nothing; a member out of
// view that changes is asked by its batch, once, and leaves it.
TEST_F(GlFurnitureBatchTest, AnUnchangedBatchAsksNoMemberAndAChangedOneAsksOnlyWhoSaidSo) {
  m_cull_main_view = true;
  for (int i = 0; i < 12; ++i) ASSERT_NE(place(m_chair, {2.0f * i, 1.0f}, 0.0f), nullptr);
  // All seen once; then the first chairs in view, the last ones, in the
  // same batch, out of it.
  look_at({11.0f, 40.0f, 10.0f}, {11.0f, 0.0f, -1.0f});
  settled_frame();
  look_at({1.0f, 2.0f, 1.5f}, {1.0f, 0.3f, -1.0f});
  HNodeBatches& batches = HNodeBatches::furniture();
  settled_frame();
  ASSERT_EQ(batches.batch_count(), 1u);
  const std::uint64_t asks = batches.member_asks();
  const std::uint64_t rebuilds = batches.rebuild_count();
  for (int k = 0; k < 5; ++k) frame();
  EXPECT_EQ(batches.member_asks(), asks);
  EXPECT_EQ(batches.rebuild_count(), rebuilds);

  // The last chair turned, out of view.
  vault::HFurnishing* far = m_vault->land_surveyor().furnishings().back().get();
  far->set_angle(45.0f);
  frame();
  EXPECT_GT(batches.member_asks(), asks);
  EXPECT_EQ(batches.rebuild_count(), rebuilds + 1);
  // Rebuilt without it, and unchanged again.
  const std::uint64_t after = batches.member_asks();
  for (int k = 0; k < 3; ++k) frame();
  EXPECT_EQ(batches.member_asks(), after);
  EXPECT_EQ(batches.rebuild_count(), rebuilds + 1);
}

// Ceilings seen from above, and wall tops seen from under them, turn away
// from the camera: their batches are not drawn, and the frame is the one the
// nodes draw one by one.
TEST_F(GlRoomBatchTest, BatchesTurnedAwayFromTheCameraAreNotDrawnAndTheFrameIsTheSame) {
  // The items drawn flat at the height of the ceilings and wall tops.
  auto items_at_height = [&](float height) {
    render_only();
    std::size_t count = 0;
    for (const pipeline::DrawItem& item : pipeline().get_draw_items())
      count += item.m_show_in_3d != 0 && item.m_world[3][1] == height ? 1 : 0;
    forget();
    return count;
  };
  draw_rooms(3, 2);
  struct Case {
    const char* name;
    glm::vec3 eye;
    glm::vec3 target;
    std::size_t ceilings;
  };
  const Case cases[] = {{"from above", {8.0f, 6.0f, 1.0f}, {3.0f, 0.0f, -3.0f}, 0u},
                        {"from inside", {0.7f, 1.6f, -1.7f}, {5.0f, 1.0f, -4.0f}, 1u}};
  float height = 2.5f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    look_at(c.eye, c.target);
    // Every node rebuilt at another height: each draws itself for a while.
    height -= 0.1f;
    m_queue->m_level_height = height;
    m_vault->set_default_wall_height(height);
    frame(true);
    const std::vector<std::uint8_t> own = frame(true);
    const std::vector<std::uint8_t> batched = settled_frame(true);
    EXPECT_EQ(differences(own, batched), 0);
    // Wall tops are drawn at the walls' height from the ground (the model
    // itself is placed), ceilings by a world lifting the floor's triangles.
    EXPECT_EQ(items_at_height(height), c.ceilings);
  }
  m_queue->m_level_height = 2.5f;
}

}  // namespace
