/*
 * Moves plans between protocol messages and two Vault models: loadPlan fills the editing vault and
 * caches its default wall height, the savePlan overloads replace the metadata's room list and then
 * write that vault back as a message or as bytes, and the export pair loads and clears the second
 * vault on the main queue. The export load takes its wall height from the installed annotation
 * queue when there is one, else from the height cached by the last loadPlan or
 * setDefaultWallHeight.
 */
#include "Library/PlanInventory.h"

#include <memory>

#include "GeneratedInterface/Plan.pb.h"
#include "Library/PlanMetaData.h"
#include "Model/Bridges/SceneRoots.h"
#include "Model/Persistence/PlanBytes.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Vault.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/services/CrashLogger.h"

namespace {

// Sets the exporting flag for its lifetime; main thread only.
class ExportingScope {
 public:
  // Remembers the flag's value on entry and puts it back on exit, so a scope opened inside another
  // leaves the outer one's setting in force.
  ExportingScope() : m_previous(exporting_flag) { exporting_flag = 1; }
  ~ExportingScope() { exporting_flag = m_previous; }
  ExportingScope(const ExportingScope&) = delete;
  ExportingScope& operator=(const ExportingScope&) = delete;

 private:
  int m_previous;
};

// One pair per summary, in order, with each float area widened to double; no summaries give an
// empty list, which the metadata stores as a list rather than as none.
MeasuredArray measuredArrayOf(const std::vector<std::pair<std::string, float>>& summaries) {
  MeasuredArray rooms;
  rooms.reserve(summaries.size());
  for (const auto& [name, area] : summaries)
    rooms.push_back(std::make_shared<MeasuredPair>(name, static_cast<double>(area)));
  return rooms;
}

}  // namespace

PlanInventory::PlanInventory(Vault* vault, Vault* vaultExport, Object3DCollector* objectCollector)
    : m_vault(vault), m_vault_export(vaultExport), m_object3d_collector(objectCollector) {}

bool PlanInventory::loadPlan(const protocol::Plan* plan) {
  if (!plan) {
    CrashLogger::instance().log("%s line %d $ %s", __func__, __LINE__,
                                "no plan in the document: nothing loaded");
    return false;
  }
  m_vault->load(*plan, *m_object3d_collector);
  // Cached for loadPlanToExport, which falls back to it when no annotation queue is installed.
  m_default_wall_height = m_vault->default_wall_height();
  if (m_annotation_queue) m_annotation_queue->reset_font();
  return true;
}

bool PlanInventory::savePlan(protocol::Plan* plan, PlanMetaData* metadata) {
  if (!plan || !metadata) {
    CrashLogger::instance().log("%s line %d $ %s", __func__, __LINE__,
                                plan ? "no metadata to save into" : "no plan to save into");
    return false;
  }
  saveRooms(*metadata);
  m_vault->save(*plan);
  return true;
}

bool PlanInventory::savePlan(vault::PlanBytes& contents, PlanMetaData* metadata) {
  if (!metadata) {
    CrashLogger::instance().log("%s line %d $ %s", __func__, __LINE__, "no metadata to save into");
    return false;
  }
  saveRooms(*metadata);
  m_vault->land_surveyor().save_bytes(contents);
  return true;
}

void PlanInventory::saveRooms(PlanMetaData& metadata) const {
  metadata.setMeasuredArray(measuredArrayOf(m_vault->room_summaries()));
}

MeasuredArray PlanInventory::measuredRooms(const protocol::Plan& plan) {
  return measuredArrayOf(Vault::room_summaries_of(plan));
}

bool PlanInventory::loadPlanToExport(const protocol::Plan* plan) {
  if (!plan) {
    CrashLogger::instance().log("%s line %d $ %s", __func__, __LINE__,
                                "no plan to export: nothing loaded");
    return false;
  }
  // The flag decides the scene root of every object made while it is set;
  // set on the main thread only, no object of the main model is made
  // meanwhile.
  bool loaded = false;
  // If the main queue never runs the block, `loaded` stays false and the failure is logged below.
  platform::MainQueue::sync([&] {
    ExportingScope exporting;
    // E.g. with no queue installed and 2.5 cached from the last load, the export vault gets 2.5f.
    const float height = m_annotation_queue ? m_annotation_queue->default_wall_height()
                                            : static_cast<float>(m_default_wall_height);
    m_vault_export->set_default_wall_height(height);
    m_vault_export->load_for_export(*plan, *m_object3d_collector);
    loaded = true;
  });
  if (!loaded)
    CrashLogger::instance().log("%s line %d $ %s", __func__, __LINE__,
                                "the main queue dropped the export load");
  return loaded;
}

void PlanInventory::closePlanToExport() {
  platform::MainQueue::sync([this] { m_vault_export->clear_model(); });
}
