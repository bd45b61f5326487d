#pragma once
// Ray against one triangle (Moller-Trumbore), used by the model selector.
#include <glm/vec3.hpp>

namespace vistra::pipeline {

// The ray origin + t * direction meets the triangle (v0, v1, v2) at t >= 0
// (not bounded above: callers compare with the reach). No face is culled;
// rays within the float epsilon of the triangle's plane miss.
bool ray_triangle_intersection(const glm::vec3& origin, const glm::vec3& direction,
                               const glm::vec3& v0, const glm::vec3& v1, const glm::vec3& v2,
                               float& t);

}  // namespace vistra::pipeline
