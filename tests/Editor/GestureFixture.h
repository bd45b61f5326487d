#pragma once
// The operators of every drag wired to one vault, and seeded runs of gestures
// made through them as a user makes them. Each gesture is held to the undo
// history's promise as it ends (at most one step, a step only for a change,
// no redo step lost without one) and the plan after each step is noted, so
// that undoing and redoing can be held against every one of them, byte for
// byte.
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Editor/Operators/FurnishingEditInterface.h"
#include "Editor/Operators/PointMoveInterface.h"
#include "Editor/Operators/RoomMoveInterface.h"
#include "Editor/Operators/WallMoveInterface.h"
#include "Engine/scene/Pickable.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Model/History/UndoRedo.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/HRoom.h"
#include "OperatorFixture.h"
#include "support/PlanDice.h"

namespace editortest {

using namespace vistra::scene;

class OperatorUndoTest : public OperatorTest {
 protected:
  OperatorUndoTest() {
    wire(wall_move);
    wire(point_move);
    wire(room_move);
    wire(furnishing_edit);
  }

  // An empty plan with no history.
  void start_afresh() {
    vault.load(protocol::Plan(), *catalogue);
    engine().set_undo_step_limit(1000);
    project->saves = 0;
  }

  vault::HFurnishing* add(std::uint64_t id, glm::vec3 position) {
    vault::HFurnishing* furnishing = vault.add_furnishing(record(id), position, 0.0f);
    vault.commit_edit_with_ids({furnishing->id()}, 0);
    return furnishing;
  }
  vault::HOpening* add_door(glm::vec2 at, vault::HWall* wall) {
    vault::HOpening* door = vault.add_opening(record(kDoorId), at, wall, glm::vec3(1.0f));
    vault.commit_edit_with_ids({door->id()}, 0);
    return door;
  }

  // A step left to redo: a cube dropped out of the way, then undone. The
  // plan with the cube.
  std::string leave_a_step_to_redo() {
    add(kCubeId, {20, 20, 0});
    const std::string with = plan_bytes();
    vault.undo(*catalogue);
    return with;
  }

  // Begins a drag of the object by the handle (or body) of the given type.
  void grab(vault::HFurnishing* object, int type, glm::vec3 at) {
    ASSERT_TRUE(furnishing_edit.accepts(hit(object, type), object));
    furnishing_edit.begin(at, object);
  }

  WallMoveInterface wall_move{vault};
  PointMoveInterface point_move{vault};
  RoomMoveInterface room_move{vault};
  FurnishingEditInterface furnishing_edit{vault};
};

// Gestures made through the operators and held to the undo history's
// promise (see make), with seeded choices for the runs that pick them.
class GestureHistoryTest : public OperatorUndoTest {
 protected:
  explicit GestureHistoryTest(unsigned seed = 1) : m_dice(seed) {}

  int pick(int n) { return m_dice.pick(n); }
  float between(float low, float high) { return m_dice.between(low, high); }
  // On a half-metre grid, for walls that meet.
  float grid(float low, float high) {
    return low + 0.5f * static_cast<float>(pick(static_cast<int>((high - low) * 2.0f) + 1));
  }
  glm::vec2 nudge(float reach) { return {between(-reach, reach), between(-reach, reach)}; }
  template <class T>
  T* any(const std::vector<T*>& all) {
    return m_dice.any(all);
  }
  std::vector<vault::HWall*> walls() { return testsupport::walls_of(engine()); }
  std::vector<vault::HFurnishing*> pieces() { return testsupport::pieces_of(engine()); }
  static std::string ends(const vault::HWall& wall) {
    std::ostringstream out;
    out << wall.front_position().x << "," << wall.front_position().y << " to "
        << wall.back_position().x << "," << wall.back_position().y;
    return out.str();
  }
  // Ends the drag; a third are cancelled where cancels are made.
  void finish(UserOperator& op) {
    if (m_cancels && pick(3) == 0) {
      m_log << ", cancelled";
      op.cancel();
    } else {
      op.end();
    }
  }

  // Begins on the object under the finger, follows one to three steps of
  // it, then ends or cancels.
  void drive(UserOperator& op, Selection* object, glm::vec2 finger) {
    op.begin({finger, 0}, object);
    for (int i = pick(3) + 1; i > 0; --i) {
      finger += nudge(1.5f);
      op.change({finger, 0});
    }
    finish(op);
  }

  void draw_wall() {
    const glm::vec2 a(grid(0, 8), grid(0, 8));
    glm::vec2 b = a;
    (pick(2) ? b.x : b.y) += (pick(2) ? 1.0f : -1.0f) * grid(1, 4);
    m_log << "draw " << a.x << "," << a.y << " to " << b.x << "," << b.y;
    draw(a, b);
  }
  // A door or a window from the catalogue onto the middle of a wall, and
  // moved a little before the finger lifts.
  void drop_opening(std::uint64_t id) {
    vault::HWall* wall = any(walls());
    if (!wall || wall->length() < 1.0f) return;
    const glm::vec2 at = (wall->front_position() + wall->back_position()) / 2.0f;
    m_log << "drop " << id << " on " << wall->id();
    vault::HOpening* opening = vault.add_opening(record(id), at, wall, glm::vec3(1.0f));
    if (!opening) return;
    furnishing_edit.begin({at, 0}, opening);
    furnishing_edit.change({at + nudge(0.3f), 1});
    finish(furnishing_edit);
  }
  void drop(bool door) {
    if (door) {
      drop_opening(kDoorId);
      return;
    }
    const std::uint64_t id = pick(2) ? kCubeId : kShelfId;
    const glm::vec3 at(between(0, 8), between(0, 8), id == kShelfId ? 1.2f : 0.0f);
    m_log << "drop " << id << " at " << at.x << "," << at.y;
    vault::HFurnishing* piece = vault.add_furnishing(record(id), at, 0.0f);
    if (!piece) return;
    furnishing_edit.begin(at, piece);
    furnishing_edit.change(at + glm::vec3(nudge(0.5f), 0));
    finish(furnishing_edit);
  }
  // Picks a wall, if there is one, notes what is done to it and does it.
  void on_a_wall(const char* what, const std::function<void(vault::HWall&)>& act) {
    vault::HWall* wall = any(walls());
    if (!wall) return;
    m_log << what << " " << wall->id() << " " << ends(*wall);
    act(*wall);
  }
  void hide_or_show() {
    on_a_wall("hide or show", [this](vault::HWall& wall) { vault.toggle_wall_visibility(&wall); });
  }
  void drag_wall() {
    on_a_wall("drag", [this](vault::HWall& wall) {
      drive(wall_move, &wall, (wall.front_position() + wall.back_position()) / 2.0f);
    });
  }
  void drag_point() {
    on_a_wall("drag an end of", [this](vault::HWall& wall) {
      vault::HPoint* point = pick(2) ? wall.front_point().get() : wall.back_point().get();
      m_log << ", " << point->id();
      if (!point_move.accepts(hit(point, k_pick_point), &wall)) return;
      drive(point_move, point, point->position());
    });
  }
  void drag_room() {
    vault::HRoom* room = any(testsupport::rooms_of(engine()));
    if (!room) return;
    m_log << "drag " << room->id();
    drive(room_move, room, room->centroid());
  }
  // By its body or one of its handles: moved, turned, scaled or lifted.
  void drag_piece() {
    vault::HFurnishing* piece = any(pieces());
    if (!piece) return;
    static constexpr int k_types[] = {
        k_pick_furnishing,    k_pick_rotation_handle, k_pick_scale_x,     k_pick_scale_z,
        k_pick_scale_minus_x, k_pick_scale_minus_z,   k_pick_move_handle, k_pick_scale_y};
    // Openings carry no handles across their wall.
    const int type = k_types[pick(piece->is_opening() ? 7 : 8)];
    m_log << "drag " << piece->id() << " by " << type;
    glm::vec3 finger = piece->position() + glm::vec3(nudge(0.4f), 0.5f);
    grab(piece, type, finger);
    for (int i = pick(3) + 1; i > 0; --i) {
      finger += glm::vec3(nudge(0.8f), between(-0.3f, 0.3f));
      furnishing_edit.change(finger);
    }
    finish(furnishing_edit);
  }

  // Two rooms side by side, one with a wall standing inside: the plan the
  // run starts from.
  void lay_out() {
    start_afresh();
    draw_square();
    draw_square({4, 0});
    draw({1, 1}, {2, 1});
    m_base = history().index();
    m_plans = {plan_bytes()};
  }

  const vault::UndoRedo& history() { return engine().undo_redo(); }
  // Where the history stands among the noted plans.
  std::size_t at() { return static_cast<std::size_t>(history().index() - m_base); }

  // Makes the gesture: it leaves at most one step, a step only when the
  // plan changed, and without one the plan and the redo steps as they were.
  // The plan after a step is noted in place of those the step left no redo
  // for.
  void make(int number, const std::function<void()>& gesture) {
    const std::size_t from = at();
    const std::size_t kept = history().size();
    m_log << "\n" << number << ": ";
    gesture();
    ASSERT_FALSE(vault.edit_is_open()) << m_log.str();
    const std::string bytes = plan_bytes();
    if (at() == from) {
      ASSERT_TRUE(bytes == m_plans[from])
          << "changed without a step" << difference(m_plans[from], bytes) << m_log.str();
      // No step, no loss: the redo steps are still there.
      ASSERT_EQ(history().size(), kept) << "redo steps dropped" << m_log.str();
      return;
    }
    ASSERT_EQ(at(), from + 1) << "more than one step" << m_log.str();
    ASSERT_FALSE(history().can_redo()) << m_log.str();
    ASSERT_FALSE(bytes == m_plans[from]) << "a step that changed nothing" << m_log.str();
    m_plans.resize(from + 1);
    m_plans.push_back(bytes);
    m_log << " (step " << from + 1 << ")";
  }

  // Each undo gives back the plan before its step, down to the first plan
  // of the run at the most.
  void undo(std::size_t steps) {
    for (; steps > 0 && at() > 0; --steps) {
      const std::size_t k = at();
      vault.undo(*catalogue);
      const std::string bytes = plan_bytes();
      ASSERT_TRUE(bytes == m_plans[k - 1])
          << "undo of step " << k << difference(m_plans[k - 1], bytes) << m_log.str();
      ASSERT_EQ(at(), k - 1);
    }
  }
  // Each redo gives back the plan after its step.
  void redo(std::size_t steps) {
    for (; steps > 0 && at() + 1 < m_plans.size(); --steps) {
      const std::size_t k = at() + 1;
      vault.redo(*catalogue);
      const std::string bytes = plan_bytes();
      ASSERT_TRUE(bytes == m_plans[k])
          << "redo of step " << k << difference(m_plans[k], bytes) << m_log.str();
      ASSERT_EQ(at(), k);
    }
  }
  void undo_and_redo_everything() {
    m_log << "\nundo and redo everything";
    undo(m_plans.size());
    if (HasFatalFailure()) return;
    redo(m_plans.size());
  }

  // The first lines in which the text forms of two saved plans differ.
  static std::string difference(const std::string& expected, const std::string& actual) {
    protocol::Plan a, b;
    a.ParsePartialFromString(expected);
    b.ParsePartialFromString(actual);
    std::istringstream left(a.DebugString()), right(b.DebugString());
    std::ostringstream out;
    std::string l, r;
    for (int line = 1, shown = 0; shown < 6; ++line) {
      const bool more_left = static_cast<bool>(std::getline(left, l));
      const bool more_right = static_cast<bool>(std::getline(right, r));
      if (!more_left && !more_right) break;
      if (!more_left) l.clear();
      if (!more_right) r.clear();
      if (l == r) continue;
      out << "\n  line " << line << ": expected \"" << l << "\", got \"" << r << "\"";
      ++shown;
    }
    return out.str();
  }

  bool m_cancels = true;
  testsupport::PlanDice m_dice;
  std::ostringstream m_log;
  // The plans of the run: the first, then the one after each step.
  std::vector<std::string> m_plans;
  int m_base = -1;  // the history's index at the first
};

// A positive count from the environment; the fallback when it is unset or
// not a plain number.
inline unsigned count_from_environment(const char* name, unsigned fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  return *end == '\0' && value > 0 && value < 100000000 ? static_cast<unsigned>(value) : fallback;
}

// The seeds of the randomised runs: the given ones, or as many as
// TESSARY_RANDOM_SEQUENCES says from TESSARY_RANDOM_FIRST_SEED on, for a
// wider search by hand.
inline auto random_seeds(unsigned first, unsigned count) {
  first = count_from_environment("TESSARY_RANDOM_FIRST_SEED", first);
  count = count_from_environment("TESSARY_RANDOM_SEQUENCES", count);
  return ::testing::Range(first, first + count);
}

// The number of edits of a randomised run: TESSARY_RANDOM_EDITS when set.
inline int random_edits(int fallback) {
  return static_cast<int>(
      count_from_environment("TESSARY_RANDOM_EDITS", static_cast<unsigned>(fallback)));
}

// The seed is the test's parameter.
class RandomGestureTest : public GestureHistoryTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  RandomGestureTest() : GestureHistoryTest(GetParam()) {}
};

}  // namespace editortest
