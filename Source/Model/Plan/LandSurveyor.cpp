/*
 * Keeps one plan's walls, rooms, points, furnishings and openings, and the bookkeeping that
 * follows them. Walls and rooms sit in owning vectors in rank order: ranks only grow as objects
 * are appended, so a binary search on rank finds an object's place. Each structural change also
 * goes into m_structure_edits, which records where walls and rooms may differ from the last
 * snapshot. Walls are also filed in m_wall_index for box queries, which are then sorted back into
 * list order. Destruction runs furnishings first, then rooms, then walls, then the room detector.
 */
#include "Model/Plan/LandSurveyor.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <limits>
#include <ostream>
#include <sstream>

#include "Model/Bridges/HandleScale.h"
#include "Model/Catalogue/Object3DMetaData.h"
#include "Platform/services/CrashLogger.h"

namespace vault {

namespace {

// Empties an owning vector from the back, so that while one object is being
// destroyed the container never holds it or an already destroyed one.
template <class T>
void destroy_all(std::vector<std::unique_ptr<T>>& objects) {
  while (!objects.empty()) {
    std::unique_ptr<T> last = std::move(objects.back());
    objects.pop_back();
    last.reset();
  }
}

// Projects p onto the segment and clamps the foot to the nearer end. For example, a=(0,0),
// b=(4,0), p=(5,3) gives along=5 ≥ 4, so the foot is b and the result is 1+9=10.
float squared_distance_to_segment(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b) {
  const glm::vec2 d = b - a;
  const float length = glm::length(d);
  // A zero-length segment has no direction to project on, so the distance is measured to a.
  if (length == 0.0f) return glm::dot(p - a, p - a);
  const float along = glm::dot(p - a, d / length);
  glm::vec2 foot;
  if (along <= 0.0f)
    foot = a;
  else if (along >= length)
    foot = b;
  else
    foot = a + d / length * along;
  return glm::dot(p - foot, p - foot);
}

}  // namespace

// The point registry is switched to filing by position, and the openings registry is given the
// edit record's openings list, both before any object exists.
LandSurveyor::LandSurveyor()
    : m_room_detector(std::make_unique<RoomDetector>(*this)),
      m_id_factory(std::make_unique<UniqueIDFactory>()) {
  m_hpoints.file_by_position();
  m_hopenings.report_changes_to(&m_structure_edits.openings);
}

LandSurveyor::~LandSurveyor() {
  // A record still to be written takes this plan as it stands.
  PlanHistory::instance().forget_engine(*this);
  // Every object gives its id back while it dies, so the factory goes last.
  destroy_all(m_hfurnishings);
  tear_down_structure();
  // The detector was built with a reference to this engine, so it is released explicitly once the
  // structure is gone.
  m_room_detector.reset();
}

// Clears the edit record first and destroys rooms before walls. m_tearing_down stays set while the
// walls die, so their wall_changed reports are ignored.
void LandSurveyor::tear_down_structure() {
  m_structure_edits = StructureEdits();
  destroy_all(m_hrooms);
  m_tearing_down = true;
  destroy_all(m_hwalls);
  m_tearing_down = false;
}

// The history is settled while the plan still stands. The counter bump lets the next snapshot
// stamp see the furnishing list change. The id factory is reset only after every object has gone.
void LandSurveyor::clear_model() {
  PlanHistory::instance().settle(*this);
  tear_down_structure();
  destroy_all(m_hfurnishings);
  ++m_furnishing_list_changes;
  m_id_factory->reset();
}

// Sum of the rooms' areas; 0 when there are no rooms.
float LandSurveyor::total_surface() const {
  float total = 0.0f;
  for (const auto& room : m_hrooms) total += room->area();
  return total;
}

std::vector<std::pair<std::string, float>> LandSurveyor::room_summaries() const {
  std::vector<std::pair<std::string, float>> summaries;
  summaries.reserve(m_hrooms.size());
  for (const auto& room : m_hrooms) summaries.emplace_back(room->name(), room->area());
  return summaries;
}

// The threshold is compared with squared distances, so its square root bounds the index query. For
// example, threshold 0.04 gives a reach of about 0.2003, and a wall 0.15 away (d = 0.0225)
// qualifies. A threshold that is zero, negative or NaN returns null. Because the candidates come
// in rank order and the test is a strict <, the earliest wall wins a tie.
HWall* LandSurveyor::nearest_wall(const glm::vec2& p, bool visible_only) const {
  const float threshold = HandleScaleService::scaled_size();
  if (!(threshold > 0.0f)) return nullptr;
  // Within the threshold's square root of p, with a little to spare for the
  // float arithmetic of the distances.
  const float reach = std::sqrt(threshold) * 1.001f + 1e-4f;
  HWall* best = nullptr;
  float best_distance = std::numeric_limits<float>::max();
  for (HWall* wall : walls_meeting(Bounds{p, p}.grown(reach))) {
    if (visible_only && !wall->is_visible()) continue;
    const float d = squared_distance_to_segment(p, wall->front_position(), wall->back_position());
    if (d < threshold && d < best_distance) {
      best = wall;
      best_distance = d;
    }
  }
  return best;
}

// Besides setting the default, every existing wall takes the new height.
void LandSurveyor::set_default_wall_height(float height) {
  m_default_wall_height = height;
  for (const auto& wall : m_hwalls) wall->set_height(height);
}

// Writes rooms, then walls, then points, each section headed by its count.
void LandSurveyor::dump(std::ostream& out) const {
  out << "*** LandSurveyor debug information ***\n\n";
  out << "HRoom info: " << m_hrooms.size() << " hrooms\n";
  for (const auto& room : m_hrooms) room->dump(out);
  out << "\n";
  out << "HWall info: " << m_hwalls.size() << " hwalls\n";
  for (const auto& wall : m_hwalls) wall->dump(out);
  out << "\n";
  out << "HPoint info: " << m_hpoints.size() << " hpoints\n";
  for (HPoint* point : m_hpoints) point->dump(out);
}

std::string LandSurveyor::dump_string() const {
  std::ostringstream out;
  dump(out);
  return out.str();
}

void LandSurveyor::log_dump() const { CrashLogger::instance().logText(dump_string()); }

// An empty id is replaced by "FURNISHING" before construction. The counter marks the list as
// changed. The pointer returned does not own the object and stays valid while the engine holds it.
HFurnishing* LandSurveyor::create_furnishing(const Object3DMetaData* record,
                                             const glm::vec3& position, float angle,
                                             const std::string& id) {
  auto furnishing =
      std::make_unique<HFurnishing>(record, *m_id_factory, id.empty() ? "FURNISHING" : id);
  furnishing->set_position(position);
  furnishing->set_angle(angle);
  m_hfurnishings.push_back(std::move(furnishing));
  ++m_furnishing_list_changes;
  return m_hfurnishings.back().get();
}

// `refusal` is written only through `refuse`. A null from add_opening returns without setting it.
HOpening* LandSurveyor::create_opening(const Object3DMetaData* record, const glm::vec2& position,
                                       HWall* wall, const std::string& id,
                                       const glm::vec3& scale, OpeningFit* refusal) {
  auto refuse = [refusal](OpeningFit why) -> HOpening* {
    if (refusal) *refusal = why;
    return nullptr;
  };
  if (!wall) return refuse(OpeningFit::NoWall);
  auto opening = std::make_unique<HOpening>(record, wall, &m_hopenings, scale, *m_id_factory,
                                            id.empty() ? "OPENING" : id);
  // The 2D position is lifted to the opening's own height above the ground.
  const glm::vec3 at(position, opening->height_from_ground());
  // Asked before it joins the wall, which would refit it at once.
  if (const OpeningFit why = opening->fit_on(at, wall); why != OpeningFit::Fits) return refuse(why);
  HOpening* placed = wall->add_opening(std::move(opening));
  if (!placed) return nullptr;
  // When placement fails after the opening joined the wall, remove_furnishing finds it in
  // m_hopenings and takes it off the wall again.
  if (!placed->place_on_wall(at, wall)) {
    remove_furnishing(placed);
    return refuse(OpeningFit::NoRoom);
  }
  return placed;
}

// Unlike create_opening, runs no fit check: the opening goes onto the wall and is restored at the
// full 3D position given.
HOpening* LandSurveyor::restore_opening(const Object3DMetaData* record, const glm::vec3& position,
                                        HWall* wall, const std::string& id,
                                        const glm::vec3& scale) {
  if (!wall) return nullptr;
  auto opening = std::make_unique<HOpening>(record, wall, &m_hopenings, scale, *m_id_factory,
                                            id.empty() ? "OPENING" : id);
  HOpening* placed = wall->add_opening(std::move(opening));
  if (!placed) return nullptr;
  placed->restore_at(position);
  return placed;
}

// Openings are searched first and removed through their wall; only plain furnishings count as a
// change of the furnishing list. Returns false for null or for an object found in neither.
bool LandSurveyor::remove_furnishing(HFurnishing* furnishing) {
  if (!furnishing) return false;
  // Compared by address only: an object this engine does not hold is never
  // touched.
  for (HOpening* opening : m_hopenings) {
    if (static_cast<HFurnishing*>(opening) != furnishing) continue;
    HWall* wall = opening->wall();
    return wall && wall->remove_opening(opening);
  }
  const auto it = std::find_if(m_hfurnishings.begin(), m_hfurnishings.end(),
                               [furnishing](const auto& f) { return f.get() == furnishing; });
  if (it == m_hfurnishings.end()) return false;
  // Moved out before the erase, so the object is already off the list when `removed` destroys it
  // at the end of the function.
  std::unique_ptr<HFurnishing> removed = std::move(*it);
  m_hfurnishings.erase(it);
  ++m_furnishing_list_changes;
  return true;
}

std::shared_ptr<HPoint> LandSurveyor::find_or_create_point(const glm::vec2& position) {
  return point_at_or_new(position, m_hpoints);
}

// Both lookups run before either point is created. Two equal positions matching no point therefore
// get two distinct new points.
std::pair<std::shared_ptr<HPoint>, std::shared_ptr<HPoint>> LandSurveyor::find_or_create_points(
    const glm::vec2& a, const glm::vec2& b) {
  HPoint* match_a = m_hpoints.last_match(a);
  HPoint* match_b = m_hpoints.last_match(b);
  std::shared_ptr<HPoint> first =
      match_a ? match_a->shared_from_this() : HPoint::create(a, &m_hpoints, *m_id_factory, "POINT");
  std::shared_ptr<HPoint> second =
      match_b ? match_b->shared_from_this() : HPoint::create(b, &m_hpoints, *m_id_factory, "POINT");
  return {std::move(first), std::move(second)};
}

HPoint* LandSurveyor::point_at(const glm::vec2& position) const {
  return m_hpoints.first_match(position);
}

// Uses last_match, whereas point_at uses first_match, so the two can pick different points when
// several match.
std::shared_ptr<HPoint> LandSurveyor::point_at_or_new(const glm::vec2& position,
                                                      PointRegistry& set) {
  if (HPoint* match = set.last_match(position)) return match->shared_from_this();
  return HPoint::create(position, &set, *m_id_factory, "POINT");
}

// The rising rank keeps the list sorted. The edit record is marked at the new place, the old size,
// before the push, and the wall then joins the spatial index.
HWall* LandSurveyor::append_wall(std::unique_ptr<HWall> wall) {
  if (!wall) return nullptr;
  wall->set_rank(m_next_wall_rank++);
  m_structure_edits.wall_at(m_hwalls.size());
  m_hwalls.push_back(std::move(wall));
  m_wall_index.add(m_hwalls.back().get());
  return m_hwalls.back().get();
}

// The index returns walls in no set order; sorting by rank gives list order.
std::vector<HWall*> LandSurveyor::walls_meeting(const Bounds& area) const {
  std::vector<HWall*> found;
  m_wall_index.query(area, found);
  std::sort(found.begin(), found.end(),
            [](const HWall* a, const HWall* b) { return a->rank() < b->rank(); });
  return found;
}

std::vector<HWall*> LandSurveyor::walls_related_to(const glm::vec2& a, const glm::vec2& b) const {
  return walls_meeting(Bounds::around(a, b).grown(relation_reach(a, b)));
}

std::vector<HPoint*> LandSurveyor::points_near(const glm::vec2& a, const glm::vec2& b) const {
  std::vector<HPoint*> found;
  m_hpoints.near(Bounds::around(a, b).grown(relation_reach(a, b)), found);
  return found;
}

// Only unfiles the wall from the index; the lists are handled by the callers.
void LandSurveyor::wall_destroyed(const HWall& wall) { m_wall_index.remove(&wall); }

// Walls that are not listed, where place_of gives npos, are not recorded.
void LandSurveyor::wall_changed(const HWall& wall) {
  if (m_tearing_down) return;
  const std::size_t place = place_of(wall);
  if (place != StructureEdits::npos) m_structure_edits.wall_at(place);
}

void LandSurveyor::wall_leaves(const HWall& wall, std::size_t place) {
  // The walls after it move up the list: the rooms and openings naming it
  // are written again (the wall may come back at the end).
  m_structure_edits.wall_out_at(place);
  for (const HRoom* room : wall.room_set()) m_structure_edits.rooms.push_back(room);
  for (const auto& opening : wall.openings()) m_structure_edits.openings.push_back(opening.get());
}

// Binary search by rank, then an identity check so that an unlisted wall yields npos. For example,
// ranks [3,5,9] and a wall of rank 5 give place 1.
std::size_t LandSurveyor::place_of(const HWall& wall) const {
  const auto it = std::lower_bound(m_hwalls.begin(), m_hwalls.end(), wall.rank(),
                                   [](const auto& w, std::uint64_t rank) { return w->rank() < rank; });
  return it != m_hwalls.end() && it->get() == &wall ? static_cast<std::size_t>(it - m_hwalls.begin())
                                                    : StructureEdits::npos;
}

std::size_t LandSurveyor::place_of(const HRoom& room) const {
  const auto it = std::lower_bound(m_hrooms.begin(), m_hrooms.end(), room.rank(),
                                   [](const auto& r, std::uint64_t rank) { return r->rank() < rank; });
  return it != m_hrooms.end() && it->get() == &room ? static_cast<std::size_t>(it - m_hrooms.begin())
                                                    : StructureEdits::npos;
}

std::vector<std::unique_ptr<HWall>>::iterator LandSurveyor::listed(const HWall* wall) {
  // The list is in rank order; the rank only says where to look.
  const auto it = std::lower_bound(m_hwalls.begin(), m_hwalls.end(), wall->rank(),
                                   [](const auto& w, std::uint64_t rank) { return w->rank() < rank; });
  return it != m_hwalls.end() && it->get() == wall ? it : m_hwalls.end();
}

// A null wall or one not in the list is ignored. `doomed` destroys the wall at the end of the
// scope, after the erase.
void LandSurveyor::delete_wall(HWall* wall) {
  if (!wall) return;
  const auto it = listed(wall);
  if (it == m_hwalls.end()) return;
  // Out of the list before it dies, so that nothing met while it is being
  // destroyed finds it there.
  wall_leaves(**it, static_cast<std::size_t>(it - m_hwalls.begin()));
  std::unique_ptr<HWall> doomed = std::move(*it);
  m_hwalls.erase(it);
}

// Compacts the list in one stable pass. Each obsolete wall's place is counted among the walls kept
// so far. For example, [A, B obsolete, C, D obsolete] reports B at place 1 and D at place 2. The
// obsolete walls are destroyed only after the list is compacted.
void LandSurveyor::purge_obsolete_walls() {
  std::vector<std::unique_ptr<HWall>> doomed;
  auto keep = m_hwalls.begin();
  for (auto& wall : m_hwalls) {
    if (wall->is_obsolete()) {
      // As if taken out one after the other: its place in what is left.
      wall_leaves(*wall, static_cast<std::size_t>(keep - m_hwalls.begin()));
      doomed.push_back(std::move(wall));
    } else {
      *keep++ = std::move(wall);
    }
  }
  m_hwalls.erase(keep, m_hwalls.end());
  destroy_all(doomed);
}

}  // namespace vault
