/*
 * Keeps a linear undo history of plan snapshots. begin opens an edit with the plan before it;
 * commit closes it with the plan after and stores it only if the bytes differ, dropping redo steps
 * past the current index. m_index points at the step undo would revert next; step_back and
 * step_forward move it and hand out copies. Equal neighbouring snapshots share bytes through
 * shared, trim holds the count to the step limit, and the optional buttons follow each change.
 */
#include "Model/History/UndoRedo.h"

#include <algorithm>
#include <iostream>
#include <unordered_set>

#include "Platform/services/CrashLogger.h"

namespace vault {

namespace {

UndoRedo::Bytes empty_plan() {
  // One shared empty plan stands in for null input, so every snapshot has a plan to compare.
  static const auto plan = std::make_shared<const PlanBytes>();
  return plan;
}

UndoRedo::Bytes or_empty(UndoRedo::Bytes plan) { return plan ? std::move(plan) : empty_plan(); }

}  // namespace

int UndoRedo::union_kind(int a, int b) {
  const bool structure = touches_structure(a) || touches_structure(b);
  const bool furnishings = touches_furnishings(a) || touches_furnishings(b);
  // Touching both widens to kRoom; touching neither gives kOpen.
  if (structure && furnishings) return kRoom;
  if (structure) return kStructure;
  if (furnishings) return kFurnishings;
  return kOpen;
}

std::vector<std::string> UndoRedo::union_ids(std::vector<std::string> a,
                                             const std::vector<std::string>& b) {
  // Keeps a's order and appends the unseen ids of b; e.g. {w1, w2} with {w2, r1} gives {w1, w2,
  // r1}.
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

void UndoRedo::begin(Bytes plan, std::vector<std::string> ids, int kind) {
  if (m_open) {
    // The open edit goes on; what this one touches is recorded with it, so
    // that its commit and its undo cover both.
    Snapshot& open = m_open->before;
    // A kOpen side leaves the open kind unchanged.
    if (open.kind != kOpen && kind != kOpen) open.kind = union_kind(open.kind, kind);
    open.ids = union_ids(std::move(open.ids), ids);
    return;
  }
  Snapshot before{shared(or_empty(std::move(plan))), std::move(ids), kind};
  m_open = State{std::move(before), Snapshot{empty_plan(), {}, kOpen}};
}

bool UndoRedo::commit(Bytes plan, std::vector<std::string> ids, int kind) {
  if (!m_open) {
    std::cerr << " Undo Redo : commit state called but invalid" << '\n';
    CrashLogger::instance().log("Undo Redo : commit ignored, no open state (%zu states)",
                                m_states.size());
    return false;
  }
  State state = std::move(*m_open);
  m_open.reset();
  state.after = Snapshot{shared(or_empty(std::move(plan))), std::move(ids), kind};
  // Nothing to undo in it: the redo steps stay.
  const bool changed = *state.after.plan != *state.before.plan;
  if (changed) {
    // Drops every redo step past the index before appending; e.g. with 5 steps and m_index 2,
    // steps 3 and 4 go and the new step becomes index 3.
    m_states.resize(static_cast<std::size_t>(m_index + 1));
    m_states.push_back(std::move(state));
    m_index = static_cast<int>(m_states.size()) - 1;
    // Trimming after the push can drop the oldest steps and shift m_index down.
    trim();
  }
  show_buttons();
  if (changed && m_recorded) {
    // A copy: the listener may replace itself.
    const auto recorded = m_recorded;
    recorded();
  }
  return changed;
}

void UndoRedo::cancel() {
  if (!m_open) {
    std::cerr << " Undo Redo : cancel state called but invalid" << '\n';
    return;
  }
  m_open.reset();
  show_buttons();
}

bool UndoRedo::step_back(State& out) {
  if (m_index < 0) return false;
  // Copies the step at m_index, then moves back one; undo stays enabled only while a step remains
  // below.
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
  if (m_open) {
    // The open edit wins over the last stored step, so its after half may still be the empty
    // placeholder.
    out = *m_open;
    return true;
  }
  if (m_states.empty()) return false;
  out = m_states.back();
  return true;
}

void UndoRedo::reset() {
  m_index = -1;
  m_states.clear();
  m_open.reset();
  enable_undo(false);
  enable_redo(false);
}

void UndoRedo::set_buttons(std::unique_ptr<UndoRedoButtons> buttons) {
  m_buttons = std::move(buttons);
  enable_redo(false);
  enable_undo(false);
}

void UndoRedo::set_step_limit(std::size_t limit) {
  // A limit of 0 is raised to 1.
  m_step_limit = std::max<std::size_t>(limit, 1);
  if (trim()) show_buttons();
}

std::size_t UndoRedo::snapshot_bytes() const {
  std::unordered_set<const std::string*> counted;
  std::size_t total = 0;
  auto count = [&](const State& state) {
    for (const Snapshot* half : {&state.before, &state.after})
      total += half->plan->unshared_size(counted);
  };
  for (const State& state : m_states) count(state);
  if (m_open) count(*m_open);
  return total;
}

UndoRedo::Bytes UndoRedo::shared(Bytes plan) const {
  if (plan->empty()) return plan;
  // An edit usually starts from the plan the current step ended with (or
  // the next one began with) and often ends as it began.
  auto same = [&plan](const Bytes& held) { return held != plan && *held == *plan; };
  // On equal bytes the held pointer replaces the new one, so equal snapshots share storage; same
  // skips the very pointer already held.
  if (m_open && same(m_open->before.plan)) return m_open->before.plan;
  for (int i : {m_index, m_index + 1}) {
    if (i < 0 || i >= static_cast<int>(m_states.size())) continue;
    const State& state = m_states[static_cast<std::size_t>(i)];
    for (const Bytes& held : {state.after.plan, state.before.plan})
      if (same(held)) return held;
  }
  return plan;
}

bool UndoRedo::trim() {
  if (m_states.size() <= m_step_limit) return false;
  // The oldest undo steps go first; then, should that not do, the redo steps
  // farthest away, so that what is left still follows on step by step.
  std::size_t excess = m_states.size() - m_step_limit;
  // E.g. limit 3, 6 steps, m_index 1: excess 3 and undoable 2, so two old steps go (m_index
  // becomes -1) and then the last redo step, leaving 3.
  const std::size_t undoable = static_cast<std::size_t>(m_index + 1);
  const std::size_t front = std::min(excess, undoable);
  m_states.erase(m_states.begin(), m_states.begin() + static_cast<std::ptrdiff_t>(front));
  m_index -= static_cast<int>(front);
  excess -= front;
  m_states.resize(m_states.size() - excess);
  return true;
}

void UndoRedo::show_buttons() {
  enable_undo(can_undo());
  enable_redo(can_redo());
}

void UndoRedo::enable_undo(bool enabled) {
  if (m_buttons) m_buttons->set_undo_enabled(enabled);
}

void UndoRedo::enable_redo(bool enabled) {
  if (m_buttons) m_buttons->set_redo_enabled(enabled);
}

}  // namespace vault
