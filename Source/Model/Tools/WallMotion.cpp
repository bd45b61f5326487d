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

// A connecting wall grown from the point to the target would lie along the
// wall from that point, ending short of the wall's far end.
bool grows_along(const HWall& wall, const HPoint& point, const glm::vec2& target) {
  if (wall.front_point().get() != &point && wall.back_point().get() != &point) return false;
  return inside_segment(target, {point.position(), far_end(wall, &point)->position()});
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
  if (m_wall) finish();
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
  if (m_wall) finish();  // the previous drag never ended
  m_wall = wall;
  m_axis = wall->axis_alignment();
  std::tie(m_start_front, m_start_back) = wall->positions();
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
  surveyor().settle_room_outlines();
  m_changed = true;
  return true;
}

bool WallMotion::validate(const glm::vec2& p, const glm::vec2& q) const {
  if (!m_wall) return false;
  const EndStep front = plan_end(*m_wall->front_point(), p, m_front_collapsed, m_front_axis);
  const EndStep back = plan_end(*m_wall->back_point(), q, m_back_collapsed, m_back_axis);

  // The wall's own rooms, and those of the walls at its ends, which may
  // change shape with it.
  RoomSet affected = m_wall->rooms();
  for (const EndStep* end : {&front, &back})
    for (const HWall* wall : end->point->wall_set()) {
      const RoomSet rooms = wall->rooms();
      affected.insert(rooms.begin(), rooms.end());
    }

  std::vector<std::pair<const HRoom*, std::vector<glm::vec2>>> changed;
  for (const HRoom* room : affected) {
    const std::vector<glm::vec2> ring = room->outline();
    std::vector<glm::vec2> moved;
    std::vector<bool> shifted;
    moved_outline(*room, front, back, moved, shifted);
    if (std::none_of(shifted.begin(), shifted.end(), [](bool b) { return b; })) continue;
    // Not below 0.5 square metres, not turned inside out.
    const double area = signed_ring_area(moved);
    if ((area > -0.5 && area < 0.5) || area * signed_ring_area(ring) < 0.0) return false;
    // Not folded back along a wall of the same room.
    const auto& loop = room->wall_loop();
    for (std::size_t i = 0; i + 1 < loop.size(); ++i) {
      const HWall* other = loop[i];
      if (other == m_wall || other->axis_alignment() != m_axis) continue;
      if (surveyor().segments_collinear(p, q, *other) && collinear_overlap(p, q, *other))
        return false;
    }
    if (ring_crosses_itself(moved)) return false;
    // Nor may an edge that moves touch an edge it does not join: the room
    // would be pinched, or fold onto itself.
    if (ring_touches_itself(moved, shifted)) return false;
    changed.emplace_back(room, std::move(moved));
  }
  // Rooms that change may not come to overlap other rooms, or each other.
  for (std::size_t i = 0; i < changed.size(); ++i)
    for (std::size_t j = i + 1; j < changed.size(); ++j)
      if (rings_overlap(changed[i].second, changed[j].second)) return false;
  // Rings whose boxes are apart do not overlap: only the rooms about each
  // changed one are looked at.
  for (const auto& c : changed) {
    for (const HRoom* other : surveyor().rooms_meeting(Bounds::of_points(c.second))) {
      if (std::any_of(changed.begin(), changed.end(),
                      [other](const auto& d) { return d.first == other; }))
        continue;
      if (rings_overlap(c.second, other->outline())) return false;
    }
  }

  // No wall may end up across another: the wall at its new place and what
  // the step does to the walls at its ends.
  std::vector<Segment2> segments{{p, q}}, grown;
  std::vector<const HWall*> removed{m_wall};
  for (const EndStep* end : {&front, &back}) {
    const HPoint& point = *end->point;
    switch (end->mode) {
      case EndStep::kStretch:
        for (const HWall* other : point.wall_set())
          if (other != m_wall) segments.push_back({far_end(*other, &point)->position(), end->target});
        break;
      case EndStep::kGrow:
        grown.push_back({point.position(), end->target});
        break;
      case EndStep::kCollapse:
        removed.push_back(end->removed);
        for (const HWall* other : point.wall_set())
          if (other != m_wall && other != end->removed)
            segments.push_back({far_end(*other, &point)->position(), end->pivot});
        grown.push_back({end->pivot, end->target});
        break;
    }
  }
  segments.insert(segments.end(), grown.begin(), grown.end());
  // A segment of no length (an end that stays, or comes back onto the point
  // it left) crosses, runs along and passes over nothing; left in, its reach
  // would be the whole plan. The wall itself stays first.
  const auto no_length = [](const Segment2& s) { return s.a == s.b; };
  segments.erase(std::remove_if(segments.begin() + 1, segments.end(), no_length), segments.end());
  grown.erase(std::remove_if(grown.begin(), grown.end(), no_length), grown.end());
  // A connecting wall is inserted at once; one that a point would cut on its
  // way could not join the rooms of the wall.
  // What a segment may meet lies within the reach of the walls and points
  // about it.
  for (const Segment2& s : grown) {
    for (const HPoint* point : surveyor().points_near(s.a, s.b))
      if (inside_segment(point->position(), s)) return false;
    // Nor may it run along a wall that is there: it would double it. Along
    // a wall from the same point and short of its far end (where four walls
    // meet, or the wall goes on in line and another leaves) it takes that
    // stretch of the wall, which is cut.
    for (const HWall* other : surveyor().walls_related_to(s.a, s.b))
      if (surveyor().segments_collinear(s.a, s.b, *other) && shares_stretch(s.a, s.b, *other)) {
        const HPoint* from = nullptr;
        for (const EndStep* end : {&front, &back})
          if (end->mode == EndStep::kGrow && end->point->position() == s.a) from = end->point;
        if (!from || !grows_along(*other, *from, s.b)) return false;
      }
  }
  for (const Segment2& s : segments) {
    for (const HWall* other : surveyor().walls_related_to(s.a, s.b)) {
      if (std::find(removed.begin(), removed.end(), other) != removed.end()) continue;
      if (segment_crosses_wall(s.a, s.b, *other)) return false;
    }
  }
  // A wall between two rooms is not re-inserted when it settles: it may
  // meet nothing on its way that would have to be cut or joined. Nor may
  // the walls at the ends come to lie along others; the wall itself may
  // when it is re-inserted, and a free wall may land exactly on another
  // (it is merged away) but not partly along one.
  const std::size_t rooms = m_wall->rooms().size();
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment2& s = segments[i];
    const bool own = i == 0;
    if (own && rooms == 1) continue;
    if (rooms >= 2)
      for (const HPoint* point : surveyor().points_near(s.a, s.b))
        if (point != front.point && point != back.point && inside_segment(point->position(), s))
          return false;
    for (const HWall* w : surveyor().walls_related_to(s.a, s.b)) {
      if (std::find(removed.begin(), removed.end(), w) != removed.end()) continue;
      if (w->front_point() == m_wall->front_point() || w->back_point() == m_wall->front_point() ||
          w->front_point() == m_wall->back_point() || w->back_point() == m_wall->back_point())
        continue;  // the walls at the ends follow or stay
      if (!surveyor().segments_collinear(s.a, s.b, *w) || !shares_stretch(s.a, s.b, *w)) continue;
      const bool same =
          (positions_match(s.a, w->front_position()) && positions_match(s.b, w->back_position())) ||
          (positions_match(s.a, w->back_position()) && positions_match(s.b, w->front_position()));
      if (!(own && rooms == 0 && same)) return false;
    }
  }
  return true;
}

WallMotion::EndStep WallMotion::plan_end(const HPoint& point, const glm::vec2& target,
                                         bool collapsed, int neighbour_axis) const {
  EndStep step;
  step.point = &point;
  step.target = target;
  for (const HWall* other : point.wall_set()) {
    if (other == m_wall || !other->is_perpendicular_to(m_axis)) continue;
    const glm::vec2 s = far_end(*other, &point)->position();
    if (glm::dot(s - point.position(), s - target) > kEpsilon) continue;
    step.mode = EndStep::kCollapse;
    step.removed = other;
    step.pivot = s;
    return step;
  }
  if (would_extrude(point, collapsed, neighbour_axis)) step.mode = EndStep::kGrow;
  return step;
}

void WallMotion::moved_outline(const HRoom& room, const EndStep& front, const EndStep& back,
                               std::vector<glm::vec2>& ring, std::vector<bool>& shifted) const {
  const std::vector<glm::vec2> outline = room.outline();
  const auto& loop = room.wall_loop();
  ring.clear();
  shifted.clear();
  // A corner that goes marks the next one as moved.
  bool dropped = false;
  auto push = [&ring, &shifted, &dropped](const glm::vec2& p, bool moves) {
    moves = moves || dropped;
    dropped = false;
    if (!ring.empty() && ring.back() == p) {
      shifted.back() = shifted.back() || moves;
      return;
    }
    ring.push_back(p);
    shifted.push_back(moves);
  };
  for (std::size_t k = 0; k + 1 < outline.size(); ++k) {
    const glm::vec2& corner = outline[k];
    const EndStep* end = positions_match(corner, front.point->position())  ? &front
                         : positions_match(corner, back.point->position()) ? &back
                                                                           : nullptr;
    if (!end) {
      push(corner, false);
      continue;
    }
    // The corner joins loop entries k and k + 1.
    const HWall* before = k < loop.size() ? loop[k] : nullptr;
    const HWall* after = k + 1 < loop.size() ? loop[k + 1] : nullptr;
    const bool wall_first = before == m_wall;
    const bool at_wall = wall_first || after == m_wall;
    switch (end->mode) {
      case EndStep::kStretch:
        push(end->target, true);
        break;
      case EndStep::kGrow:
        if (!at_wall) {
          push(corner, false);
        } else if (const HWall* side = wall_first ? after : before;
                   side && grows_along(*side, *end->point, end->target)) {
          // The room the wall moves into: its side is cut where the wall
          // now ends, and the corner it had there is another room's.
          push(end->target, true);
        } else {
          push(wall_first ? end->target : corner, true);
          push(wall_first ? corner : end->target, true);
        }
        break;
      case EndStep::kCollapse: {
        const bool removed_here = before == end->removed || after == end->removed;
        if (at_wall && removed_here) {
          push(end->target, true);
        } else if (at_wall) {
          push(wall_first ? end->target : end->pivot, true);
          push(wall_first ? end->pivot : end->target, true);
        } else if (!removed_here) {
          push(end->pivot, true);
        } else {
          dropped = true;
        }
        break;
      }
    }
  }
  if (dropped && !shifted.empty()) shifted.front() = true;
  if (ring.size() > 1 && ring.front() == ring.back()) {
    shifted.front() = shifted.front() || shifted.back();
    ring.pop_back();
    shifted.pop_back();
  }
  if (!ring.empty()) {
    ring.push_back(ring.front());
    shifted.push_back(shifted.front());
  }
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
    // Nothing moved: nothing to settle, and nothing for the history.
    forget();
    drop_edit();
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

bool WallMotion::cancel(const Object3DCollector& catalogue) {
  if (!m_wall) return false;
  if (!can_revert()) {
    finish();
    return true;
  }
  // Straight back first: a drag that only stretched its neighbours comes
  // back as it was, its objects (and whoever holds them) kept. The revert
  // rebuilds whatever that leaves different.
  if (m_changed) change(m_start_front, m_start_back);
  m_front_collapsed = m_back_collapsed = false;
  restore_magnets();
  forget();
  revert_edit(catalogue);
  PlanHistory::instance().record_event(kTool, "cancel", "N/A", "");
  return true;
}

}  // namespace vault
