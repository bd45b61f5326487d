#pragma once
// What the window shows and edits: the plan worlds with their scenes and the
// main camera, the interface's window over the plan view, and the open plan.
// The central object takes the plan worlds over once it exists; until then
// the scenes are the engine's own.
#include <memory>
#include <string>

class Object3DCollector;
class Plan;
class PlanInventory;
class VistraViewController;

namespace vistra::pipeline {
class Camera;
}
namespace vistra::scene {
class Scene;
}
namespace ui {
class Window;
}

namespace app {

class PlanSession;

class Workspace {
 public:
  Workspace();
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // The renderer draws the main scene with the main camera.
  void attach(VistraViewController& renderer);
  // The interface window over the plan view, shown.
  void showInterface();
  // The plan opened last, or a new one.
  bool openPlan(std::string* error);
  bool savePlan(std::string* error);
  // The screen's width over its height.
  void setAspect(float aspect);

  vistra::pipeline::Camera& camera() { return *m_camera; }
  const std::shared_ptr<ui::Window>& interfaceWindow() const { return m_interface; }

 private:
  std::unique_ptr<Plan> m_export_plan;
  std::unique_ptr<Plan> m_plan;
  std::unique_ptr<Object3DCollector> m_objects;
  std::unique_ptr<PlanInventory> m_inventory;
  std::unique_ptr<PlanSession> m_session;
  std::unique_ptr<vistra::scene::Scene> m_scene;
  std::unique_ptr<vistra::scene::Scene> m_export_scene;
  std::unique_ptr<vistra::pipeline::Camera> m_camera;
  std::shared_ptr<ui::Window> m_interface;
};

}  // namespace app
