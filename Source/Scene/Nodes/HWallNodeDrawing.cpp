// The wall's visual side: keeping its meshes in step with the view and the
// selection, what it submits in each pass, the annotations it queues over
// the plan and its drawing in the PDF plan.
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

#include "Engine/hal/Renderer.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Pipeline.h"
#include "Engine/pipeline/Texture.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/HWall.h"
#include "Model/Units/UnitSystem.h"
#include "Scene/Annotations/AnnotationQueue.h"
#include "Scene/Appearance/Techniques.h"
#include "Scene/Handles/HandleNodes.h"
#include "Scene/Nodes/HFurnitureNode.h"
#include "Scene/Nodes/HPointNode.h"
#include "Scene/Nodes/HWallNodeLooks.h"
#include "Scene/Nodes/HWallNode.h"
#include "Scene/PdfDrawing.h"

using namespace vistra;
using pipeline::Material;

namespace {

constexpr float k_min_length = 0.05f;
constexpr std::uint16_t k_band_layer = 10;
constexpr float k_shadow_lift = 0.05f;
constexpr float k_line_lift = 0.02f;
constexpr float k_outline_lift = 0.01f;
constexpr float k_degrees = 57.29578f;
const glm::vec3 k_up(0.0f, 1.0f, 0.0f);

float plan_ratio_of(const pipeline::Pipeline* pipe) {
  const pipeline::Camera* camera = pipe ? pipe->get_camera() : nullptr;
  return std::clamp(1.0f - (camera ? camera->m_perspective_ratio : 1.0f), 0.0f, 1.0f);
}

float perspective_of(const pipeline::Pipeline* pipe) {
  const pipeline::Camera* camera = pipe ? pipe->get_camera() : nullptr;
  return camera ? camera->m_perspective_ratio : 0.0f;
}

// The angle of a page direction from +x, in degrees.
float label_angle(const glm::vec2& d) {
  const float length = glm::length(d);
  if (length <= 0.0f) return 0.0f;
  const glm::vec2 u = d / length;
  const float angle = std::acos(std::clamp(u.x, -1.0f, 1.0f));
  const glm::vec2 turned(std::cos(angle), std::sin(angle));
  const bool same = std::fabs(turned.x - u.x) <= 1e-4f && std::fabs(turned.y - u.y) <= 1e-4f;
  return (same ? angle : -angle) * k_degrees;
}

glm::mat4 band_world(float height) { return glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, height, 0.0f)); }

}  // namespace

// --- prepare and release ---------------------------------------------------------------

void HWallNode::rebuild_for_ratio() {
  // Leaving the 3D look: the bands, unless they were kept from before.
  if (m_built_plan_ratio == 0.0f) {
    if (!m_halo_mesh) build_halo();
    if (!m_shadow_mesh) build_shadow();
  }
  if (!look_follows_ratio()) {
    // Without holes both looks are the same triangles: only picking
    // changes, and nothing drawn from the scene (the shadow map) is stale.
    update_selector();
    m_built_plan_ratio = m_plan_ratio;
    return;
  }
  if (m_built_plan_ratio == 1.0f) {
    // Leaving the plan view: the 3D holes again.
    m_built_plan_ratio = m_plan_ratio;
    const float ratio = m_plan_ratio;
    m_plan_ratio = 0.0f;
    build_mesh();
    m_plan_ratio = ratio;
    on_selection_state(m_state);
  } else if (m_plan_ratio == 1.0f) {
    build_mesh();
    on_selection_state(m_state);
  }
  m_built_plan_ratio = m_plan_ratio;
}

bool HWallNode::shadow_rebuild_due() const {
  if (m_render_kind != pipeline::k_render_shadow) return false;
  if (!m_model) return m_dirty;
  // The map is cast from the 3D look: cast from the plan look's holes, it
  // would be cast again once the main view rebuilt the wall on sight.
  return !m_dirty && m_built_plan_ratio == 1.0f && look_follows_ratio();
}

void HWallNode::prepare(hal::Renderer* renderer, pipeline::Pipeline* pipe) {
  if (!renderer) return;
  if (!m_renderer) {
    m_renderer = renderer;
    hold_looks();
    register_techniques(pipe, renderer);
    m_model_selector.set_material_overrides(&m_part_materials);
    add_child(m_front_point.get());
    add_child(m_back_point.get());
    m_dirty = true;
  }
  // The shadow pass runs with a perspective camera before the main view: it
  // draws the model as it is and leaves rebuilding to the main view, so a
  // changed wall is built once a frame, for the view that shows it. A wall
  // never built yet, or built in the plan look with holes cut otherwise in
  // 3D, is built here in the 3D look the map is cast for: built later, as
  // it came into view, it would make the map be cast again.
  const bool shadow = m_render_kind == pipeline::k_render_shadow || m_render_kind == pipeline::k_render_shadow2;
  if (shadow && !shadow_rebuild_due()) return;
  m_plan_ratio = plan_ratio_of(pipe);
  if (!m_dirty && m_plan_ratio != m_built_plan_ratio) rebuild_for_ratio();
  if (m_dirty) {
    build_mesh();
    on_selection_state(m_state);
    if (m_plan_ratio == 1.0f) {
      build_halo();
      build_shadow();
    } else {
      // Built again on the way back to the plan view, from this geometry.
      m_halo_mesh.reset();
      m_shadow_mesh.reset();
    }
    m_built_plan_ratio = m_plan_ratio;
    m_dirty = false;
  }
  if (shadow) return;
  if (m_render_kind != pipeline::k_render_main) make_preview_parts();
}

bool HWallNode::rebuild_due(const pipeline::Pipeline* pipe) const {
  if (m_dirty || !m_model) return true;
  const float ratio = plan_ratio_of(pipe);
  return ratio != m_built_plan_ratio && (ratio == 1.0f || m_built_plan_ratio == 1.0f) && look_follows_ratio();
}

bool HWallNode::look_follows_ratio() const {
  // Openings are cut one way in the plan and another in 3D.
  return m_preview_opening || (m_wall && !m_wall->openings().empty());
}

void HWallNode::make_preview_parts() {
  Looks& shared = looks();
  if (m_state == 0) {
    if (m_render_kind != pipeline::k_render_template) return;
    m_preview_parts = m_part_materials;
    for (auto& [name, material] : m_preview_parts) {
      material.set_texture(0, shared.m_textures[6]);
      material.set_texture(1, shared.m_textures[6]);
      material.set_diffuse_colour(shared.m_colours[0]);
    }
    return;
  }
  m_preview_parts = m_part_materials;
  for (auto& [name, material] : m_preview_parts) {
    material.set_diffuse_colour(shared.m_colours[0]);
    if (m_render_kind == pipeline::k_render_preview_2d) {
      material.set_texture(0, shared.m_textures[6]);
      material.set_texture(1, shared.m_textures[6]);
    } else {
      material.set_texture(1, shared.m_textures[0]);
    }
  }
}

void HWallNode::release(hal::Renderer*) {
  if (!m_renderer) return;
  // What the user painted is kept by name and painted again at the next
  // prepare, on whichever renderer that is.
  m_pending_materials = materials();
  m_pending_revision = fresh_materials_revision();
  drop_textures(m_part_materials);
  m_preview_parts.clear();
  drop_meshes();
  drop_looks();
  m_renderer = nullptr;
  m_dirty = true;
}

bool HWallNode::drop_meshes() {
  if (!m_model && !m_halo_mesh && !m_shadow_mesh) return false;
  m_model_selector.set_model(nullptr);
  // The triangles are gone: the node picks itself until it is rebuilt.
  if (m_pickable.m_selector == &m_model_selector) m_pickable.m_selector = this;
  HNodeBatches::walls().forget(*this);
  m_model.reset();
  m_geometry.reset();
  m_halo_mesh.reset();
  m_shadow_mesh.reset();
  m_halo_vertices.clear();
  m_shadow_vertices.clear();
  m_dirty = true;
  return true;
}

// --- render -------------------------------------------------------------------------------

void HWallNode::show_point_handles(bool visible) {
  // The view a person touches decides: a thumbnail pass takes a look of its
  // own, and markers it hid would not be picked until the next frame.
  if (m_render_kind != pipeline::k_render_main) return;
  if (m_handles_shown == static_cast<int>(visible)) return;
  m_handles_shown = visible ? 1 : 0;
  for (HPointNode* point : {m_front_point.get(), m_back_point.get()}) {
    if (HMoveDummyNode* handle = point->move_handle()) handle->set_visible(visible);
  }
}

void HWallNode::submit_band(pipeline::Pipeline& pipe, pipeline::Mesh& mesh, float height, Material& material) {
  submit_strip(pipe, mesh, band_world(height), k_band_layer, material,
               technique_appearance(pipe, TechniqueId::gradient_blend), &m_bounds);
}

void HWallNode::render(pipeline::Pipeline* pipe) {
  if (!pipe || m_render_kind == pipeline::k_render_shadow2) return;
  if (m_render_kind == pipeline::k_render_shadow) {
    if (m_hidden || !m_model) return;
    ModelSubmission shadow;
    shadow.m_box = &m_bounds;
    shadow.m_overrides = &m_part_materials;
    shadow.m_forced = pipe->get_appearances().get_appearance(pipeline::k_appearance_shadow_cast);
    submit_model(*pipe, *m_model, shadow);
    return;
  }
  const float perspective = perspective_of(pipe);
  if (m_hidden || m_length < k_min_length) {
    queue_annotations(*pipe, false);
    return;
  }
  bool batched = false;
  if (m_model) {
    show_point_handles(m_state == Selection::kSelected && perspective == 0.0f);
    batched = m_render_kind == pipeline::k_render_main && HNodeBatches::walls().render(*this, *pipe);
    if (!batched) {
      ModelSubmission body = body_submission(*pipe, m_render_kind);
      // Seen from straight above, the faces standing along the wall draw
      // nothing: the top alone does.
      if (m_render_kind == pipeline::k_render_main && seen_from_straight_above(*pipe)) body.m_seen_from_above = m_geometry.get();
      submit_model(*pipe, *m_model, body);
    }
  }
  queue_annotations(*pipe, m_model != nullptr);
  // The batches draw the bands of a still wall with its model.
  if (batched) return;
  Looks& shared = looks();
  if (m_shadow_mesh) submit_band(*pipe, *m_shadow_mesh, k_shadow_lift, shared.m_shadow_material);
  if (m_halo_mesh) {
    Material& halo = shared.m_state_materials[m_render_kind == pipeline::k_render_main ? std::clamp(m_state, 0, 6) : 0];
    submit_band(*pipe, *m_halo_mesh, m_height + k_outline_lift, halo);
  }
}

ModelSubmission HWallNode::body_submission(const pipeline::Pipeline& pipe, int kind) {
  const bool own = kind == pipeline::k_render_main ||
                   ((kind == pipeline::k_render_preview_2d || kind == pipeline::k_render_preview_3d) && m_state == 0);
  ModelSubmission body;
  body.m_box = &m_bounds;
  body.m_overrides = own ? &m_part_materials : &m_preview_parts;
  body.m_blend = true;
  const bool shadows = perspective_of(&pipe) != 0.0f && pipe.get_shadows_enabled() &&
                       !(kind == pipeline::k_render_template && m_state == 0);
  body.m_shadows = shadows ? ShadowVariant::one_map : ShadowVariant::none;
  return body;
}

bool HWallNode::batch_pieces(pipeline::Pipeline& pipe, std::vector<BatchPiece>& out) {
  if (m_state != 0 || m_hidden || !m_model || !m_model->get_mesh() || !m_geometry ||
      !(get_flags() & scene::k_flag_visual) || rebuild_due(&pipe))
    return false;
  // Asked for the main view, whichever pass the node was last drawn in.
  append_model_pieces(out, *m_model, *m_geometry, body_submission(pipe, pipeline::k_render_main));
  Looks& shared = looks();
  pipeline::Appearance* gradient = technique_appearance(pipe, TechniqueId::gradient_blend);
  if (m_shadow_mesh) {
    append_strip_piece(out, *m_shadow_mesh, m_shadow_vertices, band_world(k_shadow_lift), k_band_layer,
                       shared.m_shadow_material, gradient);
  }
  if (m_halo_mesh) {
    append_strip_piece(out, *m_halo_mesh, m_halo_vertices, band_world(m_height + k_outline_lift), k_band_layer,
                       shared.m_state_materials[0], gradient);
  }
  return true;
}

void HWallNode::queue_annotations(pipeline::Pipeline& pipe, bool has_model) {
  AnnotationQueue* queue = AnnotationQueue::instance();
  const float h = m_height + k_line_lift;
  if (m_hidden) {
    if (queue) {
      annotation::Line line(glm::vec3(m_front.x, h, m_front.z), glm::vec3(m_back.x, h, m_back.z),
                            annotation::Line::k_dashed, annotation::k_black, k_up, annotation::k_scene_layer, 0.01f);
      line.m_texture_repeat = 5.0f;
      queue->push_line(line);
    }
    show_point_handles(m_state == Selection::kSelected && perspective_of(&pipe) == 0.0f);
    return;
  }
  if (m_length < k_min_length) {
    show_point_handles(false);
    return;
  }
  if (!queue) return;
  (void)has_model;
  // Dimension lines: a free-standing wall shows them whenever the switch is
  // on; a wall of a room only while it is being worked on.
  const bool free_standing = !m_wall || m_wall->room_set().empty();
  bool dimensions = false;
  int style = 0;
  if (free_standing && queue->cotations_visible()) {
    dimensions = true;
    style = m_render_kind == pipeline::k_render_main && m_state == Selection::kSelected ? 1 : 0;
  } else {
    dimensions = m_render_kind == pipeline::k_render_main &&
                 (m_state == Selection::kSelected || m_state == Selection::kWallEdit || m_state == 5);
    style = m_state == Selection::kSelected ? 1 : 0;
  }
  if (m_length > 0.0f && dimensions) {
    auto dimension = [&](const glm::vec3& from, const glm::vec3& to) {
      const glm::vec3 a(from.x, h, from.z), b(to.x, h, to.z);
      push_edge_cotation(*queue, a, b, style);
    };
    dimension(m_face_a_end, m_face_a_start);
    dimension(m_face_b_end, m_face_b_start);
    for (const auto* points : {&m_front_cap_points, &m_back_cap_points}) {
      for (std::size_t k = 0; k + 1 < points->size(); k += 2) dimension((*points)[k + 1], (*points)[k]);
    }
  }
  // The outline, just above the top.
  const float top = m_height + k_outline_lift;
  auto outline = [&](const glm::vec3& from, const glm::vec3& to) {
    queue->push_line(annotation::Line(glm::vec3(from.x, top, from.z), glm::vec3(to.x, top, to.z),
                                      annotation::Line::k_solid, annotation::k_black, k_up, annotation::k_scene_layer,
                                      0.005f));
  };
  outline(m_face_a_start, m_face_a_end);
  outline(m_face_b_start, m_face_b_end);
  for (const auto* points : {&m_front_cap_points, &m_back_cap_points}) {
    for (std::size_t k = 0; k + 1 < points->size(); k += 2) outline((*points)[k], (*points)[k + 1]);
  }
}

// --- PDF -----------------------------------------------------------------------------------

void HWallNode::draw_pdf(bool debug) {
  const glm::vec4 black(0, 0, 0, 1), grey(0, 0, 0, 0.5f);
  auto ground = [](const glm::vec3& p) { return glm::vec2(p.x, p.z); };
  if (m_hidden) {
    pdf_draw_plan_line(ground(m_back), ground(m_front), grey, false, 0.4f);
    return;
  }
  pdf_fill_plan_polygon({ground(m_face_a_start), ground(m_face_a_end), ground(m_back), ground(m_face_b_start),
                         ground(m_face_b_end), ground(m_front)},
                        black, 0.2f);
  bool any_off = false, any_on = false;
  if (m_wall) {
    for (const auto& opening : m_wall->openings()) {
      if (opening->orientation()) any_on = true; else any_off = true;
    }
  }
  float face_a_angle = 0.0f;
  auto dimension = [&](const glm::vec3& start3, const glm::vec3& end3, float offset, const glm::vec4& ticks) {
    const glm::vec2 start = ground(start3), end = ground(end3);
    const glm::vec2 d = end - start;
    const float length = glm::length(d);
    if (length <= 0.0f) return 0.0f;
    const glm::vec2 side = glm::vec2(d.y, -d.x) / length;
    const glm::vec2 a = start + side * offset, b = end + side * offset;
    pdf_draw_plan_line(a, b, black, false, 0.2f);
    for (const glm::vec2& at : {a, b}) pdf_draw_plan_line(at - side * 0.08f, at + side * 0.08f, ticks, false, 0.2f);
    const float angle = label_angle(d);
    pdf_draw_plan_text(UnitSystem::format_length_value(true, glm::distance(start3, end3)), (a + b) * 0.5f, black, false,
                       black, false, angle, 4.0f, false, black);
    return angle;
  };
  face_a_angle = dimension(m_face_a_start, m_face_a_end, any_off ? 0.4f : 0.1f, grey);
  dimension(m_face_b_start, m_face_b_end, any_on ? 0.4f : 0.1f, black);
  for (HFurnitureNode* node : opening_nodes()) node->draw_pdf(debug);
  const int number = m_wall ? m_wall->numeric_id() : -1;
  if (debug) {
    pdf_draw_plan_text("W" + std::to_string(number), ground((m_front + m_back) * 0.5f), black, false, black, true,
                       face_a_angle, 4.0f, true, glm::vec4(0.8f, 0.8f, 0.8f, 1.0f));
  }
  pdf_queue_wall({number, m_wall, m_wall ? m_wall->room_on_side(0) : nullptr,
                  m_wall ? m_wall->room_on_side(1) : nullptr});
}
