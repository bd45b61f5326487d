#pragma once
// One view of a scene: eye position and orientation, and three projections
// at once (perspective, orthographic, and their blend during a plan/3D
// transition).
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "Engine/pipeline/Geometry.h"

namespace vistra::pipeline {

class Camera {
 public:
  enum ProjectionType : int { k_perspective = 1, k_orthographic = 2, k_blended = 3 };

  Camera();
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  void set_position(const glm::vec3& position);
  const glm::vec3& get_position() const { return m_position; }
  void set_orientation(const glm::quat& orientation);
  const glm::quat& get_orientation() const { return m_orientation; }
  void set_rotation_angles(const glm::vec3& angles) { m_rotation_angles = angles; }
  const glm::vec3& get_rotation_angles() const { return m_rotation_angles; }
  void set_fov(float degrees);
  float get_fov() const { return m_fov; }
  float get_near() const { return m_near; }
  float get_far() const { return m_far; }
  void set_aspect(float aspect);
  float get_aspect() const { return m_aspect; }
  void set_projection_type(int type);
  int get_projection_type() const { return m_projection_type; }

  void blend_projection(float ratio);
  void set_ortho_box(float left, float right, float bottom, float top, float near_plane, float far_plane);
  void look_at(const glm::vec3& target);

  const glm::mat4& get_view_matrix() const { return m_view_matrix; }
  const glm::mat4& get_projection_matrix() const;
  glm::mat4 get_view_projection_matrix() const { return get_projection_matrix() * m_view_matrix; }
  glm::vec3 get_direction() const { return m_orientation * glm::vec3(0.0f, 0.0f, -1.0f); }
  // A vector given in eye space (x right, y up, -z forward) in world space.
  glm::vec3 rotate_by_view(const glm::vec3& v) const;
  const Frustum& get_frustum() const { return m_frustum; }

  void update_view();
  void update_projection();

 private:
  glm::vec3 m_position{0.0f};
  glm::quat m_orientation{1.0f, 0.0f, 0.0f, 0.0f};  // w, x, y, z: identity
  glm::vec3 m_rotation_angles{0.0f};
  float m_fov = 60.0f;
  float m_near = 0.1f;
  float m_far = 1000.0f;
  float m_aspect = 1.0f;
  glm::mat4 m_view_matrix{1.0f};
  int m_projection_type = k_perspective;
  glm::mat4 m_projection{1.0f};
  glm::mat4 m_perspective{1.0f};
  glm::mat4 m_orthographic{1.0f};

 public:
  // Written by the camera controller and the view controller, never by the
  // camera: 0 plan view, 1 perspective, in between during a transition.
  float m_perspective_ratio = 0.0f;
  bool m_in_transition = false;

 private:
  Frustum m_frustum;
};

}  // namespace vistra::pipeline
