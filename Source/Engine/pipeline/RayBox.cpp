/*
 * Tests a ray against an axis-aligned box by narrowing the ray's entry and exit distances across
 * the three axis slabs.
 */
#include "Engine/pipeline/RayBox.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <limits>

namespace vistra::pipeline {

bool ray_hits_box(const Ray& ray, const AABox& box, glm::vec3& entry) {
  if (glm::length(box.get_size()) == 0.0f) return false;
  const glm::vec3& o = ray.origin;
  bool inside = true;
  for (int i = 0; i < 3; ++i) inside = inside && o[i] >= box.min[i] && o[i] <= box.max[i];
  if (inside) return false;

  // The direction's length is the reach: the direction is normalised for the slab test, and the
  // entry distance must fall below that length.
  const float reach = glm::length(ray.direction);
  if (!(reach > 0.0f)) return false;
  const glm::vec3 u = ray.direction / reach;
  float near_t = -std::numeric_limits<float>::infinity();
  float far_t = std::numeric_limits<float>::infinity();
  for (int i = 0; i < 3; ++i) {
    if (u[i] == 0.0f) {
      // Parallel to this slab: inside it or never.
      if (o[i] < box.min[i] || o[i] > box.max[i]) return false;
      continue;
    }
    float t1 = (box.min[i] - o[i]) / u[i];
    float t2 = (box.max[i] - o[i]) / u[i];
    if (t1 > t2) std::swap(t1, t2);
    // The slab intervals no longer overlap, so the ray misses.
    if (t1 > far_t || near_t > t2) return false;
    near_t = std::max(near_t, t1);
    far_t = std::min(far_t, t2);
  }
  // Also written when the final test fails. Example: box 0..1, origin (-1, 0.5, 0.5), direction
  // (4, 0, 0): x gives 1..2, y and z are parallel and inside, entry is (0, 0.5, 0.5), and 1 < 4
  // hits. With direction (0.5, 0, 0) the reach 0.5 falls short of 1 and it misses.
  entry = o + u * near_t;
  return far_t > 0.0f && near_t < reach;
}

}  // namespace vistra::pipeline
