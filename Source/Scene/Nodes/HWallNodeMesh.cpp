// The wall's model (faces, top, end caps and the holes of its openings),
// its plan-view bands, and the looks all walls share.
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

#include "Engine/hal/Log.h"
#include "Engine/pipeline/MeshShape.h"
#include "Engine/pipeline/ModelBuilder.h"
#include "Engine/pipeline/Texture.h"
#include "Engine/pipeline/TextureFromPath.h"
#include "Engine/scene/SceneNode.h"
#include "Model/Bridges/HFurnishingGraphics.h"
#include "Model/Plan/Geometry.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/HWall.h"
#include "Scene/Nodes/HFurnitureNode.h"
#include "Scene/Nodes/HWallNode.h"
#include "Scene/Nodes/HWallNodeLooks.h"

using namespace vistra;
using pipeline::Material;
using pipeline::MeshShape;

namespace {

// Walls shorter than this build no new model: build_mesh returns before touching the previous one.
constexpr float k_min_length = 0.05f;
constexpr float k_halo_width = 0.05f;
constexpr float k_shadow_width = 0.025f;
constexpr float k_part_shadow_intensity = 0.6f;
constexpr double k_simplify_tolerance = 1e-8;

// The face of a ground segment a -> b, h high: u metres along the segment,
// v metres up, its front away from the wall.
MeshShape face_rectangle(const std::string& name, const glm::vec2& a, const glm::vec2& b, float h) {
  // e is the segment's length; a zero-length segment gives a named shape with an empty outline.
  const float e = glm::distance(a, b);
  MeshShape shape;
  shape.m_name = name;
  if (e <= 0.0f) return shape;
  const glm::vec2 d = (b - a) / e;
  // A closed ring (the first corner repeated) in the face's own frame: the first coordinate runs 0
  // to e along the segment, the second 0 to h.
  shape.m_outline = {{e, 0.0f}, {e, h}, {0.0f, h}, {0.0f, 0.0f}, {e, 0.0f}};
  glm::mat4 placement(1.0f);
  // The columns map local x onto the ground direction (d.x, 0, d.y), local y onto its ground
  // perpendicular (d.y, 0, -d.x) and local z onto world up. For a = (0, 0) and b = (2, 0), local y
  // becomes (0, 0, -1).
  placement[0] = glm::vec4(d.x, 0.0f, d.y, 0.0f);
  placement[1] = glm::vec4(d.y, 0.0f, -d.x, 0.0f);
  placement[2] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
  placement[3] = glm::vec4(a.x, 0.0f, a.y, 1.0f);
  shape.m_transform = placement;
  return shape;
}

// The world height of a local point, used to place an opening's bottom and top against the wall's
// height.
float world_height(const glm::mat4& matrix, const glm::vec3& p) { return (matrix * glm::vec4(p, 1.0f)).y; }

}  // namespace

// --- shared looks ---------------------------------------------------------------------

HWallNode::Looks& HWallNode::looks() {
  // One set of looks for all wall nodes, built on the first call and counted by m_holders.
  static Looks shared;
  return shared;
}

void HWallNode::hold_looks() {
  Looks& shared = looks();
  // Only the first holder loads the textures and materials; each later holder just adds to the
  // count.
  if (shared.m_holders++ > 0) return;
  // Slot 0 is what unpainted parts get and slot 6 what the top and the previews get. A null name
  // leaves its slot empty.
  static const char* const files[7] = {wall_parts::kUnpainted, "2D_TEX_wall_SEL.png", "2D_TEX_wall_INV.png",
                                       "2D_TEX_wall_SEL.png", nullptr, "color_67.jpg", "2D_TEX_wall_UN.png"};
  for (int i = 0; i < 7; ++i) shared.m_textures[i] = files[i] ? pipeline::texture_from_path(files[i]) : nullptr;
  const glm::vec4 halo[7] = {{0, 0, 0, 0.5f}, {1, 1, 1, 0.75f}, {0, 0, 0, 0.5f}, {1, 1, 1, 0.75f},
                             {1, 1, 1, 1},    {0, 0, 0, 0.5f},  {1, 1, 1, 1}};
  for (int i = 0; i < 7; ++i) {
    Material& material = shared.m_state_materials[i];
    material = Material();
    // States 4 and 6 keep a default material, without the blended halo colour the others get.
    if (i == 4 || i == 6) continue;
    material.set_diffuse_colour(halo[i]);
    material.set_blend(true);
    material.set_depth_write(false);
    material.set_double_sided(true);
  }
  // The drop shadow band is almost opaque black, blended over the floor without writing depth.
  shared.m_shadow_material = Material();
  shared.m_shadow_material.set_diffuse_colour({0, 0, 0, 0.95f});
  shared.m_shadow_material.set_blend(true);
  shared.m_shadow_material.set_depth_write(false);
}

void HWallNode::drop_looks() {
  Looks& shared = looks();
  // A release without a matching hold changes nothing. Only the last holder frees the textures,
  // while the materials stay as they are until the next first hold sets them again.
  if (shared.m_holders <= 0 || --shared.m_holders > 0) return;
  // The last wall let go of its renderer: so do the shared textures.
  for (auto& texture : shared.m_textures) texture.reset();
}

// --- parts ------------------------------------------------------------------------------

Material& HWallNode::part_material(const std::string& name) {
  // Parts already known keep their material, including what the user painted on them.
  auto it = m_part_materials.find(name);
  if (it != m_part_materials.end()) return it->second;
  Looks& shared = looks();
  Material& material = m_part_materials[name];
  material.set_texture(0, shared.m_textures[0]);
  // The top takes texture 6 in slot 1; every other part takes texture 0 in both slots.
  material.set_texture(1, shared.m_textures[name == wall_parts::kTop ? 6 : 0]);
  material.set_shadow_intensity(k_part_shadow_intensity);
  m_material_container.add_material(name, &material);
  return material;
}

// --- cut-outs ---------------------------------------------------------------------------

std::vector<const BooleanVolume*> HWallNode::opening_cutouts() const {
  std::vector<const BooleanVolume*> cutouts;
  // The template pass cuts only the opening being previewed, whatever openings the wall already
  // has.
  if (m_render_kind == pipeline::k_render_template && m_preview_opening) {
    if (auto* node = dynamic_cast<HFurnitureNode*>(m_preview_opening)) {
      if (const BooleanVolume* volume = node->boolean_volume()) cutouts.push_back(volume);
    }
    return cutouts;
  }
  for (HFurnitureNode* node : opening_nodes()) {
    // An invisible opening cuts no hole.
    if (!node->furnishing()->is_visible()) continue;
    if (const BooleanVolume* volume = node->boolean_volume()) cutouts.push_back(volume);
  }
  return cutouts;
}

std::vector<HFurnitureNode*> HWallNode::opening_nodes() const {
  // Through the plan's own links: looking the nodes up in the scene would
  // walk the whole plan for every wall.
  std::vector<HFurnitureNode*> nodes;
  if (!m_wall) return nodes;
  for (const auto& opening : m_wall->openings()) {
    const HFurnishingGraphics* graphics = opening ? opening->graphics() : nullptr;
    auto* node = graphics ? dynamic_cast<HFurnitureNode*>(graphics->node()) : nullptr;
    // A node whose furnishing is not this opening is skipped, so a graphics link pointing
    // elsewhere adds no hole.
    if (node && node->furnishing() == opening.get()) nodes.push_back(node);
  }
  return nodes;
}

bool HWallNode::cut_opening(const BooleanVolume& volume, const MeshShape& face, MeshShape& out, float stretch) const {
  // When false is returned, out is left as it was.
  if (volume.m_points.size() < 4) return false;
  const float bottom = world_height(volume.m_matrix, volume.m_min);
  const float height = std::fabs(world_height(volume.m_matrix, volume.m_max) - bottom);
  float f = 1.0f;
  // f scales the volume's local height. It moves from 1 at stretch 0 to |wall height − bottom| /
  // opening height at stretch 1. For a 2.5 wall and an opening 1.2 high starting at 1.0, stretch 1
  // gives 1.5 / 1.2 = 1.25, so the hole reaches the top. With a zero height, f stays 1.
  if (height != 0.0f) f = ((std::fabs(m_height - bottom) / height) - 1.0f) * stretch + 1.0f;
  // Takes the volume's points into the face's local frame, where x runs along the face and z runs
  // up.
  const glm::mat4 m = glm::inverse(face.m_transform) * volume.m_matrix * glm::scale(glm::mat4(1.0f), glm::vec3(1, f, 1));
  out = MeshShape();
  out.m_transform = face.m_transform;
  // The cut reaches half the wall's width into the face.
  out.m_thickness = m_width / 2.0f;
  for (const glm::vec3& q : volume.m_points) {
    const glm::vec4 p = m * glm::vec4(q, 1.0f);
    // The face-local depth (y) is dropped, which projects the volume onto the face plane.
    out.m_outline.emplace_back(p.x, p.z);
  }
  std::vector<glm::vec2>& ring = out.m_outline;
  // A ring whose first turn is clockwise (negative cross product) is reversed.
  if (ring.size() >= 3 && vault::cross(ring[1] - ring[0], ring[2] - ring[1]) < 0.0f) {
    std::reverse(ring.begin(), ring.end());
  }
  if (ring.size() >= 3) ring = vault::simplify_polyline(ring, k_simplify_tolerance);
  return true;
}

// --- model ------------------------------------------------------------------------------

void HWallNode::build_mesh() {
  // Without a renderer, nothing is built; prepare provides the renderer before it builds.
  if (!m_renderer) return;
  // A hidden wall keeps no triangles, so picks fall back on the pick box.
  if (m_hidden) {
    m_model.reset();
    m_geometry.reset();
    m_model_selector.set_model(nullptr);
    update_pick_box();
    return;
  }
  if (m_length < k_min_length) return;
  // The count is bumped and the batches told before building, so batch_build reads a new value for
  // this build.
  ++m_build_count;
  on_change();
  MeshShape left = face_rectangle(wall_parts::kLeft, m_face_a.m_start, m_face_a.m_end, m_height);
  MeshShape right = face_rectangle(wall_parts::kRight, m_face_b.m_start, m_face_b.m_end, m_height);
  m_face_a_placement = left.m_transform;
  m_face_b_placement = right.m_transform;
  // The top's ground outline is lifted to the wall's height.
  m_top_placement = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, m_height, 0.0f));
  MeshShape top(wall_parts::kTop,
                {m_front_2d, m_face_a.m_start, m_face_a.m_end, m_back_2d, m_face_b.m_start, m_face_b.m_end,
                 m_front_2d},
                m_top_placement, 0.0f);

  pipeline::ModelBuilder builder(m_renderer);
  builder.clear_shapes();
  MeshShape scratch;
  const std::vector<const BooleanVolume*> cutouts = opening_cutouts();
  // Each face is a base shape, and every opening adds a sub-area cut to its size in the current
  // look (m_plan_ratio is the stretch).
  for (const MeshShape* face : {&left, &right}) {
    // Makes sure the part has a material before its shape is built.
    part_material(face->m_name);
    builder.add_shape(*face, pipeline::kBaseShape);
    for (const BooleanVolume* volume : cutouts) {
      if (cut_opening(*volume, *face, scratch, m_plan_ratio)) builder.add_shape(scratch, pipeline::kSubArea);
    }
  }
  part_material(wall_parts::kTop);
  builder.add_shape(top, pipeline::kBaseShape);
  for (const BooleanVolume* volume : cutouts) {
    const float bottom = world_height(volume->m_matrix, volume->m_min);
    const float top_of = world_height(volume->m_matrix, volume->m_max);
    // In any look short of the full plan, only an opening whose bottom is below the wall's top and
    // whose top is at or above it cuts the top. At ratio 1, every opening does.
    if (m_plan_ratio < 1.0f && !(bottom < m_height && m_height <= top_of)) continue;
    // The opening's footprint, twice the wall's width deep either side.
    const glm::vec3 b = volume->m_min, t = volume->m_max;
    const float w = m_width;
    BooleanVolume footprint;
    footprint.m_matrix = volume->m_matrix;
    footprint.m_min = b;
    footprint.m_max = t;
    // A closed rectangle at the opening's bottom, from its min x to its max x and 2w either side
    // of its min z. Its five points pass the four-point check, and stretch 0 leaves its height
    // alone.
    footprint.m_points = {{b.x, b.y, b.z - 2 * w}, {t.x, b.y, b.z - 2 * w}, {t.x, b.y, b.z + 2 * w},
                          {b.x, b.y, b.z + 2 * w}, {b.x, b.y, b.z - 2 * w}};
    if (cut_opening(footprint, top, scratch, 0.0f)) builder.add_shape(scratch, pipeline::kSubArea);
  }
  for (const auto* cap : {&m_front_cap, &m_back_cap}) {
    const std::string prefix = cap == &m_front_cap ? wall_parts::kFrontEdge : wall_parts::kBackEdge;
    for (std::size_t k = 0; k < cap->size(); ++k) {
      // The segment number as one raw byte, as saved plans name the part.
      std::string name = prefix;
      // For example, cap segment 2 is the prefix followed by the byte 2.
      name.push_back(static_cast<char>(static_cast<unsigned char>(k)));
      MeshShape edge = face_rectangle(name, (*cap)[k].m_start, (*cap)[k].m_end, m_height);
      part_material(name);
      builder.add_shape(edge, pipeline::kBaseShape);
    }
  }
  auto geometry = std::make_shared<pipeline::ModelGeometry>();
  std::string error;
  // A failed build is only logged; the model is still made from whatever the geometry holds.
  if (!builder.build_geometry(*geometry, error)) hal::log_line("Error : model builder: %s", error.c_str());
  m_model = pipeline::make_model(m_renderer, "Model_Builder", *geometry);
  // The world-space streams are kept for the batches, which copy them.
  m_geometry = std::move(geometry);
  update_pick_box();
  // Pending materials go on after every part material exists.
  apply_pending_materials();
}

// --- bands --------------------------------------------------------------------------------

void HWallNode::build_halo() {
  if (!m_renderer) return;
  // The points go once around the outline: face a, the back cap, face b, then the front cap.
  std::vector<glm::vec3> points = {m_face_a_start, m_face_a_end};
  points.insert(points.end(), m_back_cap_points.begin(), m_back_cap_points.end());
  points.insert(points.end(), {m_face_b_start, m_face_b_end});
  points.insert(points.end(), m_front_cap_points.begin(), m_front_cap_points.end());
  std::vector<float> vertices;
  vertices.reserve((2 * (m_front_cap_points.size() + m_back_cap_points.size()) + 8) * 7);
  // The halo fades from opaque white at the outline to transparent white k_halo_width out.
  append_band(k_halo_width, vertices, points, glm::vec4(1.0f), glm::vec4(1, 1, 1, 0), std::nullopt);
  m_halo_mesh = make_strip_mesh(m_renderer, vertices);
  m_halo_vertices = std::move(vertices);
  // batch_build adds this count, so a rebuilt band alone also makes the batches copy the wall
  // again.
  ++m_band_builds;
  on_change();
}

void HWallNode::build_shadow() {
  if (!m_renderer) return;
  // The shadow takes the faces first, then the caps. Unlike the halo, it passes a vector of the
  // shadow width in x and z as the last argument.
  std::vector<glm::vec3> points = {m_face_a_start, m_face_a_end, m_face_b_start, m_face_b_end};
  points.insert(points.end(), m_front_cap_points.begin(), m_front_cap_points.end());
  points.insert(points.end(), m_back_cap_points.begin(), m_back_cap_points.end());
  std::vector<float> vertices;
  append_band(k_shadow_width, vertices, points, glm::vec4(1.0f), glm::vec4(1, 1, 1, 0),
              glm::vec3(k_shadow_width, 0.0f, k_shadow_width));
  m_shadow_mesh = make_strip_mesh(m_renderer, vertices);
  m_shadow_vertices = std::move(vertices);
  ++m_band_builds;
  on_change();
}
