// The engine's side of saving, loading and undo: snapshots of the whole
// model around every edit, and undo and redo rebuilding the touched part of
// the model from them.
#include <algorithm>
#include <climits>
#include <unordered_map>

#include <google/protobuf/arena.h>

#include "GeneratedInterface/Plan.pb.h"
#include "Model/Plan/LandSurveyor.h"

namespace vault {

void LandSurveyor::save(protocol::Plan& plan) const { m_saver.save(plan); }

void LandSurveyor::load(const protocol::Plan& plan, const Object3DCollector& catalogue) {
  clear_model();
  m_loader.load(plan, catalogue);
  m_undo_redo.reset();
}

void LandSurveyor::load_for_export(const protocol::Plan& plan, const Object3DCollector& catalogue) {
  m_loader.load(plan, catalogue);
}

UndoRedo::Bytes LandSurveyor::snapshot() const {
  auto bytes = std::make_shared<PlanBytes>();
  m_saver.save_pieces(*bytes);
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

bool LandSurveyor::undo(const Object3DCollector& catalogue) {
  // Never step over a half-recorded edit: its after-half is an empty plan.
  commit_or_cancel_edit();
  UndoRedo::State state;
  if (!m_undo_redo.step_back(state)) return false;
  step(state, false, catalogue);
  return m_undo_redo.can_undo();
}

bool LandSurveyor::redo(const Object3DCollector& catalogue) {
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
  // Both halves' kinds and ids: an open structure edit may have been
  // completed by a furnishing commit, and both parts must come back.
  const int kind = UndoRedo::combined_kind(state);
  const std::vector<std::string> ids = UndoRedo::combined_ids(state);
  const bool structure = UndoRedo::touches_structure(kind);
  const bool furnishings = UndoRedo::touches_furnishings(kind);
  // On an arena: the whole message is dropped in one go afterwards.
  google::protobuf::Arena arena;
  protocol::Plan& target = *google::protobuf::Arena::CreateMessage<protocol::Plan>(&arena);
  target.ParsePartialFromString((forward ? state.after.plan : state.before.plan)->str());

  if (structure) delete_structure();
  if (furnishings) {
    for (const std::string& id : ids) {
      const auto it = std::find_if(m_hfurnishings.rbegin(), m_hfurnishings.rend(),
                                   [&id](const auto& f) { return f->id() == id; });
      if (it != m_hfurnishings.rend()) remove_furnishing(it->get());
    }
    if (!structure) {
      for (const std::string& id : ids) {
        const auto it = std::find_if(m_hopenings.begin(), m_hopenings.end(),
                                     [&id](const HOpening* o) { return o->id() == id; });
        if (it != m_hopenings.end()) remove_furnishing(*it);
      }
    }
  }
  m_loader.reload(target, ids, kind, catalogue);
  if (furnishings) order_furnishings_like(target);
}

void LandSurveyor::delete_structure() { tear_down_structure(); }

void LandSurveyor::order_furnishings_like(const protocol::Plan& plan) {
  // Re-created furnishings go to the end; put them back where the snapshot
  // has them, so that a plan undone and redone is written as it was.
  std::unordered_map<std::string, int> position;
  for (int i = 0; i < plan.hfurnishings_size(); ++i)
    position.emplace(plan.hfurnishings(i).name(), i);
  auto rank = [&position](const std::unique_ptr<HFurnishing>& f) {
    const auto it = position.find(f->id());
    return it == position.end() ? INT_MAX : it->second;
  };
  std::stable_sort(m_hfurnishings.begin(), m_hfurnishings.end(),
                   [&rank](const auto& a, const auto& b) { return rank(a) < rank(b); });
}

}  // namespace vault
