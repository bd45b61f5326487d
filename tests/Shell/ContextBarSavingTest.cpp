// Every action of the context bar that changes the plan reaches the saved
// document: after the action, and after the undo and the redo of it, the
// plan.data of the open plan is the plan the editor holds, and undo and redo
// give back the very bytes saved before and after the action.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Editor/Context/ContextViewController.h"
#include "Editor/Main/MainViewController.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Editor/Tessary.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Engine/scene/PickQuery.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/HRoom.h"
#include "Model/Plan/HWall.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Vault.h"
#include "Platform/ui/AlertController.h"
#include "Platform/ui/Controls.h"
#include "Platform/ui/Responder.h"
#include "Platform/ui/TouchDriver.h"
#include "Serialization/Codec.h"
#include "ShellFixture.h"

namespace {

using shelltest::centreOf;

class ContextBarSavingTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (HasFatalFailure()) return;
    launchOnDemoPlan("Family house.tsy");
    saveOpenPlan();
    presenter = root->tessary->getPresentationModel();
    bar = root->context_view_controller;
  }

  vault::LandSurveyor& engine() { return presenter->vault().land_surveyor(); }
  // The plan of the saved document and the plan the editor holds, each
  // without the document's own name and description, and without the
  // materials of the walls' end segments, which a wall names only once a
  // frame has drawn it anew.
  static std::string planOnly(protocol::Plan plan) {
    plan.clear_id();
    plan.clear_name();
    plan.clear_description();
    for (protocol::HWall& wall : *plan.mutable_hwalls()) {
      auto& materials = *wall.mutable_hmaterials();
      for (int i = materials.size() - 1; i >= 0; --i)
        if (materials.Get(i).id().starts_with("FrontEdge_") || materials.Get(i).id().starts_with("BackEdge_"))
          materials.DeleteSubrange(i, 1);
    }
    return plan.SerializePartialAsString();
  }
  std::string saved() const {
    protocol::Plan plan;
    if (!serialization::parse(plan, testsupport::readFile(documents() / "Family house.tsy" / "plan.data")))
      return "unreadable";
    return planOnly(std::move(plan));
  }
  std::string held() {
    protocol::Plan plan;
    presenter->vault().save(plan);
    return planOnly(std::move(plan));
  }

  // A tap where the plan view shows the object on top; false when it shows
  // nowhere.
  bool select(Selection* object) {
    if (!object) return false;
    const auto& view = *root->main_view_controller->view();
    for (double y = 110; y < 650; y += 12)
      for (double x = 160; x < 860; x += 12) {
        const ui::Point p = view.convertPointToView({x, y}, nullptr);
        const auto picks = presenter->pick(p);
        if (picks.empty() || picks.front().m_selection != object) continue;
        touches.tap(p);
        settle();
        return presenter->selected() == object && !bar->view()->isHidden();
      }
    return false;
  }

  // The bar's row of that title.
  std::shared_ptr<ui::Button> row(const std::string& title) const {
    for (const auto& view : bar->buttonStack())
      if (auto button = std::dynamic_pointer_cast<ui::Button>(view)) {
        const auto shown = button->attributedTitleForState(ui::ControlStateNormal);
        if (shown && shown->text == title) return button;
      }
    return nullptr;
  }
  void press(const std::string& title) {
    auto button = row(title);
    ASSERT_NE(button, nullptr) << title;
    touches.tap(centreOf(*button));
    settle();
  }
  void press(const std::shared_ptr<ui::Button>& button) {
    ASSERT_TRUE(button->isEnabled());
    touches.tap(centreOf(*button));
    settle();
  }

  // The width knob dragged to `metres` in small moves, then let go.
  void dragWidthTo(double metres) {
    ui::Slider& slider = *bar->widthSlider();
    double x = 0;
    for (double at = 0; at <= slider.bounds().width(); at += 0.25)
      if (std::abs(slider.valueAtX(at) - metres) < std::abs(slider.valueAtX(x) - metres)) x = at;
    const ui::Point from = slider.convertPointToView(slider.thumbRect().center(), nullptr);
    const ui::Point to = slider.convertPointToView({x, slider.bounds().height() / 2}, nullptr);
    touches.down(1, from);
    shelltest::moveInSteps(touches, from, to, 10);
    touches.up(1);
    settle();
  }

  void type(const std::string& text) {
    auto* input = dynamic_cast<ui::KeyInput*>(ui::Responder::firstResponder());
    ASSERT_NE(input, nullptr);
    input->insertText(text);
    settle();
  }

  // A wall long enough to split, clear of openings, bordering a room.
  vault::HWall* roomWall() {
    for (const auto& wall : engine().walls())
      if (!wall->rooms().empty() && wall->openings().empty() && wall->length() > 1.0f) return wall.get();
    return nullptr;
  }
  vault::HWall* plainWall() {
    for (const auto& wall : engine().walls())
      if (wall->openings().empty() && wall->length() > 1.0f) return wall.get();
    return nullptr;
  }
  vault::HFurnishing* piece() {
    for (const auto& furnishing : engine().furnishings())
      if (!furnishing->is_opening()) return furnishing.get();
    return nullptr;
  }
  vault::HOpening* opening() {
    return engine().openings().empty() ? nullptr : *engine().openings().begin();
  }
  vault::HRoom* room() { return engine().rooms().empty() ? nullptr : engine().rooms().front().get(); }

  PresentationModel* presenter = nullptr;
  std::shared_ptr<ContextViewController> bar;
  ui::TouchDriver touches;
};

TEST_F(ContextBarSavingTest, EveryChangeMadeInTheBarIsSavedAndUndoAndRedoSaveTheVeryPlan) {
  struct Case {
    const char* name;
    std::function<Selection*()> object;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"wall split", [&] { return roomWall(); }, [&] { press("Split"); }},
      {"wall width", [&] { return roomWall(); }, [&] { dragWidthTo(0.33); }},
      {"wall hide", [&] { return roomWall(); }, [&] { press("Hide"); }},
      {"room rename",
       [&] { return room(); },
       [&] {
         press("Rename");
         type("Pantry");
         type("\n");
       }},
      {"piece mirror", [&] { return piece(); }, [&] { press("Mirror"); }},
      {"piece delete", [&] { return piece(); }, [&] { press("Delete"); }},
      {"opening swing", [&] { return opening(); }, [&] { press("Swing"); }},
      {"opening mirror", [&] { return opening(); }, [&] { press("Mirror"); }},
      // Before the room delete, which takes the last walls clear of openings.
      {"wall delete", [&] { return plainWall(); }, [&] { press("Delete"); }},
      {"room delete",
       [&] { return room(); },
       [&] {
         press("Delete");
         auto alert = ui::Application::shared().topAlert();
         ASSERT_NE(alert, nullptr);
         ASSERT_TRUE(alert->chooseActionWithTitle("OK"));
         settle();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presenter->tap_empty_ground();
    settle();
    ASSERT_TRUE(select(c.object()));
    const std::string before = saved();
    ASSERT_TRUE(before == held());

    c.act();
    const std::string after = held();
    ASSERT_FALSE(after == before) << "the action changed nothing";
    EXPECT_TRUE(saved() == after) << "the change is not saved";

    press(root->main_view_controller->undoButton());
    EXPECT_TRUE(held() == before) << "the undo is not exact";
    EXPECT_TRUE(saved() == before) << "the undo is not saved";

    press(root->main_view_controller->redoButton());
    EXPECT_TRUE(held() == after) << "the redo is not exact";
    EXPECT_TRUE(saved() == after) << "the redo is not saved";
  }
}

}  // namespace
