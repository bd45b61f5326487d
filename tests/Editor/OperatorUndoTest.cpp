// What the editing operators leave in the undo history: a cancelled drag
// gives the plan back as the drag found it, the history untouched and nothing
// saved; an ended drag is one step, none when the plan model refused all of
// it; undoing and redoing give back the very plans the drags made, byte for
// byte.
#include <functional>

#include "GestureFixture.h"
#include "Model/History/UndoRedoButtons.h"
#include "support/FakeUndoButton.h"

using namespace editortest;
using namespace vistra::scene;

namespace {

// A drag of an existing object, begun and moved; the test ends or cancels it.
struct Drag {
  const char* name;
  std::function<UserOperator&()> run;
};

}  // namespace

// The square room with a door in its south wall, a cube on its floor and a
// shelf hanging inside; the cube was last moved, so that an undo that went
// further than one step would show.
class CancelledDragTest : public OperatorUndoTest {
 protected:
  void furnish() {
    start_afresh();
    draw_square();
    door = add_door({2, 0}, wall_between({0, 0}, {4, 0}));
    shelf = add(kShelfId, {3, 3, 1.2f});
    cube = add(kCubeId, {1.5f, 1.5f, 0});
    first = plan_bytes();
    grab(cube, k_pick_furnishing, {1.5f, 1.5f, 0});
    furnishing_edit.change({2, 1.5f, 0});
    furnishing_edit.end();
    moved = plan_bytes();
    project->saves = 0;
  }
  // The cube's move undone; the cube is made again by it.
  void undo_the_move() {
    const std::string id = cube->id();
    vault.undo(*catalogue);
    ASSERT_TRUE(plan_bytes() == first);
    cube = nullptr;
    for (const auto& piece : engine().furnishings())
      if (piece->id() == id) cube = piece.get();
    ASSERT_NE(cube, nullptr);
  }

  // The drags of every operator that move something, each begun and moved;
  // the test ends or cancels them. Pieces are grabbed where they stand at
  // the time: in x and y from their place, in height from the floor.
  std::vector<Drag> drags() {
    auto piece_drag = [this](vault::HFurnishing* const& piece, int handle, glm::vec3 from,
                             glm::vec3 to) {
      return [this, &piece, handle, from, to]() -> UserOperator& {
        const glm::vec3 at(piece->plan_position(), 0.0f);
        grab(piece, handle, at + from);
        furnishing_edit.change(at + to);
        return furnishing_edit;
      };
    };
    // The north-east corner, by the east wall.
    auto corner_drag = [this](std::vector<glm::vec2> to) {
      return [this, to]() -> UserOperator& {
        vault::HPoint* corner = engine().point_at({4, 4});
        EXPECT_TRUE(point_move.accepts(hit(corner, k_pick_point), wall_between({4, 0}, {4, 4})));
        point_move.begin({4, 4, 0}, corner);
        for (const glm::vec2& p : to) point_move.change({p, 0});
        return point_move;
      };
    };
    return {
        {"wall stretching its neighbours",
         [this]() -> UserOperator& {
           wall_move.begin({4, 2, 0}, wall_between({4, 0}, {4, 4}));
           wall_move.change({4.5f, 2, 0});
           wall_move.change({5, 2, 0});
           return wall_move;
         }},
        {"wall past a refused step",
         [this]() -> UserOperator& {
           wall_move.begin({2, 4, 0}, wall_between({0, 4}, {4, 4}));
           wall_move.change({2, 3, 0});
           wall_move.change({2, 0.1f, 0});  // too thin a room: refused
           wall_move.change({2, 2.5f, 0});
           return wall_move;
         }},
        {"corner outwards", corner_drag({{4.5f, 4.5f}, {5.5f, 5}})},
        {"corner across the room", corner_drag({{-1, 2}})},
        {"room with what is in it",
         [this]() -> UserOperator& {
           vault::HRoom* room = engine().rooms().front().get();
           EXPECT_TRUE(room_move.accepts(hit(room, k_pick_room), room));
           room_move.begin({2, 2, 0}, room);
           room_move.change({3, 2, 0});
           room_move.change({4.5f, 3, 0});
           return room_move;
         }},
        {"cube moved", piece_drag(cube, k_pick_furnishing, {0, 0, 0}, {1, 1, 0})},
        {"cube turned", piece_drag(cube, k_pick_rotation_handle, {1, 0, 0.5f}, {0.7f, 0.7f, 0.5f})},
        {"cube stretched", piece_drag(cube, k_pick_scale_x, {0.5f, 0, 0.5f}, {1.1f, 0, 0.5f})},
        {"shelf lifted", piece_drag(shelf, k_pick_move_handle, {0, 0, 2.2f}, {0, 0, 2.6f})},
        {"door along its wall", piece_drag(door, k_pick_furnishing, {0, 0, 1}, {1, 0.1f, 1})},
        {"door onto another wall", piece_drag(door, k_pick_furnishing, {0, 0, 1}, {1.9f, 2, 1})},
        {"door widened", piece_drag(door, k_pick_scale_x, {0.45f, 0, 1}, {0.8f, 0, 1})},
    };
  }

  vault::HFurnishing* door = nullptr;
  vault::HFurnishing* shelf = nullptr;
  vault::HFurnishing* cube = nullptr;
  std::string first, moved;
};

TEST_F(CancelledDragTest, GivesThePlanBackWithTheHistoryAsItWasAndSavesNothing) {
  for (const Drag& drag : drags()) {
    SCOPED_TRACE(drag.name);
    furnish();
    const std::size_t steps = undo_steps();
    UserOperator& op = drag.run();
    ASSERT_NE(plan_bytes(), moved) << "the drag moved nothing";
    op.cancel();
    EXPECT_EQ(plan_bytes(), moved);
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_FALSE(vault.edit_is_open());
    EXPECT_EQ(project->saves, 0);
    // The history goes on from where it was: one undo takes back the cube's
    // move alone, the redo brings it again.
    vault.undo(*catalogue);
    EXPECT_EQ(plan_bytes(), first);
    vault.redo(*catalogue);
    EXPECT_EQ(plan_bytes(), moved);
  }
}

// Cancelled after an undo, a drag leaves the undone step to redo, and the
// buttons say so.
TEST_F(CancelledDragTest, LeavesWhatWasUndoneToRedo) {
  auto undo_button = std::make_shared<testsupport::FakeUndoButton>();
  auto redo_button = std::make_shared<testsupport::FakeUndoButton>();
  for (const Drag& drag : drags()) {
    SCOPED_TRACE(drag.name);
    furnish();
    vault.set_undo_redo_buttons(make_undo_redo_buttons(undo_button, redo_button));
    undo_the_move();
    UserOperator& op = drag.run();
    ASSERT_NE(plan_bytes(), first) << "the drag moved nothing";
    op.cancel();
    EXPECT_TRUE(plan_bytes() == first);
    EXPECT_TRUE(undo_button->enabled);
    EXPECT_TRUE(redo_button->enabled);
    vault.redo(*catalogue);
    EXPECT_TRUE(plan_bytes() == moved);
    EXPECT_FALSE(redo_button->enabled);
  }
}

TEST_F(CancelledDragTest, KeepsTheFurnishingItPutBack) {
  furnish();
  grab(cube, k_pick_furnishing, {2, 1.5f, 0});
  furnishing_edit.change({3, 2.5f, 0});
  furnishing_edit.cancel();
  ASSERT_EQ(engine().furnishings().size(), 2u);
  EXPECT_EQ(engine().furnishings().back().get(), cube);
  EXPECT_EQ(cube->position(), glm::vec3(2, 1.5f, 0));
}

TEST_F(OperatorUndoTest, FurnishingDragTheModelRefusedLeavesNoStepAndNoSave) {
  struct Case {
    const char* name;
    std::function<vault::HFurnishing*()> place;
    int handle;
    glm::vec3 from;
    std::vector<glm::vec3> to;
  };
  auto door_on_a_wall = [this] {
    draw({10, 0}, {14, 0});
    return add_door({12, 0}, wall_between({10, 0}, {14, 0}));
  };
  auto cube_on_the_floor = [this] { return add(kCubeId, {0, 0, 0}); };
  const Case cases[] = {
      {"door past its wall's end", door_on_a_wall, k_pick_furnishing, {12, 0, 1},
       {{15, 0, 1}, {16, 0.5f, 1}}},
      {"floor piece by its lift handle", cube_on_the_floor, k_pick_move_handle, {0, 0, 1},
       {{0, 0, 1.5f}}},
      {"door by its rotation handle", door_on_a_wall, k_pick_rotation_handle, {12.5f, 0, 1},
       {{12, 0.5f, 1}}},
      {"piece scaled below the smallest size", cube_on_the_floor, k_pick_scale_x,
       {0.5f, 0, 0.5f}, {{-0.5f, 0, 0.5f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_afresh();
    vault::HFurnishing* piece = c.place();
    const std::string redone = leave_a_step_to_redo();
    project->saves = 0;
    const float angle = piece->angle();
    const std::size_t steps = undo_steps();
    const std::string bytes = plan_bytes();
    grab(piece, c.handle, c.from);
    for (const glm::vec3& p : c.to) furnishing_edit.change(p);
    furnishing_edit.end();
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_EQ(plan_bytes(), bytes);
    EXPECT_EQ(piece->angle(), angle) << "a door does not turn";
    EXPECT_FALSE(vault.edit_is_open());
    EXPECT_EQ(project->saves, 0);
    vault.redo(*catalogue);
    EXPECT_TRUE(plan_bytes() == redone) << "the undone step is lost";
  }
}

TEST_F(OperatorUndoTest, DoorOfAHiddenWallDraggedIsOneStep) {
  // Hidden with its wall, the door is removed as the drag ends: in the
  // drag's one step.
  struct Case {
    const char* name;
    bool square;  // else a lone wall
    glm::vec3 to;
  };
  const Case cases[] = {{"no visible wall to go to", false, {3, 0.5f, 1}},
                        {"moved onto a visible wall first", true, {0.2f, 2, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_afresh();
    if (c.square)
      draw_square();
    else
      draw({0, 0}, {4, 0});
    vault::HWall* south = wall_between({0, 0}, {4, 0});
    vault::HOpening* door = add_door({2, 0}, south);
    vault.toggle_wall_visibility(south);
    ASSERT_FALSE(door->is_visible());
    const std::string before = plan_bytes();
    const std::size_t steps = undo_steps();
    const int saves = project->saves;
    grab(door, k_pick_furnishing, {2, 0, 1});
    furnishing_edit.change(c.to);
    furnishing_edit.end();
    EXPECT_TRUE(engine().openings().empty());
    const std::string after = plan_bytes();
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(project->saves, saves + 1);
    vault.undo(*catalogue);
    EXPECT_EQ(plan_bytes(), before);
    vault.redo(*catalogue);
    EXPECT_EQ(plan_bytes(), after);
  }
}

// A door stands where it was dropped, to the bit, through undo and redo
// and through the plan saved and opened again: its stored position comes
// back, not the point of its wall's axis at its offset computed again (a
// rounding step away on a slanting wall, and pushed back into the wall
// when it stands flush with the wall's end). The steps are restored in
// place, with nothing rebuilt whole.
TEST_F(OperatorUndoTest, DoorsComeBackWhereTheyWereDroppedToTheBit) {
  struct Case {
    const char* name;
    glm::vec2 front, back;
    float along;      // where the drop ends: that share of the wall from its front,
    glm::vec2 aside;  // and this far beside it
  };
  const Case cases[] = {
      {"a fifth along a slanting wall", {1, 1}, {4, 3}, 0.2f, {-0.05f, 0.05f}},
      {"flush with its wall's end", {0, 0}, {4, 0}, 0.887515f, {0, 0.01f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_afresh();
    draw(c.front, c.back);
    std::vector<std::string> plans{plan_bytes()};
    vault::HWall* wall = wall_between(c.front, c.back);
    ASSERT_NE(wall, nullptr);
    const glm::vec2 direction = c.back - c.front;
    const glm::vec2 middle = (c.front + c.back) / 2.0f;
    vault::HOpening* door = vault.add_opening(record(kDoorId), middle, wall, glm::vec3(1.0f));
    ASSERT_NE(door, nullptr);
    furnishing_edit.begin({middle, 0}, door);
    furnishing_edit.change({c.front + c.along * direction + c.aside, 0});
    furnishing_edit.end();
    plans.push_back(plan_bytes());
    // A wall drawn on from its end: the wall of the door is laid again.
    draw(c.back, c.back + glm::vec2(-direction.y, direction.x) * 0.5f);
    plans.push_back(plan_bytes());

    const std::size_t rebuilt = engine().step_counts().whole;
    for (std::size_t k = plans.size() - 1; k > 0; --k) {
      vault.undo(*catalogue);
      EXPECT_TRUE(plan_bytes() == plans[k - 1]) << "undo of step " << k;
    }
    for (std::size_t k = 1; k < plans.size(); ++k) {
      vault.redo(*catalogue);
      EXPECT_TRUE(plan_bytes() == plans[k]) << "redo of step " << k;
    }
    EXPECT_EQ(engine().step_counts().whole, rebuilt);

    protocol::Plan saved;
    vault.save(saved);
    vault.load(saved, *catalogue);
    EXPECT_TRUE(plan_bytes() == plans.back()) << "opened again";
  }
}

// A room moved so that its wall with a door comes to lie along a free wall
// shorter than the door, over the door's place: that stretch is the free
// wall's, too short to hold the door, and the door goes with the move
// rather than stay on it. Undo and redo give back the plans before and
// after the move, byte for byte.
TEST_F(OperatorUndoTest, RoomMovedWhereItsDoorsWallIsTooShortIsUndoneAndRedoneExactly) {
  start_afresh();
  draw_square();
  draw({1.7f, 6}, {2.4f, 6});
  add_door({2, 4}, wall_between({0, 4}, {4, 4}));
  const std::string before = plan_bytes();
  vault::HRoom* room = engine().rooms().front().get();
  const glm::vec2 from = room->centroid();
  ASSERT_TRUE(room_move.accepts(hit(room, k_pick_room), room));
  room_move.begin({from, 0}, room);
  room_move.change({from + glm::vec2(0, 2), 0});
  room_move.end();
  ASSERT_NE(wall_between({0, 6}, {1.7f, 6}), nullptr) << "not moved";
  for (const vault::HOpening* opening : engine().openings())
    EXPECT_GT(opening->wall()->length(), opening->width()) << opening->id();
  const std::string moved = plan_bytes();
  vault.undo(*catalogue);
  EXPECT_TRUE(plan_bytes() == before);
  vault.redo(*catalogue);
  EXPECT_TRUE(plan_bytes() == moved);
}

TEST_F(OperatorUndoTest, PointDropTheModelRefusedOrWhereItBeganChangesNothing) {
  // Two rooms side by side; the first one's bottom wall is cut in two at
  // x = 2, a pair that settling a point there would merge again. A door
  // stands in the second one's slanted wall, where a refit puts it back on
  // the wall's axis by a rounding step.
  struct Case {
    const char* name;
    glm::vec2 point;
    glm::vec2 wall_end;  // the picked wall runs from the point to here
    std::vector<glm::vec2> to;
    bool refits;  // the door's wall moved on the way: rebuilt as it was
  };
  const Case cases[] = {
      {"onto its own wall's other end", {4, 0}, {2, 0}, {{2, 0}}, false},
      {"along its wall, then onto the other end", {4, 0}, {2, 0}, {{3.5f, 0}, {3, 0}, {2, 0}},
       false},
      {"onto the other end of a cut wall", {0, 0}, {2, 0}, {{2, 0}}, false},
      {"out and back to where it began", {0, 0}, {2, 0}, {{-0.5f, -0.5f}, {0, 0}}, false},
      {"onto the other end of the slanted wall", {8, 0}, {7, 4}, {{7.5f, 2}, {7, 4}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_afresh();
    draw_square();
    draw({4, 0}, {8, 0});
    draw({8, 0}, {7, 4});
    draw({7, 4}, {4, 4});
    vault.split_wall(wall_between({0, 0}, {4, 0}));
    add_door({7.8f, 0.8f}, wall_between({8, 0}, {7, 4}));
    const std::string redone = leave_a_step_to_redo();
    project->saves = 0;
    bar->calls.clear();
    const std::string before = plan_bytes();
    const std::size_t steps = undo_steps();
    vault::HWall* picked = wall_between(c.point, c.wall_end);
    ASSERT_NE(picked, nullptr);
    vault::HPoint* point = engine().point_at(c.point);
    ASSERT_TRUE(point_move.accepts(hit(point, k_pick_point), picked));
    point_move.begin({c.point, 0}, point);
    for (const glm::vec2& p : c.to) point_move.change({p, 0});
    point_move.end();
    EXPECT_TRUE(plan_bytes() == before);
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_FALSE(vault.edit_is_open());
    EXPECT_EQ(project->saves, 0);
    if (!c.refits) {
      EXPECT_EQ(wall_between(c.point, c.wall_end), picked) << "the picked wall is kept";
      EXPECT_EQ(bar->calls, (std::vector<std::string>{"fadeIn", "update", "fadeOut"}));
    }
    vault.redo(*catalogue);
    EXPECT_TRUE(plan_bytes() == redone) << "the undone step is lost";
  }
}

// Seeded runs of gestures as a user makes them: walls drawn, pieces and
// doors dropped, walls hidden and shown, and drags of walls, points, rooms,
// pieces and doors, any of which may have refused steps and a third of
// which are cancelled, with a few steps undone now and then. Every gesture
// leaves at most one step, and none leaves the plan changed without one or
// drops a step left to redo; undoing everything then gives back
// each plan in turn down to the first, redoing everything each plan up to
// the last, byte for byte.
class RandomDragTest : public RandomGestureTest {};

TEST_P(RandomDragTest, UndoingAndRedoingEverythingGivesBackEveryPlan) {
  lay_out();
  for (int gesture = 0, gestures = random_edits(40); gesture < gestures; ++gesture) {
    if (pick(6) == 0) {
      // Now and then a few steps back: a gesture that records nothing
      // leaves them to redo, the next step drops them.
      const int back = pick(3) + 1;
      m_log << "\nundo " << back;
      undo(static_cast<std::size_t>(back));
      if (HasFatalFailure()) return;
    }
    make(gesture, [this] {
      switch (pick(10)) {
        case 0: case 1: draw_wall(); break;
        case 2: drop(pick(2) == 0); break;
        case 3: hide_or_show(); break;
        case 4: drag_wall(); break;
        case 5: drag_point(); break;
        case 6: drag_room(); break;
        default: drag_piece(); break;
      }
    });
    if (HasFatalFailure()) return;
  }
  undo_and_redo_everything();
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomDragTest, random_seeds(1, 16));
