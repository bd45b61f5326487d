#pragma once
// Builds the objects of a plan graph engine from the plan schema message.
// Saved walls go in through wall insertion, as if they were drawn, so a
// saved plan whose walls overlap or meet inside one another is repaired.
#include <cstdint>
#include <glm/vec2.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class Object3DCollector;

namespace vault {
class PlanBytes;
}

namespace protocol {
class Plan;
class HOpening;
class HWall;
}

namespace vault {

class HWall;
class LandSurveyor;

class PlanLoader {
 public:
  explicit PlanLoader(LandSurveyor& surveyor) : m_surveyor(&surveyor) {}
  PlanLoader(const PlanLoader&) = delete;
  PlanLoader& operator=(const PlanLoader&) = delete;

  // Adds the plan's objects to what the engine holds; never fails as a
  // whole: what cannot be rebuilt is left out and logged.
  void load(const protocol::Plan& plan, const Object3DCollector& catalogue);
  // Undo and redo (kind codes of UndoRedo, the engine having removed the
  // objects concerned first): structure kinds rebuild the walls, rooms and
  // openings; furnishing kinds re-create the furnishings, and, unless the
  // walls were rebuilt with theirs, the openings, whose identifiers are
  // listed.
  void reload(const protocol::Plan& plan, const std::vector<std::string>& ids, int kind,
              const Object3DCollector& catalogue);

  // Undo and redo of a structure step in place: brings the walls, rooms and
  // openings to the target snapshot (bytes as the plan saver's pieces),
  // rebuilding only the walls whose pieces the plan's own do not share, and
  // the rooms and openings the saver last wrote otherwise; the rest keep
  // their objects and scene nodes. The plan's last snapshot must be of the
  // plan as it is. False when the snapshot is not in pieces or the plan
  // can't be brought to it so; the structure may then be half-way and is
  // to be rebuilt whole, from the whole snapshot.
  bool restore_structure(const PlanBytes& target, const Object3DCollector& catalogue);
  // The listed furnishings of the target snapshot re-created, and, with
  // openings, its listed openings, as reload does it; names receives the
  // names of all its furnishings in its order. False when the snapshot is
  // not in pieces.
  bool restore_listed(const PlanBytes& target, const std::vector<std::string>& ids, bool openings,
                      const Object3DCollector& catalogue, std::vector<std::string>& names);

  // The default wall height of a snapshot in the plan saver's pieces; none
  // when it holds no usable one.
  static std::optional<float> default_height(const PlanBytes& snapshot);

  // The walls that stand for each saved wall after the last load, in the
  // saved order: the wall built for it, or the pieces of it left once a later
  // saved wall cut it; empty when nothing of it was built.
  std::vector<std::vector<HWall*>> wall_references() const;

 private:
  struct WallRef {
    bool usable = false;  // ends and width in range
    // The walls built for the saved wall (several when an earlier wall cut
    // it as it went in), with their creation numbers.
    std::vector<std::pair<HWall*, std::uint64_t>> built;
    glm::vec2 front{0.0f};
    glm::vec2 back{0.0f};
    std::vector<HWall*> pieces;  // what stands for it once all walls are in
  };

  void load_hwalls(const protocol::Plan& plan);
  void resolve_wall_refs();
  void load_hrooms(const protocol::Plan& plan);
  bool repeats_a_room(const std::vector<HWall*>& loop) const;
  void load_hfurnishings(const protocol::Plan& plan, const Object3DCollector& catalogue);
  void load_hopenings(const protocol::Plan& plan, const Object3DCollector& catalogue);
  void reload_hfurnishings(const protocol::Plan& plan, const std::vector<std::string>& ids,
                           const Object3DCollector& catalogue);
  void reload_hopenings(const protocol::Plan& plan, const std::vector<std::string>& ids,
                        const Object3DCollector& catalogue);
  // A saved opening put back on the wall it was saved on (was, at its
  // index, when that wall is still there), else on the nearest wall.
  void restore_opening_near(const protocol::HOpening& saved, const protocol::HWall* was,
                            const Object3DCollector& catalogue);
  // The wall under a saved opening among the pieces of its saved wall.
  HWall* wall_under(int index, const glm::vec2& position) const;

  LandSurveyor* m_surveyor;
  std::vector<WallRef> m_wall_refs;
};

}  // namespace vault
