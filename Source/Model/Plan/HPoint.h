#pragma once
// A vertex of the plan graph: the shared end of one or more walls. It owns the
// junction rules that trim the faces of the walls meeting here.
#include <glm/vec2.hpp>
#include <iosfwd>
#include <memory>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Model/Identity/Selection.h"
#include "Model/Plan/Geometry.h"
#include "Model/Plan/HObject.h"
#include "Model/Plan/SpatialIndex.h"

namespace vault {

class HWall;
class HRoom;
class HPoint;
class MagnetPoint;

// A set of points in creation order (a point's owning set, or a list of
// points). The engine's own set also files its points by position, so that
// finding the point at a position does not walk every point; its points tell
// it when they move.
class PointRegistry {
 public:
  using Set = std::set<HPoint*, BySerial>;
  using const_iterator = Set::const_iterator;
  using iterator = Set::const_iterator;

  PointRegistry() = default;
  PointRegistry(const PointRegistry&) = delete;
  PointRegistry& operator=(const PointRegistry&) = delete;

  // Files the points by position from now on.
  void file_by_position();

  std::pair<const_iterator, bool> insert(HPoint* point);
  std::size_t erase(HPoint* point);
  void clear();
  std::size_t count(HPoint* point) const { return m_set.count(point); }
  const_iterator find(HPoint* point) const { return m_set.find(point); }
  const_iterator begin() const { return m_set.begin(); }
  const_iterator end() const { return m_set.end(); }
  auto rbegin() const { return m_set.rbegin(); }
  auto rend() const { return m_set.rend(); }
  std::size_t size() const { return m_set.size(); }
  bool empty() const { return m_set.empty(); }

  // One of the points moved from there.
  void moved(HPoint* point, const glm::vec2& from);
  // The first or last point, in creation order, whose position matches (both
  // coordinates less than 1e-4 apart), or null.
  HPoint* first_match(const glm::vec2& position) const;
  HPoint* last_match(const glm::vec2& position) const;
  // Appends the points that may lie within the box (every one that does, and
  // perhaps a few more nearby), in no order.
  void near(const Bounds& box, std::vector<HPoint*>& out) const;
  // Filed points not where they are now (moved without saying so).
  std::size_t misfiled() const;

 private:
  using Cell = std::uint64_t;
  static Cell cell_of(double x, double y);
  void file(HPoint* point, const glm::vec2& at);
  void unfile(HPoint* point, const glm::vec2& at);
  template <class Better>
  HPoint* best_match(const glm::vec2& position, Better better) const;

  Set m_set;
  bool m_filed = false;
  std::unordered_map<Cell, std::vector<HPoint*>> m_cells;
};

using WallSet = std::set<HWall*, BySerial>;
using RoomSet = std::set<HRoom*, BySerial>;

class HPoint : public HObject, public std::enable_shared_from_this<HPoint>, public Selection {
 public:
  // The two walls nearest a wall around a point, with their faces that look
  // at it across the gap.
  struct Neighbours {
    HWall* ccw = nullptr;  // smallest counterclockwise turn
    FaceRef ccw_face;      // its right face as seen from the point
    HWall* cw = nullptr;   // smallest clockwise turn
    FaceRef cw_face;       // its left face as seen from the point
  };

  // Points always live in a shared pointer (walls hold their ends that way).
  static std::shared_ptr<HPoint> create(const glm::vec2& position, PointRegistry* registry,
                                        UniqueIDFactory& factory, const std::string& tag = "POINT");

  HPoint(const glm::vec2& position, PointRegistry* registry, UniqueIDFactory& factory,
         const std::string& tag);
  ~HPoint() override;

  void add_magnet_layer(int layer) override;
  void remove_magnet_layer(int layer) override;
  void dump(std::ostream& out) override;
  void print_debug() override;
  std::string to_string();

  const glm::vec2& position() const { return m_position; }
  // Moves the point and rebuilds every wall it touches and their neighbours.
  void set_position(const glm::vec2& position);
  // Moves the point and its magnet only; the caller rebuilds the walls.
  void place(const glm::vec2& position);
  void sync_magnet();

  bool add_wall(HWall* wall);
  // Lets the wall go and refits the walls left.
  bool remove_wall(HWall* wall);
  // Lets the wall go, refitting nothing (the whole plan is going).
  void forget_wall(HWall* wall);
  WallSet walls() const { return m_walls; }
  const WallSet& wall_set() const { return m_walls; }
  bool has_several_walls() const { return m_walls.size() > 1; }
  bool has_visible_walls(std::size_t n) const;

  void refresh_walls();
  void refresh_other_walls(HWall* wall);
  void refresh_hidden_walls();

  std::optional<Neighbours> neighbour_walls(HWall& wall) const;
  void join_wall(HWall& wall, bool publish);
  void trim_hidden_wall(HWall& wall);

  bool reaches_outside_room(const HRoom* room, const std::vector<glm::vec2>& outline) const;

  PointRegistry* registry() const { return m_registry; }
  // Room maintenance moves points between registries.
  void set_registry(PointRegistry* registry) { m_registry = registry; }
  MagnetPoint* magnet() const { return m_magnet.get(); }

 private:
  void on_revised() override;

  glm::vec2 m_position;
  WallSet m_walls;
  PointRegistry* m_registry;
  std::unique_ptr<MagnetPoint> m_magnet;
};

// Stores the step between two parallel faces at P on the wider wall's end cap.
void dispatch_overhang(HPoint& point, const glm::vec2& a, const glm::vec2& b, HWall* wall,
                       HWall* neighbour);

}  // namespace vault
