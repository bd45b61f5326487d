#include "Engine/scene/SceneWalk.h"

#include <cstring>

#include "Engine/pipeline/IVisual.h"
#include "Engine/scene/Pickable.h"

namespace vistra::scene {

std::vector<pipeline::IVisual*> collect_visuals(SceneNode* root, std::uint32_t flag) {
  std::vector<pipeline::IVisual*> out;
  walk_depth_first(root, [&](SceneNode* node) {
    if (!(node->get_flags() & flag)) return;
    if (pipeline::IVisual* visual = node->get_visual()) out.push_back(visual);
  });
  return out;
}

std::vector<IPickable*> collect_pickables(SceneNode* root) {
  std::vector<IPickable*> out;
  walk_depth_first(root, [&](SceneNode* node) {
    if (!(node->get_flags() & k_flag_pickable)) return;
    if (IPickable* pickable = node->get_pickable()) out.push_back(pickable);
  });
  return out;
}

std::vector<SceneNode*> collect_nodes_by_name(SceneNode* root, const char* name) {
  std::vector<SceneNode*> out;
  if (!name) return out;
  walk_depth_first(root, [&](SceneNode* node) {
    if (node->get_name() && std::strcmp(node->get_name(), name) == 0) out.push_back(node);
  });
  return out;
}

}  // namespace vistra::scene
