#pragma once
// Finds the rooms closed by newly inserted walls. Bound to one plan graph; it
// keeps nothing between calls.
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

  LandSurveyor& surveyor() const { return *m_surveyor; }

 private:
  LandSurveyor* m_surveyor;
};

}  // namespace vault
