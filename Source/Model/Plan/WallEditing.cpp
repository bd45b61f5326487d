// Edits of walls and points already in the plan graph: cutting a wall in
// two, removing a wall with what it leaves behind, hiding and showing it,
// merging a point into one at the same place, and settling dragged walls and
// points back into the graph.
#include <algorithm>
#include <cstdint>
#include <iostream>

#include "Model/Plan/LandSurveyor.h"

namespace vault {

namespace {

bool is_marked(const HWall& wall) { return wall.is_obsolete() || wall.is_pending(); }

bool holds(const std::vector<std::unique_ptr<HWall>>& walls, const HWall* wall) {
  return wall && std::any_of(walls.begin(), walls.end(),
                             [wall](const auto& w) { return w.get() == wall; });
}

// A wall noted before an edit that may destroy it. The serial tells it from
// a wall made later at the same address.
struct NotedWall {
  HWall* wall;
  std::uint64_t serial;
};

bool holds(const std::vector<std::unique_ptr<HWall>>& walls, const NotedWall& noted) {
  return std::any_of(walls.begin(), walls.end(), [&noted](const auto& w) {
    return w.get() == noted.wall && w->serial() == noted.serial;
  });
}

bool in_loop(const HRoom& room, const HWall* wall) {
  const auto& loop = room.wall_loop();
  return std::find(loop.begin(), loop.end(), wall) != loop.end();
}

void append_unique(std::vector<HWall*>& list, HWall* wall) {
  if (std::find(list.begin(), list.end(), wall) == list.end()) list.push_back(wall);
}

}  // namespace

HWall* LandSurveyor::split_wall(HWall* wall) {
  const SettlesOutlines settles(*this);
  if (!holds(m_hwalls, wall)) return nullptr;
  if (wall->length() < 0.5f) return wall;
  const glm::vec2 front = wall->front_position();
  const glm::vec2 middle = front + (wall->back_position() - front) * 0.5f;
  WallPartitionInfo partition(wall);
  partition.split_at(middle);
  if (partition.pieces().size() < 2) return wall;
  std::vector<HWall*> ignored;
  split_wall_by_partition(partition, ignored, 0);
  return m_hwalls.back().get();
}

bool LandSurveyor::toggle_wall_visibility(HWall* wall) {
  const SettlesOutlines settles(*this);
  if (!holds(m_hwalls, wall)) return false;
  wall->set_visible(!wall->is_visible());
  return wall->is_visible();
}

bool LandSurveyor::remove_wall(HWall* wall) {
  const SettlesOutlines settles(*this);
  if (!holds(m_hwalls, wall)) return false;
  const RoomSet rooms = wall->rooms();
  switch (rooms.size()) {
    case 0: {
      HRoom* around = room_containing_wall(*wall, false);
      remove_free_wall(wall);
      if (around) around->update_shape();
      return true;
    }
    case 1: {
      HRoom* room = *rooms.begin();
      // What is left of the room stands as free walls, which are never
      // hidden.
      const std::vector<HWall*> loop = room->wall_loop();
      for (HWall* side : loop) side->set_visible(true);
      const bool erased = erase_room(room);
      delete_wall(wall);
      return erased;
    }
    case 2:
      return absorb_room(*rooms.begin(), *std::next(rooms.begin()), wall);
    default:
      return false;
  }
}

bool LandSurveyor::remove_free_wall(HWall* wall) {
  if (!holds(m_hwalls, wall) || !wall->rooms().empty()) return false;
  wall->detach();
  // The wall keeps its points alive until it goes.
  for (const std::shared_ptr<HPoint>& end : {wall->front_point(), wall->back_point()}) {
    const WallSet left = end->wall_set();
    merge_collinear_pair(std::vector<HWall*>(left.begin(), left.end()));
  }
  delete_wall(wall);
  return true;
}

bool LandSurveyor::erase_room(HRoom* room) {
  if (!room) return false;
  const auto it = std::find_if(m_hrooms.begin(), m_hrooms.end(),
                               [room](const auto& r) { return r.get() == room; });
  if (it == m_hrooms.end()) {
    std::cerr << "ERROR: cannot find HRoom: " << room->id() << "\n";
    return false;
  }
  m_structure_edits.rooms_out.push_back(static_cast<std::size_t>(it - m_hrooms.begin()));
  std::unique_ptr<HRoom> doomed = std::move(*it);
  m_hrooms.erase(it);
  return true;
}

bool LandSurveyor::absorb_room(HRoom* room, HRoom* neighbour, HWall* shared) {
  if (!room || !neighbour || room == neighbour || !shared) return false;
  const std::vector<HWall*>& theirs = neighbour->wall_loop();
  if (theirs.size() < 2 || !in_loop(*room, shared)) return false;
  const auto at = std::find(theirs.begin(), theirs.end(), shared);
  if (at == theirs.end()) return false;

  // The neighbour's walls from the one after the shared wall round to the
  // one before it.
  const std::size_t n = theirs.size() - 1;
  const std::size_t start = static_cast<std::size_t>(at - theirs.begin());
  std::vector<HWall*> chain;
  for (std::size_t k = 1; k < n; ++k) {
    HWall* wall = theirs[(start + k) % n];
    if (wall != shared) chain.push_back(wall);
  }
  if (chain.empty()) return false;

  // Joined, the two loops must make one loop that walks no wall twice. Walls
  // the rooms share besides this one either end in the open once it goes
  // (they are dropped below) or would still run across the joined room.
  std::vector<HWall*> joined;
  for (std::size_t i = 0; i + 1 < room->wall_loop().size(); ++i)
    if (room->wall_loop()[i] != shared) joined.push_back(room->wall_loop()[i]);
  joined.insert(joined.end(), chain.begin(), chain.end());
  joined.push_back(joined.front());
  WallSet dropped;
  if (!is_valid_room_loop(joined, dropped)) return false;
  const WallSet distinct(joined.begin(), joined.end());
  if (distinct.size() + 1 != joined.size()) return false;

  room->replace_wall_by_chain(chain, shared, false);
  const bool erased = erase_room(neighbour);
  delete_wall(shared);
  // Walls the two rooms shared besides this one now lead nowhere.
  room->prune_dangling_walls();
  return erased;
}

void LandSurveyor::move_walls_to_point(HPoint* from, HPoint* to, HWall* keep) {
  if (!from || !to || from == to) return;
  // Held until every wall has let go of it.
  const std::shared_ptr<HPoint> source = from->weak_from_this().lock();
  const std::shared_ptr<HPoint> target = to->weak_from_this().lock();
  if (!target) return;
  for (HWall* wall : from->walls()) {
    if (wall == keep) continue;
    if (wall->front_point().get() == from)
      wall->set_points(target, nullptr);
    else
      wall->set_points(nullptr, target);
  }
}

HPoint* LandSurveyor::coincident_point(const HPoint* point) const {
  if (!point) return nullptr;
  for (HPoint* other : m_hpoints)
    if (other != point && positions_match(other->position(), point->position())) return other;
  return nullptr;
}

HPoint* LandSurveyor::merge_point(HPoint* point) {
  HPoint* other = coincident_point(point);
  if (!other) return point;
  move_walls_to_point(point, other, nullptr);
  return other;
}

std::vector<HWall*> LandSurveyor::settle_moved_wall(HWall*& wall) {
  const SettlesOutlines settles(*this);
  if (!holds(m_hwalls, wall)) return {};
  const RoomSet rooms = wall->rooms();
  if (rooms.size() >= 2) return {wall};

  // Noted with their serials: re-inserting one may cut the next.
  std::vector<NotedWall> neighbours;
  auto note = [&neighbours, wall](HWall* other) {
    if (!other || other == wall) return;
    const bool known = std::any_of(neighbours.begin(), neighbours.end(),
                                   [other](const NotedWall& n) { return n.wall == other; });
    if (!known) neighbours.push_back({other, other->serial()});
  };
  if (rooms.size() == 1) {
    for (HWall* other : (*rooms.begin())->loop_neighbours(wall)) note(other);
  } else {
    for (HWall* other : wall->front_point()->wall_set()) note(other);
    for (HWall* other : wall->back_point()->wall_set()) note(other);
  }

  merge_point(wall->front_point().get());
  merge_point(wall->back_point().get());

  for (const NotedWall& neighbour : neighbours)
    if (holds(m_hwalls, neighbour)) reinsert_moved_wall(neighbour.wall, true, &wall);

  if (wall) {
    if (reinsert_moved_wall(wall, true).single) return {wall};
    // Cut into pieces or absorbed by a wall it now duplicates: gone.
    wall = nullptr;
    return {};
  }
  for (HRoom* room : rooms) room->prune_dangling_walls();
  return {};
}

std::vector<HWall*> LandSurveyor::settle_moved_point(HPoint* point, HWall*& reference) {
  const SettlesOutlines settles(*this);
  if (!point) return {};
  const WallSet noted = point->wall_set();
  merge_point(point);
  return reinsert_walls(std::vector<HWall*>(noted.begin(), noted.end()), reference);
}

std::vector<HWall*> LandSurveyor::reinsert_walls(const std::vector<HWall*>& walls,
                                                 HWall*& reference) {
  std::vector<HWall*> result;
  std::vector<HWall*> pending;
  for (HWall* wall : walls) {
    if (!holds(m_hwalls, wall)) continue;
    if (wall->rooms().size() >= 2) {
      result.push_back(wall);
    } else {
      wall->set_pending(true);
      pending.push_back(wall);
    }
  }
  RoomSet rooms;
  for (HWall* wall : pending) {
    const RoomSet own = wall->rooms();
    rooms.insert(own.begin(), own.end());
  }

  std::vector<HWall*> fresh;
  for (HWall* wall : pending)
    if (!wall->is_obsolete()) reinsert_wall(wall, &fresh);

  if (reference && reference->is_obsolete()) reference = nullptr;
  // A piece made for one wall may have been cut by the next: the purge is
  // about to destroy it.
  auto obsolete = [](const HWall* wall) { return wall->is_obsolete(); };
  fresh.erase(std::remove_if(fresh.begin(), fresh.end(), obsolete), fresh.end());
  result.erase(std::remove_if(result.begin(), result.end(), obsolete), result.end());
  purge_obsolete_walls();
  for (HRoom* room : rooms) room->prune_dangling_walls();

  // Detection deletes the walls it cannot resolve; the picked wall may be
  // one of them.
  const NotedWall picked{reference, reference ? reference->serial() : 0};
  if (!fresh.empty()) m_room_detector->detect(fresh);
  if (reference && !holds(m_hwalls, picked)) reference = nullptr;
  return result;
}

std::vector<HWall*> LandSurveyor::reinsert_wall(HWall* wall, std::vector<HWall*>* new_walls) {
  if (!holds(m_hwalls, wall)) return {};
  wall->set_pending(false);
  const RoomSet rooms = wall->rooms();
  const glm::vec2 a = wall->front_position();
  const glm::vec2 b = wall->back_position();

  WallPartitionInfo mine(wall);
  std::vector<WallPartitionInfo> kept;
  for (std::size_t i = 0; i < m_hwalls.size(); ++i) {
    HWall* existing = m_hwalls[i].get();
    if (existing == wall || is_marked(*existing)) continue;
    WallPartitionInfo theirs(existing);
    const int code = relate_walls(a, b, *existing, mine, theirs);
    if (code == 3 || code == 4) {
      kept.push_back(std::move(theirs));
    } else if (code == 1) {
      // The existing wall takes its place; a room that already runs along
      // both keeps only the existing one.
      for (HRoom* room : rooms) {
        if (in_loop(*room, existing))
          room->remove_wall(wall);
        else
          room->replace_wall(existing, wall);
      }
      wall->detach();
      wall->set_obsolete(true);
      return {};
    }
  }

  std::vector<HWall*> result;
  std::vector<HWall*> replacement;
  const auto& pieces = mine.pieces();
  if (pieces.size() == 1) {
    HWall* owner = pieces.front().owner;
    if (owner == wall)
      result.push_back(wall);
    else
      wall->inherit_from(*owner, true);  // it lies inside another wall
  } else {
    wall->detach();
    wall->set_obsolete(true);
    for (const WallPartitionInfo::Piece& piece : pieces) {
      if (piece.owner != wall) continue;
      auto [p, q] = find_or_create_points(piece.ends[0], piece.ends[1]);
      auto part = std::make_unique<HWall>(p, q, *this, "WALL");
      part->inherit_from(*wall, true);
      HWall* added = append_wall(std::move(part));
      result.push_back(added);
      replacement.push_back(added);
    }
  }
  for (WallPartitionInfo& partition : kept) split_wall_deferred(partition, replacement);
  if (!replacement.empty())
    for (HRoom* room : rooms) room->replace_wall_by_chain(replacement, wall, true);

  if (new_walls) {
    for (HWall* added : result) append_unique(*new_walls, added);
    for (HWall* added : replacement) append_unique(*new_walls, added);
  }
  return result;
}

}  // namespace vault
