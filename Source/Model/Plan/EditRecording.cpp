// The engine's side of saving, loading and undo: snapshots of the whole
// model around every edit, and undo and redo rebuilding the touched part of
// the model from them.
#include <algorithm>
#include <cassert>
#include <climits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <google/protobuf/arena.h>

#include "GeneratedInterface/Plan.pb.h"
#include "Model/Plan/LandSurveyor.h"
#include "Platform/services/CrashLogger.h"

namespace vault {

void LandSurveyor::save(protocol::Plan& plan) const { m_saver.save(plan); }

void LandSurveyor::load(const protocol::Plan& plan, const Object3DCollector& catalogue) {
  clear_model();
  m_loader.load(plan, catalogue);
  settle_room_outlines();
  m_undo_redo.reset();
  m_last_snapshot.reset();
  // The first snapshot writes every object: taken here, while the plan
  // loads, rather than at the first edit.
  snapshot();
}

void LandSurveyor::load_for_export(const protocol::Plan& plan, const Object3DCollector& catalogue) {
  m_loader.load(plan, catalogue);
}

LandSurveyor::SnapshotStamp LandSurveyor::snapshot_stamp() const {
  SnapshotStamp stamp;
  stamp.revisions = HObject::last_revision(HObject::Family::kStructure);
  stamp.materials = last_materials_change();
  stamp.wall_ranks = m_next_wall_rank;
  stamp.room_ranks = m_next_room_rank;
  stamp.walls = m_hwalls.size();
  stamp.rooms = m_hrooms.size();
  stamp.furnishing_revisions = HObject::last_revision(HObject::Family::kFurnishing);
  stamp.furnishing_lists = m_furnishing_list_changes;
  stamp.opening_revisions = HObject::last_revision(HObject::Family::kOpening);
  stamp.openings = m_hopenings.version();
  stamp.renames = HObject::last_rename();
  stamp.height = m_default_wall_height;
  return stamp;
}

UndoRedo::Bytes LandSurveyor::snapshot() const {
  // Taken before the walk: a node that counts no materials changes the
  // materials number as it is asked, so that the next snapshot walks again.
  const SnapshotStamp stamp = snapshot_stamp();
  PlanSaver::Unchanged unchanged =
      m_last_snapshot ? stamp.unchanged_since(m_last_stamp) : PlanSaver::Unchanged{};
  // The edits told since the last snapshot hold while nothing else was
  // saved meanwhile and no materials changed.
  const StructureEdits* edits = stamp.materials == m_last_stamp.materials &&
                                        m_saver.generation() == m_saver_generation
                                    ? &m_structure_edits
                                    : nullptr;
  // Objects outside the plan (a tool's wall being drawn) count revisions
  // too: while the lists stand as they were and no listed wall or room
  // told of a change, the structure is the last snapshot's.
  if (edits && m_last_snapshot && !unchanged.structure && stamp.walls == m_last_stamp.walls &&
      stamp.rooms == m_last_stamp.rooms && stamp.wall_ranks == m_last_stamp.wall_ranks &&
      stamp.room_ranks == m_last_stamp.room_ranks &&
      m_saver.keeps_structure(*m_last_snapshot, *edits))
    unchanged.structure = true;
  auto bytes = std::make_shared<PlanBytes>();
  m_saver.save_pieces(*bytes, m_last_snapshot.get(), unchanged, edits);
  // A change the stamp or the edits miss would make undo restore a stale
  // plan.
  assert([&] {
    protocol::Plan saved;
    m_saver.save(saved);
    return saved.SerializePartialAsString() == bytes->str();
  }());
  m_last_snapshot = bytes;
  m_last_stamp = stamp;
  m_structure_edits.reset();
  m_saver_generation = m_saver.generation();
  return bytes;
}

void LandSurveyor::begin_edit(const HObject* object) {
  int kind = UndoRedo::kStructure;
  std::vector<std::string> ids;
  if (object) {
    const std::string& id = object->id();
    if (id.find("FURNISHING") != std::string::npos || id.find("OPENING") != std::string::npos) {
      kind = UndoRedo::kFurnishings;
      ids.push_back(id);
    } else if (id.find("ROOM") != std::string::npos) {
      kind = UndoRedo::kRoom;
      if (const auto* room = dynamic_cast<const HRoom*>(object))
        ids = furnishing_ids_in_room(*room);
    }
  }
  begin_edit_with_ids(ids, kind);
}

void LandSurveyor::begin_edit_of_kind(int kind) { begin_edit_with_ids({}, kind); }

void LandSurveyor::begin_edit_with_ids(const std::vector<std::string>& ids, int kind) {
  // A begin while an edit is open is ignored: no snapshot needed for it.
  m_undo_redo.begin(m_undo_redo.has_open_state() ? nullptr : snapshot(), ids, kind);
}

void LandSurveyor::commit_edit_with_ids(const std::vector<std::string>& ids, int kind) {
  m_undo_redo.commit(m_undo_redo.has_open_state() ? snapshot() : nullptr, ids, kind);
}

void LandSurveyor::commit_edit() {
  UndoRedo::State last;
  if (!m_undo_redo.last_state(last) || !last.is_open() || last.before.kind == UndoRedo::kOpen)
    return;
  commit_edit_with_ids(last.before.ids, last.before.kind);
}

void LandSurveyor::cancel_edit() { m_undo_redo.cancel(); }

bool LandSurveyor::cancel_edit_if_unchanged() {
  UndoRedo::State last;
  if (!m_undo_redo.last_state(last) || !last.is_open()) return false;
  if (*snapshot() != *last.before.plan) return false;
  m_undo_redo.cancel();
  return true;
}

bool LandSurveyor::commit_or_cancel_edit() {
  UndoRedo::State last;
  if (!m_undo_redo.last_state(last) || !last.is_open()) return false;
  UndoRedo::Bytes now = snapshot();
  if (last.before.kind == UndoRedo::kOpen || *now == *last.before.plan) {
    m_undo_redo.cancel();
    return false;
  }
  return m_undo_redo.commit(std::move(now), last.before.ids, last.before.kind);
}

bool LandSurveyor::revert_edit(const Object3DCollector& catalogue) {
  UndoRedo::State last;
  if (!m_undo_redo.last_state(last) || !last.is_open()) return false;
  m_undo_redo.cancel();
  // Back in place already (a gesture that put back what it moved): the
  // objects stay as they are.
  if (last.before.kind == UndoRedo::kOpen || *snapshot() == *last.before.plan) return true;
  PlanHistory::instance().settle(*this);
  step(last, false, catalogue);
  if (*snapshot() != *last.before.plan)
    CrashLogger::instance().log("[ERROR] {undo} a reverted edit differs from its begin");
  return true;
}

bool LandSurveyor::undo(const Object3DCollector& catalogue) {
  PlanHistory::instance().settle(*this);
  // Never step over a half-recorded edit: its after-half is an empty plan.
  commit_or_cancel_edit();
  UndoRedo::State state;
  if (!m_undo_redo.step_back(state)) return false;
  step(state, false, catalogue);
  return m_undo_redo.can_undo();
}

bool LandSurveyor::redo(const Object3DCollector& catalogue) {
  PlanHistory::instance().settle(*this);
  commit_or_cancel_edit();
  UndoRedo::State state;
  if (!m_undo_redo.step_forward(state)) return false;
  step(state, true, catalogue);
  return m_undo_redo.can_redo();
}

void LandSurveyor::set_undo_redo_buttons(std::unique_ptr<UndoRedoButtons> buttons) {
  m_undo_redo.set_buttons(std::move(buttons));
}

void LandSurveyor::step(const UndoRedo::State& state, bool forward,
                        const Object3DCollector& catalogue) {
  const SettlesOutlines settles(*this);
  // Both halves' kinds and ids: an open structure edit may have been
  // completed by a furnishing commit, and both parts must come back.
  const int kind = UndoRedo::combined_kind(state);
  const std::vector<std::string> ids = UndoRedo::combined_ids(state);
  const bool structure = UndoRedo::touches_structure(kind);
  const bool furnishings = UndoRedo::touches_furnishings(kind);
  const UndoRedo::Bytes& target_bytes = forward ? state.after.plan : state.before.plan;
  const PlanBytes& bytes = *target_bytes;
  // The plan's default wall height comes back with its walls; each wall
  // takes its own height from the snapshot.
  if (const std::optional<float> height = PlanLoader::default_height(bytes)) m_default_wall_height = *height;
  std::vector<std::string> names;

  if (!structure) {
    // The listed furnishings and openings, read from the snapshot's pieces.
    remove_listed(ids, true);
    if (m_loader.restore_listed(bytes, ids, true, catalogue, names)) {
      order_furnishings_like(names);
      return;
    }
  } else {
    // The structure in place where it can be: what the step did not touch
    // keeps its objects and their scene nodes. The result must be the
    // snapshot byte for byte, as a whole rebuild gives it; else it is
    // rebuilt whole. The saver's record must be of the plan as it is.
    snapshot();
    if (m_loader.restore_structure(bytes, catalogue)) {
      bool listed = true;
      if (furnishings) {
        // The openings came back with the structure.
        remove_listed(ids, false);
        listed = m_loader.restore_listed(bytes, ids, false, catalogue, names);
        if (listed) order_furnishings_like(names);
      }
      if (listed && *snapshot() == bytes) {
        adopt_pieces(bytes);
        m_last_snapshot = target_bytes;
        ++m_step_counts.in_place;
        return;
      }
      CrashLogger::instance().log("[ERROR] {undo} a step restored in place differs; rebuilt whole");
    }
  }
  // On an arena: the whole message is dropped in one go afterwards.
  google::protobuf::Arena arena;
  protocol::Plan& target = *google::protobuf::Arena::CreateMessage<protocol::Plan>(&arena);
  target.ParsePartialFromString(bytes.str());
  if (structure) {
    delete_structure();
    ++m_step_counts.whole;
  }
  if (furnishings) remove_listed(ids, !structure);
  m_loader.reload(target, ids, kind, catalogue);
  if (furnishings) {
    names.clear();
    for (const protocol::HFurnishing& saved : target.hfurnishings()) names.push_back(saved.name());
    order_furnishings_like(names);
  }
}

void LandSurveyor::remove_listed(const std::vector<std::string>& ids, bool openings) {
  for (const std::string& id : ids) {
    const auto it = std::find_if(m_hfurnishings.rbegin(), m_hfurnishings.rend(),
                                 [&id](const auto& f) { return f->id() == id; });
    if (it != m_hfurnishings.rend()) remove_furnishing(it->get());
  }
  if (!openings) return;
  for (const std::string& id : ids) {
    const auto it = std::find_if(m_hopenings.begin(), m_hopenings.end(),
                                 [&id](const HOpening* o) { return o->id() == id; });
    if (it != m_hopenings.end()) remove_furnishing(*it);
  }
}

void LandSurveyor::adopt_pieces(const PlanBytes& bytes) {
  // The rebuilt objects hold the snapshot's own pieces from now on, equal
  // to what they were just written as, so that snapshots share them. The
  // snapshot's runs: the version and the rooms' chunks, the walls, the
  // furnishings, the openings' chunks and the height.
  m_saver.adopt_chunks(bytes);
  if (bytes.run_count() != PlanSaver::kRuns || bytes.piece_count(1) != m_hwalls.size() ||
      bytes.piece_count(2) != m_hfurnishings.size())
    return;
  std::vector<const PlanBytes::Piece*> pieces;
  bytes.for_each_piece([&pieces](const PlanBytes::Piece& piece) { pieces.push_back(&piece); });
  auto adopt = [](std::shared_ptr<const std::string>& entry, const PlanBytes::Piece& piece) {
    if (entry && entry != piece && *entry == *piece) entry = piece;
  };
  std::size_t at = bytes.piece_count(0);
  for (const auto& wall : m_hwalls) adopt(wall->saved_form().entry, *pieces[at++]);
  for (const auto& furnishing : m_hfurnishings)
    adopt(furnishing->saved_form().entry, *pieces[at++]);
}

void LandSurveyor::delete_structure() { tear_down_structure(); }

void LandSurveyor::order_furnishings_like(const std::vector<std::string>& names) {
  // Re-created furnishings go to the end; put them back where the snapshot
  // has them, so that a plan undone and redone is written as it was.
  std::unordered_map<std::string_view, int> position;
  position.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    position.emplace(names[i], static_cast<int>(i));
  auto rank = [&position](const std::unique_ptr<HFurnishing>& f) {
    const auto it = position.find(f->id());
    return it == position.end() ? INT_MAX : it->second;
  };
  std::stable_sort(m_hfurnishings.begin(), m_hfurnishings.end(),
                   [&rank](const auto& a, const auto& b) { return rank(a) < rank(b); });
  ++m_furnishing_list_changes;
}

namespace {

// Takes the listed objects out of the list and destroys them, last first;
// the order of the rest stays. Out of the list before they die, so that
// nothing met while they are destroyed finds them there.
template <class T>
void destroy_listed(std::vector<std::unique_ptr<T>>& list,
                    const std::unordered_set<const T*>& doomed) {
  if (doomed.empty()) return;
  std::vector<std::unique_ptr<T>> taken;
  auto keep = list.begin();
  for (auto& object : list) {
    if (doomed.count(object.get()))
      taken.push_back(std::move(object));
    else
      *keep++ = std::move(object);
  }
  list.erase(keep, list.end());
  while (!taken.empty()) taken.pop_back();
}

// Whether order holds exactly the list's objects.
template <class T>
bool same_objects(const std::vector<std::unique_ptr<T>>& list, const std::vector<T*>& order) {
  if (order.size() != list.size()) return false;
  std::unordered_set<const T*> listed;
  listed.reserve(list.size());
  for (const auto& object : list) listed.insert(object.get());
  for (const T* object : order)
    if (!listed.erase(object)) return false;
  return true;
}

// Ranks the objects in the given order from next on and sorts the list so.
template <class T>
void reorder(std::vector<std::unique_ptr<T>>& list, const std::vector<T*>& order,
             std::uint64_t& next) {
  for (T* object : order) object->set_rank(next++);
  std::sort(list.begin(), list.end(),
            [](const auto& a, const auto& b) { return a->rank() < b->rank(); });
}

}  // namespace

void LandSurveyor::drop_structure(const std::unordered_set<const HRoom*>& rooms,
                                  const std::unordered_set<const HWall*>& walls) {
  m_structure_edits = StructureEdits();
  destroy_listed(m_hrooms, rooms);
  destroy_listed(m_hwalls, walls);
}

bool LandSurveyor::relist_structure(const std::vector<HWall*>& walls,
                                    const std::vector<HRoom*>& rooms) {
  if (!same_objects(m_hwalls, walls) || !same_objects(m_hrooms, rooms)) return false;
  m_structure_edits = StructureEdits();
  reorder(m_hwalls, walls, m_next_wall_rank);
  reorder(m_hrooms, rooms, m_next_room_rank);
  return true;
}

}  // namespace vault
