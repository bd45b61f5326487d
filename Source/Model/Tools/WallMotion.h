#pragma once
// Dragging a wall across its own direction: a wall along x moves in y, one
// along y moves in x; oblique walls do not move. Perpendicular neighbours
// stretch with it, one it passes over is removed, and where an end cannot
// simply carry its point along, a connecting wall grows from the old place
// (extrusion). Steps that would break an adjacent room are refused; at the
// end the wall settles into the graph again.
#include <glm/vec2.hpp>
#include <memory>
#include <vector>

#include "Model/Tools/EditingTool.h"

namespace vault {

class WallMotion : public EditingTool {
 public:
  explicit WallMotion(LandSurveyor& surveyor);
  ~WallMotion();

  // Binds the wall and opens the drag; whether it can move.
  bool begin(HWall* wall);
  // The wall's ends moved by the drag across the wall only; false when
  // nothing can move.
  bool translated_ends(const glm::vec2& drag, glm::vec2& front, glm::vec2& back) const;
  // Moves the wall's ends there; false, with the wall where the last
  // accepted step left it, when the move is refused.
  bool change(const glm::vec2& front, const glm::vec2& back);
  // Settles the wall and records the drag; true when it came out as one
  // single wall.
  bool end();
  // Gives the drag up: the plan goes back to what it was at begin and the
  // history stays as it was (the catalogue re-creates what has to be made
  // again). An edit joined at begin is left to its owner, the drag finished
  // as end does. False when no wall is bound.
  bool cancel(const Object3DCollector& catalogue);

  bool validate(const glm::vec2& front, const glm::vec2& back) const;
  void apply_ends(const glm::vec2& front, const glm::vec2& back);
  bool collapse_end(HPoint* point, const glm::vec2& position);
  bool extrude_end(HPoint* point, const glm::vec2& position, bool forced, int neighbour_axis);
  void update_neighbour_axes(bool front_changed, bool back_changed);

  // 1: both ends share x (moves in x); 0: both share y (moves in y); 2
  // oblique.
  int axis() const { return m_axis; }
  bool movable() const { return m_movable; }
  HWall* wall() const { return m_wall; }

 private:
  // What a step does at one end of the wall: the walls there stretch to
  // the new place; or they stay and a connecting wall grows from the old
  // one; or a perpendicular neighbour that the end passes is removed and
  // the rest meet at its far end (the pivot), from which a connecting wall
  // grows.
  struct EndStep {
    enum Mode { kStretch, kGrow, kCollapse };
    const HPoint* point = nullptr;
    glm::vec2 target{0.0f};
    Mode mode = kStretch;
    const HWall* removed = nullptr;
    glm::vec2 pivot{0.0f};
  };
  EndStep plan_end(const HPoint& point, const glm::vec2& target, bool collapsed,
                   int neighbour_axis) const;
  bool would_extrude(const HPoint& point, bool forced, int neighbour_axis) const;
  // A room's outline as the step would leave it; shifted marks the corners
  // that move or appear.
  void moved_outline(const HRoom& room, const EndStep& front, const EndStep& back,
                     std::vector<glm::vec2>& ring, std::vector<bool>& shifted) const;
  // Takes a point's magnet out of the drag's reach until the drag is over.
  void lift_magnet(HPoint* point);
  void restore_magnets();
  bool finish();
  void forget();

  int m_axis = 2;
  int m_front_axis = 2;
  int m_back_axis = 2;
  bool m_movable = false;
  HWall* m_wall = nullptr;
  bool m_back_collapsed = false;
  bool m_front_collapsed = false;
  // A step was applied since begin.
  bool m_changed = false;
  glm::vec2 m_start_front{0.0f};
  glm::vec2 m_start_back{0.0f};
  // Every point whose magnet the drag lifted, also those an extrusion
  // leaves behind.
  std::vector<std::weak_ptr<HPoint>> m_lifted;
};

}  // namespace vault
