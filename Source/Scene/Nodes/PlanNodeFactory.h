#pragma once
// How the plan model reaches the scene: the node factory the graphics
// bridges make their nodes with, and a scene root as the bridges see it. The
// central object installs one factory (PlanNodeFactorySlot) and one root per
// plan world (main_scene_root, export_scene_root).
#include <memory>

#include "Model/Bridges/PlanNodes.h"

namespace vistra::scene {
class Scene;
}

class PlanNodeFactory : public IPlanNodeFactory {
 public:
  std::unique_ptr<IWallNode> make_wall_node(Selection& wall) override;
  std::unique_ptr<IRoomNode> make_room_node(Selection& room) override;
  std::unique_ptr<IFurnitureNode> make_furniture_node(vault::HFurnishing& furnishing,
                                                      const Object3DMetaData* record) override;
};

// A plan node hung under the scene's root node; nodes that are not scene
// nodes are refused.
class SceneRootAdapter : public ISceneRoot {
 public:
  explicit SceneRootAdapter(vistra::scene::Scene& scene) : m_scene(&scene) {}
  void add_child(IPlanNode& child) override;
  vistra::scene::Scene& scene() const { return *m_scene; }

 private:
  vistra::scene::Scene* m_scene;
};

// What a central object installs for its two plan worlds: the node factory
// and each world's scene root in the process-wide slots. Plan objects made
// while it exists get their real nodes under the right scene; the slots are
// emptied again when it goes (when they still hold its own).
class PlanSceneInstallation {
 public:
  PlanSceneInstallation(vistra::scene::Scene& main_scene, vistra::scene::Scene& export_scene);
  ~PlanSceneInstallation();
  PlanSceneInstallation(const PlanSceneInstallation&) = delete;
  PlanSceneInstallation& operator=(const PlanSceneInstallation&) = delete;

 private:
  PlanNodeFactory m_factory;
  SceneRootAdapter m_main_root;
  SceneRootAdapter m_export_root;
};
