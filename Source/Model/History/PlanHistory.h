#pragma once
// A short diagnostic log of the last edits: the editing tools report the
// steps of their gestures here, and the whole record (last events, room
// count, total surface and the plan graph dump) is kept as text under the
// "VaultHistory" setting, for the crash-report mail.
//
// The record holds the whole plan, so it is not written at every event: an
// event defers it, and it is made once the burst of events ends (the main
// queue's next turn), when the setting is read, or before the plan changes
// in a way no event follows (the engine lets go, loads, undoes or redoes).
// What is stored is what writing at every event would have left.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace vault {
class LandSurveyor;
}

class PlanHistory {
 public:
  static constexpr std::size_t kMaxEvents = 10;

  struct Event {
    std::uint64_t id = 0;
    std::vector<std::string> object_ids;
    std::string tool;
    std::string state;
    std::string text;
  };

  // The process-wide history.
  static PlanHistory& instance();

  PlanHistory();
  ~PlanHistory();
  PlanHistory(const PlanHistory&) = delete;
  PlanHistory& operator=(const PlanHistory&) = delete;

  // The engine whose figures and dump go into the record; the last call wins.
  void set_engine(const vault::LandSurveyor& engine);
  // Called as an engine dies: the history lets go of it if it is the one.
  void forget_engine(const vault::LandSurveyor& engine);
  // Called before the engine changes where no event will follow: a record
  // still to be written from it is written now.
  void settle(const vault::LandSurveyor& engine);
  // Writes a record still to be written.
  void settle();
  const vault::LandSurveyor* engine() const { return m_engine; }

  // The application's short version string ("Version <it>" in the record).
  void set_short_version(const std::string& version);

  void record_event(const std::string& tool, const std::string& state, const std::string& object_id,
                    const std::string& text);
  void record_event_ids(const std::string& tool, const std::string& state,
                        const std::vector<std::string>& object_ids, const std::string& text);

  // The record as text, from what the record last took in.
  std::string record_text() const;
  const std::deque<Event>& events() const { return m_events; }

 private:
  std::uint64_t m_event_counter = 0;
  std::deque<Event> m_events;
  std::string m_version_text;
  std::uint64_t m_room_count = 0;
  float m_total_surface = 0.0f;
  std::string m_plan_dump;
  const vault::LandSurveyor* m_engine = nullptr;
  // Events came since the record was last written.
  bool m_deferred = false;
  bool m_process_wide = false;

  // The record as it stands after the last event, for the settings.
  std::string written_record();
};

// Held by an engine: registers nothing, but clears the history's reference
// to the engine when the engine dies, so that it can never dangle.
class PlanHistoryLink {
 public:
  explicit PlanHistoryLink(const vault::LandSurveyor& engine);
  ~PlanHistoryLink();
  PlanHistoryLink(const PlanHistoryLink&) = delete;
  PlanHistoryLink& operator=(const PlanHistoryLink&) = delete;

 private:
  const vault::LandSurveyor* m_engine;
};
