#pragma once
// The bridge between plan documents and the editor's two plan models: loads
// a document's plan into the editing model, writes the model back into the
// document's plan message with the rooms' names and areas as the metadata's
// room list, and loads a plan into the export model that PDF files are
// drawn from. It holds the models and the catalogue but owns none of them.
#include <memory>
#include <vector>

class Vault;
class Object3DCollector;
class MeasuredPair;
class PlanMetaData;

namespace protocol {
class Plan;
}

namespace vault {
class PlanBytes;
}

// What the inventory uses of the plan scene's annotation queue; the app
// installs an adapter over the scene's queue.
class IAnnotationQueue {
 public:
  virtual ~IAnnotationQueue() = default;
  // Drops the label glyphs of the plan drawn before.
  virtual void reset_font() = 0;
  // The level height the options screen set from the open plan.
  virtual float default_wall_height() const = 0;
};

class PlanInventory {
 public:
  PlanInventory(Vault* vault, Vault* vaultExport, Object3DCollector* objectCollector);
  PlanInventory(const PlanInventory&) = delete;
  PlanInventory& operator=(const PlanInventory&) = delete;

  // Not owned; may stay unset (no frame drawn yet). Must outlive its use here.
  void setAnnotationQueue(IAnnotationQueue* queue) { m_annotation_queue = queue; }

  // Clears the editing model, rebuilds it from the plan and forgets its undo
  // history. A document without a plan (null) is not loaded: logged, false,
  // nothing touched.
  bool loadPlan(const protocol::Plan* plan);
  // Writes the editing model into the plan message and its rooms into the
  // metadata's room list (an empty list for no rooms). False, with nothing
  // written, when either is missing.
  bool savePlan(protocol::Plan* plan, PlanMetaData* metadata);
  // The same with the model's part of the plan as bytes (the fields the
  // above writes into the message, encoded), for PlanDocument::
  // setPlanContents: walls and rooms unchanged since the last save or undo
  // step cost nothing, so a large plan saves in a moment.
  bool savePlan(vault::PlanBytes& contents, PlanMetaData* metadata);
  // Loads the plan into the export model, whose objects put their scene
  // nodes under the export root. Runs on the main thread whichever thread
  // asks, so the main model never sees the exporting flag set: the caller
  // waits for it. False when there is no plan or the main loop dropped it.
  bool loadPlanToExport(const protocol::Plan* plan);
  // Empties the export model, on the main thread like the load.
  void closePlanToExport();

  // The room list savePlan would write for a plan that is not loaded, as
  // after loading it: measured apart from the editing model, which keeps
  // its plan. Main thread.
  static std::vector<std::shared_ptr<MeasuredPair>> measuredRooms(const protocol::Plan& plan);

  // The default wall height of the plan loaded last, in metres.
  double defaultWallHeight() const { return m_default_wall_height; }
  void setDefaultWallHeight(double height) { m_default_wall_height = height; }

 private:
  // The rooms' names and areas as the metadata's room list.
  void saveRooms(PlanMetaData& metadata) const;

  Vault* m_vault;
  Vault* m_vault_export;
  Object3DCollector* m_object3d_collector;
  IAnnotationQueue* m_annotation_queue = nullptr;
  double m_default_wall_height = 2.5;
};
