// The desktop's editing keys on the main editing screen: each presses what a
// finger would, and only where a finger could.
#include "EditingScreenFixture.h"
#include "Model/Plan/HRoom.h"
#include "Model/Plan/HWall.h"
#include "Platform/ui/AlertController.h"
#include "Platform/ui/Keyboard.h"

using namespace editortest;
using ui::KeyCommand;
using ui::sendKeyCommand;

// Delete goes through the bar's Delete row, so it removes the selected wall and with it the
// square's room, closes the bar, and makes one save and one undo step; Undo and Redo then act only
// when their buttons could be pressed.
TEST_F(EditingScreenTest, DeleteIsTheBarsDeleteRowAndUndoRedoFollowTheirButtons) {
  draw_square();
  EXPECT_FALSE(sendKeyCommand(KeyCommand::Delete)) << "nothing selected: no Delete row";
  // Plan point (2, 0) lies on the square's wall from (0, 0) to (4, 0), so this tap selects that
  // wall and opens its bar.
  touch_tap({2, 0});
  ASSERT_TRUE(bar_open());
  const int saves = project->saves;
  const int steps = undo_steps();
  EXPECT_TRUE(sendKeyCommand(KeyCommand::Delete));
  EXPECT_EQ(wall_between({0, 0}, {4, 0}), nullptr);
  EXPECT_TRUE(engine().rooms().empty());
  EXPECT_FALSE(bar_open());
  EXPECT_EQ(project->saves, saves + 1);
  EXPECT_EQ(undo_steps(), steps + 1);

  // Nothing has been undone yet, so the redo button is disabled and the Redo key reports false
  // without acting.
  EXPECT_FALSE(main->redoButton()->isEnabled());
  EXPECT_FALSE(sendKeyCommand(KeyCommand::Redo)) << "the redo button can't be pressed";
  EXPECT_TRUE(sendKeyCommand(KeyCommand::Undo));
  EXPECT_NE(wall_between({0, 0}, {4, 0}), nullptr);
  EXPECT_EQ(engine().rooms().size(), 1u);
  EXPECT_TRUE(sendKeyCommand(KeyCommand::Redo));
  EXPECT_EQ(wall_between({0, 0}, {4, 0}), nullptr);

  // Under a panel the editor takes no touches, and no keys.
  main->view()->setUserInteractionEnabled(false);
  // The key is refused and the wall stays deleted, just as a touch would be refused.
  EXPECT_FALSE(sendKeyCommand(KeyCommand::Undo));
  EXPECT_EQ(wall_between({0, 0}, {4, 0}), nullptr);
  main->view()->setUserInteractionEnabled(true);
  // A view over the undo button catches the finger, and the key with it.
  const ui::Rect undo = main->undoButton()->convertRectToView(main->undoButton()->bounds(), nullptr);
  auto cover = std::make_shared<ui::View>(undo);
  window->addSubview(cover);
  EXPECT_FALSE(sendKeyCommand(KeyCommand::Undo));
  cover->removeFromSuperview();
  EXPECT_TRUE(sendKeyCommand(KeyCommand::Undo));
}

TEST_F(EditingScreenTest, EscapeDeselectsAsATapOnEmptyGroundThenLeavesWallDrawing) {
  draw_square();
  // Plan point (2, 2) is inside the square, so the tap selects the room rather than a wall.
  touch_tap({2, 2});
  vault::HRoom* room = engine().rooms().front().get();
  ASSERT_EQ(presenter->selected(), room);
  ASSERT_TRUE(bar_open());
  EXPECT_TRUE(sendKeyCommand(KeyCommand::Cancel));
  EXPECT_EQ(presenter->selected(), nullptr);
  EXPECT_EQ(room->state(), Selection::kNone);
  EXPECT_FALSE(bar_open());
  EXPECT_EQ(presenter->context_type(), 0);
  // With no selection and no mode, Cancel has nothing to do and reports false.
  EXPECT_FALSE(sendKeyCommand(KeyCommand::Cancel)) << "nothing left to cancel";

  touch_view(*main->wallCreationButton());
  ASSERT_TRUE(presenter->is_drawing());
  // A later Cancel leaves wall drawing, unselects the wall button, and leaves the one room in
  // place.
  EXPECT_TRUE(sendKeyCommand(KeyCommand::Cancel));
  EXPECT_FALSE(presenter->is_drawing());
  EXPECT_FALSE(main->wallCreationButton()->isSelected());
  EXPECT_EQ(engine().rooms().size(), 1u);
}

TEST_F(EditingScreenTest, DeletingARoomByKeyAsksTheSameQuestion) {
  draw_square();
  touch_tap({2, 2});
  const int saves = project->saves;
  EXPECT_TRUE(sendKeyCommand(KeyCommand::Delete));
  auto alert = ui::Application::shared().topAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->alertTitle(), "Delete room");
  // Nothing behind the question hears the keys; Escape is its Cancel and
  // leaves the room as it was.
  EXPECT_TRUE(sendKeyCommand(KeyCommand::Undo));
  EXPECT_EQ(ui::Application::shared().topAlert(), alert);
  EXPECT_EQ(engine().rooms().size(), 1u);
  EXPECT_TRUE(sendKeyCommand(KeyCommand::Cancel));
  EXPECT_EQ(ui::Application::shared().topAlert(), nullptr);
  EXPECT_EQ(engine().rooms().size(), 1u);
  // The Cancel path saves nothing; only OK, below, deletes the room and saves once.
  EXPECT_EQ(project->saves, saves);
  ASSERT_TRUE(sendKeyCommand(KeyCommand::Delete));
  alert = ui::Application::shared().topAlert();
  ASSERT_NE(alert, nullptr);
  ASSERT_TRUE(alert->chooseActionWithTitle("OK"));
  EXPECT_TRUE(engine().rooms().empty());
  EXPECT_EQ(project->saves, saves + 1);
}
