#pragma once
// The plan graph engine: owner of every object of one plan, of the id factory
// that names them and of the room detector; every structural change of the
// plan goes through it. Objects push their own changes to the scene.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Model/History/PlanHistory.h"
#include "Model/History/UndoRedo.h"
#include "Model/Identity/UniqueIDFactory.h"
#include "Model/Persistence/PlanLoader.h"
#include "Model/Persistence/PlanSaver.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/HPoint.h"
#include "Model/Plan/HRoom.h"
#include "Model/Plan/HWall.h"
#include "Model/Plan/RoomDetector.h"
#include "Model/Plan/SpatialIndex.h"
#include "Model/Plan/WallPartition.h"

struct Object3DMetaData;
class Object3DCollector;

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
  // Null, and why in `refusal` when given, when it does not fit there.
  HOpening* create_opening(const Object3DMetaData* record, const glm::vec2& position, HWall* wall,
                           const std::string& id, const glm::vec3& scale,
                           OpeningFit* refusal = nullptr);
  HOpening* restore_opening(const Object3DMetaData* record, const glm::vec3& position, HWall* wall,
                            const std::string& id, const glm::vec3& scale);
  bool remove_furnishing(HFurnishing* furnishing);

  // Points.
  std::shared_ptr<HPoint> find_or_create_point(const glm::vec2& position);
  // Both positions in one scan of the points; positions that match the same
  // point both get it.
  std::pair<std::shared_ptr<HPoint>, std::shared_ptr<HPoint>> find_or_create_points(
      const glm::vec2& a, const glm::vec2& b);
  // The first engine point matching the position, or null.
  HPoint* point_at(const glm::vec2& position) const;
  // The last point of the set matching the position, else a new point
  // registered in that set.
  std::shared_ptr<HPoint> point_at_or_new(const glm::vec2& position, PointRegistry& set);

  // Wall insertion. add_walls inserts the wall and, unless skipped, runs room
  // detection over the result; rooms_resolved receives its answer (true when
  // skipped).
  std::vector<HWall*> add_walls(const glm::vec2& front, const glm::vec2& back,
                                bool& rooms_resolved, bool skip_detection = false);
  std::vector<HWall*> insert_wall(const glm::vec2& front, const glm::vec2& back);
  // Relation code: 0 apart, 1 duplicate, 2 an end of the existing wall cuts
  // the new one, 3 an end of the new wall cuts the existing one, 4 collinear
  // overlap, 7 anything else (crossing interiors).
  int relate_walls(const glm::vec2& front, const glm::vec2& back, HWall& existing,
                   WallPartitionInfo& mine, WallPartitionInfo& theirs);
  void split_walls(std::vector<WallPartitionInfo>& partitions);
  // Cuts a wall into its pieces; out receives the walls that stand for
  // stretches owned by another wall. room_flag 1 keeps the rooms' inner
  // outlines for the caller to refresh.
  void split_wall_by_partition(WallPartitionInfo& partition, std::vector<HWall*>& out,
                               int room_flag);
  // The same, but the cut wall stays in the engine, detached and marked
  // obsolete, until purge_obsolete_walls.
  void split_wall_deferred(WallPartitionInfo& partition, std::vector<HWall*>& out);
  void purge_obsolete_walls();
  HWall* append_wall(std::unique_ptr<HWall> wall);
  // Removes the wall from the plan and destroys it (with its openings).
  void delete_wall(HWall* wall);
  // Moves the wall's end off a shared point to a new position, joining the
  // two by a new wall. False when the position is the point's own.
  bool extrude_wall(HWall* wall, HPoint* point, const glm::vec2& position);

  // Re-insertion of a wall that is in the graph (after a move): it is cut,
  // merged and joined like a new wall, and every room it bordered takes what
  // replaces it, whatever single_room says. The reference is cleared when it
  // names a wall that gets cut.
  struct Reinsertion {
    std::vector<HWall*> walls;
    bool single = false;
  };
  Reinsertion reinsert_moved_wall(HWall* wall, bool single_room, HWall** reference = nullptr);

  // Merging collinear walls.
  bool segments_collinear(const glm::vec2& a, const glm::vec2& b, const HWall& wall) const;
  bool merge_walls(HWall* wall, HWall* neighbour);
  bool merge_collinear_pair(const std::vector<HWall*>& walls);
  bool merge_collinear_walls(std::vector<HWall*>& walls);

  // ---- Wall and point edits (WallEditing.cpp) ----
  // Cuts the wall at its middle; the result is the engine's last wall (the
  // second half), the wall itself when shorter than 0.5, null for a wall
  // this engine does not hold.
  HWall* split_wall(HWall* wall);
  // The new visibility; false for a wall this engine does not hold.
  bool toggle_wall_visibility(HWall* wall);
  // Removes the wall with what it leaves behind, by the rooms it borders:
  // two are joined, one is erased, none refreshes the room around it. False
  // for more than two rooms or rooms that cannot be joined.
  bool remove_wall(HWall* wall);
  // A wall bordering no room: collinear alike pairs left at its ends merge.
  bool remove_free_wall(HWall* wall);
  bool erase_room(HRoom* room);
  // The room takes the neighbour's walls in place of the shared wall; the
  // neighbour and the shared wall go. False, with nothing changed, when the
  // wall is not in both loops or when the joined loop would walk a wall
  // twice (another shared wall would still divide the joined room).
  bool absorb_room(HRoom* room, HRoom* neighbour, HWall* shared);
  // Every wall of from except keep moves its end there onto to.
  void move_walls_to_point(HPoint* from, HPoint* to, HWall* keep);
  // Hands the point's walls to a coincident point; the point that remains.
  HPoint* merge_point(HPoint* point);
  HPoint* coincident_point(const HPoint* point) const;
  // After a wall drag: [wall] when it stays one wall; empty, with wall
  // cleared, when it was cut or absorbed.
  std::vector<HWall*> settle_moved_wall(HWall*& wall);
  // After a point drag; reference (the picked wall) is cleared when that
  // wall is replaced or dropped.
  std::vector<HWall*> settle_moved_point(HPoint* point, HWall*& reference);
  // Re-inserts the walls bordering fewer than two rooms, then detects
  // rooms; the result is the walls left as they were.
  std::vector<HWall*> reinsert_walls(const std::vector<HWall*>& walls, HWall*& reference);
  // One wall of reinsert_walls: its pieces, or [wall] when it stays whole.
  // new_walls receives those and the walls made for its stretches along
  // other walls.
  std::vector<HWall*> reinsert_wall(HWall* wall, std::vector<HWall*>* new_walls = nullptr);
  // ---- end of wall and point edits ----

  // Rooms.
  void add_room(std::unique_ptr<HRoom> room);
  // The first room whose floor outline holds the wall's midpoint: strictly
  // inside, or with the outline itself counted when boundary is set.
  HRoom* room_containing_wall(const HWall& wall, bool boundary = false) const;
  // Drops the walls that do not close the loop (into pruned); false, with
  // the loop unchanged, when nothing is left.
  bool is_valid_room_loop(std::vector<HWall*>& loop, WallSet& pruned) const;
  HRoom* create_room(std::vector<HWall*> loop);
  bool remove_room(HRoom* room, bool keep_contents, bool no_merge);
  bool loop_encloses_room(const std::vector<HWall*>& loop) const;
  void split_room(HRoom* room, const std::vector<HWall*>& a, const std::vector<HWall*>& b);
  std::vector<HFurnishing*> furnishings_in_room(const HRoom& room) const;
  std::vector<std::string> furnishing_ids_in_room(const HRoom& room) const;
  // A room drag: the room takes its own walls and points (moved), the free
  // walls inside it (inner_walls) and their points (inner_points).
  void detach_room_for_motion(HRoom* room, PointRegistry& moved, std::vector<HWall*>& inner_walls,
                              PointRegistry& inner_points);
  void settle_moved_room(HRoom* room, PointRegistry& moved);
  std::vector<HWall*> other_walls(const std::vector<HWall*>& a, const std::vector<HWall*>& b) const;
  std::vector<HRoom*> other_rooms(const HRoom* room) const;

  // ---- Editing tools' checks (Tools/WallValidity.cpp) ----
  // The wall crosses none of the plan's walls except at an end of one of
  // them.
  bool wall_crosses_none(const HWall& wall) const;
  // ---- end of editing tools' checks ----

  // What the plan's objects tell the engine so that its indexes of walls
  // and rooms stay in step: a wall's ends moved or changed, a wall goes, a
  // room's loop changed, a room goes.
  void wall_moved(const HWall& wall);
  // Something a snapshot writes of the wall changed (it, or an end point).
  void wall_changed(const HWall& wall);
  void wall_destroyed(const HWall& wall);
  // True while every wall of the plan is being destroyed.
  bool tearing_down() const { return m_tearing_down; }
  void room_reshaped(const HRoom& room);
  // Something a snapshot writes of the room changed.
  void room_changed(const HRoom& room);
  void room_destroyed(const HRoom& room);
  // A wall's faces were laid anew: the inner outlines of the rooms about
  // its ends may change with them, rooms that need not be the wall's own.
  void faces_changed(const HWall& wall);
  // Those rooms' inner outlines (so their areas and borders) laid anew. The
  // engine's editing operations do it before they return; tools that move
  // objects themselves, after each step.
  void settle_room_outlines();
  // Walls and rooms whose indexed box is out of date although they said
  // nothing, and points filed where they no longer are (tests).
  std::size_t misplaced_objects() const {
    return m_wall_index.misplaced() + m_room_index.misplaced() + m_hpoints.misfiled();
  }
  // The listed walls whose index box meets the area, in list order.
  std::vector<HWall*> walls_meeting(const Bounds& area) const;
  // Whether test(wall) holds for a listed wall whose index box meets the
  // area; the search stops at the first.
  template <class Test>
  bool any_wall_meeting(const Bounds& area, const Test& test) const {
    return m_wall_index.any(area, test);
  }
  // The listed walls wall insertion may relate to a wall between a and b
  // (every one it would cut, overlap or double), in list order. The same
  // walls hold every wall the segment crosses, runs along or touches.
  std::vector<HWall*> walls_related_to(const glm::vec2& a, const glm::vec2& b) const;
  // The listed rooms whose box meets the area, in list order.
  std::vector<HRoom*> rooms_meeting(const Bounds& area) const;
  // The places of a listed wall or room; StructureEdits::npos for one not
  // listed.
  std::size_t place_of(const HWall& wall) const;
  std::size_t place_of(const HRoom& room) const;
  // The engine's points that may lie on the segment a-b (every one within
  // the reach of walls_related_to, and perhaps more), in no order.
  std::vector<HPoint*> points_near(const glm::vec2& a, const glm::vec2& b) const;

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
  void cut_wall(WallPartitionInfo& partition, std::vector<HWall*>& out, int room_flag,
                bool deferred);
  // Every room goes into the list through here.
  HRoom* list_room(std::unique_ptr<HRoom> room);
  // The wall's place in the wall list, or the list's end.
  std::vector<std::unique_ptr<HWall>>::iterator listed(const HWall* wall);
  // The wall at that place leaves the list.
  void wall_leaves(const HWall& wall, std::size_t place);

  float m_default_wall_width = 0.25f;
  PointRegistry m_hpoints;
  std::vector<std::unique_ptr<HWall>> m_hwalls;
  std::vector<std::unique_ptr<HRoom>> m_hrooms;
  std::vector<std::unique_ptr<HFurnishing>> m_hfurnishings;
  OpeningRegistry m_hopenings;
  std::unique_ptr<RoomDetector> m_room_detector;
  std::unique_ptr<UniqueIDFactory> m_id_factory;
  float m_default_wall_height = 2.5f;
  IndexOf<HWall> m_wall_index;
  IndexOf<HRoom> m_room_index;
  std::unordered_set<HRoom*> m_unsettled_rooms;
  std::vector<glm::vec2> m_unsettled_ends;
  // Settles the room outlines when the operation it is made in returns.
  struct SettlesOutlines {
    explicit SettlesOutlines(LandSurveyor& plan) : plan(plan) {}
    ~SettlesOutlines() { plan.settle_room_outlines(); }
    LandSurveyor& plan;
  };
  // Walls and rooms are only ever appended: the rank given on the way in is
  // the list order.
  std::uint64_t m_next_wall_rank = 0;
  std::uint64_t m_next_room_rank = 0;
  // Counts the changes of the furnishings' list (one made, one gone, the
  // order changed).
  std::uint64_t m_furnishing_list_changes = 0;
  // Where the walls and rooms may differ from the last snapshot.
  mutable StructureEdits m_structure_edits;
  // The saver's generation after the last snapshot.
  mutable std::uint64_t m_saver_generation = 0;
  bool m_tearing_down = false;
  // Destroys the rooms, then the walls (with their openings and points).
  void tear_down_structure();

  // ---- Saving, loading and undo (begin) ----
 public:
  void save(protocol::Plan& plan) const;
  // The bytes of the saved message (what save writes into an empty one), as
  // undo snapshots hold them; unchanged walls and rooms cost little.
  void save_bytes(std::string& out) const { m_saver.save_bytes(out); }
  // The same as an undo snapshot holds them: unchanged walls and rooms share
  // their pieces with earlier snapshots.
  void save_bytes(PlanBytes& out) const { m_saver.save_pieces(out); }
  // Clears the model, loads the plan and forgets the undo history.
  void load(const protocol::Plan& plan, const Object3DCollector& catalogue);
  // Loads into what is there, history untouched (the export plan).
  void load_for_export(const protocol::Plan& plan, const Object3DCollector& catalogue);

  // Undo records. A begin while an edit is open is ignored; the commit then
  // completes the open edit.
  void begin_edit(const HObject* object);
  void begin_edit_of_kind(int kind);
  void begin_edit_with_ids(const std::vector<std::string>& ids, int kind);
  void commit_edit();
  void commit_edit_with_ids(const std::vector<std::string>& ids, int kind);
  void cancel_edit();
  // Drops the open edit when the plan is what it was at its begin; true when
  // dropped. For gestures and operations that may end up changing nothing.
  bool cancel_edit_if_unchanged();
  // Completes the open edit when the plan changed, else drops it; true when
  // an edit was recorded.
  bool commit_or_cancel_edit();
  // Drops the open edit and gives the plan back as it was at its begin (the
  // touched part rebuilt from the before-snapshot, as an undo does); false
  // when no edit is open.
  bool revert_edit(const Object3DCollector& catalogue);
  bool edit_is_open() const { return m_undo_redo.has_open_state(); }
  // An edit still open is completed (or dropped when nothing changed) before
  // stepping. True when a further step in that direction remains.
  bool undo(const Object3DCollector& catalogue);
  bool redo(const Object3DCollector& catalogue);
  void set_undo_redo_buttons(std::unique_ptr<UndoRedoButtons> buttons);
  void set_recorded_listener(std::function<void()> listener) {
    m_undo_redo.set_recorded_listener(std::move(listener));
  }
  // At most this many undo steps are kept.
  void set_undo_step_limit(std::size_t limit) { m_undo_redo.set_step_limit(limit); }
  const UndoRedo& undo_redo() const { return m_undo_redo; }
  const PlanLoader& loader() const { return m_loader; }
  const PlanSaver& saver() const { return m_saver; }
  // How the structure steps so far were applied: in place, or by rebuilding
  // the whole structure from the snapshot.
  struct StepCounts {
    std::size_t in_place = 0;
    std::size_t whole = 0;
  };
  const StepCounts& step_counts() const { return m_step_counts; }

  // A step restored in place (the plan loader): the listed rooms, then the
  // listed walls, leave the plan and are destroyed, the walls' neighbours
  // refitted as for any removal.
  void drop_structure(const std::unordered_set<const HRoom*>& rooms,
                      const std::unordered_set<const HWall*>& walls);
  // Puts the lists in the given orders, which hold exactly what the lists
  // hold, the walls ranked one after the other (so that a wall's place is
  // its rank less the first wall's until the list changes); false, with
  // nothing changed, when they don't.
  bool relist_structure(const std::vector<HWall*>& walls, const std::vector<HRoom*>& rooms);

 private:
  UndoRedo::Bytes snapshot() const;
  void step(const UndoRedo::State& state, bool forward, const Object3DCollector& catalogue);
  // Every room, then every wall with its openings and points.
  void delete_structure();
  // The furnishings in the order of the names (a snapshot's), the others
  // after them.
  void order_furnishings_like(const std::vector<std::string>& names);
  // The furnishings with the listed ids, and their openings when asked.
  void remove_listed(const std::vector<std::string>& ids, bool openings);
  // Rebuilt walls and rooms take the equal pieces of the snapshot.
  void adopt_pieces(const PlanBytes& bytes);

  // Declared last: they go before the containers and the id factory.
  PlanHistoryLink m_history_link{*this};
  PlanSaver m_saver{*this};
  PlanLoader m_loader{*this};
  UndoRedo m_undo_redo;
  // What changes with anything a snapshot writes of the walls and rooms: an
  // object of the structure made or revised, counted materials changed, the
  // lists' length or order; and with anything it writes of the rest: a
  // furnishing or opening made or revised, one come or gone, the list of
  // furnishings changed, an identifier changed, the default height, and the
  // walls' places (openings name their wall by its place).
  struct SnapshotStamp {
    std::uint64_t revisions = 0, materials = 0, wall_ranks = 0, room_ranks = 0;
    std::size_t walls = 0, rooms = 0;
    std::uint64_t furnishing_revisions = 0, furnishing_lists = 0;
    std::uint64_t opening_revisions = 0, openings = 0, renames = 0;
    float height = 0.0f;
    // What of the plan stayed since the other stamp.
    PlanSaver::Unchanged unchanged_since(const SnapshotStamp& o) const {
      const bool places = wall_ranks == o.wall_ranks && walls == o.walls;
      PlanSaver::Unchanged same;
      same.structure = places && revisions == o.revisions && materials == o.materials &&
                       room_ranks == o.room_ranks && rooms == o.rooms;
      same.furnishings = furnishing_revisions == o.furnishing_revisions &&
                         furnishing_lists == o.furnishing_lists && materials == o.materials;
      same.openings = places && opening_revisions == o.opening_revisions &&
                      openings == o.openings && renames == o.renames && height == o.height &&
                      materials == o.materials;
      return same;
    }
  };
  SnapshotStamp snapshot_stamp() const;
  // The last snapshot taken or stepped to, and the stamp of the plan it was
  // taken of: the next one shares its blocks, and all of its walls and
  // rooms while the stamp stays.
  mutable UndoRedo::Bytes m_last_snapshot;
  mutable SnapshotStamp m_last_stamp;
  StepCounts m_step_counts;
  // ---- Saving, loading and undo (end) ----
};

}  // namespace vault
