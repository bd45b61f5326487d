// The editing operators driven the way the presenter drives them: begin,
// change and end (or cancel) with plan points and the object under the
// finger, against a real plan model.
#include <cmath>
#include <glm/trigonometric.hpp>
#include <tuple>

#include "Editor/Operators/FurnishingEditInterface.h"
#include "Editor/Operators/PointMoveInterface.h"
#include "Editor/Operators/RoomMoveInterface.h"
#include "Editor/Operators/WallCreationInterface.h"
#include "Editor/Operators/WallMoveInterface.h"
#include "Engine/scene/Pickable.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/HRoom.h"
#include "OperatorFixture.h"
#include "Platform/foundation/Localization.h"
#include "Platform/ui/AlertController.h"
#include "Platform/ui/Window.h"

using namespace editortest;
using namespace vistra::scene;

// Calling change or end before begin each logs one warning and does nothing, while cancel before
// begin logs nothing; no wall is added and nothing is saved.
TEST_F(OperatorTest, CallsOutOfOrderOnlyWarn) {
  WallCreationInterface op(vault);
  wire(op);
  // Starts true, so the false checked below can only come from change's return value.
  bool changed = true;
  EXPECT_EQ(captured([&] {
              changed = op.change({1, 1, 0});
            }),
            "[WARNING] UserOperator::change called before begin\n");
  EXPECT_FALSE(changed);
  EXPECT_EQ(captured([&] { op.end(); }), "[WARNING] UserOperator::end called before begin\n");
  // Unlike change and end, cancel with no drag under way is silent.
  EXPECT_EQ(captured([&] { op.cancel(); }), "");
  EXPECT_EQ(project->saves, 0);
  EXPECT_TRUE(engine().walls().empty());
}

// Eight changes along x become a single wall from (0,0) to (4,0), with one undo step and one save,
// and the operator is inactive afterwards.
TEST_F(OperatorTest, OneDrawingDragIsOneWallOneUndoStepAndOneSave) {
  WallCreationInterface op(vault);
  wire(op);
  op.begin({0, 0, 0}, nullptr);
  // 0.5 is exact in binary floating point, so x takes 0.5, 1.0, … 4.0 exactly and the loop makes
  // eight changes, the last at 4.0.
  for (float x = 0.5f; x <= 4.0f; x += 0.5f) EXPECT_TRUE(op.change({x, 0, 0}));
  op.end();
  ASSERT_EQ(engine().walls().size(), 1u);
  EXPECT_NE(wall_between({0, 0}, {4, 0}), nullptr);
  EXPECT_EQ(undo_steps(), 1u);
  EXPECT_EQ(project->saves, 1);
  EXPECT_FALSE(op.active());
}

// Runs once with the wall magnet on and once with it off, each time on a cleared plan holding the
// wall (0,0)-(4,0).
TEST_F(OperatorTest, DrawingStartsOnTheSnappedPointOrExactlyUnderTheFinger) {
  for (const bool magnet : {true, false}) {
    SCOPED_TRACE(magnet);
    engine().clear_model();
    draw({0, 0}, {4, 0});
    MagnetSnapper::instance().set_wall_magnet_enabled(magnet);
    // The start is 0.03 right of and 0.02 above the first wall's end (4,0), close enough for the
    // magnet to put the new wall at (4,0)-(4,3); with the magnet off, the wall runs exactly
    // between these two points.
    const glm::vec2 start(4.03f, 0.02f), end(4.03f, 3.0f);
    draw(start, end);
    if (magnet)
      EXPECT_NE(wall_between({4, 0}, {4, 3}), nullptr);
    else
      EXPECT_NE(wall_between(start, end), nullptr);
  }
}

// One drag is cancelled. A second is begun and changed, then left open when the operator is
// destroyed at the closing brace. Neither may leave a wall, an open edit or a save.
TEST_F(OperatorTest, CancelledOrDestroyedDrawingLeavesNoWallAndNoOpenEdit) {
  {
    WallCreationInterface op(vault);
    wire(op);
    op.begin({0, 0, 0}, nullptr);
    op.change({3, 0, 0});
    op.cancel();
    op.begin({0, 1, 0}, nullptr);
    // No end or cancel follows, so only the destructor can close this edit.
    op.change({3, 1, 0});
  }
  EXPECT_TRUE(engine().walls().empty());
  EXPECT_FALSE(vault.edit_is_open());
  EXPECT_EQ(project->saves, 0);
}

// The operator accepts a hit on the selected wall's body or arrow. It refuses a hit on another
// wall, a room pick on the same wall, and any hit when nothing is selected.
TEST_F(OperatorTest, WallMoveTakesOnlyTheSelectedWallByBodyOrArrow) {
  draw_square();
  vault::HWall* bottom = wall_between({0, 0}, {4, 0});
  vault::HWall* left = wall_between({0, 0}, {0, 4});
  WallMoveInterface op(vault);
  EXPECT_TRUE(op.accepts(hit(bottom, k_pick_wall), bottom));
  EXPECT_TRUE(op.accepts(hit(bottom, k_pick_wall_arrow), bottom));
  EXPECT_FALSE(op.accepts(hit(left, k_pick_wall), bottom));
  EXPECT_FALSE(op.accepts(hit(bottom, k_pick_room), bottom));
  EXPECT_FALSE(op.accepts(hit(bottom, k_pick_wall), nullptr));
}

// Only the movement across the wall counts. Begun at (2,0) and ended at (2.6,-1), the bottom wall
// lands on y = -1 still spanning x from 0 to 4, so the 0.6 of drift along x is dropped.
TEST_F(OperatorTest, WallDragMovesAcrossTheWallAsOneStepAndSaves) {
  draw_square();
  // Taken after draw_square, so only the drag's own step and save are measured.
  const std::size_t steps = undo_steps();
  const int saves = project->saves;
  vault::HWall* bottom = wall_between({0, 0}, {4, 0});
  WallMoveInterface op(vault);
  wire(op);
  op.begin({2, 0, 0}, bottom);
  op.change({2.3f, -0.5f, 0});
  op.change({2.6f, -1.0f, 0});
  EXPECT_FLOAT_EQ(op.last_point().y, -1.0f);
  op.end();
  EXPECT_NE(wall_between({0, -1}, {4, -1}), nullptr);
  EXPECT_EQ(undo_steps(), steps + 1);
  EXPECT_EQ(project->saves, saves + 1);
  // A wall drag shows the bar and hides it again with no update in between, unlike a point drag.
  EXPECT_EQ(bar->calls, (std::vector<std::string>{"fadeIn", "fadeOut"}));
}

// A wall at 45 degrees is refused as a whole: it stays where it was, and the operator's last point
// stays at the point where the drag began.
TEST_F(OperatorTest, RefusedWallDragKeepsTheLastPoint) {
  draw({10, 10}, {12, 12});  // oblique: it cannot move
  vault::HWall* oblique = wall_between({10, 10}, {12, 12});
  WallMoveInterface op(vault);
  wire(op);
  op.begin({11, 11, 0}, oblique);
  // change still returns true here, so a refusal shows in last_point and not in the return value.
  EXPECT_TRUE(op.change({11.5f, 11, 0}));
  EXPECT_EQ(op.last_point(), glm::vec2(11, 11));
  op.end();
  EXPECT_NE(wall_between({10, 10}, {12, 12}), nullptr);
}

// Only an end point is accepted, and only while its wall is selected. The table also checks a hit
// on the wall body, a point hit with the room selected, and a point hit with no selection.
TEST_F(OperatorTest, PointMoveTakesOnlyEndPointsOfTheSelectedWall) {
  draw_square();
  vault::HWall* bottom = wall_between({0, 0}, {4, 0});
  vault::HRoom* room = engine().rooms().front().get();
  // Kept as a Selection so the table can mix points, walls and rooms in one field.
  Selection* corner = bottom->back_point().get();
  PointMoveInterface op(vault);
  struct Case {
    Selection* hit_object;
    int type;
    Selection* selected;
    bool accepted;
  };
  for (const Case& c :
       {Case{corner, k_pick_point, bottom, true}, Case{bottom, k_pick_wall, bottom, false},
        Case{corner, k_pick_point, room, false}, Case{corner, k_pick_point, nullptr, false}}) {
    EXPECT_EQ(op.accepts(hit(c.hit_object, c.type), c.selected), c.accepted);
  }
}

// The same corner drag, from (4,4) through (4.5,4.2) to (5,4.5), is ended on one pass and
// cancelled on the other, each on a freshly drawn square.
TEST_F(OperatorTest, PointDragSavesWhenEndedAndNotWhenCancelled) {
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled);
    engine().clear_model();
    draw_square();
    // draw_square may itself save or drive the bar, so both counters are reset to measure the drag
    // alone.
    project->saves = 0;
    bar->calls.clear();
    vault::HWall* right = wall_between({4, 0}, {4, 4});
    vault::HPoint* corner = engine().point_at({4, 4});
    PointMoveInterface op(vault);
    wire(op);
    ASSERT_TRUE(op.accepts(hit(corner, k_pick_point), right));
    op.begin({4, 4, 0}, corner);
    op.change({4.5f, 4.2f, 0});
    op.change({5, 4.5f, 0});
    cancelled ? op.cancel() : op.end();
    // Ended, the point settles where it was last put; cancelled, it goes
    // back.
    EXPECT_NE(engine().point_at(cancelled ? glm::vec2(4, 4) : glm::vec2(5, 4.5f)), nullptr);
    EXPECT_EQ(project->saves, cancelled ? 0 : 1);
    // The bar shows the same three calls whether the drag is ended or cancelled: one update for
    // the two changes.
    EXPECT_EQ(bar->calls, (std::vector<std::string>{"fadeIn", "update", "fadeOut"}));
  }
}

// The operator accepts only a room pick on the selected room. Ten changes of +1 in x move the
// square by 10 in total, so its bottom wall goes from (0,0)-(4,0) to (10,0)-(14,0), all in one
// undo step and one save.
TEST_F(OperatorTest, RoomDragMovesTheSelectedRoomAsOneStep) {
  draw_square();
  vault::HRoom* room = engine().rooms().front().get();
  RoomMoveInterface op(vault);
  wire(op);
  EXPECT_TRUE(op.accepts(hit(room, k_pick_room), room));
  EXPECT_FALSE(op.accepts(hit(room, k_pick_room), nullptr));
  EXPECT_FALSE(op.accepts(hit(room, k_pick_wall), room));
  const std::size_t steps = undo_steps();
  const int saves = project->saves;
  op.begin({2, 2, 0}, room);
  for (int i = 1; i <= 10; ++i) op.change({2.0f + static_cast<float>(i), 2, 0});
  op.end();
  EXPECT_NE(wall_between({10, 0}, {14, 0}), nullptr);
  EXPECT_NE(wall_between({10, 4}, {14, 4}), nullptr);
  EXPECT_EQ(undo_steps(), steps + 1);
  EXPECT_EQ(project->saves, saves + 1);
}

// With no room to move, the operator still follows the finger: its last point becomes the changed
// point (3,2), and cancelling saves nothing.
TEST_F(OperatorTest, RoomDragWithoutARoomMeasuresFromTheNewFingerPoint) {
  RoomMoveInterface op(vault);
  wire(op);
  op.begin({1, 1, 0}, nullptr);
  op.change({3, 2, 0});
  EXPECT_EQ(op.last_point(), glm::vec2(3, 2));
  op.cancel();
  EXPECT_EQ(project->saves, 0);
}

// ---- furnishing edit ----

class FurnishingEditTest : public OperatorTest {
 protected:
  // The member op is already built when the body runs, so every test in this fixture drags through
  // one wired operator.
  FurnishingEditTest() { wire(op); }

  // The piece is committed as its own undo step before any drag, so a drag's step can be counted
  // apart from the placing.
  vault::HFurnishing* place(std::uint64_t id, glm::vec3 position, float angle = 0.0f) {
    vault::HFurnishing* furnishing = vault.add_furnishing(record(id), position, angle);
    vault.commit_edit_with_ids({furnishing->id()}, 0);
    return furnishing;
  }
  // accepts, begin, one change per point, end.
  void drag(vault::HFurnishing* object, int type, glm::vec3 from,
            std::initializer_list<glm::vec3> to) {
    // An ASSERT inside a void helper returns only from drag: if the operator refuses the hit, the
    // drag is skipped and the test goes on.
    ASSERT_TRUE(op.accepts(hit(object, type), object));
    op.begin(from, object);
    for (const glm::vec3& p : to) op.change(p);
    op.end();
  }

  FurnishingEditInterface op{vault};
};

// A hit on another piece than the selected one, or a wall-arrow pick, is refused. For each handle,
// accepts also sets the mode read just after it.
TEST_F(FurnishingEditTest, AcceptsOnlyTheSelectedObjectAndSetsTheMode) {
  vault::HFurnishing* sofa = place(kSofaId, {0, 0, 0});
  vault::HFurnishing* cube = place(kCubeId, {3, 0, 0});
  EXPECT_FALSE(op.accepts(hit(sofa, k_pick_furnishing), cube));
  EXPECT_FALSE(op.accepts(hit(sofa, k_pick_wall_arrow), sofa));
  const std::tuple<int, FurnishingEditInterface::Mode> cases[] = {
      {k_pick_furnishing, FurnishingEditInterface::Mode::Move},
      {k_pick_furnishing_marker, FurnishingEditInterface::Mode::Move},
      {k_pick_rotation_handle, FurnishingEditInterface::Mode::Rotate},
      {k_pick_scale_x, FurnishingEditInterface::Mode::Scale},
      {k_pick_scale_minus_z, FurnishingEditInterface::Mode::Scale},
      {k_pick_move_handle, FurnishingEditInterface::Mode::Lift},
      {k_pick_move_handle2, FurnishingEditInterface::Mode::Lift}};
  for (const auto& [type, mode] : cases) {
    EXPECT_TRUE(op.accepts(hit(sofa, type), sofa)) << type;
    // Streaming type into the check tags any failure with the pick type that caused it.
    EXPECT_EQ(op.mode(), mode) << type;
  }
}

// In every case the finger passes over the cube's centre at (0,0) before ending on the unit circle
// at the given angle. Ending at 87 to 90 degrees snaps to 90, 80 stays 80, and -3 snaps to 0. A
// drag begun at the centre leaves the starting angle of 3 unchanged.
TEST_F(FurnishingEditTest, RotationSnapsToRightAnglesAndSkipsTheCentre) {
  struct Case {
    glm::vec2 start;
    float initial, degrees, expected;
  };
  // Each drag also passes over the centre, where there is no direction.
  for (const Case& c : {Case{{1, 0}, 3, 84, 90}, Case{{1, 0}, 0, 80, 80}, Case{{1, 0}, 0, -3, 0},
                        Case{{0, 0}, 3, 60, 3}}) {
    SCOPED_TRACE(c.degrees);
    vault::HFurnishing* cube = place(kCubeId, {0, 0, 0}, c.initial);
    // cos and sin of this angle place the finger's last point at distance 1 from the cube at the
    // origin.
    const float r = glm::radians(c.degrees);
    drag(cube, k_pick_rotation_handle, {c.start, 0}, {{0, 0, 0}, {std::cos(r), std::sin(r), 0}});
    EXPECT_TRUE(std::isfinite(cube->angle()));
    // isfinite is checked first, so crossing the centre cannot pass with a non-finite angle.
    EXPECT_NEAR(cube->angle(), c.expected, 1e-3f);
    // Removed so that each case places a fresh cube with its own starting angle.
    vault.remove_furnishing(cube);
  }
}

// Dragging the +x handle from 1 to 1.5 widens the unit cube to 1.5. Its -x face stays at -0.5, so
// its centre moves to -0.5 + 1.5/2 = 0.25.
TEST_F(FurnishingEditTest, ScaleHandlesKeepTheOppositeFace) {
  vault::HFurnishing* cube = place(kCubeId, {0, 0, 0});
  drag(cube, k_pick_scale_x, {1, 0, 0.5f}, {{1.25f, 0, 0.5f}, {1.5f, 0, 0.5f}});
  EXPECT_NEAR(cube->scale().x, 1.5f, 1e-5f);
  EXPECT_NEAR(cube->position().x, 0.25f, 1e-5f);  // the -x face stayed at -0.5

  vault::HFurnishing* other = place(kCubeId, {5, 0, 0});
  // Dragging the -z handle down by 0.2 makes the cube 1.2 high, and its z position follows the
  // moved face to -0.2.
  drag(other, k_pick_scale_minus_z, {5, 0, 0}, {{5, 0, -0.2f}});
  EXPECT_NEAR(other->scale().z, 1.2f, 1e-5f);
  EXPECT_NEAR(other->position().z, -0.2f, 1e-5f);

  // Turned a quarter: the +x handle now points along the plan's +y.
  vault::HFurnishing* turned = place(kCubeId, {10, 0, 0}, 90.0f);
  // At 90 degrees the finger's 0.5 along y widens scale x to 1.5, and the centre shifts by 0.25
  // along y while x stays at 10.
  drag(turned, k_pick_scale_x, {10, 1, 0.5f}, {{10, 1.5f, 0.5f}});
  EXPECT_NEAR(turned->scale().x, 1.5f, 1e-5f);
  EXPECT_NEAR(turned->position().x, 10.0f, 1e-5f);
  EXPECT_NEAR(turned->position().y, 0.25f, 1e-5f);
}

// A flat piece does not stretch along its flat axis. A drag that would shrink a width to zero is
// refused, leaving both scale and position as they were.
TEST_F(FurnishingEditTest, ScaleStepOnAFlatAxisAndRefusedScalesChangeNothing) {
  vault::HFurnishing* rug = place(kFlatId, {0, 0, 0});
  drag(rug, k_pick_scale_z, {0, 0, 0}, {{0, 0, 0.3f}});
  EXPECT_EQ(rug->scale(), glm::vec3(1.0f));

  vault::HFurnishing* cube = place(kCubeId, {3, 0, 0});
  drag(cube, k_pick_scale_x, {3.5f, 0, 0.5f}, {{2.5f, 0, 0.5f}});  // would be 0
  EXPECT_EQ(cube->scale(), glm::vec3(1.0f));
  EXPECT_EQ(cube->position(), glm::vec3(3, 0, 0));
}

// A piece standing on the floor ignores the lift handle. The shelf at z 1.2 rises by the finger's
// 0.3 (2.2 to 2.5) to 1.5, and stays at the same plan position.
TEST_F(FurnishingEditTest, LiftRaisesOnlyPiecesThatHangAboveTheFloor) {
  vault::HFurnishing* cube = place(kCubeId, {0, 0, 0});
  drag(cube, k_pick_move_handle, {0, 0, 1}, {{0, 0, 1.5f}});
  EXPECT_EQ(cube->position(), glm::vec3(0, 0, 0));
  vault::HFurnishing* shelf = place(kShelfId, {3, 0, 1.2f});
  drag(shelf, k_pick_move_handle, {3, 0, 2.2f}, {{3, 0, 2.5f}});
  EXPECT_NEAR(shelf->position().z, 1.5f, 1e-5f);
  EXPECT_EQ(shelf->plan_position(), glm::vec2(3, 0));
}

// The cube left at the origin is the neighbour to snap to. The moved cube is grabbed 0.2 right of
// its centre, so a finger at 1.21 puts it at 1.01. The magnet pulls it to 1.0, where its -x face
// meets the neighbour's +x face at 0.5.
TEST_F(FurnishingEditTest, MoveFollowsTheFingerAndSnapsOnlyWithTheMagnet) {
  place(kCubeId, {0, 0, 0});
  for (const bool magnet : {true, false}) {
    SCOPED_TRACE(magnet);
    MagnetSnapper::instance().set_furnishing_magnet_enabled(magnet);
    // Placed fresh on each pass and removed at the end, so both passes start from x = 3.
    vault::HFurnishing* moved = place(kCubeId, {3, 0, 0});
    const std::size_t steps = undo_steps();
    project->saves = 0;
    // Grabbed off centre: the grab offset is kept.
    drag(moved, k_pick_furnishing, {3.2f, 0.1f, 0}, {{2.0f, 0.1f, 0}, {1.21f, 0.1f, 0}});
    EXPECT_NEAR(moved->position().x, magnet ? 1.0f : 1.01f, 1e-5f);
    EXPECT_NEAR(moved->position().y, 0.0f, 1e-5f);
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(project->saves, 1);
    vault.remove_furnishing(moved);
  }
}

// The finger leaves the wall by ±0.2, but the door stays on the bottom wall and takes only the
// finger's position along it: x 2.5, y 0.
TEST_F(FurnishingEditTest, OpeningSlidesAlongTheNearestVisibleWall) {
  draw_square();
  vault::HWall* bottom = wall_between({0, 0}, {4, 0});
  vault::HOpening* door = vault.add_opening(record(kDoorId), {1, 0}, bottom, glm::vec3(1.0f));
  ASSERT_NE(door, nullptr);
  vault.commit_edit_with_ids({door->id()}, 0);
  drag(door, k_pick_furnishing, {1, 0, 0}, {{2, 0.2f, 0}, {2.5f, -0.2f, 0}});
  EXPECT_EQ(door->wall(), bottom);
  EXPECT_NEAR(door->position().x, 2.5f, 1e-4f);
  EXPECT_NEAR(door->position().y, 0.0f, 1e-4f);
}

// The door is hidden with its wall. A cancelled drag must leave the plan identical byte for byte,
// with the door still among the wall's openings, no open edit, no new step and no save.
TEST_F(FurnishingEditTest, CancelLeavesAHiddenOpeningWhereItWas) {
  draw_square();
  vault::HWall* bottom = wall_between({0, 0}, {4, 0});
  vault::HOpening* door = vault.add_opening(record(kDoorId), {2, 0}, bottom, glm::vec3(1.0f));
  vault.commit_edit_with_ids({door->id()}, 0);
  vault.toggle_wall_visibility(bottom);
  ASSERT_FALSE(door->is_visible());
  const std::size_t steps = undo_steps();
  const int saves = project->saves;
  const std::string bytes = plan_bytes();
  ASSERT_TRUE(op.accepts(hit(door, k_pick_furnishing), door));
  op.begin({2, 0, 0}, door);
  op.change({2.5f, 0, 0});
  // captured returns what was logged, so the empty string means cancel logged nothing.
  EXPECT_EQ(captured([&] { op.cancel(); }), "");
  EXPECT_EQ(plan_bytes(), bytes);
  EXPECT_EQ(bottom->openings().size(), 1u);
  EXPECT_FALSE(vault.edit_is_open());
  EXPECT_EQ(undo_steps(), steps);
  EXPECT_EQ(project->saves, saves);
}

// A square room of 4 m with a 0.9 m door in the middle of its bottom wall.
class OpeningMoveTest : public FurnishingEditTest {
 protected:
  // The door is committed as its own undo step, so the tests' step counts exclude it.
  OpeningMoveTest() {
    draw_square();
    door = vault.add_opening(record(kDoorId), {2, 0}, wall_between({0, 0}, {4, 0}), glm::vec3(1.0f));
    vault.commit_edit_with_ids({door->id()}, 0);
  }
  vault::HOpening* door = nullptr;
};

// Each release spot leaves the plan, the step count and the save count untouched, closes the edit,
// and raises an alert whose title gives the reason.
TEST_F(OpeningMoveTest, AMoveEndedWhereTheOpeningCantStandPutsItBackAndSaysWhy) {
  struct Case {
    const char* what;
    glm::vec2 end;
    const char* title;
  };
  const Case cases[] = {
      {"by a corner of the left wall", {0.1f, 0.3f}, "OpeningNoRoomTitle"},
      {"in the middle of the room", {2, 2}, "OpeningNeedsWallTitle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t steps = undo_steps();
    const std::string bytes = plan_bytes();
    project->saves = 0;
    // Along its wall first, where it follows.
    drag(door, k_pick_furnishing, {2, 0, 0}, {{1.2f, 0.1f, 0}, {c.end, 0}});
    EXPECT_EQ(plan_bytes(), bytes);
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_EQ(project->saves, 0);
    EXPECT_FALSE(vault.edit_is_open());
    auto alert = ui::Application::shared().topAlert();
    ASSERT_NE(alert, nullptr) << "put back without a word";
    EXPECT_EQ(alert->alertTitle(), platform::localizedString(c.title));
    // Picks the alert's Ok action; the check that it returns true also checks that the alert
    // offers one.
    EXPECT_TRUE(alert->chooseActionWithTitle(platform::localizedString("Ok")));
  }
}

// The foot of (1,0) on the line through (0,0) and (2,2) is (0.5,0.5), its projection onto the
// direction (1,1). Two equal points define no line, so the call returns false.
TEST(ProjectOnLine, FootOfThePerpendicularAndNoneOnAPoint) {
  // Preset so that the test can see whether a call writes out.
  glm::vec2 out(7.0f);
  ASSERT_TRUE(project_on_line({2, 3}, {0, 0}, {4, 0}, out));
  EXPECT_EQ(out, glm::vec2(2, 0));
  ASSERT_TRUE(project_on_line({1, 0}, {0, 0}, {2, 2}, out));
  EXPECT_NEAR(out.x, 0.5f, 1e-6f);
  EXPECT_NEAR(out.y, 0.5f, 1e-6f);
  out = glm::vec2(7.0f);
  // After the false return, out must still hold the preset (7,7).
  EXPECT_FALSE(project_on_line({1, 1}, {3, 3}, {3, 3}, out));
  EXPECT_EQ(out, glm::vec2(7.0f));
}

// Pushed past an end of its wall or against a neighbour there, an opening
// stays at the last place where it fitted, and the release keeps it there;
// released over another wall or over no wall, a moved one goes back with no
// step and a word why. A new one dragged from the catalogue and released past
// its wall's end stays on that wall too.
TEST_F(OpeningMoveTest, ADragEndsAtTheLastPlaceThatFitsWhileTheFingerIsOnTheOpeningsWall) {
  // A 1 m window on the bottom wall beside the door, from 2.9 to 3.9 m.
  vault::HWall* bottom = wall_between({0, 0}, {4, 0});
  // With the 0.9 m door spanning 1.55 to 2.45, the door fits at 2.3, where its right edge is at
  // 2.75, but not at 2.7, where its right edge at 3.15 overlaps the window starting at 2.9. At the
  // left end, 0.5 fits, while 0.3 would put its edge at -0.15.
  vault::HOpening* window = vault.add_opening(record(kWindowId), {3.4f, 0}, bottom, glm::vec3(1.0f));
  ASSERT_NE(window, nullptr);
  vault.commit_edit_with_ids({window->id()}, 0);
  // The door is looked up again by id on each pass instead of keeping the pointer across the undo
  // that ends every case.
  const std::string door_id = door->id();
  auto find = [this](const std::string& id) -> vault::HOpening* {
    for (vault::HOpening* opening : engine().openings())
      if (opening->id() == id) return opening;
    return nullptr;
  };
  // Steps that undo would take back (undone ones stay recorded for redo).
  auto steps_done = [this] { return engine().undo_redo().index() + 1; };

  struct Case {
    const char* what;
    bool dropped;  // a new window from the catalogue on the top wall, else the door moved
    std::vector<glm::vec2> path;
    glm::vec2 end;  // where the opening stands after the release
    // recorded means the release adds exactly one step and one save. refusal is what the operator
    // reports after end.
    bool recorded;
    vault::OpeningFit refusal;
    const char* title;  // the message shown, or none
  };
  const Case cases[] = {
      {"slid past the left end of its wall", false, {{1, 0}, {0.5f, 0}, {0.3f, 0}}, {0.5f, 0}, true,
       vault::OpeningFit::Fits, nullptr},
      {"slid into the window beside it", false, {{2.3f, 0}, {2.7f, 0}}, {2.3f, 0}, true,
       vault::OpeningFit::Fits, nullptr},
      {"released by a corner of the left wall", false, {{1, 0.1f}, {0.1f, 0.3f}}, {2, 0}, false,
       vault::OpeningFit::NoRoom, "OpeningNoRoomTitle"},
      {"released in the middle of the room", false, {{1.2f, 0.1f}, {2, 2}}, {2, 0}, false,
       vault::OpeningFit::NoWall, "OpeningNeedsWallTitle"},
      {"dropped, released past the end of the top wall", true, {{3, 4}, {3.4f, 4}, {3.8f, 4}},
       {3.4f, 4}, true, vault::OpeningFit::Fits, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int steps = steps_done();
    const std::string bytes = plan_bytes();
    project->saves = 0;
    vault::HOpening* moved = find(door_id);
    ASSERT_NE(moved, nullptr);
    // For the dropped window the path 3, 3.4, 3.8 ends where it stood last: at 3.4 the 1 m window
    // spans 2.9 to 3.9, while at 3.8 it would pass the wall's end at 4.
    if (c.dropped) {
      // As the presenter drops it: the opening's edit stays open for the drag.
      moved = vault.add_opening(record(kWindowId), {2, 4}, wall_between({4, 4}, {0, 4}), glm::vec3(1.0f));
      ASSERT_NE(moved, nullptr);
      op.begin({2, 4, 0}, moved);
    } else {
      ASSERT_TRUE(op.accepts(hit(moved, k_pick_furnishing), moved));
      op.begin({2, 0, 0}, moved);
    }
    // Taken before the drag, since the opening is found again by this id after the release.
    const std::string id = moved->id();
    for (const glm::vec2& p : c.path) op.change({p, 0});
    op.end();
    EXPECT_FALSE(vault.edit_is_open());
    EXPECT_EQ(op.refusal(), c.refusal);
    // steps_done counts only steps that undo would take back, so steps left for redo do not shift
    // this count.
    EXPECT_EQ(steps_done(), steps + (c.recorded ? 1 : 0));
    EXPECT_EQ(project->saves, c.recorded ? 1 : 0);
    moved = find(id);
    ASSERT_NE(moved, nullptr) << "not on the plan";
    EXPECT_NEAR(glm::distance(moved->plan_position(), c.end), 0.0f, 1e-4f);
    expect_openings_in_place(engine());
    auto alert = ui::Application::shared().topAlert();
    if (c.title) {
      ASSERT_NE(alert, nullptr) << "no word why";
      EXPECT_EQ(alert->alertTitle(), platform::localizedString(c.title));
      EXPECT_TRUE(alert->chooseActionWithTitle(platform::localizedString("Ok")));
    } else {
      EXPECT_EQ(alert, nullptr);
      // An unexpected alert has already failed the check above; answering it keeps it from showing
      // up in the next case.
      if (alert) alert->chooseActionWithTitle(platform::localizedString("Ok"));
    }
    // Undone, the next case starts from the same plan.
    if (steps_done() > steps) EXPECT_TRUE(vault.undo(*catalogue));
    EXPECT_EQ(plan_bytes(), bytes);
  }
}
