// Scene nodes: parents and children, walks in a stable order, collectors by
// flag and by name, and the pickable every pickable node carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Engine/pipeline/IVisual.h"
#include "Engine/pipeline/ModelSelector.h"
#include "Engine/scene/Pickable.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/scene/SceneWalk.h"

namespace {

using namespace vistra;
using namespace vistra::scene;

// A scene node that is its own visual and carries a pickable. With has_visual false, both
// accessors return nullptr while the name and flags stay, which lets the collectors be checked
// against a flagged node that offers nothing.
class VisualNode : public SceneNode, public pipeline::IVisual {
 public:
  VisualNode(const char* name, std::uint32_t flags, bool has_visual = true)
      : SceneNode(name, flags), m_pickable(nullptr, k_pick_wall), m_has_visual(has_visual) {}
  pipeline::IVisual* get_visual() override { return m_has_visual ? this : nullptr; }
  IPickable* get_pickable() override { return m_has_visual ? &m_pickable : nullptr; }
  void prepare(hal::Renderer*, pipeline::Pipeline*) override {}
  void release(hal::Renderer*) override {}
  void render(pipeline::Pipeline*) override {}

  SelectionPickable m_pickable;

 private:
  bool m_has_visual;
};

TEST(SceneNode, ParentsChildrenAndRoots) {
  Scene scene("Main Scene");
  EXPECT_EQ(scene.get_flags(), 0u);
  EXPECT_STREQ(scene.get_name(), "Main Scene");
  // The numbers are raw flag masks given to each node.
  SceneNode wall("HWallNode", 29), handle("HArrowNode", 5);
  scene.add_child(&wall);
  wall.add_child(&handle);
  EXPECT_EQ(handle.get_root(), &scene);
  EXPECT_EQ(wall.get_root(), &scene);
  EXPECT_EQ(scene.get_root(), nullptr);  // a root has no parent to climb to

  // Removal returns true only while the node is a child, so the second attempt returns false.
  EXPECT_TRUE(wall.remove_child(&handle));
  EXPECT_EQ(handle.get_parent(), nullptr);
  EXPECT_EQ(handle.get_root(), nullptr);
  EXPECT_FALSE(wall.remove_child(&handle));
  EXPECT_FALSE(scene.remove_child(nullptr));
}

// child and grandchild are declared before node, so they outlive it. Destroying node must detach
// it from the scene, detach child from it, and also empty child and detach grandchild.
TEST(SceneNode, DestroyingANodeDismantlesTheSubtreeBelowIt) {
  Scene scene("Main Scene");
  SceneNode child("a", 1), grandchild("b", 1);
  {
    SceneNode node("node", 1);
    scene.add_child(&node);
    node.add_child(&child);
    child.add_child(&grandchild);
  }
  EXPECT_TRUE(scene.get_children().empty());
  EXPECT_EQ(child.get_parent(), nullptr);
  EXPECT_TRUE(child.get_children().empty());
  EXPECT_EQ(grandchild.get_parent(), nullptr);
  // A child destroyed first leaves its parent's set.
  auto early = std::make_unique<SceneNode>("early", 1);
  scene.add_child(early.get());
  // The node is destroyed while still in the scene, and the scene's set must drop it.
  early.reset();
  EXPECT_TRUE(scene.get_children().empty());
}

TEST(SceneNode, AddingANodeElsewhereMovesItOutOfItsFirstParent) {
  // first is heap-allocated so it can be destroyed while node lives on in second.
  auto first = std::make_unique<Scene>("Main Scene");
  Scene second("Export scene");
  SceneNode node("HRoomNode", 13);
  first->add_child(&node);
  second.add_child(&node);
  EXPECT_EQ(node.get_parent(), &second);
  EXPECT_TRUE(first->get_children().empty());
  EXPECT_EQ(second.get_children().count(&node), 1u);
  // Nothing of the node is left in the first parent to dangle after it.
  first.reset();
  EXPECT_EQ(node.get_parent(), &second);
}

TEST(SceneNode, RefusesNullAndCycles) {
  Scene scene("Main Scene");
  SceneNode node("n", 1), child("c", 1);
  scene.add_child(&node);
  node.add_child(&child);
  testing::internal::CaptureStderr();
  // Adding the scene below its grandchild would close a cycle, and adding node to itself would
  // too. Both are refused and leave the tree as it was.
  child.add_child(&scene);
  node.add_child(&node);
  node.add_child(nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[WARNING] SceneNode::add_child would make Main Scene its own ancestor"), std::string::npos);
  EXPECT_NE(err.find("[WARNING] SceneNode::add_child called with a null node"), std::string::npos);
  EXPECT_EQ(scene.get_parent(), nullptr);
  EXPECT_EQ(node.get_parent(), &scene);
  // Of node's children, only child remains.
  EXPECT_EQ(node.get_children().size(), 1u);
}

TEST(SceneWalk, DepthFirstNodesBeforeChildrenInTheOrderTheyWereAdded) {
  Scene scene("Main Scene");
  // Nodes in one array: addresses grow with the index, and are no guide.
  VisualNode nodes[6] = {{"n0", 1}, {"n1", 1}, {"n2", 1}, {"n3", 1}, {"n4", 1}, {"n5", 1}};
  scene.add_child(&nodes[3]);
  scene.add_child(&nodes[0]);
  nodes[0].add_child(&nodes[5]);
  nodes[0].add_child(&nodes[2]);
  nodes[3].add_child(&nodes[1]);
  nodes[2].add_child(&nodes[4]);
  std::vector<std::string> order;
  walk_depth_first(&scene, [&](SceneNode* node) { order.push_back(node->get_name()); });
  // Depth first, each node before its children, children in add order: n3 then its n1, then n0
  // with n5 and n2, and n2's n4.
  EXPECT_EQ(order, (std::vector<std::string>{"Main Scene", "n3", "n1", "n0", "n5", "n2", "n4"}));
  auto visuals = collect_visuals(&scene, k_flag_visual);
  ASSERT_EQ(visuals.size(), 6u);
  // collect_visuals follows the same walk order, so n3 and n1 come first.
  EXPECT_EQ(visuals[0], static_cast<pipeline::IVisual*>(&nodes[3]));
  EXPECT_EQ(visuals[1], static_cast<pipeline::IVisual*>(&nodes[1]));

  // A subtree walks on its own; taken out and added again, a node goes last.
  order.clear();
  walk_depth_first(&nodes[0], [&](SceneNode* node) { order.push_back(node->get_name()); });
  EXPECT_EQ(order, (std::vector<std::string>{"n0", "n5", "n2", "n4"}));
  nodes[0].remove_child(&nodes[5]);
  nodes[0].add_child(&nodes[5]);
  scene.add_child(&nodes[3]);  // already there: stays where it is
  order.clear();
  walk_depth_first(&scene, [&](SceneNode* node) { order.push_back(node->get_name()); });
  // n5 was removed and added again, so it now comes after n2's subtree.
  EXPECT_EQ(order, (std::vector<std::string>{"Main Scene", "n3", "n1", "n0", "n2", "n4", "n5"}));
  EXPECT_EQ(scene.get_children().size(), 2u);
  EXPECT_EQ(scene.get_children().count(&nodes[0]), 1u);
  EXPECT_EQ(scene.get_children().count(&nodes[5]), 0u);
}

TEST(SceneWalk, CollectorsTakeFlaggedNodesWithAnInterfaceOrNodesByName) {
  Scene scene("Main Scene");
  VisualNode wall("HWallNode", 29), room("HRoomNode", 13), point("HPointNode", 5), labels("AnnotationNode", 2);
  VisualNode silent("HWallNode", 29, false);  // no visual, no pickable
  for (SceneNode* node : std::initializer_list<SceneNode*>{&wall, &room, &point, &labels, &silent}) {
    scene.add_child(node);
  }
  struct Case {
    std::uint32_t flag;
    std::vector<VisualNode*> expected;
  };
  const Case cases[] = {{k_flag_visual, {&wall, &room, &point}},
                        {k_flag_overlay, {&labels}},
                        {k_flag_thumbnail, {&wall, &room}},
                        {k_flag_shadow, {&wall}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    auto got = collect_visuals(&scene, c.flag);
    std::vector<pipeline::IVisual*> expected(c.expected.begin(), c.expected.end());
    // Only which visuals are collected is checked here, not their order, so both lists are sorted
    // first.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
  }
  auto pickables = collect_pickables(&scene);
  EXPECT_EQ(pickables.size(), 3u);  // wall, room, point
  auto walls = collect_nodes_by_name(&scene, "HWallNode");
  // silent offers no visual or pickable, yet it still counts here.
  EXPECT_EQ(walls.size(), 2u);  // by name, whatever the node offers
  // A null root gives an empty list.
  EXPECT_TRUE(collect_visuals(nullptr, k_flag_visual).empty());
}

TEST(SelectionPickable, StartsAsAPointBoxWithoutSelectorAndPicksByItsOwnTest) {
  SelectionPickable pickable(nullptr, k_pick_furnishing);
  EXPECT_EQ(pickable.get_bounds().get_min(), glm::vec3(0.0f));
  EXPECT_EQ(pickable.get_bounds().get_max(), glm::vec3(0.0f));
  EXPECT_EQ(pickable.get_selector(), nullptr);
  EXPECT_FALSE(pickable.get_pick_with_box());
  EXPECT_EQ(pickable.get_model_selector(), nullptr);
  // k_pick_furnishing is stored in m_pick_type as given.
  EXPECT_EQ(pickable.m_pick_type, 2);

  // A selector that is not a ModelSelector, so get_model_selector must still return nullptr for
  // it.
  struct Precise : IPickableSelector {
    bool pick(const pipeline::Ray&, glm::vec3& point, glm::vec3& normal, bool) override {
      point.y = 1.0f;
      normal = {0, 1, 0};
      return true;
    }
  } precise;
  pickable.m_selector = &precise;
  pickable.m_pick_with_box = true;
  EXPECT_EQ(pickable.get_selector(), &precise);
  EXPECT_EQ(pickable.get_model_selector(), nullptr);  // not a model selector
  EXPECT_TRUE(pickable.get_pick_with_box());
  pipeline::ModelSelector model_selector;
  pickable.m_selector = &model_selector;
  // get_model_selector returns the selector only when it is a ModelSelector.
  EXPECT_EQ(pickable.get_model_selector(), &model_selector);
}

}  // namespace
