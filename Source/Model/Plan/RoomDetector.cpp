#include "Model/Plan/RoomDetector.h"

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
  if (loop.size() < 2) return 0.0f;
  std::vector<glm::vec2> points;
  points.reserve(loop.size());
  for (std::size_t i = 0; i + 1 < loop.size(); ++i) {
    const HPoint* joint = loop[i]->common_point(*loop[i + 1]);
    if (!joint) return 0.0f;
    points.push_back(joint->position());
  }
  points.push_back(points.front());
  return polygon_area(points);
}

}  // namespace vault
