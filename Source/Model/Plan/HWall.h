#pragma once
// An edge of the plan graph: a straight wall of some width and height between
// two shared points, with its trimmed faces, end caps, openings, the rooms on
// its sides, its magnets and the bridge to its scene node.
#include <glm/vec2.hpp>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Model/Bridges/PlanNodes.h"
#include "Model/Identity/Selection.h"
#include "Model/Plan/Geometry.h"
#include "Model/Persistence/SavedForm.h"
#include "Model/Plan/HObject.h"
#include "Model/Plan/HPoint.h"
#include "Model/Plan/SpatialIndex.h"

class HWallGraphics;

namespace vault {

class HOpening;
class HRoom;
class LandSurveyor;
class MagnetSegment;

// The segments that close a wall's outline at one end: the square segment of
// a free end, or up to two overhang steps at a junction.
class WallEndCap {
 public:
  void set_square(const Segment2& segment);
  void clear() { m_segments.clear(); }
  void add_overhang(const Segment2& segment, int face_index);
  void remove_overhang(int face_index);

  const std::vector<Segment2>& segments() const { return m_segments; }
  bool holds_overhangs() const { return m_holds_overhangs; }

 private:
  std::vector<Segment2> m_segments;
  bool m_holds_overhangs = false;
};

class HWall : public HObject, public Selection {
 public:
  enum Side { kLeft = 0, kRight = 1 };

  HWall(std::shared_ptr<HPoint> front, std::shared_ptr<HPoint> back, LandSurveyor& surveyor,
        const std::string& tag = "WALL");
  ~HWall() override;

  void add_magnet_layer(int layer) override;
  void remove_magnet_layer(int layer) override;
  void print_debug() override {}
  void dump(std::ostream& out) override;
  std::string to_string();

  // Ends.
  void set_points(std::shared_ptr<HPoint> front, std::shared_ptr<HPoint> back);
  void set_front_point(std::shared_ptr<HPoint> front) { set_points(std::move(front), nullptr); }
  void set_back_point(std::shared_ptr<HPoint> back) { set_points(nullptr, std::move(back)); }
  // set_points for a wall that grows or shrinks along its own line (merges):
  // its openings stay where they stand in the plan rather than at their
  // distance from a front that moved.
  void reach_points(std::shared_ptr<HPoint> front, std::shared_ptr<HPoint> back);
  void detach();
  void attach();
  const std::shared_ptr<HPoint>& front_point() const { return m_front; }
  const std::shared_ptr<HPoint>& back_point() const { return m_back; }
  const glm::vec2& front_position() const { return m_front->position(); }
  const glm::vec2& back_position() const { return m_back->position(); }
  std::pair<glm::vec2, glm::vec2> positions() const { return {front_position(), back_position()}; }
  void set_back_position(const glm::vec2& position);
  void set_positions(const glm::vec2& front, const glm::vec2& back);

  // Size and shape.
  float width() const { return m_width; }
  float height() const { return m_height; }
  void set_width(float width);
  void set_height(float height);
  float length() const;
  glm::vec2 midpoint() const;
  float angle() const;
  glm::vec2 direction_from(const HPoint& end) const;
  int axis_alignment() const;
  bool is_perpendicular_to(int alignment) const;

  void compute_faces();
  void update_geometry();
  void update_ends();
  void publish();
  // Publishes unless the node shows this very geometry already: a wall
  // beside one that moved, whose join came out as it was, keeps its mesh.
  void publish_changed();
  // Face lines as seen from an end, computed fresh from the end points.
  std::pair<Segment2, Segment2> faces_from(const HPoint& end) const;
  // The stored, trimmed face points as seen from an end.
  std::pair<FaceRef, FaceRef> face_refs_from(const HPoint& end);
  // One stored face as seen from an end: side 0 left, 1 right.
  Segment2 face_from(const HPoint& end, int side) const;
  int face_index_of(const glm::vec2& p) const;
  WallEndCap& end_cap_at(const HPoint& end);
  const Segment2& left_face() const { return m_left; }
  const Segment2& right_face() const { return m_right; }
  const WallEndCap& front_cap() const { return m_front_cap; }
  const WallEndCap& back_cap() const { return m_back_cap; }

  // Neighbours.
  HPoint* common_point(const HWall& other) const;
  bool joins(const HPoint* p, const HPoint* q) const;
  bool has_free_end() const;
  WallSet adjacent_walls() const;
  HWall* other_wall_at(const HPoint* point, const WallSet& walls) const;
  HWall* wall_to(const HPoint& end, const glm::vec2& position) const;
  bool both_ends_joined(const std::vector<HWall*>& walls) const;
  HWall* next_wall_around(const HPoint& end, int mode);
  bool same_style(const HWall& other) const;

  // Rooms.
  bool add_room(HRoom* room);
  bool remove_room(HRoom* room);
  RoomSet rooms() const { return m_rooms; }
  const RoomSet& room_set() const { return m_rooms; }
  bool has_other_room(const HRoom* room) const;
  HRoom* room_on_side(int side) const;
  void update_rooms();

  // Openings.
  const std::vector<std::unique_ptr<HOpening>>& openings() const { return m_openings; }
  HOpening* add_opening(std::unique_ptr<HOpening> opening);
  bool remove_opening(HOpening* opening);
  void move_opening_to(HOpening* opening, HWall& other);
  void hand_over_openings(HWall& receiver);
  // Width (when asked), the openings lying on this wall, the hidden state and
  // the paint this wall has not got: the pieces of a cut wall and a wall
  // grown over another keep what the user gave them.
  void inherit_from(HWall& other, bool take_width);

  // Visibility, materials.
  bool is_visible() const { return m_visible; }
  void set_visible(bool visible);
  void set_materials(const MaterialList& materials);
  MaterialList materials() const;
  std::uint64_t materials_revision() const;
  HWallGraphics* graphics() const { return m_graphics.get(); }

  LandSurveyor& surveyor() const { return *m_surveyor; }
  // The plan saver's record of what it last wrote for this wall.
  WallForm& saved_form() const { return m_saved_form; }
  // The engine's index of walls: the box of the axis grown by how far wall
  // insertion's tolerances reach, the wall's place, and its place in the
  // engine's wall list.
  Bounds index_bounds() const;
  IndexSlot& index_slot() const { return m_index_slot; }
  std::uint64_t rank() const { return m_rank; }
  void set_rank(std::uint64_t rank) { m_rank = rank; }
  MagnetSegment* axis_magnet() const { return m_axis_magnet.get(); }
  MagnetSegment* left_magnet() const { return m_left_magnet.get(); }
  MagnetSegment* right_magnet() const { return m_right_magnet.get(); }

 private:
  void on_revised() override;
  bool lies_on_axis(const glm::vec2& p) const;
  void update(bool recompute_faces, bool publish_joins);
  // Every part this wall leaves unpainted (no entry, or the texture a part
  // shows until painted) takes the paint the other wall, lying along it,
  // has on the same surface.
  void take_paint_from(const HWall& other);
  void refit_openings();

  // The points come before the graphics so that the node lets go of them
  // before they can die.
  std::shared_ptr<HPoint> m_front;
  std::shared_ptr<HPoint> m_back;
  WallEndCap m_front_cap;
  WallEndCap m_back_cap;
  float m_width;
  float m_height;
  Segment2 m_left;
  Segment2 m_right;
  std::vector<std::unique_ptr<HOpening>> m_openings;
  LandSurveyor* m_surveyor;
  RoomSet m_rooms;
  std::unique_ptr<HWallGraphics> m_graphics;
  std::unique_ptr<MagnetSegment> m_axis_magnet;
  std::unique_ptr<MagnetSegment> m_left_magnet;
  std::unique_ptr<MagnetSegment> m_right_magnet;
  bool m_visible = true;
  mutable WallForm m_saved_form;
  mutable IndexSlot m_index_slot;
  std::uint64_t m_rank = 0;
};

// How far from a segment's box another segment may lie and still be related
// to it by wall insertion (cut, overlapped or doubled): the tolerances of
// its side and nearness tests, with room to spare.
float relation_reach(const glm::vec2& a, const glm::vec2& b);

// The paint of a wall between from.a (front) and from.b (back) as a wall
// lying along it, between to.a and to.b, names the same surfaces: the faces
// swap when the two run opposite ways, and the segments closing an end go to
// the end that stands at the same place (none where no end does). Parts of
// other names keep their names.
MaterialList paint_along(const MaterialList& paint, const Segment2& from, const Segment2& to);

}  // namespace vault
