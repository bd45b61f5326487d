#pragma once
// Lines in the crash report's log, from plain code anywhere in the system.
// They go to the crash-reporter journal (platform::services::Journal::shared()).
#include <string_view>

class CrashLogger {
 public:
  static CrashLogger& instance();

  // printf-style; the format is checked by the compiler. Free text (room
  // names, plan dumps) must go in as a "%s" value, never as the format.
  void log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // One line taken as it stands.
  void logText(std::string_view text);

 private:
  CrashLogger() = default;
};
