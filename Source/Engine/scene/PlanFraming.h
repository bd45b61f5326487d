#pragma once
// Fitting cameras and the PDF page to the plan a scene shows: the top view
// over the whole plan, the orthographic light over it, and the plan's place
// and scale on the page.
#include <glm/vec2.hpp>

namespace vistra::pipeline {
class Camera;
}

namespace vistra::scene {

class SceneNode;

// Smallest and largest eye height of the plan view.
inline constexpr float k_min_camera_distance = 3.2f;
inline constexpr float k_max_camera_distance = 50.0f;

// Puts the camera straight above the walls and the furnishings near them,
// high enough to show them at its aspect, in plan view (orthographic, ratio
// 0). An empty plan gets the eye at (0, 3.2, 0). Returns the eye height.
float center_plan_camera(SceneNode* root, pipeline::Camera& camera);

// Turns the light 45 degrees down and 45 degrees round and gives it a cube
// of half-size a multiple of 5 around the plan (25 for an empty plan).
void fit_shadow_camera(SceneNode* root, pipeline::Camera& shadow);

// The plan point at the page centre and the points per metre: 30, less when
// the walls would not fit across the page. No walls: (0, 0) and 30.
struct PdfPlanMapping {
  glm::vec2 m_origin{0.0f};
  float m_scale = 30.0f;
};
PdfPlanMapping pdf_plan_mapping(SceneNode* root);

}  // namespace vistra::scene
