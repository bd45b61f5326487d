#include "Platform/services/AnalyticsLog.h"

#include <charconv>
#include <utility>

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

void AnalyticsLog::SetObjectValue(std::optional<Value> value, std::string_view key) {
  Journal::shared().setKey(key, std::move(value));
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
