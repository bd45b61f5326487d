// The level height on the options screen and the undo history: a move of
// the level slider is one step, and undo and redo bring the walls, the
// slider and the saved plan back together.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Editor/Main/MainViewController.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Editor/Tessary.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Model/Plan/HWall.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Units/UnitSystem.h"
#include "Model/Vault.h"
#include "Platform/ui/TouchDriver.h"
#include "Scene/Annotations/AnnotationQueue.h"
#include "Serialization/Codec.h"
#include "ShellFixture.h"
#include "Shell/OptionViewController.h"
#include "support/TempDir.h"

namespace {

using shelltest::centreOf;

class LevelHeightTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (HasFatalFailure()) return;
    launchOnDemoPlan("Kitchen.tsy");
    options = root->option_view_controller;
    presenter = root->tessary->getPresentationModel();
    ASSERT_FALSE(presenter->vault().land_surveyor().walls().empty());
  }

  // Opens the options panel with its tab and drags the level slider's
  // thumb to the value; the finger lifts there.
  void dragLevelTo(double metres) {
    if (options->shouldShowMenu()) touches.tap(centreOf(*options->show_hide_button));
    settle();
    ASSERT_FALSE(options->shouldShowMenu());
    ui::Slider& slider = *options->levelHeightDefaultSlider;
    double x = 0;
    for (double at = 0; at <= slider.bounds().width(); at += 0.25)
      if (std::fabs(slider.valueAtX(at) - metres) < std::fabs(slider.valueAtX(x) - metres)) x = at;
    const ui::Point from = slider.convertPointToView(slider.thumbRect().center(), nullptr);
    const ui::Point to = slider.convertPointToView({x, slider.bounds().height() / 2}, nullptr);
    touches.down(1, from);
    shelltest::moveInSteps(touches, from, to, 10);
    touches.up(1);
    settle();
    touches.tap(centreOf(*options->show_hide_button));
    settle();
  }

  void press(const std::shared_ptr<ui::Button>& button) {
    ASSERT_TRUE(button->isEnabled());
    touches.tap(centreOf(*button));
    settle();
  }
  void undo() { press(root->main_view_controller->undoButton()); }
  void redo() { press(root->main_view_controller->redoButton()); }

  // The slider, its label, the ceilings' height, the plan's default and
  // every wall, in the editor and in the saved document, all say `metres`.
  void expectLevel(double metres) {
    EXPECT_NEAR(options->levelHeightDefaultSlider->value(), metres, 1e-6) << "slider";
    EXPECT_EQ(options->levelheightValueLabel->text(), UnitSystem::format_length(false, float(metres)));
    ASSERT_NE(AnnotationQueue::instance(), nullptr);
    EXPECT_NEAR(AnnotationQueue::instance()->m_level_height, metres, 1e-6) << "ceilings";
    const Vault& vault = presenter->vault();
    EXPECT_NEAR(vault.default_wall_height(), metres, 1e-6) << "the plan's height";
    for (const auto& wall : vault.land_surveyor().walls())
      EXPECT_NEAR(wall->height(), metres, 1e-6) << wall->id();
    protocol::Plan saved;
    ASSERT_TRUE(serialization::parse(saved, testsupport::readFile(documents() / "Kitchen.tsy" / "plan.data")));
    EXPECT_NEAR(saved.default_hwall_height(), metres, 1e-6) << "saved";
    for (const protocol::HWall& wall : saved.hwalls()) EXPECT_NEAR(wall.height(), metres, 1e-6) << "saved";
  }

  std::size_t wallCount() const { return presenter->vault().land_surveyor().walls().size(); }

  std::shared_ptr<OptionViewController> options;
  PresentationModel* presenter = nullptr;
  ui::TouchDriver touches;
};

TEST_F(LevelHeightTest, AMoveOfTheLevelSliderIsOneStepThatUndoAndRedoTakeWithTheSlider) {
  // The height the plan has, and an edit of its walls before the move: a
  // wall split in two.
  dragLevelTo(1.6);
  expectLevel(1.6);
  Vault& vault = presenter->vault();
  const std::size_t walls = wallCount();
  ASSERT_NE(vault.split_wall(Vault::selection_of(vault.land_surveyor().walls().front().get())), nullptr);
  ASSERT_EQ(wallCount(), walls + 1);
  root->project_view_controller->save_plan();
  settle();

  dragLevelTo(3.0);
  expectLevel(3.0);

  // Undo takes the height back first, the slider with it; the wall stays
  // split.
  undo();
  expectLevel(1.6);
  EXPECT_EQ(wallCount(), walls + 1);
  undo();
  expectLevel(1.6);
  EXPECT_EQ(wallCount(), walls);

  redo();
  expectLevel(1.6);
  EXPECT_EQ(wallCount(), walls + 1);
  redo();
  expectLevel(3.0);
  EXPECT_FALSE(root->main_view_controller->redoButton()->isEnabled());

  // A touch of the slider that leaves the height as it was is no step: what
  // was undone is still there to redo.
  undo();
  dragLevelTo(1.6);
  expectLevel(1.6);
  EXPECT_TRUE(root->main_view_controller->redoButton()->isEnabled());
  redo();
  expectLevel(3.0);
  EXPECT_EQ(wallCount(), walls + 1);
}

}  // namespace
