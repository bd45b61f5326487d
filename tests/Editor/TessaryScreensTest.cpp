// The central object wires the real main editing screen and context bar:
// the screen gets the presenter before its view loads, and the presenter
// makes the object contexts behind the bar once both screens are given.
#include <gtest/gtest.h>

#include <filesystem>

#include "Editor/Context/ContextViewController.h"
#include "Editor/Context/HWallContext.h"
#include "Editor/Main/MainViewController.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Editor/Tessary.h"
#include "Engine/scene/Pickable.h"
#include "Engine/scene/PickQuery.h"
#include "Model/Plan/LandSurveyor.h"
#include "OperatorFixture.h"
#include "Platform/foundation/Bundle.h"
#include "Platform/ui/Window.h"
#include "support/VirtualMainLoop.h"
#include "support/SourceDir.h"

namespace {

TEST(TessaryScreensTest, MainScreenAndContextBarAreWiredThroughTheCentralObject) {
  testsupport::VirtualMainLoop loop;
  testsupport::TempSettings settings;
  ui::Application::shared().reset();
  auto tessary = std::make_unique<Tessary>(
      platform::Bundle(testsupport::sourceResources()),
      std::vector<std::string>{"en"});
  auto main = std::make_shared<MainViewController>();
  auto bar = std::make_shared<ContextViewController>();
  auto project = std::make_shared<editortest::RecordingProjectScreen>();
  tessary->setMainViewController(main);
  tessary->setContextViewController(bar);
  tessary->setProjectViewController(project);
  PresentationModel& presenter = *tessary->getPresentationModel();

  // The undo and redo buttons went to the plan's history, which dims them.
  EXPECT_EQ(main->presentation_model(), &presenter);
  EXPECT_FALSE(main->undoButton()->isEnabled());
  EXPECT_DOUBLE_EQ(main->redoButton()->alpha(), 0.2);

  ui::Button drawing;
  presenter.toggle_wall_drawing(drawing);
  presenter.handle_pan(PresentationModel::k_pan_began, {512, 384});
  presenter.handle_pan(PresentationModel::k_pan_changed, {700, 384});
  presenter.handle_pan(PresentationModel::k_pan_ended, {800, 384});
  ASSERT_EQ(presenter.vault().land_surveyor().walls().size(), 1u);
  EXPECT_EQ(project->saves, 1);
  EXPECT_TRUE(main->undoButton()->isEnabled());

  Selection* wall = Vault::selection_of(presenter.vault().land_surveyor().walls().front().get());
  presenter.set_selected(wall);
  const vistra::scene::SelectionPick pick = editortest::hit(wall, vistra::scene::k_pick_wall);
  presenter.open_context(&pick);
  auto context = std::dynamic_pointer_cast<HWallContext>(bar->delegate());
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->selection(), wall);
  EXPECT_EQ(bar->contextType(), ContextViewController::k_wall);
  EXPECT_FALSE(bar->view()->isHidden());

  tessary.reset();
  ui::Application::shared().reset();
}

}  // namespace
