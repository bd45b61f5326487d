#include "Model/Bridges/SceneRoots.h"

SceneRootSlot& export_scene_root() {
  static SceneRootSlot slot;
  return slot;
}

SceneRootSlot& main_scene_root() {
  static SceneRootSlot slot;
  return slot;
}

SceneRootSlot& current_scene_root() {
  return exporting_flag == 1 ? export_scene_root() : main_scene_root();
}

IPlanNodeFactory*& PlanNodeFactorySlot::instance() {
  static IPlanNodeFactory* factory = nullptr;
  return factory;
}
