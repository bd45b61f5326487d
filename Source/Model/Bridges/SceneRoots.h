#pragma once
// The process-wide scene-root slots and exporting flag through which plan
// objects choose their scene, and the slot of the scene's node factory. The
// central object fills them at start-up; plan objects read them when made.
class ISceneRoot;
class IPlanNodeFactory;

struct SceneRootSlot {
  ISceneRoot* root = nullptr;
};

// 1 while objects of the export world are being made, else 0.
inline int exporting_flag = 0;
inline int& scene_exporting_flag = exporting_flag;

SceneRootSlot& export_scene_root();
SceneRootSlot& main_scene_root();
// The slot a plan object made now belongs under, by the exporting flag.
SceneRootSlot& current_scene_root();

class PlanNodeFactorySlot {
 public:
  static IPlanNodeFactory*& instance();
  static void set(IPlanNodeFactory* factory) { instance() = factory; }
  // The factory a plan object made now takes: none while its thread makes
  // detached objects.
  static IPlanNodeFactory* current();
};

// While one lives, the plan objects its thread makes stand alone: no scene
// node, no scene root, no magnet, whatever the slots hold. An engine built
// meanwhile measures a plan without showing it in the scene the slots serve.
class DetachedPlanObjects {
 public:
  DetachedPlanObjects() { ++depth(); }
  ~DetachedPlanObjects() { --depth(); }
  DetachedPlanObjects(const DetachedPlanObjects&) = delete;
  DetachedPlanObjects& operator=(const DetachedPlanObjects&) = delete;
  static bool active() { return depth() > 0; }

 private:
  static int& depth() {
    thread_local int held = 0;
    return held;
  }
};
