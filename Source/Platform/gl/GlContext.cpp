/*
 * Resolves GL entry points through a replaceable loader that defaults to EGL's. It asks Mesa for
 * its GL thread through the environment and reads the context's GL version and extension lists.
 */
#include "Platform/gl/GlContext.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>

#include "Platform/gl/GlLoader.h"

namespace platform::gl {
namespace {

ProcAddress eglLoader(const char* name) { return eglGetProcAddress(name); }

Loader g_loader = &eglLoader;

}  // namespace

void setLoader(Loader loader) { g_loader = loader ? loader : &eglLoader; }

DriverThreadRequest::DriverThreadRequest() {
  // A user's own mesa_glthread leaves both variables alone. m_silenced is set only when this
  // object put MESA_DEBUG in, so the destructor never removes a value the user set.
  if (std::getenv("mesa_glthread")) return;
  setenv("mesa_glthread", "true", 0);
  if (std::getenv("MESA_DEBUG")) return;
  setenv("MESA_DEBUG", "silent", 0);
  m_silenced = true;
}

DriverThreadRequest::~DriverThreadRequest() {
  // The option stays: a screen the driver makes later reads it again.
  if (m_silenced) unsetenv("MESA_DEBUG");
}

ProcAddress getProcAddress(const char* name) { return name ? g_loader(name) : nullptr; }

int Context::glesMajorVersion() const {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!version) return 0;
  const char* prefix = "OpenGL ES ";
  // "OpenGL ES 3.2 Mesa" loses its prefix and atoi reads 3. A string without the prefix is read
  // from its start.
  if (std::strncmp(version, prefix, std::strlen(prefix)) == 0) version += std::strlen(prefix);
  return std::atoi(version);
}

bool hasExtension(const char* list, std::string_view name) {
  if (!list) return false;
  std::string_view all(list);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(' ', start);
    if (end == std::string_view::npos) end = all.size();
    // Matches whole tokens only, so "EGL_KHR_x" does not match inside "EGL_KHR_x_y".
    if (all.substr(start, end - start) == name) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace platform::gl
