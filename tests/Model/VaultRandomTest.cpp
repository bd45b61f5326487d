#include <gtest/gtest.h>

#include <random>

#include "Model/History/UndoRedo.h"
#include "Model/Tools/WallCreation.h"
#include "VaultFixture.h"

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
  int pick(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }
  glm::vec2 grid() {
    return {2.0f * static_cast<float>(pick(5)), 2.0f * static_cast<float>(pick(5))};
  }
  vault::HWall* some_wall() {
    const auto& walls = engine().walls();
    return walls.empty()
               ? nullptr
               : walls[static_cast<std::size_t>(pick(static_cast<int>(walls.size())))].get();
  }
  vault::HFurnishing* some_furnishing() {
    std::vector<vault::HFurnishing*> all;
    for (const auto& f : engine().furnishings()) all.push_back(f.get());
    for (vault::HOpening* o : engine().openings()) all.push_back(o);
    return all.empty() ? nullptr
                       : all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))];
  }

  std::mt19937 m_random{GetParam()};
  std::unique_ptr<vault::WallCreation> m_creation = vault.create_wall_creation();
};

TEST_P(VaultRandomEdits, UndoAllGivesTheEmptyPlanAndRedoAllTheLastOne) {
  engine().set_undo_step_limit(1000);  // every edit of the run is kept
  const std::string empty = saved_bytes(vault);
  for (int step = 0; step < 300; ++step) {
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
        vault.undo(*catalogue);
        break;
      default:
        vault.redo(*catalogue);
        break;
    }
    ASSERT_EQ(modeltest::plan_faults(engine(), false), "") << "step " << step;
  }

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
