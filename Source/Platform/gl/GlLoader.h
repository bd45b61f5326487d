#pragma once
// Backends install the function that resolves GL entry points when they make
// their context current.
#include "Platform/gl/GlContext.h"

namespace platform::gl {

using Loader = ProcAddress (*)(const char* name);
// Null restores the EGL loader.
void setLoader(Loader loader);

}  // namespace platform::gl
