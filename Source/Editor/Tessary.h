#pragma once
// The central object of the editor. It builds and owns the two plan worlds
// (the main one the user edits and sees, and the export one PDF drawings are
// made from), each a plan model, a scene with its world and sky nodes and a
// camera; the catalogue; the magnet dispatcher; the presenter and the plan
// inventory. It fills the process-wide slots through which plan objects
// find their scene and register their magnets, and empties them again when
// it goes, so that a new one can be built afterwards. It is the only place
// that wires the editor together: the screens get its parts from here.
//
// Build it after the view controller that draws it and destroy it first:
// its nodes give their GPU data back while the renderer still exists.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Editor/AnnotationQueueAdapter.h"
#include "Editor/Plan.h"
#include "Editor/PresentationModelHolder.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Catalogue/TextureCollector.h"
#include "Model/Magnets/MagnetScene.h"
#include "Platform/ui/Geometry.h"

class CameraController;
class HAnnotationQueueNode;
class PlanSceneInstallation;
class ContextBar;
class ContextViewController;
class EditingScreen;
class HSkyNode;
class HWorldNode;
class LoadingDelegate;
class PlanInventory;
class PresentationModel;
class ProjectScreen;
class TouchPadViewController;
class VistraViewController;

namespace platform {
class Bundle;
}

namespace ui {
class View;
}

namespace vistra::pipeline {
class Camera;
}

namespace vistra::scene {
class Scene;
}

class Tessary {
 public:
  // Reads the bundle's catalogue with names in the first of the languages
  // it offers (English otherwise), then builds the worlds.
  Tessary(const platform::Bundle& bundle, const std::vector<std::string>& preferredLanguages);
  ~Tessary();
  Tessary(const Tessary&) = delete;
  Tessary& operator=(const Tessary&) = delete;

  // --- wiring ---
  // The main editing screen: the presenter serves it, the camera controller
  // measures touches in its view and the main camera takes that view's shape.
  void setMainViewController(const std::shared_ptr<EditingScreen>& screen);
  // The same for a plain view, before there is an editing screen over it.
  void setMainView(const std::shared_ptr<ui::View>& view);
  std::shared_ptr<ui::View> mainView() const { return m_main_view.lock(); }
  // With both, the presenter makes the object contexts behind the bar.
  void setContextViewController(const std::shared_ptr<ContextBar>& bar);
  void setProjectViewController(const std::shared_ptr<ProjectScreen>& screen);
  // The main view changed size (a resized window): the camera follows. A
  // view without width or height leaves the camera's shape as it was.
  void mainViewDidResize();
  // Gives the view controller what it draws and who it asks: the scenes,
  // the main camera, the presenter, the camera framing and the PDF page.
  // Null unwires the one given before.
  void setVistraViewController(VistraViewController* controller);
  // The touch pad moves the camera and repeats its motion every frame.
  void setTouchPadViewController(const std::shared_ptr<TouchPadViewController>& touchPad);
  // Told when a frame was drawn (the projects screen).
  void setLoadingDelegate(std::weak_ptr<LoadingDelegate> delegate);

  // --- parts ---
  vistra::pipeline::Camera* getCamera() const { return m_camera.get(); }
  vistra::pipeline::Camera* getCameraExport() const { return m_camera_export.get(); }
  vistra::scene::Scene* getScene() const { return m_scene.get(); }
  vistra::scene::Scene* getSceneExport() const { return m_scene_export.get(); }
  HWorldNode* worldNode() const { return m_world.get(); }
  HSkyNode* skyNode() const { return m_sky.get(); }
  Plan& getPlan() { return *m_plan; }
  Plan& getPlanExport() { return *m_plan_export; }
  PlanInventory* getPlanInventory() const { return m_plan_inventory.get(); }
  const std::shared_ptr<PlanInventory>& plan_inventory() const { return m_plan_inventory; }
  PresentationModel* getPresentationModel() const { return m_presentation_model.get(); }
  const std::shared_ptr<PresentationModelHolder>& getPresentationModelHolder() const { return m_presentation_model_holder; }
  Object3DCollector* getObject3DCollector() { return &m_object3d_collector; }
  TextureCollector* getTextureCollector() { return &m_texture_collector; }
  MagnetDispatcher& magnetDispatcher() { return m_magnet_dispatcher; }
  const std::shared_ptr<CameraController>& cameraController() const;
  // Empty when the bundle has no catalogue.
  const std::string& databasePath() const { return m_database_path; }

 private:
  static void setUpCamera(vistra::pipeline::Camera& camera);
  void unwireViewController();

  std::unique_ptr<Plan> m_plan;
  std::unique_ptr<vistra::scene::Scene> m_scene;
  std::unique_ptr<HWorldNode> m_world;
  // Flushes the annotations the main scene's nodes queue.
  std::unique_ptr<HAnnotationQueueNode> m_annotations;
  std::unique_ptr<HSkyNode> m_sky;
  std::unique_ptr<vistra::pipeline::Camera> m_camera;
  MagnetDispatcher m_magnet_dispatcher;
  Object3DCollector m_object3d_collector;
  TextureCollector m_texture_collector;
  std::unique_ptr<Plan> m_plan_export;
  std::unique_ptr<vistra::scene::Scene> m_scene_export;
  std::unique_ptr<HWorldNode> m_world_export;
  std::unique_ptr<HSkyNode> m_sky_export;
  std::unique_ptr<vistra::pipeline::Camera> m_camera_export;
  // The node factory and the two worlds' scene roots, in their slots.
  std::unique_ptr<PlanSceneInstallation> m_scene_slots;
  std::unique_ptr<PresentationModel> m_presentation_model;
  std::shared_ptr<PresentationModelHolder> m_presentation_model_holder;
  std::weak_ptr<ui::View> m_main_view;
  std::string m_database_path;
  AnnotationQueueAdapter m_annotation_queue_adapter;
  std::shared_ptr<PlanInventory> m_plan_inventory;
  // What the object contexts of the presenter are made with.
  std::weak_ptr<ContextViewController> m_context_view_controller;
  std::weak_ptr<ProjectScreen> m_project_screen;

  VistraViewController* m_view_controller = nullptr;
  std::weak_ptr<LoadingDelegate> m_loading_delegate;
  std::shared_ptr<TouchPadViewController> m_touch_pad;
};
