/*
 * Builds the scene node of a placed catalogue object and keeps its matrix, boxes, materials and
 * handles in step with plan edits. Each setter stores its value in world axes (plan y becomes
 * negative world z, height becomes world y) and calls `update_transform`, which rebuilds the
 * matrix, the local and world boxes, the pickable box, the selector transform and every handle's
 * target. `load_model` fetches the shared model from the resource cache, copies each part's
 * material into the node, registers the copies in the container and applies any list that arrived
 * earlier. Selection changes attach and detach the handle nodes as children, and the queries
 * convert world values back to plan axes.
 */
#include "Scene/Nodes/HFurnitureNode.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <limits>

#include "Engine/hal/Renderer.h"
#include "Engine/pipeline/Model.h"
#include "Engine/pipeline/ObjLoader.h"
#include "Engine/pipeline/ObjParser.h"
#include "Engine/pipeline/RayBox.h"
#include "Engine/pipeline/Resource.h"
#include "Engine/pipeline/TextureLoader.h"
#include "Model/Bridges/HWallGraphics.h"
#include "Model/Catalogue/Object3DMetaData.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/HWall.h"
#include "Platform/foundation/Bundle.h"
#include "Scene/Handles/HandleNodes.h"

using vistra::pipeline::AABox;
using namespace vistra::scene;

namespace {

constexpr std::uint32_t k_furniture_flags = k_flag_visual | k_flag_pickable | k_flag_thumbnail | k_flag_shadow;
// Shadow intensity given to every material copy of an opening; furniture copies get 1.
constexpr float k_opening_shadow = 0.6f;
// How far what an object draws about itself reaches beyond its box.
constexpr float k_cull_margin = 0.3f;
const glm::vec3 k_up(0.0f, 1.0f, 0.0f);

// The arrow slots' pick types, in slot order; furniture has all eight,
// openings lack the two horizontal ones (7 and 10).
constexpr int k_arrow_types[8] = {k_pick_scale_x, k_pick_scale_minus_x, k_pick_scale_z, k_pick_scale_minus_z,
                                  k_pick_scale_y, k_pick_scale_minus_y, k_pick_move_handle, k_pick_move_handle2};

// A plan point (x, y, height) from a world point (x, height, -y).
glm::vec3 to_plan(const glm::vec3& world) { return {world.x, -world.z, world.y}; }

// World z is negative plan y, so the box's max z gives the plan minimum y. Example: world z from
// -2 to -1 gives plan y from 1 to 2.
PlanBox plan_box(const AABox& box) {
  return {{box.min.x, -box.max.z, box.min.y}, {box.max.x, -box.min.z, box.max.y}};
}

std::shared_ptr<vistra::pipeline::Model> cached_model(const std::string& name) {
  // The model is keyed by name in the shared cache; the lambda loads it with the texture-loader
  // renderer, and a failed load becomes an empty pointer.
  return vistra::pipeline::ResourceCache::instance().get_or_create<vistra::pipeline::Model>(
      vistra::pipeline::model_cache_key(name), [&]() {
        return std::shared_ptr<vistra::pipeline::Model>(
            vistra::pipeline::load_model(vistra::pipeline::get_texture_loader_renderer(), name.c_str()));
      });
}

// The cut-out volume of a catalogue model file, read once per file: a plan
// places the same door hundreds of times.
std::unique_ptr<BooleanVolume> catalogue_boolean_volume(const std::string& object_file) {
  // Lives for the whole process; files without a volume are stored as null too, so they are not
  // read again.
  static std::map<std::string, std::unique_ptr<const BooleanVolume>> read;
  // By the bundle too: another bundle's file of that name is another file.
  const std::string key = platform::Bundle::main().root().string() + '\n' + object_file;
  auto it = read.find(key);
  if (it == read.end()) {
    it = read.emplace(key, read_boolean_volume(vistra::hal::read_resource_file(object_file.c_str()))).first;
  }
  // Each node gets its own copy, because `update_transform` writes the node's matrix into it.
  return it->second ? std::make_unique<BooleanVolume>(*it->second) : nullptr;
}

}  // namespace

// Takes every position between the lowest and highest index the group's faces use, not only the
// corners themselves. Example: faces using 1-based indices 5 to 8 take positions 4 to 7, four
// points plus the first repeated, five in all.
std::unique_ptr<BooleanVolume> read_boolean_volume(const std::string& obj_text) {
  const vistra::pipeline::ObjParser parser(obj_text);
  const auto found = parser.get_groups().find("boolean");
  if (found == parser.get_groups().end() || found->second.faces.empty()) return nullptr;
  const auto& positions = parser.get_positions();
  long lo = std::numeric_limits<long>::max();
  long hi = -1;
  for (const vistra::pipeline::ObjFace& face : found->second.faces) {
    for (int k = 0; k < face.corner_count; ++k) {
      // 1-based; anything outside the file's positions makes no volume.
      const long index = static_cast<long>(face.corners[k].position) - 1;
      // Indices above 65535 also give no volume.
      if (index < 0 || index >= static_cast<long>(positions.size()) || index > 0xFFFF) return nullptr;
      lo = std::min(lo, index);
      hi = std::max(hi, index);
    }
  }
  // Only when every face of the group has no corners.
  if (hi < lo) return nullptr;
  auto volume = std::make_unique<BooleanVolume>();
  volume->m_points.assign(positions.begin() + lo, positions.begin() + hi + 1);
  volume->m_points.push_back(volume->m_points.front());
  volume->m_min = volume->m_max = volume->m_points.front();
  for (const glm::vec3& p : volume->m_points) {
    volume->m_min = glm::min(volume->m_min, p);
    volume->m_max = glm::max(volume->m_max, p);
  }
  return volume;
}

HFurnitureNode::HFurnitureNode(vault::HFurnishing* furnishing, const Object3DMetaData* record)
    : SceneNode(k_node_name, k_furniture_flags),
      m_pickable(furnishing, k_pick_furnishing),
      m_furnishing(furnishing),
      m_record(record) {
  // Registered only with a plan object; the destructor unregisters it the same way.
  if (m_furnishing) m_furnishing->add_observer(this);
  m_pickable.m_selector = &m_selector;
  // Whether the object is picked by its box comes from the catalogue record, and is false without
  // one.
  m_pickable.m_pick_with_box = m_record && m_record->pick_with_box;

  const bool opening = m_record && m_record->is_opening;
  // Openings have four scale arrows, furniture six.
  m_scale_handle_count = opening ? 4 : 6;
  for (std::size_t i = 0; i < m_arrows.size(); ++i) {
    const bool horizontal = k_arrow_types[i] == k_pick_scale_y || k_arrow_types[i] == k_pick_scale_minus_y;
    // Openings leave the slots of `k_pick_scale_y` and `k_pick_scale_minus_y` empty, so `arrow()`
    // returns null for those types.
    if (opening && horizontal) continue;
    m_arrows[i] = std::make_unique<HArrowDummyNode>(furnishing, k_arrow_types[i]);
  }
  // Both rings and the marker always exist, so `update_transform` uses them without null checks.
  m_rotation[0] = std::make_unique<HRotationDummyNode>(furnishing, 0);
  m_rotation[1] = std::make_unique<HRotationDummyNode>(furnishing, 1);
  m_marker = std::make_unique<HMoveDummyNode>(furnishing, k_pick_furnishing_marker);

  // Read from the catalogue file at construction, before the model itself is loaded.
  if (m_record) m_boolean = catalogue_boolean_volume(m_record->object_file);
}

HFurnitureNode::~HFurnitureNode() {
  // The node leaves the furniture batches first, before any of its parts is torn down.
  HNodeBatches::furniture().forget(*this);
  if (m_furnishing) m_furnishing->remove_observer(this);
  for (auto& arrow : m_arrows) arrow.reset();
  for (auto& ring : m_rotation) ring.reset();
  m_marker.reset();
  m_boolean.reset();
  // The selector's model pointer is cleared before this node drops its reference to the model.
  m_selector.set_model(nullptr);
  m_model.reset();
}

// --- edits --------------------------------------------------------------------------

void HFurnitureNode::set_position(const glm::vec3& position) {
  // Plan (x, y, height) to world (x, height, -y). Example: plan (2, 3, 0.5) becomes world (2, 0.5,
  // -3).
  m_position = {position.x, position.z, -position.y};
  update_transform();
}

void HFurnitureNode::set_angle(float degrees) {
  m_angle = degrees;
  update_transform();
}

void HFurnitureNode::set_scale(const glm::vec3& scale) {
  // Plan height and depth swap places; scales keep their sign.
  m_scale = {scale.x, scale.z, scale.y};
  update_transform();
}

void HFurnitureNode::set_orientation(bool orientation) {
  m_orientation = orientation;
  update_transform();
  // Flipping an axis turns the face winding over, so the material flags are set again.
  apply_material_flags();
}

void HFurnitureNode::set_reversed(bool reversed) {
  m_reversed = reversed;
  update_transform();
  apply_material_flags();
}

void HFurnitureNode::set_metadata(const Object3DMetaData* record) {
  m_record = record;
  note_change();
}

void HFurnitureNode::set_materials(const MaterialList& materials) {
  // Marked changed even when the list is only kept for later.
  note_change();
  // Before the model is loaded there is nothing to apply the list to yet.
  if (m_container.empty()) {
    m_pending_materials = materials;
    return;
  }
  m_container.apply_list(materials);
}

MaterialList HFurnitureNode::materials() const { return merged_material_list(m_container, m_pending_materials); }

void HFurnitureNode::load_model() {
  if (!m_record) return;
  const std::string& file = m_record->object_file;
  const std::size_t dot = file.rfind('.');
  // The cache name drops the extension: "chair.obj" becomes "chair"; a name without a dot is used
  // whole.
  m_model = cached_model(dot == std::string::npos ? file : file.substr(0, dot));
  if (!m_model) return;
  const bool opening = is_opening();
  for (std::size_t i = 0; i < m_model->get_submesh_count(); ++i) {
    const vistra::pipeline::Submesh& part = m_model->get_submesh(i);
    // A copy, so per-node flags, shadow and textures leave the cached model's materials as they
    // are.
    vistra::pipeline::Material copy = part.m_material;
    if (m_record->invisible) copy.set_blend(true);
    copy.set_shadow_intensity(opening ? k_opening_shadow : 1.0f);
    // try_emplace keeps an existing copy on a reload, with any texture already applied; std::map
    // nodes do not move, so the pointer handed to the container stays valid while the entry
    // exists.
    auto entry = m_materials.try_emplace(part.m_name, copy).first;
    m_container.add_material(part.m_name, &entry->second);
  }
  // Applied once, then cleared, so `materials()` stops laying it over the container.
  if (!m_pending_materials.empty()) {
    m_container.apply_list(m_pending_materials);
    m_pending_materials.clear();
  }
  // Kept in the optional, so the box queries still answer after a release.
  m_model_box = m_model->get_bounds();
  m_selector.set_model(m_model.get());
  m_selector.set_material_overrides(&m_materials);
  update_transform();
  apply_material_flags();
}

// --- transform ----------------------------------------------------------------------

void HFurnitureNode::update_transform() {
  note_change();
  const glm::mat4 t = glm::translate(glm::mat4(1.0f), m_position);
  const glm::mat4 tr = glm::rotate(t, glm::radians(m_angle), k_up);
  const glm::mat4 s = glm::scale(glm::mat4(1.0f), m_scale);
  const glm::mat4 mirror =
      glm::scale(glm::mat4(1.0f), glm::vec3(m_reversed ? -1.0f : 1.0f, 1.0f, m_orientation ? -1.0f : 1.0f));
  // Mirror first, then scale, then the turn about world up, then translation; reversed flips x,
  // orientation flips z.
  m_matrix = tr * s * mirror;
  // The cut-out volume follows the matrix even before the model box is known.
  if (m_boolean) m_boolean->m_matrix = m_matrix;
  // Without a model box only the matrix changes; the boxes and handles keep their last values.
  if (!m_model_box) return;

  const AABox model_box = *m_model_box;
  // Scale and mirror only, so this box is aligned with the object's own turned frame; `pick()`
  // relies on that.
  m_local_box = model_box.transform(s * mirror, false);
  if (const vault::HWall* host = wall()) {
    // The box spans the wall's thickness, so the opening blanks the whole wall.
    const float half = host->width() / 2.0f;
    // Example: a wall 0.2 wide makes the local box reach at least 0.1 on each side in z.
    m_local_box.extend({0.0f, 0.0f, half});
    m_local_box.extend({0.0f, 0.0f, -half});
  }
  // The world box bounds the turned local box, so it is larger than the object unless the angle is
  // a multiple of 90.
  m_world_box = m_local_box.transform(tr, false);
  m_pickable.m_box = m_world_box;
  m_selector.set_transform(m_matrix);

  // Handles get the placement without the mirror; arrows receive the scale separately.
  const glm::mat4 placement = tr * s;
  for (auto& ring : m_rotation) {
    ring->set_target(model_box, placement);
    ring->set_angle(m_angle);
  }
  for (auto& arrow : m_arrows) {
    if (!arrow) continue;
    arrow->set_target(model_box, placement, m_scale);
    arrow->set_angle(m_angle);
  }
  m_marker->set_target(model_box, placement);
  cull_box_changed();
}

bool HFurnitureNode::get_cull_box(AABox& box) const {
  // Any selection state, scale included, gives no cull box, so the node is never culled while
  // selected.
  if (m_state != Selection::kNone || !m_model_box) return false;
  box = m_world_box;
  // A door's leaves sweep as far as the opening is wide.
  const glm::vec3 size = m_local_box.get_size();
  // Example: an opening with local size 0.9 x 2.1 x 0.2 reaches 0.3 + 0.9 = 1.2 past its world box
  // on every side.
  const float reach = k_cull_margin + (is_opening() ? std::max(size.x, size.z) : 0.0f);
  box.extend(m_world_box.min - glm::vec3(reach));
  box.extend(m_world_box.max + glm::vec3(reach));
  return true;
}

void HFurnitureNode::apply_material_flags() {
  const bool invisible = m_record && m_record->invisible;
  for (auto& [name, material] : m_materials) {
    // An odd number of mirrors turns the winding over.
    material.set_front_face_ccw(m_reversed == m_orientation);
    // Only the plain selected state highlights, not the scale state.
    material.set_selected(m_state == Selection::kSelected);
    material.set_invisible(invisible);
  }
}

// --- selection and handles ----------------------------------------------------------

bool HFurnitureNode::is_opening() const { return m_record && m_record->is_opening; }

bool HFurnitureNode::raised_or_opening() const {
  // Objects lifted off the floor get move arrows like openings do.
  return is_opening() || (m_record && m_record->height_from_ground != 0.0f);
}

vault::HWall* HFurnitureNode::wall() const {
  // The cast depends on the plan object calling itself an opening, not on the catalogue record.
  if (!m_furnishing || !m_furnishing->is_opening()) return nullptr;
  return static_cast<const vault::HOpening*>(m_furnishing)->wall();
}

HArrowDummyNode* HFurnitureNode::arrow(int pick_type) const {
  for (std::size_t i = 0; i < m_arrows.size(); ++i) {
    // A type outside the table, or one whose slot is empty, yields null.
    if (k_arrow_types[i] == pick_type) return m_arrows[i].get();
  }
  return nullptr;
}

void HFurnitureNode::attach(SceneNode* handle) {
  // An arrow that is already a child is not added again, so repeated states are harmless.
  if (handle && handle->get_parent() != this) add_child(handle);
}

void HFurnitureNode::detach(SceneNode* handle) {
  if (handle) remove_child(handle);
}

void HFurnitureNode::on_selection_state(int state) {
  // A cull box exists only in the none state, so the cull box changes only when the node enters or
  // leaves that state.
  if ((state == Selection::kNone) != (m_state == Selection::kNone)) cull_box_changed();
  m_state = state;
  note_change();
  const bool opening = is_opening();
  auto scale_handles = [&](bool on) {
    for (int type : {k_pick_scale_x, k_pick_scale_minus_x, k_pick_scale_z, k_pick_scale_minus_z, k_pick_scale_y,
                     k_pick_scale_minus_y}) {
      // Empty arrow slots are skipped.
      if (HArrowDummyNode* handle = arrow(type)) on ? attach(handle) : detach(handle);
    }
  };
  auto move_handles = [&](bool on) {
    // `arrow()` may return null here; attach and detach ignore null.
    for (int type : {k_pick_move_handle, k_pick_move_handle2}) on ? attach(arrow(type)) : detach(arrow(type));
  };
  auto turn_handles = [&](bool on) {
    for (auto& ring : m_rotation) on ? attach(ring.get()) : detach(ring.get());
    on ? attach(m_marker.get()) : detach(m_marker.get());
  };
  // Scaling shows only the scale arrows: the rings, the marker and any move arrows come off.
  if (state == Selection::kScale) {
    turn_handles(false);
    if (raised_or_opening()) move_handles(false);
    scale_handles(true);
  } else if (state == Selection::kSelected) {
    // Openings never get rings or a marker.
    if (!opening) turn_handles(true);
    if (raised_or_opening()) move_handles(true);
    scale_handles(false);
  } else {
    // Every other state removes all handles.
    turn_handles(false);
    move_handles(false);
    scale_handles(false);
  }
  // The highlight follows the new state.
  apply_material_flags();
}

// --- queries ------------------------------------------------------------------------

std::vector<glm::vec3> HFurnitureNode::footprint_corners() const {
  if (!m_model_box) return {};
  const auto corners = m_model_box->get_corners();
  std::vector<glm::vec3> out;
  // Four corners of the model box, in the order 3, 0, 1, 2, placed with the full node matrix and
  // given as plan points.
  for (int i : {3, 0, 1, 2}) out.push_back(to_plan(glm::vec3(m_matrix * glm::vec4(corners[i], 1.0f))));
  return out;
}

// Built from the world box, so an opening's bounds include the wall thickness added in
// `update_transform`.
PlanBox HFurnitureNode::plan_bounds() const { return plan_box(m_world_box); }

PlanBox HFurnitureNode::model_bounds() const {
  if (!m_model_box) return {};
  // The model's own box in plan axes, without placement, scale or mirror.
  return plan_box(*m_model_box);
}

std::array<glm::vec3, 8> HFurnitureNode::placed_corners() const {
  std::array<glm::vec3, 8> out{};
  // Without a model all eight corners stay at the origin.
  if (!m_model_box) return out;
  const auto corners = m_model_box->get_corners();
  for (std::size_t i = 0; i < 8; ++i) out[i] = glm::vec3(m_matrix * glm::vec4(corners[i], 1.0f));
  return out;
}

std::vector<glm::vec3> HFurnitureNode::bounding_corners() const {
  // Empty here rather than eight origin points.
  if (!m_model_box) return {};
  const auto corners = placed_corners();
  return {corners.begin(), corners.end()};
}

AABox HFurnitureNode::world_bounds() const { return m_model_box ? m_world_box : AABox(); }

// `is_opening()` is true only with a record, so the record is not null when it is read.
bool HFurnitureNode::is_invisible_opening() const { return is_opening() && m_record->invisible; }

SceneNode* HFurnitureNode::host_wall_node() const {
  const vault::HWall* host = wall();
  const HWallGraphics* graphics = host ? host->graphics() : nullptr;
  // Null when the wall's graphics node is not a scene node.
  return graphics ? dynamic_cast<SceneNode*>(graphics->node()) : nullptr;
}

std::string HFurnitureNode::catalogue_name() const { return m_record ? m_record->name : std::string(); }

// A hidden object offers no pickable, so picking passes it by.
IPickable* HFurnitureNode::get_pickable() { return m_hidden ? nullptr : &m_pickable; }

bool HFurnitureNode::pick(const vistra::pipeline::Ray& ray, glm::vec3& point, glm::vec3& normal, bool) {
  // The local box already carries the scale and mirror: undo only the
  // placement (translation and turn).
  const glm::mat4 placement =
      glm::rotate(glm::translate(glm::mat4(1.0f), m_position), glm::radians(m_angle), k_up);
  // Only the placement is undone, bringing the ray into the frame of the local box.
  const vistra::pipeline::Ray local = vistra::pipeline::transform_ray(ray, glm::inverse(placement));
  glm::vec3 entry(0.0f);
  if (!vistra::pipeline::ray_hits_box(local, m_local_box, entry)) return false;
  // The local entry point is placed back in the world.
  point = glm::vec3(placement * glm::vec4(entry, 1.0f));
  const glm::vec3 turned(m_matrix * glm::vec4(normal, 0.0f));
  if (glm::length(turned) > 0.0f) normal = glm::normalize(turned);
  return true;
}
