// The furniture node without drawing: its handles and how selection attaches
// them, the shared model, the transform and mirror flags, the boxes and
// queries, the boolean volume an opening's wall cuts out, and the mangled
// model texts it must survive.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <filesystem>
#include <random>

#include "Engine/pipeline/Model.h"
#include "Engine/pipeline/Resource.h"
#include "CatalogueRecord.h"
#include "Model/Catalogue/Object3DMetaData.h"
#include "Platform/foundation/Bundle.h"
#include "Scene/Handles/HandleNodes.h"
#include "Scene/Nodes/HFurnitureNode.h"
#include "support/SourceDir.h"

namespace {

using namespace vistra::scene;

::testing::AssertionResult near3(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-4f) {
  if (glm::length(a - b) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

// Each test points the main bundle at the source tree's resources so the catalogue records find
// their model files, and TearDown puts the saved root back so later tests see the root they
// started with.
class HFurnitureNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = platform::Bundle::main().root();
    platform::Bundle::main().setRoot(testsupport::sourceResources());
  }
  void TearDown() override { platform::Bundle::main().setRoot(m_previous); }

  // A handle counts as attached only when it exists and this node is its parent, so a null handle
  // is never attached.
  static bool attached(const HFurnitureNode& node, const SceneNode* handle) {
    return handle && handle->get_parent() == &node;
  }

  std::filesystem::path m_previous;
  Object3DMetaData m_chair = scenetest::catalogue_record("chair.obj");
  // The door record is the one whose node carries a boolean volume and four scale handles, as the
  // tests below check.
  Object3DMetaData m_door = scenetest::catalogue_record("door.obj", true, 0.0f, {{0.0f, 1.0f, 0}});
  Object3DMetaData m_shelf = scenetest::catalogue_record("wall_shelf.obj", false, 0.9f);
};

TEST_F(HFurnitureNodeTest, OpeningsHaveFourScaleHandlesFurnitureSix) {
  HFurnitureNode chair(nullptr, &m_chair);
  HFurnitureNode door(nullptr, &m_door);
  EXPECT_EQ(chair.scale_handle_count(), 6);
  EXPECT_EQ(door.scale_handle_count(), 4);
  for (int type : {k_pick_scale_x, k_pick_scale_minus_x, k_pick_scale_z, k_pick_scale_minus_z, k_pick_move_handle,
                   k_pick_move_handle2}) {
    ASSERT_NE(door.arrow(type), nullptr) << type;
    EXPECT_EQ(door.arrow(type)->pick_type(), type);
  }
  EXPECT_EQ(door.arrow(k_pick_scale_y), nullptr);
  EXPECT_EQ(door.arrow(k_pick_scale_minus_y), nullptr);
  EXPECT_NE(chair.arrow(k_pick_scale_y), nullptr);
  EXPECT_EQ(chair.move_marker()->pick_type(), k_pick_furnishing_marker);
  EXPECT_EQ(chair.rotation_handle(1)->ring_index(), 1);
  EXPECT_EQ(std::string(chair.get_name()), "HFurnitureNode");
  // The flag word is compared whole, so adding or dropping any single flag bit on the node fails
  // this check.
  EXPECT_EQ(chair.get_flags(), 29u);
}

TEST_F(HFurnitureNodeTest, SelectionAttachesTheHandlesThatApply) {
  HFurnitureNode chair(nullptr, &m_chair), shelf(nullptr, &m_shelf), door(nullptr, &m_door);
  // Every node is selected the same way; which handles end up attached depends only on the record
  // each node was built from.
  for (HFurnitureNode* node : {&chair, &shelf, &door}) node->on_selection_state(Selection::kSelected);
  // A floor-standing piece: rings and marker; a raised one also the up and
  // down arrows; an opening only those.
  EXPECT_TRUE(attached(chair, chair.rotation_handle(0)) && attached(chair, chair.move_marker()));
  EXPECT_FALSE(attached(chair, chair.arrow(k_pick_move_handle)));
  EXPECT_TRUE(attached(shelf, shelf.rotation_handle(1)) && attached(shelf, shelf.arrow(k_pick_move_handle2)));
  EXPECT_TRUE(attached(door, door.arrow(k_pick_move_handle)));
  EXPECT_FALSE(attached(door, door.rotation_handle(0)) || attached(door, door.move_marker()));
  EXPECT_FALSE(attached(door, door.arrow(k_pick_scale_x)));

  // Scaling shows only the scale arrows.
  shelf.on_selection_state(Selection::kScale);
  // Under kScale the shelf holds exactly six children, the scale arrows, with the rings, marker
  // and move arrows taken off.
  EXPECT_EQ(shelf.get_children().size(), 6u);
  EXPECT_TRUE(attached(shelf, shelf.arrow(k_pick_scale_minus_y)));
  EXPECT_FALSE(attached(shelf, shelf.move_marker()) || attached(shelf, shelf.arrow(k_pick_move_handle)));
  shelf.on_selection_state(Selection::kScale);  // again: nothing changes
  // Repeating the same state attaches no second copy of any arrow.
  EXPECT_EQ(shelf.get_children().size(), 6u);
  shelf.on_selection_state(Selection::kNone);
  // kNone detaches every handle, leaving the node with no children.
  EXPECT_TRUE(shelf.get_children().empty());
}

TEST_F(HFurnitureNodeTest, TwoNodesShareOneModelLoadedAgainAfterBoth) {
  // The cache key is computed up front so the lookup after both nodes are gone asks about the same
  // entry they loaded.
  const std::string key = vistra::pipeline::model_cache_key("Data/Objects/chair");
  std::weak_ptr<vistra::pipeline::Model> first;
  {
    HFurnitureNode a(nullptr, &m_chair), b(nullptr, &m_chair);
    a.load_model();
    b.load_model();
    ASSERT_NE(a.model(), nullptr);
    EXPECT_EQ(a.model(), b.model());
    // Only the two nodes own the model; one more shared owner, such as a cache entry, would make
    // the count three.
    EXPECT_EQ(a.model().use_count(), 2);  // the cache holds none
    // The weak pointer watches the model without owning it, so its expiry below shows the model
    // was freed once both nodes were destroyed.
    first = a.model();
    // Each node draws with its own copies of the materials.
    ASSERT_FALSE(a.own_materials().empty());
    // Comparing the addresses of the first entries shows the two material maps are separate
    // objects, not one shared map.
    EXPECT_NE(&a.own_materials().begin()->second, &b.own_materials().begin()->second);
  }
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(vistra::pipeline::ResourceCache::instance().find(key), nullptr);
  // A node made after the release loads the model afresh instead of finding a stale entry.
  HFurnitureNode c(nullptr, &m_chair);
  c.load_model();
  EXPECT_NE(c.model(), nullptr);
}

TEST_F(HFurnitureNodeTest, TransformFromPlanValues) {
  HFurnitureNode chair(nullptr, &m_chair);
  EXPECT_TRUE(chair.footprint_corners().empty());  // no model yet
  EXPECT_EQ(chair.model_bounds().max, glm::vec3(0.0f));
  EXPECT_TRUE(chair.bounding_corners().empty());
  chair.set_position({1, 2, 0.5f});
  // Plan (x, y, z) becomes node (x, z, -y): plan {1, 2, 0.5} stands at (1, 0.5, -2); the scale
  // swaps the same axes without the sign, {2, 3, 4} giving (2, 4, 3).
  EXPECT_EQ(chair.node_position(), glm::vec3(1, 0.5f, -2));
  chair.set_scale({2, 3, 4});
  EXPECT_EQ(chair.world_scale(), glm::vec3(2, 4, 3));

  // Scale and position go back to identity so the node matrix below carries only the 90 degree
  // turn.
  chair.set_scale({1, 1, 1});
  chair.set_position({0, 0, 0});
  chair.set_angle(90.0f);
  chair.load_model();
  // The model's +x turns onto the plan's +y (world -z).
  const glm::vec3 x_axis(chair.node_matrix() * glm::vec4(1, 0, 0, 0));
  EXPECT_TRUE(near3(x_axis, {0, 0, -1}));
  const PlanBox model = chair.model_bounds();
  const std::vector<glm::vec3> footprint = chair.footprint_corners();
  ASSERT_EQ(footprint.size(), 4u);
  // Corner 3 of the box (min x, min y, max z) comes first, on the floor.
  EXPECT_NEAR(footprint[0].z, 0.0f, 1e-5f);
  EXPECT_NEAR(footprint[1].y, model.min.x, 1e-4f);  // corner 0: model x min -> plan y
  const PlanBox placed = chair.plan_bounds();
  // After the quarter turn the placed box's plan-y extent equals the model's x extent.
  EXPECT_NEAR(placed.max.y - placed.min.y, model.max.x - model.min.x, 1e-4f);
  // All eight corners of the 3D box are returned, against four for the footprint.
  EXPECT_EQ(chair.bounding_corners().size(), 8u);
}

TEST_F(HFurnitureNodeTest, MirrorsDecideTheWindingAndSelectionMarksTheMaterials) {
  HFurnitureNode chair(nullptr, &m_chair);
  chair.load_model();
  const struct {
    bool reversed, orientation, ccw;
  } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, true}};
  for (const auto& c : cases) {
    chair.set_reversed(c.reversed);
    chair.set_orientation(c.orientation);
    for (const auto& [name, material] : chair.own_materials()) {
      // Every one of the node's own materials is checked, not just the first.
      EXPECT_EQ(material.get_front_face_ccw(), c.ccw) << c.reversed << c.orientation << " " << name;
    }
  }
  chair.on_selection_state(Selection::kSelected);
  EXPECT_TRUE(chair.own_materials().begin()->second.get_selected());
  chair.on_selection_state(Selection::kNone);
  EXPECT_FALSE(chair.own_materials().begin()->second.get_selected());
}

TEST_F(HFurnitureNodeTest, HiddenNodeKeepsItsStateButCannotBePicked) {
  HFurnitureNode chair(nullptr, &m_chair);
  chair.on_selection_state(Selection::kSelected);
  EXPECT_NE(chair.get_pickable(), nullptr);
  chair.set_hidden(true);
  // Hiding clears the pickable but keeps the selection state and the attached handles.
  EXPECT_EQ(chair.get_pickable(), nullptr);
  EXPECT_TRUE(chair.is_hidden());
  EXPECT_EQ(chair.selection_state(), Selection::kSelected);
  EXPECT_TRUE(attached(chair, chair.move_marker()));
}

TEST_F(HFurnitureNodeTest, OpeningCarriesTheBooleanVolumeThroughARelease) {
  HFurnitureNode door(nullptr, &m_door);
  const BooleanVolume* volume = door.boolean_volume();
  ASSERT_NE(volume, nullptr);
  ASSERT_EQ(volume->m_points.size(), 5u);  // four corners and the first again
  EXPECT_EQ(volume->m_points.front(), volume->m_points.back());
  // The volume spans 0.9 m across x, centred on 0, and 2.1 m up y, flat in z.
  EXPECT_EQ(volume->m_min, glm::vec3(-0.45f, 0, 0));
  EXPECT_EQ(volume->m_max, glm::vec3(0.45f, 2.1f, 0));
  door.set_position({2, 0, 0});
  // The pointer taken before set_position sees the move, so the node updates this same volume;
  // plan {2, 0, 0} maps to node (2, 0, 0) in the matrix's translation column.
  EXPECT_EQ(glm::vec3(volume->m_matrix[3]), glm::vec3(2, 0, 0));
  // Walls keep cutting the hole after an export or a scene switch; the
  // model goes with the renderer but the plan model's queries still answer.
  door.load_model();
  // The footprint is taken while the model is loaded, to compare against the answer after the
  // release.
  const std::vector<glm::vec3> footprint = door.footprint_corners();
  door.release(nullptr);
  EXPECT_EQ(door.boolean_volume(), volume);
  EXPECT_EQ(door.model(), nullptr);
  EXPECT_EQ(door.footprint_corners(), footprint);
  // Preparing again, even with null arguments, reloads the model and the node's own materials.
  door.prepare(nullptr, nullptr);
  EXPECT_NE(door.model(), nullptr);
  EXPECT_FALSE(door.own_materials().empty());

  HFurnitureNode chair(nullptr, &m_chair);
  EXPECT_EQ(chair.boolean_volume(), nullptr);
}

TEST(BooleanVolume, OutOfRangeIndicesMakeNoVolume) {
  const std::string head = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
  // Faces under the boolean material give a volume; an index past the four vertices, a negative
  // index, another material or empty text each give null.
  EXPECT_NE(read_boolean_volume(head + "usemtl boolean\nf 1 2 3\nf 1 3 4\n"), nullptr);
  EXPECT_EQ(read_boolean_volume(head + "usemtl boolean\nf 1 2 9\n"), nullptr);
  EXPECT_EQ(read_boolean_volume(head + "usemtl boolean\nf 1 2 -1\n"), nullptr);
  EXPECT_EQ(read_boolean_volume(head + "usemtl frame\nf 1 2 3\n"), nullptr);
  EXPECT_EQ(read_boolean_volume(""), nullptr);
  // Only the range the group uses, in index order.
  auto volume = read_boolean_volume(head + "usemtl boolean\nf 2 3 4\n");
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->m_points.size(), 4u);
  // The points start at the lowest vertex index the group uses, vertex 2 at (1, 0, 0), not vertex
  // 1.
  EXPECT_EQ(volume->m_points[0], glm::vec3(1, 0, 0));
}

TEST(BooleanVolume, MangledModelTextsNeverReadPastTheirData) {
  const std::string seed = "v -0.45 0 0\nv 0.45 0 0\nv 0.45 2.1 0\nv -0.45 2.1 0\nusemtl boolean\nf 1/1/1 2/2/2 3/3/3\n"
                           "f 1 3 4\ng boolean\nusemtl boolean\nf 4 3 2 1\n";
  // The fixed seed makes all 400 rounds repeatable, so any failure reproduces the same way.
  std::mt19937 random(12345);
  for (int round = 0; round < 400; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) {
      // The position may equal the text's size so an insert can append; erase and replace check it
      // lies inside the text first.
      const std::size_t at = random() % (text.size() + 1);
      switch (random() % 3) {
        // Inserted bytes may be any value, control and non-ASCII bytes included.
        case 0: text.insert(at, 1, static_cast<char>(random() % 256)); break;
        case 1: if (at < text.size()) text.erase(at, 1); break;
        // Replacements come from the 17 characters the format uses, so mutated texts stay close to
        // something parseable.
        default: if (at < text.size()) text[at] = "0123456789-/ \nfvu"[random() % 17]; break;
      }
    }
    auto volume = read_boolean_volume(text);
    // Null is an acceptable outcome; a returned volume must have at least two points, each inside
    // its own min and max box.
    if (volume) {
      EXPECT_GE(volume->m_points.size(), 2u);
      for (const glm::vec3& p : volume->m_points) {
        EXPECT_TRUE(glm::all(glm::greaterThanEqual(p, volume->m_min)) && glm::all(glm::lessThanEqual(p, volume->m_max)));
      }
    }
  }
}

TEST_F(HFurnitureNodeTest, PlanPickTestsThePlacedBox) {
  HFurnitureNode door(nullptr, &m_door);
  door.load_model();
  // Plan {2, -1, 0} puts the door at node (2, 0, 1), the point the rays below aim at.
  door.set_position({2, -1, 0});
  door.set_angle(90.0f);
  glm::vec3 point(0.0f), normal(0.0f);
  // Straight down onto the door's middle, and beside it.
  EXPECT_TRUE(door.pick({glm::vec3(2, 5, 1), glm::vec3(0, -10, 0)}, point, normal, true));
  // The plan pick stops at the box's top, 2.1 m up, and leaves the normal at zero.
  EXPECT_NEAR(point.y, 2.1f, 1e-4f);
  EXPECT_EQ(normal, glm::vec3(0.0f));
  // One metre off in x misses, since after the turn the door is thin along x.
  EXPECT_FALSE(door.pick({glm::vec3(3, 5, 1), glm::vec3(0, -10, 0)}, point, normal, true));
  // Turned by 90 degrees the door runs along z: 0.4 off its middle is still on it.
  EXPECT_TRUE(door.pick({glm::vec3(2, 5, 1.4f), glm::vec3(0, -10, 0)}, point, normal, true));
}

}  // namespace
