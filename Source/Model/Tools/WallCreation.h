#pragma once
// Drawing a wall with the finger: a temporary wall between two temporary
// points follows the drag and shows whether it could be built; at the end
// the engine inserts the real wall (cutting, merging, detecting rooms) or
// the drawing is dropped. The temporary objects never enter the plan graph.
#include <glm/vec2.hpp>
#include <memory>

#include "Model/Tools/EditingTool.h"

namespace vault {

class WallCreation : public EditingTool {
 public:
  explicit WallCreation(LandSurveyor& surveyor);
  ~WallCreation();

  // Starts a drawing at the (snapped) position. Always true.
  bool begin(const glm::vec2& position);
  // Follows the finger; false when no drawing has begun.
  bool change(const glm::vec2& position);
  // Inserts the drawn wall, or drops it when too short or crossing a wall;
  // false only when room detection after the insertion failed.
  bool end();
  // Drops the drawing. Always true.
  bool cancel();

  // The temporary wall crosses no wall; sets its selection state (0 or 2).
  bool validate();
  // Validate, and long enough along at least one axis.
  bool final_check();

  HWall* temporary_wall() const { return m_temporary_wall.get(); }
  HPoint* start_point() const { return m_start_point.get(); }
  bool started() const { return m_started; }

 private:
  void drop_temporary_wall();

  // The registry comes first: the temporary points leave it as they die.
  PointRegistry m_temporary_points;
  std::unique_ptr<HWall> m_temporary_wall;
  std::shared_ptr<HPoint> m_start_point;
  std::shared_ptr<HPoint> m_end_point;
  bool m_started = false;
};

}  // namespace vault
