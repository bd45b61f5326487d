#include "Engine/scene/SceneBounds.h"

#include <glm/geometric.hpp>

#include <cstring>

#include "Engine/scene/PlanNodes.h"
#include "Engine/scene/SceneWalk.h"

namespace vistra::scene {
namespace {

constexpr const char* k_wall_node = "HWallNode";
constexpr const char* k_furniture_node = "HFurnitureNode";

bool is_empty(const pipeline::AABox& box) {
  return !(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z);
}

bool named(const SceneNode* node, const char* name) {
  return node->get_name() && std::strcmp(node->get_name(), name) == 0;
}

bool within(const pipeline::AABox& box, const glm::vec3& centre, float radius) {
  return radius < 0.0f || glm::length(box.get_center() - centre) <= radius;
}

// Walls, then (unless walls only) furnishings within the radius, below the
// root in walk order.
template <class Take>
void for_each_framed_node(SceneNode* root, bool walls_only, const glm::vec3& centre, float radius, Take&& take) {
  if (!root) return;
  walk_depth_first(root, [&](SceneNode* node) {
    if (node == root) return;
    if (named(node, k_wall_node)) {
      if (auto* wall = dynamic_cast<IBoundedNode*>(node)) take(*wall);
    } else if (!walls_only && named(node, k_furniture_node)) {
      auto* furnishing = dynamic_cast<IBoundedNode*>(node);
      if (furnishing && within(furnishing->world_bounds(), centre, radius)) take(*furnishing);
    }
  });
}

}  // namespace

int compute_bounds(SceneNode* root, pipeline::AABox& box, int flags, const glm::vec3& centre, float radius) {
  int count = 0;
  for_each_framed_node(root, (flags & k_bounds_walls_only) != 0, centre, radius, [&](IBoundedNode& node) {
    const pipeline::AABox world = node.world_bounds();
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
    for (const glm::vec3& corner : corners) box.extend(glm::vec3(light_view * glm::vec4(corner, 1.0f)));
    ++count;
  });
  return count;
}

}  // namespace vistra::scene
