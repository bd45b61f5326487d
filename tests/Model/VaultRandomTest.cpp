#include <gtest/gtest.h>

#include <algorithm>

#include "Model/History/UndoRedo.h"
#include "Model/Tools/WallCreation.h"
#include "VaultFixture.h"
#include "support/PlanDice.h"

using modeltest::kDoorId;
using modeltest::kTableId;
using modeltest::kWindowId;
using modeltest::saved_bytes;
using vault::UndoRedo;

namespace {

// A seeded run of a few hundred edits through the vault as the editor makes
// them (walls drawn, split, removed, hidden and thickened; furnishings and
// openings added, moved and removed; rooms removed; taps that change
// nothing), with undos and redos among them. The plan graph stays sound;
// undoing everything gives the empty plan, redoing everything the last
// recorded plan.
class VaultRandomEdits : public modeltest::VaultTest,
                         public ::testing::WithParamInterface<std::uint32_t> {
 protected:
  int pick(int n) { return m_dice.pick(n); }
  glm::vec2 grid() {
    return {2.0f * static_cast<float>(pick(5)), 2.0f * static_cast<float>(pick(5))};
  }
  vault::HWall* some_wall() { return m_dice.any(testsupport::walls_of(engine())); }
  vault::HFurnishing* some_furnishing() { return m_dice.any(testsupport::pieces_of(engine())); }

  // Undoes or redoes one step, if there is one, and holds the plan against
  // the step's snapshot loaded whole into a plan of its own: the same bytes,
  // the same ids in use, the same rooms on the same walls.
  void step(bool forward, int at) {
    const UndoRedo& history = engine().undo_redo();
    // An open edit is completed first, which may add a state.
    vault.commit_or_cancel_edit();
    const int before = history.index();
    const auto counts = engine().step_counts();
    if (forward)
      vault.redo(*catalogue);
    else
      vault.undo(*catalogue);
    if (history.index() == before) return;
    // A structure step sizes every room afresh, as a load does; a furnishing
    // step leaves the rooms as the edits left them.
    const bool structure = engine().step_counts().in_place != counts.in_place ||
                           engine().step_counts().whole != counts.whole;
    const UndoRedo::State& state =
        history.state(static_cast<std::size_t>(forward ? history.index() : before));
    const std::string snapshot = (forward ? state.after : state.before).plan->str();
    protocol::Plan message;
    ASSERT_TRUE(message.ParsePartialFromString(snapshot));
    vault::LandSurveyor reloaded;
    reloaded.load(message, *catalogue);
    const std::string where = (forward ? "redo at step " : "undo at step ") + std::to_string(at);
    ASSERT_EQ(saved_bytes(vault), snapshot) << where;
    // The furnishings are not the structure's: a step takes the listed ones
    // again, a load leaves out repeated ones.
    protocol::Plan walls_and_rooms = message;
    walls_and_rooms.clear_hfurnishings();
    protocol::Plan whole;
    reloaded.save(whole);
    whole.clear_hfurnishings();
    ASSERT_EQ(whole.SerializePartialAsString(), walls_and_rooms.SerializePartialAsString()) << where;
    for (const auto pool : {UniqueIDFactory::Pool::Room, UniqueIDFactory::Pool::Wall,
                            UniqueIDFactory::Pool::Point, UniqueIDFactory::Pool::Opening})
      ASSERT_EQ(engine().id_factory().used_numbers(pool), reloaded.id_factory().used_numbers(pool))
          << where << ", pool " << static_cast<int>(pool);
    ASSERT_EQ(engine().points().size(), reloaded.points().size()) << where;
    ASSERT_EQ(engine().openings().size(), reloaded.openings().size()) << where;
    ASSERT_EQ(engine().room_count(), reloaded.room_count()) << where;
    for (std::size_t i = 0; i < reloaded.rooms().size(); ++i) {
      const vault::HRoom& mine = *engine().rooms()[i];
      const vault::HRoom& theirs = *reloaded.rooms()[i];
      EXPECT_EQ(mine.id(), theirs.id()) << where;
      EXPECT_EQ(mine.name(), theirs.name()) << where;
      if (structure) {
        EXPECT_EQ(mine.area(), theirs.area()) << where << ", " << mine.id();
      }
      EXPECT_EQ(mine.outline(), theirs.outline()) << where << ", " << mine.id();
      EXPECT_EQ(loop_ids(mine), loop_ids(theirs)) << where;
    }
    for (std::size_t i = 0; i < reloaded.walls().size(); ++i)
      EXPECT_EQ(room_ids(*engine().walls()[i]), room_ids(*reloaded.walls()[i])) << where;
  }
  static std::vector<std::string> loop_ids(const vault::HRoom& room) {
    std::vector<std::string> ids;
    for (const vault::HWall* wall : room.wall_loop()) ids.push_back(wall->id());
    return ids;
  }
  static std::vector<std::string> room_ids(const vault::HWall& wall) {
    std::vector<std::string> ids;
    for (const vault::HRoom* room : wall.room_set()) ids.push_back(room->id());
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  testsupport::PlanDice m_dice{GetParam()};
  std::unique_ptr<vault::WallCreation> m_creation = vault.create_wall_creation();
};

TEST_P(VaultRandomEdits, UndoAllGivesTheEmptyPlanAndRedoAllTheLastOne) {
  engine().set_undo_step_limit(1000);  // every edit of the run is kept
  const std::string empty = saved_bytes(vault);
  for (int step_number = 0; step_number < 300; ++step_number) {
    switch (pick(17)) {
      case 0:
      case 1:
      case 2: {
        const glm::vec2 a = grid();
        glm::vec2 b = a;
        (pick(2) ? b.x : b.y) += 2.0f * static_cast<float>(1 + pick(2));
        // With the vault's wall tool; now and then a tap that draws nothing.
        m_creation->begin(a);
        if (pick(6)) m_creation->change(b);
        m_creation->end();
        break;
      }
      case 3: {  // one draw per side; the draws in a fixed order
        const float side = 2.0f * static_cast<float>(1 + pick(2));
        const glm::vec2 origin = grid();
        draw_square(origin, side);
        break;
      }
      case 4:
        vault.split_wall(some_wall());
        break;
      case 5:
        vault.remove_wall(some_wall());
        break;
      case 6:
        vault.toggle_wall_visibility(some_wall());
        break;
      case 7: {
        const glm::vec2 at = grid() + glm::vec2(0.5f, 0.7f);
        vault::HFurnishing* f = vault.add_furnishing(record(kTableId), {at, 0}, 15.0f * pick(6));
        vault.commit_edit_with_ids({f->id()}, UndoRedo::kFurnishings);
        break;
      }
      case 8: {
        vault::HFurnishing* f = some_furnishing();
        if (!f) break;
        if (pick(2)) {
          vault.begin_edit(f);
          if (f->is_opening()) {
            auto* opening = static_cast<vault::HOpening*>(f);
            opening->place_on_wall(f->position() + glm::vec3(0.2f, 0.2f, 0), opening->wall());
          } else {
            f->set_position(f->position() + glm::vec3(0.3f, -0.2f, 0));
          }
          vault.commit_edit();
        } else {
          vault.remove_furnishing(f);
        }
        break;
      }
      case 9: {
        vault::HWall* wall = some_wall();
        if (!wall) break;
        vault::HOpening* opening = vault.add_opening(record(pick(2) ? kDoorId : kWindowId),
                                                     wall->midpoint(), wall, {1, 1, 1});
        if (opening) vault.commit_edit_with_ids({opening->id()}, UndoRedo::kFurnishings);
        break;
      }
      case 10:
        if (!engine().rooms().empty())
          vault.remove_room(
              room(static_cast<std::size_t>(pick(static_cast<int>(engine().room_count())))));
        break;
      case 11: {
        vault::HWall* wall = some_wall();
        if (!wall) break;
        vault.begin_edit(wall);
        vault.set_wall_width(wall, 0.1f * static_cast<float>(1 + pick(4)));
        vault.commit_or_cancel_edit();
        break;
      }
      case 12:  // a tap: begun, nothing follows
        vault.begin_edit(pick(2) ? nullptr : some_wall());
        break;
      case 13:
      case 14:
        step(false, step_number);
        break;
      default:
        step(true, step_number);
        break;
    }
    if (HasFatalFailure()) return;
    ASSERT_EQ(modeltest::plan_faults(engine(), false), "") << "step " << step_number;
  }

  // Every structure step but those back to the empty plan is applied in
  // place.
  EXPECT_GT(engine().step_counts().in_place, 0u);
  EXPECT_EQ(engine().step_counts().whole, 0u);
  while (vault.undo(*catalogue)) {
  }
  EXPECT_EQ(saved_bytes(vault), empty);
  EXPECT_TRUE(engine().walls().empty());
  UndoRedo::State last;
  ASSERT_TRUE(engine().undo_redo().last_state(last));
  while (vault.redo(*catalogue)) {
  }
  EXPECT_EQ(saved_bytes(vault), last.after.plan->str());
}

INSTANTIATE_TEST_SUITE_P(Seeds, VaultRandomEdits, ::testing::Values(7u, 1981u, 20240611u));

}  // namespace
