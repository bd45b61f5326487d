/*
 * Collects visuals, pickables and named nodes through walk_depth_first. The in-view variant first
 * asks the scene's grid for the top-level nodes that may be seen, then walks each of them.
 */
#include "Engine/scene/SceneWalk.h"

#include <cstring>

#include "Engine/pipeline/IVisual.h"
#include "Engine/scene/Pickable.h"

namespace vistra::scene {

namespace {

void take_visuals(SceneNode* root, std::uint32_t flag, std::vector<pipeline::IVisual*>& out) {
  // Subtree flags hold every bit set below, so a missing bit ends the search before any node is
  // visited.
  if (!root || !(root->get_subtree_flags() & flag)) return;
  walk_depth_first(root, [&](SceneNode* node) {
    if (!(node->get_flags() & flag)) return;
    if (pipeline::IVisual* visual = node->get_visual()) out.push_back(visual);
  });
}

}  // namespace

std::vector<pipeline::IVisual*> collect_visuals(SceneNode* root, std::uint32_t flag) {
  std::vector<pipeline::IVisual*> out;
  take_visuals(root, flag, out);
  return out;
}

std::vector<pipeline::IVisual*> collect_visuals_in_view(Scene* scene, std::uint32_t flag,
                                                        const glm::mat4& view_projection) {
  std::vector<pipeline::IVisual*> out;
  if (!scene) return out;
  // The scene root is not one of the grid's nodes, so its own visual is checked here.
  if ((scene->get_flags() & flag) && scene->get_visual()) out.push_back(scene->get_visual());
  std::vector<SceneNode*> nodes;
  scene->collect_in_view(view_projection, nodes);
  for (SceneNode* node : nodes) take_visuals(node, flag, out);
  return out;
}

std::vector<IPickable*> collect_pickables(SceneNode* root) {
  std::vector<IPickable*> out;
  walk_depth_first(root, [&](SceneNode* node) {
    // There is no subtree-flag shortcut here, unlike take_visuals: every node is visited.
    if (!(node->get_flags() & k_flag_pickable)) return;
    if (IPickable* pickable = node->get_pickable()) out.push_back(pickable);
  });
  return out;
}

std::vector<SceneNode*> collect_nodes_by_name(SceneNode* root, const char* name) {
  std::vector<SceneNode*> out;
  // A null name returns nothing, and nodes without a name never match.
  if (!name) return out;
  walk_depth_first(root, [&](SceneNode* node) {
    if (node->get_name() && std::strcmp(node->get_name(), name) == 0) out.push_back(node);
  });
  return out;
}

}  // namespace vistra::scene
