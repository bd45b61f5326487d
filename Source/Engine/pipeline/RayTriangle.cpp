/*
 * Tests one ray against one triangle by solving for the hit's barycentric coordinates and its
 * distance along the ray.
 */
#include "Engine/pipeline/RayTriangle.h"

#include <cmath>

#include <glm/geometric.hpp>

namespace vistra::pipeline {

bool ray_triangle_intersection(const glm::vec3& origin, const glm::vec3& direction,
                               const glm::vec3& v0, const glm::vec3& v1, const glm::vec3& v2,
                               float& t) {
  const glm::vec3 e1 = v1 - v0;
  const glm::vec3 e2 = v2 - v0;
  const glm::vec3 p = glm::cross(direction, e2);
  const float det = glm::dot(e1, p);
  // The determinant's sign is kept, so hits from either side count; a value near zero means the
  // ray runs along the plane.
  if (std::abs(det) < 1.1920929e-7f) return false;
  const glm::vec3 s = origin - v0;
  // u and v weight v1 and v2; the hit is inside only when both are non-negative and sum to at most
  // 1.
  const float u = glm::dot(s, p) / det;
  if (u < 0.0f || u > 1.0f) return false;
  const glm::vec3 q = glm::cross(s, e1);
  const float v = glm::dot(direction, q) / det;
  if (v < 0.0f || u + v > 1.0f) return false;
  // t is measured in units of the direction's length, so an unnormalised direction scales it.
  t = glm::dot(e2, q) / det;
  return t >= 0.0f;
}

}  // namespace vistra::pipeline
