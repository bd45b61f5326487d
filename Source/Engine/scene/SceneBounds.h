#pragma once
// Boxes of a scene's walls and furnishings, for framing the plan in the main
// camera, the shadow camera, the thumbnails and the PDF page.
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "Engine/pipeline/Geometry.h"

namespace vistra::scene {

class SceneNode;

enum BoundsFlags : int {
  k_bounds_walls_only = 0x1,
};

// Extends `box` by the world box of every wall node below the root and,
// unless walls only, of every furniture node whose box centre lies within
// `radius` of `centre` (any when the radius is negative). Returns how many
// nodes were merged; a node without a box yet is neither merged nor counted.
int compute_bounds(SceneNode* root, pipeline::AABox& box, int flags, const glm::vec3& centre, float radius);

// The same nodes (walls, and furnishings within the radius), each by the
// eight corners of its box taken into the light's space by the affine
// matrix.
int compute_light_space_bounds(SceneNode* root, pipeline::AABox& box, const glm::mat4& light_view,
                               const glm::vec3& centre, float radius);

// The walls and furnishings below the root that have no box yet (a
// furnishing has one once its model is loaded), in walk order.
std::vector<SceneNode*> framed_nodes_without_bounds(SceneNode* root);

}  // namespace vistra::scene
