#include "Engine/scene/PlanFraming.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Geometry.h"
#include "Engine/scene/SceneBounds.h"

namespace vistra::scene {
namespace {

// Margin added to the eye height over the plan.
constexpr float k_view_margin = 2.5f;
// How far around the walls furnishings still count, in half-diagonals.
constexpr float k_camera_reach = 1.5f;
constexpr float k_shadow_reach = 5.5f;
constexpr float k_empty_shadow_half_size = 25.0f;
constexpr float k_shadow_padding = 1.1f;
constexpr float k_shadow_step = 5.0f;

constexpr float k_pdf_points_per_metre = 30.0f;
constexpr float k_pdf_plan_width = 590.0f;
constexpr float k_pdf_plan_height = 650.0f;

struct WallExtent {
  pipeline::AABox box;
  int count = 0;
  glm::vec3 centre{0.0f};
  float radius = -1.0f;  // no limit
};

// The walls' box, and the reach around its centre within which furnishings
// are framed with them.
WallExtent wall_extent(SceneNode* root, float reach) {
  WallExtent walls;
  walls.count = compute_bounds(root, walls.box, k_bounds_walls_only, glm::vec3(0.0f), -1.0f);
  if (walls.count > 0) {
    walls.centre = walls.box.get_center();
    walls.radius = reach * glm::length(walls.box.get_size() * 0.5f);
  }
  return walls;
}

}  // namespace

float center_plan_camera(SceneNode* root, pipeline::Camera& camera) {
  const WallExtent walls = wall_extent(root, k_camera_reach);
  pipeline::AABox plan;
  const int count = compute_bounds(root, plan, 0, walls.centre, walls.radius);

  float distance = k_min_camera_distance;
  glm::vec3 eye(0.0f, k_min_camera_distance, 0.0f);
  if (count > 0) {
    const glm::vec3 size = plan.get_size();
    const float aspect = camera.get_aspect();
    // The plan is wider than the view (aspect <= width / depth): fit its width.
    distance = aspect * size.z <= size.x ? size.x / aspect : size.z;
    distance += k_view_margin;
    distance = std::isnan(distance) ? k_min_camera_distance
                                    : std::clamp(distance, k_min_camera_distance, k_max_camera_distance);
    const glm::vec3 centre = plan.get_center();
    eye = glm::vec3(centre.x, distance, centre.z);
  }
  camera.set_orientation(glm::quat(glm::vec3(-glm::half_pi<float>(), 0.0f, 0.0f)));
  camera.set_position(eye);
  camera.set_projection_type(pipeline::Camera::k_orthographic);
  camera.m_perspective_ratio = 0.0f;
  camera.m_in_transition = false;
  return distance;
}

void fit_shadow_camera(SceneNode* root, pipeline::Camera& shadow) {
  const WallExtent walls = wall_extent(root, k_shadow_reach);
  pipeline::AABox plan;
  const int count = compute_bounds(root, plan, 0, walls.centre, walls.radius);

  shadow.set_orientation(glm::quat(glm::vec3(-glm::quarter_pi<float>(), -glm::quarter_pi<float>(), 0.0f)));
  shadow.set_position(glm::vec3(0.0f));
  if (count <= 0) {
    const float half = k_empty_shadow_half_size;
    shadow.set_ortho_box(-half, half, -half, half, -half, half);
    return;
  }
  // The box fits the plan where it stands, not around the origin, so that
  // the map's texels are spent on the plan: the padded box, each side taken
  // to the next multiple of 5 beyond it, so that small edits leave the box
  // (and so the map) as it was.
  pipeline::AABox light;
  compute_light_space_bounds(root, light, shadow.get_view_matrix(), walls.centre, walls.radius);
  const glm::vec3 centre = (light.min + light.max) * 0.5f;
  const glm::vec3 half = (light.max - light.min) * 0.5f * k_shadow_padding;
  glm::vec3 lo(0.0f), hi(0.0f);
  for (int i = 0; i < 3; ++i) {
    lo[i] = std::ceil((centre[i] - half[i]) / k_shadow_step) * k_shadow_step - k_shadow_step;
    hi[i] = std::floor((centre[i] + half[i]) / k_shadow_step) * k_shadow_step + k_shadow_step;
  }
  // Near and far are measured along the light's view direction, -z.
  shadow.set_ortho_box(lo.x, hi.x, lo.y, hi.y, -hi.z, -lo.z);
}

PdfPlanMapping pdf_plan_mapping(SceneNode* root) {
  PdfPlanMapping mapping;
  pipeline::AABox walls;
  if (compute_bounds(root, walls, k_bounds_walls_only, glm::vec3(0.0f), -1.0f) <= 0) return mapping;
  const glm::vec3 centre = walls.get_center();
  const glm::vec3 size = walls.get_size();
  mapping.m_origin = glm::vec2(centre.x, centre.z);
  // Shrink only: a small plan keeps 30 points per metre.
  const float extent = std::max(size.x, size.z) * k_pdf_points_per_metre;
  const float room = size.x >= size.z ? k_pdf_plan_width : k_pdf_plan_height;
  if (extent > room) mapping.m_scale = k_pdf_points_per_metre * (room / extent);
  return mapping;
}

}  // namespace vistra::scene
