/*
 * Moves a whole room by relative steps while the rest of the plan stands still. begin detaches the
 * room through the surveyor into the tool's own point registries, snapshots the start outline, the
 * inner point and furnishing positions, and records each other room and wall as plain geometry.
 * change shifts corners, inner points, walls and furnishings, then marks the room valid or invalid
 * with check, which tests only against those snapshots. end or cancel must follow begin: both
 * settle the room back into the engine's graph, back at its start when its place is invalid or the
 * drag is given up.
 */
#include "Model/Tools/RoomMotion.h"

#include <algorithm>
#include <glm/common.hpp>

#include "Model/History/PlanHistory.h"
#include "Model/Magnets/MagnetScene.h"
#include "Model/Tools/WallValidity.h"

namespace vault {

namespace {

constexpr const char* kTool = "RoomMotion";

// The outline moved this far towards its inside: rooms that only touch
// along a wall do not overlap.
constexpr float kInset = 1e-4f;

// Axis-aligned bounds grown one point at a time; it stays empty until the first add, so the
// initial (0, 0) never stretches it. Adding (2, 3) then (1, 5) gives low (1, 3) and high (2, 5).
struct Box {
  glm::vec2 low{0.0f}, high{0.0f};
  bool empty = true;
  void add(const glm::vec2& p) {
    if (empty) {
      low = high = p;
      empty = false;
    } else {
      low = glm::min(low, p);
      high = glm::max(high, p);
    }
  }
  // Boxes that touch or are up to 1e-3 apart still count as overlapping. An empty box overlaps
  // nothing, so every test in check that is guarded by it is skipped.
  bool overlaps(const glm::vec2& l, const glm::vec2& h) const {
    constexpr float kMargin = 1e-3f;
    return !empty && low.x <= h.x + kMargin && l.x <= high.x + kMargin &&
           low.y <= h.y + kMargin && l.y <= high.y + kMargin;
  }
};

Box box_of(const std::vector<glm::vec2>& points) {
  Box box;
  for (const glm::vec2& p : points) box.add(p);
  return box;
}

// The walls of a room's loop without its closing entry.
std::vector<HWall*> open_loop(const HRoom& room) {
  const auto& loop = room.wall_loop();
  // Keeps the end() - 1 below off an empty loop; a one-entry loop also yields nothing.
  if (loop.size() < 2) return {};
  return {loop.begin(), loop.end() - 1};
}

}  // namespace

RoomMotion::RoomMotion(LandSurveyor& surveyor) : EditingTool(surveyor) {}

RoomMotion::~RoomMotion() {
  // The room's corners are out of the engine's point set while it is
  // detached: an abandoned drag is settled here.
  if (m_room) end();
}

// Clears the per-drag snapshots, but neither m_room nor m_moved_points; settle clears those
// itself.
void RoomMotion::clear() {
  m_start_outline.clear();
  m_inner_positions.clear();
  m_inner_walls.clear();
  m_inner_points.clear();
  m_junction_points.clear();
  m_furnishings.clear();
  m_furnishing_positions.clear();
  m_other_walls.clear();
  m_other_rooms.clear();
  m_still_rooms.clear();
  m_free_walls.clear();
  m_still_walls.clear();
}

bool RoomMotion::begin(HRoom* room) {
  if (!room) return false;
  if (m_room) end();  // the previous drag never ended
  open_edit(room);
  PlanHistory::instance().record_event(kTool, "begin", room->id(), "");
  // Leftovers of an earlier drag go before the detach and the snapshots below fill the collections
  // again.
  clear();
  m_room = room;

  // Fills m_moved_points, m_inner_walls and m_inner_points.
  surveyor().detach_room_for_motion(room, m_moved_points, m_inner_walls, m_inner_points);
  m_furnishings = surveyor().furnishings_in_room(*room);
  for (const HFurnishing* furnishing : m_furnishings)
    m_furnishing_positions.push_back(furnishing->plan_position());
  m_start_outline = room->outline();
  // The outline's last entry is dropped; move_back pairs what is left index by index with
  // m_junction_points.
  if (!m_start_outline.empty()) m_start_outline.pop_back();
  m_junction_points = room->junction_points();
  m_other_walls = surveyor().other_walls(room->wall_loop(), m_inner_walls);
  m_other_rooms = surveyor().other_rooms(room);

  for (HPoint* point : m_inner_points) {
    point->add_magnet_layer(kLayerDragged);
    point->remove_magnet_layer(kLayerAxes);
    // Kept in the registry's iteration order, which move_back walks again to put each point back.
    m_inner_positions.push_back(point->position());
  }
  for (HPoint* point : m_moved_points) {
    point->add_magnet_layer(kLayerDragged);
    point->remove_magnet_layer(kLayerAxes);
  }

  // The rest of the plan stands still during the drag.
  for (const HRoom* other : m_other_rooms) {
    StillRoom still;
    still.outline = other->outline();
    still.inside = other->offset_outline(kInset);
    for (const HWall* wall : open_loop(*other)) still.midpoints.push_back(wall->midpoint());
    for (const HPoint* junction : other->junction_points())
      if (junction) still.junctions.push_back(junction->position());
    // The box covers every point that check tests against this room, so the box test there never
    // skips a point that could fail.
    Box box = box_of(still.inside);
    for (const glm::vec2& p : still.outline) box.add(p);
    for (const glm::vec2& p : still.midpoints) box.add(p);
    for (const glm::vec2& p : still.junctions) box.add(p);
    still.low = box.low;
    still.high = box.high;
    m_still_rooms.push_back(std::move(still));
  }
  for (const HWall* wall : m_other_walls) {
    // Free walls also go into m_still_walls, so they are tested both for half-in ends and for
    // crossings.
    if (wall->rooms().empty()) m_free_walls.emplace_back(wall->front_position(), wall->back_position());
    m_still_walls.push_back({wall->front_position(), wall->back_position()});
  }
  return true;
}

bool RoomMotion::moved_points(const glm::vec2& drag, std::vector<glm::vec2>& points) const {
  points.clear();
  if (!m_room) return false;
  // Only computes previews; no point moves.
  for (const HPoint* point : m_moved_points) points.push_back(point->position() + drag);
  return true;
}

void RoomMotion::rebuild_loop_walls() {
  for (HWall* wall : open_loop(*m_room)) wall->update_geometry();
}

bool RoomMotion::change(const glm::vec2& step) {
  if (!m_room) return false;
  // Corners move first and the loop walls are rebuilt before the inner points and walls; step is
  // relative, so (0.5, 0) shifts every corner by 0.5 in x.
  for (HPoint* point : m_moved_points) point->place(point->position() + step);
  rebuild_loop_walls();
  for (HPoint* point : m_inner_points) point->place(point->position() + step);
  for (HWall* wall : m_inner_walls) wall->update_geometry();
  m_room->update_shape();
  m_room->set_state(check() ? Selection::kSelected : Selection::kInvalid);
  // z is 0, so furnishings keep their height.
  for (HFurnishing* furnishing : m_furnishings) furnishing->translate({step.x, step.y, 0.0f});
  surveyor().settle_room_outlines();
  return true;
}

bool RoomMotion::check() const {
  if (!m_room) return false;
  // The outline is inset by kInset, so a neighbour sharing a wall along the edge is not inside it.
  const std::vector<glm::vec2> inside = m_room->offset_outline(kInset);
  const std::vector<HWall*> loop = open_loop(*m_room);
  Box box = box_of(m_room->outline());
  for (const glm::vec2& p : inside) box.add(p);

  for (const StillRoom& other : m_still_rooms) {
    // Rooms whose bounds are apart from this room's are skipped before any point-in-ring test.
    if (!box.overlaps(other.low, other.high)) continue;
    for (const glm::vec2& middle : other.midpoints)
      if (point_in_ring(inside, middle, false)) return false;
    for (const HWall* wall : loop)
      if (point_in_ring(other.inside, wall->midpoint(), false)) return false;
  }
  for (const StillRoom& other : m_still_rooms) {
    if (!box.overlaps(other.low, other.high)) continue;
    for (const HPoint* point : m_moved_points)
      if (point_in_ring(other.inside, point->position(), false)) return false;
  }
  for (const StillRoom& other : m_still_rooms) {
    if (!box.overlaps(other.low, other.high)) continue;
    for (const glm::vec2& junction : other.junctions)
      if (point_in_ring(inside, junction, false)) return false;
  }
  // A free wall is fine wholly inside or wholly outside, not half in.
  for (const auto& [a, b] : m_free_walls) {
    const bool a_in = box.overlaps(a, a) && point_in_ring(inside, a, true);
    const bool b_in = box.overlaps(b, b) && point_in_ring(inside, b, true);
    // One end inside and one outside, for example a_in true and b_in false, means the moved room
    // cuts the wall.
    if (a_in != b_in) return false;
  }
  // Nor may the room lie on or around another.
  const std::vector<glm::vec2> ring = m_room->outline();
  for (const StillRoom& other : m_still_rooms)
    if (box.overlaps(other.low, other.high) && rings_overlap(ring, other.outline)) return false;
  // Nor may a wall that moves end up across one that stays.
  for (const Segment2& still : m_still_walls) {
    // Each still wall's own bounds come from the min and max of its ends.
    if (!box.overlaps(glm::min(still.a, still.b), glm::max(still.a, still.b))) continue;
    for (const HWall* wall : loop)
      if (segment_crosses_wall(still.a, still.b, *wall)) return false;
    for (const HWall* wall : m_inner_walls)
      if (segment_crosses_wall(still.a, still.b, *wall)) return false;
  }
  return true;
}

void RoomMotion::move_back() {
  if (!m_room) return;
  // Bounded by both sizes, so a shorter junction list or start outline never indexes past its end.
  for (std::size_t i = 0; i < m_junction_points.size() && i < m_start_outline.size(); ++i)
    if (m_junction_points[i]) m_junction_points[i]->place(m_start_outline[i]);
  rebuild_loop_walls();
  std::size_t i = 0;
  for (HPoint* point : m_inner_points)
    if (i < m_inner_positions.size()) point->place(m_inner_positions[i++]);
  for (HWall* wall : m_inner_walls) wall->update_geometry();
  m_room->update_shape();
  m_room->set_state(Selection::kSelected);
  for (std::size_t k = 0; k < m_furnishings.size(); ++k) {
    HFurnishing* furnishing = m_furnishings[k];
    const glm::vec2& p = m_furnishing_positions[k];
    // Only x and y are restored; the furnishing keeps its current height.
    furnishing->set_position({p.x, p.y, furnishing->position().z});
  }
}

void RoomMotion::settle() {
  // Magnets go back to the axes layer before settling, so the settled points snap again like any
  // other.
  for (PointRegistry* set : {&m_moved_points, &m_inner_points}) {
    for (HPoint* point : *set) {
      point->add_magnet_layer(kLayerAxes);
      point->remove_magnet_layer(kLayerDragged);
      point->sync_magnet();
    }
  }
  surveyor().settle_moved_room(m_room, m_moved_points);
  // Whatever the settling left here goes back to the engine's set.
  PointRegistry& engine_points = surveyor().points();
  // Copied first because m_moved_points is cleared before each point is moved over to the engine's
  // registry.
  const std::vector<HPoint*> left(m_moved_points.begin(), m_moved_points.end());
  m_moved_points.clear();
  for (HPoint* point : left) {
    point->set_registry(&engine_points);
    engine_points.insert(point);
  }
  // With m_room null, a later end or the destructor does nothing.
  m_room = nullptr;
  clear();
}

bool RoomMotion::end() {
  if (!m_room) return false;
  // An invalid place goes back to the start first, so end always settles the room somewhere valid.
  if (!check()) move_back();
  // Copied before settle, which nulls m_room.
  const std::string id = m_room->id();
  settle();
  PlanHistory::instance().record_event(kTool, "end", id, "");
  close_edit();
  return true;
}

bool RoomMotion::cancel(const Object3DCollector& catalogue) {
  // A joined edit holds its owner's changes too and cannot be reverted, so the drag is ended
  // instead, recording an end event first.
  if (!can_revert()) {
    end();
  } else if (m_room) {
    // Back to the start and settled there first: the revert then has
    // little or nothing left to rebuild.
    move_back();
    settle();
    revert_edit(catalogue);
  }
  // Recorded in every branch, even when no room was bound.
  PlanHistory::instance().record_event(kTool, "cancel", "N/A", "");
  return true;
}

}  // namespace vault
