// A plan handed over by another start while the user is in the middle of
// something in the open plan: what the user was doing ends as Escape ends
// it, its outcome stays with the plan it was done in (saved), and the
// plan that came opens whole; the finger still held does nothing more.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Editor/Context/ContextViewController.h"
#include "Editor/Context/HRoomContext.h"
#include "Editor/Context/UIButtonWithKeyboard.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Editor/Tessary.h"
#include "Engine/scene/Pickable.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Library/SharedPlanArchive.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/HRoom.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Vault.h"
#include "Platform/foundation/Localization.h"
#include "Platform/ui/AlertController.h"
#include "Platform/ui/Responder.h"
#include "Platform/ui/TouchDriver.h"
#include "ShellFixture.h"
#include "Shell/BrowserViewController.h"

namespace fs = std::filesystem;

namespace {

enum class Gesture { CatalogueDrag, WallDrawing, CameraPan, RoomMove, PieceMove, RoomName };
const char* const k_names[] = {"CatalogueDrag", "WallDrawing", "CameraPan", "RoomMove", "PieceMove", "RoomName"};

protocol::Plan packagePlan(const fs::path& package) {
  std::ifstream in(package / "plan.data", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  protocol::Plan plan;
  plan.ParsePartialFromString(bytes);
  return plan;
}

template <class T>
std::shared_ptr<T> findView(const std::shared_ptr<ui::View>& view) {
  if (auto found = std::dynamic_pointer_cast<T>(view)) return found;
  for (const auto& child : view->subviews())
    if (auto found = findView<T>(child)) return found;
  return nullptr;
}

class ArrivalTest : public shelltest::ShellTest, public ::testing::WithParamInterface<Gesture> {
 protected:
  PresentationModel& presenter() { return *root->tessary->getPresentationModel(); }
  vault::LandSurveyor& model() { return presenter().vault().land_surveyor(); }

  // The demo Studio shared as a zip beside the library, as a mail brings it.
  fs::path shareStudio() {
    const fs::path shared = home.path() / "Arrived.tsy";
    std::string error;
    EXPECT_TRUE(library::zipPackage(testsupport::sourceResources() / "Data" / "PlanDemo" / "Studio.tsy", shared,
                                    error))
        << error;
    return shared;
  }

  ui::Point screenOf(glm::vec2 plan) {
    return presenter().gui_selection_frame(vistra::pipeline::AABox(glm::vec3(plan.x, 0.0f, -plan.y))).center();
  }
  // Where a finger finds the object first, near a plan point.
  std::optional<ui::Point> pickable(glm::vec2 near, int type) {
    for (float dx = -0.6f; dx <= 0.6f; dx += 0.3f)
      for (float dy = -0.6f; dy <= 0.6f; dy += 0.3f) {
        const ui::Point p = screenOf(near + glm::vec2(dx, dy));
        if (!root->view()->bounds().contains(p)) continue;
        const auto picks = presenter().pick(p);
        if (!picks.empty() && picks.front().m_pick_type == type) return p;
      }
    return std::nullopt;
  }
  void tap(ui::Point p) {
    touches.tap(p);
    touches.advance(1.0);
    settle();
  }

  // Starts the gesture; where the held finger is, when one is.
  std::optional<ui::Point> start(Gesture gesture) {
    switch (gesture) {
      case Gesture::CatalogueDrag: {
        auto browser = root->browser_view_controller;
        browser->show_hide_menu(nullptr);
        settle();
        browser->select_category(*browser->buttonArray[0]);
        root->view()->layoutIfNeeded();
        const ui::Rect frame = browser->collectionView->frameForItem({0, 1});
        const ui::Point from = browser->collectionView->convertPointToView(frame.center(), nullptr);
        touches.down(1, from);
        const ui::Point to{from.x, from.y - 300.0};
        shelltest::moveInSteps(touches, from, to, 20);
        EXPECT_NE(browser->draggedFurnishing(), nullptr) << "the piece is in the plan";
        return to;
      }
      case Gesture::WallDrawing:
        presenter().toggle_wall_drawing(button);
        break;
      case Gesture::CameraPan: break;
      case Gesture::RoomMove:
      case Gesture::RoomName: {
        std::optional<ui::Point> at;
        for (const auto& room : model().rooms())
          if ((at = pickable(room->centroid(), vistra::scene::k_pick_room))) break;
        EXPECT_TRUE(at) << "no room to touch";
        if (!at) return std::nullopt;
        tap(*at);
        if (gesture == Gesture::RoomMove) {
          presenter().toggle_room_move(button);
          from = *at;
          break;
        }
        auto context = std::dynamic_pointer_cast<HRoomContext>(presenter().contexts().front());
        auto field = findView<UIButtonWithKeyboard>(root->context_view_controller->view());
        EXPECT_TRUE(context && field);
        if (!context || !field) return std::nullopt;
        context->rename(*field);
        auto* typing = dynamic_cast<ui::KeyInput*>(ui::Responder::firstResponder());
        EXPECT_NE(typing, nullptr);
        if (typing) typing->insertText(" typed");
        settle();
        return std::nullopt;
      }
      case Gesture::PieceMove: {
        std::optional<ui::Point> at;
        for (const auto& piece : model().furnishings())
          if ((at = pickable(piece->plan_position(), vistra::scene::k_pick_furnishing))) break;
        EXPECT_TRUE(at) << "no piece to touch";
        if (!at) return std::nullopt;
        tap(*at);
        presenter().set_furnishing_edit(true);
        from = *at;
        break;
      }
    }
    touches.down(1, from);
    const ui::Point to{from.x + 60, from.y + 40};
    shelltest::moveInSteps(touches, from, to, 10);
    return to;
  }

  ui::TouchDriver touches;
  ui::Button button;
  ui::Point from{300, 200};
};

TEST_P(ArrivalTest, APlanArrivingMidGestureEndsItAsEscapeWouldAndOpensWhole) {
  launchOnDemoPlan("Kitchen.tsy");
  saveOpenPlan();
  const fs::path kitchen = documents() / "Kitchen.tsy";
  const protocol::Plan before = packagePlan(kitchen);
  const fs::path shared = shareStudio();
  if (HasFailure()) return;
  const protocol::Plan arriving = packagePlan(testsupport::sourceResources() / "Data" / "PlanDemo" / "Studio.tsy");

  const Gesture gesture = GetParam();
  std::optional<ui::Point> finger = start(gesture);
  if (HasFailure()) return;

  delegate->application_openURL("file://" + shared.string(), {});
  settle();

  // The finger, still held, goes on moving and is lifted: nothing of the
  // old plan is reached any more, nothing of the new one is changed.
  if (finger) {
    shelltest::moveInSteps(touches, *finger, {finger->x - 80, finger->y + 30}, 10);
    touches.up(1);
  }
  settle();

  const auto& loaded = root->project_view_controller->loadedURL();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->filename(), "Arrived.tsy");
  EXPECT_EQ(ui::Responder::firstResponder(), nullptr) << "nothing is typed any more";
  EXPECT_EQ(model().undo_redo().size(), 0u) << "the plan that came is as it came";
  EXPECT_EQ(model().walls().size(), static_cast<std::size_t>(arriving.hwalls_size()));
  EXPECT_EQ(model().rooms().size(), static_cast<std::size_t>(arriving.hrooms_size()));
  EXPECT_EQ(model().furnishings().size(), static_cast<std::size_t>(arriving.hfurnishings_size()));

  // The plan left: a piece dropped from the catalogue is kept there (saved,
  // one undo step of that plan), whatever else was under way is undone.
  const protocol::Plan after = packagePlan(kitchen);
  if (gesture == Gesture::CatalogueDrag) {
    EXPECT_EQ(after.hfurnishings_size(), before.hfurnishings_size() + 1);
    EXPECT_EQ(after.hwalls_size(), before.hwalls_size());
  } else {
    EXPECT_EQ(after.SerializeAsString(), before.SerializeAsString());
  }
}

INSTANTIATE_TEST_SUITE_P(EveryGesture, ArrivalTest,
                         ::testing::Values(Gesture::CatalogueDrag, Gesture::WallDrawing, Gesture::CameraPan,
                                           Gesture::RoomMove, Gesture::PieceMove, Gesture::RoomName),
                         [](const ::testing::TestParamInfo<Gesture>& info) { return k_names[int(info.param)]; });

}  // namespace

namespace {

// Questions open when a plan arrives: one about a room of the plan it
// replaces ends as its Cancel would (the room stays), the library's own
// (deleting a plan) stays to be answered.
TEST_F(ArrivalTest, AQuestionAboutAnObjectOfThePlanReplacedEndsAsItsCancelAndTheLibrarysStay) {
  launchOnDemoPlan("Kitchen.tsy");
  saveOpenPlan();
  const fs::path kitchen = documents() / "Kitchen.tsy";
  const protocol::Plan before = packagePlan(kitchen);
  const fs::path shared = shareStudio();
  if (HasFailure()) return;
  std::optional<ui::Point> at;
  for (const auto& room : model().rooms())
    if ((at = pickable(room->centroid(), vistra::scene::k_pick_room))) break;
  ASSERT_TRUE(at) << "no room to touch";
  tap(*at);
  auto context = std::dynamic_pointer_cast<HRoomContext>(presenter().contexts().front());
  ASSERT_TRUE(context);
  root->project_view_controller->erasePlanAlert();
  context->remove();
  ASSERT_EQ(ui::Application::shared().presentedAlerts().size(), 2u);

  delegate->application_openURL("file://" + shared.string(), {});
  settle();
  ASSERT_EQ(root->project_view_controller->loadedURL(), documents() / "Arrived.tsy");
  const auto alerts = ui::Application::shared().presentedAlerts();
  ASSERT_EQ(alerts.size(), 1u) << "the question about the room is gone";
  EXPECT_EQ(alerts.front()->alertTitle(), platform::localizedString("PlanDeletion"));
  EXPECT_EQ(packagePlan(kitchen).hrooms_size(), before.hrooms_size()) << "the room asked about stays";

  // The library's question deletes the plan it asked about.
  ASSERT_TRUE(alerts.front()->chooseActionWithTitle(platform::localizedString("Ok")));
  settle();
  EXPECT_FALSE(fs::exists(kitchen));
  EXPECT_EQ(root->project_view_controller->loadedURL(), documents() / "Arrived.tsy");
}

}  // namespace
