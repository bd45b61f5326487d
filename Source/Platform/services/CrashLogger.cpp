/*
 * Formats printf-style messages into a string and hands each one to the shared journal as a log
 * line. The logger is a function-local singleton with no state of its own.
 */
#include "Platform/services/CrashLogger.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Platform/services/Journal.h"

CrashLogger& CrashLogger::instance() {
  static CrashLogger logger;
  return logger;
}

void CrashLogger::log(const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  // Measuring with a copy of the argument list leaves args unread for the second vsnprintf. The
  // size + 1 covers the terminator that std::string keeps past size().
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string line;
  // A length of zero leaves the line empty, and it is still logged.
  if (length > 0) {
    line.resize(static_cast<std::size_t>(length));
    std::vsnprintf(line.data(), line.size() + 1, format, args);
  }
  va_end(args);
  if (length < 0) {
    // A conversion that could not be carried out: keep the format itself.
    logText(format);
    return;
  }
  platform::services::Journal::shared().log(line);
}

void CrashLogger::logText(std::string_view text) { platform::services::Journal::shared().log(text); }
