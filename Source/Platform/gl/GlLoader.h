#pragma once
// Backends install the function that resolves GL entry points when they make
// their context current.
#include "Platform/gl/GlContext.h"

namespace platform::gl {

using Loader = ProcAddress (*)(const char* name);
// Null restores the EGL loader.
void setLoader(Loader loader);

// Asks Mesa, before its driver loads, to run GL commands on a thread of its
// own, so that the main thread only records a frame. A value the user set
// for the same option is kept.
void preferDriverThread();

}  // namespace platform::gl
