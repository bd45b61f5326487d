// The main editing screen and the context bar with the object contexts,
// driven as a person drives them: taps, pans and pinches through the
// recognisers, and the bar's buttons pressed where they are drawn.
#include <functional>

#include "EditingScreenFixture.h"
#include "Editor/Context/UIButtonWithKeyboard.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/HRoom.h"
#include "Model/Plan/HWall.h"
#include "Model/Units/UnitSystem.h"
#include "Platform/ui/AlertController.h"
#include "Platform/ui/Keyboard.h"
#include "Platform/ui/Responder.h"

using namespace editortest;

namespace {

// What a person types on the keyboard goes to the first responder.
void type(const std::string& text) {
  auto* input = dynamic_cast<ui::KeyInput*>(ui::Responder::firstResponder());
  ASSERT_NE(input, nullptr);
  input->insertText(text);
}

}  // namespace

TEST_F(EditingScreenTest, TapOnAnAxisParallelWallOpensTheWallBarAndStartsWallEditing) {
  draw_square();
  // A free wall beside the room borders nothing: no hide row.
  draw_wall({-5, -3}, {-3, -3});
  struct Case {
    glm::vec2 at;
    std::vector<std::string> rows;
  } cases[] = {
      {{2, 0}, {"Points", "Split", "Hide", "Delete", "slider"}},
      {{-4, -3}, {"Points", "Split", "Delete", "slider"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows.size());
    touch_tap(c.at);
    Selection* wall = presenter->selected();
    ASSERT_NE(Vault::wall_of(wall), nullptr);
    EXPECT_EQ(wall->state(), Selection::kWallEdit);
    EXPECT_TRUE(presenter->is_wall_edit());
    EXPECT_EQ(context_bar->contextType(), ContextViewController::k_wall);
    EXPECT_EQ(rows(), c.rows);
    EXPECT_EQ(value_text(), "0.25");
    EXPECT_DOUBLE_EQ(context_bar->widthSlider()->value(), 0.25);
    EXPECT_EQ(context_bar->view()->frame().height(),
              ContextViewController::k_header_height +
                  ContextViewController::k_row_height * double(c.rows.size() - 1) +
                  ContextViewController::k_slider_row_height);
    EXPECT_TRUE(bar_open());
    loop.runUntilIdle();
    EXPECT_TRUE(context_bar->editButton()->isUserInteractionEnabled());
    EXPECT_FALSE(context_bar->editButton()->isHighlighted());
  }
  EXPECT_EQ(project->saves, 5);
}

TEST_F(EditingScreenTest, ObliqueWallOnlyMovesByItsEndPoints) {
  draw_wall({0, 0}, {3, 2});
  touch_tap({1.5f, 1.0f});
  ASSERT_NE(Vault::wall_of(presenter->selected()), nullptr);
  EXPECT_TRUE(presenter->is_point_move());
  EXPECT_EQ(presenter->selected()->state(), Selection::kSelected);
  loop.runUntilIdle();
  EXPECT_FALSE(context_bar->editButton()->isUserInteractionEnabled());
  EXPECT_TRUE(context_bar->editButton()->isHighlighted());
}

TEST_F(EditingScreenTest, PointsButtonSwitchesBetweenMovingTheWallAndItsEnds) {
  draw_square();
  touch_tap({2, 0});
  auto points = context_bar->editButton();
  touch_view(*points);
  EXPECT_TRUE(points->isSelected());
  EXPECT_TRUE(presenter->is_point_move());
  loop.runUntilIdle();
  EXPECT_TRUE(points->isHighlighted());
  touch_view(*points);
  EXPECT_FALSE(points->isSelected());
  EXPECT_TRUE(presenter->is_wall_edit());
}

TEST_F(EditingScreenTest, SplitKeepsTheBarOnTheNewWallAndSavesOnce) {
  draw_square();
  touch_tap({2, 0});
  const int saves = project->saves;
  const std::size_t steps = undo_steps();
  const ui::Rect place = context_bar->view()->frame();
  touch_view(*row(1));
  vault::HWall* second = wall_between({2, 0}, {4, 0});
  ASSERT_NE(second, nullptr);
  ASSERT_NE(wall_between({0, 0}, {2, 0}), nullptr);
  EXPECT_EQ(presenter->selected(), second);
  EXPECT_EQ(context()->selection(), second);
  EXPECT_EQ(second->state(), Selection::kWallEdit);
  EXPECT_TRUE(bar_open());
  EXPECT_EQ(context_bar->view()->frame(), place);
  EXPECT_EQ(project->saves, saves + 1);
  EXPECT_EQ(undo_steps(), steps + 1);

  // A wall shorter than half a metre is not cut: no step, nothing to save.
  draw_wall({-5, 3}, {-4.6f, 3});
  touch_tap({-4.8f, 3});
  vault::HWall* short_wall = Vault::wall_of(presenter->selected());
  ASSERT_NE(short_wall, nullptr);
  const int saves_before_short = project->saves;
  touch_view(*row(1));
  EXPECT_EQ(presenter->selected(), short_wall);
  EXPECT_NE(wall_between({-5, 3}, {-4.6f, 3}), nullptr);
  EXPECT_TRUE(bar_open());
  EXPECT_EQ(project->saves, saves_before_short);
}

TEST_F(EditingScreenTest, HidingAVisibleWallSavesAndTheRowOffersShowing) {
  draw_square();
  touch_tap({2, 0});
  vault::HWall* wall = Vault::wall_of(presenter->selected());
  const int saves = project->saves;
  auto hide = context_bar->hideButton();
  touch_view(*hide);
  EXPECT_FALSE(wall->is_visible());
  EXPECT_EQ(project->saves, saves + 1);
  EXPECT_EQ(hide->attributedTitleForState(ui::ControlStateNormal)->text, "Show");
  touch_view(*hide);
  EXPECT_TRUE(wall->is_visible());
  EXPECT_EQ(hide->attributedTitleForState(ui::ControlStateNormal)->text, "Hide");
}

TEST_F(EditingScreenTest, WidthSliderDragIsOneUndoStepSavedOnceAtTheReleaseAndShowsTheUnit) {
  draw_square();
  touch_tap({2, 0});
  vault::HWall* wall = Vault::wall_of(presenter->selected());
  const int saves = project->saves;
  const std::size_t steps = undo_steps();
  ui::Slider& slider = *context_bar->widthSlider();
  UnitSystem::set_metric(false);
  slider.sendActionsForControlEvents(ui::ControlEventTouchDown);
  for (double v : {0.27, 0.304, 0.33}) {
    slider.setValue(v);
    slider.sendActionsForControlEvents(ui::ControlEventValueChanged);
    // Nothing saved while the knob moves.
    EXPECT_EQ(project->saves, saves);
  }
  slider.sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  const std::string imperial = UnitSystem::format_length_value(true, 0.33f);
  UnitSystem::set_metric(true);
  EXPECT_FLOAT_EQ(wall->width(), 0.33f);
  EXPECT_EQ(value_text(), imperial);
  EXPECT_NE(imperial, "0.33");
  EXPECT_EQ(undo_steps(), steps + 1);
  EXPECT_EQ(project->saves, saves + 1);

  // A touch that leaves the width as it was records and saves nothing.
  slider.sendActionsForControlEvents(ui::ControlEventTouchDown);
  slider.sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(undo_steps(), steps + 1);
  EXPECT_EQ(project->saves, saves + 1);
}

TEST_F(EditingScreenTest, RemovingAWallClosesTheBarAndSaves) {
  draw_square();
  touch_tap({2, 0});
  const int saves = project->saves;
  touch_view(*row(3));
  EXPECT_EQ(wall_between({0, 0}, {4, 0}), nullptr);
  EXPECT_TRUE(engine().rooms().empty());
  EXPECT_FALSE(bar_open());
  EXPECT_EQ(presenter->selected(), nullptr);
  EXPECT_EQ(context()->selection(), nullptr);
  EXPECT_EQ(project->saves, saves + 1);
}

TEST_F(EditingScreenTest, RenamingARoomWritesEveryKeystrokeAndReturnSavesOnce) {
  draw_square();
  touch_tap({2, 2});
  vault::HRoom* room = engine().rooms().front().get();
  ASSERT_EQ(presenter->selected(), room);
  EXPECT_EQ(context_bar->contextType(), ContextViewController::k_room);
  EXPECT_EQ(rows(), (std::vector<std::string>{"Move", "Rename", "Delete"}));
  const int saves = project->saves;

  touch_view(*row(1));
  EXPECT_TRUE(ui::Keyboard::isVisible());
  EXPECT_TRUE(room->is_renaming());
  // The camera brings the room's centre just above the keyboard's top.
  loop.advance(1.0);
  const glm::vec4 clip = camera.get_view_projection_matrix() * glm::vec4(2.0f, 0.0f, -2.0f, 1.0f);
  const ui::Rect keyboard = ui::Keyboard::frame();
  EXPECT_NEAR((clip.x / clip.w + 1) / 2 * 1024, keyboard.midX(), 1.0);
  EXPECT_NEAR((1 - clip.y / clip.w) / 2 * 768, keyboard.minY(), 1.0);
  EXPECT_LT(keyboard.minY(), 700);
  auto rename = std::dynamic_pointer_cast<UIButtonWithKeyboard>(row(1));
  EXPECT_EQ(rename->textField()->text(), room->name());
  rename->textField()->clear();
  EXPECT_EQ(room->name(), "");
  type("K");
  type("it");
  EXPECT_EQ(room->name(), "Kit");
  type("chen");
  EXPECT_EQ(project->saves, saves);
  type("\n");
  EXPECT_EQ(room->name(), "Kitchen");
  EXPECT_FALSE(ui::Keyboard::isVisible());
  EXPECT_FALSE(room->is_renaming());
  EXPECT_EQ(project->saves, saves + 1);
  EXPECT_EQ(presenter->selected(), nullptr);
  EXPECT_EQ(room->state(), Selection::kNone);
  EXPECT_FALSE(bar_open());

  // The keyboard of another text field is none of the room's business.
  auto other = std::make_shared<ui::TextField>();
  window->addSubview(other);
  other->becomeFirstResponder();
  other->resignFirstResponder();
  EXPECT_FALSE(room->is_renaming());
  EXPECT_EQ(project->saves, saves + 1);
}

// The caret and the selection of the name's field reach the room, whose
// label shows them; the rename is one undo step when the name changed, none
// when Escape gave the name back or nothing was typed; a tap on the plan
// away from the label ends the typing and keeps what was typed.
TEST_F(EditingScreenTest, ARoomsTypedNameShowsItsCaretAndIsOneUndoStepOrNoneWhenGivenBack) {
  draw_square();
  vault::HRoom* room = engine().rooms().front().get();
  const std::string name = room->name();
  const std::size_t n = name.size();
  // Where the history stands: the steps an undo may take back.
  auto history = [&] { return engine().undo_redo().index(); };
  auto field = [&] { return std::dynamic_pointer_cast<UIButtonWithKeyboard>(row(1))->textField(); };
  struct Case {
    const char* what;
    std::function<void()> end;  // how the typing ends
    std::string kept;           // the name then
    int steps;                  // undo steps made
  } cases[] = {
      {"return", [&] { type("\n"); }, name.substr(0, n - 1) + "X", 1},
      {"escape", [&] { field()->cancelEditing(); }, name, 0},
      {"tap away", [&] { touch_tap({-3, -3}); }, name.substr(0, n - 1) + "X", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(room->name(), name);
    touch_tap({2, 2});
    ASSERT_EQ(presenter->selected(), room);
    const int steps = history();
    touch_view(*row(1));
    ASSERT_TRUE(field()->isFirstResponder());
    EXPECT_EQ(room->name_caret().caret, n);
    field()->moveCaret(ui::CaretMove::Left, true);
    EXPECT_EQ(room->name_caret().anchor, n);
    EXPECT_EQ(room->name_caret().caret, n - 1);
    type("X");
    EXPECT_EQ(room->name_caret().caret, n);
    EXPECT_EQ(room->name(), name.substr(0, n - 1) + "X");
    c.end();
    EXPECT_FALSE(room->is_renaming());
    EXPECT_EQ(room->name(), c.kept);
    ASSERT_EQ(history(), steps + c.steps);
    if (c.steps) {
      vault().undo(*catalogue);
      room = engine().rooms().front().get();
      EXPECT_EQ(room->name(), name);
    }
  }
  // Nothing typed: no step.
  touch_tap({2, 2});
  const int steps = history();
  touch_view(*row(1));
  type("\n");
  EXPECT_EQ(history(), steps);
}

TEST_F(EditingScreenTest, WithAKeyboardThatTakesNoScreenRenamingLeavesTheCameraAlone) {
  struct PhysicalKeyboard {
    PhysicalKeyboard() { ui::Keyboard::setHeight(0); }
    ~PhysicalKeyboard() { ui::Keyboard::setHeight(-1); }
  } keyboard;
  draw_square();
  touch_tap({2, 2});
  const glm::vec3 before = camera.get_position();
  touch_view(*row(1));
  EXPECT_TRUE(engine().rooms().front()->is_renaming());
  loop.advance(1.0);
  EXPECT_EQ(camera.get_position(), before);
}

TEST_F(EditingScreenTest, RoomDeletionAsksFirstAndCancelChangesNothing) {
  draw_square();
  touch_tap({2, 2});
  vault::HRoom* room = engine().rooms().front().get();
  const int saves = project->saves;
  const ui::Rect place = context_bar->view()->frame();
  touch_view(*row(2));
  auto alert = ui::Application::shared().topAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->alertTitle(), "Delete room");
  ASSERT_EQ(alert->actions().size(), 2u);
  EXPECT_EQ(alert->actions()[0]->style(), ui::AlertActionStyle::Destructive);
  EXPECT_TRUE(alert->chooseActionWithTitle("Cancel"));
  ASSERT_EQ(engine().rooms().size(), 1u);
  EXPECT_EQ(engine().rooms().front().get(), room);
  EXPECT_EQ(presenter->selected(), room);
  EXPECT_TRUE(bar_open());
  EXPECT_EQ(context_bar->view()->frame(), place);
  EXPECT_EQ(project->saves, saves);

  touch_view(*row(2));
  ASSERT_TRUE(ui::Application::shared().topAlert()->chooseActionWithTitle("OK"));
  EXPECT_TRUE(engine().rooms().empty());
  EXPECT_EQ(presenter->selected(), nullptr);
  EXPECT_FALSE(bar_open());
  EXPECT_EQ(project->saves, saves + 1);
}

TEST_F(EditingScreenTest, TwoFingerTapDeselectsAndClosesTheBar) {
  draw_square();
  touch_tap({2, 2});
  ASSERT_TRUE(bar_open());
  touch_tap({2, 2}, 2);
  EXPECT_EQ(presenter->selected(), nullptr);
  EXPECT_EQ(engine().rooms().front()->state(), Selection::kNone);
  EXPECT_FALSE(bar_open());
  EXPECT_EQ(presenter->context_type(), 0);
}

TEST_F(EditingScreenTest, FurnishingBarMirrorsWithOneStepAndOneSaveEach) {
  vault::HFurnishing* sofa = vault().add_furnishing(catalogue->find_by_id(kSofaId), {5, 0, 0}, 0);
  vault().commit_edit_with_ids({sofa->id()}, 0);
  touch_tap({5, 0});
  ASSERT_EQ(presenter->selected(), sofa);
  EXPECT_EQ(context_bar->contextType(), ContextViewController::k_furnishing);
  EXPECT_EQ(rows(), (std::vector<std::string>{"Resize", "Mirror", "Reset", "Delete", "Favourite"}));
  EXPECT_TRUE(presenter->is_furnishing_edit());
  const int saves = project->saves;
  const std::size_t steps = undo_steps();
  auto mirror = context_bar->mirrorButton();
  touch_view(*mirror);
  EXPECT_TRUE(sofa->is_reversed());
  loop.runUntilIdle();
  EXPECT_TRUE(mirror->isHighlighted());
  touch_view(*mirror);
  EXPECT_FALSE(sofa->is_reversed());
  EXPECT_EQ(project->saves, saves + 2);
  EXPECT_EQ(undo_steps(), steps + 2);

  // Resize turns the scale handles on and off.
  touch_view(*row(0));
  EXPECT_TRUE(presenter->is_scale());
  EXPECT_EQ(sofa->state(), Selection::kScale);
  touch_view(*row(0));
  EXPECT_FALSE(presenter->is_scale());
  EXPECT_EQ(sofa->state(), Selection::kSelected);
}

TEST_F(EditingScreenTest, OpeningBarShowsItsSideAndRemovingItWhileDraggedEndsTheDragFirst) {
  draw_square();
  vault::HWall* wall = wall_between({0, 0}, {4, 0});
  vault::HOpening* door =
      vault().add_opening(catalogue->find_by_id(kDoorId), {2, 0}, wall, glm::vec3(1.0f));
  ASSERT_NE(door, nullptr);
  vault().commit_edit_with_ids({door->id()}, 0);
  door->set_orientation(true);
  touch_tap({2, 0});
  ASSERT_EQ(presenter->selected(), door);
  EXPECT_EQ(context_bar->contextType(), ContextViewController::k_opening);
  EXPECT_EQ(rows(),
            (std::vector<std::string>{"Resize", "Swing", "Mirror", "Reset", "Delete", "Favourite"}));
  EXPECT_TRUE(context_bar->orientationButton()->isSelected());
  EXPECT_FALSE(context_bar->mirrorButton()->isSelected());

  // A drag begun on the door, then the bar's Delete before it ends.
  ASSERT_TRUE(presenter->handle_pan(PresentationModel::k_pan_began, screen_point({2, 0})));
  presenter->handle_pan(PresentationModel::k_pan_changed, screen_point({2.5f, 0}));
  const int saves = project->saves;
  // The bar is faded and deaf to touches during a drag: the action is sent
  // as the end of a drag that never came would leave it.
  std::string warnings = captured([&] { context_bar->remove(*row(4)); });
  EXPECT_TRUE(wall->openings().empty());
  EXPECT_FALSE(presenter->furnishing_edit().active());
  EXPECT_FALSE(bar_open());
  EXPECT_EQ(presenter->selected(), nullptr);
  // The drag's end and the removal.
  EXPECT_EQ(project->saves, saves + 2);
  EXPECT_EQ(warnings.find("WARNING"), std::string::npos);
}

TEST_F(EditingScreenTest, ContextLetsGoOfAWallAnUndoDeletes) {
  draw_square();
  // The wall drawn last, which the undo takes away.
  touch_tap({0, 2});
  ASSERT_NE(context()->selection(), nullptr);
  // Undone behind the bar's back: the wall object is gone.
  vault().undo(*catalogue);
  EXPECT_EQ(context()->selection(), nullptr);
  const int saves = project->saves;
  touch_view(*row(3));  // Delete on nothing: nothing removed, still saved
  touch_view(*row(1));  // Split on nothing closes the bar
  EXPECT_EQ(project->saves, saves + 1);
  EXPECT_FALSE(bar_open());
}

TEST_F(EditingScreenTest, ButtonsKeepTheirTouchesAndDeclinedPansMoveTheCamera) {
  const int saves = project->saves;
  // The wall button takes its tap: had the plan seen it too, the tap would
  // have left drawing mode at once.
  touch_view(*main->wallCreationButton());
  EXPECT_TRUE(presenter->is_drawing());
  EXPECT_TRUE(main->wallCreationButton()->isSelected());
  touch_pan({-5, -3}, {-3, -3});
  EXPECT_NE(wall_between({-5, -3}, {-3, -3}), nullptr);
  EXPECT_EQ(camera.get_position(), glm::vec3(0.0f, 10.0f, 0.0f));
  EXPECT_EQ(project->saves, saves + 1);

  // Any tap on the plan unselects the wall button and leaves drawing; update
  // with another value leaves it alone.
  main->update(1);
  EXPECT_TRUE(main->wallCreationButton()->isSelected());
  touch_tap({5, 3});
  EXPECT_FALSE(main->wallCreationButton()->isSelected());
  EXPECT_FALSE(presenter->is_drawing());

  // Without a mode the same pan is the camera's.
  touch_pan({-5, 2}, {-3, 2});
  EXPECT_NEAR(camera.get_position().x, -2.0f, 1e-3f);
}

TEST_F(EditingScreenTest, CameraModeButtonsSwapWallAndPaintAndResetUIRestoresThem) {
  auto front = main->cameraModeFrontButton();
  auto back = main->cameraModeBackButton();
  main->resetUI();
  EXPECT_EQ(front->alpha(), 1.0);
  EXPECT_EQ(back->alpha(), 0.0);
  touch_view(*front);
  EXPECT_EQ(front->alpha(), 0.0);
  EXPECT_EQ(back->alpha(), 1.0);
  EXPECT_EQ(main->wallCreationButton()->alpha(), 0.0);
  EXPECT_EQ(main->paintButton()->alpha(), 1.0);
  loop.advance(2.0);
  EXPECT_NE(presenter->camera_controller()->getCameraMode(), CameraController::k_mode_aerial);
  touch_view(*back);
  EXPECT_EQ(front->alpha(), 1.0);
  EXPECT_EQ(back->alpha(), 0.0);
  EXPECT_EQ(main->wallCreationButton()->alpha(), 1.0);
  loop.advance(2.0);
  EXPECT_EQ(presenter->camera_controller()->getCameraMode(), CameraController::k_mode_aerial);
}

TEST_F(EditingScreenTest, WallBarIn3DHasNoPointsRow) {
  draw_square();
  touch_view(*main->cameraModeFrontButton());
  loop.advance(2.0);
  ASSERT_NE(presenter->camera_controller()->getCameraMode(), CameraController::k_mode_aerial);
  Selection* wall = wall_between({0, 0}, {4, 0});
  presenter->set_selected(wall);
  wall->set_state(Selection::kSelected);
  vistra::scene::SelectionPick pick = hit(wall, vistra::scene::k_pick_wall);
  presenter->open_context(&pick);
  EXPECT_EQ(context_bar->contextType(), ContextViewController::k_wall_3d);
  EXPECT_EQ(rows(), (std::vector<std::string>{"Split", "Hide", "Delete", "slider"}));
  EXPECT_EQ(context_bar->editButton(), nullptr);
  EXPECT_TRUE(presenter->is_wall_edit());
}
