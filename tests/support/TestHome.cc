// Every test process gets a home of its own before any of its code runs:
// HOME and the XDG settings, data, state and cache folders point into a fresh
// folder of the build tree, removed when the process ends. So nothing a test
// does, nor any program it starts, reaches the folders of the user who runs
// the tests, whether under ctest or by hand, and tests run side by side
// (ctest runs each in a process of its own) never share one. A test that sets
// these variables itself still wins: it does so later.
//
// Linked into every test executable as an object, like the sanitizer
// settings: nothing refers to it, so a library would leave it out.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Plain storage: this runs before the ordinary static constructors, which
// would otherwise initialise it again afterwards.
char g_home[PATH_MAX];
pid_t g_owner;

void removeHome() {
  // A forked child that exits normally leaves its parent's home alone.
  if (getpid() != g_owner) return;
  std::error_code ec;
  fs::remove_all(g_home, ec);
}

bool makeHome(const fs::path& parent) {
  std::error_code ec;
  fs::create_directories(parent, ec);
  const std::string pattern = (parent / (std::string(program_invocation_short_name) + "-XXXXXX")).string();
  if (pattern.size() >= sizeof g_home) return false;
  memcpy(g_home, pattern.c_str(), pattern.size() + 1);
  return mkdtemp(g_home) != nullptr;
}

void set(const char* name, const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  setenv(name, folder.c_str(), 1);
}

// Before every ordinary static constructor of the executable: nothing may
// look up a folder before it is moved.
__attribute__((constructor(101))) void moveIntoAHomeOfItsOwn() {
  std::error_code ec;
  if (!makeHome(TESSARY_TEST_HOMES) && !makeHome(fs::temp_directory_path(ec) / "tessary-test-homes")) {
    // Better no test at all than one in the user's folders.
    fprintf(stderr, "cannot make a home for the test process: %s\n", strerror(errno));
    _exit(2);
  }
  g_owner = getpid();
  const fs::path home = g_home;
  set("HOME", home);
  set("XDG_CONFIG_HOME", home / ".config");
  set("XDG_DATA_HOME", home / ".local" / "share");
  set("XDG_STATE_HOME", home / ".local" / "state");
  set("XDG_CACHE_HOME", home / ".cache");
  // The user's own shared-documents folder, if they named one.
  unsetenv("TESSARY_CLOUD_DIR");
  // Compiled shaders are shared by the homes of one build, as a user's would
  // be by their programs: a GL test compiling each afresh took about twice
  // as long. The driver's cache is safe to share between processes.
  set("MESA_SHADER_CACHE_DIR", home.parent_path() / "mesa-shader-cache");
  atexit(removeHome);
}

}  // namespace
