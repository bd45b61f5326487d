#pragma once
// Dragging a room as a whole: its walls, corner points, the free walls
// inside it and the furnishings inside it move together. The room is taken
// out of the graph at begin (shared walls and corners duplicated), shown
// invalid while it overlaps another room or cuts a free wall, taken back to
// its start when dropped on such a place, and settled into the graph again
// at the end.
#include <glm/vec2.hpp>
#include <vector>

#include "Model/Tools/EditingTool.h"

namespace vault {

class RoomMotion : public EditingTool {
 public:
  explicit RoomMotion(LandSurveyor& surveyor);
  ~RoomMotion();

  // Binds and detaches the room; false without one.
  bool begin(HRoom* room);
  // Every moved point's position plus the drag; false when no room is bound.
  bool moved_points(const glm::vec2& drag, std::vector<glm::vec2>& points) const;
  // Moves the room by one step; false when no room is bound.
  bool change(const glm::vec2& step);
  // Whether the room may stay where it now is.
  bool check() const;
  // Back to where the drag began.
  void move_back();
  // Settles the room (back at its start when its place is invalid) and
  // records the drag; false when no room is bound.
  bool end();
  // Gives the drag up: the plan goes back to what it was at begin and the
  // history stays as it was (the catalogue re-creates what has to be made
  // again). An edit joined at begin is left to its owner, the drag ended as
  // end does. Always true.
  bool cancel(const Object3DCollector& catalogue);

  HRoom* room() const { return m_room; }
  const std::vector<HWall*>& inner_walls() const { return m_inner_walls; }
  const std::vector<HFurnishing*>& furnishings() const { return m_furnishings; }

 private:
  // What the check needs of a room that does not move, kept from begin.
  struct StillRoom {
    std::vector<glm::vec2> outline;
    std::vector<glm::vec2> inside;  // outline moved a hair inwards
    std::vector<glm::vec2> midpoints;
    std::vector<glm::vec2> junctions;
    glm::vec2 low{0.0f}, high{0.0f};
  };

  void clear();
  // Puts the room back into the graph where it now is and lets it go.
  void settle();
  void rebuild_loop_walls();

  HRoom* m_room = nullptr;
  std::vector<glm::vec2> m_start_outline;
  std::vector<glm::vec2> m_inner_positions;
  std::vector<HWall*> m_inner_walls;
  // The corner points register here instead of the engine's point set while
  // the room is detached.
  PointRegistry m_moved_points;
  PointRegistry m_inner_points;
  std::vector<HPoint*> m_junction_points;
  std::vector<HFurnishing*> m_furnishings;
  std::vector<glm::vec2> m_furnishing_positions;
  std::vector<HWall*> m_other_walls;
  std::vector<HRoom*> m_other_rooms;
  std::vector<StillRoom> m_still_rooms;
  // Ends of the other walls that bound no room.
  std::vector<std::pair<glm::vec2, glm::vec2>> m_free_walls;
  // Every other wall, which the moving walls may not cross.
  std::vector<Segment2> m_still_walls;
};

}  // namespace vault
