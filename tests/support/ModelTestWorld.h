#pragma once
// Everything a plan model needs around it, wired the way the central object
// does at start-up: a magnet scene and its dispatcher in the slot, recording
// scene roots and node factory, and a settable snapping reach. Declare it
// before any plan object of the test so that it outlives them.
#include "Model/Bridges/HandleScale.h"
#include "Model/Bridges/SceneRoots.h"
#include "Model/Magnets/MagnetScene.h"
#include "support/ModelRecordingScene.h"

namespace testsupport {

class ModelTestWorld {
 public:
  ModelTestWorld() {
    dispatcher.set_magnet_scene(&magnets);
    MagnetDispatcherSlot::set(&dispatcher);
    main_scene_root().root = &main_root;
    export_scene_root().root = &export_root;
    PlanNodeFactorySlot::set(&factory);
    HandleScaleService::set_source(&reach);
    exporting_flag = 0;
  }
  ~ModelTestWorld() {
    MagnetDispatcherSlot::set(nullptr);
    main_scene_root().root = nullptr;
    export_scene_root().root = nullptr;
    PlanNodeFactorySlot::set(nullptr);
    HandleScaleService::set_source(nullptr);
    exporting_flag = 0;
  }
  ModelTestWorld(const ModelTestWorld&) = delete;
  ModelTestWorld& operator=(const ModelTestWorld&) = delete;

  MagnetSpace& space() { return magnets.current_space(); }

  MagnetScene magnets;
  MagnetDispatcher dispatcher;
  RecordingSceneRoot main_root{"Main Scene"};
  RecordingSceneRoot export_root{"Export scene"};
  RecordingNodeFactory factory;
  FixedHandleScale reach;
};

// Catalogue records for tests; sizes are "W x H x D" in centimetres.
inline Object3DMetaData make_record(std::uint64_t id, const std::string& name,
                                    const std::string& size, bool opening = false,
                                    float height_from_ground = 0.0f) {
  Object3DMetaData record;
  record.id = id;
  record.name = name;
  record.size_text = size;
  record.is_opening = opening;
  record.height_from_ground = height_from_ground;
  record.category = opening ? 4u : 0u;
  return record;
}

}  // namespace testsupport
