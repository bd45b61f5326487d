/*
 * Places catalogue objects on the plan and keeps each one's pose, its graphics node and its four
 * magnets in step. Every setter stores the value, stamps a revision through revised, passes the
 * value to the node and, where the shape on the plan can change, reads the node's footprint again
 * so the magnets sit on its corners. An opening belongs to one wall and is held there by an
 * offset, its unsigned distance from the wall's front point. fit_within and fit_on test a place
 * against the wall's ends and its other openings, stand_at commits a place unchecked, and fit
 * pulls the offset inside the wall before committing. OpeningRegistry keeps the plan's live
 * openings ordered by serial and can collect the ones revised.
 */
#include "Model/Plan/HFurnishing.h"

#include <algorithm>
#include <glm/geometric.hpp>
#include <iostream>

#include "Model/Bridges/HFurnishingGraphics.h"
#include "Model/Catalogue/Object3DMetaData.h"
#include "Model/Magnets/MagnetScene.h"
#include "Model/Plan/HWall.h"

namespace vault {

namespace {
// Without a record the object starts with an empty name.
std::string record_name(const Object3DMetaData* record) { return record ? record->name : std::string(); }

// How far an opening may stand off the place its wall gives it and still
// count as there: flush with a wall end, a position gone through a save
// lands a rounding error outside it; on a slanting wall, the axis point
// computed again lands a rounding step beside the stored position.
constexpr float kSlack = 1e-4f;
}  // namespace

// ---- OpeningRegistry ----

void OpeningRegistry::insert(HOpening* opening) {
  // Inserting an opening already held leaves the version as it is.
  if (m_set.insert(opening).second) ++m_version;
}

void OpeningRegistry::erase(HOpening* opening) {
  // The version moves only when the opening was actually held.
  if (m_set.erase(opening)) ++m_version;
  // Those told of must be alive when they are looked at.
  if (m_changed) std::erase(*m_changed, opening);
}

// Because the set is ordered by serial, this is 0 or 1.
std::size_t OpeningRegistry::count(HOpening* opening) const { return m_set.count(opening); }

// ---- HFurnishing ----

HFurnishing::HFurnishing(const Object3DMetaData* record, UniqueIDFactory& factory,
                         const std::string& tag_or_id)
    : HFurnishing(record, factory, tag_or_id, "FURNISHING") {}

// The kind "OPENING" puts the object in the opening family, so its revisions show in
// last_revision(Family::kOpening).
HFurnishing::HFurnishing(const Object3DMetaData* record, UniqueIDFactory& factory,
                         const std::string& tag_or_id, std::string_view kind)
    : HObject(factory, tag_or_id, record_name(record), kind,
              kind == "OPENING" ? Family::kOpening : Family::kFurnishing),
      m_record(record),
      m_catalogue_id(record ? record->id : 0) {
  m_graphics = create_furnishing_graphics(current_scene_root(), *this, record);
  // Each of the four magnets is created here, so later loops over m_magnets never meet an empty
  // slot.
  for (auto& magnet : m_magnets) {
    magnet = MagnetDispatcherSlot::create_point();
    magnet->add_layer(kLayerFaces);
  }
  // Set directly: the HObject constructor has already stamped the first revision.
  m_position = glm::vec3(0.0f, 0.0f, height_from_ground());
  // For an opening record the model is loaded by HOpening's constructor, after the scale has been
  // set on the node.
  if (!record || !record->is_opening) m_graphics->load_model();
}

HFurnishing::~HFurnishing() = default;

void HFurnishing::dump(std::ostream& /*out*/) {
  std::cerr << "-HFurnishing name: " << name() << " with id: " << id() << " " << std::endl;
}

// Always succeeds; the footprint is read only after the node has moved, so the magnets follow the
// new place.
bool HFurnishing::set_position(const glm::vec3& position) {
  m_position = position;
  revised();
  m_graphics->set_position(position);
  refresh_footprint();
  return true;
}

void HFurnishing::translate(const glm::vec3& delta) { set_position(m_position + delta); }

// A plain furnishing refuses every wall; HOpening overrides this.
bool HFurnishing::place_on_wall(const glm::vec3& /*position*/, HWall* /*wall*/) { return false; }

void HFurnishing::set_angle(float degrees) {
  m_angle = degrees;
  revised();
  m_graphics->set_angle(degrees);
  refresh_footprint();
}

bool HFurnishing::set_scale(const glm::vec3& scale) {
  // Each axis must be at least 0.1: (1, 0.05, 1) is refused and nothing changes.
  if (scale.x < kMinimumScale || scale.y < kMinimumScale || scale.z < kMinimumScale) return false;
  m_scale = scale;
  revised();
  m_graphics->set_scale(scale);
  refresh_footprint();
  return true;
}

void HFurnishing::reset_scale() {
  m_scale = glm::vec3(1.0f);
  revised();
  m_graphics->set_scale(m_scale);
  // Keep the snapping corners on the model rather than on the old size.
  refresh_footprint();
}

// Visibility lives only on the node and stamps no revision.
void HFurnishing::set_visible(bool visible) { m_graphics->set_hidden(!visible); }

bool HFurnishing::is_visible() const { return !m_graphics->is_hidden(); }

void HFurnishing::set_reversed(bool reversed) {
  m_reversed = reversed;
  revised();
  m_graphics->set_reversed(reversed);
}

void HFurnishing::add_magnet_layer(int layer) {
  for (auto& magnet : m_magnets) magnet->add_layer(layer);
}

void HFurnishing::remove_magnet_layer(int layer) {
  for (auto& magnet : m_magnets) magnet->remove_layer(layer);
}

std::array<glm::vec2, 4> HFurnishing::magnet_positions() const {
  std::array<glm::vec2, 4> positions;
  for (std::size_t i = 0; i < 4; ++i) positions[i] = m_magnets[i]->position();
  return positions;
}

// The record's id wins over any id set by set_catalogue_id.
std::uint64_t HFurnishing::catalogue_id() const { return m_record ? m_record->id : m_catalogue_id; }

void HFurnishing::set_catalogue_id(std::uint64_t id) {
  m_catalogue_id = id;
  revised();
}
// Both read 0 when there is no record.
std::uint32_t HFurnishing::category_id() const { return m_record ? m_record->category : 0; }
float HFurnishing::height_from_ground() const { return m_record ? m_record->height_from_ground : 0.0f; }

// Unscaled size of the model box.
glm::vec3 HFurnishing::extent() const {
  const PlanBox box = m_graphics->model_bounds();
  return box.max - box.min;
}

HFurnishing::AxisSize HFurnishing::axis_size(int axis) const {
  const PlanBox box = m_graphics->model_bounds();
  AxisSize size;
  // An axis out of range is clamped: 5 reads the vertical axis, -1 reads width. With box x from
  // -0.4 to 0.5 and scale x 2: extent 0.9, minimum -0.4, size 1.8.
  const auto i = static_cast<glm::length_t>(std::clamp(axis, 0, 2));
  size.extent = box.max[i] - box.min[i];
  size.minimum = box.min[i];
  size.size = m_scale[i] * size.extent;
  return size;
}

void HFurnishing::set_metadata(const Object3DMetaData* record) {
  m_record = record;
  // A null record keeps the stored id, which catalogue_id then returns.
  if (record) m_catalogue_id = record->id;
  revised();
  m_graphics->set_metadata(record);
}

void HFurnishing::set_material(const MaterialList& materials) {
  m_graphics->set_materials(materials);
  revised();
}

MaterialList HFurnishing::materials() const { return m_graphics->materials(); }

std::uint64_t HFurnishing::materials_revision() const { return m_graphics->materials_revision(); }

void HFurnishing::refresh_footprint() {
  m_footprint = m_graphics->footprint_corners();
  update_magnets();
}

void HFurnishing::update_magnets() {
  // No model yet: the magnets stay where they are.
  if (m_footprint.size() < 4) return;
  // Corner i drives magnet i, and z is dropped; any corners after the fourth are not used.
  for (std::size_t i = 0; i < 4; ++i)
    m_magnets[i]->set_position(glm::vec2(m_footprint[i].x, m_footprint[i].y));
}

// ---- HOpening ----

HOpening::HOpening(const Object3DMetaData* record, HWall* wall, OpeningRegistry* registry,
                   const glm::vec3& scale, UniqueIDFactory& factory, const std::string& tag_or_id)
    : HFurnishing(record, factory, tag_or_id, "OPENING"), m_wall(wall), m_registry(registry) {
  // The node gets the scale before the model is loaded.
  m_scale = scale;
  m_graphics->set_scale(scale);
  m_graphics->load_model();
  if (m_registry) m_registry->insert(this);
  // set_angle runs revised, and since this runs in the HOpening body, on_revised reports it to the
  // registry's change list.
  if (m_wall) set_angle(m_wall->angle());
}

HOpening::~HOpening() {
  // erase also drops every entry of this opening from the change list.
  if (m_registry) m_registry->erase(this);
}

void HOpening::on_revised() {
  // Each revision adds one entry, so an opening revised twice is listed twice.
  if (m_registry) m_registry->changed(this);
}

// Neither the node, the footprint nor the offset follows.
void HOpening::set_plan_position(const glm::vec2& p) {
  m_position.x = p.x;
  m_position.y = p.y;
  revised();
}

void HOpening::measure_from(const glm::vec2& front) {
  m_offset = glm::length(glm::vec2(axis_point()) - front);
}

void HOpening::attach_to(HWall& wall) {
  m_wall = &wall;
  revised();
  // The offset is a straight distance, so a position off the wall's axis still gives a positive
  // offset.
  m_offset = glm::length(plan_position() - wall.front_position());
  refit();
}

// Front (0,0), back (4,0), distance 1.5 gives (1.5, 0, z). A wall of zero length gives its front
// point; no wall gives the stored position.
glm::vec3 HOpening::point_at(float distance) const {
  if (!m_wall) return m_position;
  const glm::vec2 front = m_wall->front_position();
  const glm::vec2 d = m_wall->back_position() - front;
  const float l = glm::length(d);
  const glm::vec2 p = l > 0.0f ? front + d / l * distance : front;
  return {p.x, p.y, m_position.z};
}

OpeningFit HOpening::fit_within(const glm::vec3& p, const HWall* wall) const {
  if (!wall) return OpeningFit::NoWall;
  const float w = width();
  // The wall's next refit would destroy it.
  if (w >= wall->length()) return OpeningFit::WallTooShort;
  // Wall length 4, width 0.9: d = 0.3 gives 0.3 - 0.45 = -0.15, below -1e-4, so NoRoom; d = 2
  // fits.
  const float d = glm::length(glm::vec2(p.x, p.y) - wall->front_position());
  if (d - w / 2.0f < -kSlack || d + w / 2.0f > wall->length() + kSlack) return OpeningFit::NoRoom;
  return OpeningFit::Fits;
}

OpeningFit HOpening::fit_on(const glm::vec3& p, const HWall* wall) const {
  if (const OpeningFit why = fit_within(p, wall); why != OpeningFit::Fits) return why;
  const float w = width();
  const float d = glm::length(glm::vec2(p.x, p.y) - wall->front_position());
  const float from = d - w / 2.0f, to = d + w / 2.0f;
  for (const auto& other : wall->openings()) {
    // The wall's list also holds this opening, which must not block itself.
    if (other.get() == this) continue;
    const float half = other->width() / 2.0f;
    // Side by side is fine; one in the other's span is not.
    if (from < other->offset() + half - kSlack && to > other->offset() - half + kSlack)
      return OpeningFit::NoRoom;
  }
  return OpeningFit::Fits;
}

bool HOpening::place_on_wall(const glm::vec3& p, HWall* wall) {
  if (fit_on(p, wall) != OpeningFit::Fits) return false;
  stand_at(p, *wall);
  return true;
}

void HOpening::stand_at(const glm::vec3& p, HWall& wall) {
  // A height of exactly 0 means the record's height from the ground, so a zero height cannot be
  // placed.
  const float z = p.z != 0.0f ? p.z : height_from_ground();
  m_position = glm::vec3(p.x, p.y, z);
  revised();
  m_offset = glm::length(glm::vec2(p.x, p.y) - wall.front_position());
  // The offset is measured on the new wall first, then the old wall hands the opening over.
  if (&wall != m_wall && m_wall) m_wall->move_opening_to(this, wall);
  m_wall = &wall;
  set_angle(wall.angle());
  m_graphics->set_position(m_position);
  refresh_footprint();
  wall.publish();
}

void HOpening::restore_at(const glm::vec3& p) {
  if (!m_wall) return;
  // Only the wall bounds a saved place: plans saved before drops were kept
  // out of other openings hold places in their spans, and they come back.
  if (fit_within(p, m_wall) == OpeningFit::Fits) {
    stand_at(p, *m_wall);
    return;
  }
  const glm::vec2 front = m_wall->front_position();
  const glm::vec2 d = m_wall->back_position() - front;
  const float length = glm::length(d);
  // Signed distance of the position's projection along the axis from the front point.
  const float along = length > 0.0f ? glm::dot(glm::vec2(p.x, p.y) - front, d) / length : 0.0f;
  const glm::vec3 on_axis = point_at(std::max(along, 0.0f));
  const float z = p.z != 0.0f ? p.z : height_from_ground();
  // Front (0,0), back (4,0): (-0.2, 0.3) is before the front, so fit starts from (0,0) and pulls
  // it inside; (3.7, 0) with width 0.9 overhangs the back, yet lies on the axis within its length,
  // so it stands there as saved.
  if (along < 0.0f || along > length + kSlack ||
      glm::distance(glm::vec2(on_axis), glm::vec2(p.x, p.y)) > kSlack) {
    fit(glm::vec3(on_axis.x, on_axis.y, z));
    return;
  }
  stand_at(p, *m_wall);
}

void HOpening::fit(const glm::vec3& p) {
  if (!m_wall) return;
  const float z = p.z != 0.0f ? p.z : height_from_ground();
  m_position = glm::vec3(p.x, p.y, z);
  revised();
  m_offset = glm::length(glm::vec2(p.x, p.y) - m_wall->front_position());
  const float half = width() / 2.0f;
  const float length = m_wall->length();
  // Kept inside the wall at both ends; a wall too short for the opening is
  // dealt with by refit.
  float kept = m_offset;
  // Length 4, half 0.45: offset 3.8 becomes 3.55; offset 0.1 becomes 0.45. On a wall 0.6 long,
  // offset 0.5 becomes 0.15 and the second test keeps min(0.45, 0.15) = 0.15.
  if (length + kSlack < kept + half) kept = length - half;
  if (kept + kSlack < half) kept = std::min(half, length - half);
  // Only a clamped offset moves the position onto the axis; otherwise the given position stays,
  // even off the axis.
  if (kept != m_offset) {
    m_offset = kept;
    const glm::vec3 at = point_at(m_offset);
    m_position.x = at.x;
    m_position.y = at.y;
  }
  set_angle(m_wall->angle());
  m_graphics->set_position(m_position);
  refresh_footprint();
  m_wall->publish();
}

glm::vec3 HOpening::standing_point() const {
  const glm::vec3 on_axis = point_at(m_offset);
  // The axis point computed again differs from the stored position by a
  // rounding step; the stored one stays, to the bit, as it was saved.
  return glm::distance(glm::vec2(on_axis), plan_position()) <= kSlack ? m_position : on_axis;
}

bool HOpening::refit() {
  // Refuses, leaving everything as it is, when the wall is not longer than the opening is wide.
  if (!m_wall || m_wall->length() <= width()) return false;
  fit(standing_point());
  return true;
}

bool HOpening::set_scale(const glm::vec3& scale) {
  if (scale.x < kMinimumScale || scale.y < kMinimumScale || scale.z < kMinimumScale) return false;
  const glm::vec3 box = extent();
  if (m_wall) {
    // The new scale applies to the unscaled box: wall height 2.5, z 0.9, box height 1.2, scale 1.5
    // gives 0.9 + 1.8 = 2.7, so refused.
    if (m_wall->height() < m_position.z + scale.z * box.z) return false;
    // As wide as the wall or wider, the next refit would destroy it.
    if (scale.x * box.x >= m_wall->length()) return false;
  }
  m_scale = scale;
  revised();
  m_graphics->set_scale(scale);
  refresh_footprint();
  if (m_wall) {
    const float half = width() / 2.0f;
    // A wider opening that now overhangs an end is pulled back inside.
    if (m_offset - half < -kSlack || m_offset + half > m_wall->length() + kSlack) fit(standing_point());
  }
  return true;
}

void HOpening::reset_scale() {
  HFurnishing::reset_scale();
  if (!m_wall) return;
  // With a ground height of 0, fit gets z 0 and resolves it to that same 0.
  if (height_from_ground() == 0.0f) fit(glm::vec3(m_position.x, m_position.y, 0.0f));
  m_wall->publish();
}

void HOpening::set_visible(bool visible) {
  HFurnishing::set_visible(visible);
  // The wall is told so it can show the change.
  if (m_wall) m_wall->publish();
}

void HOpening::set_orientation(bool orientation) {
  m_orientation = orientation;
  revised();
  m_graphics->set_orientation(orientation);
}

}  // namespace vault
