#include "Editor/Tessary.h"

#include <glm/gtc/quaternion.hpp>

#include "Editor/Camera/CameraController.h"
#include "Editor/Catalogue/CatalogueReader.h"
#include "Editor/TouchPad/TouchPadViewController.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/IVisual.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/scene/SceneWalk.h"
#include "Engine/view/VistraViewController.h"
#include "Library/PlanInventory.h"
#include "Model/Bridges/SceneRoots.h"
#include "Model/Snapping/MagnetSnapper.h"
#include "Platform/ui/View.h"
#include "Scene/ScenePdfExportPage.h"

namespace {

constexpr float k_initial_height = 3.0f;
constexpr float k_look_down = -1.5707964f;

}  // namespace

Tessary::Tessary(const platform::Bundle& bundle, const std::vector<std::string>& preferredLanguages) {
  // Catalogue first: plans refer to its records.
  if (auto path = CatalogueReader::load(m_object3d_collector, m_texture_collector, bundle, preferredLanguages)) {
    m_database_path = path->string();
  }

  // The export world. Its objects take their scene root from the slot while
  // the exporting flag is up.
  m_scene_export = std::make_unique<vistra::scene::Scene>("Export scene");
  m_plan_export = std::make_unique<Plan>();
  m_camera_export = std::make_unique<vistra::pipeline::Camera>();
  setUpCamera(*m_camera_export);
  scene_exporting_flag = 1;

  // The main world.
  m_scene = std::make_unique<vistra::scene::Scene>("Main Scene");
  m_camera = std::make_unique<vistra::pipeline::Camera>();
  setUpCamera(*m_camera);
  scene_exporting_flag = 0;
  m_plan = std::make_unique<Plan>();

  m_camera_controller = std::make_shared<CameraController>();
  m_camera_controller->setScene(m_scene.get());
  m_camera_controller->setCamera(m_camera.get());
  m_presentation_model_holder = std::make_shared<PresentationModelHolder>();
  m_plan_inventory =
      std::make_shared<PlanInventory>(&m_plan->vault(), &m_plan_export->vault(), &m_object3d_collector);

  // Every magnet made from now on, in either world, registers with the main
  // world's magnet scene, which is also the one snapping searches.
  m_magnet_dispatcher.set_magnet_scene(&m_plan->magnet_scene());
  MagnetDispatcherSlot::set(&m_magnet_dispatcher);
  MagnetSnapper::instance().set_magnet_scene(&m_plan->magnet_scene());
}

Tessary::~Tessary() {
  unwireViewController();
  m_plan_inventory.reset();
  m_presentation_model_holder.reset();
  if (m_touch_pad) m_touch_pad->setCameraController({});
  m_touch_pad.reset();
  m_camera_controller.reset();

  // Plan objects take their nodes and magnets with them while the scenes
  // and the dispatcher still exist.
  m_plan_export.reset();
  m_plan.reset();
  m_camera_export.reset();
  m_scene_export.reset();
  m_camera.reset();
  m_scene.reset();

  if (MagnetDispatcherSlot::instance() == &m_magnet_dispatcher) MagnetDispatcherSlot::set(nullptr);
  MagnetSnapper::instance().set_magnet_scene(nullptr);
  scene_exporting_flag = 0;
}

void Tessary::setUpCamera(vistra::pipeline::Camera& camera) {
  camera.set_position(glm::vec3(0.0f, k_initial_height, 0.0f));
  camera.set_orientation(glm::angleAxis(k_look_down, glm::vec3(1.0f, 0.0f, 0.0f)) * glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  camera.set_projection_type(vistra::pipeline::Camera::k_orthographic);
}

// --- wiring --------------------------------------------------------------------

void Tessary::setMainView(const std::shared_ptr<ui::View>& view) {
  m_main_view = view;
  mainViewDidResize();
  m_camera_controller->setView(view);
  m_camera_controller->setCamera(m_camera.get());
}

void Tessary::mainViewDidResize() {
  const std::shared_ptr<ui::View> view = m_main_view.lock();
  if (!view) return;
  const ui::Size size = view->frame().size;
  // A view folded to nothing has no shape to take.
  if (!(size.width > 0 && size.height > 0)) return;
  m_camera->set_aspect(static_cast<float>(size.width / size.height));
}

void Tessary::setVistraViewController(VistraViewController* controller) {
  if (controller == m_view_controller) return;
  unwireViewController();
  m_view_controller = controller;
  if (!controller) return;
  controller->setScene(m_scene.get());
  controller->setSceneExport(m_scene_export.get());
  controller->setCamera(m_camera.get());
  controller->setCameraFramingDelegate(m_camera_controller);
  controller->setPdfExportPage(std::make_shared<ScenePdfExportPage>());
  if (m_touch_pad) controller->setTouchPadViewController(m_touch_pad);
  controller->setLoadingDelegate(m_loading_delegate);
}

void Tessary::unwireViewController() {
  VistraViewController* controller = m_view_controller;
  if (!controller) return;
  m_view_controller = nullptr;
  // The main scene's visuals are released by the switch; the export
  // scene's are only ever prepared by a PDF drawing, which releases them.
  controller->setScene(nullptr);
  controller->setSceneExport(nullptr);
  controller->setCamera(nullptr);
  controller->setCameraFramingDelegate({});
  controller->setPdfExportPage(nullptr);
  controller->setTouchPadViewController(nullptr);
  controller->setLoadingDelegate({});
  controller->setPresentationModel(nullptr);
}

void Tessary::setTouchPadViewController(const std::shared_ptr<TouchPadViewController>& touchPad) {
  m_touch_pad = touchPad;
  if (touchPad) touchPad->setCameraController(m_camera_controller);
  if (m_view_controller) m_view_controller->setTouchPadViewController(touchPad);
}

void Tessary::setLoadingDelegate(std::weak_ptr<LoadingDelegate> delegate) {
  m_loading_delegate = std::move(delegate);
  if (m_view_controller) m_view_controller->setLoadingDelegate(m_loading_delegate);
}
