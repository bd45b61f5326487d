/*
 * Connects the plan model's bridges to the scene. PlanNodeFactory makes the concrete wall, room
 * and furniture nodes behind the bridge interfaces. SceneRootAdapter hangs a plan node under a
 * scene's root after checking that it really is a scene node. PlanSceneInstallation puts the
 * factory and both world roots into the process-wide slots while it lives, and on destruction
 * clears only the slots that still point at its own members.
 */
#include "Scene/Nodes/PlanNodeFactory.h"

#include "Engine/hal/Log.h"
#include "Engine/scene/SceneNode.h"
#include "Model/Bridges/SceneRoots.h"
#include "Scene/Nodes/HFurnitureNode.h"
#include "Scene/Nodes/HRoomNode.h"
#include "Scene/Nodes/HWallNode.h"

std::unique_ptr<IWallNode> PlanNodeFactory::make_wall_node(Selection& wall) {
  return std::make_unique<HWallNode>(wall);
}

std::unique_ptr<IRoomNode> PlanNodeFactory::make_room_node(Selection& room) {
  return std::make_unique<HRoomNode>(room);
}

std::unique_ptr<IFurnitureNode> PlanNodeFactory::make_furniture_node(vault::HFurnishing& furnishing,
                                                                     const Object3DMetaData* record) {
  return std::make_unique<HFurnitureNode>(&furnishing, record);
}

void SceneRootAdapter::add_child(IPlanNode& child) {
  // Plan nodes arrive through the bridge interface, and only those that are also scene nodes can
  // be added.
  auto* node = dynamic_cast<vistra::scene::SceneNode*>(&child);
  if (!node) {
    vistra::hal::log_line("[WARNING] SceneRootAdapter::add_child: not a scene node");
    return;
  }
  m_scene->add_child(node);
}

PlanSceneInstallation::PlanSceneInstallation(vistra::scene::Scene& main_scene, vistra::scene::Scene& export_scene)
    : m_main_root(main_scene), m_export_root(export_scene) {
  // The slots hold pointers into this object, so they are valid only while it lives.
  export_scene_root().root = &m_export_root;
  main_scene_root().root = &m_main_root;
  PlanNodeFactorySlot::set(&m_factory);
}

PlanSceneInstallation::~PlanSceneInstallation() {
  // Each slot is cleared only if it still holds this installation's own member, so one installed
  // later keeps its slots.
  if (PlanNodeFactorySlot::instance() == &m_factory) PlanNodeFactorySlot::set(nullptr);
  if (main_scene_root().root == &m_main_root) main_scene_root().root = nullptr;
  if (export_scene_root().root == &m_export_root) export_scene_root().root = nullptr;
}
