/*
 * Implements the box, frustum and ray helpers declared in Geometry.h. Boxes grow point by point
 * through extend, and a transformed box is rebuilt from its eight transformed corners. Rays from
 * screen points are segments whose direction length is the camera's far distance. The plane test
 * accepts hits only for t in [0, 1]; the oriented-box test normalises the direction and measures
 * its hit from the origin.
 */
#include "Engine/pipeline/Geometry.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <cmath>
#include <utility>

#include "Engine/pipeline/Camera.h"

namespace vistra::pipeline {
namespace {

// The empty box's min starts here and its max at the negative, so any finite point wins both fmin
// and fmax on the first extend.
constexpr float k_largest = std::numeric_limits<float>::max();

// glm matrices are column-major (m[column][row]), so this gathers row i across the four columns,
// as plane extraction needs.
glm::vec4 row(const glm::mat4& m, int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); }

}  // namespace

AABox::AABox() : min(k_largest), max(-k_largest) {}

AABox::AABox(const glm::vec3& point) : min(point), max(point) {}

AABox::AABox(const glm::vec3& min_point, const glm::vec3& max_point) : min(min_point), max(max_point) {}

void AABox::reset(const glm::vec3& point) {
  min = point;
  max = point;
}

// Bottom face (min.y) first, then top face (max.y), each going round x/z in the same order.
std::array<glm::vec3, 8> AABox::get_corners() const {
  return {glm::vec3(min.x, min.y, min.z), glm::vec3(max.x, min.y, min.z), glm::vec3(max.x, min.y, max.z),
          glm::vec3(min.x, min.y, max.z), glm::vec3(min.x, max.y, min.z), glm::vec3(max.x, max.y, min.z),
          glm::vec3(max.x, max.y, max.z), glm::vec3(min.x, max.y, max.z)};
}

void AABox::extend(const glm::vec3& point) {
  for (int i = 0; i < 3; ++i) {
    min[i] = std::fmin(min[i], point[i]);
    max[i] = std::fmax(max[i], point[i]);
  }
}

// Rebounding all eight transformed corners encloses the turned box, so the result is usually
// larger than the box itself.
AABox AABox::transform(const glm::mat4& matrix, bool divide_by_w) const {
  // Starts empty so the first corner sets the box exactly.
  AABox out;
  for (const glm::vec3& corner : get_corners()) {
    glm::vec4 p = matrix * glm::vec4(corner, 1.0f);
    if (divide_by_w) {
      p.x /= p.w;
      p.y /= p.w;
      p.z /= p.w;
    }
    out.extend(glm::vec3(p));
  }
  return out;
}

Frustum::Frustum(const glm::mat4& m) {
  const glm::vec4 r0 = row(m, 0), r1 = row(m, 1), r2 = row(m, 2), r3 = row(m, 3);
  // Plane extraction in enum order k_left..k_far, for clip depth from -1 to 1: a point p with w =
  // 1 is inside when dot(plane, p) >= 0 for all six.
  m_planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
  for (FrustumPlane& plane : m_planes) {
    const float length = glm::length(glm::vec3(plane));
    // Normalising makes w a signed distance; a zero-length normal is left as it is rather than
    // divided by zero.
    if (length > 0.0f) plane /= length;
  }
}

// x in [0, width] maps to nx in [-1, 1] (x = width / 2 gives 0); y already runs upwards, so no
// flip is needed. The near and far points are unprojected and divided by w, and the direction is
// scaled to the far distance.
Ray screen_point_to_ray(float x, float y, float width, float height, const Camera& camera) {
  const float nx = x / width * 2.0f - 1.0f;
  const float ny = y / height * 2.0f - 1.0f;
  const glm::mat4 inverse = glm::inverse(camera.get_projection_matrix() * camera.get_view_matrix());
  glm::vec4 near_point = inverse * glm::vec4(nx, ny, -1.0f, 1.0f);
  glm::vec4 far_point = inverse * glm::vec4(nx, ny, 1.0f, 1.0f);
  near_point /= near_point.w;
  far_point /= far_point.w;
  Ray ray;
  ray.origin = glm::vec3(near_point);
  ray.direction = glm::normalize(glm::vec3(far_point) - glm::vec3(near_point)) * camera.get_far();
  return ray;
}

Ray transform_ray(const Ray& ray, const glm::mat4& matrix) {
  Ray out;
  out.origin = glm::vec3(matrix * glm::vec4(ray.origin, 1.0f));
  // w = 0 drops translation; a scale in the matrix still changes the ray's reach.
  out.direction = glm::vec3(matrix * glm::vec4(ray.direction, 0.0f));
  return out;
}

// The plane is dot(normal, p) = d. For example, origin y = 10 with direction (0, -20, 0) against
// the ground gives f = -20, t = 0.5 and a hit at y = 0; f = 0 means parallel.
bool ray_plane_intersection(const Ray& ray, const glm::vec3& normal, float d, glm::vec3& out) {
  const float f = glm::dot(normal, ray.direction);
  if (f == 0.0f) return false;
  const float t = (d - glm::dot(normal, ray.origin)) / f;
  if (t < 0.0f || t > 1.0f) return false;
  out = ray.origin + ray.direction * t;
  return true;
}

bool ray_ground_intersection(const Ray& ray, glm::vec3& out) {
  return ray_plane_intersection(ray, glm::vec3(0.0f, 1.0f, 0.0f), 0.0f, out);
}

// Slab test in the placement's axes (columns 0-2) about its origin (column 3). Origin (0, 0, -5)
// heading +z at a unit box of -1..1 gives t1 = 4 and t2 = 6, so the hit is at z = -1. tmin starts
// at 0, so an origin inside the box is itself the hit.
bool ray_hits_oriented_box(const Ray& ray, const float min[3], const float max[3], const glm::mat4& placement,
                           glm::vec3& out) {
  float tmin = 0.0f;
  float tmax = 1e7f;
  const glm::vec3 dir = glm::normalize(ray.direction);
  const glm::vec3 delta = glm::vec3(placement[3]) - ray.origin;
  for (int i = 0; i < 3; ++i) {
    const glm::vec3 axis = glm::vec3(placement[i]);
    const float e = glm::dot(axis, delta);
    const float f = glm::dot(axis, dir);
    if (std::fabs(f) > 0.001f) {
      float t1 = (e + min[i]) / f;
      float t2 = (e + max[i]) / f;
      if (t1 > t2) std::swap(t1, t2);
      if (t1 > tmin) tmin = t1;
      if (t2 < tmax) tmax = t2;
      if (tmax < tmin) return false;
    } else if (e + min[i] > 0.0f || e + max[i] < 0.0f) {
      return false;
    }
  }
  out = ray.origin + dir * tmin;
  return true;
}

}  // namespace vistra::pipeline
