#include "Platform/services/AnalyticsLog.h"

#include <charconv>
#include <map>
#include <mutex>
#include <utility>

#include "Platform/foundation/DispatchQueue.h"

using platform::services::Journal;

AnalyticsLog& AnalyticsLog::Instance() {
  // Never destroyed: callers may log from destructors at exit.
  static AnalyticsLog* instance = new AnalyticsLog;
  return *instance;
}

void AnalyticsLog::LogEvent(std::string_view name) { Journal::shared().logEvent(name); }

void AnalyticsLog::LogEvent(std::string_view name, const Attributes& attributes) {
  Journal::shared().logEvent(name, attributes);
}

namespace {

// The last value asked for each key made later, by number: an older one
// made after it is dropped.
struct Pending {
  std::mutex mutex;
  std::map<std::string, std::uint64_t, std::less<>> latest;
};

Pending& pending() {
  static Pending* state = new Pending;  // used by pool threads until exit
  return *state;
}

}  // namespace

void AnalyticsLog::SetObjectValue(std::optional<Value> value, std::string_view key) {
  Pending& state = pending();
  std::lock_guard lock(state.mutex);
  if (const auto found = state.latest.find(key); found != state.latest.end()) ++found->second;
  Journal::shared().setKey(key, std::move(value));
}

void AnalyticsLog::SetObjectValueLater(std::function<std::optional<Value>()> make, std::string_view key) {
  if (!make) return;
  std::uint64_t ticket = 0;
  {
    Pending& state = pending();
    std::lock_guard lock(state.mutex);
    ticket = ++state.latest[std::string(key)];
  }
  platform::GlobalQueue::shared().async([make = std::move(make), key = std::string(key), ticket] {
    std::optional<Value> value = make();
    Pending& state = pending();
    std::lock_guard lock(state.mutex);
    if (state.latest[key] == ticket) Journal::shared().setKey(key, std::move(value));
  });
}

void AnalyticsLog::SetIntValue(std::int32_t value, std::string_view key) {
  Journal::shared().setKey(key, Value{std::int64_t{value}});
}

void AnalyticsLog::SetBoolValue(bool value, std::string_view key) {
  Journal::shared().setKey(key, Value{value});
}

void AnalyticsLog::SetFloatValue(float value, std::string_view key) {
  // Through the float's shortest text, so 0.38f is kept as 0.38 and not as
  // 0.37999999523162842.
  double widened = static_cast<double>(value);
  char text[32];
  if (const auto written = std::to_chars(text, text + sizeof text, value); written.ec == std::errc{})
    std::from_chars(text, written.ptr, widened);
  Journal::shared().setKey(key, Value{widened});
}

void AnalyticsLog::RecordError(const Error& error) { Journal::shared().recordError(error); }

namespace analytics::error {

platform::services::NonFatalError multipleFurnishing(int count) {
  return {kMultipleFurnishingDomain, 0, {{kNbCreated, std::to_string(count)}}};
}

}  // namespace analytics::error
