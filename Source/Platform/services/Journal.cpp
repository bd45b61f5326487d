/*
 * Writes crash-reporter and analytics records (session, report, end, log, error and event) as one
 * JSON line each to files in a directory, all under one mutex. Bounded copies are kept in memory
 * for readers. Custom keys go to their own file from a background writer. A session marker, made
 * already locked and held open for the whole run, lets a later start see that a run ended without
 * endSession; start hands that run's CrashReport to the report handler. Calls go claimSession
 * (which start makes when it has not been answered), then start, logging, and endSession, which
 * frees the marker and resets the session.
 */
#include "Platform/services/Journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/Paths.h"
#include "Platform/foundation/Utf8.h"

namespace platform::services {
namespace {

namespace fs = std::filesystem;

// JSON string; bytes that are not UTF-8 become U+FFFD so the line stays valid.
void appendString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // A zero length from utf8SequenceLength marks an invalid lead byte.
    if (const std::size_t length = utf8SequenceLength(text, i)) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += "\\ufffd";
      ++i;
    }
  }
  out += '"';
}

void appendDouble(std::string& out, double value) {
  if (!std::isfinite(value)) {
    // JSON has no such numbers.
    appendString(out, std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity");
    return;
  }
  char buffer[32];
  // Without a format, to_chars writes the shortest form that reads back to the same double, which
  // fits in 32 bytes.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view digits(buffer, static_cast<std::size_t>(result.ptr - buffer));
  out += digits;
  // Keep a float a float when read back.
  if (digits.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void appendValue(std::string& out, const Value& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          appendString(out, v);
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, double>) {
          appendDouble(out, v);
        } else {
          // Any other alternative of Value is written with std::to_string.
          out += std::to_string(v);
        }
      },
      value);
}

void appendObject(std::string& out, const Attributes& attributes) {
  out += '{';
  bool first = true;
  for (const auto& [name, value] : attributes) {
    if (!first) out += ',';
    first = false;
    appendString(out, name);
    out += ':';
    appendValue(out, value);
  }
  out += '}';
}

std::string timestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // The millisecond count is split into whole seconds for gmtime_r and a remainder for the
  // fraction, so 1234 ms gives 1 second and ".234".
  const auto millis = duration_cast<milliseconds>(when.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  // Room for any int the fields could hold, so nothing is ever cut.
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis % 1000));
  return buffer;
}

// `{"time":"...","type":"<type>"` left open for the fields that follow.
std::string openLine(std::string_view type) {
  std::string line = "{\"time\":";
  appendString(line, timestamp(std::chrono::system_clock::now()));
  line += ",\"type\":";
  appendString(line, type);
  return line;
}

std::string newSessionIdentifier() {
  // Four 32-bit draws, each written as 8 upper-case hex digits, make a 32-character identifier.
  // This passes the hex check claimSession applies to an earlier marker's first line.
  std::random_device device;
  std::string id;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08X", static_cast<unsigned>(device()));
    id += part;
  }
  return id;
}

template <typename T>
void pushBounded(std::deque<T>& list, T entry) {
  list.push_back(std::move(entry));
  // Keeps only the newest kMemoryLimit entries; the oldest is dropped first.
  if (list.size() > Journal::kMemoryLimit) list.pop_front();
}

std::chrono::system_clock::time_point modified(const fs::path& path) {
  std::error_code ec;
  const auto time = fs::last_write_time(path, ec);
  // A missing or unreadable file gives the clock's epoch, so it never wins the maximum taken in
  // claimSession.
  if (ec) return {};
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(time));
}

void rotate(const fs::path& file) {
  std::error_code ec;
  // A file over kRotateBytes is renamed to "<name>.1", replacing any earlier one, and the next
  // append creates a fresh file.
  if (fs::file_size(file, ec) > Journal::kRotateBytes && !ec)
    fs::rename(file, fs::path(file) += ".1", ec);
}

// Loops over short writes and retries after EINTR. Any other failure returns false, with errno as
// write left it.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The same device and inode mean the same file, whatever name it has.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What claiming the session marker found.
struct MarkerClaim {
  SessionClaim result = SessionClaim::Unavailable;
  platform::UniqueFd fd;
  int error = 0;  // why Unavailable
  // A run left its marker unended, or something not ours lay in its place.
  bool previous = false;
  std::string text;  // the start of that marker
  std::chrono::system_clock::time_point modified{};
};

// A new marker holding `content`, locked before it gets its name, so that no
// other start ever finds it unlocked or empty. -1 with errno when it can't
// be made (EEXIST: another start made one first).
int createLockedMarker(const fs::path& marker, std::string_view content) {
  // The temporary sits in the marker's own directory, so link() stays within one file system.
  const fs::path temporary = marker.parent_path() / files::temporaryName(marker.filename().string());
  platform::UniqueFd fd(::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return -1;
  bool ok = ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && writeAll(fd.get(), content);
  // errno is saved at once, before unlink can change it.
  int error = errno;
  bool linked = ok && ::link(temporary.c_str(), marker.c_str()) == 0;
  if (ok && !linked) error = errno;
  ::unlink(temporary.c_str());
  // On success only the marker's name remains, and it is already locked and filled.
  if (linked) return fd.release();
  // EEXIST from link means another start made the marker first. Returning lets the caller open
  // that one.
  if (!ok || error == EEXIST) {
    errno = error;
    return -1;
  }
  // A file system without hard links: made in place, locked at once.
  fd = platform::UniqueFd(::open(marker.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !writeAll(fd.get(), content)) return -1;
  return fd.release();
}

// Takes the marker for a session whose identifier line is `content`. An
// unlocked marker was left by a run that ended without removing it; a
// locked one belongs to a copy still running.
MarkerClaim claimMarker(const fs::path& marker, std::string_view content) {
  MarkerClaim claim;
  // Not a file of ours: taken for what a broken run left, and cleared.
  auto clearForeign = [&] {
    claim.previous = true;
    std::error_code ec;
    fs::remove(marker, ec);
    claim.error = ec.value();
    return !ec;
  };
  // A few rounds: each needs another start or end to race this one.
  for (int round = 0; round < 16; ++round) {
    // Each round opens the marker without following links or blocking. It then creates a missing
    // marker, clears a foreign one, reports one locked by a live copy, or takes over one left
    // unlocked. Any race sends it round again.
    platform::UniqueFd fd(::open(marker.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOENT) {
        platform::UniqueFd made(createLockedMarker(marker, content));
        if (made.get() >= 0) {
          claim.result = SessionClaim::Claimed;
          claim.fd = std::move(made);
          return claim;
        }
        // Another start created the marker between the open and the link, so the next round opens
        // theirs.
        if (errno == EEXIST) continue;
        claim.error = errno;
        return claim;
      }
      // Any other open failure, such as a symlink refused by O_NOFOLLOW, treats the entry as
      // foreign.
      if (!clearForeign()) return claim;
      continue;
    }
    struct stat held {};
    if (::fstat(fd.get(), &held) != 0) {
      claim.error = errno;
      return claim;
    }
    if (!S_ISREG(held.st_mode)) {
      fd.reset();
      if (!clearForeign()) return claim;
      continue;
    }
    // The lock is tried without waiting. EWOULDBLOCK means a running copy holds it, giving
    // HeldElsewhere with previous false because that run has not ended. Any other error gives
    // Unavailable with the reason.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) {
        claim.result = SessionClaim::HeldElsewhere;
        claim.previous = false;
      } else {
        claim.error = errno;
      }
      return claim;
    }
    // Its holder removed it (a clean end) or another start replaced it
    // between the open and the lock: look again.
    struct stat now {};
    if (::stat(marker.c_str(), &now) != 0 || !sameFile(held, now)) continue;
    // Locked, and the name still points to the file: a run left this marker behind without ending.
    claim.previous = true;
    claim.modified = modified(marker);
    // Reads at most kSessionFileLimit bytes from the start of the file.
    std::string text(Journal::kSessionFileLimit, '\0');
    const ssize_t n = ::pread(fd.get(), text.data(), text.size(), 0);
    // A marker larger than ours ever is tells nothing.
    if (n > 0 && held.st_size <= static_cast<off_t>(text.size())) claim.text = text.substr(0, static_cast<std::size_t>(n));
    // Ours now; a marker that cannot be rewritten only loses its identifier.
    if (::ftruncate(fd.get(), 0) == 0) writeAll(fd.get(), content);
    claim.result = SessionClaim::Claimed;
    claim.fd = std::move(fd);
    return claim;
  }
  // All 16 rounds raced, giving Unavailable with EAGAIN.
  claim.error = EAGAIN;
  return claim;
}

}  // namespace

Journal& Journal::shared() {
  // Allocated and never deleted, so the journal is never destroyed during static destruction.
  static Journal* journal = new Journal;
  return *journal;
}

void Journal::setDirectory(std::filesystem::path folder) {
  std::lock_guard lock(m_mutex);
  m_directory = std::move(folder);
  // A new directory gets its own chance to warn, and the current keys are written there.
  m_write_failed = false;
  if (!m_keys.empty()) scheduleKeysWrite();
}

std::filesystem::path Journal::directory() const {
  std::lock_guard lock(m_mutex);
  return m_directory;
}

void Journal::setReportHandler(ReportHandler handler) {
  std::lock_guard lock(m_mutex);
  m_report_handler = std::move(handler);
}

// Called with m_mutex held. One write() per line on an O_APPEND descriptor so
// lines from several threads or processes never interleave. Opened without
// blocking: a pipe in the file's place must not stall the caller.
void Journal::append(std::string_view file, const std::string& line) {
  // With no directory set, lines are kept only in the in-memory copies.
  if (m_directory.empty()) return;
  std::error_code ec;
  fs::create_directories(m_directory, ec);
  const fs::path path = m_directory / file;
  // The file is opened and closed for each line, so a rotated or removed file is recreated at the
  // next line.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0600);
  bool ok = fd >= 0 && writeAll(fd, line + '\n');
  // Saved before close can overwrite errno.
  const int error = errno;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) warnOnce(path, error);
}

// Called with m_mutex held. Said once: the journal must not flood standard error.
void Journal::warnOnce(const std::filesystem::path& path, int error) {
  if (m_write_failed) return;
  m_write_failed = true;
  std::fprintf(stderr, "[WARNING] crash reporter cannot write %s: %s\n", path.c_str(), std::strerror(error));
}

void Journal::scheduleKeysWrite() {
  // Changes are merged: while one write is queued, later changes go with it, because writeKeys
  // copies m_keys only when it runs. Nothing is written while another copy holds the session.
  if (m_keys_pending || m_directory.empty() || m_held_elsewhere) return;
  m_keys_pending = true;
  m_writer.async([this] { writeKeys(); });
}

void Journal::writeKeys() {
  Attributes keys;
  fs::path folder;
  {
    std::lock_guard lock(m_mutex);
    // Cleared under the lock before the copy, so any change after this point schedules another
    // write.
    m_keys_pending = false;
    if (m_directory.empty()) return;
    keys = m_keys;
    folder = m_directory;
  }
  std::string text;
  appendObject(text, keys);
  text += '\n';
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!files::writeFileAtomically(folder / kKeysFile, text, ec, 0600)) {
    std::lock_guard lock(m_mutex);
    // warnOnce expects m_mutex held, so the lock is taken again just for the warning.
    warnOnce(folder / kKeysFile, ec.value());
  }
}

void Journal::waitForWrites() { m_writer.waitUntilIdle(); }

SessionClaim Journal::claimSession(std::filesystem::path folder) {
  if (folder.empty()) folder = platform::paths::logsDirectory();
  std::lock_guard lock(m_mutex);
  // A marker is already held, so claiming again changes nothing.
  if (m_marker.get() >= 0) return SessionClaim::Claimed;
  // Marks the claim as asked, whatever the result, so start does not claim again.
  m_claim_answered = true;
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string session = newSessionIdentifier();
  MarkerClaim claim = claimMarker(folder / kSessionFile, session + '\n');
  m_held_elsewhere = claim.result == SessionClaim::HeldElsewhere;
  m_claim_error = claim.result == SessionClaim::Unavailable ? claim.error : 0;
  // Only one earlier run's report waits at a time, until start hands it over.
  if (claim.previous && !m_previous) {
    auto previous = std::make_shared<CrashReport>();
    previous->identifier = claim.text.substr(0, claim.text.find('\n'));
    // The identifier is the old marker's first line, kept only if it is 1 to 64 upper-case hex
    // characters, otherwise "unknown". The creation date is the newest change among the marker and
    // the journal files.
    if (previous->identifier.empty() || previous->identifier.size() > 64 ||
        previous->identifier.find_first_not_of("0123456789ABCDEF") != std::string::npos)
      previous->identifier = "unknown";
    // The last sign of life of that run.
    previous->creationDate = std::max({claim.modified, modified(folder / kCrashReporterFile),
                                       modified(folder / kAnalyticsFile), modified(folder / kKeysFile)});
    // Its keys stay with its report.
    fs::rename(folder / kKeysFile, fs::path(folder / kKeysFile) += ".1", ec);
    m_previous = std::move(previous);
  }
  // Only a claimed marker is kept, and start makes its folder the journal directory.
  if (claim.result == SessionClaim::Claimed) {
    m_marker = std::move(claim.fd);
    m_marker_folder = folder;
    m_session = session;
  }
  return claim.result;
}

bool Journal::holdsSession() const {
  std::lock_guard lock(m_mutex);
  return m_marker.get() >= 0;
}

void Journal::start(std::filesystem::path folder) {
  if (folder.empty()) folder = platform::paths::logsDirectory();
  bool claimAsked = false;
  {
    std::lock_guard lock(m_mutex);
    if (m_started) return;  // already running
    claimAsked = m_claim_answered;
  }
  // claimSession takes m_mutex itself, so it runs between the two locked steps. m_started is
  // checked again afterwards in case another thread started first.
  if (!claimAsked) claimSession(folder);
  std::shared_ptr<CrashReport> previous;
  ReportHandler handler;
  {
    std::lock_guard lock(m_mutex);
    if (m_started) return;
    m_started = true;
    // The folder of a held marker takes precedence over the folder passed in.
    if (m_marker.get() >= 0) folder = m_marker_folder;
    m_directory = folder;
    m_write_failed = false;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (m_claim_error) warnOnce(folder / kSessionFile, m_claim_error);
    // The copy that holds the session looks after the files' size.
    if (!m_held_elsewhere) {
      rotate(folder / kCrashReporterFile);
      rotate(folder / kAnalyticsFile);
    }
    // Even without a marker, a fresh identifier names this session's lines.
    if (m_session.empty()) m_session = newSessionIdentifier();
    if (!m_keys.empty()) scheduleKeysWrite();

    std::string line = openLine("session");
    line += ",\"identifier\":";
    appendString(line, m_session);
    line += '}';
    append(kCrashReporterFile, line);
    handler = m_report_handler;
    // Exchanged so the earlier report is handed out only once.
    previous = std::exchange(m_previous, nullptr);
  }
  if (!previous) return;

  // With no handler, the report is submitted at once.
  if (!handler) {
    submit(*previous, true);
    return;
  }
  // Only the first answer counts.
  auto answered = std::make_shared<std::once_flag>();
  // The handler runs outside the lock, so its answer may arrive synchronously, since submit takes
  // m_mutex itself.
  handler(previous, [this, previous, answered](bool submitted) {
    std::call_once(*answered, [&] { submit(*previous, submitted); });
  });
}

void Journal::submit(const CrashReport& report, bool submitted) {
  std::lock_guard lock(m_mutex);
  std::string line = openLine("report");
  line += ",\"identifier\":";
  appendString(line, report.identifier);
  line += ",\"created\":";
  appendString(line, timestamp(report.creationDate));
  line += ",\"submitted\":";
  line += submitted ? "true" : "false";
  line += ",\"keys\":";
  appendObject(line, report.keys);
  line += '}';
  append(kCrashReporterFile, line);
  // Only submitted reports are kept in memory; declined ones are only written to the journal.
  if (submitted) m_reports.push_back(report);
}

void Journal::endSession() {
  std::lock_guard lock(m_mutex);
  // The end line is written only for a started session.
  if (m_started) {
    std::string line = openLine("end");
    line += ",\"identifier\":";
    appendString(line, m_session);
    line += '}';
    append(kCrashReporterFile, line);
  }
  // Only our own marker goes, and only while it is still the one in place;
  // the lock goes with the descriptor, after the name.
  if (m_marker.get() >= 0) {
    struct stat mine {}, now {};
    const fs::path marker = m_marker_folder / kSessionFile;
    // The name is unlinked only while it still refers to our descriptor's file. The reset then
    // closes the descriptor, which releases the lock.
    if (::fstat(m_marker.get(), &mine) == 0 && ::stat(marker.c_str(), &now) == 0 && sameFile(mine, now))
      ::unlink(marker.c_str());
    m_marker.reset();
  }
  // Resetting these lets claimSession and start run again later.
  m_session.clear();
  m_started = false;
  m_claim_answered = false;
  m_held_elsewhere = false;
}

std::string Journal::sessionIdentifier() const {
  std::lock_guard lock(m_mutex);
  return m_session;
}

void Journal::logEvent(std::string_view name) {
  // The line is built and time-stamped before the lock is taken, keeping the locked section short.
  std::string line = openLine("event");
  line += ",\"name\":";
  appendString(line, name);
  line += '}';
  std::lock_guard lock(m_mutex);
  // The in-memory copy is kept even when no directory is set.
  pushBounded(m_events, Event{std::string(name), std::nullopt});
  append(kAnalyticsFile, line);
}

void Journal::logEvent(std::string_view name, Attributes attributes) {
  std::string line = openLine("event");
  line += ",\"name\":";
  appendString(line, name);
  line += ",\"attributes\":";
  appendObject(line, attributes);
  line += '}';
  std::lock_guard lock(m_mutex);
  pushBounded(m_events, Event{std::string(name), std::move(attributes)});
  append(kAnalyticsFile, line);
}

void Journal::setKey(std::string_view key, std::optional<Value> value) {
  std::lock_guard lock(m_mutex);
  if (value) {
    // A value of nullopt removes the key. Either way, a keys write is scheduled.
    m_keys.insert_or_assign(std::string(key), std::move(*value));
  } else if (const auto found = m_keys.find(key); found != m_keys.end()) {
    m_keys.erase(found);
  }
  scheduleKeysWrite();
}

void Journal::recordError(NonFatalError error) {
  std::string line = openLine("error");
  line += ",\"domain\":";
  appendString(line, error.domain);
  line += ",\"code\":" + std::to_string(error.code) + ",\"userInfo\":";
  appendObject(line, error.userInfo);
  line += '}';
  std::lock_guard lock(m_mutex);
  pushBounded(m_errors, std::move(error));
  append(kCrashReporterFile, line);
}

void Journal::log(std::string_view text) {
  std::string line = openLine("log");
  line += ",\"text\":";
  appendString(line, text);
  line += '}';
  std::lock_guard lock(m_mutex);
  pushBounded(m_log_lines, std::string(text));
  append(kCrashReporterFile, line);
}

std::vector<Event> Journal::events() const {
  std::lock_guard lock(m_mutex);
  return {m_events.begin(), m_events.end()};
}

Attributes Journal::keys() const {
  std::lock_guard lock(m_mutex);
  return m_keys;
}

std::optional<Value> Journal::key(std::string_view name) const {
  std::lock_guard lock(m_mutex);
  if (const auto found = m_keys.find(name); found != m_keys.end()) return found->second;
  return std::nullopt;
}

std::vector<NonFatalError> Journal::errors() const {
  std::lock_guard lock(m_mutex);
  return {m_errors.begin(), m_errors.end()};
}

std::vector<std::string> Journal::logLines() const {
  std::lock_guard lock(m_mutex);
  return {m_log_lines.begin(), m_log_lines.end()};
}

std::vector<CrashReport> Journal::submittedReports() const {
  std::lock_guard lock(m_mutex);
  return m_reports;
}

// Empties only the in-memory copies. Files, session and marker are left as they are.
void Journal::clear() {
  std::lock_guard lock(m_mutex);
  m_events.clear();
  m_keys.clear();
  m_errors.clear();
  m_log_lines.clear();
  m_reports.clear();
}

}  // namespace platform::services
