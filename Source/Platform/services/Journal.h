#pragma once
// Our crash reporter and analytics sink. What it is given is kept in memory
// (for tests and for the crash flow) and, once it has a folder, appended as
// JSON Lines a user can read: events to "analytics.jsonl"; non-fatal errors,
// log lines and reports to "crash-reporter.jsonl". Custom keys are values,
// not history: their current values are one JSON object in
// "crash-reporter.keys.json", replaced whole, off the caller's thread, so a
// key set at every save (the plan's text) costs the journal one copy of it.
//
// A run is marked by a session file written at start() and removed by
// endSession(); the run holds a lock on it until then (or until the process
// ends, when the kernel lets it go). Finding one that nobody holds at start
// means the previous run did not end cleanly: its report is handed to the
// report handler, its keys kept beside as "crash-reporter.keys.json.1". One
// that another copy still holds is that copy's running session: this
// journal then leaves the marker and the keys file to it.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/foundation/DispatchQueue.h"
#include "Platform/foundation/UniqueFd.h"

namespace platform::services {

// A value handed to the service: text or a number.
using Value = std::variant<std::string, std::int64_t, double, bool>;
using Attributes = std::map<std::string, Value, std::less<>>;

struct Event {
  std::string name;
  // No attributes at all is not the same as an empty dictionary.
  std::optional<Attributes> attributes;
};

struct NonFatalError {
  std::string domain;
  std::int64_t code = 0;
  Attributes userInfo;
};

// The report of a run that did not end cleanly.
struct CrashReport {
  std::string identifier;  // the session identifier of that run
  std::chrono::system_clock::time_point creationDate;
  Attributes keys;  // custom keys set on the report before it is submitted
};

enum class SessionClaim {
  Claimed,        // this journal holds the session marker
  HeldElsewhere,  // a running copy holds it
  Unavailable,    // no marker can be held there (the folder refuses it)
};

class Journal {
 public:
  // Called with the report of the previous run and a completion to call once
  // (true: submit), from any thread, while the journal lives. Until it is
  // called the report is only in memory.
  using ReportHandler =
      std::function<void(std::shared_ptr<CrashReport> report, std::function<void(bool submit)>)>;

  static constexpr std::string_view kAnalyticsFile = "analytics.jsonl";
  static constexpr std::string_view kCrashReporterFile = "crash-reporter.jsonl";
  static constexpr std::string_view kKeysFile = "crash-reporter.keys.json";
  static constexpr std::string_view kSessionFile = "crash-reporter.session";
  // The session file is read only up to this size.
  static constexpr std::size_t kSessionFileLimit = 4096;
  // Entries of each kind kept in memory; older ones are dropped.
  static constexpr std::size_t kMemoryLimit = 10000;
  // A journal file larger than this at start is moved aside to "<name>.1".
  static constexpr std::uintmax_t kRotateBytes = 4u << 20;

  // The process-wide journal (never destroyed, so logging from late
  // destructors stays safe).
  static Journal& shared();

  Journal() = default;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Where the files go; empty (the default until start) keeps everything in
  // memory only, so that tests never write into the user's folders.
  void setDirectory(std::filesystem::path folder);
  std::filesystem::path directory() const;

  void setReportHandler(ReportHandler handler);
  // Takes the session marker in `folder` (platform::paths::logsDirectory()
  // when empty) and holds it until endSession, without waiting: HeldElsewhere
  // when a running copy holds it, and then nothing in the folder is touched.
  // Asking again after an answer other than Claimed asks the folder anew.
  SessionClaim claimSession(std::filesystem::path folder = {});
  // Begins a session writing into `folder` (platform::paths::logsDirectory()
  // when empty; the claimed folder once claimSession has answered Claimed).
  // A report of an unclean previous run goes to the handler, or is submitted
  // at once when there is none. Claims the marker first when not yet done.
  void start(std::filesystem::path folder = {});
  // A clean end of the run: no report next time. Removes the marker only
  // when this journal holds it.
  void endSession();
  // Whether this journal holds the session marker of its folder.
  bool holdsSession() const;
  std::string sessionIdentifier() const;

  void logEvent(std::string_view name);
  void logEvent(std::string_view name, Attributes attributes);
  // nullopt clears the key. The keys file follows shortly after.
  void setKey(std::string_view key, std::optional<Value> value);
  // Waits until the keys file holds every key set so far.
  void waitForWrites();
  void recordError(NonFatalError error);
  void log(std::string_view line);

  // What has been recorded, oldest first.
  std::vector<Event> events() const;
  Attributes keys() const;
  std::optional<Value> key(std::string_view name) const;
  std::vector<NonFatalError> errors() const;
  std::vector<std::string> logLines() const;
  std::vector<CrashReport> submittedReports() const;
  // Forgets what is held in memory (files are left alone).
  void clear();

 private:
  void append(std::string_view file, const std::string& line);
  void submit(const CrashReport& report, bool submitted);
  // With m_mutex held: a write of the keys file, unless one is waiting.
  void scheduleKeysWrite();
  void writeKeys();
  void warnOnce(const std::filesystem::path& path, int error);

  mutable std::mutex m_mutex;
  std::filesystem::path m_directory;
  std::string m_session;
  bool m_started = false;
  // The open marker this journal holds locked, and the report of the run it
  // found unended there, until start hands it over.
  platform::UniqueFd m_marker;
  std::filesystem::path m_marker_folder;
  std::shared_ptr<CrashReport> m_previous;
  // Another copy runs its session on this folder: its keys file is its own.
  bool m_held_elsewhere = false;
  // claimSession has answered since the last end; why it could not claim.
  bool m_claim_answered = false;
  int m_claim_error = 0;
  ReportHandler m_report_handler;
  std::deque<Event> m_events;
  Attributes m_keys;
  std::deque<NonFatalError> m_errors;
  std::deque<std::string> m_log_lines;
  std::vector<CrashReport> m_reports;
  bool m_write_failed = false;
  bool m_keys_pending = false;
  // Last, so it finishes its writes before the rest goes.
  SerialQueue m_writer{"crash reporter keys"};
};

}  // namespace platform::services
