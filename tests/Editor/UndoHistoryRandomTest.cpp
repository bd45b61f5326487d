// The undo history's promise over seeded runs of completed edits of every
// kind the editor makes: walls drawn with the operator and with the tool;
// walls, points and rooms dragged; furnishings, doors and windows dropped,
// moved, turned, scaled and lifted; walls split, removed, hidden and shown
// and made wider or thinner; furnishings, openings and rooms removed. Each
// edit is one step, none when it changed nothing; undoing step by step gives
// back, in reverse order, the plan before each step, and redoing step by
// step the plan after each, byte for byte.
//
// By default it runs a few dozen seeds, quickly. For a wider search by hand:
//   TESSARY_RANDOM_SEQUENCES  how many seeded runs (one test each)
//   TESSARY_RANDOM_FIRST_SEED the seed of the first run, the next ones after it
//   TESSARY_RANDOM_EDITS      edits in every run (else 30 to 40, by the seed)
// e.g. TESSARY_RANDOM_SEQUENCES=500 TESSARY_RANDOM_FIRST_SEED=1001
// TESSARY_RANDOM_EDITS=40 test_editor --gtest_filter='Seeds/UndoHistoryRandom*'
// (RandomDragTest reads the same three).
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
  const int spread = 30 + pick(11);
  const int edits = random_edits(spread);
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

INSTANTIATE_TEST_SUITE_P(Seeds, UndoHistoryRandomTest, random_seeds(1, 40));
// A run that found an opening moved by a rounding step when a step was
// undone.
INSTANTIATE_TEST_SUITE_P(Found, UndoHistoryRandomTest, ::testing::Values(872u));

namespace {

// Short runs from an empty plan, edit by edit, each held to the same promise:
// doors on walls whose ends move, split and hide around them.
class FoundUndoRunTest : public GestureHistoryTest {
 protected:
  FoundUndoRunTest() {
    start_afresh();
    m_base = history().index();
    m_plans = {plan_bytes()};
  }

  // The wall nearest the spot, hidden or not.
  vault::HWall* wall_at(glm::vec2 p) {
    vault::HWall* nearest = nullptr;
    float best = 0.0f;
    for (vault::HWall* wall : walls()) {
      const glm::vec2 a = wall->front_position(), d = wall->back_position() - a;
      const float t = glm::clamp(glm::dot(p - a, d) / glm::dot(d, d), 0.0f, 1.0f);
      const float distance = glm::distance(p, a + d * t);
      if (!nearest || distance < best) {
        nearest = wall;
        best = distance;
      }
    }
    return nearest;
  }
  void operator_wall(glm::vec2 a, glm::vec2 b) {
    make(step++, [&] { draw(a, b); });
  }
  void tool_wall(glm::vec2 a, glm::vec2 b) {
    make(step++, [&] {
      const auto tool = vault.create_wall_creation();
      tool->begin(a);
      tool->change((a + b) / 2.0f);
      tool->change(b);
      tool->end();
    });
  }
  // A door dropped on the wall at p, the given share of its length from its
  // front end; its id. Edits rebuild openings: they are found by id.
  std::string door_on(glm::vec2 p, float share) {
    std::string id;
    make(step++, [&] {
      vault::HWall* wall = wall_at(p);
      ASSERT_NE(wall, nullptr);
      vault::HOpening* door =
          add_door(glm::mix(wall->front_position(), wall->back_position(), share), wall);
      ASSERT_NE(door, nullptr);
      id = door->id();
    });
    return id;
  }
  vault::HOpening* opening(const std::string& id) {
    for (vault::HOpening* o : engine().openings())
      if (o->id() == id) return o;
    return nullptr;
  }
  // The front end of the wall at p dragged to the spot.
  void drag_front_end(glm::vec2 p, glm::vec2 to) {
    make(step++, [&] {
      vault::HWall* wall = wall_at(p);
      ASSERT_NE(wall, nullptr);
      vault::HPoint* point = wall->front_point().get();
      ASSERT_TRUE(point_move.accepts(hit(point, k_pick_point), wall));
      point_move.begin({point->position(), 0}, point);
      point_move.change({to, 0});
      point_move.end();
    });
  }
  void drag_by(const std::string& id, glm::vec2 by) {
    make(step++, [&] {
      vault::HOpening* piece = opening(id);
      ASSERT_NE(piece, nullptr);
      const glm::vec3 finger = piece->position();
      grab(piece, k_pick_furnishing, finger);
      furnishing_edit.change(finger + glm::vec3(by, 0));
      furnishing_edit.end();
    });
  }
  void split_at(glm::vec2 p) {
    make(step++, [&] { vault.split_wall(wall_at(p)); });
  }
  void hide_at(glm::vec2 p) {
    make(step++, [&] { vault.toggle_wall_visibility(wall_at(p)); });
  }

  int step = 0;
};

// A door dragged after a point of its walls was dragged: redone, it stands
// where the drag left it.
TEST_F(FoundUndoRunTest, DoorDraggedAfterAPointMoveIsRedoneWhereItWasLeft) {
  operator_wall({6, 1}, {1, 2.5f});
  tool_wall({1, 2.5f}, {-2, 2.5f});
  const std::string door = door_on({-0.5f, 2.5f}, 0.2f);
  operator_wall({1, 2.5f}, {1.5f, 2.5f});
  operator_wall({1, 1.5f}, {2, 1.5f});
  tool_wall({2.5f, 1.5f}, {1, 2.5f});
  drag_front_end({3.5f, 1.75f}, {0, 1.75f});
  drag_by(door, {0.75f, 0.25f});
  ASSERT_FALSE(HasFatalFailure());
  undo(1);
  ASSERT_FALSE(HasFatalFailure());
  redo(1);
}

// A door on a wall that was split and then hidden: undoing the hiding leaves
// the door where it stood.
TEST_F(FoundUndoRunTest, DoorOfASplitWallStaysWhenItsHidingIsUndone) {
  operator_wall({4.5f, 5}, {7, 5});
  door_on({6, 5}, 0.63f);
  operator_wall({5, 1.5f}, {7, 5});
  drag_front_end({6, 4.5f}, {5, 1.5f});
  split_at({6, 4.5f});
  hide_at({6.5f, 4.75f});
  ASSERT_FALSE(HasFatalFailure());
  undo(1);
}

}  // namespace
