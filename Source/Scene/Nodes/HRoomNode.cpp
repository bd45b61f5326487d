/*
 * Builds and draws one room from outlines the plan pushes in. set_floor_outline and
 * set_border_outline store points and set m_dirty. prepare reads the level height from the
 * annotation queue and sets up materials on the first renderer. It also attaches or detaches the
 * ceiling child by camera height and rebuilds meshes while dirty. render skips shadow passes,
 * leaves floor, ceiling and band to the room batches when they drew them, and queues labels in
 * orthographic views. release copies materials into the pending list and drops GPU resources, so
 * the next prepare starts over with m_renderer null.
 */
#include "Scene/Nodes/HRoomNode.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

#include "Engine/hal/Log.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/MeshShape.h"
#include "Engine/pipeline/ModelBuilder.h"
#include "Engine/pipeline/Pass.h"
#include "Engine/pipeline/Pipeline.h"
#include "Engine/pipeline/TextureFromPath.h"
#include "Model/Plan/HRoom.h"
#include "Model/Units/UnitSystem.h"
#include "Scene/Annotations/AnnotationQueue.h"
#include "Scene/Appearance/Techniques.h"
#include "Scene/Nodes/HCeilingNode.h"
#include "Scene/PdfDrawing.h"

using namespace vistra;
using pipeline::Material;

namespace {

constexpr const char* k_floor = "Floor";
constexpr const char* k_ceiling = "Ceiling";
constexpr float k_band_width = 0.075f;
constexpr std::uint16_t k_band_layer = 11;
constexpr float k_label_lift = 0.011f;
constexpr float k_invalid_lift = 0.01f;
constexpr float k_area_below_name = 0.15f;
// How far the bands and dimension lines reach beyond the floor, and what a
// label may grow by (another unit system) before it is measured again.
constexpr float k_cull_margin = 1.0f;
constexpr float k_label_spare = 0.5f;
const glm::vec4 k_untinted(1.0f, 1.0f, 0.0f, 0.05f);
const glm::vec4 k_renaming(0.392f, 0.705f, 0.823f, 1.0f);
// The caret and the selection of a name being typed, as text fields draw them.
const glm::vec4 k_caret(0.0f, 0.48f, 1.0f, 1.0f);
const glm::vec4 k_name_selection(0.0f, 0.48f, 1.0f, 0.3f);
// The caret's width, a share of the text's height.
constexpr float k_caret_width = 0.08f;

// Plan y becomes world -z with y up; plan (2, 3) maps to (2, 0, -3).
glm::vec3 ground(const glm::vec2& plan) { return {plan.x, 0.0f, -plan.y}; }

// A label lying flat on the floor, read from above.
glm::mat4 flat_at(const glm::vec3& p) {
  // Rotating after the translation turns about p itself, laying a label drawn in its XY plane onto
  // the ground.
  return glm::rotate(glm::translate(glm::mat4(1.0f), p), -glm::half_pi<float>(), glm::vec3(1, 0, 0));
}

}  // namespace

// Band materials shared by every room, indexed by selection state; only entries 0 to 2 get colours
// and blending, and entries 3 to 6 keep a default Material.
struct HRoomNode::Looks {
  std::array<Material, 7> m_state_materials;
  bool m_made = false;
};

// One static set for all rooms, filled on the first call; m_made keeps later calls from redoing
// it.
HRoomNode::Looks& HRoomNode::looks() {
  static Looks shared;
  if (!shared.m_made) {
    shared.m_made = true;
    const glm::vec4 colours[3] = {{0.14f, 0.09f, 0.06f, 0.25f}, {0.77f, 0.38f, 0.18f, 0.5f}, {0.36f, 0.05f, 0.05f, 0.5f}};
    for (int i = 0; i < 3; ++i) {
      Material& material = shared.m_state_materials[i];
      material.set_diffuse_colour(colours[i]);
      material.set_blend(true);
      material.set_depth_write(false);
      material.set_double_sided(true);
    }
  }
  return shared;
}

// m_room stays null when the selection is not an HRoom, and later code checks it before asking for
// a name, area or renaming state.
HRoomNode::HRoomNode(Selection& room)
    : SceneNode("HRoomNode", scene::k_flag_visual | scene::k_flag_pickable | scene::k_flag_thumbnail),
      m_selection(&room),
      m_room(dynamic_cast<vault::HRoom*>(&room)),
      m_pickable(&room, scene::k_pick_room),
      m_ceiling(std::make_unique<HCeilingNode>(&room)) {
  m_pickable.m_selector = &m_model_selector;
  room.add_observer(this);
}

// Leaves the batches first, then stops observing. It clears the floor selector's model while the
// models still exist and frees the ceiling node before the remaining members go.
HRoomNode::~HRoomNode() {
  HNodeBatches::rooms().forget(*this);
  m_selection->remove_observer(this);
  m_model_selector.set_model(nullptr);
  m_ceiling.reset();
}

// --- what the plan pushes ---------------------------------------------------------

void HRoomNode::set_floor_outline(const std::vector<glm::vec2>& outline, const glm::vec2& anchor, int winding) {
  // m_floor_outline keeps 2D points with y negated, matching ground's z, for the mesh builder.
  // m_floor_points holds the same points in 3D, reversed when winding is non-zero.
  m_winding = winding;
  m_floor_outline.clear();
  m_floor_points.clear();
  for (const glm::vec2& p : outline) {
    m_floor_outline.emplace_back(p.x, -p.y);
    m_floor_points.push_back(ground(p));
  }
  if (winding != 0) std::reverse(m_floor_points.begin(), m_floor_points.end());
  m_label_anchor = ground(anchor);
  m_dirty = true;
  cull_box_changed();
  note_change();
}

// Box example: floor x from 0 to 4 with the anchor at x 2 and reach 3 gives x from -1 to 5 after
// the margin and reach steps. y always runs from -1 up to at least the height plus 1.
bool HRoomNode::get_cull_box(pipeline::AABox& box) const {
  if (m_state != 0 || m_floor_points.empty()) return false;
  box = pipeline::AABox(m_label_anchor);
  for (const glm::vec3& p : m_floor_points) box.extend(p);
  // The edges' dimension lines, the bands, the labels about the anchor.
  box.extend(box.min - glm::vec3(k_cull_margin, 0.0f, k_cull_margin));
  box.extend(box.max + glm::vec3(k_cull_margin, 0.0f, k_cull_margin));
  box.extend(m_label_anchor - glm::vec3(m_label_reach, 0.0f, m_label_reach));
  box.extend(m_label_anchor + glm::vec3(m_label_reach, 0.0f, m_label_reach));
  box.min.y = -k_cull_margin;
  box.max.y = std::max(box.max.y, m_height + k_cull_margin);
  return true;
}

void HRoomNode::set_border_outline(const std::vector<glm::vec2>& outline) {
  m_border_points.clear();
  for (const glm::vec2& p : outline) m_border_points.push_back(ground(p));
  // Reads m_winding from the last set_floor_outline, so that call has to come first. Winding 0
  // reverses only the border, winding 1 only the floor, and any other value both.
  if (m_winding != 1) std::reverse(m_border_points.begin(), m_border_points.end());
  m_dirty = true;
  note_change();
}

// Applied at once only after make_materials and while a renderer is held. Otherwise the list waits
// for make_materials at the next prepare. Each call takes a fresh revision so materials_revision
// changes.
void HRoomNode::set_materials(const MaterialList& materials) {
  note_change();
  m_pending_materials = materials;
  m_pending_revision = fresh_materials_revision();
  if (!m_part_materials.empty() && m_renderer) {
    m_material_container.apply_list(m_pending_materials);
    m_pending_materials.clear();
  m_pending_revision = fresh_materials_revision();
  }
}

// Includes materials still waiting to be applied, so the result is the same before and after
// prepare.
MaterialList HRoomNode::materials() const { return merged_material_list(m_material_container, m_pending_materials); }

// --- looks ---------------------------------------------------------------------------

void HRoomNode::on_selection_state(int state) {
  // get_cull_box answers only by whether the state is zero, so only a crossing between zero and
  // non-zero changes the box.
  if ((state == 0) != (m_state == 0)) cull_box_changed();
  m_state = state;
  apply_floor_tint();
  note_change();
}

// Does nothing before make_materials has made the floor entry. Selected and invalid floors get
// both colours set to amber or red; other states return to untinted with white diffuse.
void HRoomNode::apply_floor_tint() {
  auto it = m_part_materials.find(k_floor);
  if (it == m_part_materials.end()) return;
  Material& floor = it->second;
  switch (m_state) {
    case Selection::kSelected:
      floor.set_diffuse_colour1({0.9f, 0.69f, 0.27f, 0.56f});
      floor.set_diffuse_colour({0.9f, 0.69f, 0.27f, 1.0f});
      break;
    case Selection::kInvalid:
      floor.set_diffuse_colour1({0.76f, 0.07f, 0.07f, 0.56f});
      floor.set_diffuse_colour({0.76f, 0.07f, 0.07f, 1.0f});
      break;
    default:
      floor.set_diffuse_colour1(k_untinted);
      floor.set_diffuse_colour({1, 1, 1, 1});
      break;
  }
}

// The count check makes each part once. Ceiling face settings and both textures are set on every
// call, which brings back the textures dropped by release. Pending materials are then applied over
// these defaults.
void HRoomNode::make_materials() {
  // Made once; a release only takes their textures, so a later prepare
  // keeps the user's colours and flags.
  for (const char* name : {k_floor, k_ceiling}) {
    if (m_part_materials.count(name)) continue;
    Material& material = m_part_materials[name];
    material.set_diffuse_colour1(k_untinted);
    material.set_blend(true);
    m_material_container.add_material(name, &material);
  }
  Material& ceiling = m_part_materials[k_ceiling];
  ceiling.set_front_face_ccw(false);
  ceiling.set_cull_front(true);
  ceiling.set_shadow_intensity(0.6f);
  m_part_materials[k_floor].set_texture(0, pipeline::texture_from_path("Data//Textures//PVR//parquet_lattes_09.png"));
  ceiling.set_texture(0, pipeline::texture_from_path("Data//Textures//PVR//color_67.jpg"));
  m_material_container.apply_list(m_pending_materials);
  m_pending_materials.clear();
  m_pending_revision = fresh_materials_revision();
  // Tint comes after the pending list so the selection state wins over painted floor colours.
  apply_floor_tint();
  m_model_selector.set_material_overrides(&m_part_materials);
  m_ceiling->model_selector().set_material_overrides(&m_part_materials);
}

// --- meshes --------------------------------------------------------------------------

void HRoomNode::build_meshes() {
  // Called only from prepare once m_renderer is set; with no renderer nothing changes.
  if (!m_renderer) return;
  if (m_floor_outline.size() >= 2) {
    std::vector<glm::vec2> ring = m_floor_outline;
    // The builder is given a closed ring; a square of 4 points becomes 5 with the first repeated
    // at the end.
    if (ring.front() != ring.back()) ring.push_back(ring.front());
    pipeline::ModelBuilder builder(m_renderer);
    builder.clear_shapes();
    builder.add_shape(pipeline::MeshShape(k_floor, ring, glm::mat4(1.0f), 0.0f), pipeline::kBaseShape);
    auto geometry = std::make_shared<pipeline::ModelGeometry>();
    std::string error;
    // A failed build is logged and the model is still made from whatever geometry came back.
    if (!builder.build_geometry(*geometry, error)) hal::log_line("Error : model builder: %s", error.c_str());
    m_floor_model = pipeline::make_model(m_renderer, "Model_Builder", *geometry);
    // The ceiling is the same shape under another name.
    pipeline::ModelGeometry ceiling = *geometry;
    // Renaming every submesh lets the ceiling material in m_part_materials apply to the copy
    // instead of the floor's.
    for (pipeline::SubmeshRange& range : ceiling.submeshes) range.name = k_ceiling;
    m_ceiling_model = pipeline::make_model(m_renderer, "Model_Builder", ceiling);
    m_geometry = std::move(geometry);
    // A new build count tells the batches to take new pieces, and on_change reports the room to
    // them.
    ++m_build_count;
    on_change();
  }
  // Worked out even with fewer than two floor points: anchor, floor points and the anchor raised
  // by the height. The room's and ceiling's pick boxes share it.
  m_bounds = pipeline::AABox(m_label_anchor);
  for (const glm::vec3& p : m_floor_points) m_bounds.extend(p);
  m_bounds.extend(m_label_anchor + glm::vec3(0.0f, m_height, 0.0f));
  m_pickable.m_box = m_bounds;
  m_ceiling->pickable().m_box = m_bounds;
  m_model_selector.set_model(m_floor_model.get());
  m_model_selector.set_transform(glm::mat4(1.0f));
  m_ceiling->model_selector().set_model(m_ceiling_model.get());
  // Same lift as ceiling_submission, so picking and drawing the ceiling agree.
  m_ceiling->model_selector().set_transform(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, m_height, 0.0f)));
}

// --- prepare and release --------------------------------------------------------------

void HRoomNode::prepare(hal::Renderer* renderer, pipeline::Pipeline* pipe) {
  if (!renderer || !pipe) return;
  if (AnnotationQueue* queue = AnnotationQueue::instance()) {
    // Height drives the bounds, the ceiling lift and the cull box, so a new level height forces a
    // rebuild.
    if (queue->m_level_height != m_height) {
      m_dirty = true;
      m_height = queue->m_level_height;
      cull_box_changed();
      note_change();
    }
  }
  // First prepare after construction or release: registers techniques, makes materials and forces
  // a mesh rebuild.
  if (!m_renderer) {
    m_renderer = renderer;
    register_techniques(pipe, renderer);
    make_materials();
    m_dirty = true;
  }
  // The ceiling is tapped only from inside the room, never in a thumbnail.
  const pipeline::Camera* camera = pipe->get_camera();
  const float eye = camera ? camera->get_position().y : 0.0f;
  const pipeline::Pass* preview_3d = pipe->get_preview_3d_pass();
  // Attached when the camera is at or below the level height and the ceiling has no parent.
  // Detached when attached and the camera is above or the 3D preview pass is enabled. With no
  // camera the eye counts as 0, so the ceiling attaches.
  if (eye <= m_height && !m_ceiling->get_parent()) {
    add_child(m_ceiling.get());
  } else if (m_ceiling->get_parent() && (eye > m_height || (preview_3d && preview_3d->is_enabled()))) {
    remove_child(m_ceiling.get());
  }
  if (m_dirty) {
    build_meshes();
    // An empty vertex list, as from an empty border, leaves no band mesh.
    m_border_vertices = outline_band_vertices(m_border_points, glm::vec4(1, 1, 1, 0), glm::vec4(1.0f), k_band_width);
    m_border_mesh = m_border_vertices.empty() ? nullptr : make_strip_mesh(m_renderer, m_border_vertices);
    m_dirty = false;
  }
  // Copy with an untinted floor for selected or invalid rooms in non-main renders.
  // floor_submission picks it there so only the main view shows the tint.
  if (m_state != 0 && m_render_kind != pipeline::k_render_main) {
    m_preview_parts = m_part_materials;
    m_preview_parts[k_floor].set_diffuse_colour1(k_untinted);
    m_preview_parts[k_floor].set_diffuse_colour({1, 1, 1, 1});
  }
}

// Saves the merged materials as pending so make_materials restores them, and drops only textures
// from the part materials. A null m_renderer makes the next prepare set up again.
void HRoomNode::release(hal::Renderer*) {
  if (!m_renderer) return;
  m_pending_materials = materials();
  m_pending_revision = fresh_materials_revision();
  drop_textures(m_part_materials);
  m_preview_parts.clear();
  drop_meshes();
  m_renderer = nullptr;
  m_dirty = true;
}

// Returns false when there is nothing to free. Selectors and batches let go of the models before
// they are reset, and m_dirty makes the next prepare rebuild.
bool HRoomNode::drop_meshes() {
  if (!m_floor_model && !m_ceiling_model && !m_border_mesh) return false;
  m_model_selector.set_model(nullptr);
  m_ceiling->model_selector().set_model(nullptr);
  HNodeBatches::rooms().forget(*this);
  m_floor_model.reset();
  m_ceiling_model.reset();
  m_geometry.reset();
  m_border_mesh.reset();
  m_border_vertices.clear();
  m_dirty = true;
  return true;
}

// --- render --------------------------------------------------------------------------

void HRoomNode::render(pipeline::Pipeline* pipe) {
  if (!pipe || m_render_kind == pipeline::k_render_shadow || m_render_kind == pipeline::k_render_shadow2) return;
  const pipeline::Camera* camera = pipe->get_camera();
  const float perspective = camera ? camera->m_perspective_ratio : 0.0f;
  // Band and labels sit just above the level height, and higher again when invalid: 2.5 + 0.011 +
  // 0.01 = 2.521.
  const float h = m_height + k_label_lift + (m_state == Selection::kInvalid ? k_invalid_lift : 0.0f);
  // Only main renders can use the batches; when they drew the room, the floor, ceiling and band
  // submissions below are skipped.
  const bool batched = m_render_kind == pipeline::k_render_main && HNodeBatches::rooms().render(*this, *pipe);
  // Seen from straight above, a ceiling turned down draws nothing.
  const pipeline::ModelGeometry* from_above =
      m_render_kind == pipeline::k_render_main && seen_from_straight_above(*pipe) ? m_geometry.get() : nullptr;
  if (m_floor_model && !batched) {
    ModelSubmission floor = floor_submission(*pipe, m_render_kind);
    floor.m_seen_from_above = from_above;
    submit_model(*pipe, *m_floor_model, floor);
  }
  if (m_ceiling_model && !batched && ceiling_shown()) {
    ModelSubmission ceiling = ceiling_submission();
    ceiling.m_seen_from_above = from_above;
    submit_model(*pipe, *m_ceiling_model, ceiling);
  }
  if (m_border_mesh && !batched) {
    // The state is clamped to the Looks array's seven entries.
    submit_strip(*pipe, *m_border_mesh, glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, h, 0.0f)), k_band_layer,
                 looks().m_state_materials[std::clamp(m_state, 0, 6)], technique_appearance(*pipe, TechniqueId::gradient),
                 &m_bounds);
  }
  // Labels and lengths go out only with a zero perspective ratio, the orthographic plan view.
  if (perspective == 0.0f) queue_annotations(h);
}

ModelSubmission HRoomNode::floor_submission(const pipeline::Pipeline& pipe, int kind) {
  const pipeline::Camera* camera = pipe.get_camera();
  const float perspective = camera ? camera->m_perspective_ratio : 0.0f;
  ModelSubmission floor;
  floor.m_box = &m_bounds;
  floor.m_blend = true;
  // Own materials when unselected or in the main render, else the untinted preview copy made in
  // prepare.
  const bool own = m_state == 0 || kind == pipeline::k_render_main;
  floor.m_overrides = own ? &m_part_materials : &m_preview_parts;
  // Shadows only in perspective views with shadows enabled.
  floor.m_shadows = perspective != 0.0f && pipe.get_shadows_enabled() ? ShadowVariant::one_map : ShadowVariant::none;
  return floor;
}

ModelSubmission HRoomNode::ceiling_submission() {
  ModelSubmission ceiling;
  ceiling.m_world = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, m_height, 0.0f));
  ceiling.m_box = &m_bounds;
  ceiling.m_blend = true;
  ceiling.m_overrides = &m_part_materials;
  return ceiling;
}

// With no HRoom behind the selection the ceiling is always shown.
bool HRoomNode::ceiling_shown() const { return !m_room || m_room->hidden_walls_collinear(); }

bool HRoomNode::batch_pieces(pipeline::Pipeline& pipe, std::vector<BatchPiece>& out) {
  // The batches take the room only when unselected, built, visible and holding a floor model and
  // geometry; otherwise render draws it alone.
  if (m_state != 0 || m_dirty || !m_floor_model || !m_geometry || !(get_flags() & scene::k_flag_visual)) return false;
  append_model_pieces(out, *m_floor_model, *m_geometry, floor_submission(pipe, pipeline::k_render_main));
  // Remembered so batch_unchanged notices when ceiling_shown flips without a rebuild.
  m_batched_ceiling = m_ceiling_model && ceiling_shown();
  if (m_batched_ceiling) append_model_pieces(out, *m_ceiling_model, *m_geometry, ceiling_submission());
  if (m_border_mesh) {
    // No invalid lift here, since only state 0 reaches this point.
    const float h = m_height + k_label_lift;
    append_strip_piece(out, *m_border_mesh, m_border_vertices, glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, h, 0.0f)),
                       k_band_layer, looks().m_state_materials[0], technique_appearance(pipe, TechniqueId::gradient));
  }
  return true;
}

void HRoomNode::queue_annotations(float h) {
  AnnotationQueue* queue = AnnotationQueue::instance();
  if (!queue) return;
  const glm::vec3 at(m_label_anchor.x, h, m_label_anchor.z);
  if (queue->cotations_visible()) {
    const float area = m_room ? m_room->area() : 0.0f;
    // Area label 0.15 toward +z from the anchor, below the name as the plan is viewed.
    annotation::Label label(UnitSystem::format_area(area), flat_at(at + glm::vec3(0, 0, k_area_below_name)),
                            annotation::k_black, annotation::k_scene_layer);
    label.m_halo = true;  // on the floor's texture, however dark
    queue->push_label(label);
    const int style = m_state == Selection::kSelected ? 1 : 0;
    // One length per pair of neighbouring border points: n points give n-1 edges, and the closing
    // edge only when the outline repeats its first point.
    for (std::size_t k = 0; k + 1 < m_border_points.size(); ++k) {
      const glm::vec3 a = m_border_points[k] + glm::vec3(0, h, 0), b = m_border_points[k + 1] + glm::vec3(0, h, 0);
      push_edge_cotation(*queue, a, b, style);
    }
  }
  if (queue->room_names_visible() && m_room) {
    const bool renaming = m_room->is_renaming();
    annotation::Label label(m_room->name(), flat_at(at), renaming ? k_renaming : annotation::k_black,
                            annotation::k_scene_layer);
    label.m_halo = true;
    queue->push_label(label);
    if (renaming) queue_name_caret(*queue, label.m_placement);
  }
  measure_label_reach(*queue);
}

// Bars are unit rectangles scaled to width x1-x0 and the text height and centred at their midpoint
// in label space. The selection runs from the lower to the higher of anchor and caret. With a text
// height of 0.2 the caret is 0.016 wide.
void HRoomNode::queue_name_caret(AnnotationQueue& queue, const glm::mat4& placement) {
  const std::string& name = m_room->name();
  const vault::HRoom::NameCaret& at = m_room->name_caret();
  // The label is centred on its placement.
  const glm::vec2 size = queue.measure_text(name);
  // An empty name has no width, so offsets start at the centre.
  const float start = name.empty() ? 0.0f : -size.x / 2.0f;
  auto x = [&](std::size_t offset) { return start + queue.text_advance(name, offset); };
  auto bar = [&](float x0, float x1, const glm::vec4& colour) {
    const glm::mat4 box = glm::scale(glm::translate(placement, glm::vec3((x0 + x1) / 2.0f, 0.0f, 0.0f)),
                                     glm::vec3(x1 - x0, size.y, 1.0f));
    queue.push(std::make_unique<annotation::Rectangle>(colour, box, annotation::k_scene_layer));
  };
  if (at.anchor != at.caret) {
    for (const auto& [from, to] : queue.text_spans(name, std::min(at.anchor, at.caret), std::max(at.anchor, at.caret)))
      bar(start + from, start + to, k_name_selection);
  }
  const float caret = x(at.caret);
  const float half = k_caret_width * size.y / 2.0f;
  bar(caret - half, caret + half, k_caret);
}

// Reach is half the diagonal of the larger label plus 0.65. A name measuring 2 by 0.3 gives about
// 1.01 + 0.65 = 1.66. The cull box is marked changed only when the value differs.
void HRoomNode::measure_label_reach(AnnotationQueue& queue) {
  // Only when what the labels say changed: measuring is not free.
  const std::string name = m_room ? m_room->name() : std::string();
  const float area = m_room ? m_room->area() : 0.0f;
  if (m_measured && name == m_measured_name && area == m_measured_area) return;
  m_measured = true;
  m_measured_name = name;
  m_measured_area = area;
  float reach = 0.0f;
  for (const std::string& text : {name, UnitSystem::format_area(area)}) {
    const glm::vec2 size = queue.measure_text(text);
    reach = std::max(reach, 0.5f * glm::length(size));
  }
  reach += k_area_below_name + k_label_spare;
  if (reach != m_label_reach) {
    m_label_reach = reach;
    cull_box_changed();
  }
}

// --- PDF -----------------------------------------------------------------------------

void HRoomNode::draw_pdf(bool debug) {
  // Each call takes the next PDF room number. Debug text starts with "R" and the number, then the
  // name in brackets when it has one. Otherwise a name line appears only when there is a name, and
  // the area value always ends the text.
  const int number = pdf_next_room_number();
  const std::string name = m_room ? m_room->name() : std::string();
  std::string text;
  if (debug) {
    text = "R" + std::to_string(number);
    if (!name.empty()) text += " (" + name + ")";
    text += "\n";
  } else if (!name.empty()) {
    text = name + "\n";
  }
  text += UnitSystem::format_area_value(m_room ? m_room->area() : 0.0f);
  const glm::vec4 black(0, 0, 0, 1);
  const PdfRect rect = pdf_draw_plan_text(text, glm::vec2(m_label_anchor.x, m_label_anchor.z), black, true, black,
                                          true, 0.0f, 4.0f, false, black);
  // The number, name, room and drawn rectangle are queued together for the PDF's room list.
  pdf_queue_room({number, name, m_room, rect});
}
