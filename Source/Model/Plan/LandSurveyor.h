#pragma once
// The plan graph engine: owner of every object of one plan, of the id factory
// that names them and of the room detector; every structural change of the
// plan goes through it. Objects push their own changes to the scene.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Model/Identity/UniqueIDFactory.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/HPoint.h"
#include "Model/Plan/HRoom.h"
#include "Model/Plan/HWall.h"
#include "Model/Plan/RoomDetector.h"

struct Object3DMetaData;

namespace vault {

class LandSurveyor {
 public:
  LandSurveyor();
  ~LandSurveyor();
  LandSurveyor(const LandSurveyor&) = delete;
  LandSurveyor& operator=(const LandSurveyor&) = delete;

  // Whole model.
  void clear_model();
  unsigned room_count() const { return static_cast<unsigned>(m_hrooms.size()); }
  float total_surface() const;
  std::vector<std::pair<std::string, float>> room_summaries() const;
  HWall* nearest_wall(const glm::vec2& p, bool visible_only) const;
  void set_default_wall_width(float width) { m_default_wall_width = width; }
  float default_wall_width() const { return m_default_wall_width; }
  void set_default_wall_height(float height);
  float default_wall_height() const { return m_default_wall_height; }
  void dump(std::ostream& out) const;
  std::string dump_string() const;
  void log_dump() const;

  // Furnishings and openings.
  HFurnishing* create_furnishing(const Object3DMetaData* record, const glm::vec3& position,
                                 float angle, const std::string& id);
  HOpening* create_opening(const Object3DMetaData* record, const glm::vec2& position, HWall* wall,
                           const std::string& id, const glm::vec3& scale);
  HOpening* restore_opening(const Object3DMetaData* record, const glm::vec3& position, HWall* wall,
                            const std::string& id, const glm::vec3& scale);
  bool remove_furnishing(HFurnishing* furnishing);

  // Graph primitives the insertion, editing and room code build on.
  std::shared_ptr<HPoint> find_or_create_point(const glm::vec2& position);
  std::pair<std::shared_ptr<HPoint>, std::shared_ptr<HPoint>> find_or_create_points(
      const glm::vec2& a, const glm::vec2& b);
  HWall* append_wall(std::unique_ptr<HWall> wall);
  // Removes the wall from the plan and destroys it (with its openings).
  void delete_wall(HWall* wall);
  void add_room(std::unique_ptr<HRoom> room);
  // The first room whose floor outline holds the wall's midpoint: strictly
  // inside, or with the outline itself counted when boundary is set.
  HRoom* room_containing_wall(const HWall& wall, bool boundary = false) const;

  // Containers.
  PointRegistry& points() { return m_hpoints; }
  const PointRegistry& points() const { return m_hpoints; }
  const std::vector<std::unique_ptr<HWall>>& walls() const { return m_hwalls; }
  const std::vector<std::unique_ptr<HRoom>>& rooms() const { return m_hrooms; }
  const std::vector<std::unique_ptr<HFurnishing>>& furnishings() const { return m_hfurnishings; }
  const OpeningRegistry& openings() const { return m_hopenings; }
  UniqueIDFactory& id_factory() { return *m_id_factory; }
  RoomDetector& room_detector() { return *m_room_detector; }

 private:
  float m_default_wall_width = 0.25f;
  PointRegistry m_hpoints;
  std::vector<std::unique_ptr<HWall>> m_hwalls;
  std::vector<std::unique_ptr<HRoom>> m_hrooms;
  std::vector<std::unique_ptr<HFurnishing>> m_hfurnishings;
  OpeningRegistry m_hopenings;
  std::unique_ptr<RoomDetector> m_room_detector;
  std::unique_ptr<UniqueIDFactory> m_id_factory;
  float m_default_wall_height = 2.5f;
  // The plan saver, loader and undo manager follow here; they are destroyed
  // first, before any plan object.
};

}  // namespace vault
