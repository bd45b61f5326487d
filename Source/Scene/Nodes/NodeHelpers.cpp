/*
 * Helpers that plan nodes share for turning models and outlines into draw items. submit_model
 * walks a model's parts through for_each_submitted_part, where submitted_material filters each
 * part and applies overrides. When the view looks straight down, it then drops parts with no
 * upward-showing triangle, and submit_indexed picks a technique with choose_technique and fills
 * the item. The band builders write seven-float vertices (position, then RGBA); make_strip_mesh
 * uploads them, and submit_strip draws them as plan-only strips.
 */
#include "Scene/Nodes/NodeHelpers.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <limits>

#include "Engine/hal/Renderer.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Mesh.h"
#include "Engine/pipeline/Model.h"
#include "Engine/pipeline/ModelGeometry.h"
#include "Engine/pipeline/Pipeline.h"
#include "Engine/scene/SceneWalk.h"
#include "Model/Units/UnitSystem.h"
#include "Scene/Annotations/AnnotationQueue.h"

using namespace vistra;

namespace {

// Opaque and blended parts go to different layers; submit_indexed picks one from the material's
// blend flag.
constexpr std::uint16_t k_layer_opaque = 1;
constexpr std::uint16_t k_layer_blended = 10;
constexpr float k_cotation_offset = 0.1f;

// Seven floats per vertex, matching make_strip_mesh's 3+4 float layout and its vertices.size() / 7
// count.
void push_vertex(std::vector<float>& out, const glm::vec3& p, const glm::vec4& c) {
  out.insert(out.end(), {p.x, p.y, p.z, c.r, c.g, c.b, c.a});
}

}  // namespace

void drop_textures(PartMaterials& parts) {
  for (auto& [name, material] : parts) {
    // Each slot the material reports is set to null; colours and flags are left as they are.
    for (const auto& [slot, texture] : material.get_textures()) material.set_texture(slot, nullptr);
  }
}

std::optional<TechniqueId> choose_technique(const pipeline::Material& material, bool blend,
                                            ShadowVariant shadows) {
  const bool slot0 = material.get_texture(0) != nullptr;
  const bool slot1 = material.get_texture(1) != nullptr;
  // With the blend flag set, a part with both textures takes lit_tex0_tex1_blend and one with only
  // slot 0 takes lit_col_tex0_blend. A part with no slot 0 gets no technique, so submit_indexed
  // leaves it out.
  if (blend) {
    if (!slot0) return std::nullopt;
    return with_shadows(slot1 ? TechniqueId::lit_tex0_tex1_blend : TechniqueId::lit_col_tex0_blend,
                        shadows);
  }
  // The translucent techniques take no shadow variant.
  if (material.get_blend() && slot0) {
    return material.get_selected() ? TechniqueId::lit_tex0_trans_highlight
                                   : TechniqueId::lit_tex0_translucent;
  }
  if (!slot0) {
    if (!material.get_selected()) return with_shadows(TechniqueId::lit_col, shadows);
    // A selected colour-only material that is also invisible, such as an opening's cut volume,
    // takes the opening highlight.
    return with_shadows(material.get_invisible() ? TechniqueId::lit_col_opening_highlight
                                                 : TechniqueId::lit_col_highlight,
                        shadows);
  }
  return with_shadows(
      material.get_selected() ? TechniqueId::lit_tex0_highlight : TechniqueId::lit_tex0, shadows);
}

pipeline::Material* submitted_material(pipeline::Submesh& part, const ModelSubmission& submission) {
  // The filters run in order. Empty parts go first. The blended test reads the part's own
  // material, before any override applies. The "boolean" test reads the material actually chosen.
  if (part.m_index_count == 0) return nullptr;
  if (submission.m_skip_blended && part.m_material.get_blend()) return nullptr;
  pipeline::Material* material = &part.m_material;
  if (submission.m_overrides) {
    auto it = submission.m_overrides->find(part.m_name);
    if (it != submission.m_overrides->end()) material = &it->second;
  }
  if (part.m_name == "boolean" && !(material->get_invisible() && material->get_selected())) return nullptr;
  return material;
}

bool shows_through(const pipeline::Material& material, bool counter_clockwise) {
  // Double-sided materials always show; otherwise the triangle's winding must match the material's
  // front-face winding.
  return material.get_double_sided() || counter_clockwise == material.get_front_face_ccw();
}

bool seen_from_straight_above(const pipeline::Pipeline& pipe) {
  const pipeline::Camera* camera = pipe.get_camera();
  // Only a settled orthographic camera with no perspective blend counts; any transition or
  // non-zero ratio gives false.
  if (!camera || camera->get_projection_type() != pipeline::Camera::k_orthographic || camera->m_in_transition ||
      camera->m_perspective_ratio != 0.0f)
    return false;
  // The plan camera's turn is a float quaternion: straight down within its
  // rounding, where a standing face is narrower than a millionth of a pixel.
  const glm::vec3 direction = camera->get_direction();
  return direction.y < 0.0f && std::abs(direction.x) < 1e-5f && std::abs(direction.z) < 1e-5f;
}

bool range_shows_from_above(const pipeline::ModelGeometry& geometry, std::uint32_t first_index, std::uint32_t count,
                            const glm::mat4& world, const pipeline::Material& material) {
  // The sum is taken in size_t so that first_index + count cannot wrap, then clamped to the index
  // list.
  const std::size_t end = std::min<std::size_t>(std::size_t{first_index} + count, geometry.indices.size());
  auto placed = [&](std::uint16_t index) { return glm::vec3(world * glm::vec4(geometry.vertices[index].position, 1.0f)); };
  // Only whole triangles are judged, so a trailing one or two indices are ignored. For example,
  // first 0 with count 7 tests indices 0–2 and 3–5 and skips index 6.
  for (std::size_t k = first_index; k + 3 <= end; k += 3) {
    const std::uint16_t i = geometry.indices[k], j = geometry.indices[k + 1], l = geometry.indices[k + 2];
    // Past the copy's vertices: not judged, drawn.
    if (i >= geometry.vertices.size() || j >= geometry.vertices.size() || l >= geometry.vertices.size()) return true;
    const glm::vec3 a = placed(i), b = placed(j), c = placed(l);
    // The y of the unnormalised cross product is the triangle's upward area. The first triangle
    // that shows settles the answer; an empty range gives false, and its part is left out.
    if (shows_from_above(material, glm::cross(b - a, c - a).y)) return true;
  }
  return false;
}

void submit_model(pipeline::Pipeline& pipe, pipeline::Model& model,
                  const ModelSubmission& submission) {
  for_each_submitted_part(model, submission, [&](pipeline::Submesh& part, pipeline::Material& material) {
    // This test runs only when the submission carries geometry. A part that passes it, or any part
    // without it, is submitted with the forced appearance if there is one.
    if (submission.m_seen_from_above &&
        !range_shows_from_above(*submission.m_seen_from_above, part.m_first_index, part.m_index_count,
                                submission.m_world, material))
      return;
    submit_indexed(pipe, *model.get_mesh(), part.m_first_index, part.m_index_count, material, submission.m_forced,
                   submission);
  });
}

void submit_indexed(pipeline::Pipeline& pipe, const pipeline::Mesh& mesh, std::uint32_t first_index,
                    std::uint16_t count, pipeline::Material& material, pipeline::Appearance* appearance,
                    const ModelSubmission& submission) {
  // A forced appearance wins; otherwise the material's technique is looked up.
  if (!appearance) {
    const std::optional<TechniqueId> id = choose_technique(material, submission.m_blend, submission.m_shadows);
    if (id) appearance = technique_appearance(pipe, *id);
  }
  // Without an appearance the geometry would draw with whatever program
  // the item before it left bound.
  if (!appearance || !mesh.get_vertex_buffer()) return;
  hal::IndexBuffer* indices = mesh.get_index_buffer();
  pipeline::DrawItem* item = pipe.add_draw_item();
  item->m_vertex_buffer = mesh.get_vertex_buffer();
  item->m_index_buffer = indices;
  // A mesh without an index buffer gets the "none" index type.
  item->m_index_type = static_cast<std::uint8_t>(indices ? indices->m_index_type : hal::k_index_none);
  item->m_first_index = static_cast<std::uint16_t>(first_index);
  item->m_count = count;
  item->m_world = submission.m_world;
  // The layer follows the blend flag of the material actually drawn, which may be an override.
  item->m_layer = material.get_blend() ? k_layer_blended : k_layer_opaque;
  item->m_order = submission.m_order;
  item->m_user = submission.m_box;
  item->m_material = &material;
  item->m_appearance = appearance;
}

void submit_strip(pipeline::Pipeline& pipe, const pipeline::Mesh& mesh, const glm::mat4& world, std::uint16_t layer,
                  pipeline::Material& material, pipeline::Appearance* appearance, void* user) {
  pipeline::DrawItem* item = pipe.add_draw_item();
  item->m_vertex_buffer = mesh.get_vertex_buffer();
  // Strips draw without an index buffer; the count is the vertex count that make_strip_mesh stored
  // as the mesh's index count.
  item->m_primitive = hal::k_primitive_triangle_strip;
  item->m_count = static_cast<std::uint16_t>(mesh.get_index_count());
  item->m_world = world;
  item->m_layer = layer;
  // Strip items show in the plan view only.
  item->m_show_in_3d = 0;
  item->m_material = &material;
  item->m_appearance = appearance;
  item->m_user = user;
}

std::unique_ptr<pipeline::Mesh> make_strip_mesh(hal::Renderer* renderer,
                                                const std::vector<float>& vertices) {
  static const hal::AttributeDesc layout[] = {{hal::k_slot_position, 3, hal::k_attribute_float},
                                              {hal::k_slot_colour, 4, hal::k_attribute_float}};
  const std::size_t count = vertices.size() / 7;
  // A trailing partial vertex is dropped by the division. Null comes back without a renderer, with
  // no vertices, or with more than 65535 vertices, since the vertex count is 16-bit.
  if (!renderer || count == 0 || count > std::numeric_limits<std::uint16_t>::max()) return nullptr;
  auto buffer = renderer->create_vertex_buffer(static_cast<std::uint16_t>(count), {2, layout},
                                               hal::k_usage_pooled, vertices.data());
  return std::make_unique<pipeline::Mesh>(renderer, std::move(buffer), nullptr, count);
}

std::vector<float> outline_band_vertices(const std::vector<glm::vec3>& ring, const glm::vec4& outer,
                                         const glm::vec4& inner, float width) {
  // Repeated points have no direction: drop them, and the closing repeat.
  std::vector<glm::vec3> points;
  for (const glm::vec3& p : ring) {
    // Consecutive points closer than 1e-6 collapse into one. A closed square of five points
    // becomes four after the closing repeat is popped.
    if (points.empty() || glm::distance(points.back(), p) > 1e-6f) points.push_back(p);
  }
  while (points.size() > 1 && glm::distance(points.front(), points.back()) <= 1e-6f)
    points.pop_back();
  const std::size_t n = points.size();
  std::vector<float> vertices;
  // Fewer than three distinct points give no vertices, and build_outline_band then leaves `out`
  // null.
  if (n < 3) return vertices;
  std::vector<glm::vec3> offsets(n);
  for (std::size_t i = 0; i < n; ++i) {
    const glm::vec3& p = points[i];
    // d1 points to the next point and d0 to the previous one, and their mean lies along the
    // corner's bisector.
    const glm::vec3 d1 = glm::normalize(points[(i + 1) % n] - p);
    const glm::vec3 d0 = glm::normalize(points[(i + n - 1) % n] - p);
    glm::vec3 b = (d0 + d1) * 0.5f;
    // Straight or folded-back corners have no usable bisector, so the code falls back to d0's
    // horizontal perpendicular. For a straight run with d0 = (-1,0,0), b becomes (0,0,1).
    if (1.0f - std::fabs(glm::dot(d1, d0)) <= 0.001f || glm::length(b) < 1e-6f) {
      b = glm::vec3(d0.z, 0.0f, -d0.x);
    }
    // The same side of the ring at every corner, convex or not; the width
    // is not lengthened at sharp corners.
    const float side = d1.x * d0.z - d1.z * d0.x >= 0.0f ? 1.0f : -1.0f;
    offsets[i] = p + side * glm::normalize(b) * width;
  }
  // There are n + 1 pairs because the first pair is repeated to close the strip. A square gives 10
  // vertices and 8 triangles.
  vertices.reserve((n + 1) * 2 * 7);
  for (std::size_t k = 0; k <= n; ++k) {
    push_vertex(vertices, points[k % n], inner);
    push_vertex(vertices, offsets[k % n], outer);
  }
  return vertices;
}

void build_outline_band(hal::Renderer* renderer, std::unique_ptr<pipeline::Mesh>& out,
                        const std::vector<glm::vec3>& ring, const glm::vec4& outer,
                        const glm::vec4& inner, float width) {
  // `out` is reset first, so an empty ring or a failed upload leaves it null rather than keeping
  // the old band.
  out.reset();
  const std::vector<float> vertices = outline_band_vertices(ring, outer, inner, width);
  if (!vertices.empty()) out = make_strip_mesh(renderer, vertices);
}

void append_band(float width, std::vector<float>& vertices, const std::vector<glm::vec3>& points,
                 const glm::vec4& inner, const glm::vec4& outer,
                 const std::optional<glm::vec3>& direction) {
  // An odd last point has no partner and is ignored.
  const std::size_t pairs = points.size() / 2;
  if (pairs == 0) return;
  push_vertex(vertices, points.front(), inner);
  glm::vec3 last{0.0f};
  for (std::size_t s = 0; s < pairs; ++s) {
    const glm::vec3& a = points[2 * s];
    const glm::vec3& b = points[2 * s + 1];
    glm::vec3 n(0.0f);
    if (direction) {
      n = *direction;
    } else {
      const glm::vec3 d = b - a;
      // This is the segment's left perpendicular in xz. For a = (0,0,0), b = (2,0,0) and width
      // 0.5, n = (0,0,2), and the outer points are (0,0,0.5) and (2,0,0.5).
      n = glm::vec3(-d.z, 0.0f, d.x);
    }
    // A segment without length has no normal: its band has no width.
    const float length = glm::length(n);
    // A given direction is used for every pair and made unit here, including any vertical part it
    // has.
    const glm::vec3 offset = length > 0.0f ? n / length * width : glm::vec3(0.0f);
    push_vertex(vertices, a, inner);
    push_vertex(vertices, a + offset, outer);
    push_vertex(vertices, b, inner);
    push_vertex(vertices, b + offset, outer);
    last = b + offset;
  }
  push_vertex(vertices, last, outer);
}

std::vector<scene::SceneNode*> collect_furniture_nodes(scene::SceneNode* node) {
  // Nodes are matched by their scene name alone.
  return scene::collect_nodes_by_name(node, "HFurnitureNode");
}

void push_edge_cotation(AnnotationQueue& queue, const glm::vec3& a, const glm::vec3& b, int style) {
  // The cotation's up vector is +y, so the offset lifts it above the edge.
  queue.push_cotation(annotation::Cotation(a, b, glm::vec3(0.0f, 1.0f, 0.0f), k_cotation_offset,
                                           UnitSystem::format_length(true, glm::distance(a, b)), style,
                                           annotation::k_scene_layer));
}
