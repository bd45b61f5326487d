// What a scene finds of its top-level nodes by their cull boxes: the nodes a
// view shows, those a pick ray or a finger's square meets, and always those
// without a box, in the order they were added; and the pick queries over a
// scene answering as over the whole tree.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/IVisual.h"
#include "Engine/scene/PickQuery.h"
#include "Engine/scene/Pickable.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/scene/SceneWalk.h"

namespace {

using namespace vistra;
using namespace vistra::scene;
using pipeline::AABox;

// A node whose cull box the test sets; its pickable has the same box.
class BoxedNode : public SceneNode, public pipeline::IVisual {
 public:
  explicit BoxedNode(std::string name) : SceneNode("BoxedNode", k_flag_visual | k_flag_pickable), m_label(std::move(name)) {}
  IPickable* get_pickable() override { return &m_pickable; }
  pipeline::IVisual* get_visual() override { return this; }
  bool get_cull_box(AABox& box) const override {
    if (!m_boxed) return false;
    box = m_box;
    return true;
  }
  void prepare(hal::Renderer*, pipeline::Pipeline*) override {}
  void release(hal::Renderer*) override {}
  void render(pipeline::Pipeline*) override {}

  void place(const glm::vec3& min, const glm::vec3& max) {
    m_box = AABox(min, max);
    m_pickable.m_box = m_box;
    m_boxed = true;
    cull_box_changed();
  }
  void unbox() {
    m_boxed = false;
    cull_box_changed();
  }

  std::string m_label;
  SelectionPickable m_pickable{nullptr, k_pick_wall};
  AABox m_box;
  bool m_boxed = false;
};

std::vector<std::string> labels(const std::vector<SceneNode*>& nodes) {
  std::vector<std::string> out;
  for (SceneNode* node : nodes) out.push_back(static_cast<BoxedNode*>(node)->m_label);
  return out;
}

// A camera looking straight down on the ground square [x0, x1] x [z0, z1].
glm::mat4 looking_down_on(float x0, float z0, float x1, float z1) {
  const glm::mat4 view = glm::lookAt(glm::vec3((x0 + x1) / 2, 50, (z0 + z1) / 2),
                                     glm::vec3((x0 + x1) / 2, 0, (z0 + z1) / 2), glm::vec3(0, 0, -1));
  return glm::ortho(-(x1 - x0) / 2, (x1 - x0) / 2, -(z1 - z0) / 2, (z1 - z0) / 2, 0.1f, 1000.0f) * view;
}

class SceneCullingTest : public testing::Test {
 protected:
  // A row of 2 m boxes along x, one every 10 m, named by their index; an
  // unboxed node between them.
  void SetUp() override {
    for (int i = 0; i < 10; ++i) {
      auto node = std::make_unique<BoxedNode>("b" + std::to_string(i));
      node->place({10.0f * i, 0, 0}, {10.0f * i + 2, 3, 2});
      m_scene.add_child(node.get());
      m_nodes.push_back(std::move(node));
      if (i == 4) m_scene.add_child(&m_always);
    }
  }

  std::vector<std::string> in_view(float x0, float z0, float x1, float z1) {
    std::vector<SceneNode*> found;
    m_scene.collect_in_view(looking_down_on(x0, z0, x1, z1), found);
    return labels(found);
  }

  Scene m_scene{"Main Scene"};
  std::vector<std::unique_ptr<BoxedNode>> m_nodes;
  BoxedNode m_always{"always"};
};

TEST_F(SceneCullingTest, AViewFindsTheBoxesItShowsAndTheUnboxedInTheOrderAdded) {
  EXPECT_EQ(in_view(15, -5, 41, 5), (std::vector<std::string>{"b2", "b3", "b4", "always"}));
  EXPECT_EQ(in_view(-100, -100, -50, -50), std::vector<std::string>{"always"});
  // Part of a box is enough.
  EXPECT_EQ(in_view(1.5f, -5, 9, 5), (std::vector<std::string>{"b0", "always"}));
  // The whole row, as the nodes were added.
  EXPECT_EQ(in_view(-10, -10, 200, 10).size(), 11u);
  EXPECT_EQ(in_view(-10, -10, 200, 10).front(), "b0");

  // A narrow perspective view across the row at the first box, and one
  // along the row from behind it.
  pipeline::Camera camera;
  camera.set_aspect(4.0f / 3.0f);
  camera.set_fov(20.0f);
  camera.set_position({1, 2, 30});
  camera.look_at({1, 2, 0});
  std::vector<SceneNode*> found;
  m_scene.collect_in_view(camera.get_view_projection_matrix(), found);
  EXPECT_EQ(labels(found), (std::vector<std::string>{"b0", "always"}));
  camera.set_position({-30, 2, 1});
  camera.look_at({0, 2, 1});
  m_scene.collect_in_view(camera.get_view_projection_matrix(), found);
  EXPECT_EQ(found.size(), 11u);
}

TEST_F(SceneCullingTest, NodesAreFoundWhereTheyAreNowAndNotOnceGone) {
  m_nodes[1]->place({100, 0, 0}, {102, 3, 2});
  EXPECT_EQ(in_view(5, -5, 15, 5), std::vector<std::string>{"always"});
  EXPECT_EQ(in_view(95, -5, 105, 5), (std::vector<std::string>{"b1", "always"}));
  // Moved twice before a query: only the last place counts.
  m_nodes[1]->place({200, 0, 0}, {202, 3, 2});
  m_nodes[1]->place({300, 0, 0}, {302, 3, 2});
  EXPECT_EQ(in_view(95, -5, 250, 5), std::vector<std::string>{"always"});
  EXPECT_EQ(in_view(295, -5, 305, 5), (std::vector<std::string>{"b1", "always"}));

  // A node without a box is always found; given one again, only in view.
  m_nodes[2]->unbox();
  EXPECT_EQ(in_view(-100, -100, -50, -50), (std::vector<std::string>{"b2", "always"}));
  m_nodes[2]->place({20, 0, 0}, {22, 3, 2});
  EXPECT_EQ(in_view(-100, -100, -50, -50), std::vector<std::string>{"always"});

  m_scene.remove_child(m_nodes[3].get());
  m_nodes[4].reset();
  EXPECT_EQ(in_view(15, -5, 45, 5), (std::vector<std::string>{"b2", "always"}));
  // Taken out and added again: last in order, found again.
  m_scene.add_child(m_nodes[3].get());
  EXPECT_EQ(in_view(15, -5, 45, 5), (std::vector<std::string>{"b2", "always", "b3"}));
  // A node below a top-level node is walked with it, not found on its own.
  BoxedNode child("child");
  child.place({500, 0, 0}, {501, 1, 1});
  m_nodes[0]->add_child(&child);
  std::vector<SceneNode*> found;
  m_scene.collect_in_view(looking_down_on(495, -5, 505, 5), found);
  EXPECT_EQ(labels(found), std::vector<std::string>{"always"});
  EXPECT_EQ(collect_visuals_in_view(&m_scene, k_flag_visual, looking_down_on(-5, -5, 5, 5)).size(), 3u);
}

// The same view asked again finds what the scene holds now; a walk for a
// flag finds the nodes that have it however deep and however late they came
// or took it.
TEST_F(SceneCullingTest, TheSameViewAskedAgainFollowsTheSceneAndFlagsAreFoundAtAnyDepth) {
  EXPECT_EQ(in_view(15, -5, 41, 5), (std::vector<std::string>{"b2", "b3", "b4", "always"}));
  m_nodes[5]->place({30, 0, 0}, {32, 3, 2});
  EXPECT_EQ(in_view(15, -5, 41, 5), (std::vector<std::string>{"b2", "b3", "b4", "always", "b5"}));
  m_scene.remove_child(m_nodes[2].get());
  EXPECT_EQ(in_view(15, -5, 41, 5), (std::vector<std::string>{"b3", "b4", "always", "b5"}));

  const glm::mat4 view = looking_down_on(-5, -5, 5, 5);
  auto overlays = [&] { return collect_visuals_in_view(&m_scene, k_flag_overlay, view).size(); };
  BoxedNode child("child"), grandchild("grandchild");
  m_nodes[0]->add_child(&child);
  EXPECT_EQ(overlays(), 0u);
  grandchild.set_flags(k_flag_overlay);
  child.add_child(&grandchild);
  EXPECT_EQ(overlays(), 1u);
  child.remove_child(&grandchild);
  EXPECT_EQ(overlays(), 0u);
  child.set_flags(k_flag_visual | k_flag_overlay);
  EXPECT_EQ(overlays(), 1u);
}

TEST_F(SceneCullingTest, BoxesThatCannotBeBinnedAreAlwaysFound) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float huge = 1e30f;
  struct Case {
    const char* what;
    glm::vec3 min, max;
  };
  const Case cases[] = {{"not a number", {nan, 0, 0}, {1, 1, 1}},
                        {"inside out", {5, 0, 0}, {1, 1, 1}},
                        {"over too many cells", {-huge, 0, -huge}, {huge, 1, huge}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_nodes[0]->place(c.min, c.max);
    EXPECT_EQ(in_view(-1000, -1000, -900, -900), (std::vector<std::string>{"b0", "always"}));
  }
}

TEST_F(SceneCullingTest, RaysAndSquaresFindTheBoxesTheyMeet) {
  auto along = [&](const glm::vec3& origin, const glm::vec3& direction) {
    std::vector<SceneNode*> found;
    m_scene.collect_along({origin, direction}, found);
    return labels(found);
  };
  // Along the row at box height, then stopping short of the fourth box.
  EXPECT_EQ(along({-5, 1, 1}, {100, 0, 0}).size(), 11u);
  EXPECT_EQ(along({-5, 1, 1}, {33, 0, 0}), (std::vector<std::string>{"b0", "b1", "b2", "always"}));
  // Down through one box; sideways across the row; over the boxes.
  EXPECT_EQ(along({31, 50, 1}, {0, -100, 0}), (std::vector<std::string>{"b3", "always"}));
  EXPECT_EQ(along({51, 1, -20}, {0, 0, 40}), (std::vector<std::string>{"always", "b5"}));
  EXPECT_EQ(along({-5, 10, 1}, {100, 0, 0}), std::vector<std::string>{"always"});
  // Exactly along a cell border, and from far outside the plan.
  EXPECT_EQ(along({-5, 1, 0}, {100, 0, 0}).size(), 11u);
  EXPECT_EQ(along({-1000, 1, 1}, {2000, 0, 0}).size(), 11u);

  std::vector<SceneNode*> found;
  m_scene.collect_over(19, -1, 33, 1, found);
  EXPECT_EQ(labels(found), (std::vector<std::string>{"b2", "b3", "always"}));
}

// Many nodes in and out of cells: picks through the scene's grid are those of
// a walk over every node.
TEST(ScenePicking, PicksThroughTheGridAreThoseOfTheWholeTree) {
  Scene scene("Main Scene");
  SceneNode plain("root", 0);
  std::vector<std::unique_ptr<BoxedNode>> in_scene, in_plain;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> at(-60.0f, 60.0f), size(0.2f, 9.0f);
  for (int i = 0; i < 400; ++i) {
    const glm::vec3 min(at(random), 0.0f, at(random));
    const glm::vec3 max = min + glm::vec3(size(random), size(random) / 3, size(random));
    for (auto* list : {&in_scene, &in_plain}) {
      list->push_back(std::make_unique<BoxedNode>(std::to_string(i)));
      list->back()->place(min, max);
    }
    scene.add_child(in_scene.back().get());
    plain.add_child(in_plain.back().get());
  }
  auto picked = [](const std::list<PointPick>& picks) {
    std::vector<glm::vec3> points;
    for (const PointPick& pick : picks) points.push_back(pick.m_point);
    return points;
  };
  for (int k = 0; k < 200; ++k) {
    const bool plan_mode = k % 2 == 0;
    const glm::vec3 origin(at(random), 10.0f + size(random), at(random));
    const glm::vec3 direction =
        plan_mode ? glm::vec3(0, -1000, 0) : glm::vec3(at(random), -size(random) * 4, at(random)) * 3.0f;
    const pipeline::Ray ray{origin, direction};
    SCOPED_TRACE(k);
    EXPECT_EQ(picked(PointPickQuery(ray, &scene, false, plan_mode).get_picks()),
              picked(PointPickQuery(ray, &plain, false, plan_mode).get_picks()));
  }
}

}  // namespace
