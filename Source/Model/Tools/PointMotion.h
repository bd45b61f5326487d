#pragma once
// Dragging an end point of the selected wall: every wall at the point
// follows and the rooms around it change shape live. Positions on another
// wall of those rooms, or leaving one of the point's walls shorter than
// 0.5 m, are refused; positions where walls cross or a room folds over are
// taken but shown invalid, and a drag ending on one goes back to its start.
// At the end the point settles into the graph (merged, walls re-inserted).
#include <glm/vec2.hpp>

#include "Model/Tools/EditingTool.h"

namespace vault {

class PointMotion : public EditingTool {
 public:
  explicit PointMotion(LandSurveyor& surveyor);
  ~PointMotion();

  // The selected wall whose end is about to be dragged.
  void set_wall(HWall* wall) { m_picked_wall = wall; }
  HWall* picked_wall() const { return m_picked_wall; }

  // Binds the point and opens the drag; false without a point.
  bool begin(HPoint* point);
  // Moves the point there; false when the position is refused (the point
  // stays) or no point is bound.
  bool change(const glm::vec2& position);
  // Settles the point and records the drag. A drag whose last position was
  // refused or invalid, or that ends where it began, changes nothing: the
  // point goes back unsettled and no step is left (with the catalogue, what
  // refits did on the way is rebuilt; without, it is recorded). True when
  // the picked wall is still there afterwards, or when no point was bound.
  bool end(const Object3DCollector* catalogue = nullptr);
  // Gives the drag up: the plan goes back to what it was at begin and the
  // history stays as it was (the catalogue re-creates what has to be made
  // again). An edit joined at begin is left to its owner, the drag ended as
  // end does. True as for end.
  bool cancel(const Object3DCollector& catalogue);

  void collect_other_walls();
  // Refuses a position on another wall of the rooms around, or closer than
  // 0.5 m to the far end of one of the point's walls.
  bool precheck(const glm::vec2& position) const;
  // No wall of the point crosses another, no room around crosses or folds
  // over itself; sets the selection states.
  bool validate();

  HPoint* point() const { return m_point; }
  bool valid() const { return m_valid; }
  const RoomSet& rooms() const { return m_rooms; }

 private:
  void move_to(const glm::vec2& position);
  // Puts the magnets and states back and records the event (an end when
  // `ended`, else a cancel).
  void let_go(bool ended);
  // Settles the point into the graph where it is; true when the picked wall
  // is still there.
  bool settle();
  // Back to the start, the plan as it was at begin, no step; true when the
  // picked wall is still there.
  bool give_back(const Object3DCollector* catalogue, bool ended);
  void forget();
  void drop_picked_wall_if_gone();
  bool runs_along_another(const HWall& wall) const;

  HPoint* m_point = nullptr;
  RoomSet m_rooms;
  WallSet m_other_walls;
  bool m_valid = true;
  glm::vec2 m_start_position{0.0f};
  HWall* m_picked_wall = nullptr;
};

}  // namespace vault
