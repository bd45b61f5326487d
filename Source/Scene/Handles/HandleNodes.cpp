/*
 * Places and draws the selection handles around a target box: scale and move arrows, two rotation
 * rings and a move marker. Each node's prepare turns the target box, the owner matrix and the
 * current zoom into a handle matrix and a pick box. render then pushes a dummy with that matrix
 * onto the annotation queue, and pick tests a ray against what prepare stored. set_target must run
 * before prepare, and prepare before render and pick.
 */
#include "Scene/Handles/HandleNodes.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <memory>

#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Pipeline.h"
#include "Engine/pipeline/RayBox.h"
#include "Scene/Annotations/AnnotationQueue.h"
#include "Scene/Handles/HandleScaleService.h"

using vistra::pipeline::AABox;

namespace {

constexpr std::uint32_t k_handle_flags = vistra::scene::k_flag_visual | vistra::scene::k_flag_pickable;
const glm::vec3 k_up(0.0f, 1.0f, 0.0f);
const glm::vec3 k_x_axis(1.0f, 0.0f, 0.0f);

// Gives 0, the plan value, when there is no pipeline or no camera.
float perspective_ratio(const vistra::pipeline::Pipeline* pipeline) {
  const vistra::pipeline::Camera* camera = pipeline ? pipeline->get_camera() : nullptr;
  return camera ? camera->m_perspective_ratio : 0.0f;
}

AABox handle_box(int model) {
  AnnotationQueue* queue = AnnotationQueue::instance();
  return queue ? queue->handle_model_bounds(model) : AABox(glm::vec3(0.0f));
}

void queue_dummy(const glm::mat4& placement, int model) {
  if (AnnotationQueue* queue = AnnotationQueue::instance()) {
    // Handles go on the second annotation layer; with no queue, nothing is drawn.
    queue->push(std::make_unique<annotation::Dummy>(placement, model, annotation::k_second_layer));
  }
}

glm::mat4 turned(const glm::vec3& at, float degrees) {
  // Translates to at and then turns about +y, so the rotation happens around the handle's own
  // position.
  return glm::rotate(glm::translate(glm::mat4(1.0f), at), glm::radians(degrees), k_up);
}

}  // namespace

HHandleNode::HHandleNode(const char* name, Selection* selection, int pick_type)
    : SceneNode(name, k_handle_flags), m_pickable(selection, pick_type) {
  m_pickable.m_selector = this;
}

// --- arrows -----------------------------------------------------------------------

HArrowDummyNode::HArrowDummyNode(Selection* selection, int pick_type)
    : HHandleNode("HArrowDummyNode", selection, pick_type) {}

void HArrowDummyNode::set_target(const AABox& box, const glm::mat4& owner, const glm::vec3& scale) {
  m_target_box = box;
  m_owner_matrix = owner;
  // A zero scale component maps to 1 to avoid dividing by zero: scale (2, 1, 0) gives (0.5, 1, 1).
  // Offsets multiplied by these come out at full size once an owner matrix carrying that scale is
  // applied.
  for (int i = 0; i < 3; ++i) m_inverse_scale[i] = scale[i] != 0.0f ? 1.0f / scale[i] : 1.0f;
}

void HArrowDummyNode::prepare(vistra::hal::Renderer*, vistra::pipeline::Pipeline* pipeline) {
  using namespace vistra::scene;
  const int type = m_pickable.m_pick_type;
  const float ratio = perspective_ratio(pipeline);
  // In full 3D the arrows keep their model size; elsewhere they grow with
  // the zoom so that they stay the same size on screen.
  const float q = ratio == 1.0f ? 0.0f : HandleScaleService::zoom_factor();
  const float m = 4.0f * q + 1.0f;
  const float g = 0.7f * q;
  // A type outside both ranges keeps the model index from the previous call.
  if (type >= k_pick_scale_x && type <= k_pick_scale_minus_z) m_model_index = annotation::k_handle_arrow_scale;
  if (type >= k_pick_move_handle && type <= k_pick_wall_arrow) m_model_index = annotation::k_handle_arrow_move;
  m_handle_box = handle_box(m_model_index);
  const glm::vec3 e = m_handle_box.get_size();
  const glm::vec3& lo = m_target_box.min;
  const glm::vec3& hi = m_target_box.max;
  const glm::vec3 c = m_target_box.get_center();
  const glm::vec3& inv = m_inverse_scale;
  const float half_pi = glm::half_pi<float>();

  glm::vec3 local(0.0f);
  glm::mat4 turn(1.0f);
  float s = 1.0f;
  switch (type) {
    // Positions are in the target box's frame, before the owner matrix. Arrows on the x and z
    // faces sit past the face by the arrow's length plus the gap, and the two height arrows sit
    // just above or below the box, without the gap.
    case k_pick_scale_x:
      local = {hi.x + inv.x * (g + e.x), c.y, c.z};
      turn = glm::rotate(turn, -half_pi, k_up);
      s = m;
      break;
    case k_pick_scale_y:
      local = {c.x, c.y, lo.z - inv.z * (g + e.z)};
      s = m;
      break;
    case k_pick_scale_z:
      local = {c.x, hi.y + inv.y * e.z, c.z};
      turn = glm::rotate(turn, half_pi, k_x_axis);
      break;
    case k_pick_scale_minus_x:
      local = {lo.x - inv.x * (g + e.x), c.y, c.z};
      turn = glm::rotate(turn, half_pi, k_up);
      s = m;
      break;
    case k_pick_scale_minus_y:
      local = {c.x, c.y, hi.z + inv.z * (g + e.z)};
      turn = glm::rotate(turn, glm::pi<float>(), k_up);
      s = m;
      break;
    case k_pick_scale_minus_z:
      local = {c.x, lo.y - inv.y * e.z, c.z};
      turn = glm::rotate(turn, -half_pi, k_x_axis);
      break;
    // Move handles sit half an arrow length plus 0.1 above or below the box, with no zoom scaling.
    case k_pick_move_handle:
      local = {c.x, hi.y + inv.y * (e.z / 2.0f + 0.1f), c.z};
      turn = glm::rotate(turn, half_pi, k_x_axis);
      break;
    case k_pick_move_handle2:
      local = {c.x, lo.y - inv.y * (e.z / 2.0f + 0.1f), c.z};
      turn = glm::rotate(turn, -half_pi, k_x_axis);
      break;
    case k_pick_wall_arrow:
      local = {c.x, hi.y, c.z - (hi.z + m * e.z / 2.0f + 0.1f)};
      s = m;
      break;
    default:
      break;
  }
  const glm::vec3 at(m_owner_matrix * glm::vec4(local, 1.0f));
  // Translate to the world point, turn by m_angle about y, apply this case's turn, then scale
  // uniformly by s.
  m_handle_matrix = glm::scale(turned(at, m_angle) * turn, glm::vec3(s));
  // The pick box is the axis-aligned bound of the transformed model box, so a turned arrow picks
  // over a somewhat larger area than it covers.
  m_pickable.m_box = m_handle_box.transform(m_handle_matrix, false);
}

void HArrowDummyNode::render(vistra::pipeline::Pipeline* pipeline) {
  using namespace vistra::scene;
  if (m_hidden) return;
  const int type = m_pickable.m_pick_type;
  const float ratio = perspective_ratio(pipeline);
  // Wall arrows only in plan view and transitions; no height arrows in plan view.
  if (ratio != 0.0f && type == k_pick_wall_arrow && ratio == 1.0f) return;
  if (ratio == 0.0f && (type == k_pick_scale_z || type == k_pick_scale_minus_z)) return;
  queue_dummy(m_handle_matrix, m_model_index);
}

bool HArrowDummyNode::pick(const vistra::pipeline::Ray& ray, glm::vec3& point, glm::vec3&, bool) {
  if (m_hidden) return false;
  glm::vec3 entry(0.0f);
  // Only the entry point is reported; the normal output is left untouched.
  if (!vistra::pipeline::ray_hits_box(ray, m_pickable.m_box, entry)) return false;
  point = entry;
  return true;
}

// --- rotation rings -----------------------------------------------------------------

HRotationDummyNode::HRotationDummyNode(Selection* selection, int ring_index)
    : HHandleNode("HRotationDummyNode", selection, vistra::scene::k_pick_rotation_handle), m_ring_index(ring_index) {}

void HRotationDummyNode::set_target(const AABox& box, const glm::mat4& owner) {
  m_target_box = box;
  m_owner_matrix = owner;
}

void HRotationDummyNode::prepare(vistra::hal::Renderer*, vistra::pipeline::Pipeline* pipeline) {
  const auto corners = m_target_box.get_corners();
  // The two rings take different corners of the target box and angles half a turn apart (π/4 and
  // 5π/4).
  const glm::vec3& corner = corners[m_ring_index == 0 ? 7 : 5];
  const glm::vec3 local(corner.x, (m_target_box.min.y + m_target_box.max.y) / 2.0f, corner.z);
  const float ring_angle = m_ring_index == 0 ? glm::quarter_pi<float>() : 5.0f * glm::quarter_pi<float>();
  const float s = perspective_ratio(pipeline) == 1.0f ? 1.0f : 4.0f * HandleScaleService::zoom_factor() + 1.0f;
  m_handle_scale = glm::vec3(s);
  const glm::vec3 at(m_owner_matrix * glm::vec4(local, 1.0f));
  // The unscaled ring frame is kept for pick, which applies the scale to the box instead.
  m_ring_matrix = glm::rotate(turned(at, m_angle), ring_angle, k_up);
  m_handle_matrix = glm::scale(m_ring_matrix, m_handle_scale);
  m_pickable.m_box = handle_box(annotation::k_handle_rotate).transform(m_handle_matrix, false);
}

void HRotationDummyNode::render(vistra::pipeline::Pipeline*) {
  queue_dummy(m_handle_matrix, annotation::k_handle_rotate);
}

bool HRotationDummyNode::pick(const vistra::pipeline::Ray& ray, glm::vec3& point, glm::vec3&, bool) {
  const AABox box = handle_box(annotation::k_handle_rotate);
  // Testing the scaled model box inside the ring frame follows the ring's turn, unlike the
  // axis-aligned m_pickable.m_box.
  const glm::vec3 lo = box.min * m_handle_scale;
  const glm::vec3 hi = box.max * m_handle_scale;
  const float min[3] = {lo.x, lo.y, lo.z};
  const float max[3] = {hi.x, hi.y, hi.z};
  return vistra::pipeline::ray_hits_oriented_box(ray, min, max, m_ring_matrix, point);
}

// --- move markers -------------------------------------------------------------------

HMoveDummyNode::HMoveDummyNode(Selection* selection, int pick_type)
    : HHandleNode("HMoveDummyNode", selection, pick_type) {}

void HMoveDummyNode::set_target(const AABox& box, const glm::mat4& owner) {
  m_target_box = box;
  m_owner_matrix = owner;
}

void HMoveDummyNode::prepare(vistra::hal::Renderer*, vistra::pipeline::Pipeline* pipeline) {
  m_model_index = annotation::k_handle_move;
  // Hidden, it is neither drawn nor picked: placed again once shown, before
  // it is drawn.
  if (!m_visible) return;
  const AABox placed = m_target_box.transform(m_owner_matrix, false);
  const glm::vec3 centre = placed.get_center();
  // Unlike the arrows, the marker is placed in world space: centred on the owner-transformed box,
  // 0.1 above its top, at half the zoom scale. With q = 0.5 the scale is 0.5 × 3 = 1.5.
  const glm::vec3 at(centre.x, placed.max.y + 0.1f, centre.z);
  const float s = perspective_ratio(pipeline) == 1.0f ? 1.0f : 4.0f * HandleScaleService::zoom_factor() + 1.0f;
  m_handle_matrix = glm::scale(glm::translate(glm::mat4(1.0f), at), glm::vec3(0.5f * s));
  m_pickable.m_box = handle_box(m_model_index).transform(m_handle_matrix, false);
}

void HMoveDummyNode::render(vistra::pipeline::Pipeline*) {
  if (m_visible) queue_dummy(m_handle_matrix, m_model_index);
}

// Reports a hit whenever the marker is visible, without testing the ray or writing the point.
bool HMoveDummyNode::pick(const vistra::pipeline::Ray&, glm::vec3&, glm::vec3&, bool) { return m_visible; }
