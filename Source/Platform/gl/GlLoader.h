#pragma once
// Backends install the function that resolves GL entry points when they make
// their context current.
#include "Platform/gl/GlContext.h"

namespace platform::gl {

using Loader = ProcAddress (*)(const char* name);
// Null restores the EGL loader.
void setLoader(Loader loader);

// Asks Mesa to run GL commands on a thread of its own, so that the main
// thread only records a frame. It must live from before the driver loads
// until the driver has read its options (a display initialised, a window's
// context made). A value the user set for the option is kept.
//
// Mesa 22.3 takes the option from the environment or from the system's and
// the user's configuration files, none of which a program can point it at,
// and says on standard error that the environment set it unless its notices
// are silenced: they are while the request lives, unless the user set the
// option or Mesa's debug switches.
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
