/*
 * Formats a printf-style message, cut to 1023 characters, and prints it with a newline on standard
 * error.
 */
#include "Engine/hal/Log.h"

#include <cstdarg>

namespace vistra::hal {

void log_line(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::fprintf(stderr, "%s\n", buffer);
}

}  // namespace vistra::hal
