/*
 * Tests the services layer: AnalyticsLog and CrashLogger feeding the Journal, which keeps events,
 * keys, errors and log lines in memory and, once given a folder, writes them as JSON lines and a
 * keys file. The Journal also keeps a session marker in the folder, so that a run that never
 * reached endSession is handed to the report handler at the next start, and a second copy on the
 * same folder neither takes over nor reports the running one. A strict local JSON reader parses
 * what is written, so malformed output fails the tests. SharedJournal points the process-wide
 * journal at a fresh folder for each test, and the later tests use their own Journal objects for
 * sessions, key files, hostile files and concurrent starts.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "Platform/foundation/DispatchQueue.h"
#include "Platform/foundation/FileManager.h"
#include "Platform/services/AnalyticsLog.h"
#include "Platform/services/CrashLogger.h"
#include "Platform/services/Journal.h"
#include "support/TempDir.h"

using platform::services::Attributes;
using platform::services::CrashReport;
using platform::services::Journal;
using platform::services::Value;

namespace {

// A strict reader for the lines the journal writes: a line that isn't one
// complete JSON value fails the parse.
struct Json {
  // text holds a string's decoded bytes, or a number's digits exactly as written, so tests can
  // tell "2.0" from "2".
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0;
  std::string text;  // strings, and a number's own digits
  std::vector<Json> items;
  std::map<std::string, Json> members;

  // A missing member returns a shared static Null, so chained lookups like a["x"]["y"] neither
  // throw nor insert.
  const Json& operator[](const std::string& name) const {
    static const Json missing;
    const auto found = members.find(name);
    return found == members.end() ? missing : found->second;
  }
  bool has(const std::string& name) const { return members.count(name) != 0; }
};

class JsonReader {
 public:
  // Succeeds only when one value spans the whole text, trailing whitespace aside; "{} x" fails.
  static std::optional<Json> parse(std::string_view text) {
    JsonReader reader(text);
    Json value;
    if (!reader.value(value)) return std::nullopt;
    reader.space();
    if (reader.m_at != text.size()) return std::nullopt;
    return value;
  }

 private:
  explicit JsonReader(std::string_view text) : m_text(text) {}

  void space() {
    while (m_at < m_text.size() && std::string_view(" \t\r\n").find(m_text[m_at]) != std::string_view::npos) ++m_at;
  }
  // take skips whitespace first, but word does not, so value calls space() before trying words.
  bool take(char c) {
    space();
    if (m_at < m_text.size() && m_text[m_at] == c) return ++m_at, true;
    return false;
  }
  bool word(std::string_view w) {
    if (m_text.substr(m_at, w.size()) != w) return false;
    m_at += w.size();
    return true;
  }
  // Recursive descent over one value; on failure the caller discards the partly filled out.
  bool value(Json& out) {
    space();
    if (m_at >= m_text.size()) return false;
    const char c = m_text[m_at];
    if (c == '{') {
      out.kind = Json::Object;
      ++m_at;
      // After each member a comma loops for another, and anything else needs the closing brace; a
      // trailing comma fails because string() then finds no opening quote.
      if (take('}')) return true;
      do {
        Json name, member;
        space();
        if (!string(name) || !take(':') || !value(member)) return false;
        // For a repeated name the later member wins.
        out.members[name.text] = std::move(member);
      } while (take(','));
      return take('}');
    }
    if (c == '[') {
      out.kind = Json::Array;
      ++m_at;
      if (take(']')) return true;
      do {
        out.items.emplace_back();
        if (!value(out.items.back())) return false;
      } while (take(','));
      return take(']');
    }
    if (c == '"') return string(out);
    if (word("true")) return out.kind = Json::Bool, out.boolean = true, true;
    if (word("false")) return out.kind = Json::Bool, true;
    if (word("null")) return out.kind = Json::Null, true;
    // The grammar is an optional minus, one or more digits, an optional fraction with at least one
    // digit, and an optional signed exponent with at least one digit.
    const std::size_t start = m_at;
    if (m_text[m_at] == '-') ++m_at;
    const auto digits = [&] {
      const std::size_t from = m_at;
      while (m_at < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_at]))) ++m_at;
      return m_at > from;
    };
    if (!digits()) return false;
    // The comma operator steps past the dot before the digits are read, so "1." is refused.
    if (m_at < m_text.size() && m_text[m_at] == '.' && (++m_at, !digits())) return false;
    if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
      ++m_at;
      if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-')) ++m_at;
      if (!digits()) return false;
    }
    out.kind = Json::Number;
    out.text = std::string(m_text.substr(start, m_at - start));
    // The value comes from strtod, and the exact digits stay in text.
    out.number = std::strtod(out.text.c_str(), nullptr);
    return true;
  }
  bool string(Json& out) {
    if (m_at >= m_text.size() || m_text[m_at] != '"') return false;
    ++m_at;
    out.kind = Json::String;
    while (m_at < m_text.size()) {
      // A raw control byte below 0x20 refuses the string; bytes at or above 0x80 pass through, so
      // UTF-8 is kept as it stands.
      const auto c = static_cast<unsigned char>(m_text[m_at++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        out.text += static_cast<char>(c);
        continue;
      }
      if (m_at >= m_text.size()) return false;
      const char e = m_text[m_at++];
      switch (e) {
        case '"': case '\\': case '/': out.text += e; break;
        case 'b': out.text += '\b'; break;
        case 'f': out.text += '\f'; break;
        case 'n': out.text += '\n'; break;
        case 'r': out.text += '\r'; break;
        case 't': out.text += '\t'; break;
        // Four hex digits are written as UTF-8 in one to three bytes: 0xE9 gives 0xC0 | (0xE9 >>
        // 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9.
        case 'u': {
          if (m_at + 4 > m_text.size()) return false;
          const unsigned code = std::stoul(std::string(m_text.substr(m_at, 4)), nullptr, 16);
          m_at += 4;
          if (code < 0x80) {
            out.text += static_cast<char>(code);
          } else if (code < 0x800) {
            out.text += static_cast<char>(0xC0 | (code >> 6));
            out.text += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            out.text += static_cast<char>(0xE0 | (code >> 12));
            out.text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out.text += static_cast<char>(0x80 | (code & 0x3F));
          }
          break;
        }
        default: return false;
      }
    }
    // The text ended before the closing quote.
    return false;
  }

  std::string_view m_text;
  std::size_t m_at = 0;
};

// Every line of a journal file, each parsed; a bad line fails the test.
std::vector<Json> readLines(const std::filesystem::path& file) {
  std::vector<Json> out;
  std::istringstream in(testsupport::readFile(file));
  std::string line;
  while (std::getline(in, line)) {
    const auto parsed = JsonReader::parse(line);
    // A bad line fails the test but is left out of the result, so size checks made afterwards
    // count only the good lines.
    EXPECT_TRUE(parsed && parsed->kind == Json::Object) << "not a JSON object: " << line;
    if (parsed) out.push_back(*parsed);
  }
  return out;
}

// Matches on the "type" member's text; a line with no type has empty text through the Null
// fallback.
std::vector<Json> linesOfType(const std::vector<Json>& lines, const std::string& type) {
  std::vector<Json> out;
  for (const Json& line : lines)
    if (line["type"].text == type) out.push_back(line);
  return out;
}

// The process-wide journal, pointed at a fresh folder and emptied.
class SharedJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    // m_dir is built before SetUp runs, so its path already exists; the journal is cleared after
    // being pointed there.
    Journal::shared().setDirectory(m_dir.path() / "logs");
    Journal::shared().clear();
  }
  void TearDown() override {
    // The folder is detached in TearDown, which runs before the TempDir member is destroyed.
    Journal::shared().setDirectory({});
    Journal::shared().clear();
  }
  std::filesystem::path file(std::string_view name) const { return m_dir.path() / "logs" / name; }

  testsupport::TempDir m_dir;
};

}  // namespace

// Three events: no attributes, one attribute, and an empty attribute set. In memory the difference
// is an empty optional versus an empty map, and on disk it is a missing "attributes" member versus
// {}.
TEST_F(SharedJournal, EventWithoutAttributesDiffersFromEmptyAttributes) {
  AnalyticsLog& analytics = AnalyticsLog::Instance();
  EXPECT_EQ(&analytics, &AnalyticsLog::Instance());
  analytics.LogEvent(analytics::event::kCrashHappened);
  analytics.LogEvent(analytics::event::kSendMail, {{analytics::attribute::kNbRoom, 3}});
  analytics.LogEvent("empty", Attributes{});

  const auto events = Journal::shared().events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "CrashHappened");
  EXPECT_FALSE(events[0].attributes.has_value());
  EXPECT_EQ(events[1].name, "Send Mail");
  ASSERT_TRUE(events[1].attributes.has_value());
  // The integer attribute is kept as int64 and written as the bare digits "3".
  EXPECT_EQ(*events[1].attributes, (Attributes{{"nbRoom", std::int64_t{3}}}));
  ASSERT_TRUE(events[2].attributes.has_value());
  EXPECT_TRUE(events[2].attributes->empty());

  const auto lines = readLines(file("analytics.jsonl"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["name"].text, "CrashHappened");
  EXPECT_FALSE(lines[0].has("attributes"));
  EXPECT_EQ(lines[1]["attributes"]["nbRoom"].text, "3");
  EXPECT_EQ(lines[2]["attributes"].kind, Json::Object);
  EXPECT_TRUE(lines[2]["attributes"].members.empty());
}

TEST_F(SharedJournal, KeysAreSetTypedAndClearedByNil) {
  AnalyticsLog& analytics = AnalyticsLog::Instance();
  analytics.SetObjectValue("file:///plans/a.tsy", analytics::key::kCurrentlyLoaded);
  analytics.SetObjectValue(analytics::network::kWifi, analytics::key::kNetwork);
  analytics.SetIntValue(-7, "count");
  analytics.SetBoolValue(true, analytics::key::kIsCloudEnabled);
  analytics.SetFloatValue(0.38f, "width");
  analytics.SetFloatValue(2.0f, "whole");
  // Setting nullopt removes the key, so five keys remain: Network, count, isCloudEnabled, width
  // and whole.
  analytics.SetObjectValue(std::nullopt, analytics::key::kCurrentlyLoaded);

  const Journal& journal = Journal::shared();
  EXPECT_FALSE(journal.key("currentlyLoaded"));
  EXPECT_EQ(journal.key("Network"), Value{std::string("Wifi")});
  EXPECT_EQ(journal.key("count"), Value{std::int64_t{-7}});
  EXPECT_EQ(journal.key("isCloudEnabled"), Value{true});
  EXPECT_EQ(journal.keys().size(), 5u);

  // On disk, the keys' current values: one object, no history.
  Journal::shared().waitForWrites();
  // The keys file is read only after waitForWrites returns, and it holds one object with the
  // current values.
  const auto keys = JsonReader::parse(testsupport::readFile(file("crash-reporter.keys.json")));
  ASSERT_TRUE(keys && keys->kind == Json::Object);
  EXPECT_EQ(keys->members.size(), 5u);
  EXPECT_FALSE(keys->has("currentlyLoaded")) << "cleared by nil";
  EXPECT_EQ((*keys)["Network"].text, "Wifi");
  EXPECT_EQ((*keys)["count"].text, "-7");
  EXPECT_EQ((*keys)["isCloudEnabled"].kind, Json::Bool);
  // 0.38f is written in its shortest form, not its full float expansion, and 2.0f keeps ".0" so it
  // reads back as a float.
  EXPECT_EQ((*keys)["width"].text, "0.38");
  EXPECT_EQ((*keys)["whole"].text, "2.0");  // still a float when read back
  // Keys never appear as lines of the journal file.
  EXPECT_TRUE(linesOfType(readLines(file("crash-reporter.jsonl")), "key").empty());
}

TEST_F(SharedJournal, AKeyMadeLaterIsMadeOffTheCallersThreadAndTheLastAskedWins) {
  AnalyticsLog& analytics = AnalyticsLog::Instance();
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::thread::id madeOn;
  // The first producer blocks on the gate, so it finishes after the second request; madeOn is
  // written on the worker thread and read only after waitUntilIdle.
  analytics.SetObjectValueLater(
      [open, &madeOn] {
        madeOn = std::this_thread::get_id();
        open.wait();
        return Value{std::string("older, made last")};
      },
      "planData");
  analytics.SetObjectValueLater([] { return Value{std::string("newer")}; }, "planData");
  // The gate opens only once both requests are queued, so "older, made last" finishes last yet
  // must not win.
  gate.set_value();
  platform::GlobalQueue::shared().waitUntilIdle();
  EXPECT_NE(madeOn, std::this_thread::get_id());
  EXPECT_EQ(Journal::shared().key("planData"), Value{std::string("newer")});

  // A direct set made after a pending deferred one overrides it, even though the producer runs
  // later.
  analytics.SetObjectValueLater([] { return Value{std::string("made")}; }, "planData");
  analytics.SetObjectValue(std::nullopt, "planData");
  platform::GlobalQueue::shared().waitUntilIdle();
  EXPECT_FALSE(Journal::shared().key("planData")) << "a value set directly after it wins";
}

TEST_F(SharedJournal, NonFatalErrorIsRecorded) {
  // The error carries a domain, code 0, and its count as the string "4" in userInfo, both in
  // memory and on its "error" line.
  AnalyticsLog::Instance().RecordError(analytics::error::multipleFurnishing(4));
  const auto errors = Journal::shared().errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].domain, "MultipleFurnishing");
  EXPECT_EQ(errors[0].code, 0);
  EXPECT_EQ(errors[0].userInfo, (Attributes{{"nbCreated", std::string("4")}}));

  const auto lines = linesOfType(readLines(file("crash-reporter.jsonl")), "error");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["userInfo"]["nbCreated"].text, "4");
}

TEST_F(SharedJournal, PercentSignsInTextAreLoggedAsTheyStand) {
  // Text passed as a format would be misread, so each text goes through logText and through
  // log("%s"), and both must store it exactly: 4 * 2 + 1 = 9 lines.
  const std::vector<std::string> texts = {"%s", "50% off", "room %d%n%%", "plain"};
  for (const std::string& text : texts) {
    CrashLogger::instance().logText(text);
    CrashLogger::instance().log("%s", text.c_str());
  }
  CrashLogger::instance().log("[ERROR] {load_hrooms} hwall_ref_vec.size() = %d but hwall_idx_ref return %d", 4, 2);

  const auto recorded = Journal::shared().logLines();
  ASSERT_EQ(recorded.size(), texts.size() * 2 + 1);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(recorded[2 * i], texts[i]);
    EXPECT_EQ(recorded[2 * i + 1], texts[i]);
  }
  EXPECT_EQ(recorded.back(), "[ERROR] {load_hrooms} hwall_ref_vec.size() = 4 but hwall_idx_ref return 2");

  const auto lines = linesOfType(readLines(file("crash-reporter.jsonl")), "log");
  ASSERT_EQ(lines.size(), recorded.size());
  // Index 3 is the log("%s") copy of "50% off": indices 0 and 1 hold "%s", and 2 and 3 hold "50%
  // off".
  EXPECT_EQ(lines[3]["text"].text, "50% off");
}

TEST_F(SharedJournal, JsonLinesEscapeEverythingAndStayValid) {
  // Quotes, a backslash, control bytes, a NUL, valid UTF-8 and two invalid bytes. On disk each
  // invalid byte is replaced, as expected shows, while memory keeps the raw bytes.
  const std::string text = std::string("quote \" back \\ tab \t nl \n cr \r bell \x07 nul ") + '\0' +
                           " é ✓ bad \xFF\xC3 end";
  const std::string expected = std::string("quote \" back \\ tab \t nl \n cr \r bell \x07 nul ") +
                               '\0' + " é ✓ bad \xEF\xBF\xBD\xEF\xBF\xBD end";
  CrashLogger::instance().logText(text);
  AnalyticsLog::Instance().LogEvent(text, {{text, text}});
  EXPECT_EQ(Journal::shared().logLines().back(), text);  // memory keeps the bytes

  const std::string raw = testsupport::readFile(file("crash-reporter.jsonl"));
  // Every special byte is escaped, so the one log object takes one line; the count also shows the
  // event went only to analytics.jsonl.
  EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), 1);  // one object, one line
  const auto logs = linesOfType(readLines(file("crash-reporter.jsonl")), "log");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0]["text"].text, expected);
  const auto events = readLines(file("analytics.jsonl"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["name"].text, expected);
  // The escaped text must survive as an event name, as an attribute key and as its value.
  EXPECT_EQ(events[0]["attributes"][expected].text, expected);
}

TEST(JournalSessions, MemoryOnlyUntilGivenAFolder) {
  testsupport::TempDir dir;
  // Without a folder the journal keeps memory only; setDirectory creates the nested folders, and
  // only lines logged afterwards reach the file.
  Journal journal;
  journal.log("kept in memory");
  EXPECT_EQ(journal.logLines().size(), 1u);
  journal.setDirectory(dir / "a" / "b");
  journal.log("written");
  const auto lines = readLines(dir / "a" / "b" / "crash-reporter.jsonl");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["text"].text, "written");
}

TEST(JournalSessions, UncleanPreviousRunIsReportedOnce) {
  testsupport::TempDir dir;
  std::string firstSession;
  {
    // Destroying a Journal without endSession leaves its session marker, which the next start
    // takes as a crash.
    Journal run;  // ends without endSession: a crash
    run.start(dir.path());
    firstSession = run.sessionIdentifier();
    EXPECT_FALSE(firstSession.empty());
  }

  Journal next;
  std::shared_ptr<CrashReport> seen;
  std::function<void(bool)> complete;
  int calls = 0;
  // The handler is called from inside start, once, with the earlier session's report; done is kept
  // to answer later.
  next.setReportHandler([&](std::shared_ptr<CrashReport> report, std::function<void(bool)> done) {
    ++calls;
    seen = report;
    complete = std::move(done);
  });
  next.start(dir.path());
  ASSERT_EQ(calls, 1);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->identifier, firstSession);
  EXPECT_NE(next.sessionIdentifier(), firstSession);
  // No report counts as submitted until the handler answers.
  EXPECT_TRUE(next.submittedReports().empty());  // not before the answer

  // A key set on the report before done is called appears in the written "report" line.
  seen->keys[analytics::key::kIdentifier] = seen->identifier;
  complete(true);
  // The second answer is ignored, so the report is submitted and written once.
  complete(false);  // only the first answer counts
  ASSERT_EQ(next.submittedReports().size(), 1u);
  const auto reports = linesOfType(readLines(dir / "crash-reporter.jsonl"), "report");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["identifier"].text, firstSession);
  EXPECT_EQ(reports[0]["keys"]["identifier"].text, firstSession);
  EXPECT_EQ(reports[0]["submitted"].boolean, true);

  // endSession removes the marker, so a later start finds nothing to report and calls no handler.
  next.endSession();  // clean exit
  Journal after;
  after.setReportHandler([&](auto, auto) { ++calls; });
  after.start(dir.path());
  EXPECT_EQ(calls, 1);
}

namespace {

// Sums only regular files directly inside the folder, without descending.
std::uintmax_t folderBytes(const std::filesystem::path& folder) {
  std::uintmax_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

}  // namespace

TEST(JournalKeys, AKeySetAtEverySaveKeepsTheFilesAsLargeAsItsValueNotItsHistory) {
  testsupport::TempDir dir;
  Journal journal;
  journal.start(dir.path());
  // 40 saves of 100 KiB must leave under 200 KiB, so the keys file is rewritten rather than
  // appended. The last save is 39, and 39 % 26 = 13 gives 'n'.
  const std::size_t planBytes = 100 << 10;
  for (int save = 0; save < 40; ++save)
    journal.setKey("planData", std::string(planBytes, static_cast<char>('a' + save % 26)));
  journal.waitForWrites();
  EXPECT_LT(folderBytes(dir.path()), 2 * planBytes);
  const auto keys = JsonReader::parse(testsupport::readFile(dir / "crash-reporter.keys.json"));
  ASSERT_TRUE(keys);
  EXPECT_EQ((*keys)["planData"].text, std::string(planBytes, 'n')) << "the last value";
}

TEST(JournalKeys, TheKeysOfARunThatDidNotEndStayWithItsReport) {
  testsupport::TempDir dir;
  {
    // A start that leaves the scope without endSession leaves both its marker and its keys file.
    Journal crashed;
    crashed.start(dir.path());
    crashed.setKey("planData", std::string("the plan at the crash"));
    crashed.waitForWrites();
  }
  Journal next;
  next.start(dir.path());
  next.setKey("planData", std::string("the plan now"));
  next.waitForWrites();
  // The next start moves the crashed run's keys to the ".1" file and writes its own keys fresh.
  const auto before = JsonReader::parse(testsupport::readFile(dir / "crash-reporter.keys.json.1"));
  const auto now = JsonReader::parse(testsupport::readFile(dir / "crash-reporter.keys.json"));
  ASSERT_TRUE(before && now);
  EXPECT_EQ((*before)["planData"].text, "the plan at the crash");
  EXPECT_EQ((*now)["planData"].text, "the plan now");
  // The report is submitted even though no handler was set.
  ASSERT_EQ(next.submittedReports().size(), 1u);
}

TEST(JournalSessions, OutsideFilesInTheJournalsPlaceNeitherHangNorFloodTheStart) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    const char* file;
    std::function<void(const fs::path&)> make;
    bool report;
  };
  // Each case plants a hazard where the journal's files go. A report is expected whenever the
  // session file is anything but a readable marker, and a pipe as the journal file must not
  // produce one.
  const std::vector<Case> cases = {
      {"a pipe as session file", "crash-reporter.session", [](const fs::path& p) { mkfifo(p.c_str(), 0600); }, true},
      {"a pipe as journal", "crash-reporter.jsonl", [](const fs::path& p) { mkfifo(p.c_str(), 0600); }, false},
      {"a huge session file", "crash-reporter.session",
       [](const fs::path& p) {
         // Makes an empty file, then grows it to 1 GiB without writing any data.
         std::ofstream{p};
         fs::resize_file(p, std::uintmax_t{1} << 30);  // sparse, no line end
       },
       true},
      {"a folder as session file", "crash-reporter.session", [](const fs::path& p) { fs::create_directory(p); }, true},
      {"an endless device as session file", "crash-reporter.session",
       [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const fs::path path = dir / c.file;
    c.make(path);
    Journal journal;
    std::shared_ptr<CrashReport> report;
    journal.setReportHandler([&](std::shared_ptr<CrashReport> r, std::function<void(bool)> done) {
      report = r;
      done(true);
    });
    auto started = std::async(std::launch::async, [&] {
      journal.start(dir.path());
      journal.log("a line");
    });
    // The start must finish within 20 seconds, including its first log line.
    if (started.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the start hangs";
      // Lets a blocked open or read go on, so the test can end.
      while (started.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // Opening a FIFO read-write without blocking gives a blocked open a partner, so the stuck
        // task can end before the next case.
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
      continue;
    }
    EXPECT_EQ(report != nullptr, c.report);
    if (report) {
      // A marker that cannot be read gives a report with the identifier "unknown".
      EXPECT_EQ(report->identifier, "unknown");
    }
    EXPECT_FALSE(journal.sessionIdentifier().empty());
  }
}

// Two copies of the program on one folder: the second finds the marker of a
// run that goes on, not of one that crashed, and ends only its own run.
TEST(JournalSessions, ASecondJournalOnTheFolderLeavesTheRunningOnesSessionAlone) {
  namespace fs = std::filesystem;
  using platform::services::SessionClaim;
  testsupport::TempDir dir;
  // The marker, the keys file and the ".1" copy kept for a crashed run are all named from the
  // Journal's own constants.
  const fs::path marker = dir / std::string(Journal::kSessionFile);
  const fs::path keys = dir / std::string(Journal::kKeysFile);
  const fs::path keptKeys = dir / (std::string(Journal::kKeysFile) + ".1");
  std::vector<std::string> reported;
  auto handler = [&](std::shared_ptr<CrashReport> report, std::function<void(bool)> done) {
    reported.push_back(report->identifier);
    done(true);
  };
  auto first = std::make_unique<Journal>();
  first->setReportHandler(handler);
  first->start(dir.path());
  first->setKey("planData", std::string("the first copy's plan"));
  first->waitForWrites();
  const std::string firstSession = first->sessionIdentifier();
  // The first copy holds the session while it lives.
  ASSERT_TRUE(first->holdsSession());

  for (int copy = 0; copy < 2; ++copy) {
    SCOPED_TRACE(copy);
    Journal second;
    second.setReportHandler(handler);
    // While the first copy lives, claimSession answers HeldElsewhere. The second copy then starts
    // without holding the session, and its keys, lines and endSession leave the marker and keys
    // file as they were, and report nothing.
    EXPECT_EQ(second.claimSession(dir.path()), SessionClaim::HeldElsewhere);
    second.start(dir.path());
    EXPECT_FALSE(second.holdsSession());
    second.setKey("planData", std::string("the second copy's plan"));
    second.log("a line of the second copy");
    second.waitForWrites();
    second.endSession();
    EXPECT_TRUE(reported.empty()) << "the running copy taken for crashed";
    EXPECT_FALSE(fs::exists(keptKeys));
    // The marker holds the holder's session identifier followed by a newline.
    EXPECT_EQ(testsupport::readFile(marker), firstSession + "\n");
    const auto held = JsonReader::parse(testsupport::readFile(keys));
    ASSERT_TRUE(held);
    EXPECT_EQ((*held)["planData"].text, "the first copy's plan");
  }

  // The first copy dies without ending its run (its descriptors close with
  // it): the next start reports that run, with its keys.
  first.reset();
  Journal next;
  next.setReportHandler(handler);
  next.start(dir.path());
  // Only the dead first copy's session is reported, and its keys move to the ".1" file.
  ASSERT_EQ(reported, std::vector<std::string>{firstSession});
  const auto kept = JsonReader::parse(testsupport::readFile(keptKeys));
  ASSERT_TRUE(kept);
  EXPECT_EQ((*kept)["planData"].text, "the first copy's plan");
  // A clean end of that one leaves nothing to report.
  next.endSession();
  // endSession removes the marker, so the next journal can claim the session outright and has
  // nothing to report.
  EXPECT_FALSE(fs::exists(marker));
  Journal after;
  after.setReportHandler(handler);
  EXPECT_EQ(after.claimSession(dir.path()), SessionClaim::Claimed);
  after.start(dir.path());
  EXPECT_EQ(reported.size(), 1u);
}

// Copies started together: one holds the session, none takes another for
// crashed.
TEST(JournalSessions, JournalsStartingTogetherOnOneFolderClaimOneSession) {
  testsupport::TempDir dir;
  // Eight journals start on separate threads against one empty folder.
  constexpr int kCopies = 8;
  std::vector<std::unique_ptr<Journal>> journals;
  std::atomic<int> reports{0};
  for (int i = 0; i < kCopies; ++i) {
    journals.push_back(std::make_unique<Journal>());
    journals.back()->setReportHandler([&](std::shared_ptr<CrashReport>, std::function<void(bool)> done) {
      ++reports;
      done(true);
    });
  }
  std::vector<std::thread> starts;
  // Each thread captures its unique_ptr by reference; the vector is not resized after this, so the
  // references stay valid until the joins.
  for (auto& journal : journals) starts.emplace_back([&journal, &dir] { journal->start(dir.path()); });
  for (auto& start : starts) start.join();
  int holders = 0;
  std::string holder;
  for (const auto& journal : journals)
    if (journal->holdsSession()) {
      ++holders;
      holder = journal->sessionIdentifier();
    }
  // Exactly one journal holds the session and the marker carries its identifier; none of the
  // others reports it as crashed.
  EXPECT_EQ(holders, 1);
  EXPECT_EQ(reports.load(), 0);
  EXPECT_EQ(testsupport::readFile(dir / std::string(Journal::kSessionFile)), holder + "\n");
  // Nothing but the marker is left of the starts.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(platform::files::isTemporaryName(entry.path().filename().string())) << entry.path();
}
