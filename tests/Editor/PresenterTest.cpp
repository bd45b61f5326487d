// The presenter driven through its gesture entry points on a 1024 x 768
// view with the plan camera 10 m up: picking and selection, modes, the
// operators' drags, the hand-over of declined pans to the camera, drops from
// the catalogue, undo, the camera-mode buttons and the developer tools.
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "Editor/Operators/PointMoveInterface.h"
#include "Editor/Operators/WallCreationInterface.h"
#include "Model/History/UndoRedoButtons.h"
#include "Model/Plan/HFurnishing.h"
#include "Platform/services/Journal.h"
#include "Platform/ui/Control.h"
#include "Platform/ui/TouchDriver.h"
#include "PresenterFixture.h"
#include "Scene/Handles/HandleScaleService.h"
#include "Engine/view/VistraViewController.h"
#include "GeneratedInterface/Templates.pb.h"
#include "Model/Bridges/HFurnishingGraphics.h"
#include "support/GlHeadless.h"
#include "support/TempDir.h"

using namespace editortest;
using namespace vistra::scene;

TEST_F(PresenterTest, DrawingPansMakeWallsAndARoomWithOneSaveEach) {
  ui::Button drawing;
  // Toggling selects the button, switches on drawing and makes wall creation the current operator.
  presenter->toggle_wall_drawing(drawing);
  EXPECT_TRUE(drawing.isSelected());
  EXPECT_TRUE(presenter->is_drawing());
  EXPECT_EQ(presenter->current_operator(), &presenter->wall_creation());

  // (512, 384) to (819.2, 384): 4 m to the right of the plan's origin.
  EXPECT_TRUE(presenter->handle_pan(PresentationModel::k_pan_began, {512, 384}));
  // Changes every 30.72 points (0.4 m), stopping short of 819.2 so that the end point is sent
  // exactly by the next call.
  for (double x = 542.72; x < 819.2; x += 30.72)
    EXPECT_TRUE(presenter->handle_pan(PresentationModel::k_pan_changed, {x, 384}));
  EXPECT_TRUE(presenter->handle_pan(PresentationModel::k_pan_changed, {819.2, 384}));
  // Camera gestures stay off while the operator owns the drag and come back once it ends.
  EXPECT_FALSE(presenter->camera_gestures_enabled());
  EXPECT_TRUE(presenter->handle_pan(PresentationModel::k_pan_ended, {819.2, 384}));
  ASSERT_EQ(engine().walls().size(), 1u);
  EXPECT_NE(wall_between({0, 0}, {4, 0}), nullptr);
  EXPECT_NEAR(engine().walls().front()->length(), 4.0f, 1e-4f);
  // One save for the finished wall.
  EXPECT_EQ(project->saves, 1);
  EXPECT_TRUE(presenter->camera_gestures_enabled());

  // The fourth wall closes the loop into a room. The room adds no save or undo step of its own:
  // four walls give four of each.
  pan({4, 0}, {4, 4});
  pan({4, 4}, {0, 4});
  pan({0, 4}, {0, 0});
  EXPECT_EQ(engine().walls().size(), 4u);
  EXPECT_EQ(engine().rooms().size(), 1u);
  EXPECT_EQ(project->saves, 4);
  EXPECT_EQ(undo_steps(), 4u);
}

TEST_F(PresenterTest, DeclinedPanIsTheCameraFromBeginToEnd) {
  // With no mode there is no operator: every state goes to the camera.
  const auto none = pan({0, 0}, {4, 0});
  // Every one of the ten answers is false.
  EXPECT_EQ(none.used, std::vector<bool>(none.used.size(), false));

  draw_square();
  ui::Button move;
  // A tap inside the square selects the room, which room move needs.
  tap({2, 2});
  presenter->toggle_room_move(move);
  ASSERT_TRUE(presenter->is_room_move());
  // Begun outside the room: the room operator declines, and the rest of
  // the pan, its end included, is the camera's; the operator never hears of it.
  std::string warnings = captured([&] {
    // The pan begins well outside the 4 m square.
    const auto outside = pan({10, 10}, {12, 10});
    EXPECT_EQ(outside.used, std::vector<bool>(outside.used.size(), false));
  });
  // The captured output stays empty.
  EXPECT_EQ(warnings, "");
  EXPECT_TRUE(presenter->camera_gestures_enabled());
  // Still the four saves of the drawing.
  EXPECT_EQ(project->saves, 4);
}

TEST_F(PresenterTest, PanThroughTheRecogniserStartsWhereTheFingerWentDownAndFeedsTheCamera) {
  // Clears the shared application, so windows from earlier tests do not take the touches. It is
  // cleared again at the end.
  ui::Application::shared().reset();
  auto window = std::make_shared<ui::Window>();
  window->makeKeyAndVisible();
  auto view = screen->view();
  window->addSubview(view);
  auto recognizer = std::make_shared<ui::PanGestureRecognizer>();
  recognizer->setMinimumNumberOfTouches(1);
  recognizer->setMaximumNumberOfTouches(1);
  recognizer->addTarget([&](ui::GestureRecognizer& g) {
    auto& pan = static_cast<ui::PanGestureRecognizer&>(g);
    int state = -1;
    switch (pan.state()) {
      case ui::GestureState::Began:
        state = PresentationModel::k_pan_began;
        break;
      case ui::GestureState::Changed:
        state = PresentationModel::k_pan_changed;
        break;
      case ui::GestureState::Ended:
        state = PresentationModel::k_pan_ended;
        break;
      case ui::GestureState::Cancelled:
        state = PresentationModel::k_pan_cancelled;
        break;
      default:
        break;
    }
    // States with no presenter equivalent, and pans the presenter declines, go to the camera
    // controller, as in the application.
    if (state < 0 || !presenter->handle_pan(state, PresentationModel::pan_point(pan, view.get())))
      presenter->camera_controller()->panDetected(pan);
  });
  view->addGestureRecognizer(recognizer);
  ui::TouchDriver driver;

  // Without drawing mode the pan moves the camera: the floor follows the finger.
  driver.pan({512, 384}, {819.2, 384});
  // Dragging the floor 4 m to the right moves the camera 4 m to the left.
  EXPECT_NEAR(camera.get_position().x, -4.0f, 1e-3f);
  EXPECT_TRUE(engine().walls().empty());

  // Recentres the camera, so the second pan starts again at plan (0, 0).
  camera.set_position({0.0f, 10.0f, 0.0f});
  ui::Button drawing;
  presenter->toggle_wall_drawing(drawing);
  // The driver's clock moves on a second between the two gestures.
  driver.advance(1.0);
  driver.pan({512, 384}, {819.2, 384});
  ASSERT_EQ(engine().walls().size(), 1u);
  EXPECT_NE(wall_between({0, 0}, {4, 0}), nullptr);
  EXPECT_EQ(project->saves, 1);
  // When the operator takes the pan the camera does not move at all.
  EXPECT_EQ(camera.get_position(), glm::vec3(0.0f, 10.0f, 0.0f));
  view->removeGestureRecognizer(recognizer.get());
  ui::Application::shared().reset();
}

TEST_F(PresenterTest, AWallDragNarrowsTheSnappingReachUntilItEnds) {
  draw_square();
  tap({2, 0});
  presenter->start_wall_edit();
  // Grabbing the bottom wall's body in wall edit starts a wall drag.
  EXPECT_TRUE(presenter->handle_pan(PresentationModel::k_pan_began, screen_point({2, 0})));
  // During the drag the snapping reach is 0.01; ending it restores the default size.
  EXPECT_FLOAT_EQ(HandleScaleService::size(), 0.01f);
  presenter->handle_pan(PresentationModel::k_pan_changed, screen_point({2, -1}));
  presenter->handle_pan(PresentationModel::k_pan_ended, screen_point({2, -1}));
  EXPECT_FLOAT_EQ(HandleScaleService::size(), HandleScaleService::k_default_size);
  // The wall followed the finger from y = 0 to y = -1.
  EXPECT_NE(wall_between({0, -1}, {4, -1}), nullptr);
  // The bar fades in when the drag starts and out when it ends.
  EXPECT_EQ(bar->calls, (std::vector<std::string>{"fadeIn", "fadeOut"}));
}

TEST_F(PresenterTest, EndPointDragOfTheSelectedWallMovesTheCorner) {
  draw_square();
  vault::HWall* bottom = wall_between({0, 0}, {4, 0});
  tap({2, 0});
  presenter->start_point_move();
  // Selecting the wall puts its end points in the scene as pickables; point move only accepts
  // drags that start on them.
  EXPECT_EQ(bottom->state(), Selection::kSelected);
  EXPECT_EQ(presenter->current_operator(), &presenter->point_move());
  // On the wall's body the drag is not the point operator's.
  EXPECT_FALSE(presenter->handle_pan(PresentationModel::k_pan_began, screen_point({2, 0})));
  EXPECT_FALSE(presenter->handle_pan(PresentationModel::k_pan_ended, screen_point({2, 0})));
  // On its end point the corner follows the finger.
  pan({4, 0}, {5, -1});
  EXPECT_NE(engine().point_at({5, -1}), nullptr);
  EXPECT_EQ(engine().point_at({4, 0}), nullptr);
  // Four saves for the square plus one for the corner move.
  EXPECT_EQ(project->saves, 5);
}

TEST_F(PresenterTest, TapsSelectOpenTheContextAndKeepOrLeaveModes) {
  draw_square();
  vault::HWall* bottom = wall_between({0, 0}, {4, 0});
  tap({2, 0});
  // A tap on the bottom wall's box picks it and opens a wall context with it.
  EXPECT_EQ(presenter->selected(), bottom);
  EXPECT_EQ(bottom->state(), Selection::kSelected);
  EXPECT_EQ(presenter->context_type(), k_pick_wall);
  ASSERT_EQ(contexts.size(), 1u);
  EXPECT_EQ(contexts[0]->kind, k_pick_wall);
  EXPECT_EQ(contexts[0]->selections, std::vector<Selection*>{bottom});
  EXPECT_EQ(bar->delegate.lock(), contexts[0]);
  // The bar opens beside the wall's box on screen.
  const ui::Rect frame = contexts[0]->frames.back();
  // The box reaches 0.125 m past each end of the 4 m wall. That gives x = 512 − 9.6 = 502.4 and
  // width 4.25 × 76.8 = 326.4 points.
  EXPECT_NEAR(frame.x(), 512.0 - 0.125 * 76.8, 0.5);
  EXPECT_NEAR(frame.width(), 4.25 * 76.8, 0.5);

  presenter->start_wall_edit();
  EXPECT_EQ(bottom->state(), Selection::kWallEdit);
  tap({2, 0});  // the same wall again keeps wall editing
  EXPECT_TRUE(presenter->is_wall_edit());
  EXPECT_EQ(bottom->state(), Selection::kWallEdit);

  // The room now gets the selection: the wall falls back to none and the mode and its operator are
  // dropped.
  tap({2, 2});  // another object: selected, every mode left
  vault::HRoom* room = engine().rooms().front().get();
  EXPECT_EQ(presenter->selected(), room);
  EXPECT_EQ(room->state(), Selection::kSelected);
  EXPECT_EQ(bottom->state(), Selection::kNone);
  EXPECT_FALSE(presenter->is_wall_edit());
  EXPECT_EQ(presenter->current_operator(), nullptr);
  ASSERT_EQ(contexts.size(), 2u);
  EXPECT_EQ(contexts[1]->kind, k_pick_room);

  // Two fingers on an object deselect and close the bar.
  tap({2, 2}, PresentationModel::k_tap_two_fingers);
  EXPECT_EQ(presenter->selected(), nullptr);
  EXPECT_EQ(room->state(), Selection::kNone);
  EXPECT_EQ(contexts[1]->selections.back(), nullptr);
  EXPECT_TRUE(presenter->contexts().empty());
  EXPECT_EQ(presenter->context_type(), 0);
  // Every tap unselects the drawing button of the screens.
  EXPECT_FALSE(screen->updates.empty());
}

// A room's move given up puts the room back as it was, still selected, its
// bar on it and the move mode on: the next drag on it moves it.
TEST_F(PresenterTest, RoomMoveGivenUpLeavesTheRoomSelectedForTheNextMove) {
  // The square's room is selected and then put in move mode.
  draw_square();
  tap({2, 2});
  ui::Button move;
  presenter->toggle_room_move(move);
  ASSERT_TRUE(presenter->is_room_move());
  std::string before;
  // The plan's saved bytes before the drag, compared byte for byte with those after the cancel.
  engine().save_bytes(before);
  const std::string id = Vault::id_of(presenter->selected());

  presenter->handle_pan(PresentationModel::k_pan_began, screen_point({2, 2}));
  for (glm::vec2 at : {glm::vec2(3, 2), glm::vec2(5, 3)})
    presenter->handle_pan(PresentationModel::k_pan_changed, screen_point(at));
  // Cancelled after moving 3 m right and 1 m up.
  presenter->handle_pan(PresentationModel::k_pan_cancelled, screen_point({5, 3}));
  std::string after;
  engine().save_bytes(after);
  EXPECT_TRUE(after == before);
  ASSERT_EQ(engine().rooms().size(), 1u);
  vault::HRoom* room = engine().rooms().front().get();
  EXPECT_EQ(room->id(), id);
  EXPECT_EQ(presenter->selected(), room);
  EXPECT_EQ(room->state(), Selection::kSelected);
  EXPECT_TRUE(presenter->is_room_move());
  EXPECT_TRUE(move.isSelected());
  ASSERT_FALSE(contexts.empty());
  EXPECT_EQ(contexts.back()->selections.back(), room);

  const auto again = pan({2, 2}, {3, 2});
  // All ten answers are true, and the room with its walls has moved 1 m to the right.
  EXPECT_EQ(again.used, std::vector<bool>(again.used.size(), true));
  EXPECT_NE(wall_between({1, 0}, {5, 0}), nullptr) << "the room did not move";
}

TEST_F(PresenterTest, ScaleModeSurvivesATapOnTheSameFurnishing) {
  // The cube stands at plan (5, 0) and is committed as one step under its id.
  vault::HFurnishing* cube = vault().add_furnishing(catalogue->find_by_id(kCubeId), {5, 0, 0}, 0);
  vault().commit_edit_with_ids({cube->id()}, 0);
  tap({5, 0});
  ASSERT_EQ(presenter->selected(), cube);
  presenter->set_furnishing_edit(true);
  ui::Button scale;
  // Scale mode turns the selected cube's state to kScale.
  presenter->toggle_scale_mode(scale);
  EXPECT_EQ(cube->state(), Selection::kScale);
  // Tapping the same furnishing again keeps both the state and the operator.
  tap({5, 0});
  EXPECT_EQ(cube->state(), Selection::kScale);
  EXPECT_TRUE(presenter->is_scale());
  EXPECT_EQ(presenter->current_operator(), &presenter->furnishing_edit());

  // Scale off: back to selected, furnishing editing again.
  presenter->toggle_scale_mode(scale);
  // The button is checked only after the loop has run what it has queued.
  loop.runUntilIdle();
  EXPECT_FALSE(scale.isHighlighted());
  EXPECT_EQ(cube->state(), Selection::kSelected);
  EXPECT_TRUE(presenter->is_furnishing_edit());
  EXPECT_FALSE(presenter->is_scale());

  // Leaving furnishing edit leaves no current operator.
  presenter->set_furnishing_edit(false);
  EXPECT_EQ(presenter->current_operator(), nullptr);
  EXPECT_FALSE(presenter->is_furnishing_edit());
}

TEST_F(PresenterTest, SelectionLetsGoOfObjectsAnUndoOrAMergeDeletes) {
  draw_square();
  // The wall drawn last, which the undo takes away.
  tap({0, 2});
  ASSERT_NE(presenter->selected(), nullptr);
  ui::Button undo_button;
  // Drops the selection and modes before the undo is tried.
  presenter->reset_interaction();
  tap({0, 2});
  presenter->undo(undo_button);  // the wall object is gone
  EXPECT_EQ(presenter->selected(), nullptr);
  // An empty spot, then the room's inside.
  tap({10, 10});
  tap({2, 2});
  EXPECT_EQ(presenter->selected(), nullptr);  // the room went with the undo
}

TEST_F(PresenterTest, DragsOnHandlesWinOverTheBodyUnderTheSameFinger) {
  // The cube at the plan origin is selected and put in furnishing edit.
  vault::HFurnishing* cube = vault().add_furnishing(catalogue->find_by_id(kCubeId), {0, 0, 0}, 0);
  vault().commit_edit_with_ids({cube->id()}, 0);
  tap({0, 0});
  presenter->set_furnishing_edit(true);
  // A rotation ring over the body, as the furniture node shows one.
  struct Ring : SceneNode {
    explicit Ring(Selection* owner)
        : SceneNode("HRotationDummyNode", 5), pickable(owner, k_pick_rotation_handle) {
      // World x 0.3..0.7 and z -0.1..0.1 is plan x 0.3..0.7 and y -0.1..0.1. Plan (0.5, 0) falls
      // inside both the ring and the cube's body.
      pickable.m_box = AABox({0.3f, 0.0f, -0.1f}, {0.7f, 1.0f, 0.1f});
    }
    IPickable* get_pickable() override { return &pickable; }
    SelectionPickable pickable;
  } ring(cube);
  scene.add_child(&ring);
  const int saves = project->saves;

  // Starting on the ring chooses rotation over moving the body.
  presenter->handle_pan(PresentationModel::k_pan_began, screen_point({0.5f, 0}));
  EXPECT_EQ(presenter->furnishing_edit().mode(), FurnishingEditInterface::Mode::Rotate);
  presenter->handle_pan(PresentationModel::k_pan_changed, screen_point({0.3f, 0.3f}));
  // The finger goes around the cube's centre from angle 0° to the point (0, 0.5) at 90°.
  presenter->handle_pan(PresentationModel::k_pan_changed, screen_point({0, 0.5f}));
  presenter->handle_pan(PresentationModel::k_pan_ended, screen_point({0, 0.5f}));
  EXPECT_NEAR(cube->angle(), 90.0f, 1e-3f);
  EXPECT_EQ(cube->position(), glm::vec3(0.0f));
  // The whole turn is one save.
  EXPECT_EQ(project->saves, saves + 1);
}

TEST_F(PresenterTest, LeavingAModeMidDragCancelsTheDragAndSpendsThePan) {
  ui::Button drawing;
  presenter->toggle_wall_drawing(drawing);
  presenter->handle_pan(PresentationModel::k_pan_began, screen_point({0, 0}));
  presenter->handle_pan(PresentationModel::k_pan_changed, screen_point({3, 0}));
  // A pinch beginning mid-drag leaves drawing mode and drops the half-drawn wall.
  presenter->handle_pinch(ui::GestureState::Began, screen_point({1, 1}), 1.0f);
  EXPECT_FALSE(presenter->is_drawing());
  EXPECT_FALSE(presenter->wall_creation().active());
  // The rest of the pan is still taken, so the camera never gets a pan that began elsewhere.
  EXPECT_TRUE(presenter->handle_pan(PresentationModel::k_pan_changed, screen_point({4, 0})));
  EXPECT_TRUE(presenter->handle_pan(PresentationModel::k_pan_ended, screen_point({4, 0})));
  EXPECT_TRUE(engine().walls().empty());
  EXPECT_FALSE(vault().edit_is_open());
  EXPECT_EQ(project->saves, 0);
  EXPECT_TRUE(presenter->camera_gestures_enabled());

  // A presenter that goes away mid-drag cancels it too.
  ui::Button again;
  presenter->toggle_wall_drawing(again);
  presenter->handle_pan(PresentationModel::k_pan_began, screen_point({0, 0}));
  presenter->handle_pan(PresentationModel::k_pan_changed, screen_point({3, 0}));
  // Destroying the presenter mid-drag leaves no wall and no open edit.
  presenter.reset();
  EXPECT_TRUE(engine().walls().empty());
  EXPECT_FALSE(vault().edit_is_open());
}

TEST_F(PresenterTest, SelectionFrameOfTheWholeClipSpaceIsTheWholeView) {
  // 10 m × (1024 / 768) / 2 ≈ 6.667 m either side of the centre. Together with z -5..5 this is
  // exactly what the camera shows.
  const float half_width = 10.0f * 1024.0f / 768.0f / 2.0f;
  const ui::Rect frame =
      presenter->gui_selection_frame(AABox({-half_width, 0, -5}, {half_width, 0, 5}));
  EXPECT_NEAR(frame.x(), 0.0, 1e-3);
  EXPECT_NEAR(frame.y(), 0.0, 1e-3);
  EXPECT_NEAR(frame.width(), 1024.0, 1e-3);
  EXPECT_NEAR(frame.height(), 768.0, 1e-3);
}

TEST_F(PresenterTest, DroppedSofaLandsUnderTheFingerAndItsEndIsOneStepAndOneSave) {
  // Cleared so that only this test's journal errors are counted below.
  platform::services::Journal::shared().clear();
  const Object3DMetaData& sofa = *catalogue->find_by_id(kSofaId);
  std::vector<std::string> counts;
  for (int i = 0; i < 4; ++i) {
    const std::size_t steps = undo_steps();
    const int saves = project->saves;
    // Four drops at the same point, each ended before the next.
    vault::HFurnishing* dropped = presenter->drop_furnishing(sofa, screen_point({2, 1.5f}));
    ASSERT_NE(dropped, nullptr);
    presenter->end_furnishing_drop();
    // Positions are plan coordinates: x, y, then height.
    EXPECT_NEAR(dropped->position().x, 2.0f, 1e-4f);
    EXPECT_NEAR(dropped->position().y, 1.5f, 1e-4f);
    EXPECT_EQ(dropped->angle(), 0.0f);
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(project->saves, saves + 1);
  }
  for (const auto& error : platform::services::Journal::shared().errors()) {
    EXPECT_EQ(error.domain, "MultipleFurnishing");
    counts.push_back(std::get<std::string>(error.userInfo.at("nbCreated")));
  }
  // Only two errors are journalled over the four drops, with nbCreated "2" then "3".
  EXPECT_EQ(counts, (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(presenter->drop_repeat_count(), 3);

  // Elsewhere: counting starts again.
  presenter->drop_furnishing(sofa, screen_point({-2, 1.5f}));
  presenter->end_furnishing_drop();
  EXPECT_EQ(presenter->drop_repeat_count(), 0);
}

TEST_F(PresenterTest, DroppedSofaFollowsTheFingerAndFarDropsAreRefused) {
  const Object3DMetaData& sofa = *catalogue->find_by_id(kSofaId);
  vault::HFurnishing* dropped = presenter->drop_furnishing(sofa, screen_point({0, 0}));
  // Moving the dropped piece is accepted, and it ends where the finger ended.
  EXPECT_TRUE(presenter->move_dropped_furnishing(*dropped, screen_point({1, -1})));
  presenter->end_furnishing_drop();
  EXPECT_NEAR(dropped->position().x, 1.0f, 1e-4f);
  EXPECT_NEAR(dropped->position().y, -1.0f, 1e-4f);

  // The view's centre is now 1500 m away, where a drop is refused and nothing is added and no edit
  // stays open.
  camera.set_position({1500.0f, 10.0f, 0.0f});
  const std::size_t pieces = engine().furnishings().size();
  EXPECT_EQ(presenter->drop_furnishing(sofa, {512, 384}), nullptr);
  EXPECT_EQ(engine().furnishings().size(), pieces);
  EXPECT_FALSE(vault().edit_is_open());
}

TEST(DropAngle, A3DViewTurnsTheDropToTheNearestQuarterOfTheView) {
  struct Case {
    glm::vec3 backward;
    float degrees;
  };
  // Only the backward vector's direction is given. The exact diagonal (1, _, 1) falls to 90, and
  // straight up, with no horizontal part, gives 0.
  for (const Case& c : {Case{{1, 0.3f, 1}, 90}, Case{{0.1f, 0.5f, 1}, 0}, Case{{-1, 0, 0.2f}, 270},
                        Case{{0, 1, 0}, 0}}) {
    EXPECT_EQ(PresentationModel::drop_angle(c.backward), c.degrees);
  }
}

TEST_F(PresenterTest, DroppedDoorSitsInItsWallAndSlidesAlongIt) {
  draw_square();
  // Searches for a wall at that screen point.
  vault::HWall* bottom = presenter->find_wall_at(screen_point({1.5f, 0}), true);
  ASSERT_EQ(bottom, wall_between({0, 0}, {4, 0}));
  const std::size_t steps = undo_steps();
  vault::HOpening* door =
      presenter->drop_opening(*catalogue->find_by_id(kDoorId), screen_point({1.5f, 0}), bottom);
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->wall(), bottom);
  for (float x : {1.8f, 2.2f, 2.6f})
    EXPECT_TRUE(presenter->move_dropped_opening(*door, screen_point({x, 0.05f})));
  presenter->end_furnishing_drop();
  EXPECT_EQ(door->wall(), bottom);
  EXPECT_NEAR(door->position().x, 2.6f, 1e-3f);
  EXPECT_NEAR(door->position().y, 0.0f, 1e-4f);
  EXPECT_EQ(bottom->openings().size(), 1u);
  // Dropping, three moves and the end make up one undo step.
  EXPECT_EQ(undo_steps(), steps + 1);
}

TEST_F(PresenterTest, ADropEndsOnTheAxisOfAWallWithRoomForItOrAddsNothing) {
  // A square room of 4 m with a 0.9 m door in the middle of its bottom
  // wall, and a 0.8 m wall beside it.
  draw_square();
  ui::Button drawing;
  presenter->toggle_wall_drawing(drawing);
  // A separate 0.8 m wall from (-2.5, 0) to (-1.7, 0), too short for the door.
  pan({-2.5f, 0}, {-1.7f, 0});
  presenter->toggle_wall_drawing(drawing);
  vault::HWall* bottom = wall_between({0, 0}, {4, 0});
  // The existing 1 m-scale door at the middle of the bottom wall must stay in place through every
  // case.
  vault::HOpening* door = vault().add_opening(catalogue->find_by_id(kDoorId), {2, 0}, bottom, glm::vec3(1.0f));
  ASSERT_NE(door, nullptr);
  vault().commit_edit_with_ids({door->id()}, 0);

  struct Case {
    const char* what;
    std::uint64_t id;
    glm::vec2 drop;
    std::vector<glm::vec2> path;
    bool placed;
    glm::vec2 at;
  };
  // Dropped where the finger shows the top of a wall, beside its axis.
  const Case cases[] = {
      {"crossed the bottom wall, released by a corner of the left one", kWindowId, {3.2f, 0.1f},
       {{3.0f, 0.1f}, {0.1f, 0.3f}}, false, {}},
      {"on a wall shorter than the door", kDoorId, {-2.1f, 0.1f}, {}, false, {}},
      {"over the door already there", kWindowId, {2.5f, 0.1f}, {}, false, {}},
      {"on the top wall", kWindowId, {2, 4.1f}, {}, true, {2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t steps = undo_steps();
    const std::size_t openings = engine().openings().size();
    const ui::Point drop = screen_point(c.drop);
    // Every drop point must be on a wall, so a refusal below comes from lack of room and not from
    // a miss.
    vault::HWall* wall = presenter->find_wall_at(drop, true);
    ASSERT_NE(wall, nullptr);
    vault::HOpening* dropped = presenter->drop_opening(*catalogue->find_by_id(c.id), drop, wall);
    for (const glm::vec2& p : c.path) {
      ASSERT_NE(dropped, nullptr);
      ASSERT_NE(presenter->find_wall_at(screen_point(p), true), nullptr);
      presenter->move_dropped_opening(*dropped, screen_point(p));
    }
    presenter->end_furnishing_drop();
    EXPECT_FALSE(vault().edit_is_open());
    expect_openings_in_place(engine());
    EXPECT_EQ(door->wall(), bottom);
    EXPECT_EQ(glm::vec2(door->plan_position()), glm::vec2(2, 0));
    // Openings and undo steps grow by one only in the placed case; refused drops leave both
    // unchanged.
    EXPECT_EQ(engine().openings().size(), openings + (c.placed ? 1 : 0));
    EXPECT_EQ(undo_steps(), steps + (c.placed ? 1 : 0));
    if (c.placed) {
      ASSERT_NE(dropped, nullptr);
      EXPECT_NEAR(glm::distance(dropped->plan_position(), c.at), 0.0f, 1e-4f);
    }
  }
}

TEST_F(PresenterTest, UndoAtTheEndOfTheHistoryDimsItsButtonAndSaves) {
  auto undo_button = std::make_shared<ui::Button>();
  auto redo_button = std::make_shared<ui::Button>();
  presenter->set_undo_redo_buttons(undo_button, redo_button);
  // With an empty history the undo button is dimmed from the start.
  EXPECT_DOUBLE_EQ(undo_button->alpha(), UndoRedoButtons::kDisabledAlpha);
  ui::Button drawing;
  presenter->toggle_wall_drawing(drawing);
  pan({0, 0}, {4, 0});
  EXPECT_TRUE(undo_button->isEnabled());
  EXPECT_DOUBLE_EQ(undo_button->alpha(), UndoRedoButtons::kEnabledAlpha);

  presenter->reset_interaction();
  const int saves = project->saves;
  // Undoing the only wall empties the history: undo is dimmed and disabled, redo is enabled, and
  // the undo is saved.
  presenter->undo(*undo_button);
  EXPECT_TRUE(engine().walls().empty());
  EXPECT_FALSE(undo_button->isEnabled());
  EXPECT_DOUBLE_EQ(undo_button->alpha(), UndoRedoButtons::kDisabledAlpha);
  EXPECT_TRUE(redo_button->isEnabled());
  EXPECT_EQ(project->saves, saves + 1);

  // The redo brings the wall back, disables redo, and saves again.
  presenter->redo(*redo_button);
  EXPECT_EQ(engine().walls().size(), 1u);
  EXPECT_FALSE(redo_button->isEnabled());
  EXPECT_EQ(project->saves, saves + 2);
}

TEST_F(PresenterTest, CameraModeButtonsSwapAndTheCameraGoesTo3DAndBack) {
  ui::Button wall, paint, flip, back, front;
  // The plan layout: front is shown and back is hidden.
  presenter->reset_ui(wall, paint, flip, back, front);
  EXPECT_EQ(front.alpha(), 1.0);
  EXPECT_EQ(back.alpha(), 0.0);

  // Pressing front swaps front and back and wall and paint, and turns the toggle on.
  presenter->change_camera_mode(front, wall, paint, flip, back, front);
  EXPECT_EQ(front.alpha(), 0.0);
  EXPECT_EQ(back.alpha(), 1.0);
  EXPECT_EQ(wall.alpha(), 0.0);
  EXPECT_EQ(paint.alpha(), 1.0);
  EXPECT_TRUE(presenter->camera_mode_toggle());
  // After 1.1 s the move to 3D has finished: the option menu is closed once, the camera mode is 1
  // and the perspective ratio is 1.
  loop.advance(1.1);
  EXPECT_EQ(screen->option_menus_closed, 1);
  EXPECT_EQ(presenter->camera_controller()->getCameraMode(), 1);
  EXPECT_EQ(camera.m_perspective_ratio, 1.0f);

  presenter->change_camera_mode(back, wall, paint, flip, front, front);
  EXPECT_EQ(wall.alpha(), 1.0);
  EXPECT_EQ(paint.alpha(), 0.0);
  EXPECT_EQ(front.alpha(), 1.0);
  EXPECT_FALSE(presenter->camera_mode_toggle());
  loop.advance(1.1);
  // Pressing back returns to mode 0 once the camera has moved back.
  EXPECT_EQ(presenter->camera_controller()->getCameraMode(), 0);
}

TEST_F(PresenterTest, ACameraModePressWhileTheCameraMovesLeavesButtonsAndViewAgreeing) {
  // Seconds between two presses: the second lands on the button the first
  // brought in. While the camera still moves it is ignored; after, it is a
  // change back.
  for (const double gap : {0.0, 0.001, 0.4, 0.7, 2.0}) {
    ui::Button wall, paint, flip, back, front;
    presenter->reset_ui(wall, paint, flip, back, front);
    // The controller, projection and ratio are reset each round, so one gap's result does not
    // affect the next.
    presenter->camera_controller()->setControlMode(0);
    camera.set_projection_type(vistra::pipeline::Camera::k_orthographic);
    camera.m_perspective_ratio = 0.0f;

    presenter->change_camera_mode(front, wall, paint, flip, back, front);
    loop.advance(gap);
    presenter->change_camera_mode(back, wall, paint, flip, front, front);
    loop.advance(2.5);
    // Gaps under 1 s fall within the move and leave the view in 3D; 2 s is after it and turns
    // back.
    const bool in_3d = gap < 1.0;
    EXPECT_EQ(presenter->camera_controller()->getCameraMode(), in_3d ? 1 : 0) << gap;
    EXPECT_EQ(camera.get_projection_type(), in_3d ? vistra::pipeline::Camera::k_perspective
                                                  : vistra::pipeline::Camera::k_orthographic)
        << gap;
    EXPECT_EQ(presenter->camera_mode_toggle(), in_3d) << gap;
    EXPECT_EQ(paint.alpha(), in_3d ? 1.0 : 0.0) << gap;
    EXPECT_EQ(wall.alpha(), in_3d ? 0.0 : 1.0) << gap;
    EXPECT_EQ(back.alpha(), in_3d ? 1.0 : 0.0) << gap;
    EXPECT_EQ(front.alpha(), in_3d ? 0.0 : 1.0) << gap;
    if (in_3d) {
      // Back to the plan for the next round.
      presenter->change_camera_mode(back, wall, paint, flip, front, front);
      loop.advance(1.1);
    }
  }
}

TEST_F(PresenterTest, ClearingTheTestSceneEmptiesThePlan) {
  draw_square();
  tap({2, 0});
  // Clearing prints fifty newlines, empties the plan and drops the selection.
  EXPECT_EQ(captured([&] { presenter->clear_test_scene(); }), std::string(50, '\n'));
  EXPECT_TRUE(engine().walls().empty());
  EXPECT_EQ(presenter->selected(), nullptr);
}

TEST_F(PresenterTest, DatabaseToolMeasuresIntoACopyAndLeavesTheCatalogueAlone) {
  testsupport::TempDir dir{"tessary-catalogue"};
  const auto original = dir.path() / "catalogue.sqlite";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(original.c_str(), &db), SQLITE_OK);
  // A small catalogue with two rows whose aabb texts are 'old'.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE t_object_3d (object_3d_id INTEGER, aabb TEXT);"
                         "INSERT INTO t_object_3d VALUES (11, 'old'), (21, 'old');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // Opens the file on each call and returns an empty string when no row has that id.
  auto aabb_of = [](const std::filesystem::path& file, int id) {
    sqlite3* handle = nullptr;
    sqlite3_open(file.c_str(), &handle);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(handle, "SELECT aabb FROM t_object_3d WHERE object_3d_id = ?1", -1, &query,
                       nullptr);
    sqlite3_bind_int(query, 1, id);
    std::string text;
    if (sqlite3_step(query) == SQLITE_ROW)
      text = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
    sqlite3_finalize(query);
    sqlite3_close(handle);
    return text;
  };

  presenter->set_catalogue_path(original.string());
  presenter->set_documents_directory(dir.path() / "Documents");
  // The tool writes into a copy under Documents. The copy's rows get new texts, while the original
  // file keeps 'old'.
  EXPECT_TRUE(presenter->build_database_info());
  const auto copy = dir.path() / "Documents" / "catalogue.sqlite";
  EXPECT_EQ(aabb_of(copy, 11), "200x80x90");
  EXPECT_EQ(aabb_of(copy, 21), "90x200x10");
  EXPECT_EQ(aabb_of(original, 11), "old");
  EXPECT_TRUE(catalogue->find_by_id(kDoorId)->is_opening);
  // Measuring leaves no furnishings or undo steps in the plan.
  EXPECT_TRUE(engine().furnishings().empty());
  EXPECT_EQ(undo_steps(), 0u);

  presenter->set_catalogue_path((dir.path() / "missing.sqlite").string());
  // With no catalogue at the path it fails and prints this line.
  EXPECT_EQ(captured([&] { EXPECT_FALSE(presenter->build_database_info()); }),
            "Can't copy database to document directory\n");
}

TEST_F(PresenterTest, FavouriteIsPhotographedOnTheNextFrameThenListed) {
  std::string reason;
  // A headless GL context is required; without one the test stops with the reason.
  platform::gl::Context* context = testsupport::headlessGlContext(&reason);
  ASSERT_NE(context, nullptr) << reason;
  VistraViewController renderer(*context, vistra::pipeline::PipelineSizes{32, 24, 28, 20, 64});
  renderer.viewDidLoad();
  renderer.setScene(&scene);
  renderer.setCamera(&camera);
  // The renderer draws this fixture's scene through its camera, and the presenter uses it for
  // photographs.
  renderer.setCameraFramingDelegate(presenter->camera_controller());
  presenter->set_vistra_view_controller(&renderer);
  presenter->load_favourites();
  std::vector<std::pair<std::uint32_t, SceneNode*>> added;
  presenter->set_template_added_handler(
      [&](std::uint32_t category, SceneNode* node) { added.emplace_back(category, node); });

  vault::HFurnishing* cube = vault().add_furnishing(catalogue->find_by_id(kCubeId), {1, 1, 0}, 0);
  vault().commit_edit_with_ids({cube->id()}, 0);
  presenter->add_favourite(*cube);
  loop.runUntilIdle();
  // The handler is called only once a frame has been drawn.
  EXPECT_TRUE(added.empty());  // not before the frame
  renderer.drawInRect();
  loop.runUntilIdle();
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].first, 0u);
  // The handler is given category 0 and the cube's own scene node.
  EXPECT_EQ(added[0].second, dynamic_cast<SceneNode*>(cube->graphics()->node()));
  ASSERT_EQ(presenter->favourites().templates()->hfurnishingstemplates_size(), 1);
  EXPECT_TRUE(catalogue->category_items(0).front()->is_template);

  // A piece that goes before its photograph takes the photograph with it.
  vault::HFurnishing* other = vault().add_furnishing(catalogue->find_by_id(kCubeId), {3, 1, 0}, 0);
  vault().commit_edit_with_ids({other->id()}, 0);
  presenter->add_favourite(*other);
  // Removed before the next frame, so its favourite never reaches the handler or the templates.
  vault().remove_furnishing(other);
  renderer.drawInRect();
  loop.runUntilIdle();
  EXPECT_EQ(added.size(), 1u);
  EXPECT_EQ(presenter->favourites().templates()->hfurnishingstemplates_size(), 1);
  // The renderer is local while the presenter outlives it, so the presenter and the renderer's
  // scene are unhooked before it is destroyed.
  presenter->set_vistra_view_controller(nullptr);
  renderer.setScene(nullptr);
}
