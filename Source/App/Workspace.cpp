#include "App/Workspace.h"

#include "App/PlanSession.h"
#include "Editor/Plan.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/view/VistraViewController.h"
#include "Library/PlanInventory.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Platform/foundation/Paths.h"
#include "Platform/settings/UserDefaultManager.h"
#include "Platform/ui/ViewController.h"
#include "Platform/ui/Window.h"

namespace app {

Workspace::Workspace() {
  m_export_plan = std::make_unique<Plan>();
  m_plan = std::make_unique<Plan>();
  m_objects = std::make_unique<Object3DCollector>();
  m_inventory = std::make_unique<PlanInventory>(&m_plan->vault(), &m_export_plan->vault(), m_objects.get());
  m_session = std::make_unique<PlanSession>(*m_inventory, UserDefaultManager::sharedInstance(),
                                            platform::paths::documentsDirectory());
  m_scene = std::make_unique<vistra::scene::Scene>("Main Scene");
  m_export_scene = std::make_unique<vistra::scene::Scene>("Export scene");
  // The plan seen from above.
  m_camera = std::make_unique<vistra::pipeline::Camera>();
  m_camera->set_position({0.0f, 20.0f, 0.001f});
  m_camera->look_at({0.0f, 0.0f, 0.0f});
}

Workspace::~Workspace() {
  if (m_interface) m_interface->setHidden(true);
}

void Workspace::attach(VistraViewController& renderer) {
  renderer.setCamera(m_camera.get());
  renderer.setScene(m_scene.get());
  renderer.setSceneExport(m_export_scene.get());
}

void Workspace::showInterface() {
  m_interface = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  m_interface->setRootViewController(root);
  m_interface->makeKeyAndVisible();
}

bool Workspace::openPlan(std::string* error) { return m_session->open(error); }

bool Workspace::savePlan(std::string* error) { return m_session->save(error); }

void Workspace::setAspect(float aspect) {
  if (aspect > 0) m_camera->set_aspect(aspect);
}

}  // namespace app
