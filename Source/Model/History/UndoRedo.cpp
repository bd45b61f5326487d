#include "Model/History/UndoRedo.h"

#include <algorithm>
#include <iostream>

#include "GeneratedInterface/Plan.pb.h"
#include "Platform/services/CrashLogger.h"

namespace vault {

namespace {

std::shared_ptr<const protocol::Plan> empty_plan() {
  static const auto plan = std::make_shared<const protocol::Plan>();
  return plan;
}

std::shared_ptr<const protocol::Plan> or_empty(std::shared_ptr<const protocol::Plan> plan) {
  return plan ? std::move(plan) : empty_plan();
}

}  // namespace

int UndoRedo::union_kind(int a, int b) {
  const bool structure = touches_structure(a) || touches_structure(b);
  const bool furnishings = touches_furnishings(a) || touches_furnishings(b);
  if (structure && furnishings) return kRoom;
  if (structure) return kStructure;
  if (furnishings) return kFurnishings;
  return kOpen;
}

std::vector<std::string> UndoRedo::union_ids(std::vector<std::string> a,
                                             const std::vector<std::string>& b) {
  for (const std::string& id : b)
    if (std::find(a.begin(), a.end(), id) == a.end()) a.push_back(id);
  return a;
}

int UndoRedo::combined_kind(const State& state) {
  return union_kind(state.before.kind, state.after.kind);
}

std::vector<std::string> UndoRedo::combined_ids(const State& state) {
  return union_ids(state.before.ids, state.after.ids);
}

UndoRedo::UndoRedo() = default;
UndoRedo::~UndoRedo() = default;

void UndoRedo::begin(std::shared_ptr<const protocol::Plan> plan, std::vector<std::string> ids,
                     int kind) {
  m_states.resize(static_cast<std::size_t>(m_index + 1));
  if (has_open_state()) {
    // The open edit goes on; what this one touches is recorded with it, so
    // that its commit and its undo cover both.
    Snapshot& open = m_states.back().before;
    if (open.kind != kOpen && kind != kOpen) open.kind = union_kind(open.kind, kind);
    open.ids = union_ids(std::move(open.ids), ids);
    return;
  }
  Snapshot before{or_empty(std::move(plan)), std::move(ids), kind};
  m_states.push_back(State{std::move(before), Snapshot{empty_plan(), {}, kOpen}});
  m_index = static_cast<int>(m_states.size()) - 1;
}

bool UndoRedo::commit(std::shared_ptr<const protocol::Plan> plan, std::vector<std::string> ids,
                      int kind) {
  if (!has_open_state()) {
    std::cerr << " Undo Redo : commit state called but invalid" << '\n';
    CrashLogger::instance().log("Undo Redo : commit ignored, no open state (%zu states)",
                                m_states.size());
    return false;
  }
  m_states.back().after = Snapshot{or_empty(std::move(plan)), std::move(ids), kind};
  enable_undo(true);
  enable_redo(false);
  return true;
}

void UndoRedo::cancel() {
  if (!has_open_state()) {
    std::cerr << " Undo Redo : cancel state called but invalid" << '\n';
    return;
  }
  m_states.pop_back();
  m_index = static_cast<int>(m_states.size()) - 1;
}

bool UndoRedo::step_back(State& out) {
  if (m_index < 0) return false;
  out = m_states[static_cast<std::size_t>(m_index)];
  --m_index;
  enable_redo(true);
  enable_undo(m_index >= 0);
  return true;
}

bool UndoRedo::step_forward(State& out) {
  if (!can_redo()) return false;
  ++m_index;
  out = m_states[static_cast<std::size_t>(m_index)];
  enable_undo(true);
  enable_redo(can_redo());
  return true;
}

bool UndoRedo::last_state(State& out) const {
  if (m_states.empty()) return false;
  out = m_states.back();
  return true;
}

void UndoRedo::reset() {
  m_index = -1;
  m_states.clear();
  enable_undo(false);
  enable_redo(false);
}

void UndoRedo::set_buttons(std::unique_ptr<UndoRedoButtons> buttons) {
  m_buttons = std::move(buttons);
  enable_redo(false);
  enable_undo(false);
}

void UndoRedo::enable_undo(bool enabled) {
  if (m_buttons) m_buttons->set_undo_enabled(enabled);
}

void UndoRedo::enable_redo(bool enabled) {
  if (m_buttons) m_buttons->set_redo_enabled(enabled);
}

}  // namespace vault
