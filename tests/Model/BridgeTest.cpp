/*
 * Checks the bridges that carry wall, room and furnishing state from the plan model to scene
 * nodes, using PlanTest's recording scene. Objects made while exporting_flag is set hang their
 * nodes under the export root, others under the main root. Deleting an object takes its node out
 * and unhooks its observers, while selection state, height, materials and room outlines reach the
 * node. Without a node factory the bridges keep no node and drop materials, and plan objects stay
 * reachable from a Selection pointer by dynamic_cast.
 */
#include <gtest/gtest.h>

#include "Model/Bridges/HFurnishingGraphics.h"
#include "Model/Bridges/HRoomGraphics.h"
#include "Model/Bridges/HWallGraphics.h"
#include "PlanFixture.h"

using modeltest::PlanTest;
using testsupport::RecordingNode;
using vault::HWall;

TEST_F(PlanTest, ExportingFlagChoosesTheSceneRoot) {
  HWall* shown = wall({0, 0}, {4, 0});
  // Set only around the second wall and the chair, so those two alone go to the export root, then
  // cleared before the checks.
  exporting_flag = 1;
  HWall* exported = wall({0, 5}, {4, 5});
  const auto record = testsupport::make_record(1, "Chair", "50x90x50");
  vault::HFurnishing* chair = plan.create_furnishing(&record, {1, 1, 0}, 0, "");
  exporting_flag = 0;

  auto* exported_node = dynamic_cast<RecordingNode*>(exported->graphics()->node());
  EXPECT_EQ(exported_node->parent, &world.export_root);
  EXPECT_EQ(world.export_root.children.count(exported_node), 1u);
  EXPECT_EQ(world.main_root.children.count(exported_node), 0u);
  EXPECT_EQ(dynamic_cast<RecordingNode*>(chair->graphics()->node())->parent, &world.export_root);
  EXPECT_EQ(dynamic_cast<RecordingNode*>(shown->graphics()->node())->parent, &world.main_root);
  // scene_exporting_flag is expected at 0 once the flag is cleared.
  EXPECT_EQ(scene_exporting_flag, 0);
}

TEST_F(PlanTest, DyingObjectsTakeTheirNodesOutOfTheScene) {
  HWall* w = wall({0, 0}, {4, 0});
  auto* node = node_of(w);
  // The wall's node is owned by the wall seen as a Selection and is registered among the wall's
  // observers.
  EXPECT_EQ(node->owner(), static_cast<Selection*>(w));
  EXPECT_EQ(w->observers().count(node), 1u);
  // The node watches both end points.
  EXPECT_EQ(w->front_point()->observers().size(), 1u);
  // Taken before deleting the wall, so the end point's observers can be checked afterwards.
  auto front = w->front_point();
  plan.delete_wall(w);
  EXPECT_TRUE(world.main_root.children.empty());
  EXPECT_TRUE(front->observers().empty());
}

TEST_F(PlanTest, SelectionChangesReachTheNodeDirectly) {
  HWall* w = wall({0, 0}, {4, 0});
  w->set_state(Selection::kWallEdit);
  EXPECT_EQ(node_of(w)->last_state, 3);
}

TEST_F(PlanTest, WallBridgeForwardsHeightAndMaterials) {
  HWall* w = wall({0, 0}, {4, 0});
  w->set_height(3.2f);
  EXPECT_FLOAT_EQ(node_of(w)->height, 3.2f);
  EXPECT_EQ(node_of(w)->calls.back(), "set_height");
  // An empty texture for side_b is kept as given.
  const MaterialList paint{{"side_a", "brick.pvr"}, {"side_b", ""}};
  w->set_materials(paint);
  EXPECT_EQ(w->materials(), paint);
}

TEST_F(PlanTest, RoomBridgeKeepsWhatItForwards) {
  HWall* w0 = wall({0, 0}, {4, 0});
  HWall* w1 = wall({4, 0}, {4, 3});
  HWall* w2 = wall({4, 3}, {0, 3});
  HWall* w3 = wall({0, 3}, {0, 0});
  // Four walls round a 4 × 3 rectangle, with w0 repeated at the end to close the ring.
  plan.add_room(std::make_unique<vault::HRoom>(std::vector<HWall*>{w0, w1, w2, w3, w0}, plan));
  vault::HRoom* room = plan.rooms()[0].get();
  // The outline starts at (4, 0), where w0 meets w1, and ends where it started.
  const std::vector<glm::vec2> ring{{4, 0}, {4, 3}, {0, 3}, {0, 0}, {4, 0}};
  EXPECT_EQ(room->outline(), ring);
  EXPECT_EQ(room->graphics()->floor_outline(), ring);
  // The anchor is the rectangle's centre: half of 4 by half of 3.
  EXPECT_EQ(room->graphics()->anchor(), glm::vec2(2, 1.5f));
  auto* node = dynamic_cast<testsupport::RecordingRoomNode*>(room->graphics()->node());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->floor, ring);
  EXPECT_EQ(node->winding, 0);
  // The node got exactly the floor and border outlines, in that order.
  EXPECT_EQ(node->calls, (std::vector<std::string>{"set_floor_outline", "set_border_outline"}));
  EXPECT_EQ(room->id(), "ROOM_0");
  const MaterialList floor{{"floor", "parquet.pvr"}};
  room->set_materials(floor);
  EXPECT_EQ(room->materials(), floor);
}

TEST(Bridges, WithoutASceneTheBridgesForwardNowhere) {
  vault::LandSurveyor plan;  // no node factory, no roots, no dispatcher
  auto [p, q] = plan.find_or_create_points({0, 0}, {2, 0});
  HWall* w = plan.append_wall(std::make_unique<HWall>(p, q, plan));
  EXPECT_EQ(w->graphics()->node(), nullptr);
  EXPECT_EQ(w->graphics()->outline().size(), 4u);
  w->set_materials({{"a", "b"}});
  // With no node the materials are dropped, unlike the scene-backed wall test.
  EXPECT_TRUE(w->materials().empty());
  vault::HFurnishing* f = plan.create_furnishing(nullptr, {1, 1, 0}, 0, "");
  f->set_visible(false);
  EXPECT_FALSE(f->is_visible());
  // A furnishing made with no record has a zero extent.
  EXPECT_EQ(f->extent(), glm::vec3(0.0f));
}

TEST_F(PlanTest, PlanObjectsAreReachedFromTheirSelection) {
  HWall* w = wall({0, 0}, {4, 0});
  Selection* picked = w;
  // Both the base object and the wall are reached from the Selection pointer.
  EXPECT_EQ(dynamic_cast<vault::HObject*>(picked), static_cast<vault::HObject*>(w));
  EXPECT_EQ(dynamic_cast<HWall*>(picked), w);
  const auto record = testsupport::make_record(1, "Chair", "50x90x50");
  vault::HFurnishing* chair = plan.create_furnishing(&record, {1, 1, 0}, 0, "");
  // A furnishing is its own selection.
  EXPECT_EQ(static_cast<void*>(static_cast<Selection*>(chair)), static_cast<void*>(chair));
}
