#pragma once
// Finds the rooms closed by newly inserted walls. Bound to one plan graph; it
// keeps nothing between calls.
//
// A wall that closes a loop beside open ground does not walk the open side:
// that walk would go round everything drawn so far, and the loop it found
// would only lose the comparison of areas to the loop on the closed side.
#include <unordered_set>
#include <vector>

namespace vault {

class HPoint;
class HWall;
class LandSurveyor;

class RoomDetector {
 public:
  // What became of one wall.
  enum Resolution { kCreated = 0, kNothingMore = 1, kUnresolved = 2 };
  // Walls a face walk has entered (or found to be dead ends).
  using UsedWalls = std::unordered_set<const HWall*>;

  explicit RoomDetector(LandSurveyor& surveyor) : m_surveyor(&surveyor) {}
  RoomDetector(const RoomDetector&) = delete;
  RoomDetector& operator=(const RoomDetector&) = delete;

  // True when every wall was resolved; the unresolved ones are deleted.
  bool detect(const std::vector<HWall*>& walls);
  int resolve_wall(HWall* wall);
  // Walks the face on one side of the wall (1 right, 0 left of its front to
  // back direction); true when the walk closed into loop.
  bool walk_face(HWall* start, int side, std::vector<HWall*>& loop);
  // The wall to take at the pivot; the current wall itself at a dead end.
  HWall* next_wall(HWall* current, const HPoint* pivot, UsedWalls& used, int side);
  HWall* extreme_turn(HWall* current, const HPoint* pivot, const std::vector<HWall*>& candidates,
                      int side) const;
  static float loop_area(const std::vector<HWall*>& loop);
  // True when a straight line from the wall's middle out on that side meets
  // no other wall: the face there is open ground, the plan's unbounded face.
  bool faces_open_ground(const HWall& wall, int side) const;
  // The code for a wall with no room on either side that closes a loop on
  // one side and faces open ground on the other; kUndecided when the wall is
  // not such a wall, and the walks of both sides must decide.
  static constexpr int kUndecided = -1;
  int resolve_beside_open_ground(HWall* wall);

  // Every face walked both ways, open ground included: the reference the
  // checks compare the shortcut with.
  void set_walks_open_ground(bool walks) { m_walks_open_ground = walks; }

  LandSurveyor& surveyor() const { return *m_surveyor; }

 private:
  LandSurveyor* m_surveyor;
  bool m_walks_open_ground = false;
};

}  // namespace vault
