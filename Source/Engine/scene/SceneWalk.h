#pragma once
// Depth-first walks of a scene: a node before its children, children in the
// order of their set. Every collector of the engine and the plan scene uses
// them, so the order is the same everywhere.
#include <cstdint>
#include <vector>

#include "Engine/scene/SceneNode.h"

namespace vistra::pipeline {
class IVisual;
}

namespace vistra::scene {

class IPickable;

// Visuals of nodes that have one of the flag bits; nodes without a visual
// are skipped.
std::vector<pipeline::IVisual*> collect_visuals(SceneNode* root, std::uint32_t flag);
// Pickables of nodes flagged pickable.
std::vector<IPickable*> collect_pickables(SceneNode* root);
// Nodes whose name equals `name` (strcmp), whatever their flags.
std::vector<SceneNode*> collect_nodes_by_name(SceneNode* root, const char* name);

// Calls `visit` for every node in walk order.
template <class Visit>
void walk_depth_first(SceneNode* root, Visit&& visit) {
  if (!root) return;
  std::vector<SceneNode*> pending{root};
  while (!pending.empty()) {
    SceneNode* node = pending.back();
    pending.pop_back();
    visit(node);
    const auto& children = node->get_children();
    // Reversed onto the stack, so they come off in set order.
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  }
}

}  // namespace vistra::scene
