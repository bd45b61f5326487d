// Wall insertion: every wall enters the plan graph here, joined to the points
// already at its ends, cutting the walls its ends touch and merging with the
// walls it lies along. Crossing interiors are left alone.
#include <algorithm>
#include <iostream>

#include "Model/Magnets/MagnetScene.h"
#include "Model/Plan/LandSurveyor.h"

namespace vault {

namespace {

// Obsolete or pending walls are left out of every relation, so half-edited walls are neither cut
// nor merged with.
bool is_marked(const HWall& wall) { return wall.is_obsolete() || wall.is_pending(); }

// A wall of no length relates to nothing, but says so for every wall.
bool has_no_length(const glm::vec2& a, const glm::vec2& b) {
  // Both components are tested, so a wall is of no length only when its ends nearly coincide in x
  // and in y.
  return nearly_zero(b.x - a.x) && nearly_zero(b.y - a.y);
}

}  // namespace

std::vector<HWall*> LandSurveyor::add_walls(const glm::vec2& front, const glm::vec2& back,
                                            bool& rooms_resolved, bool skip_detection) {
  // Held for the whole call, including detection.
  const SettlesOutlines settles(*this);
  std::vector<HWall*> walls = insert_wall(front, back);
  // Reported as resolved when detection is skipped.
  rooms_resolved = true;
  if (skip_detection) return walls;
  rooms_resolved = m_room_detector->detect(walls);
  if (!rooms_resolved) {
    // Detection deletes the walls it could not resolve; hand back only the
    // ones that still exist.
    walls.erase(std::remove_if(walls.begin(), walls.end(),
                               [this](const HWall* wall) {
                                 // Only addresses are compared: walls deleted by detection must
                                 // not be dereferenced.
                                 return std::none_of(
                                     m_hwalls.begin(), m_hwalls.end(),
                                     [wall](const auto& w) { return w.get() == wall; });
                               }),
                walls.end());
  }
  return walls;
}

// Codes: 0 for no relation; 4 for an overlap (three records); 2 when an end of the existing wall
// lies inside the new one, so only mine is split; 3 when an end of the new wall lies inside the
// existing one, so theirs is split; 1 for the same wall; 7 for anything else. Callers keep theirs
// only for 3 and 4, the codes that change it.
int LandSurveyor::relate_walls(const glm::vec2& front, const glm::vec2& back, HWall& existing,
                               WallPartitionInfo& mine, WallPartitionInfo& theirs) {
  int orientation = 2;
  const std::vector<SegmentRelation> records =
      relate_segments(front, back, existing.front_position(), existing.back_position(), orientation);
  if (records.empty()) return 0;
  if (records.size() == 3) {
    mine.set_orientation(orientation);
    theirs.set_orientation(orientation);
    for (const SegmentRelation& record : records) {
      if (record.kind != SegmentRelation::kOverlap) continue;
      // Each overlapped stretch of the new wall is owned by the existing wall, and the same
      // stretch of the existing wall by the new one, which is what mine.complete_wall() returns.
      mine.assign_overlap(record.first, record.second, &existing);
      theirs.assign_overlap(record.first, record.second, mine.complete_wall());
    }
    return 4;
  }
  if (records.size() == 1) {
    switch (records.front().kind) {
      case SegmentRelation::kEndOfBInA:
        mine.split_at(records.front().first);
        return 2;
      case SegmentRelation::kEndOfAInB:
        theirs.split_at(records.front().first);
        return 3;
      case SegmentRelation::kSame:
        return 1;
      default:
        break;
    }
  }
  return 7;
}

std::vector<HWall*> LandSurveyor::insert_wall(const glm::vec2& front, const glm::vec2& back) {
  const SettlesOutlines settles(*this);
  // The new wall's positions are read back from these points, so a and b are the positions of
  // points that already exist when they are near.
  auto [front_point, back_point] = find_or_create_points(front, back);
  auto wall = std::make_unique<HWall>(front_point, back_point, *this, "WALL");
  const glm::vec2 a = wall->front_position();
  const glm::vec2 b = wall->back_position();

  WallPartitionInfo mine(wall.get());
  std::vector<WallPartitionInfo> kept;
  // Only walls within reach can be cut, overlapped or doubled; they are
  // related in list order, as a scan of every wall would.
  std::vector<HWall*> nearby;
  if (has_no_length(a, b)) {
    for (const auto& existing : m_hwalls) nearby.push_back(existing.get());
  } else {
    nearby = walls_related_to(a, b);
  }
  for (HWall* candidate : nearby) {
    HWall& existing = *candidate;
    if (is_marked(existing)) continue;
    WallPartitionInfo theirs(&existing);
    const int code = relate_walls(a, b, existing, mine, theirs);
    // A duplicate returns before any kept partition is applied, so walls related earlier in the
    // loop are not cut either.
    if (code == 3 || code == 4) kept.push_back(std::move(theirs));
    // A duplicate changes nothing; the new wall dies here.
    if (code == 1) return {};
  }

  std::vector<HWall*> result;
  std::unique_ptr<HWall> replaced;
  // One piece means the new wall was not cut. If another wall owns that piece, the new wall copies
  // it and is still appended, but it is left out of the result.
  if (mine.pieces().size() == 1) {
    HWall* owner = mine.pieces().front().owner;
    if (owner == wall.get())
      result.push_back(wall.get());
    else
      wall->inherit_from(*owner, true);  // it lies inside an existing wall
    append_wall(std::move(wall));
  } else {
    // Stretches covered by existing walls stay theirs; the rest become walls.
    wall->detach();
    // Only stretches the new wall owns become walls; overlapped stretches stay with the existing
    // walls.
    for (const WallPartitionInfo::Piece& piece : mine.pieces()) {
      if (piece.owner != wall.get()) continue;
      auto [p, q] = find_or_create_points(piece.ends[0], piece.ends[1]);
      auto part = std::make_unique<HWall>(p, q, *this, "WALL");
      part->inherit_from(*wall, true);
      result.push_back(append_wall(std::move(part)));
    }
    // The uncut wall stays alive until return, after split_walls has used the partitions that
    // refer to it.
    replaced = std::move(wall);
  }
  // Existing walls are cut only after the new pieces are in place.
  split_walls(kept);
  return result;
}

void LandSurveyor::split_walls(std::vector<WallPartitionInfo>& partitions) {
  // Room flag 0 and out discarded: plain insertion reports nothing about cut walls.
  std::vector<HWall*> ignored;
  for (WallPartitionInfo& partition : partitions) split_wall_by_partition(partition, ignored, 0);
}

namespace {

// Is the wall really in the graph between p and q (not a detached one that
// still remembers its ends)?
bool joins_in_graph(const HWall* wall, const HPoint* p, const HPoint* q) {
  // wall_set holds non-const pointers, hence the cast. A wall that still remembers its ends but
  // was detached fails this test.
  return wall->joins(p, q) && p->wall_set().count(const_cast<HWall*>(wall)) &&
         q->wall_set().count(const_cast<HWall*>(wall));
}

}  // namespace

void LandSurveyor::cut_wall(WallPartitionInfo& partition, std::vector<HWall*>& out, int room_flag,
                            bool deferred) {
  HWall* wall = partition.complete_wall();
  const auto& pieces = partition.pieces();
  if (!wall || pieces.empty()) return;
  // A single piece owned by the wall itself means nothing cuts it, and it is left alone.
  if (pieces.size() == 1) {
    HWall* owner = pieces.front().owner;
    // Covered whole by another wall: it stands for that wall's stretch.
    if (owner && owner != wall) {
      out.push_back(wall);
      wall->inherit_from(*owner, false);
    }
    return;
  }

  std::vector<HWall*> replacement;
  for (const WallPartitionInfo::Piece& piece : pieces) {
    auto [p, q] = find_or_create_points(piece.ends[0], piece.ends[1]);
    HWall* owner = piece.owner;
    const bool foreign = owner && owner != wall;
    // A stretch already joined in the graph by its overlapping wall is reused rather than doubled.
    if (foreign && joins_in_graph(owner, p.get(), q.get())) {
      replacement.push_back(owner);
      continue;
    }
    auto part = std::make_unique<HWall>(p, q, *this, "WALL");
    part->inherit_from(*wall, true);
    // Overlapped stretches copy both walls and are reported in out to the caller.
    if (foreign) {
      part->inherit_from(*owner, true);
      out.push_back(part.get());
    }
    replacement.push_back(append_wall(std::move(part)));
  }

  // Copied before the rooms are changed, so the loop does not depend on the wall's own room set.
  const RoomSet rooms = wall->rooms();
  for (HRoom* room : rooms) room->replace_wall_by_chain(replacement, wall, room_flag != 0);
  // Deferred cuts only detach the wall and mark it obsolete, so pointers callers still hold stay
  // valid until obsolete walls are purged.
  if (deferred) {
    wall->detach();
    wall->set_obsolete(true);
  } else {
    delete_wall(wall);
  }
}

void LandSurveyor::split_wall_by_partition(WallPartitionInfo& partition, std::vector<HWall*>& out,
                                           int room_flag) {
  cut_wall(partition, out, room_flag, false);
}

void LandSurveyor::split_wall_deferred(WallPartitionInfo& partition, std::vector<HWall*>& out) {
  cut_wall(partition, out, 1, true);
}

bool LandSurveyor::extrude_wall(HWall* wall, HPoint* point, const glm::vec2& position) {
  if (!wall || !point) return false;
  // The point must be one of the wall's ends.
  const bool at_front = wall->front_point().get() == point;
  if (!at_front && wall->back_point().get() != point) return false;
  if (nearly_equal(point->position(), position)) {
    std::cerr << "Extruded hwall is too small" << "\n\n";
    return false;
  }
  std::cerr << "Extrusion occurs: " << wall->id() << " on hpoint: " << point->id() << "\n\n";

  // Held until the end: the wall is about to let go of it.
  const std::shared_ptr<HPoint> old_point = point->shared_from_this();
  const glm::vec2 old_position = point->position();
  std::shared_ptr<HPoint> moved = find_or_create_point(position);
  if (at_front)
    wall->set_points(moved, nullptr);
  else
    wall->set_points(nullptr, moved);
  // Bridges the gap between where the end was and where it now is.
  insert_wall(old_position, position);

  HWall* connecting = nullptr;
  // The connecting wall is the one from the moved point whose far end sits exactly at the old
  // position.
  for (HWall* candidate : moved->wall_set()) {
    if (candidate == wall) continue;
    const HPoint* far = candidate->front_point() == moved ? candidate->back_point().get()
                                                           : candidate->front_point().get();
    if (far->position() == old_position) {
      connecting = candidate;
      break;
    }
  }
  if (connecting) {
    old_point->add_magnet_layer(kLayerAxes);
    old_point->remove_magnet_layer(kLayerDragged);
    const RoomSet rooms = wall->rooms();
    // Each of the wall's rooms toggles the connecting wall: a room that already has it drops it,
    // and any other room takes it in.
    for (HRoom* room : rooms) {
      if (connecting->rooms().count(room))
        room->remove_wall(connecting);
      else
        room->insert_wall(connecting);
    }
  }
  return true;
}

LandSurveyor::Reinsertion LandSurveyor::reinsert_moved_wall(HWall* wall, bool /*single_room*/,
                                                             HWall** reference) {
  Reinsertion result;
  const auto it = std::find_if(m_hwalls.begin(), m_hwalls.end(),
                               [wall](const auto& w) { return w.get() == wall; });
  if (it == m_hwalls.end()) return result;
  log_dump();
  // Told before the erase, while the wall's place in the list still holds.
  wall_leaves(**it, static_cast<std::size_t>(it - m_hwalls.begin()));
  std::unique_ptr<HWall> held = std::move(*it);
  m_hwalls.erase(it);
  // Out of the spatial index too, so walls_related_to cannot return the wall itself.
  m_wall_index.remove(wall);

  // Every room of the wall takes what replaces it, so that none is left
  // with a gap in its loop or a wall that no longer exists.
  const RoomSet rooms = wall->rooms();
  const glm::vec2 a = wall->front_position();
  const glm::vec2 b = wall->back_position();
  WallPartitionInfo mine(wall);
  std::vector<WallPartitionInfo> kept;
  std::vector<HWall*> nearby;
  if (has_no_length(a, b)) {
    for (const auto& existing : m_hwalls) nearby.push_back(existing.get());
  } else {
    nearby = walls_related_to(a, b);
    // The reference is let go whenever it would be cut, even where the cut
    // then falls off its ends: it is related like the rest, wherever it is.
    const bool held_here =
        reference && *reference &&
        std::any_of(m_hwalls.begin(), m_hwalls.end(),
                    [reference](const auto& w) { return w.get() == *reference; });
    if (held_here && std::find(nearby.begin(), nearby.end(), *reference) == nearby.end()) {
      nearby.push_back(*reference);
      std::sort(nearby.begin(), nearby.end(),
                [](const HWall* x, const HWall* y) { return x->rank() < y->rank(); });
    }
  }
  for (HWall* existing : nearby) {
    if (is_marked(*existing)) continue;
    WallPartitionInfo theirs(existing);
    const int code = relate_walls(a, b, *existing, mine, theirs);
    if (code == 3 || code == 4) {
      kept.push_back(std::move(theirs));
      // A cut reference is set to null because the cut may destroy it.
      if (reference && *reference == existing) *reference = nullptr;
    } else if (code == 1) {
      // Duplicate: the rooms are rewired onto the existing wall, and the held wall is destroyed at
      // return, so callers must drop their pointer whenever single is false.
      for (HRoom* room : rooms) {
        const auto& loop = room->wall_loop();
        if (std::find(loop.begin(), loop.end(), existing) != loop.end())
          room->remove_wall(wall);
        else
          room->replace_wall(existing, wall);
      }
      result.walls = {existing};
      result.single = false;
      return result;
    }
  }

  std::vector<HWall*> collected;
  std::unique_ptr<HWall> replaced;
  if (mine.pieces().size() == 1) {
    HWall* owner = mine.pieces().front().owner;
    if (owner != wall) wall->inherit_from(*owner, true);
    // An uncut wall goes back into the plan even when another wall covers it, after copying that
    // wall.
    append_wall(std::move(held));
    result.single = true;
  } else {
    wall->detach();
    for (const WallPartitionInfo::Piece& piece : mine.pieces()) {
      if (piece.owner != wall) continue;
      auto [p, q] = find_or_create_points(piece.ends[0], piece.ends[1]);
      auto part = std::make_unique<HWall>(p, q, *this, "WALL");
      part->inherit_from(*wall, true);
      HWall* added = append_wall(std::move(part));
      result.walls.push_back(added);
      collected.push_back(added);
    }
    replaced = std::move(held);
  }
  // Overlapped stretches of existing walls land in collected too, so a room of the moved wall
  // takes its own pieces along with those stretches.
  for (WallPartitionInfo& partition : kept) split_wall_by_partition(partition, collected, 1);
  // Rooms are rewired only when the wall was cut into pieces.
  if (!result.single && !collected.empty())
    for (HRoom* room : rooms) room->replace_wall_by_chain(collected, wall, true);
  return result;
}

// ---- Merging ----

bool LandSurveyor::segments_collinear(const glm::vec2& a, const glm::vec2& b,
                                      const HWall& wall) const {
  const glm::vec2& c = wall.front_position();
  const glm::vec2& d = wall.back_position();
  // All four side tests must be zero: each segment's ends lie on the other's line.
  return side_of(a, c, d) == 0 && side_of(b, c, d) == 0 && side_of(c, a, b) == 0 &&
         side_of(d, a, b) == 0;
}

bool LandSurveyor::merge_walls(HWall* wall, HWall* neighbour) {
  if (!wall || !neighbour || wall == neighbour) return false;
  HPoint* shared = wall->common_point(*neighbour);
  if (!shared) return false;
  const std::shared_ptr<HPoint> far =
      neighbour->front_point().get() == shared ? neighbour->back_point() : neighbour->front_point();
  const bool at_front = wall->front_point().get() == shared;
  // Two walls between the same two points would make a wall of no length.
  if ((at_front ? wall->back_point() : wall->front_point()) == far) return false;
  if (at_front)
    wall->reach_points(far, nullptr);
  else
    wall->reach_points(nullptr, far);
  // The neighbour's style and data pass to the wall before the neighbour is deleted.
  wall->inherit_from(*neighbour, true);
  // A room that knew only the absorbed wall keeps its loop through the other.
  const RoomSet rooms = neighbour->rooms();
  // Rooms are copied first because replacing walls in them may change the neighbour's room set.
  for (HRoom* room : rooms)
    if (!wall->rooms().count(room)) room->replace_wall(wall, neighbour);
  delete_wall(neighbour);
  return true;
}

bool LandSurveyor::merge_collinear_pair(const std::vector<HWall*>& walls) {
  // Only a point with exactly two walls is merged; a pair must also be collinear and of one style,
  // and a is the wall that stays.
  if (walls.size() != 2) return false;
  HWall* a = walls[0];
  HWall* b = walls[1];
  if (!segments_collinear(b->front_position(), b->back_position(), *a)) return false;
  if (!a->same_style(*b)) return false;
  return merge_walls(a, b);
}

bool LandSurveyor::merge_collinear_walls(std::vector<HWall*>& walls) {
  const SettlesOutlines settles(*this);
  for (std::size_t i = 0; i < walls.size(); ++i) {
    HWall* wall = walls[i];
    for (int end = 0; end < 2; ++end) {
      // A wall keeps merging through the same end while that end has exactly two walls, because
      // each merge moves the end to a new point.
      for (;;) {
        const HPoint* point = end == 0 ? wall->front_point().get() : wall->back_point().get();
        if (point->wall_set().size() != 2) break;
        // With exactly two walls in the set, the other one is whichever of begin or rbegin is not
        // this wall.
        HWall* other = *point->wall_set().begin() == wall ? *point->wall_set().rbegin()
                                                           : *point->wall_set().begin();
        if (!merge_collinear_pair({wall, other})) break;
        const auto gone = std::find(walls.begin(), walls.end(), other);
        if (gone != walls.end()) {
          // An absorbed wall earlier in the list shifts the current wall down one place: with [x,
          // y, w] and w at index 2 absorbing y, i becomes 1 and walls[1] is still w.
          if (gone < walls.begin() + static_cast<std::ptrdiff_t>(i)) --i;
          walls.erase(gone);
        }
      }
    }
  }
  // Always true, whether or not anything merged.
  return true;
}

}  // namespace vault
