/*
 * Gives each scene-root slot and the factory slot one function-local static; while its thread
 * holds a DetachedPlanObjects, lookups return an empty per-thread slot or no factory.
 */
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
  if (DetachedPlanObjects::active()) {
    thread_local SceneRootSlot none;
    return none;
  }
  return exporting_flag == 1 ? export_scene_root() : main_scene_root();
}

IPlanNodeFactory*& PlanNodeFactorySlot::instance() {
  static IPlanNodeFactory* factory = nullptr;
  return factory;
}

IPlanNodeFactory* PlanNodeFactorySlot::current() {
  return DetachedPlanObjects::active() ? nullptr : instance();
}
