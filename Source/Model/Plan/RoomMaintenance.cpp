// Whole-room operations of the plan graph: loops that close, creating,
// splitting and removing rooms, what stands inside a room, and taking a room
// out of the graph for a drag and settling it again.
#include <algorithm>
#include <glm/common.hpp>
#include <iostream>
#include <unordered_set>

#include "Model/Plan/LandSurveyor.h"

namespace vault {

namespace {

bool has_end(const HWall& wall, const HPoint* point) {
  return wall.front_point().get() == point || wall.back_point().get() == point;
}

// The polygon through the shared points of consecutive loop entries, closed;
// empty when two of them do not meet.
std::vector<glm::vec2> loop_polygon(const std::vector<HWall*>& loop) {
  std::vector<glm::vec2> points;
  if (loop.size() < 2) return points;
  points.reserve(loop.size());
  for (std::size_t i = 0; i + 1 < loop.size(); ++i) {
    const HPoint* joint = loop[i]->common_point(*loop[i + 1]);
    if (!joint) return {};
    points.push_back(joint->position());
  }
  points.push_back(points.front());
  return points;
}

// A point strictly inside the room's outline, found among the centroids of
// consecutive corner triangles; the first corner when none is.
glm::vec2 probe_point(const std::vector<glm::vec2>& q) {
  if (q.size() < 4) return q.front();
  for (std::size_t i = 0; i + 2 < q.size(); ++i) {
    const glm::vec2 candidate = q[i] + 2.0f / 3.0f * ((q[i + 1] + q[i + 2]) / 2.0f - q[i]);
    if (outline_contains(q, candidate, false)) return candidate;
  }
  return q.front();
}

}  // namespace

void LandSurveyor::add_room(std::unique_ptr<HRoom> room) { list_room(std::move(room)); }

HRoom* LandSurveyor::list_room(std::unique_ptr<HRoom> room) {
  if (!room) return nullptr;
  room->set_rank(m_next_room_rank++);
  m_hrooms.push_back(std::move(room));
  m_room_index.add(m_hrooms.back().get());
  return m_hrooms.back().get();
}

std::vector<HRoom*> LandSurveyor::rooms_meeting(const Bounds& area) const {
  std::vector<HRoom*> found;
  m_room_index.query(area, found);
  std::sort(found.begin(), found.end(),
            [](const HRoom* a, const HRoom* b) { return a->rank() < b->rank(); });
  return found;
}

void LandSurveyor::wall_moved(const HWall& wall) {
  m_wall_index.touch(&wall);
  for (HRoom* room : wall.room_set()) m_room_index.touch(room);
}

void LandSurveyor::room_changed(const HRoom& room) {
  const std::size_t place = place_of(room);
  if (place != StructureEdits::npos) m_structure_edits.rooms.push_back(&room);
}

void LandSurveyor::room_reshaped(const HRoom& room) {
  m_room_index.touch(&room);
  if (!m_tearing_down) m_unsettled_rooms.insert(const_cast<HRoom*>(&room));
}

void LandSurveyor::room_destroyed(const HRoom& room) {
  m_room_index.remove(&room);
  // Told of no more: the next snapshot must not look at it.
  std::erase(m_structure_edits.rooms, &room);
  m_unsettled_rooms.erase(const_cast<HRoom*>(&room));
}

void LandSurveyor::faces_changed(const HWall& wall) {
  if (m_tearing_down) return;
  // The rooms about the ends are found once the operation is over, when
  // the rooms are whole again.
  for (const HPoint* end : {wall.front_point().get(), wall.back_point().get()})
    if (end) m_unsettled_ends.push_back(end->position());
}

void LandSurveyor::settle_room_outlines() {
  // Every room about an end: those of the walls there, and a room the end
  // stands in, whose outline goes round the walls inside it.
  std::sort(m_unsettled_ends.begin(), m_unsettled_ends.end(),
            [](const glm::vec2& a, const glm::vec2& b) {
              return a.x < b.x || (a.x == b.x && a.y < b.y);
            });
  m_unsettled_ends.erase(std::unique(m_unsettled_ends.begin(), m_unsettled_ends.end()),
                         m_unsettled_ends.end());
  for (const glm::vec2& at : m_unsettled_ends)
    for (HRoom* room : rooms_meeting({at, at})) m_unsettled_rooms.insert(room);
  m_unsettled_ends.clear();
  while (!m_unsettled_rooms.empty()) {
    HRoom* room = *m_unsettled_rooms.begin();
    m_unsettled_rooms.erase(m_unsettled_rooms.begin());
    room->settle_inner_outline();
  }
}

HRoom* LandSurveyor::room_containing_wall(const HWall& wall, bool boundary) const {
  const glm::vec2 middle = wall.midpoint();
  for (HRoom* room : rooms_meeting({middle, middle}))
    if (outline_contains(room->outline(), middle, boundary)) return room;
  return nullptr;
}

bool LandSurveyor::is_valid_room_loop(std::vector<HWall*>& loop, WallSet& pruned) const {
  std::vector<HWall*> copy = loop;
  auto shared_end = [&copy](const HWall* wall, const HPoint* point) {
    return std::any_of(copy.begin(), copy.end(), [wall, point](const HWall* other) {
      return other != wall && has_end(*other, point);
    });
  };
  bool erased = true;
  while (erased && !copy.empty()) {
    erased = false;
    for (std::size_t i = 0; i < copy.size();) {
      HWall* wall = copy[i];
      if (shared_end(wall, wall->front_point().get()) && shared_end(wall, wall->back_point().get())) {
        ++i;
        continue;
      }
      pruned.insert(wall);
      // Every entry of it, its closing repeat too.
      for (std::size_t j = copy.size(); j-- > i;)
        if (copy[j] == wall) copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(j));
      erased = true;
    }
  }
  if (copy.empty()) return false;
  if (copy.back() != copy.front()) copy.push_back(copy.front());
  loop = std::move(copy);
  return true;
}

HRoom* LandSurveyor::create_room(std::vector<HWall*> loop) {
  WallSet pruned;
  if (!is_valid_room_loop(loop, pruned)) return nullptr;
  return list_room(std::make_unique<HRoom>(std::move(loop), *this));
}

bool LandSurveyor::remove_room(HRoom* room, bool keep_contents, bool no_merge) {
  if (!room) return false;
  // Looked up first: a room this engine does not hold takes nothing with it.
  const auto it = std::find_if(m_hrooms.begin(), m_hrooms.end(),
                               [room](const auto& r) { return r.get() == room; });
  if (it == m_hrooms.end()) {
    std::cerr << "ERROR: cannot find HRoom: " << room->id() << "\n";
    return false;
  }
  const std::vector<glm::vec2> outline = room->outline();
  if (!keep_contents) {
    for (std::size_t i = 0; i < m_hfurnishings.size();) {
      if (outline_contains(outline, m_hfurnishings[i]->plan_position(), false)) {
        std::unique_ptr<HFurnishing> doomed = std::move(m_hfurnishings[i]);
        m_hfurnishings.erase(m_hfurnishings.begin() + static_cast<std::ptrdiff_t>(i));
        ++m_furnishing_list_changes;
      } else {
        ++i;
      }
    }
  }

  std::vector<HWall*> walls;
  if (!keep_contents)
    for (const auto& wall : m_hwalls)
      if (wall->rooms().empty() && outline_contains(outline, wall->midpoint(), true))
        walls.push_back(wall.get());
  const auto& loop = room->wall_loop();
  for (std::size_t i = 0; i + 1 < loop.size(); ++i)
    if (std::find(walls.begin(), walls.end(), loop[i]) == walls.end()) walls.push_back(loop[i]);

  {
    m_structure_edits.rooms_out.push_back(static_cast<std::size_t>(it - m_hrooms.begin()));
    std::unique_ptr<HRoom> doomed = std::move(*it);
    m_hrooms.erase(it);
  }

  std::vector<HWall*> kept;
  for (HWall* wall : walls) {
    if (wall->rooms().empty())
      delete_wall(wall);
    else
      kept.push_back(wall);
  }
  if (!no_merge) merge_collinear_walls(kept);
  return true;
}

bool LandSurveyor::loop_encloses_room(const std::vector<HWall*>& loop) const {
  const std::vector<glm::vec2> polygon = loop_polygon(loop);
  if (polygon.empty()) return false;
  Bounds area{polygon.front(), polygon.front()};
  for (const glm::vec2& p : polygon) {
    area.min = glm::min(area.min, p);
    area.max = glm::max(area.max, p);
  }
  // A room's probe lies in its box, and must lie in the loop's.
  for (HRoom* room : rooms_meeting(area)) {
    const std::vector<glm::vec2> ring = room->outline();
    if (ring.empty()) continue;
    if (outline_contains(polygon, probe_point(ring), false)) return true;
  }
  return false;
}

void LandSurveyor::split_room(HRoom* room, const std::vector<HWall*>& a,
                              const std::vector<HWall*>& b) {
  auto first = std::make_unique<HRoom>(a, *this);
  auto second = std::make_unique<HRoom>(b, *this);
  // Every wall of the old room borders one of the new ones, so none goes.
  remove_room(room, true, true);
  add_room(std::move(first));
  add_room(std::move(second));
}

std::vector<HFurnishing*> LandSurveyor::furnishings_in_room(const HRoom& room) const {
  const std::vector<glm::vec2> outline = room.outline();
  std::vector<HFurnishing*> inside;
  for (const auto& furnishing : m_hfurnishings)
    if (outline_contains(outline, furnishing->plan_position(), false))
      inside.push_back(furnishing.get());
  return inside;
}

std::vector<std::string> LandSurveyor::furnishing_ids_in_room(const HRoom& room) const {
  std::vector<std::string> ids;
  for (const HFurnishing* furnishing : furnishings_in_room(room)) ids.push_back(furnishing->id());
  return ids;
}

void LandSurveyor::detach_room_for_motion(HRoom* room, PointRegistry& moved,
                                          std::vector<HWall*>& inner_walls,
                                          PointRegistry& inner_points) {
  if (!room || room->wall_loop().size() < 2) return;
  const RoomSet neighbours = room->neighbour_rooms();
  const std::vector<glm::vec2> outline = room->outline();
  const std::vector<HWall*> loop(room->wall_loop().begin(), room->wall_loop().end() - 1);
  const std::vector<HPoint*> junctions = room->junction_points();

  for (const auto& wall : m_hwalls) {
    if (!wall->rooms().empty() || !outline_contains(outline, wall->midpoint(), true)) continue;
    inner_walls.push_back(wall.get());
    for (HPoint* end : {wall->front_point().get(), wall->back_point().get()})
      if (std::find(junctions.begin(), junctions.end(), end) == junctions.end())
        inner_points.insert(end);
  }

  for (HWall* wall : loop) {
    std::shared_ptr<HPoint> fresh[2];
    HPoint* ends[2] = {wall->front_point().get(), wall->back_point().get()};
    for (int k = 0; k < 2; ++k) {
      HPoint* end = ends[k];
      if (!end->reaches_outside_room(room, outline)) {
        // It moves with the room.
        if (end->registry() != &moved) {
          if (end->registry()) end->registry()->erase(end);
          end->set_registry(&moved);
          moved.insert(end);
        }
        continue;
      }
      fresh[k] = point_at_or_new(end->position(), moved);
      for (HWall* inner : inner_walls) {
        if (inner->front_point().get() == end) inner->set_points(fresh[k], nullptr);
        if (inner->back_point().get() == end) inner->set_points(nullptr, fresh[k]);
      }
    }
    if (wall->rooms().size() < 2) {
      if (fresh[0] || fresh[1]) wall->set_points(fresh[0], fresh[1]);
    } else {
      // Shared with a neighbour: the neighbour keeps it, the room gets a copy.
      auto copy = std::make_unique<HWall>(fresh[0] ? fresh[0] : wall->front_point(),
                                          fresh[1] ? fresh[1] : wall->back_point(), *this, "WALL");
      room->replace_wall(copy.get(), wall);
      append_wall(std::move(copy));
    }
  }

  std::vector<HWall*> own(room->wall_loop().begin(), room->wall_loop().end() - 1);
  merge_collinear_walls(own);
  for (HRoom* neighbour : neighbours) {
    if (neighbour->wall_loop().size() < 2) continue;
    std::vector<HWall*> theirs(neighbour->wall_loop().begin(), neighbour->wall_loop().end() - 1);
    merge_collinear_walls(theirs);
  }
}

void LandSurveyor::settle_moved_room(HRoom* room, PointRegistry& moved) {
  const SettlesOutlines settles(*this);
  if (!room) return;
  const std::vector<HPoint*> points(moved.begin(), moved.end());
  for (HPoint* point : points) {
    HPoint* found = point_at(point->position());
    if (!found) {
      moved.erase(point);
      point->set_registry(&m_hpoints);
      m_hpoints.insert(point);
      continue;
    }
    // Hand its walls to the engine point at the same place; it dies with
    // the last one.
    const std::shared_ptr<HPoint> keep = point->weak_from_this().lock();
    const std::shared_ptr<HPoint> target = found->shared_from_this();
    for (HWall* wall : point->walls()) {
      if (wall->front_point().get() == point)
        wall->set_points(target, nullptr);
      else
        wall->set_points(nullptr, target);
    }
  }

  // Re-insert the room's walls; one may be cut or absorbed while an earlier
  // one goes in, so each is looked up (by address and creation) first.
  std::vector<std::pair<HWall*, std::uint64_t>> walls;
  const auto& loop = room->wall_loop();
  for (std::size_t i = 0; i + 1 < loop.size(); ++i) walls.emplace_back(loop[i], loop[i]->serial());
  for (const auto& entry : walls) {
    HWall* wall = entry.first;
    const std::uint64_t serial = entry.second;
    const bool alive = std::any_of(m_hwalls.begin(), m_hwalls.end(), [&](const auto& w) {
      return w.get() == wall && w->serial() == serial;
    });
    if (alive) reinsert_moved_wall(wall, false);
  }
  room->update_inner_outline();
}

std::vector<HWall*> LandSurveyor::other_walls(const std::vector<HWall*>& a,
                                              const std::vector<HWall*>& b) const {
  std::vector<HWall*> others;
  for (const auto& wall : m_hwalls)
    if (std::find(a.begin(), a.end(), wall.get()) == a.end() &&
        std::find(b.begin(), b.end(), wall.get()) == b.end())
      others.push_back(wall.get());
  return others;
}

std::vector<HRoom*> LandSurveyor::other_rooms(const HRoom* room) const {
  std::vector<HRoom*> others;
  for (const auto& r : m_hrooms)
    if (r.get() != room) others.push_back(r.get());
  return others;
}

}  // namespace vault
