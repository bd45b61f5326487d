// What the editing operators leave in the undo history: a cancelled drag
// gives the plan back as the drag found it, the history untouched and nothing
// saved; an ended drag is one step, none when the plan model refused all of
// it; undoing and redoing give back the very plans the drags made, byte for
// byte.
#include <functional>
#include <random>
#include <sstream>

#include "Editor/Operators/FurnishingEditInterface.h"
#include "Editor/Operators/PointMoveInterface.h"
#include "Editor/Operators/RoomMoveInterface.h"
#include "Editor/Operators/WallMoveInterface.h"
#include "Engine/scene/Pickable.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/HRoom.h"
#include "OperatorFixture.h"

using namespace editortest;
using namespace vistra::scene;

namespace {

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
    project->saves = 0;
  }

  vault::HFurnishing* door = nullptr;
  vault::HFurnishing* shelf = nullptr;
  vault::HFurnishing* cube = nullptr;
  std::string first;
};

TEST_F(CancelledDragTest, GivesThePlanBackWithTheHistoryAsItWasAndSavesNothing) {
  // The piece as furnish() makes it afresh for each drag.
  auto piece_drag = [this](vault::HFurnishing* const& piece, int handle, glm::vec3 from,
                           glm::vec3 to) {
    return [this, &piece, handle, from, to]() -> UserOperator& {
      grab(piece, handle, from);
      furnishing_edit.change(to);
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
  const Drag drags[] = {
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
      {"cube moved", piece_drag(cube, k_pick_furnishing, {2, 1.5f, 0}, {3, 2.5f, 0})},
      {"cube turned", piece_drag(cube, k_pick_rotation_handle, {3, 1.5f, 0.5f}, {2.7f, 2.2f, 0.5f})},
      {"cube stretched", piece_drag(cube, k_pick_scale_x, {2.5f, 1.5f, 0.5f}, {3.1f, 1.5f, 0.5f})},
      {"shelf lifted", piece_drag(shelf, k_pick_move_handle, {3, 3, 2.2f}, {3, 3, 2.6f})},
      {"door along its wall", piece_drag(door, k_pick_furnishing, {2, 0, 1}, {3, 0.1f, 1})},
      {"door onto another wall", piece_drag(door, k_pick_furnishing, {2, 0, 1}, {3.9f, 2, 1})},
      {"door widened", piece_drag(door, k_pick_scale_x, {2.45f, 0, 1}, {2.8f, 0, 1})},
  };
  for (const Drag& drag : drags) {
    SCOPED_TRACE(drag.name);
    furnish();
    const std::string before = plan_bytes();
    const std::size_t steps = undo_steps();
    UserOperator& op = drag.run();
    ASSERT_NE(plan_bytes(), before) << "the drag moved nothing";
    op.cancel();
    EXPECT_EQ(plan_bytes(), before);
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_FALSE(vault.edit_is_open());
    EXPECT_EQ(project->saves, 0);
    // The history goes on from where it was: one undo takes back the cube's
    // move alone, the redo brings it again.
    vault.undo(*catalogue);
    EXPECT_EQ(plan_bytes(), first);
    vault.redo(*catalogue);
    EXPECT_EQ(plan_bytes(), before);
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
    grab(door, k_pick_furnishing, {2, 0, 1});
    furnishing_edit.change(c.to);
    furnishing_edit.end();
    EXPECT_TRUE(engine().openings().empty());
    const std::string after = plan_bytes();
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(project->saves, 1);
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

// Seeded runs of gestures as a user makes them: walls drawn, pieces and
// doors dropped, walls hidden and shown, and drags of walls, points, rooms,
// pieces and doors, any of which may have refused steps and a third of
// which are cancelled. Every gesture leaves at most one step, and none
// leaves the plan changed without one; undoing everything then gives back
// each plan in turn down to the first, redoing everything each plan up to
// the last, byte for byte.
class RandomDragTest : public OperatorUndoTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  int pick(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }
  float between(float low, float high) {
    return low + (high - low) * static_cast<float>(pick(1001)) / 1000.0f;
  }
  // On a half-metre grid, for walls that meet.
  float grid(float low, float high) {
    return low + 0.5f * static_cast<float>(pick(static_cast<int>((high - low) * 2.0f) + 1));
  }
  glm::vec2 nudge(float reach) { return {between(-reach, reach), between(-reach, reach)}; }
  template <class T>
  T* any(const std::vector<T*>& all) {
    return all.empty() ? nullptr : all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))];
  }
  std::vector<vault::HWall*> walls() {
    std::vector<vault::HWall*> all;
    for (const auto& w : engine().walls()) all.push_back(w.get());
    return all;
  }
  std::vector<vault::HFurnishing*> pieces() {
    std::vector<vault::HFurnishing*> all;
    for (const auto& f : engine().furnishings()) all.push_back(f.get());
    for (vault::HOpening* o : engine().openings()) all.push_back(o);
    return all;
  }
  static std::string ends(const vault::HWall& wall) {
    std::ostringstream out;
    out << wall.front_position().x << "," << wall.front_position().y << " to "
        << wall.back_position().x << "," << wall.back_position().y;
    return out.str();
  }
  void finish(UserOperator& op) {
    if (pick(3) == 0) {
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
  void drop(bool door) {
    if (door) {
      vault::HWall* wall = any(walls());
      if (!wall || wall->length() < 1.0f) return;
      const glm::vec2 at = (wall->front_position() + wall->back_position()) / 2.0f;
      m_log << "drop a door on " << wall->id();
      vault::HOpening* opening = vault.add_opening(record(kDoorId), at, wall, glm::vec3(1.0f));
      if (!opening) return;
      furnishing_edit.begin({at, 0}, opening);
      furnishing_edit.change({at + nudge(0.3f), 1});
      finish(furnishing_edit);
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
  void hide_or_show() {
    vault::HWall* wall = any(walls());
    if (!wall) return;
    m_log << "hide or show " << wall->id();
    vault.toggle_wall_visibility(wall);
  }
  void drag_wall() {
    vault::HWall* wall = any(walls());
    if (!wall) return;
    m_log << "drag " << wall->id() << " " << ends(*wall);
    drive(wall_move, wall, (wall->front_position() + wall->back_position()) / 2.0f);
  }
  void drag_point() {
    vault::HWall* wall = any(walls());
    if (!wall) return;
    vault::HPoint* point = pick(2) ? wall->front_point().get() : wall->back_point().get();
    m_log << "drag " << point->id() << " of " << wall->id() << " " << ends(*wall);
    if (!point_move.accepts(hit(point, k_pick_point), wall)) return;
    drive(point_move, point, point->position());
  }
  void drag_room() {
    std::vector<vault::HRoom*> rooms;
    for (const auto& r : engine().rooms()) rooms.push_back(r.get());
    vault::HRoom* room = any(rooms);
    if (!room) return;
    m_log << "drag " << room->id();
    drive(room_move, room, room->centroid());
  }
  void drag_piece() {
    vault::HFurnishing* piece = any(pieces());
    if (!piece) return;
    static constexpr int k_types[] = {k_pick_furnishing,  k_pick_rotation_handle, k_pick_scale_x,
                                      k_pick_scale_z,     k_pick_scale_minus_x,   k_pick_scale_minus_z,
                                      k_pick_move_handle, k_pick_scale_y};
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

  std::mt19937 m_random{GetParam()};
  std::ostringstream m_log;
};

TEST_P(RandomDragTest, UndoingAndRedoingEverythingGivesBackEveryPlan) {
  start_afresh();
  // Two rooms side by side, one with a wall standing inside.
  draw_square();
  draw_square({4, 0});
  draw({1, 1}, {2, 1});
  std::vector<std::string> plans{plan_bytes()};
  for (int gesture = 0; gesture < 40; ++gesture) {
    const std::size_t steps = undo_steps();
    m_log << "\n" << gesture << ": ";
    switch (pick(10)) {
      case 0: case 1: draw_wall(); break;
      case 2: drop(pick(2) == 0); break;
      case 3: hide_or_show(); break;
      case 4: drag_wall(); break;
      case 5: drag_point(); break;
      case 6: drag_room(); break;
      default: drag_piece(); break;
    }
    ASSERT_FALSE(vault.edit_is_open()) << m_log.str();
    if (undo_steps() == steps) {
      ASSERT_TRUE(plan_bytes() == plans.back()) << "changed without a step" << m_log.str();
    } else {
      ASSERT_EQ(undo_steps(), steps + 1) << "more than one step" << m_log.str();
      plans.push_back(plan_bytes());
      m_log << " (step " << plans.size() - 1 << ")";
    }
  }
  for (std::size_t k = plans.size() - 1; k > 0; --k) {
    vault.undo(*catalogue);
    ASSERT_TRUE(plan_bytes() == plans[k - 1]) << "undo of step " << k << m_log.str();
  }
  for (std::size_t k = 1; k < plans.size(); ++k) {
    vault.redo(*catalogue);
    ASSERT_TRUE(plan_bytes() == plans[k]) << "redo of step " << k << m_log.str();
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomDragTest, ::testing::Range(1u, 17u));
