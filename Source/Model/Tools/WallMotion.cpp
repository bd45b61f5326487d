#include "Model/Tools/WallMotion.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <tuple>

#include "Model/History/PlanHistory.h"
#include "Model/Magnets/MagnetScene.h"
#include "Model/Tools/WallValidity.h"

namespace vault {

namespace {

constexpr const char* kTool = "WallMotion";

HPoint* far_end(const HWall& wall, const HPoint* point) {
  return wall.front_point().get() == point ? wall.back_point().get() : wall.front_point().get();
}

// On the segment's line and strictly between its ends.
bool inside_segment(const glm::vec2& p, const Segment2& s) {
  if (positions_match(p, s.a) || positions_match(p, s.b)) return false;
  const glm::vec2 d = s.b - s.a;
  if (!nearly_zero(cross(d, p - s.a))) return false;
  return std::abs(d.x) >= std::abs(d.y) ? (p.x > std::min(s.a.x, s.b.x) && p.x < std::max(s.a.x, s.b.x))
                                        : (p.y > std::min(s.a.y, s.b.y) && p.y < std::max(s.a.y, s.b.y));
}

// The axis of the other wall at a point with exactly two walls, else 2.
int neighbour_axis(const HPoint& point, const HWall* wall) {
  if (point.wall_set().size() != 2) return 2;
  for (const HWall* other : point.wall_set())
    if (other != wall) return other->axis_alignment();
  return 2;
}

}  // namespace

WallMotion::WallMotion(LandSurveyor& surveyor) : EditingTool(surveyor) {}

WallMotion::~WallMotion() {
  // A drag abandoned without end or cancel still leaves an undo record.
  if (m_wall) cancel();
}

void WallMotion::lift_magnet(HPoint* point) {
  if (!point) return;
  point->add_magnet_layer(kLayerDragged);
  point->remove_magnet_layer(kLayerAxes);
  m_lifted.push_back(point->weak_from_this());
}

void WallMotion::restore_magnets() {
  for (const std::weak_ptr<HPoint>& lifted : m_lifted) {
    if (const std::shared_ptr<HPoint> point = lifted.lock()) {
      point->remove_magnet_layer(kLayerDragged);
      point->add_magnet_layer(kLayerAxes);
    }
  }
  m_lifted.clear();
}

void WallMotion::forget() {
  m_wall = nullptr;
  m_changed = false;
  m_front_collapsed = m_back_collapsed = false;
}

bool WallMotion::begin(HWall* wall) {
  if (!wall) return false;
  if (m_wall) cancel();  // the previous drag never ended
  m_wall = wall;
  m_axis = wall->axis_alignment();
  m_changed = false;
  m_front_collapsed = m_back_collapsed = false;
  lift_magnet(wall->front_point().get());
  lift_magnet(wall->back_point().get());
  m_front_axis = neighbour_axis(*wall->front_point(), wall);
  m_back_axis = neighbour_axis(*wall->back_point(), wall);
  m_movable = m_axis < 2;
  open_edit(nullptr);
  PlanHistory::instance().record_event(kTool, "begin", wall->id(), "");
  return m_movable;
}

bool WallMotion::translated_ends(const glm::vec2& drag, glm::vec2& front, glm::vec2& back) const {
  if (!m_wall || !m_movable || (drag.x == 0.0f && drag.y == 0.0f)) return false;
  std::tie(front, back) = m_wall->positions();
  if (m_axis == 1) {
    front.x += drag.x;
    back.x += drag.x;
  } else {
    front.y += drag.y;
    back.y += drag.y;
  }
  return true;
}

bool WallMotion::change(const glm::vec2& front, const glm::vec2& back) {
  if (!m_wall || !m_movable) return false;
  // A refused step leaves the wall at the last accepted place; the drag and
  // its undo edit go on.
  if (!validate(front, back)) return false;
  apply_ends(front, back);
  m_wall->set_positions(front, back);
  m_changed = true;
  return true;
}

bool WallMotion::validate(const glm::vec2& p, const glm::vec2& q) const {
  if (!m_wall) return false;
  const glm::vec2 front = m_wall->front_position();
  const glm::vec2 back = m_wall->back_position();

  // What the step does at each end: the walls there stretch to the new
  // place, or stay and a connecting wall grows from the old one.
  std::vector<Segment2> segments{{p, q}}, grown;
  std::vector<const HWall*> removed{m_wall};
  const bool front_grows = end_segments(*m_wall->front_point(), p, m_front_collapsed,
                                        m_front_axis, segments, removed, grown);
  const bool back_grows = end_segments(*m_wall->back_point(), q, m_back_collapsed, m_back_axis,
                                       segments, removed, grown);

  for (const HRoom* room : m_wall->rooms()) {
    const std::vector<glm::vec2> ring = room->outline();
    const auto& loop = room->wall_loop();
    // The outline as it will be: a corner of the wall moves with it, or
    // stays and is joined to the wall's new end by the grown wall.
    std::vector<glm::vec2> moved;
    std::vector<bool> shifted;
    for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
      const bool at_front = positions_match(ring[k], front);
      if (!at_front && !positions_match(ring[k], back)) {
        moved.push_back(ring[k]);
        shifted.push_back(false);
        continue;
      }
      const glm::vec2 target = at_front ? p : q;
      if (!(at_front ? front_grows : back_grows)) {
        moved.push_back(target);
        shifted.push_back(true);
        continue;
      }
      const bool wall_first = k < loop.size() && loop[k] == m_wall;
      moved.push_back(wall_first ? target : ring[k]);
      moved.push_back(wall_first ? ring[k] : target);
      shifted.insert(shifted.end(), {true, true});
    }
    if (!moved.empty()) {
      moved.push_back(moved.front());
      shifted.push_back(shifted.front());
    }
    // Not below 0.5 square metres, not turned inside out.
    const double area = signed_ring_area(moved);
    if ((area > -0.5 && area < 0.5) || area * signed_ring_area(ring) < 0.0) return false;
    // Not folded back along a wall of the same room.
    for (std::size_t i = 0; i + 1 < loop.size(); ++i) {
      const HWall* other = loop[i];
      if (other == m_wall || other->axis_alignment() != m_axis) continue;
      if (surveyor().segments_collinear(p, q, *other) && collinear_overlap(p, q, *other))
        return false;
    }
    if (ring_crosses_itself(moved)) return false;
    // Nor may an edge that moves touch an edge it does not join: the room
    // would be pinched, or fold onto itself.
    const std::size_t n = moved.size() < 2 ? 0 : moved.size() - 1;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 2; j < n; ++j) {
        if (i == 0 && j == n - 1) continue;  // joined across the closing point
        if (!(shifted[i] || shifted[i + 1] || shifted[j] || shifted[j + 1])) continue;
        if (segments_meet(moved[i], moved[i + 1], moved[j], moved[j + 1])) return false;
      }
    }
  }

  // No wall may end up across another.
  // A connecting wall is inserted at once; one that a point would cut on its
  // way could not join the rooms of the wall.
  for (const Segment2& s : grown)
    for (const HPoint* point : surveyor().points())
      if (inside_segment(point->position(), s)) return false;
  for (const auto& other : surveyor().walls()) {
    if (std::find(removed.begin(), removed.end(), other.get()) != removed.end()) continue;
    for (const Segment2& s : segments)
      if (segment_crosses_wall(s.a, s.b, *other)) return false;
  }
  for (std::size_t i = 0; i < segments.size(); ++i)
    for (std::size_t j = i + 1; j < segments.size(); ++j)
      if (segments_cross_inside(segments[i].a, segments[i].b, segments[j].a, segments[j].b))
        return false;
  return true;
}

bool WallMotion::end_segments(const HPoint& point, const glm::vec2& position, bool collapsed,
                              int neighbour_axis, std::vector<Segment2>& segments,
                              std::vector<const HWall*>& removed,
                              std::vector<Segment2>& grown) const {
  // Passing a perpendicular neighbour's far end removes it; the end goes on
  // from there with a connecting wall, the other walls meet at that end.
  for (const HWall* other : point.wall_set()) {
    if (other == m_wall || !other->is_perpendicular_to(m_axis)) continue;
    const glm::vec2 s = far_end(*other, &point)->position();
    if (glm::dot(s - point.position(), s - position) > kEpsilon) continue;
    removed.push_back(other);
    for (const HWall* rest : point.wall_set())
      if (rest != m_wall && rest != other) segments.push_back({far_end(*rest, &point)->position(), s});
    segments.push_back({s, position});
    grown.push_back({s, position});
    return false;  // in line with the removed wall: the corner as good as moves
  }
  if (would_extrude(point, collapsed, neighbour_axis)) {
    segments.push_back({point.position(), position});
    grown.push_back({point.position(), position});
    return true;
  }
  for (const HWall* other : point.wall_set())
    if (other != m_wall) segments.push_back({far_end(*other, &point)->position(), position});
  return false;
}

bool WallMotion::would_extrude(const HPoint& point, bool forced, int neighbour_axis) const {
  const std::size_t n = point.wall_set().size();
  if (neighbour_axis == 2 || n != 2) {
    if (n > 2)
      for (const HWall* other : point.wall_set())
        if (other != m_wall && !other->is_perpendicular_to(m_axis)) return true;
    return forced;
  }
  // The neighbour continues the wall in line; a perpendicular one stretches.
  return neighbour_axis == m_axis || forced;
}

void WallMotion::apply_ends(const glm::vec2& p, const glm::vec2& q) {
  const bool front_collapse = collapse_end(m_wall->front_point().get(), p);
  const bool back_collapse = collapse_end(m_wall->back_point().get(), q);
  m_front_collapsed |= front_collapse;
  m_back_collapsed |= back_collapse;
  update_neighbour_axes(front_collapse, back_collapse);

  const bool front_extruded =
      extrude_end(m_wall->front_point().get(), p, m_front_collapsed, m_front_axis);
  const bool back_extruded =
      extrude_end(m_wall->back_point().get(), q, m_back_collapsed, m_back_axis);
  if (front_extruded) {
    lift_magnet(m_wall->front_point().get());
    m_front_collapsed = false;
  }
  if (back_extruded) {
    lift_magnet(m_wall->back_point().get());
    m_back_collapsed = false;
  }
  update_neighbour_axes(front_extruded, back_extruded);
}

bool WallMotion::collapse_end(HPoint* point, const glm::vec2& position) {
  if (!point || !m_wall) return false;
  // Kept alive until the walls have let go of it.
  const std::shared_ptr<HPoint> hold = point->shared_from_this();
  const WallSet walls = point->walls();
  for (HWall* other : walls) {
    if (other == m_wall || !other->is_perpendicular_to(m_axis)) continue;
    HPoint* far = far_end(*other, point);
    const glm::vec2 s = far->position();
    // The new position reaches or passes the neighbour's far end.
    if (glm::dot(s - point->position(), s - position) > kEpsilon) continue;
    surveyor().move_walls_to_point(point, far, other);
    surveyor().delete_wall(other);
    return true;
  }
  return false;
}

bool WallMotion::extrude_end(HPoint* point, const glm::vec2& position, bool forced,
                             int neighbour_axis) {
  if (!point || !m_wall || !would_extrude(*point, forced, neighbour_axis)) return false;
  return surveyor().extrude_wall(m_wall, point, position);
}

void WallMotion::update_neighbour_axes(bool front_changed, bool back_changed) {
  if (!m_wall) return;
  const HPoint& front = *m_wall->front_point();
  const HPoint& back = *m_wall->back_point();
  if (front_changed && front.wall_set().size() == 2) m_front_axis = neighbour_axis(front, m_wall);
  if (back_changed && back.wall_set().size() == 2) m_back_axis = neighbour_axis(back, m_wall);
}

bool WallMotion::finish() {
  m_front_collapsed = m_back_collapsed = false;
  restore_magnets();
  if (!m_movable || !m_changed) {
    // Nothing moved: nothing to settle or record.
    const std::string id = m_wall->id();
    forget();
    drop_edit();
    PlanHistory::instance().record_event(kTool, "end", id, "");
    return true;
  }
  HWall* wall = m_wall;
  const std::vector<HWall*> settled = surveyor().settle_moved_wall(wall);
  forget();
  // What the drag changed is recorded whether the wall stayed whole or not.
  if (wall && settled.size() == 1 && settled.front() == wall) {
    std::vector<HWall*> single{wall};
    surveyor().merge_collinear_walls(single);
    close_edit();
    PlanHistory::instance().record_event(kTool, "end", wall->id(), wall->to_string());
    return true;
  }
  close_edit();
  PlanHistory::instance().record_event(kTool, "wall erased", "N/A", "");
  return false;
}

bool WallMotion::end() {
  if (!m_wall) return true;
  return finish();
}

bool WallMotion::cancel() {
  if (!m_wall) return false;
  finish();
  return true;
}

}  // namespace vault
