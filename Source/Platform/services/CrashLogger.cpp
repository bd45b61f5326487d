#include "Platform/services/CrashLogger.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// Minimal: lines go to standard error until the crash-reporter journal exists.
CrashLogger& CrashLogger::instance() {
  static CrashLogger logger;
  return logger;
}

void CrashLogger::log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

void CrashLogger::logText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}
