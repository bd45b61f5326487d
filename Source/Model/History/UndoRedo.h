#pragma once
// The undo manager of one plan: every edit is a state made of two whole-plan
// snapshots (before and after), the identifiers of the furnishings and
// openings concerned and a kind code saying what the edit touched. Undo and
// redo rebuild the touched part of the plan from a snapshot.
//
// Snapshots are kept as the plan message's bytes, a fraction of the message's
// own size, in pieces shared between snapshots: a wall or room that an edit
// did not change is held once for every snapshot, and the after-half of one
// edit is the before-half of the next. Only the last steps are kept (100
// unless set otherwise).
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/History/UndoRedoButtons.h"
#include "Model/Persistence/PlanBytes.h"

namespace vault {

class UndoRedo {
 public:
  // Kind codes.
  static constexpr int kFurnishings = 0;
  static constexpr int kStructure = 1;
  static constexpr int kRoom = 2;  // structure and the listed furnishings
  static constexpr int kOpen = 4;  // the after-half of a state still open

  static constexpr std::size_t kDefaultStepLimit = 100;

  // The serialized plan message; never null.
  using Bytes = std::shared_ptr<const PlanBytes>;

  struct Snapshot {
    Bytes plan;
    std::vector<std::string> ids;
    int kind = kOpen;
  };

  struct State {
    Snapshot before;
    Snapshot after;
    bool is_open() const { return after.kind == kOpen; }
  };

  static bool touches_structure(int kind) { return kind == kStructure || kind == kRoom; }
  static bool touches_furnishings(int kind) { return kind == kFurnishings || kind == kRoom; }
  // The kind that rebuilds what both kinds rebuild.
  static int union_kind(int a, int b);
  static std::vector<std::string> union_ids(std::vector<std::string> a,
                                            const std::vector<std::string>& b);
  // What undoing or redoing the state has to rebuild: both halves' parts,
  // whatever kinds they were recorded with.
  static int combined_kind(const State& state);
  static std::vector<std::string> combined_ids(const State& state);

  UndoRedo();
  ~UndoRedo();
  UndoRedo(const UndoRedo&) = delete;
  UndoRedo& operator=(const UndoRedo&) = delete;

  // Opens a state. The open state stands apart from the recorded ones: undo
  // and redo stay as they are until it is recorded. While a state is open
  // no state is opened: the open one takes in the kind and ids (the union of
  // both), its before-snapshot stays.
  void begin(Bytes plan, std::vector<std::string> ids, int kind);
  // Records the open state after the current one; the redo states go. An
  // edit that left the plan as it found it is dropped instead, the history
  // as it was. Ignored, with a line in the crash log, when no state is
  // open: a commit never overwrites a recorded edit. True when recorded.
  bool commit(Bytes plan, std::vector<std::string> ids, int kind);
  // Drops the open state; undo and redo stay as they were.
  void cancel();
  bool step_back(State& out);
  bool step_forward(State& out);
  // The open state, else the last recorded one.
  bool last_state(State& out) const;
  bool has_open_state() const { return m_open.has_value(); }
  bool can_undo() const { return m_index >= 0; }
  bool can_redo() const { return m_index < static_cast<int>(m_states.size()) - 1; }
  void reset();
  void set_buttons(std::unique_ptr<UndoRedoButtons> buttons);
  // Called after every edit that is recorded (never for one dropped as
  // changing nothing, nor for undo and redo): whoever keeps the plan learns
  // of each change that leaves a step, however it was made.
  void set_recorded_listener(std::function<void()> listener) { m_recorded = std::move(listener); }
  // At most this many states are kept (at least one); the oldest go first.
  void set_step_limit(std::size_t limit);
  std::size_t step_limit() const { return m_step_limit; }

  int index() const { return m_index; }
  // The recorded states; the open one is not among them.
  std::size_t size() const { return m_states.size(); }
  // The i-th recorded state, oldest first; i < size().
  const State& state(std::size_t i) const { return m_states.at(i); }
  // The bytes held by the snapshots, each shared piece counted once.
  std::size_t snapshot_bytes() const;
  UndoRedoButtons* buttons() const { return m_buttons.get(); }

 private:
  void enable_undo(bool enabled);
  void enable_redo(bool enabled);
  // Both buttons as the states are: enabled when pressing them does
  // something.
  void show_buttons();
  // The bytes of an equal snapshot already held, else plan itself.
  Bytes shared(Bytes plan) const;
  // Drops the oldest states beyond the limit; true when some went.
  bool trim();

  std::size_t m_step_limit = kDefaultStepLimit;
  int m_index = -1;
  // The oldest state goes at every edit once the limit is reached: a deque,
  // so that the others stay where they are.
  std::deque<State> m_states;
  // The edit in progress, recorded only by its commit.
  std::optional<State> m_open;
  std::unique_ptr<UndoRedoButtons> m_buttons;
  std::function<void()> m_recorded;
};

}  // namespace vault
