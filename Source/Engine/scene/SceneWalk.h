#pragma once
// Depth-first walks of a scene: a node before its children, children in the
// order they were added. Every collector of the engine and the plan scene
// uses them, so the order is the same everywhere.
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>

#include "Engine/scene/SceneNode.h"

namespace vistra::pipeline {
class IVisual;
}

namespace vistra::scene {

class IPickable;

// Visuals of nodes that have one of the flag bits; nodes without a visual
// are skipped.
std::vector<pipeline::IVisual*> collect_visuals(SceneNode* root, std::uint32_t flag);
// The same, only below the top-level nodes that the view of the projection
// x view matrix may show (and those without a cull box), in walk order.
std::vector<pipeline::IVisual*> collect_visuals_in_view(Scene* scene, std::uint32_t flag,
                                                        const glm::mat4& view_projection);
// Pickables of nodes flagged pickable.
std::vector<IPickable*> collect_pickables(SceneNode* root);
// Nodes whose name equals `name` (strcmp), whatever their flags.
std::vector<SceneNode*> collect_nodes_by_name(SceneNode* root, const char* name);

// Calls `visit` for every node of the subtree in walk order. The visit must
// leave the tree as it is.
template <class Visit>
void walk_depth_first(SceneNode* root, Visit&& visit) {
  if (!root) return;
  SceneNode* node = root;
  visit(node);
  for (;;) {
    if (SceneNode* first = node->get_children().front()) {
      node = first;
    } else {
      // Up to the nearest ancestor with a next sibling, within the subtree.
      while (node != root && !node->next_sibling()) node = node->get_parent();
      if (node == root) return;
      node = node->next_sibling();
    }
    visit(node);
  }
}

}  // namespace vistra::scene
