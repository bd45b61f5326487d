#pragma once
// Backends install the function that resolves GL entry points when they make
// their context current.
#include "Platform/gl/GlContext.h"

namespace platform::gl {

using Loader = ProcAddress (*)(const char* name);
// Null restores the EGL loader.
void setLoader(Loader loader);

// Asks Mesa, from before its driver loads until the driver has read its
// options (a display initialised, a window's context made), to run GL
// commands on a thread of its own, so that the main thread only records a
// frame. A value the user set for the same option is kept.
//
// The driver reads the option from the environment, and says on standard
// error that it did unless its notices are silenced; the Mesa of this
// platform reads no configuration file a program can point it at. While
// the request lives the notices are silenced, unless the user set the
// option or Mesa's debug switches: then the notice is theirs.
class DriverThreadRequest {
 public:
  DriverThreadRequest();
  ~DriverThreadRequest();
  DriverThreadRequest(const DriverThreadRequest&) = delete;
  DriverThreadRequest& operator=(const DriverThreadRequest&) = delete;

 private:
  bool m_silenced = false;
};

}  // namespace platform::gl
