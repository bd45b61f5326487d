#pragma once
// The ray test of axis-aligned pick boxes (handles, walls, pick queries).
#include <glm/vec3.hpp>

#include "Engine/pipeline/Geometry.h"

namespace vistra::pipeline {

// True when the ray enters the box within its reach; `entry` is the world
// point where it enters. A box without extent and a ray that starts inside
// the box never hit.
bool ray_hits_box(const Ray& ray, const AABox& box, glm::vec3& entry);

}  // namespace vistra::pipeline
