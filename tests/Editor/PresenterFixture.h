/*
 * Builds the test world in declaration order: the scene, its root, the factory, the handle scale,
 * the magnet dispatcher, the catalogue, the plan and the camera. The constructor then registers
 * these objects in the global slots and creates the presenter over them. Plan nodes made later
 * therefore land in `scene` and can be picked through the camera. The helpers turn plan metres
 * into screen points with screen_point and send taps, pans and drawn squares through the
 * presenter's entry points. The destructor removes the presenter and plan before clearing the
 * globals.
 */
#pragma once
// The presenter wired like the application's: the main plan world with
// pickable stand-ins of the plan scene's nodes, a 1024 x 768 editing screen,
// the plan camera 10 m up looking straight down, a recording projects screen
// and context bar, and a context factory whose contexts note their
// selections. One plan metre is 76.8 points on screen; the plan's origin is
// the view's centre and plan y grows upwards.
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <vector>

#include "Editor/Camera/CameraController.h"
#include "Editor/Plan.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/scene/SceneNode.h"
#include "Model/Bridges/HandleScale.h"
#include "Model/Bridges/SceneRoots.h"
#include "Model/Plan/HRoom.h"
#include "Model/Snapping/MagnetSnapper.h"
#include "OperatorFixture.h"
#include "PickableScene.h"
#include "Platform/ui/View.h"
#include "Platform/ui/Window.h"
#include "support/VirtualMainLoop.h"

namespace editortest {

class FakeEditingScreen : public EditingScreen {
 public:
  // The view starts at the origin with the fixture's 1024 x 768 size, which screen_point assumes.
  FakeEditingScreen() : m_view(std::make_shared<ui::View>(ui::Rect(0, 0, 1024, 768))) {}
  void update(int flag) override { updates.push_back(flag); }
  std::shared_ptr<ui::View> view() const override { return m_view; }
  void closeOptionMenu() override { ++option_menus_closed; }
  std::vector<int> updates;
  int option_menus_closed = 0;

 private:
  std::shared_ptr<ui::View> m_view;
};

// A context that notes every selection it is given.
class RecordingContext : public ObjectContext {
 public:
  explicit RecordingContext(int kind) : kind(kind) {}
  bool setSelection(Selection* selection, const ui::Rect& frame) override {
    // Giving the same selection twice in a row returns false and records nothing. followSelection
    // always appends, without a frame, so `frames` can be shorter than `selections`.
    if (!selections.empty() && selections.back() == selection) return false;
    selections.push_back(selection);
    frames.push_back(frame);
    return true;
  }
  void followSelection(Selection* selection) override { selections.push_back(selection); }
  int kind;
  std::vector<Selection*> selections;
  std::vector<ui::Rect> frames;
};

// Everything but the main editing screen, which the fixtures give.
class PresenterWorld : public ::testing::Test {
 protected:
  // 768 points over the 10 m the camera shows vertically. The whole-clip-space test shows z -5..5
  // filling the view's height.
  static constexpr float kPointsPerMetre = 76.8f;

  explicit PresenterWorld(const std::shared_ptr<EditingScreen>& main_screen) {
    // The globals are set before the presenter exists, so everything it makes on the plan sees
    // this fixture's root, factory, reach and magnets.
    main_scene_root().root = &root;
    PlanNodeFactorySlot::set(&factory);
    HandleScaleService::set_source(&reach);
    dispatcher.set_magnet_scene(&plan->magnet_scene());
    MagnetDispatcherSlot::set(&dispatcher);
    MagnetSnapper::instance().set_magnet_scene(&plan->magnet_scene());

    camera.set_aspect(1024.0f / 768.0f);
    // A quarter turn about x makes the camera at y = 10 look straight down at the floor.
    camera.set_orientation(glm::quat(glm::vec3(-glm::half_pi<float>(), 0.0f, 0.0f)));
    camera.set_projection_type(vistra::pipeline::Camera::k_orthographic);
    camera.set_position({0.0f, 10.0f, 0.0f});
    // Ratio 0 is the flat plan view; the 3D camera-mode test expects 1 after switching.
    camera.m_perspective_ratio = 0.0f;

    presenter = std::make_unique<PresentationModel>(*plan, scene);
    presenter->set_object3d_collector(catalogue.get());
    presenter->add_view(main_screen);
    presenter->set_camera(&camera);
    presenter->set_project_view_controller(project);
    presenter->set_context_view_controller(bar);
    // Every context the presenter asks for is kept in `contexts`, in creation order, for the tests
    // to inspect.
    presenter->set_context_factory([this](int kind) {
      contexts.push_back(std::make_shared<RecordingContext>(kind));
      return contexts.back();
    });
  }
  ~PresenterWorld() override {
    // The presenter and plan go first, while the slots still point at this fixture's objects. Then
    // the slots are cleared and the snapper's magnets are set back to enabled with its active
    // layers reset, so one test's changes do not carry into the next.
    presenter.reset();
    plan.reset();
    main_scene_root().root = nullptr;
    PlanNodeFactorySlot::set(nullptr);
    HandleScaleService::set_source(nullptr);
    MagnetDispatcherSlot::set(nullptr);
    MagnetSnapper& snapper = MagnetSnapper::instance();
    snapper.set_magnet_scene(nullptr);
    snapper.set_wall_magnet_enabled(true);
    snapper.set_furnishing_magnet_enabled(true);
    snapper.reset_active_layers();
  }

  // Plan (4, 0) gives (512 + 4 × 76.8, 384) = (819.2, 384). Plan (0, 4) gives (512, 76.8), because
  // screen y grows downwards.
  static ui::Point screen_point(glm::vec2 plan_point) {
    return {512.0 + plan_point.x * kPointsPerMetre, 384.0 - plan_point.y * kPointsPerMetre};
  }

  Vault& vault() { return plan->vault(); }
  vault::LandSurveyor& engine() { return vault().land_surveyor(); }
  std::size_t undo_steps() { return engine().undo_redo().size(); }

  // A one-finger pan handed to the presenter as the main screen does, with
  // what it declines going to the camera controller.
  struct PanResult {
    std::vector<bool> used;
  };
  // One began, `steps` evenly spaced changes whose last one is exactly `to`, and an ended at `to`.
  // `used` therefore holds steps + 2 answers, in that order.
  PanResult pan(glm::vec2 from, glm::vec2 to, int steps = 8) {
    PanResult result;
    result.used.push_back(
        presenter->handle_pan(PresentationModel::k_pan_began, screen_point(from)));
    for (int i = 1; i <= steps; ++i)
      result.used.push_back(presenter->handle_pan(
          PresentationModel::k_pan_changed, screen_point(from + (to - from) * (float(i) / steps))));
    result.used.push_back(presenter->handle_pan(PresentationModel::k_pan_ended, screen_point(to)));
    return result;
  }
  void tap(glm::vec2 at, int kind = PresentationModel::k_tap_one_finger) {
    presenter->handle_tap(screen_point(at), kind);
  }
  // The corners go (0,0), (4,0), (4,4), (0,4) for the defaults. The fourth pan ends on the first
  // corner, closing the loop.
  void draw_square(glm::vec2 origin = {0, 0}, float side = 4.0f) {
    const glm::vec2 corners[] = {origin, origin + glm::vec2(side, 0),
                                 origin + glm::vec2(side, side), origin + glm::vec2(0, side)};
    ui::Button drawing;
    presenter->toggle_wall_drawing(drawing);
    for (int i = 0; i < 4; ++i) pan(corners[i], corners[(i + 1) % 4]);
    presenter->toggle_wall_drawing(drawing);
  }
  vault::HWall* wall_between(glm::vec2 a, glm::vec2 b) {
    return editortest::wall_between(engine(), a, b);
  }
  // Only the scene's direct children are searched.
  PickableWallNode* node_of(vault::HWall* wall) {
    for (auto* child : scene.get_children())
      if (auto* node = dynamic_cast<PickableWallNode*>(child); node && node->owner() == wall)
        return node;
    return nullptr;
  }

  // Members are built in this order and destroyed in reverse. `plan` must exist before the
  // constructor body reads its magnet scene, and `root` must come after `scene`.
  testsupport::VirtualMainLoop loop;
  testsupport::TempSettings settings;
  vistra::scene::Scene scene{"Main Scene"};
  PickableSceneRoot root{scene};
  PickableNodeFactory factory;
  testsupport::FixedHandleScale reach;
  MagnetDispatcher dispatcher;
  std::unique_ptr<Object3DCollector> catalogue = make_catalogue();
  std::unique_ptr<Plan> plan = std::make_unique<Plan>();
  vistra::pipeline::Camera camera;
  std::shared_ptr<RecordingProjectScreen> project = std::make_shared<RecordingProjectScreen>();
  std::shared_ptr<RecordingContextBar> bar = std::make_shared<RecordingContextBar>();
  std::vector<std::shared_ptr<RecordingContext>> contexts;
  std::unique_ptr<PresentationModel> presenter;
};

class PresenterTest : public PresenterWorld {
 protected:
  // The fake screen is created once and passed to the world as its main view, and also kept as
  // `screen` so tests can read its records.
  PresenterTest() : PresenterTest(std::make_shared<FakeEditingScreen>()) {}
  explicit PresenterTest(std::shared_ptr<FakeEditingScreen> fake)
      : PresenterWorld(fake), screen(std::move(fake)) {}

  std::shared_ptr<FakeEditingScreen> screen;
};

}  // namespace editortest
