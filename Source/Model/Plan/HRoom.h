#pragma once
// A closed loop of walls. This is the part the walls and the plan graph
// engine lean on: identity, the loop, the winding, the floor outline and the
// bridge. The inner outline, the default name and the loop edits beyond
// remove_wall belong with room detection and maintenance.
#include <glm/vec2.hpp>
#include <iosfwd>
#include <memory>
#include <vector>

#include "Model/Bridges/PlanNodes.h"
#include "Model/Identity/Selection.h"
#include "Model/Plan/HObject.h"

class HRoomGraphics;

namespace vault {

class HWall;
class HPoint;
class LandSurveyor;

class HRoom : public HObject, public Selection {
 public:
  // loop: the walls in walking order, closed (the first wall repeated last).
  HRoom(std::vector<HWall*> loop, LandSurveyor& surveyor);
  ~HRoom() override;

  void print_debug() override {}
  void dump(std::ostream& out) override;

  // Floor outline and anchor pushed to the node, then the inner outline.
  void update_shape();
  void update_inner_outline();

  std::vector<glm::vec2> outline() const;
  glm::vec2 centroid() const;
  float area() const;
  // The entries before and after the first occurrence of the wall; empty when
  // the wall is not in the loop.
  std::vector<HWall*> loop_neighbours(const HWall* wall) const;
  void remove_wall(HWall* wall);

  void set_materials(const MaterialList& materials);
  MaterialList materials() const;

  const std::vector<HWall*>& wall_loop() const { return m_loop; }
  // 1 when the room lies right of the loop's walking direction, 0 left.
  int winding() const { return m_winding; }
  bool is_renaming() const { return m_renaming; }
  void set_renaming(bool renaming) { m_renaming = renaming; }
  const std::vector<glm::vec2>& floor_outline() const { return m_floor_outline; }
  const std::vector<glm::vec2>& inner_outline() const { return m_inner_outline; }
  HRoomGraphics* graphics() const { return m_graphics.get(); }
  LandSurveyor& surveyor() const { return *m_surveyor; }

 private:
  int compute_winding() const;
  void close_loop();

  std::vector<HWall*> m_loop;
  std::vector<glm::vec2> m_floor_outline;
  std::vector<glm::vec2> m_inner_outline;
  std::unique_ptr<HRoomGraphics> m_graphics;
  int m_winding = 2;
  LandSurveyor* m_surveyor;
  bool m_renaming = false;
};

}  // namespace vault
