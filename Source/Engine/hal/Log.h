#pragma once
// Render-path failures are reported as one line on standard error.
#include <cstdio>

namespace vistra::hal {

void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vistra::hal
