/*
 * Keeps a camera's view matrix, frustum and its perspective and orthographic projections up to
 * date from its position, orientation, field of view and aspect. Each setter recomputes only the
 * matrices that depend on what it changed. blend_projection moves the camera between plan and 3D
 * by interpolating the two projections element by element. get_projection_matrix picks which of
 * the three matrices is in force from the projection type.
 */
#include "Engine/pipeline/Camera.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include <cmath>

namespace vistra::pipeline {

Camera::Camera() {
  update_view();
  update_projection();
}

void Camera::set_position(const glm::vec3& position) {
  m_position = position;
  update_view();
  // The orthographic box is sized by eye height, so only a type with the orthographic bit (2 or 3)
  // needs it redone after a move.
  if (m_projection_type & k_orthographic) update_projection();
}

void Camera::set_orientation(const glm::quat& orientation) {
  m_orientation = orientation;
  update_view();
}

void Camera::set_fov(float degrees) {
  m_fov = degrees;
  update_projection();
}

void Camera::set_aspect(float aspect) {
  m_aspect = aspect;
  update_projection();
}

void Camera::set_projection_type(int type) {
  m_projection_type = type;
  update_projection();
}

void Camera::update_view() {
  const glm::mat4 translation = glm::translate(glm::mat4(1.0f), m_position);
  const glm::mat4 rotation = glm::mat4_cast(m_orientation);
  // The inverse of the eye's own placement (rotation, then translation) maps world space into eye
  // space.
  m_view_matrix = glm::inverse(translation * rotation);
  m_frustum = Frustum(m_projection * m_view_matrix);
}

void Camera::update_projection() {
  if (m_projection_type & k_orthographic) {
    // The plan view shows a floor area as tall as the eye is high. At height
    // zero (or a zero aspect) the box is empty: keep the last good matrix.
    const float h = m_position.y;
    // Eye height 10 with aspect 1.5 gives a box from -7.5 to 7.5 across and -5 to 5 down.
    const float w = h * m_aspect;
    if (h != 0.0f && w != 0.0f && std::isfinite(h) && std::isfinite(w)) {
      m_orthographic = glm::ortho(-w / 2.0f, w / 2.0f, -h / 2.0f, h / 2.0f, m_near, m_far);
    }
  }
  if (m_projection_type & k_perspective) {
    // A zero or undefined aspect (an empty viewport) has no perspective.
    if (m_aspect != 0.0f && std::isfinite(m_aspect)) {
      m_perspective = glm::perspectiveRH(glm::radians(m_fov), m_aspect, m_near, m_far);
    }
  }
  m_frustum = Frustum(m_projection * m_view_matrix);
}

void Camera::blend_projection(float ratio) {
  if (ratio >= 1.0f) {
    m_projection_type = k_perspective;
    update_projection();
    return;
  }
  if (ratio <= 0.0f) {
    m_projection_type = k_orthographic;
    update_projection();
    return;
  }
  // k_blended (3) has both bits set, so update_projection refreshes both matrices before they are
  // mixed.
  m_projection_type = k_blended;
  update_projection();
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      // Linear per element: at ratio 0.25 each entry is the orthographic one plus a quarter of its
      // difference from the perspective one.
      m_projection[c][r] = m_orthographic[c][r] + (m_perspective[c][r] - m_orthographic[c][r]) * ratio;
    }
  }
}

void Camera::set_ortho_box(float left, float right, float bottom, float top, float near_plane, float far_plane) {
  m_orthographic = glm::ortho(left, right, bottom, top, near_plane, far_plane);
}

void Camera::look_at(const glm::vec3& target) {
  m_view_matrix = glm::lookAt(m_position, target, glm::vec3(0.0f, 1.0f, 0.0f));
  // The orientation is recovered from the new view; the position is left as it was.
  m_orientation = glm::quat_cast(glm::mat3(glm::inverse(m_view_matrix)));
}

const glm::mat4& Camera::get_projection_matrix() const {
  if (m_projection_type == k_perspective) return m_perspective;
  if (m_projection_type == k_orthographic) return m_orthographic;
  // Only k_blended, or any type other than 1 and 2, uses the mixed matrix.
  return m_projection;
}

glm::vec3 Camera::rotate_by_view(const glm::vec3& v) const {
  const glm::vec3 row0(m_view_matrix[0][0], m_view_matrix[1][0], m_view_matrix[2][0]);
  const glm::vec3 row1(m_view_matrix[0][1], m_view_matrix[1][1], m_view_matrix[2][1]);
  const glm::vec3 row2(m_view_matrix[0][2], m_view_matrix[1][2], m_view_matrix[2][2]);
  // The rows of the view's rotation are the columns of the eye's rotation, so this rotates v into
  // world space: (0, 0, -1) gives the same vector as get_direction().
  return v.x * row0 + v.y * row1 + v.z * row2;
}

}  // namespace vistra::pipeline
