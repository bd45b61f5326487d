#include "Model/History/PlanHistory.h"

#include <locale>
#include <sstream>

#include "Model/Plan/LandSurveyor.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/settings/UserDefaultManager.h"

namespace {

std::string joined_ids(const std::vector<std::string>& ids) {
  if (ids.size() == 1) return ids.front();
  std::string text;
  for (const std::string& id : ids) text += id + ", \n";
  return text;
}

}  // namespace

PlanHistory& PlanHistory::instance() {
  static PlanHistory& history = [] () -> PlanHistory& {
    static PlanHistory made;
    made.m_process_wide = true;
    return made;
  }();
  return history;
}

PlanHistory::PlanHistory() { set_short_version(""); }

PlanHistory::~PlanHistory() {
  // The process-wide one goes at exit, perhaps after the settings: its
  // record was written at the turn after its last events.
  if (!m_process_wide) settle();
}

void PlanHistory::set_engine(const vault::LandSurveyor& engine) {
  // The events so far took their figures from the engine they met.
  if (m_engine != &engine) settle();
  m_engine = &engine;
}

void PlanHistory::forget_engine(const vault::LandSurveyor& engine) {
  if (m_engine != &engine) return;
  settle();
  m_engine = nullptr;
}

void PlanHistory::settle(const vault::LandSurveyor& engine) {
  if (m_engine == &engine) settle();
}

void PlanHistory::settle() {
  if (m_deferred) UserDefaultManager::sharedInstance().synchronize();
}

void PlanHistory::set_short_version(const std::string& version) {
  m_version_text = "Version " + version;
}

void PlanHistory::record_event(const std::string& tool, const std::string& state,
                               const std::string& object_id, const std::string& text) {
  record_event_ids(tool, state, std::vector<std::string>{object_id}, text);
}

void PlanHistory::record_event_ids(const std::string& tool, const std::string& state,
                                   const std::vector<std::string>& object_ids,
                                   const std::string& text) {
  Event event{m_event_counter++, object_ids, tool, state, text};
  if (m_events.size() >= kMaxEvents) m_events.pop_front();
  m_events.push_back(std::move(event));
  if (m_deferred) return;
  m_deferred = true;
  UserDefaultManager::sharedInstance().setDeferred(
      settings::kVaultHistory, [this] { return platform::PlistValue(written_record()); });
  // Once the burst ends. Whatever is deferred then is written: this
  // history's record, or nothing when it was written meanwhile.
  platform::MainQueue::post([] { UserDefaultManager::sharedInstance().synchronize(); });
}

std::string PlanHistory::written_record() {
  m_deferred = false;
  // The plan has not changed since the last event: whatever would change
  // it without an event settles the record first.
  if (m_engine) {
    m_room_count = m_engine->room_count();
    m_total_surface = m_engine->total_surface();
    m_plan_dump = m_engine->dump_string();
  }
  return record_text();
}

std::string PlanHistory::record_text() const {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "\n"
      << "-- Plan History record " << m_version_text << " --"
      << "\n\n";
  out << "Properties"
      << "\n";
  out << "Room numbers : " << m_room_count << "\n";
  out << "Total surface : " << m_total_surface << "\n\n";
  out << "Last events recorded"
      << "\n";
  for (const Event& event : m_events) {
    out << "Event ID = " << event.id << "\n";
    out << "Tool used = " << event.tool << "\n";
    out << "State = " << event.state << "\n";
    out << "Object ID(s) = " << joined_ids(event.object_ids) << "\n";
    out << event.text << "\n\n";
  }
  out << "\n" << m_plan_dump << "\n";
  return out.str();
}

PlanHistoryLink::PlanHistoryLink(const vault::LandSurveyor& engine) : m_engine(&engine) {
  // Made now, so that it outlives every engine made after it.
  PlanHistory::instance();
}

PlanHistoryLink::~PlanHistoryLink() { PlanHistory::instance().forget_engine(*m_engine); }
