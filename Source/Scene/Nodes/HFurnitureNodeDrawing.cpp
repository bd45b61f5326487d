// How a furniture node takes part in a frame (its model, an opening's
// footprint and door swings, markers and dimension lines of the selected
// object) and in the PDF drawing of the plan (openings only).
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <memory>

#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Model.h"
#include "Engine/pipeline/Pipeline.h"
#include "Model/Catalogue/Object3DMetaData.h"
#include "Model/Plan/HWall.h"
#include "Model/Units/UnitSystem.h"
#include "Scene/Annotations/AnnotationQueue.h"
#include "Scene/Handles/HandleNodes.h"
#include "Scene/Nodes/HFurnitureNode.h"
#include "Scene/Nodes/NodeHelpers.h"
#include "Scene/PdfDrawing.h"

using namespace annotation;
using vistra::pipeline::Pipeline;
using namespace vistra::scene;

namespace {

const glm::vec3 k_up(0.0f, 1.0f, 0.0f);
constexpr float k_dimension_offset = 0.1f;
constexpr float k_scale_dimension_offset = 0.05f;
constexpr float k_plan_lift = 3.1f;  // above the walls, seen from the plan camera
constexpr float k_model_lift = 0.02f;
constexpr float k_swing_lift = 0.1f;
constexpr float k_footprint_lift = 0.02f;

// Returns 0 when either the pipeline or its camera is missing, so callers get the same value they
// would get from a camera whose ratio is 0.
float perspective_ratio(const Pipeline* pipeline) {
  const vistra::pipeline::Camera* camera = pipeline ? pipeline->get_camera() : nullptr;
  return camera ? camera->m_perspective_ratio : 0.0f;
}

// Leaf swings: the start angle before the node's own turn and the sweep.
void leaf_angles(float length, float& start, float& sweep) {
  // A length of zero counts as positive. For example, 0.5 gives a start of 360 and a sweep of 90,
  // while -0.5 gives a start of 180 and a sweep of -90.
  start = length >= 0.0f ? 360.0f : 180.0f;
  sweep = length >= 0.0f ? 90.0f : -90.0f;
}

// Drops the height, so world points become (x, z) coordinates for the PDF plan calls, which take
// 2D points.
glm::vec2 xz(const glm::vec3& p) { return {p.x, p.z}; }

}  // namespace

void HFurnitureNode::prepare(vistra::hal::Renderer*, Pipeline* pipeline) {
  if (is_opening()) {
    // In plan view an opening is taken by its box; in 3D by its triangles.
    m_pickable.m_selector = perspective_ratio(pipeline) >= 0.5f
                                ? static_cast<IPickableSelector*>(&m_selector)
                                : static_cast<IPickableSelector*>(this);
  }
  // `release` resets `m_model`, so the next prepare loads it again.
  if (!m_model) load_model();
  // The thumbnail copy is made only for a non-main pass while the node is not unselected, with
  // every selection flag cleared. `view_submission` then picks these copies so the thumbnail shows
  // the plain look.
  if (m_render_kind != vistra::pipeline::k_render_main && m_state != Selection::kNone) {
    m_thumbnail_materials = m_materials;
    for (auto& [name, material] : m_thumbnail_materials) material.set_selected(false);
  }
}

// The node leaves the furniture batches before its model and materials are dropped, so no batch
// still counts it as a member.
void HFurnitureNode::release(vistra::hal::Renderer*) {
  // The boolean volume stays: walls keep cutting this opening's hole after
  // an export or a scene switch.
  HNodeBatches::furniture().forget(*this);
  if (!m_model) return;
  m_pending_materials = materials();
  // Cleared before `m_model.reset()` so the selector does not keep pointing at the model that is
  // freed next.
  m_selector.set_model(nullptr);
  m_thumbnail_materials.clear();
  m_container.clear();
  m_materials.clear();
  m_model.reset();
}

void HFurnitureNode::render(Pipeline* pipeline) {
  if (!m_model || m_hidden || !pipeline) return;
  using namespace vistra::pipeline;
  // The shadow pass draws with the forced shadow-cast appearance and leaves out blended parts. The
  // second shadow kind draws nothing for furniture.
  if (m_render_kind == k_render_shadow) {
    ModelSubmission submission;
    submission.m_world = m_matrix;
    submission.m_box = &m_world_box;
    submission.m_forced = pipeline->get_appearances().get_appearance(k_appearance_shadow_cast);
    submission.m_overrides = &m_materials;
    submission.m_order = 1;
    submission.m_skip_blended = true;
    submit_model(*pipeline, *m_model, submission);
    return;
  }
  if (m_render_kind == k_render_shadow2) return;

  const float ratio = perspective_ratio(pipeline);
  // The view a person touches decides: a thumbnail pass takes a look of its
  // own, and the arrows it left shown would be picked until the next frame.
  if (m_render_kind == k_render_main && raised_or_opening()) {
    for (int type : {k_pick_scale_z, k_pick_scale_minus_z, k_pick_move_handle, k_pick_move_handle2}) {
      // The scale and move arrows are hidden exactly when the ratio is 0, and shown otherwise.
      if (HArrowDummyNode* handle = arrow(type)) handle->set_hidden(ratio == 0.0f);
    }
  }
  // Annotations are queued before the batching branch, so they still appear when the batch draws
  // the model and this method returns early.
  render_annotations(pipeline, ratio);
  // A true result means a batch draws this node's parts this frame, so the node submits nothing
  // itself.
  if (m_render_kind == k_render_main && HNodeBatches::furniture().render(*this, *pipeline)) return;
  submit_model(*pipeline, *m_model, view_submission(*pipeline, m_render_kind));
}

ModelSubmission HFurnitureNode::view_submission(const Pipeline& pipeline, int kind) {
  using vistra::pipeline::k_render_main, vistra::pipeline::k_render_template;
  // Thumbnails show the object unselected; a template thumbnail of an
  // object that was never selected has no copies and uses its own. The
  // blend flag stays clear so that the selected look's highlight techniques
  // are reached.
  MaterialMap* materials = &m_materials;
  // Trace for the main pass: `m_materials` is used. For a thumbnail while selected, the cleared
  // copies are used. For a template thumbnail, the copies are used whenever they exist, even if
  // the node is unselected now. An empty map falls back to `m_materials`.
  if (kind != k_render_main && m_state != Selection::kNone) materials = &m_thumbnail_materials;
  if (kind == k_render_template && !m_thumbnail_materials.empty()) materials = &m_thumbnail_materials;
  if (materials->empty()) materials = &m_materials;
  // Shadows are requested only outside template thumbnails, with a non-zero perspective ratio and
  // shadows switched on in the pipeline.
  const bool shadowed =
      kind != k_render_template && perspective_ratio(&pipeline) != 0.0f && pipeline.get_shadows_enabled();
  ModelSubmission submission;
  submission.m_world = m_matrix;
  submission.m_box = &m_world_box;
  submission.m_overrides = materials;
  submission.m_order = kind == k_render_template ? 1 : 2;
  submission.m_shadows = shadowed ? ShadowVariant::one_map : ShadowVariant::none;
  return submission;
}

bool HFurnitureNode::batch_pieces(Pipeline& pipeline, std::vector<BatchPiece>& out) {
  // Only unselected, visible nodes with geometry and the visual flag may batch. Selected ones draw
  // themselves, so their highlight look stays theirs.
  if (m_state != Selection::kNone || m_hidden || !m_model || !m_model->get_geometry() ||
      !(get_flags() & vistra::scene::k_flag_visual))
    return false;
  const ModelSubmission submission = view_submission(pipeline, vistra::pipeline::k_render_main);
  bool blends = false;
  for_each_submitted_part(*m_model, submission, [&](vistra::pipeline::Submesh&, vistra::pipeline::Material& material) {
    blends = blends || material.get_blend();
  });
  // One blended part keeps the whole node out of the batches. Otherwise every part is appended as
  // a placed piece, whose vertices are copied into world space.
  if (blends) return false;
  append_model_pieces(out, *m_model, *m_model->get_geometry(), submission, true);
  return true;
}

void HFurnitureNode::render_annotations(Pipeline* pipeline, float ratio) {
  AnnotationQueue* queue = AnnotationQueue::instance();
  if (!queue) return;
  const bool opening = is_opening();
  const std::array<glm::vec3, 8> corners = placed_corners();

  if (opening) {
    // A white square over the footprint blanks the wall where the opening is.
    const glm::vec3 size = m_local_box.get_size();
    // The unit square is moved to the node, turned by its angle and stretched to the box's width
    // and depth. The last turn about x lays the square from the xy plane flat into the xz plane.
    glm::mat4 footprint = glm::translate(glm::mat4(1.0f), m_position + glm::vec3(0.0f, k_footprint_lift, 0.0f));
    footprint = glm::rotate(footprint, glm::radians(m_angle), k_up);
    footprint = glm::scale(footprint, glm::vec3(size.x, 1.0f, size.z));
    footprint = glm::rotate(footprint, -glm::half_pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f));
    queue->push(std::make_unique<Rectangle>(k_white, footprint, k_scene_layer));

    // `c3 - c0` runs across the opening's depth and `c2 - c3` along its width. `u` is zero when
    // the depth is zero, so hinge and open end then coincide in depth.
    const glm::vec3 c0 = corners[0], c2 = corners[2], c3 = corners[3];
    const glm::vec3 depth = c3 - c0;
    const float d = glm::length(depth);
    const glm::vec3 u = d > 0.0f ? depth / d : glm::vec3(0.0f);
    for (const OpeningLeaf& leaf : m_record->leaves) {
      OpeningAnnotation swing;
      // The hinge sits a fraction `pivotal` along the c3→c2 edge, then moves back half the depth
      // onto the centre line. For example, with pivotal 0, width 0.9, depth 0.2 and length 1:
      // hinge = c3 − 0.1u, and the open end lies 0.9 further along u.
      swing.m_hinge = c3 + leaf.pivotal * (c2 - c3) - (d / 2.0f) * u;
      swing.m_open_end = swing.m_hinge + std::fabs(leaf.length) * glm::length(c2 - c3) * u;
      swing.m_hinge.y += k_swing_lift;
      swing.m_open_end.y += k_swing_lift;
      leaf_angles(leaf.length, swing.m_start_angle, swing.m_sweep);
      // The node's turn is taken off the leaf's start angle. Reversal turns it a further half
      // turn, and the sweep flips when exactly one of reversed and orientation is set.
      swing.m_start_angle -= m_angle;
      if (m_reversed) swing.m_start_angle -= 180.0f;
      if (m_reversed != m_orientation) swing.m_sweep = -swing.m_sweep;
      swing.m_selected = m_state == Selection::kSelected;
      swing.m_direction = leaf.direction;
      queue->push_opening(swing);
    }

    if (m_state == Selection::kSelected && m_render_kind == vistra::pipeline::k_render_main) {
      glm::vec3 centre = m_world_box.get_center();
      // With a ratio of 0 the marker sits on the top of the box instead of its centre.
      if (ratio == 0.0f) centre.y = m_world_box.max.y;
      const glm::mat4 marker =
          glm::rotate(glm::translate(glm::mat4(1.0f), centre), glm::radians(m_angle + 90.0f), k_up);
      queue->push(std::make_unique<Dummy>(marker, k_handle_move_opening, k_second_layer));
    }
  }

  const bool dimensioned = m_state == Selection::kSelected || m_state == Selection::kScale;
  if (!dimensioned || m_render_kind != vistra::pipeline::k_render_main) return;
  if (opening) {
    push_opening_dimensions(pipeline, corners);
  } else {
    push_furniture_dimensions(ratio);
  }
}

void HFurnitureNode::push_furniture_dimensions(float ratio) {
  std::array<glm::vec3, 8> c = placed_corners();
  // Reversal swaps each pair of corners, so both cotations run the other way and their offset
  // falls on the other side.
  if (m_reversed) {
    for (int i = 0; i < 8; i += 2) std::swap(c[i], c[i + 1]);
  }
  // Any ratio other than exactly 1 lifts the lines to the plan height, 3.1, so they sit above the
  // walls. A ratio of 1 keeps them just above the model.
  const glm::vec3 lift(0.0f, ratio != 1.0f ? k_plan_lift : k_model_lift, 0.0f);
  const float offset = m_state == Selection::kScale ? k_scale_dimension_offset : k_dimension_offset;
  AnnotationQueue* queue = AnnotationQueue::instance();
  // Shown whatever the cotations switch says.
  queue->push_cotation(Cotation(c[1] + lift, c[0] + lift, k_up, offset,
                                UnitSystem::format_length(true, glm::length(c[1] - c[0])), 1, k_scene_layer));
  queue->push_cotation(Cotation(c[2] + lift, c[1] + lift, k_up, offset,
                                UnitSystem::format_length(true, glm::length(c[2] - c[1])), 1, k_scene_layer));
}

void HFurnitureNode::push_opening_dimensions(Pipeline* pipeline, const std::array<glm::vec3, 8>& corners) {
  // Without a wall there are no faces, width or height to measure against.
  const vault::HWall* host = wall();
  const vistra::pipeline::Camera* camera = pipeline->get_camera();
  if (!host || !camera) return;
  AnnotationQueue* queue = AnnotationQueue::instance();
  const float offset = m_state == Selection::kScale ? k_scale_dimension_offset : k_dimension_offset;
  const float wall_width = host->width();
  const float wall_height = host->height();
  // `mid` is the height every face line is drawn at. `bottom` is the lowest corner, used as the
  // sill height.
  const float mid = (corners[0].y + corners[6].y) / 2.0f;
  float bottom = corners[0].y;
  for (const glm::vec3& p : corners) bottom = std::min(bottom, p.y);
  const glm::vec3 view = camera->get_direction();

  auto face = [&](const glm::vec2& s2, const glm::vec2& e2) {
    // The wall's 2D face points are plan coordinates whose second value is the negated z.
    const glm::vec3 s(s2.x, mid, -s2.y);
    const glm::vec3 e(e2.x, mid, -e2.y);
    const float along = glm::length(glm::vec2(e.x - s.x, e.z - s.z));
    if (!(along > 0.0f)) return;
    // This is the horizontal perpendicular of the face, scaled to length 1.05. A zero or NaN
    // length was rejected just above.
    const glm::vec3 n = glm::vec3(s.z - e.z, 0.0f, e.x - s.x) / along * 1.05f;
    // Only the faces turned towards the camera are dimensioned.
    if (glm::dot(n, view) > 0.0f) return;
    auto project = [&](const glm::vec3& p) { return p - n * glm::dot(p - s, n); };
    struct Slot {
      glm::vec3 p;
      float a, h;
    };
    auto slot_of = [&](const glm::vec3& p) {
      const glm::vec3 q = project(p);
      // `a` is the distance along the face from `s`, and `h` is the height above `s`.
      return Slot{q, glm::dot(glm::vec3(-n.z, 0.0f, n.x), q - s), q.y - s.y};
    };
    // `q0`…`q3` end as the corners that are extreme in both `a` and `h`: low-start, low-end,
    // high-end and high-start. A corner replaces the current one only when it is at least as far
    // out on both.
    Slot q0 = slot_of(corners[0]), q1 = q0, q2 = q0, q3 = q0;
    for (const glm::vec3& corner : corners) {
      const Slot c = slot_of(corner);
      if (c.a <= q0.a && c.h <= q0.h) q0 = c;
      if (c.a >= q1.a && c.h <= q1.h) q1 = c;
      if (c.a >= q2.a && c.h >= q2.h) q2 = c;
      if (c.a <= q3.a && c.h >= q3.h) q3 = c;
    }
    const glm::vec3 l0(q0.p.x, mid, q0.p.z);
    const glm::vec3 r0(q1.p.x, mid, q1.p.z);
    const glm::vec3& p0 = s;
    const glm::vec3& p1 = e;
    auto push = [&](const glm::vec3& from, const glm::vec3& to, float length, const glm::vec3& normal, float o,
                    std::uint8_t layer) {
      queue->push_cotation(Cotation(from, to, normal, o, UnitSystem::format_length(true, length), 1, layer));
    };

    // The sill dimension runs from the lowest corner down to the floor, and is shown only when
    // that gap exceeds 0.1.
    if (bottom > 0.1f) {
      push(project({m_position.x, bottom, m_position.z}), project({m_position.x, 0.0f, m_position.z}), bottom, n,
           offset, k_second_layer);
    }
    const float width = glm::length(q1.p - q0.p);
    // The width goes on the edge facing the smaller gap. For example, a window from 0.9 to 2.1 in
    // a 2.5 wall: 0.9 < 0.4 is false, so the bottom edge is used with a positive offset.
    const bool above = m_world_box.min.y < wall_height - m_world_box.max.y;
    const glm::vec3 wa = above ? q3.p : q0.p;
    const glm::vec3 wb = above ? q2.p : q1.p;
    push(wa, wb, width, n, above ? offset : -offset, k_second_layer);
    // The same width is repeated on the scene layer lying flat (up normal), offset by the wall's
    // width.
    push(wa, wb, width, k_up, -wall_width, k_scene_layer);

    const float height = glm::length(q3.p - q0.p);
    // The height line goes on the end-side edge (`q1`–`q2`) when the gap from the face start to
    // the opening is the larger one, and on the start-side edge otherwise.
    if (glm::length(p0 - r0) > glm::length(p1 - l0)) {
      push(q1.p, q2.p, height, n, -offset, k_second_layer);
    } else {
      push(q0.p, q3.p, height, n, offset, k_second_layer);
    }
    // The plan-layer copies of the two gaps are raised to 0.55 of the wall height.
    const glm::vec3 raise(0.0f, 0.55f * wall_height, 0.0f);
    const float d0 = glm::length(p0 - r0);
    // Gaps of 0.1 or less get no dimension on either layer.
    if (d0 > 0.1f) {
      push(r0, p0, d0, n, offset, k_second_layer);
      push(r0 + raise, p0 + raise, d0, k_up, -wall_width, k_scene_layer);
    }
    const float d1 = glm::length(p1 - l0);
    if (d1 > 0.1f) {
      push(p1, l0, d1, n, offset, k_second_layer);
      push(p1 + raise, l0 + raise, d1, k_up, -wall_width, k_scene_layer);
    }
  };
  face(host->right_face().a, host->right_face().b);
  // The left face's ends are passed in reverse, which flips the sign of `n` compared with passing
  // them as a, b.
  face(host->left_face().b, host->left_face().a);
}

void HFurnitureNode::draw_pdf(bool) {
  // Only openings with a model box are drawn in the PDF; other furniture leaves the plan
  // untouched.
  if (!is_opening() || !m_model_box) return;
  const glm::vec4 black(0.0f, 0.0f, 0.0f, 1.0f);
  const glm::vec4 white(1.0f, 1.0f, 1.0f, 1.0f);

  // The white footprint across the wall thickness.
  const glm::vec3 size = m_local_box.get_size();
  glm::mat4 footprint = glm::translate(glm::mat4(1.0f), m_position + glm::vec3(0.0f, k_footprint_lift, 0.0f));
  footprint = glm::rotate(footprint, glm::radians(m_angle), k_up);
  footprint = glm::scale(footprint, glm::vec3(size.x, 1.0f, size.z));
  footprint = glm::rotate(footprint, -glm::half_pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f));
  std::vector<glm::vec2> square;
  for (const glm::vec2& q : {glm::vec2(-0.5f, -0.5f), glm::vec2(0.5f, -0.5f), glm::vec2(0.5f, 0.5f),
                             glm::vec2(-0.5f, 0.5f)}) {
    square.push_back(xz(glm::vec3(footprint * glm::vec4(q, 0.0f, 1.0f))));
  }
  pdf_fill_plan_polygon(square, white, 0.0f);

  // The centre line (the edge itself for an opening without a model of its own).
  const std::array<glm::vec3, 8> c = placed_corners();
  const glm::vec2 c2 = xz(c[2]), c3 = xz(c[3]);
  glm::vec2 u(0.0f);
  float k = 0.0f;
  // An invisible opening draws its line on the c3→c2 edge itself (k = 0), with `u` perpendicular
  // to that edge. Otherwise `u` runs across the depth and `k` is half the depth, for example 0.1
  // for a depth of 0.2.
  if (m_record->invisible) {
    const glm::vec2 d = c2 - c3;
    if (glm::length(d) > 0.0f) u = glm::vec2(-d.y, d.x) / glm::length(d);
  } else {
    const glm::vec2 e = xz(c[3] - c[0]);
    const float depth = glm::length(e);
    if (depth > 0.0f) u = e / depth;
    k = glm::length(c[3] - c[0]) / 2.0f;
  }
  const glm::vec2 a = c3 - k * u;
  const glm::vec2 b = c2 - k * u;
  pdf_draw_plan_line(a, b, black, false, 0.6f);

  const float span = glm::length(c[2] - c[3]);
  for (const OpeningLeaf& leaf : m_record->leaves) {
    const glm::vec2 hinge = c3 + leaf.pivotal * (c2 - c3) - k * u;
    // The leaf line and arc use the leaf's share of the opening's full width as their radius.
    const float r = std::fabs(leaf.length) * span;
    pdf_draw_plan_line(hinge, hinge + r * u, black, false, 0.2f);
    float j = 0.0f;
    // For example, a positive leaf with neither flag set at angle 30 gives j = −30, an arc from
    // −30 to 60. A negative leaf with only orientation set at angle 0 gives j = 180, an arc from
    // 180 to 270.
    if (leaf.length >= 0.0f) {
      j = -m_angle + (m_orientation && !m_reversed ? 270.0f : 0.0f) + (m_reversed && !m_orientation ? 90.0f : 0.0f) -
          (m_reversed && m_orientation ? 180.0f : 0.0f);
    } else {
      j = 90.0f - m_angle + (m_orientation && !m_reversed ? 90.0f : 0.0f) +
          (m_reversed && !m_orientation ? 270.0f : 0.0f) - (m_reversed && m_orientation ? 180.0f : 0.0f);
    }
    pdf_draw_plan_arc(hinge, false, black, r, j, j + 90.0f, 0.2f);
  }

  // The width dimension beside the centre line, with ticks and its text.
  glm::vec2 from = a, to = b;
  // When both flags are set the two swaps cancel.
  if (m_orientation) std::swap(from, to);
  if (m_reversed) std::swap(from, to);
  // The dimension lies 0.15 beyond the edge line at c3–c2. With depth 0.2, `df` = c3 − 0.35u.
  const glm::vec2 shift = -(k + 0.15f) * u;
  const glm::vec2 df = from + shift, dt = to + shift;
  pdf_draw_plan_line(df, dt, black, false, 0.2f);
  // The ticks are ±0.08 across the line at both ends.
  for (const glm::vec2& end : {df, dt}) pdf_draw_plan_line(end - 0.08f * u, end + 0.08f * u, black, false, 0.2f);
  const glm::vec2 along = dt - df;
  float angle = 0.0f;
  if (glm::length(along) > 0.0f) {
    const glm::vec2 n = glm::normalize(along);
    // The text's signed angle is in degrees. For example, a direction of (0, −1) gives acos 0 =
    // 90, negated to −90.
    angle = glm::degrees(std::acos(std::clamp(n.x, -1.0f, 1.0f)));
    if (n.y < 0.0f) angle = -angle;
  }
  // The value printed is |b − a|, the same whichever way `from` and `to` were swapped.
  pdf_draw_plan_text(UnitSystem::format_length_value(true, glm::length(b - a)), (df + dt) * 0.5f, black, false,
                     black, true, angle, 4.0f, false, black);
}
