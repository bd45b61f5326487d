/*
 * Builds and wires the editor's two worlds: an export world and the main world, each with its own
 * scene, world node, sky and camera, plus the plan, the presenter, the plan inventory and the
 * magnet dispatcher. The constructor's order matters: the catalogue loads first, both scenes exist
 * before the slot installation that binds plan objects to them, and the presenter is made before
 * anything is handed it. Screens, the touch pad and the renderer may arrive in any order, so each
 * setter wires what is already present. The destructor unhooks the renderer and the screens first,
 * then frees plans before scenes and clears the global magnet slots last.
 */
#include "Editor/Tessary.h"

#include <glm/gtc/quaternion.hpp>

#include "Editor/Camera/CameraController.h"
#include "Editor/Catalogue/CatalogueReader.h"
#include "Editor/Context/ContextViewController.h"
#include "Editor/Context/HObjectContext.h"
#include "Editor/Main/MainViewController.h"
#include "Editor/Presentation/PresentationModel.h"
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
#include "Scene/Annotations/HAnnotationQueueNode.h"
#include "Scene/Nodes/HSkyNode.h"
#include "Scene/Nodes/HWorldNode.h"
#include "Scene/Nodes/PlanNodeFactory.h"
#include "Scene/ScenePdfExportPage.h"

namespace {

// With setUpCamera, every camera starts 3 units up the y axis from the origin.
constexpr float k_initial_height = 3.0f;
// A quarter turn, −π/2 radians, applied about the x axis in setUpCamera.
constexpr float k_look_down = -1.5707964f;

}  // namespace

Tessary::Tessary(const platform::Bundle& bundle, const std::vector<std::string>& preferredLanguages) {
  // Catalogue first: plans refer to its records.
  if (auto path = CatalogueReader::load(m_object3d_collector, m_texture_collector, bundle, preferredLanguages)) {
    // m_database_path stays empty when the catalogue gives no path, and the presenter is still
    // handed that empty path below.
    m_database_path = path->string();
  }

  // The export world. Its objects take their scene root from the slot while
  // the exporting flag is up.
  m_scene_export = std::make_unique<vistra::scene::Scene>("Export scene");
  m_plan_export = std::make_unique<Plan>();
  m_world_export = std::make_unique<HWorldNode>();
  m_scene_export->add_child(m_world_export.get());
  m_sky_export = std::make_unique<HSkyNode>();
  m_scene_export->add_child(m_sky_export.get());
  m_camera_export = std::make_unique<vistra::pipeline::Camera>();
  setUpCamera(*m_camera_export);
  // The exporting flag is up while the export world is built and goes back to 0 once the main
  // world is built.
  scene_exporting_flag = 1;

  // The main world.
  m_scene = std::make_unique<vistra::scene::Scene>("Main Scene");
  m_world = std::make_unique<HWorldNode>();
  m_scene->add_child(m_world.get());
  m_annotations = std::make_unique<HAnnotationQueueNode>();
  m_scene->add_child(m_annotations.get());
  m_sky = std::make_unique<HSkyNode>();
  m_scene->add_child(m_sky.get());
  m_camera = std::make_unique<vistra::pipeline::Camera>();
  setUpCamera(*m_camera);
  scene_exporting_flag = 0;
  // Plan objects of either world make their real nodes under its scene.
  m_scene_slots = std::make_unique<PlanSceneInstallation>(*m_scene, *m_scene_export);
  m_plan = std::make_unique<Plan>();

  m_presentation_model = std::make_unique<PresentationModel>(*m_plan, *m_scene);
  m_presentation_model->set_object3d_collector(&m_object3d_collector);
  m_presentation_model->set_catalogue_path(m_database_path);
  // Favourites load only after the collector and the catalogue path have been handed over.
  m_presentation_model->load_favourites();
  m_presentation_model->set_camera(m_camera.get());
  m_presentation_model_holder = std::make_shared<PresentationModelHolder>();
  // The holder only points at the presenter, which m_presentation_model owns; the destructor
  // resets that pointer to null before the presenter goes.
  m_presentation_model_holder->setPresentationModel(m_presentation_model.get());
  m_plan_inventory =
      std::make_shared<PlanInventory>(&m_plan->vault(), &m_plan_export->vault(), &m_object3d_collector);
  m_plan_inventory->setAnnotationQueue(&m_annotation_queue_adapter);

  // Every magnet made from now on, in either world, registers with the main
  // world's magnet scene, which is also the one snapping searches.
  m_magnet_dispatcher.set_magnet_scene(&m_plan->magnet_scene());
  // The global slot points at a member, so the destructor clears it again.
  MagnetDispatcherSlot::set(&m_magnet_dispatcher);
  MagnetSnapper::instance().set_magnet_scene(&m_plan->magnet_scene());
}

Tessary::~Tessary() {
  // The renderer lets go of the scenes, camera and presenter before any of them is destroyed.
  unwireViewController();
  m_plan_inventory.reset();
  if (m_presentation_model_holder) m_presentation_model_holder->setPresentationModel(nullptr);
  m_presentation_model_holder.reset();
  // The touch pad keeps a shared camera controller from the presenter, so it is handed an empty
  // one first.
  if (m_touch_pad) m_touch_pad->setCameraController({});
  m_touch_pad.reset();
  m_presentation_model.reset();

  // Plan objects take their nodes and magnets with them while the scenes
  // and the dispatcher still exist.
  m_plan_export.reset();
  // The export plan and then the main plan go before the slots and scenes their nodes live under.
  m_plan.reset();
  m_scene_slots.reset();
  m_camera_export.reset();
  m_sky_export.reset();
  m_world_export.reset();
  m_scene_export.reset();
  m_camera.reset();
  m_sky.reset();
  m_annotations.reset();
  m_world.reset();
  m_scene.reset();

  // The slot is cleared only if it still holds this dispatcher, so one set by someone else is left
  // alone.
  if (MagnetDispatcherSlot::instance() == &m_magnet_dispatcher) MagnetDispatcherSlot::set(nullptr);
  MagnetSnapper::instance().set_magnet_scene(nullptr);
  scene_exporting_flag = 0;
}

void Tessary::setUpCamera(vistra::pipeline::Camera& camera) {
  camera.set_position(glm::vec3(0.0f, k_initial_height, 0.0f));
  // The product with the quaternion (w=1, no rotation) leaves the quarter turn unchanged.
  camera.set_orientation(glm::angleAxis(k_look_down, glm::vec3(1.0f, 0.0f, 0.0f)) * glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  camera.set_projection_type(vistra::pipeline::Camera::k_orthographic);
}

// --- wiring --------------------------------------------------------------------

const std::shared_ptr<CameraController>& Tessary::cameraController() const {
  // Owned by the presenter; callers must not use it once the presenter has been reset.
  return m_presentation_model->camera_controller();
}

// A null screen is ignored. Only a MainViewController, found by dynamic cast, gets the presenter
// pointer. Any screen still gives its view, the aspect and a presenter view.
void Tessary::setMainViewController(const std::shared_ptr<EditingScreen>& screen) {
  if (!screen) return;
  // The screen hands the presenter its undo and redo buttons when its view loads.
  if (auto main = std::dynamic_pointer_cast<MainViewController>(screen))
    main->setPresentation_model(m_presentation_model.get());
  m_main_view = screen->view();
  mainViewDidResize();
  m_presentation_model->add_view(screen);
  m_presentation_model->set_camera(m_camera.get());
}

void Tessary::setMainView(const std::shared_ptr<ui::View>& view) {
  m_main_view = view;
  mainViewDidResize();
  // Unlike setMainViewController, this hands the view straight to the camera controller without
  // adding it to the presenter.
  cameraController()->setView(view);
}

void Tessary::setContextViewController(const std::shared_ptr<ContextBar>& bar) {
  m_presentation_model->set_context_view_controller(bar);
  m_context_view_controller = std::dynamic_pointer_cast<ContextViewController>(bar);
  // Called from both setters, so whichever of the bar and the project screen arrives second
  // installs the contexts with both. The cast leaves the stored bar null when it is not a
  // ContextViewController.
  install_object_contexts(*m_presentation_model, m_context_view_controller, m_project_screen);
}

void Tessary::setProjectViewController(const std::shared_ptr<ProjectScreen>& screen) {
  m_presentation_model->set_project_view_controller(screen);
  m_project_screen = screen;
  install_object_contexts(*m_presentation_model, m_context_view_controller, m_project_screen);
}

void Tessary::mainViewDidResize() {
  const std::shared_ptr<ui::View> view = m_main_view.lock();
  if (!view) return;
  const ui::Size size = view->frame().size;
  // A view folded to nothing has no shape to take.
  if (!(size.width > 0 && size.height > 0)) return;
  // Aspect is width over height: a 1024×768 view gives 1.333.
  m_camera->set_aspect(static_cast<float>(size.width / size.height));
}

void Tessary::setVistraViewController(VistraViewController* controller) {
  // Passing the renderer already wired does nothing. Passing null only unwires the old one.
  if (controller == m_view_controller) return;
  unwireViewController();
  m_view_controller = controller;
  if (!controller) return;
  controller->setScene(m_scene.get());
  controller->setSceneExport(m_scene_export.get());
  controller->setCamera(m_camera.get());
  controller->setPresentationModel(m_presentation_model.get());
  controller->setCameraFramingDelegate(cameraController());
  m_presentation_model->set_vistra_view_controller(controller);
  controller->setPdfExportPage(std::make_shared<ScenePdfExportPage>());
  // If the touch pad came first, it is passed on here. If it comes later,
  // setTouchPadViewController passes it on.
  if (m_touch_pad) controller->setTouchPadViewController(m_touch_pad);
  controller->setLoadingDelegate(m_loading_delegate);
}

void Tessary::unwireViewController() {
  VistraViewController* controller = m_view_controller;
  if (!controller) return;
  // Cleared before the calls, so the controller is seen as unwired even while it is being
  // unhooked.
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
  // Also the presenter's copy, which the header says must be null before the renderer goes.
  m_presentation_model->set_vistra_view_controller(nullptr);
}

void Tessary::setTouchPadViewController(const std::shared_ptr<TouchPadViewController>& touchPad) {
  m_touch_pad = touchPad;
  if (touchPad) touchPad->setCameraController(cameraController());
  // Only a renderer already wired gets it now; otherwise setVistraViewController takes it from
  // m_touch_pad later.
  if (m_view_controller) m_view_controller->setTouchPadViewController(touchPad);
}

void Tessary::setLoadingDelegate(std::weak_ptr<LoadingDelegate> delegate) {
  m_loading_delegate = std::move(delegate);
  // Kept even when no renderer exists yet, so a later setVistraViewController passes it on.
  if (m_view_controller) m_view_controller->setLoadingDelegate(m_loading_delegate);
}
