#pragma once
// A closed loop of walls. It keeps the loop in step with the edits of its
// walls and derives from it the floor outline through the wall junctions,
// the inner outline along the room-side wall faces, the label anchor and
// the floor area.
#include <glm/vec2.hpp>
#include <iosfwd>
#include <memory>
#include <vector>

#include "Model/Bridges/PlanNodes.h"
#include "Model/Identity/Selection.h"
#include "Model/Plan/HObject.h"
#include "Model/Plan/HPoint.h"
#include "Model/Plan/SpatialIndex.h"

class HRoomGraphics;

namespace vault {

class HWall;
class LandSurveyor;

class HRoom : public HObject, public Selection {
 public:
  // loop: the walls in walking order, closed (the first wall repeated last).
  HRoom(std::vector<HWall*> loop, LandSurveyor& surveyor);
  ~HRoom() override;

  void print_debug() override {}
  void dump(std::ostream& out) override;

  // Floor outline, anchor and winding pushed to the node, then the inner
  // outline.
  void update_shape();
  // The same with the stored floor outline (not recomputed).
  void refresh_shape();
  void update_inner_outline();
  // The inner outline recomputed and pushed to the node only when it is not
  // what the room holds; true when it changed.
  bool settle_inner_outline();
  // The inner outline as the walls about the room lay it now; the one the
  // room holds follows it once an editing operation is over.
  std::vector<glm::vec2> compute_inner_outline() const;

  std::vector<glm::vec2> outline() const;
  glm::vec2 centroid() const;
  // For each pair of consecutive loop entries their shared point (null where
  // none).
  std::vector<HPoint*> junction_points() const;
  // The floor outline moved towards the inside (positive distance) or the
  // outside (negative); empty when the walls do not meet.
  std::vector<glm::vec2> offset_outline(float distance) const;
  float area() const;
  bool hidden_walls_collinear() const;
  // The entries before and after the first occurrence of the wall; empty when
  // the wall is not in the loop.
  std::vector<HWall*> loop_neighbours(const HWall* wall) const;
  RoomSet neighbour_rooms() const;

  // Loop edits; all of them keep the loop closed.
  void insert_wall(HWall* wall);
  void remove_wall(HWall* wall);
  void replace_wall(HWall* replacement, HWall* old);
  void replace_wall_by_chain(const std::vector<HWall*>& walls, HWall* old, bool keep_inner);
  void prune_dangling_walls();

  void set_materials(const MaterialList& materials);
  MaterialList materials() const;
  std::uint64_t materials_revision() const;

  const std::vector<HWall*>& wall_loop() const { return m_loop; }
  // 1 when the room lies right of the loop's walking direction, 0 left.
  int winding() const { return m_winding; }
  bool is_renaming() const { return m_renaming; }
  void set_renaming(bool renaming) { m_renaming = renaming; }
  // While renaming: where the caret and the other end of the selection lie
  // in the name (byte offsets), for the label to show them.
  struct NameCaret {
    std::size_t anchor = 0;
    std::size_t caret = 0;
  };
  const NameCaret& name_caret() const { return m_name_caret; }
  void set_name_caret(NameCaret caret) { m_name_caret = caret; }
  const std::vector<glm::vec2>& floor_outline() const { return m_floor_outline; }
  const std::vector<glm::vec2>& inner_outline() const { return m_inner_outline; }
  HRoomGraphics* graphics() const { return m_graphics.get(); }
  LandSurveyor& surveyor() const { return *m_surveyor; }
  // The engine's index of rooms: the box of the floor outline (everything
  // while the loop is broken), the room's place, and its place in the
  // engine's room list.
  Bounds index_bounds() const;
  IndexSlot& index_slot() const { return m_index_slot; }
  std::uint64_t rank() const { return m_rank; }
  void set_rank(std::uint64_t rank) { m_rank = rank; }

 private:
  void on_revised() override;
  int compute_winding() const;
  // The loop changed.
  void reshaped();
  void set_default_name();
  void close_loop();

  std::vector<HWall*> m_loop;
  std::vector<glm::vec2> m_floor_outline;
  std::vector<glm::vec2> m_inner_outline;
  std::unique_ptr<HRoomGraphics> m_graphics;
  int m_winding = 2;
  LandSurveyor* m_surveyor;
  bool m_renaming = false;
  NameCaret m_name_caret;
  mutable IndexSlot m_index_slot;
  std::uint64_t m_rank = 0;
};

}  // namespace vault
