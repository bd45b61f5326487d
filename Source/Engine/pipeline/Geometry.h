#pragma once
// The small geometric vocabulary shared by the engine, the plan scene and the
// editor: boxes, rays, frustum planes and the ray tests.
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <limits>

namespace vistra::pipeline {

class Camera;

class AABox {
 public:
  // The empty box: min at the largest finite float, max at its negative, so
  // that the first extend makes it the point itself.
  AABox();
  explicit AABox(const glm::vec3& point);
  AABox(const glm::vec3& min, const glm::vec3& max);

  static AABox empty() { return AABox(); }

  void reset(const glm::vec3& point);
  glm::vec3 get_size() const { return max - min; }
  const glm::vec3& get_min() const { return min; }
  const glm::vec3& get_max() const { return max; }
  glm::vec3 get_center() const { return min + (max - min) * 0.5f; }
  std::array<glm::vec3, 8> get_corners() const;
  // Grows to hold the point; a NaN component leaves that axis as it was.
  void extend(const glm::vec3& point);
  AABox transform(const glm::mat4& matrix, bool divide_by_w) const;

  glm::vec3 min;
  glm::vec3 max;
};

// A segment: the direction's length is the reach, t in [0, 1] covers it.
struct Ray {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f};
};

using FrustumPlane = glm::vec4;  // normal xyz, distance w

struct Frustum {
  enum Plane { k_left, k_right, k_bottom, k_top, k_near, k_far };

  Frustum() = default;
  // The six planes of a projection x view matrix.
  explicit Frustum(const glm::mat4& matrix);

  std::array<FrustumPlane, 6> m_planes{};
};

// x, y in viewport points, y measured upwards from the bottom edge.
Ray screen_point_to_ray(float x, float y, float width, float height, const Camera& camera);
Ray transform_ray(const Ray& ray, const glm::mat4& matrix);
bool ray_plane_intersection(const Ray& ray, const glm::vec3& normal, float d, glm::vec3& out);
bool ray_ground_intersection(const Ray& ray, glm::vec3& out);
bool ray_hits_oriented_box(const Ray& ray, const float min[3], const float max[3], const glm::mat4& placement,
                           glm::vec3& out);

}  // namespace vistra::pipeline
