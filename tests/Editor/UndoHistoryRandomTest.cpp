// The undo history's promise over seeded runs of completed edits of every
// kind the editor makes: walls drawn with the operator and with the tool;
// walls, points and rooms dragged; furnishings, doors and windows dropped,
// moved, turned, scaled and lifted; walls split, removed, hidden and shown
// and made wider or thinner; furnishings, openings and rooms removed. Each
// edit is one step, none when it changed nothing; undoing step by step gives
// back, in reverse order, the plan before each step, and redoing step by
// step the plan after each, byte for byte.
#include <cstdio>
#include <cstdlib>

#include "GestureFixture.h"
#include "Model/Tools/WallCreation.h"

using namespace editortest;

namespace {

class UndoHistoryRandomTest : public RandomGestureTest {
 protected:
  UndoHistoryRandomTest() { m_cancels = false; }

  // With the plan model's wall tool, unsnapped, as a tool of the vault
  // draws; a third of them aslant.
  void draw_wall_with_tool() {
    const glm::vec2 a(grid(0, 8), grid(0, 8));
    glm::vec2 b = a;
    if (pick(3) == 0) {
      b += glm::vec2(grid(-3, 3), grid(1, 3));
    } else {
      (pick(2) ? b.x : b.y) += (pick(2) ? 1.0f : -1.0f) * grid(1, 4);
    }
    m_log << "draw with the tool " << a.x << "," << a.y << " to " << b.x << "," << b.y;
    m_wall_tool->begin(a);
    m_wall_tool->change((a + b) / 2.0f);
    m_wall_tool->change(b);
    m_wall_tool->end();
  }
  void split() {
    on_a_wall("split", [this](vault::HWall& wall) { vault.split_wall(&wall); });
  }
  void remove_wall() {
    on_a_wall("remove", [this](vault::HWall& wall) { vault.remove_wall(&wall); });
  }
  void remove_piece() {
    vault::HFurnishing* piece = any(pieces());
    if (!piece) return;
    m_log << "remove " << piece->id();
    vault.remove_furnishing(piece);
  }
  void remove_room() {
    vault::HRoom* room = any(testsupport::rooms_of(engine()));
    if (!room) return;
    m_log << "remove " << room->id();
    vault.remove_room(room);
  }
  // The width slider: touched, moved through a few widths, let go. Widths
  // are kept to the centimetre, as the slider keeps them.
  void change_width() {
    on_a_wall("width of", [this](vault::HWall& wall) {
      vault.begin_edit(nullptr);
      for (int i = pick(3); i >= 0; --i) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(between(0.1f, 0.4f)));
        vault.set_wall_width(&wall, std::strtof(text, nullptr));
        m_log << " " << text;
      }
      vault.commit_or_cancel_edit();
    });
  }

  void edit() {
    switch (pick(17)) {
      case 0: draw_wall(); break;
      case 1: draw_wall_with_tool(); break;
      case 2: drop(false); break;
      case 3: drop_opening(pick(2) ? kDoorId : kWindowId); break;
      case 4: hide_or_show(); break;
      case 5: drag_wall(); break;
      case 6: case 7: drag_point(); break;
      case 8: drag_room(); break;
      case 9: case 10: drag_piece(); break;
      case 11: split(); break;
      case 12: remove_wall(); break;
      case 13: remove_piece(); break;
      case 14: change_width(); break;
      case 15: remove_room(); break;
      default: drop(true); break;
    }
  }

  std::unique_ptr<vault::WallCreation> m_wall_tool = vault.create_wall_creation();
};

}  // namespace

TEST_P(UndoHistoryRandomTest, EachUndoAndRedoGivesBackThePlanOfItsStep) {
  lay_out();
  const int edits = 30 + pick(11);
  for (int n = 0; n < edits;) {
    if (pick(8) == 0) {
      // Now and then a few steps back and some of them again; the next
      // edit drops the rest.
      const int back = pick(3) + 1, again = pick(back + 1);
      m_log << "\nundo " << back << ", redo " << again;
      undo(static_cast<std::size_t>(back));
      if (HasFatalFailure()) return;
      redo(static_cast<std::size_t>(again));
      if (HasFatalFailure()) return;
    }
    if (pick(10) == 0) {
      // A room, wall by wall, for the room moves and removals to find.
      const glm::vec2 corner(grid(0, 8), grid(0, 8));
      const float side = grid(2, 4);
      const glm::vec2 loop[] = {corner, corner + glm::vec2(side, 0), corner + glm::vec2(side),
                                corner + glm::vec2(0, side), corner};
      for (int k = 0; k < 4 && n < edits; ++k) {
        make(n++, [&] {
          m_log << "room wall " << loop[k].x << "," << loop[k].y;
          draw(loop[k], loop[k + 1]);
        });
        if (HasFatalFailure()) return;
      }
      continue;
    }
    make(n++, [this] { edit(); });
    if (HasFatalFailure()) return;
  }
  undo_and_redo_everything();
}

INSTANTIATE_TEST_SUITE_P(Seeds, UndoHistoryRandomTest, ::testing::Range(1u, 41u));
// A run that found an opening moved by a rounding step when a step was
// undone.
INSTANTIATE_TEST_SUITE_P(Found, UndoHistoryRandomTest, ::testing::Values(872u));
