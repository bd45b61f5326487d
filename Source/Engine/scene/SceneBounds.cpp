/*
 * Finds wall and furniture nodes below a root by their names and reaches them through
 * IBoundedNode. for_each_bounded_node filters by name and interface, and for_each_framed_node adds
 * the radius test for furnishings. The three public functions either merge world boxes, merge
 * corners taken into light space, or list the nodes whose box is still empty.
 */
#include "Engine/scene/SceneBounds.h"

#include <glm/geometric.hpp>

#include <cstring>

#include "Engine/scene/PlanNodes.h"
#include "Engine/scene/SceneWalk.h"

namespace vistra::scene {
namespace {

constexpr const char* k_wall_node = "HWallNode";
constexpr const char* k_furniture_node = "HFurnitureNode";

// Empty means min is above max on some axis; a NaN bound also counts as empty, since every
// comparison with it fails.
bool is_empty(const pipeline::AABox& box) {
  return !(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z);
}

bool named(const SceneNode* node, const char* name) {
  return node->get_name() && std::strcmp(node->get_name(), name) == 0;
}

// A negative radius turns the test off. Otherwise the box centre, not its nearest point, must lie
// within the radius: a furnishing centred 4 away is dropped at radius 3, even if it overlaps.
bool within(const pipeline::AABox& box, const glm::vec3& centre, float radius) {
  return radius < 0.0f || glm::length(box.get_center() - centre) <= radius;
}

// Walls and (unless walls only) furnishings below the root, in walk order;
// `take` gets the node, its boxes and whether it is a wall.
template <class Take>
void for_each_bounded_node(SceneNode* root, bool walls_only, Take&& take) {
  if (!root) return;
  walk_depth_first(root, [&](SceneNode* node) {
    // The root itself is never taken, even when it is named as a wall.
    if (node == root) return;
    const bool wall = named(node, k_wall_node);
    if (!wall && (walls_only || !named(node, k_furniture_node))) return;
    // A node named as a wall or furnishing that does not implement IBoundedNode is skipped without
    // a message.
    if (auto* bounded = dynamic_cast<IBoundedNode*>(node)) take(*node, *bounded, wall);
  });
}

// Walls, then (unless walls only) furnishings within the radius, below the
// root in walk order.
template <class Take>
void for_each_framed_node(SceneNode* root, bool walls_only, const glm::vec3& centre, float radius, Take&& take) {
  for_each_bounded_node(root, walls_only, [&](SceneNode&, IBoundedNode& node, bool wall) {
    // Walls bypass the radius test, so the whole wall outline is always framed.
    if (wall || within(node.world_bounds(), centre, radius)) take(node);
  });
}

}  // namespace

int compute_bounds(SceneNode* root, pipeline::AABox& box, int flags, const glm::vec3& centre, float radius) {
  int count = 0;
  for_each_framed_node(root, (flags & k_bounds_walls_only) != 0, centre, radius, [&](IBoundedNode& node) {
    const pipeline::AABox world = node.world_bounds();
    // Keeps an empty box's inverted min and max out of the union; such a node is not counted.
    if (is_empty(world)) return;
    box.extend(world.min);
    box.extend(world.max);
    ++count;
  });
  return count;
}

int compute_light_space_bounds(SceneNode* root, pipeline::AABox& box, const glm::mat4& light_view,
                               const glm::vec3& centre, float radius) {
  int count = 0;
  for_each_framed_node(root, false, centre, radius, [&](IBoundedNode& node) {
    const std::vector<glm::vec3> corners = node.bounding_corners();
    if (corners.empty()) return;
    // Each corner is taken as a point (w = 1) and its xyz kept without dividing by w, which holds
    // only for an affine view.
    for (const glm::vec3& corner : corners) box.extend(glm::vec3(light_view * glm::vec4(corner, 1.0f)));
    ++count;
  });
  return count;
}

std::vector<SceneNode*> framed_nodes_without_bounds(SceneNode* root) {
  std::vector<SceneNode*> out;
  for_each_bounded_node(root, false, [&](SceneNode& node, IBoundedNode& bounded, bool) {
    // No radius applies here: every wall and furnishing is checked.
    if (is_empty(bounded.world_bounds())) out.push_back(&node);
  });
  return out;
}

}  // namespace vistra::scene
