#include "Model/Plan/RoomDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include <glm/geometric.hpp>

#include "Model/Plan/HRoom.h"
#include "Model/Plan/HWall.h"
#include "Model/Plan/LandSurveyor.h"

namespace vault {

namespace {

const HPoint* other_end(const HWall& wall, const HPoint* end) {
  return wall.front_point().get() == end ? wall.back_point().get() : wall.front_point().get();
}

glm::vec2 unit(const glm::vec2& v) {
  const float l = glm::length(v);
  return l > 0.0f ? v / l : glm::vec2(0.0f);
}

// The shared points of consecutive loop entries, closed with the first; false
// when two entries share none.
bool loop_joints(const std::vector<HWall*>& loop, std::vector<glm::vec2>& points) {
  points.clear();
  if (loop.size() < 2) return false;
  points.reserve(loop.size());
  for (std::size_t i = 0; i + 1 < loop.size(); ++i) {
    const HPoint* joint = loop[i]->common_point(*loop[i + 1]);
    if (!joint) return false;
    points.push_back(joint->position());
  }
  points.push_back(points.front());
  return true;
}

// True when the walk kept the face inside the loop: a face on the walker's
// right is gone round clockwise, one on the left counterclockwise. The outside
// of a group of walls is gone round the other way.
bool loop_holds_face(const std::vector<HWall*>& loop, int side) {
  std::vector<glm::vec2> points;
  if (!loop_joints(loop, points)) return false;
  double twice_area = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i)
    twice_area += static_cast<double>(points[i - 1].x) * points[i].y -
                  static_cast<double>(points[i].x) * points[i - 1].y;
  return side == HWall::kRight ? twice_area < 0.0 : twice_area > 0.0;
}

// A wall of the loop besides the start borders a room. That room lies beyond
// the loop, so the outside of the group of walls goes round both it and the
// loop's face: its loop is the larger by a room.
bool borders_a_room(const std::vector<HWall*>& loop, const HWall* start) {
  return std::any_of(loop.begin(), loop.end(), [start](const HWall* wall) {
    return wall != start && !wall->rooms().empty();
  });
}

}  // namespace

bool RoomDetector::detect(const std::vector<HWall*>& walls) {
  bool result = true;
  std::vector<HWall*> unresolved;
  std::vector<HWall*> set_aside;
  for (std::size_t i = 0; i < walls.size(); ++i) {
    // The walks see the plan without the walls still to be examined. A wall
    // that already bounds a room (one re-inserted after a drag) stays: its
    // room would open and a walk could run round the outside of the plan.
    set_aside.clear();
    for (std::size_t j = i + 1; j < walls.size(); ++j)
      if (walls[j]->rooms().empty()) set_aside.push_back(walls[j]);
    for (HWall* wall : set_aside) wall->detach();
    const int code = resolve_wall(walls[i]);
    for (HWall* wall : set_aside) wall->attach();
    if (code == kNothingMore) {
      if (HRoom* room = m_surveyor->room_containing_wall(*walls[i], true))
        room->update_inner_outline();
    } else if (code == kUnresolved) {
      // Out of the graph at once: no room found for a later wall may run
      // along a wall that is about to go.
      walls[i]->detach();
      unresolved.push_back(walls[i]);
      result = false;
    }
  }
  for (HWall* wall : unresolved) m_surveyor->delete_wall(wall);
  // A wall that joined others at its ends trimmed their faces: the rooms
  // along them have new inner outlines (and areas).
  RoomSet touched;
  // By address: the walls that went are destroyed.
  const std::unordered_set<const HWall*> gone(unresolved.begin(), unresolved.end());
  for (HWall* wall : walls) {
    if (gone.count(wall)) continue;
    for (const HPoint* end : {wall->front_point().get(), wall->back_point().get()})
      for (const HWall* neighbour : end->wall_set())
        touched.insert(neighbour->room_set().begin(), neighbour->room_set().end());
  }
  for (HRoom* room : touched) room->update_inner_outline();
  return result;
}

int RoomDetector::resolve_wall(HWall* wall) {
  if (wall->has_free_end() || wall->rooms().size() >= 2) return kNothingMore;

  std::vector<HWall*> right_loop, left_loop;
  HRoom* right_room = wall->room_on_side(HWall::kRight);
  HRoom* left_room = wall->room_on_side(HWall::kLeft);
  if (!right_room && !left_room && !m_walks_open_ground) {
    const int code = resolve_beside_open_ground(wall);
    if (code != kUndecided) return code;
  }
  const bool right_closed = !right_room && walk_face(wall, HWall::kRight, right_loop);
  const bool left_closed = !left_room && walk_face(wall, HWall::kLeft, left_loop);
  if (!right_closed && !left_closed) return kNothingMore;

  LandSurveyor& plan = *m_surveyor;
  if (right_closed && left_closed) {
    if (HRoom* around = plan.room_containing_wall(*wall, false)) {
      // Both faces the same loop: a ring standing free inside the room.
      if (right_loop == left_loop) return kUnresolved;
      plan.split_room(around, right_loop, left_loop);
      return kCreated;
    }
  }

  if (!right_room && !left_room) {
    const std::vector<HWall*>* candidate = right_closed ? &right_loop : &left_loop;
    if (right_closed && left_closed && loop_area(left_loop) < loop_area(right_loop))
      candidate = &left_loop;
    if (plan.loop_encloses_room(*candidate)) return kUnresolved;
    plan.add_room(std::make_unique<HRoom>(*candidate, plan));
    return kCreated;
  }

  if (left_room && right_closed) {
    if (!plan.loop_encloses_room(right_loop))
      plan.add_room(std::make_unique<HRoom>(right_loop, plan));
  } else if (right_room && left_closed) {
    if (!plan.loop_encloses_room(left_loop))
      plan.add_room(std::make_unique<HRoom>(left_loop, plan));
  }
  return kNothingMore;
}

int RoomDetector::resolve_beside_open_ground(HWall* wall) {
  const bool right_open = faces_open_ground(*wall, HWall::kRight);
  const bool left_open = faces_open_ground(*wall, HWall::kLeft);
  // Open ground on both sides: the wall stands in the open, its walks decide.
  if (right_open == left_open) return kUndecided;
  const int closed_side = right_open ? HWall::kLeft : HWall::kRight;
  std::vector<HWall*> loop;
  if (!walk_face(wall, closed_side, loop)) return kUndecided;
  // The walk on the open side goes round the outside of the group of walls:
  // it closes round more than this loop, or not at all, and either way this
  // loop is the candidate. Where the group may be this loop alone, the two
  // areas could be equal, and the walks decide.
  if (!loop_holds_face(loop, closed_side) || !borders_a_room(loop, wall)) return kUndecided;
  LandSurveyor& plan = *m_surveyor;
  if (plan.room_containing_wall(*wall, false)) return kUndecided;
  if (plan.loop_encloses_room(loop)) return kUnresolved;
  plan.add_room(std::make_unique<HRoom>(loop, plan));
  return kCreated;
}

bool RoomDetector::faces_open_ground(const HWall& wall, int side) const {
  const glm::vec2 front = wall.front_position();
  const glm::vec2 d = wall.back_position() - front;
  // The normal out on that side; the right of the front-to-back direction is
  // (d.y, -d.x).
  const glm::vec2 out = side == HWall::kRight ? glm::vec2(d.y, -d.x) : glm::vec2(-d.y, d.x);
  if (out == glm::vec2(0.0f)) return false;
  // The line goes along the axis nearest the normal, so that the walls to
  // look at are those of a thin strip. t runs along it, s across it.
  const int t = std::abs(out.x) >= std::abs(out.y) ? 0 : 1;
  const int s = 1 - t;
  const float sign = out[t] > 0.0f ? 1.0f : -1.0f;
  const glm::vec2 middle = wall.midpoint();
  // Anything this near the line counts as meeting it.
  constexpr float kMargin = 1e-3f;
  constexpr float kFar = std::numeric_limits<float>::max();
  const float lo = middle[s] - kMargin, hi = middle[s] + kMargin;
  const float from = sign * middle[t] - kMargin;
  Bounds strip;
  strip.min[s] = lo;
  strip.max[s] = hi;
  strip.min[t] = sign > 0.0f ? middle[t] - kMargin : -kFar;
  strip.max[t] = sign > 0.0f ? kFar : middle[t] + kMargin;
  return !m_surveyor->any_wall_meeting(strip, [&](const HWall& other) {
    if (&other == &wall) return false;
    const glm::vec2 p = other.front_position(), q = other.back_position();
    if (std::max(p[s], q[s]) < lo || std::min(p[s], q[s]) > hi) return false;
    // How far out the part of the other wall within the strip reaches.
    const float pt = sign * p[t], qt = sign * q[t];
    float reach = std::max(pt, qt);
    if (p[s] != q[s]) {
      const float u0 = (lo - p[s]) / (q[s] - p[s]), u1 = (hi - p[s]) / (q[s] - p[s]);
      const float ua = std::clamp(std::min(u0, u1), 0.0f, 1.0f);
      const float ub = std::clamp(std::max(u0, u1), 0.0f, 1.0f);
      reach = std::max(pt + ua * (qt - pt), pt + ub * (qt - pt));
    }
    return reach >= from;
  });
}

bool RoomDetector::walk_face(HWall* start, int side, std::vector<HWall*>& loop) {
  loop.assign(1, start);
  UsedWalls used;
  const HPoint* first = start->front_point().get();
  const HPoint* pivot = start->back_point().get();
  HWall* current = start;
  HWall* last_chosen = nullptr;
  for (;;) {
    if (last_chosen == start) return true;
    HWall* next = next_wall(current, pivot, used, side);
    if (next == current) {
      // Dead end: step back one wall.
      if (!loop.empty() && loop.back() == current) loop.pop_back();
      if (loop.empty()) return false;
    } else {
      // Meeting the start wall anywhere but where the walk left it.
      if (pivot != first && next == start) return false;
      used.insert(next);
      loop.push_back(next);
    }
    pivot = other_end(*next, pivot);
    current = loop.back();
    last_chosen = next;
  }
}

HWall* RoomDetector::next_wall(HWall* current, const HPoint* pivot, UsedWalls& used, int side) {
  if (pivot->wall_set().size() < 2) {
    used.insert(current);
    return current;
  }
  std::vector<HWall*> candidates;
  for (HWall* wall : pivot->wall_set())
    if (wall != current && !used.count(wall)) candidates.push_back(wall);
  if (candidates.empty()) {
    used.insert(current);
    return current;
  }
  return extreme_turn(current, pivot, candidates, side);
}

HWall* RoomDetector::extreme_turn(HWall* current, const HPoint* pivot,
                                  const std::vector<HWall*>& candidates, int side) const {
  const glm::vec2 u = unit(current->direction_from(*pivot));
  HWall* best = nullptr;
  int best_sigma = 0;
  float best_cos = 0.0f;
  for (HWall* candidate : candidates) {
    const glm::vec2 v = unit(candidate->direction_from(*pivot));
    const float c = cross(u, v);
    const int sigma = c >= 0.0f ? 1 : -1;
    const float cosine = glm::dot(u, v);
    bool replace = false;
    if (!best) {
      replace = true;
    } else if (side == HWall::kRight) {
      replace = sigma > best_sigma ||
                (sigma == best_sigma &&
                 ((cosine > best_cos && c >= 0.0f) || (cosine < best_cos && c < 0.0f)));
    } else {
      replace = sigma < best_sigma ||
                (sigma == best_sigma &&
                 ((cosine < best_cos && c >= 0.0f) || (cosine > best_cos && c < 0.0f)));
    }
    if (replace) {
      best = candidate;
      best_sigma = sigma;
      best_cos = cosine;
    }
  }
  return best ? best : current;
}

float RoomDetector::loop_area(const std::vector<HWall*>& loop) {
  std::vector<glm::vec2> points;
  if (!loop_joints(loop, points)) return 0.0f;
  return polygon_area(points);
}

}  // namespace vault
