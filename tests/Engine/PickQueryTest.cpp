// Pick queries: the box and tap-square tests, the precise pickers, the
// order of hits and the plan-mode room/wall swap; the ray-box test and the
// zoom factor they rely on.
#include <gtest/gtest.h>

#include <glm/vec3.hpp>

#include <memory>
#include <optional>
#include <vector>

#include "Engine/pipeline/Model.h"
#include "Engine/pipeline/ModelSelector.h"
#include "Engine/pipeline/ObjLoader.h"
#include "Engine/pipeline/RayBox.h"
#include "Engine/scene/Pickable.h"
#include "Engine/scene/PickQuery.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/scene/ZoomFactor.h"
#include "ModelTestBundle.h"
#include "PlanNodeFakes.h"

namespace {

using namespace vistra;
using namespace vistra::scene;
using pipeline::AABox;
using pipeline::Ray;
using enginetest::FixedZoom;

// Plan objects are only carried through, never read: distinct addresses do.
Selection* plan_object(int i) {
  // Each index gets its own byte, so plan_object(i) gives a distinct, stable address for i from 0
  // to 15. The tests only compare these pointers and never read through them.
  static char objects[16];
  return reinterpret_cast<Selection*>(&objects[i]);
}

// A precise picker whose answer each test sets in advance. It records how often it was asked, the
// point the query handed in (its entry guess) and the plan-mode flag. It then reports the scripted
// point, if one is set, and always the scripted normal. It returns m_accept, so a test can make
// the pickable refuse the ray.
class ScriptedSelector : public IPickableSelector {
 public:
  // point is in-out: it arrives as the query's entry point and is left unchanged when m_point is
  // unset, so the pick lands where the box test entered.
  bool pick(const Ray&, glm::vec3& point, glm::vec3& normal, bool plan_mode) override {
    ++m_calls;
    m_entry = point;
    m_plan_mode = plan_mode;
    if (m_point) point = *m_point;
    normal = m_normal;
    return m_accept;
  }

  // When false, queries that consult this selector drop the pickable; the refused wall in
  // SelectorsAndBoxPicking relies on this.
  bool m_accept = true;
  std::optional<glm::vec3> m_point;  // the refined hit; the box's when unset
  glm::vec3 m_normal{0.0f};
  // Lets a test tell whether the box test already decided: the count stays put when the tap square
  // or the box missed.
  int m_calls = 0;
  glm::vec3 m_entry{0.0f};
  bool m_plan_mode = false;
};

// A pickable scene node that owns both its SelectionPickable and the ScriptedSelector wired into
// it. Nodes built without an object index all share plan_object(0). Tests may repoint
// m_pickable.m_selector to nullptr or to a real ModelSelector.
class PickNode : public SceneNode {
 public:
  PickNode(int pick_type, const AABox& box, int object = 0)
      : SceneNode("Pick", k_flag_pickable), m_pickable(plan_object(object), pick_type) {
    m_pickable.m_box = box;
    m_pickable.m_selector = &m_selector;
  }
  IPickable* get_pickable() override { return &m_pickable; }
  // Where the precise picker says it was touched.
  PickNode& at(const glm::vec3& point) {
    // Returns the node itself so that setting the refined hit can be chained after construction.
    m_selector.m_point = point;
    return *this;
  }

  SelectionPickable m_pickable;
  ScriptedSelector m_selector;
};

// A pickable of another kind: only point queries take it.
class PlainPickable : public IPickable {
 public:
  // With no selector, no model selector and box picking off, this pickable is taken only by
  // PointPickQuery. There it is hit at its box's entry point, which is y = 1 under k_down.
  IPickableSelector* get_selector() override { return nullptr; }
  AABox& get_bounds() override { return m_box; }
  bool get_pick_with_box() override { return false; }
  pipeline::ModelSelector* get_model_selector() override { return nullptr; }
  AABox m_box{glm::vec3(-1.0f), glm::vec3(1.0f)};
};

class PlainNode : public SceneNode {
 public:
  PlainNode() : SceneNode("Plain", k_flag_pickable) {}
  IPickable* get_pickable() override { return &m_pickable; }
  PlainPickable m_pickable;
};

const AABox k_unit_box(glm::vec3(-1.0f), glm::vec3(1.0f));
// Straight down through the origin, from 10 m up, reaching the floor.
const Ray k_down{{0.0f, 10.0f, 0.0f}, {0.0f, -20.0f, 0.0f}};

// Collects the pick types in the order the query reports them, so that the hit order can be
// compared as one vector.
std::vector<int> pick_types(const SelectionPickQuery& query) {
  std::vector<int> types;
  for (const SelectionPick& pick : query.get_picks()) types.push_back(pick.m_pick_type);
  return types;
}

}  // namespace

TEST(RayHitsBox, EntersWithinReachOnly) {
  struct Case {
    const char* what;
    Ray ray;
    AABox box;
    bool hit;
    glm::vec3 entry;
  };
  // The direction's length is the reach. In the head-on case the ray from z = 5 reaches z = −5 and
  // meets the face at z = 1, at 0.4 of the way. With −3 the ray stops at z = 2, short of that
  // face. A zero-height box is still entered from above, but a box that is a single point is not.
  const Case cases[] = {
      {"head on", {{0, 0, 5}, {0, 0, -10}}, k_unit_box, true, {0, 0, 1}},
      {"along a face, parallel to its slab", {{0.5f, 1, 5}, {0, 0, -10}}, k_unit_box, true, {0.5f, 1, 1}},
      {"flat floor box from above", {{0.2f, 5, 0.3f}, {0, -10, 0}}, AABox({-1, 0, -1}, {1, 0, 1}), true,
       {0.2f, 0, 0.3f}},
      {"starting inside", {{0, 0, 0}, {0, 0, -10}}, k_unit_box, false, {}},
      {"box behind the origin", {{0, 0, 5}, {0, 0, 10}}, k_unit_box, false, {}},
      {"reach ends before the box", {{0, 0, 5}, {0, 0, -3}}, k_unit_box, false, {}},
      {"parallel beside the box", {{2, 0, 5}, {0, 0, -10}}, k_unit_box, false, {}},
      {"box without extent", {{0, 0, 5}, {0, 0, -10}}, AABox(glm::vec3(0.0f)), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Preset to a value no case expects, so a hit proves ray_hits_box wrote the entry. On a miss,
    // entry is not checked.
    glm::vec3 entry(-7.0f);
    EXPECT_EQ(pipeline::ray_hits_box(c.ray, c.box, entry), c.hit);
    if (c.hit) {
      EXPECT_NEAR(entry.x, c.entry.x, 1e-5f);
      EXPECT_NEAR(entry.y, c.entry.y, 1e-5f);
      EXPECT_NEAR(entry.z, c.entry.z, 1e-5f);
    }
  }
}

TEST(ZoomFactor, FollowsTheCameraDistanceAndTheInstalledSource) {
  // The expectations at 3.2, 26.6, 50 and 2.0 all fit (d − 3.2) / 46.8. For example, (26.6 − 3.2)
  // / 46.8 = 0.5, and below 3.2 the factor goes negative instead of stopping at 0. At 0.05 the
  // expected factor is 0.1.
  EXPECT_FLOAT_EQ(zoom_factor_at_distance(3.2f), 0.0f);
  EXPECT_FLOAT_EQ(zoom_factor_at_distance(50.0f), 1.0f);
  EXPECT_FLOAT_EQ(zoom_factor_at_distance(26.6f), 0.5f);
  EXPECT_FLOAT_EQ(zoom_factor_at_distance(0.05f), 0.1f);
  EXPECT_FLOAT_EQ(zoom_factor_at_distance(2.0f), -1.2f / 46.8f);
  // With no source installed the factor is 0. The FixedZoom in the block installs 0.25, and its
  // destructor leaves no source behind.
  EXPECT_EQ(zoom_factor(), 0.0f);
  {
    FixedZoom zoom(0.25f);
    EXPECT_EQ(zoom_factor(), 0.25f);
  }
  EXPECT_EQ(zoom_factor_source(), nullptr);
}

TEST(PickQuery, PlanModeTapSquareOverlapsTheFootprint) {
  FixedZoom zoom(0.1f);
  Scene scene("Main Scene");
  PickNode wall(k_pick_wall, AABox({0, 0, -0.1f}, {4, 2.5f, 0.1f}));
  scene.add_child(&wall);

  // 0.05 m beside the footprint: within the 0.1 margin; heights don't matter.
  const Ray near_tap{{1.0f, 30.0f, 0.15f}, {0.0f, -1000.0f, 0.0f}};
  // The wall's footprint spans z −0.1..0.1 and the tap falls at z 0.15, 0.05 beyond it. With a
  // zoom of 0.1 the tap square still overlaps the footprint. The selector is then called in plan
  // mode with the tap's point on the floor, y = 0, as its entry.
  SelectionPickQuery near(near_tap, &scene, true, true);
  ASSERT_EQ(near.get_picks().size(), 1u);
  EXPECT_EQ(wall.m_selector.m_calls, 1);
  EXPECT_TRUE(wall.m_selector.m_plan_mode);
  EXPECT_EQ(wall.m_selector.m_entry, glm::vec3(1.0f, 0.0f, 0.15f));  // the finger on the floor
  EXPECT_EQ(near.get_picks().front().m_point, glm::vec3(1.0f, 0.0f, 0.15f));

  const Ray far_tap{{1.0f, 30.0f, 0.25f}, {0.0f, -1000.0f, 0.0f}};
  // At z 0.25 the tap lies 0.15 beyond the footprint, outside the margin, so the query rejects it
  // before the selector is asked.
  EXPECT_TRUE(SelectionPickQuery(far_tap, &scene, true, true).get_picks().empty());
  EXPECT_EQ(wall.m_selector.m_calls, 1);  // the box test decided
}

TEST(PickQuery, ZoomedInBelowTheReferenceDistanceTheTapSquareNeverTurnsInsideOut) {
  // −1.2 / 46.8 ≈ −0.026. A margin this far below zero must neither widen the square nor shrink it
  // until a tap on the footprint, or right on a point-sized box, misses.
  FixedZoom zoom(zoom_factor_at_distance(2.0f));  // negative
  Scene scene("Main Scene");
  PickNode wall(k_pick_wall, AABox({0, 0, -0.1f}, {4, 2.5f, 0.1f}));
  PickNode point(k_pick_point, AABox(glm::vec3(6.0f, 2.5f, 0.0f)));  // a box without extent
  scene.add_child(&wall);
  scene.add_child(&point);

  auto tap = [&](float x, float z) {
    return SelectionPickQuery({{x, 30.0f, z}, {0.0f, -1000.0f, 0.0f}}, &scene, true, true).get_picks().size();
  };
  EXPECT_EQ(tap(1.0f, 0.09f), 1u);   // just inside the edge
  EXPECT_EQ(tap(6.0f, 0.0f), 1u);    // right on the point
  EXPECT_EQ(tap(1.0f, 0.11f), 0u);   // just outside: not widened either
}

TEST(PickQuery, WallTouchedInsideARoomWinsInPlanMode) {
  FixedZoom zoom(0.1f);
  Scene scene("Main Scene");
  // The room is a flat floor box, and both boxes contain the ray's path. The scripted points put
  // the room 1.0 from the ray's axis and the wall 1.3 from it.
  PickNode room(k_pick_room, AABox({-5, 0, -5}, {5, 0, 5}), 1);
  PickNode wall(k_pick_wall, AABox({-5, 0, -0.1f}, {5, 2.5f, 0.1f}), 2);
  room.at({1.0f, 0.0f, 0.0f});
  wall.at({0.0f, 0.0f, 1.3f});
  scene.add_child(&room);
  scene.add_child(&wall);

  // By distance the room comes first; plan mode hands the tap to the wall.
  EXPECT_EQ(pick_types(SelectionPickQuery(k_down, &scene, false, false)), (std::vector<int>{4, 3}));
  const SelectionPickQuery plan(k_down, &scene, true, true);
  EXPECT_EQ(pick_types(plan), (std::vector<int>{3, 4}));
  EXPECT_EQ(plan.get_picks().front().m_selection, plan_object(2));

  // Too far apart (1.0 and 2.6, more than half of the larger): no swap.
  wall.at({0.0f, 0.0f, 2.6f});
  EXPECT_EQ(pick_types(SelectionPickQuery(k_down, &scene, true, true)), (std::vector<int>{4, 3}));
}

TEST(PickQuery, SelectionOrder) {
  struct Hit {
    int type;
    glm::vec3 point;
  };
  struct Case {
    const char* what;
    Hit first_added, second_added;
    std::vector<int> order;  // pick types, first hit first
  };
  // Distances are horizontal, from the ray's vertical axis. In the tolerance case, 2.00015 − 2 =
  // 0.00015 is within 1e-4 × 2.00015 ≈ 0.0002, so type decides. A gap of 0.001 exceeds that, so
  // distance decides. Between the two types of the last case, the 5 m height gap plays no part.
  const Case cases[] = {
      {"nearer horizontally first", {3, {2, 0, 0}}, {4, {1, 0, 0}}, {4, 3}},
      {"within 1e-4 of the larger distance: lower type first", {3, {2, 0, 0}}, {1, {2.00015f, 0, 0}}, {1, 3}},
      {"beyond the tolerance: distance decides", {3, {2, 0, 0}}, {1, {2.001f, 0, 0}}, {3, 1}},
      {"a furnishing and a handle level horizontally: lower type first", {12, {1, 5, 0}}, {2, {1, 0, 0}}, {2, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene("Main Scene");
    PickNode a(c.first_added.type, k_unit_box), b(c.second_added.type, k_unit_box);
    a.at(c.first_added.point);
    b.at(c.second_added.point);
    scene.add_child(&a);
    scene.add_child(&b);
    EXPECT_EQ(pick_types(SelectionPickQuery(k_down, &scene, false, false)), c.order);
  }

  // Two furnishing bodies at the same horizontal distance: the higher one is
  // nearer the eye.
  Scene scene("Main Scene");
  PickNode low(k_pick_furnishing, k_unit_box, 1), high(k_pick_furnishing, k_unit_box, 2);
  low.at({1, 0, 0});
  high.at({1, 5, 0});
  scene.add_child(&low);
  scene.add_child(&high);
  const SelectionPickQuery query(k_down, &scene, false, false);
  ASSERT_EQ(query.get_picks().size(), 2u);
  // Same type and the same horizontal distance, so height breaks the tie. Object 2, at y = 5,
  // comes first.
  EXPECT_EQ(query.get_picks().front().m_selection, plan_object(2));
}

TEST(PickQuery, SelectorsAndBoxPicking) {
  Scene scene("Main Scene");
  PickNode box_only(k_pick_furnishing, k_unit_box, 1);
  // Box picking on: the query may accept this node on its box alone, so its refusing selector is
  // never asked.
  box_only.m_pickable.m_pick_with_box = true;
  box_only.m_selector.m_accept = false;  // its model is not under the ray
  PickNode refused(k_pick_wall, k_unit_box, 2);
  refused.m_selector.m_accept = false;
  PickNode no_selector(k_pick_room, AABox({-2, -2, -2}, {2, 2, 2}), 3);
  // Without a selector the pickable is taken as the box test found it. Its point is the box's
  // entry and its m_box is its bounds.
  no_selector.m_pickable.m_selector = nullptr;
  scene.add_child(&box_only);
  scene.add_child(&refused);
  scene.add_child(&no_selector);

  // Box picking is on and plan mode off. box_only passes on its box, refused is dropped by its
  // selector and no_selector is kept, giving 2 picks.
  const SelectionPickQuery selection(k_down, &scene, true, false);
  ASSERT_EQ(selection.get_picks().size(), 2u);
  EXPECT_EQ(box_only.m_selector.m_calls, 0);
  for (const SelectionPick& pick : selection.get_picks()) {
    EXPECT_NE(pick.m_selection, plan_object(2));
    if (pick.m_selection == plan_object(3)) {
      // k_down enters the −2..2 box through its top face, at y = 2.
      EXPECT_EQ(pick.m_point, glm::vec3(0.0f, 2.0f, 0.0f));  // the box's entry point
      EXPECT_EQ(pick.m_box.max, glm::vec3(2.0f));
    }
  }

  // Without box picking the box-only pickable's selector must confirm.
  const MaterialPickQuery material(k_down, &scene, false, false);
  ASSERT_EQ(material.get_picks().size(), 1u);
  EXPECT_EQ(material.get_picks().front().m_selection, plan_object(3));
  EXPECT_EQ(material.get_picks().front().m_material, nullptr);
  EXPECT_EQ(box_only.m_selector.m_calls, 1);
}

TEST(PickQuery, PointQueryTakesEveryPickableNearestFirst) {
  Scene scene("Main Scene");
  PickNode floor(k_pick_room, k_unit_box);
  floor.at({0, 0, 0});
  floor.m_selector.m_normal = {0, 1, 0};
  PickNode table(k_pick_furnishing, k_unit_box);
  table.at({0, 0.8f, 0});
  PlainNode plain;  // hit at the top of its box, y = 1
  scene.add_child(&floor);
  scene.add_child(&table);
  scene.add_child(&plain);

  // Picks run nearest to the ray's origin at y = 10 first. The plain pickable's top at 1.0 comes
  // before the table at 0.8 and the floor at 0.
  const PointPickQuery points(k_down, &scene, false, false);
  std::vector<float> heights;
  for (const PointPick& pick : points.get_picks()) heights.push_back(pick.m_point.y);
  EXPECT_EQ(heights, (std::vector<float>{1.0f, 0.8f, 0.0f}));
  // The floor pick carries the normal its selector scripted.
  EXPECT_EQ(points.get_picks().back().m_normal, glm::vec3(0, 1, 0));

  // Plan-object queries leave the other kind of pickable out.
  EXPECT_EQ(SelectionPickQuery(k_down, &scene, false, false).get_picks().size(), 2u);
  EXPECT_EQ(MaterialPickQuery(k_down, &scene, false, false).get_picks().size(), 2u);
}

TEST(PickQuery, EmptySceneAndUnflaggedNodes) {
  Scene scene("Main Scene");
  EXPECT_TRUE(PointPickQuery(k_down, &scene, true, true).get_picks().empty());
  // A null scene yields no picks, just as an empty one does.
  EXPECT_TRUE(SelectionPickQuery(k_down, nullptr, true, true).get_picks().empty());
  PickNode hidden(k_pick_wall, k_unit_box);
  // Replacing the flags drops k_flag_pickable, so the query skips the node although its box lies
  // under the ray.
  hidden.set_flags(k_flag_visual);
  scene.add_child(&hidden);
  EXPECT_TRUE(SelectionPickQuery(k_down, &scene, true, false).get_picks().empty());
}

TEST(PickQuery, MaterialOfTheTriangleTheModelSelectorHit) {
  enginetest::ModelTestBundle bundle;
  bundle.add("Data/Objects/box.mtl", "newmtl paint\nd 1\n");
  bundle.add("Data/Objects/box.obj", "mtllib box.mtl\n" + enginetest::cube_obj(0.5f, "paint"));
  // The doubled separators in the path must still find the files added to the bundle.
  std::unique_ptr<pipeline::Model> model = pipeline::load_model(nullptr, "Data//Objects//box");
  ASSERT_TRUE(model);
  pipeline::ModelSelector selector;
  selector.set_model(model.get());

  Scene scene("Main Scene");
  PickNode box(k_pick_furnishing, k_unit_box, 1);
  // Here a real ModelSelector refines the hit against the model's triangles. The material it
  // reports is the one the pick carries.
  box.m_pickable.m_selector = &selector;
  scene.add_child(&box);
  const MaterialPickQuery query(k_down, &scene, false, false);
  ASSERT_EQ(query.get_picks().size(), 1u);
  const MaterialPick& pick = query.get_picks().front();
  ASSERT_NE(pick.m_material, nullptr);
  EXPECT_EQ(pick.m_material, &model->get_submesh(0).m_material);
  // The cube's top face lies at y = 0.5, inside the unit box the box test passed.
  EXPECT_NEAR(pick.m_point.y, 0.5f, 1e-5f);
  EXPECT_EQ(pick.m_selection, plan_object(1));
}
