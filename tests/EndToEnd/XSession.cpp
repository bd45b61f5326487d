/*
 * Drives the application under test from outside. Child processes start through posix_spawnp with
 * the test's environment plus overrides, and an Xvfb server is started and asked for its display
 * number. Xlib finds the application's window by title and reads its title, geometry, pid and
 * pixels, each query on a short-lived Connection of its own, so no X state is kept between calls.
 * Application joins these: start runs the program with a private home, waitForWindow finds its
 * window (starting it again when it reports the display did not answer), and the screenshot
 * helpers poll until a picture is ready, still, or settled by the process's /proc counters. Input
 * goes through the xdotool command.
 */
#include "EndToEnd/XSession.h"

// Before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "EndToEnd/BuildPaths.h"

// The test process's own environment, which mergedEnvironment copies so that children inherit it.
extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Builds a child's environment: every NAME=value of the current process, then each extra entry
// replaces its variable, or removes it when empty. For example, with DISPLAY=:0 inherited,
// {"DISPLAY", ":5"} gives DISPLAY=:5 and {"DISPLAY", ""} leaves no DISPLAY at all. Entries without
// '=' are dropped, and the std::map returns the result sorted by name.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> all;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : extra) {
    if (v.empty()) all.erase(k);  // an empty value removes the variable
    else all[k] = v;
  }
  std::vector<std::string> out;
  for (const auto& [k, v] : all) out.push_back(k + "=" + v);
  return out;
}

// The null-terminated char* array posix_spawnp takes for argv and envp. The pointers point into
// `strings`, so those must stay alive and unresized until the spawn returns; spawn keeps them as
// locals beside the arrays.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Turns a waitpid status into a shell-like code: the exit status, or 128 plus the signal number
// (SIGKILL, 9, gives 137), or -1 for anything else.
int decodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// argv is copied because pointers needs writable strings. posix_spawnp searches PATH for args[0],
// which is why "Xvfb", "xdotool" and "sh" are named bare. Returns -1 when the spawn fails,
// otherwise the child's pid.
pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
            posix_spawn_file_actions_t* actions) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = mergedEnvironment(environment);
  auto arg_ptrs = pointers(args);
  auto env_ptrs = pointers(env);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0].c_str(), actions, nullptr, arg_ptrs.data(), env_ptrs.data()) != 0) return -1;
  return pid;
}

// Windows come and go while the application starts and closes: a query on
// one that has just gone must fail that call, not end the test process
// through Xlib's default handler.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// An X connection for one query.
struct Connection {
  // The error handler is process-wide and is set again on each connection. display is null when
  // the server cannot be reached, and every caller checks for that before using it.
  explicit Connection(const std::string& name) : display(XOpenDisplay(name.c_str())) {
    XSetErrorHandler(ignoreXError);
  }
  ~Connection() {
    if (display) XCloseDisplay(display);
  }
  Display* display;
};

// The legacy WM_NAME through XFetchName; empty when the window has none.
std::string windowName(Display* d, Window w) {
  char* name = nullptr;
  std::string out;
  if (XFetchName(d, w, &name) && name) {
    out = name;
    XFree(name);
  }
  return out;
}

// The title as the desktop shows it (UTF-8); the legacy name without one.
std::string utf8Title(Display* d, Window w) {
  // Asks for up to 1024 32-bit units (4096 bytes) of _NET_WM_NAME as UTF8_STRING. The value is
  // used only when the server returns exactly that type with 8-bit format.
  const Atom property = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, property, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data) {
    if (type == utf8 && format == 8) out.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return out.empty() ? windowName(d, w) : out;
}

// The application's window is named "Tessary", or "<plan> — Tessary" once a
// plan is open.
bool titleMatches(const std::string& name, const std::string& title) {
  // With title "Tessary": "Tessary" and "New plan — Tessary" match. " — Tessary" alone does not,
  // because the name must be longer than the suffix, and "Tessary 2" does not either.
  const std::string suffix = " \u2014 " + title;
  return name == title ||
         (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0);
}

// Depth-first search that checks w itself before its children and returns the first viewable
// window with a matching title, or 0. depth counts the levels left below w; findWindow passes 2,
// which reaches the root's children and grandchildren.
Window searchTree(Display* d, Window w, const std::string& title, int depth) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable &&
      titleMatches(utf8Title(d, w), title))
    return w;
  if (depth == 0) return 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  // The children array comes from Xlib and is freed here once the loop stops, whether or not a
  // match was found.
  if (XQueryTree(d, w, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) found = searchTree(d, children[i], title, depth - 1);
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

// --- processes -------------------------------------------------------------

Process::~Process() {
  // A child still running when its Process goes is killed and reaped, waiting at most 5 s.
  if (running()) {
    signal(SIGKILL);
    wait(5s);
  }
}

// Both stdout and stderr of the child append to the log, created with mode 0644 if missing, or go
// to /dev/null when no log is given. The open on stdout must come before the dup2 that copies it
// to stderr.
bool Process::start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                    const std::filesystem::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log_path = log.empty() ? "/dev/null" : log.string();
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  m_pid = spawn(argv, environment, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // A reused Process forgets the previous child's status, so wait and running see the new one.
  m_status.reset();
  return m_pid > 0;
}

// Polls waitpid with WNOHANG every 10 ms until the child ends or the timeout passes; a timeout of
// 0 ms checks once. A pid can be reaped only once, so the decoded status is kept in m_status and
// returned by every later call. A waitpid error gives nullopt.
std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
  if (m_status) return m_status;
  if (m_pid <= 0) return std::nullopt;
  const auto end = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) {
      m_status = decodeStatus(status);
      return m_status;
    }
    if (done < 0 || Clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

// Reaps the child as a side effect when it has ended.
bool Process::running() { return m_pid > 0 && !wait(0ms); }

// Only an unreaped child is signalled, so a pid the system may since have given to another process
// is left alone.
void Process::signal(int sig) {
  if (m_pid > 0 && !m_status) kill(m_pid, sig);
}

// Runs a command to its end and returns its stdout, read through a pipe. The child gets the write
// end as stdout and closes both originals; stderr is not captured.
std::optional<std::string> run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                               const std::map<std::string, std::string>& environment) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  const pid_t pid = spawn(argv, environment, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must close, or read would never see end-of-file once the child is done.
  close(fds[1]);
  if (pid <= 0) {
    close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  const auto end = Clock::now() + timeout;
  bool timed_out = false;
  for (;;) {
    // Time left before the deadline; once it reaches 0 the child counts as timed out.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // A poll that times out or is interrupted loops back to recompute the time left.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    // 0 is end-of-file: every holder of the write end has closed it.
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  // A timed-out child is killed first so that the blocking waitpid below can reap it.
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // nullopt on timeout or a nonzero exit, so a successful run with no output returns an empty
  // string rather than nothing.
  if (timed_out || decodeStatus(status) != 0) return std::nullopt;
  return out;
}

// --- the display -------------------------------------------------------------

VirtualDisplay::VirtualDisplay(int width, int height) {
  // The pipe carries the display number that Xvfb picks for itself.
  int fds[2];
  if (pipe(fds) != 0) {
    m_error = "no pipe";
    return;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // The write end stays open in the server, which writes its display number there.
  if (!m_server.start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                       "-noreset"})) {
    // m_server failed to spawn; both pipe ends are closed and m_name stays unset.
    m_error = "Xvfb could not be started (is the xvfb package installed?)";
    close(fds[0]);
    close(fds[1]);
    return;
  }
  // Only the server's inherited copy of the write end is left, so the reads below end if the
  // server exits without writing.
  close(fds[1]);
  std::string number;
  const auto end = Clock::now() + 60s;
  // Reads until the newline that ends the number, or for at most 60 s, polling in 200 ms slices.
  while (Clock::now() < end && number.find('\n') == std::string::npos) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.empty() || number.find('\n') == std::string::npos) {
    m_error = "Xvfb gave no display number in time";
    return;
  }
  // For example "12\n" from the server gives the name ":12".
  m_name = ":" + number.substr(0, number.find('\n'));
}

VirtualDisplay::~VirtualDisplay() {
  // A polite stop first; only a server still there after 5 s is killed. m_server's own destructor
  // then reaps it if it is still running.
  m_server.signal(SIGTERM);
  if (!m_server.wait(5s)) m_server.signal(SIGKILL);
}

// --- X queries ---------------------------------------------------------------

unsigned long findWindow(const std::string& display, const std::string& title, std::chrono::milliseconds timeout) {
  // Each try opens a fresh connection, so a server not yet accepting clients or a window just
  // mapped is picked up on the next try 50 ms later. The inner block closes the connection before
  // the sleep. Returns 0 when the time runs out.
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    {
      Connection c(display);
      if (c.display) {
        if (Window w = searchTree(c.display, DefaultRootWindow(c.display), title, 2)) return w;
      }
    }
    std::this_thread::sleep_for(50ms);
  }
  return 0;
}

// Empty when the display cannot be reached.
std::string windowTitle(const std::string& display, unsigned long window) {
  Connection c(display);
  return c.display ? utf8Title(c.display, window) : std::string();
}

// _NET_WM_PID holds one CARDINAL. Xlib hands format-32 data back as longs in memory, whatever the
// long's size. Returns -1 when the display, the property or its shape is missing.
pid_t windowPid(const std::string& display, unsigned long window) {
  Connection c(display);
  if (!c.display) return -1;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  pid_t pid = -1;
  if (XGetWindowProperty(c.display, window, XInternAtom(c.display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) == Success &&
      data) {
    // Format 32 comes as longs.
    if (count == 1 && format == 32) pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
  }
  return pid;
}

// The size comes from the attributes, and the position is the window's origin translated into root
// coordinates. On any failure g is returned as default-constructed.
Geometry windowGeometry(const std::string& display, unsigned long window) {
  Geometry g;
  Connection c(display);
  if (!c.display) return g;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(c.display, window, &a)) return g;
  Window child = 0;
  XTranslateCoordinates(c.display, window, DefaultRootWindow(c.display), 0, 0, &g.x, &g.y, &child);
  g.width = a.width;
  g.height = a.height;
  return g;
}

// Reads the whole window as a ZPixmap and writes row-major RGBA, 4 bytes a pixel with alpha 255.
// Each channel is shifted down by its mask's lowest set bit: with red_mask 0xff0000 the shift is
// 16, so pixel 0x3388cc gives red 0x33, green 0x88 and blue 0xcc. On failure an empty image is
// returned.
platform::Image screenshot(const std::string& display, unsigned long window) {
  platform::Image image;
  Connection c(display);
  if (!c.display) return image;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(c.display, window, &a) || a.width <= 0 || a.height <= 0) return image;
  XImage* x = XGetImage(c.display, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                        AllPlanes, ZPixmap);
  if (!x) return image;
  image.width = a.width;
  image.height = a.height;
  image.pixels.resize(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height) * 4);
  auto shift = [](unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++s;
    }
    return s;
  };
  const int rs = shift(x->red_mask), gs = shift(x->green_mask), bs = shift(x->blue_mask);
  for (int y = 0; y < a.height; ++y) {
    for (int px = 0; px < a.width; ++px) {
      const unsigned long p = XGetPixel(x, px, y);
      std::uint8_t* d = &image.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) +
                                       static_cast<std::size_t>(px)) * 4];
      d[0] = static_cast<std::uint8_t>((p & x->red_mask) >> rs);
      d[1] = static_cast<std::uint8_t>((p & x->green_mask) >> gs);
      d[2] = static_cast<std::uint8_t>((p & x->blue_mask) >> bs);
      d[3] = 255;
    }
  }
  XDestroyImage(x);
  return image;
}

// Sends WM_PROTOCOLS with WM_DELETE_WINDOW straight to the window, as a window manager's close
// does. True means the event was sent, not that the program closed; waitForExit tells that.
bool requestClose(const std::string& display, unsigned long window) {
  Connection c(display);
  if (!c.display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(c.display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(c.display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(c.display, window, False, NoEventMask, &event);
  // Pushes the event out before the connection is closed.
  XFlush(c.display);
  return sent != 0;
}

// Counts pixels whose three channels each lie within `tolerance` of (r, g, b), inclusive. The
// rectangle is clipped to the image, so a rectangle reaching outside it counts only its overlap.
// With tolerance 12, pixel (60, 56, 66) against (51, 56, 66) differs by 9 in red and counts.
int countNear(const platform::Image& image, int x, int y, int w, int h, std::uint8_t r, std::uint8_t g,
              std::uint8_t b, int tolerance) {
  int n = 0;
  for (int j = std::max(0, y); j < std::min(image.height, y + h); ++j)
    for (int i = std::max(0, x); i < std::min(image.width, x + w); ++i) {
      const std::uint8_t* p =
          &image.pixels[(static_cast<std::size_t>(j) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(i)) * 4];
      if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance) ++n;
    }
  return n;
}

// --- the application -------------------------------------------------------------

Application::Application(const VirtualDisplay& display) : m_display(display) {}

namespace {

// A folder of the output for the running test alone: tests run in
// parallel and keep files under the same names. TESSARY_E2E_OUTPUT moves
// it, so that runs of one build side by side keep their files apart.
std::filesystem::path testOutputDir() {
  // An unset or empty TESSARY_E2E_OUTPUT falls back to outputDir().
  const char* moved = std::getenv("TESSARY_E2E_OUTPUT");
  std::filesystem::path dir = moved && *moved ? moved : outputDir();
  // Outside a running test there is no per-test subfolder.
  if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info())
    dir /= std::string(test->test_suite_name()) + "." + test->name();
  return dir;
}

}  // namespace

// A still-running child is killed and reaped before the folder is copied, so the log is complete.
Application::~Application() {
  if (m_process.running()) {
    m_process.signal(SIGKILL);
    m_process.wait(5s);
  }
  // The temporary home goes with this object: a failed test keeps what the
  // run wrote and says where it is.
  if (::testing::Test::HasFailure()) {
    const std::filesystem::path dir = testOutputDir();
    std::error_code ec;
    // Every filesystem step reports through ec, so a missing log or settings file is just not
    // copied.
    std::filesystem::create_directories(dir, ec);
    std::filesystem::copy_file(home() / "tessary.log", dir / "tessary.log",
                               std::filesystem::copy_options::overwrite_existing, ec);
    std::filesystem::copy_file(settingsFile(), dir / "settings.plist", std::filesystem::copy_options::overwrite_existing,
                               ec);
    std::printf("the run's log and settings are kept in %s\n", dir.c_str());
    std::printf("settings:\n%s\n", testsupport::readFile(settingsFile()).c_str());
    const std::string log = this->log();
    // Only the last 6000 characters of the log are printed.
    std::printf("log (its end):\n%s\n", log.substr(log.size() > 6000 ? log.size() - 6000 : 0).c_str());
  }
}

// Lies under XDG_DATA_HOME as environment() sets it, so the program's documents land in the
// private home.
std::filesystem::path Application::documents() const { return home() / "data" / "tessary" / "Documents"; }

// Lies under XDG_CONFIG_HOME as environment() sets it.
std::filesystem::path Application::settingsFile() const {
  return home() / "config" / "tessary" / "com.tessary.tessary.plist";
}

std::string Application::log() const { return testsupport::readFile(home() / "tessary.log"); }

std::vector<std::string> Application::commandLine(const std::vector<std::string>& arguments) const {
  // A command set through setCommand replaces the plain executable; the arguments follow either
  // one.
  std::vector<std::string> argv = m_command.empty() ? std::vector<std::string>{executablePath()} : m_command;
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

std::map<std::string, std::string> Application::environment() const {
  // An empty SDL_VIDEODRIVER removes the variable through mergedEnvironment's rule.
  std::map<std::string, std::string> environment{
      {"DISPLAY", m_display.name()},
      {"HOME", home().string()},
      {"XDG_DATA_HOME", (home() / "data").string()},
      {"XDG_CONFIG_HOME", (home() / "config").string()},
      {"XDG_STATE_HOME", (home() / "state").string()},
      {"XDG_CACHE_HOME", (home() / ".cache").string()},
      {"SDL_VIDEODRIVER", ""},
      {"LSAN_OPTIONS", std::string("suppressions=") + lsanSuppressions() + ":print_suppressions=0"},
      // The leak check at exit can read a bogus dynamic TLS range recorded
      // for the GL driver's thread-local data and crash in its own tracer;
      // the driver's dynamic TLS holds none of our objects.
      {"ASAN_OPTIONS", "intercept_tls_get_addr=0"},
  };
  // std::map::insert keeps existing keys, so m_environment can add variables but cannot replace
  // the ones listed above.
  environment.insert(m_environment.begin(), m_environment.end());
  return environment;
}

// The arguments are remembered so waitForWindow can start the program again with the same ones.
bool Application::start(const std::vector<std::string>& arguments) {
  m_arguments = arguments;
  // The log is appended across starts; its size now marks where this start's lines begin.
  m_log_start = log().size();
  return m_process.start(commandLine(arguments), environment(), home() / "tessary.log");
}

bool Application::startAnother(Process& copy, const std::vector<std::string>& arguments,
                               const std::filesystem::path& log,
                               const std::map<std::string, std::string>& changed) const {
  std::map<std::string, std::string> environment = this->environment();
  for (const auto& [name, value] : changed) environment[name] = value;
  return copy.start(commandLine(arguments), environment, log);
}

bool Application::endedForWantOfDisplay() {
  // The program's status for it, and its line naming this display as the
  // last this start said.
  const auto status = m_process.wait(0ms);
  // 2 is the status the program gives when it can find no display.
  if (!status || *status != 2) return false;
  const std::string all = log();
  // Trailing newlines are dropped so that `last` is the final line of text this start wrote.
  std::string said = all.substr(std::min(m_log_start, all.size()));
  while (!said.empty() && said.back() == '\n') said.pop_back();
  const std::size_t newline = said.rfind('\n');
  const std::string last = newline == std::string::npos ? said : said.substr(newline + 1);
  // A prefix test: rfind at position 0 matches only at the start of the line.
  return last.rfind("tessary: cannot open a window (the display " + m_display.name() + " does not answer)", 0) == 0;
}

bool Application::waitForWindow(std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  int restarts = 0;
  for (;;) {
    // Searches in slices of at most 1 s, so that between slices a start that failed for want of a
    // display can be noticed and run again, at most 3 times.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    m_window = findWindow(m_display.name(), "Tessary", std::min<std::chrono::milliseconds>(left, 1s));
    if (m_window != 0 || Clock::now() >= end) return m_window != 0;
    if (restarts < 3 && endedForWantOfDisplay()) {
      ++restarts;
      std::printf("the start found no display; started again\n");
      if (!start(m_arguments)) return false;
    }
  }
}

std::string Application::title() const { return windowTitle(m_display.name(), m_window); }

Geometry Application::geometry() const { return windowGeometry(m_display.name(), m_window); }

platform::Image Application::screenshot() const { return e2e::screenshot(m_display.name(), m_window); }

// Polls every 100 ms and passes only valid shots to `ready`. At timeout the last shot is returned
// even if it was not ready, so callers test it again.
platform::Image Application::screenshotWhen(const std::function<bool(const platform::Image&)>& ready,
                                            std::chrono::milliseconds timeout) const {
  const auto end = Clock::now() + timeout;
  platform::Image shot = screenshot();
  while (!(shot.valid() && ready(shot)) && Clock::now() < end) {
    std::this_thread::sleep_for(100ms);
    shot = screenshot();
  }
  return shot;
}

platform::Image Application::screenshotWhenStill(const std::function<bool(const platform::Image&)>& ready,
                                                 std::chrono::milliseconds still,
                                                 std::chrono::milliseconds timeout) const {
  // Any change of pixels restarts the `still` clock; `ready` is asked only after an unchanged
  // stretch that long.
  platform::Image last = screenshot();
  auto stillSince = Clock::now();
  return screenshotWhen(
      [&](const platform::Image& image) {
        const auto now = Clock::now();
        if (image.pixels != last.pixels) {
          last = image;
          stillSince = now;
          return false;
        }
        return now - stillSince >= still && ready(image);
      },
      timeout);
}

std::optional<Application::Scheduling> Application::scheduling() const {
  // The window's process: the program itself even when a launcher started it.
  pid_t pid = m_window ? windowPid(m_display.name(), m_window) : -1;
  if (pid <= 0) pid = m_process.pid();
  if (pid <= 0) return std::nullopt;
  Scheduling out;
  // Sums the voluntary and nonvoluntary context switches of all threads. asleep stays true only if
  // no thread is R or D.
  out.asleep = true;
  int threads = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream status(task.path() / "status");
    bool state = false;
    int counts = 0;
    for (std::string line; std::getline(status, line);) {
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      const std::string key = line.substr(0, colon);
      const std::string value = line.substr(colon + 1);
      if (key == "State") {
        // S (sleeping), I (idle) and T/t (stopped) run nothing; R runs or
        // waits for a processor, D waits for the disk.
        const auto letter = value.find_first_not_of(" \t");
        if (letter == std::string::npos) continue;
        state = true;
        if (value[letter] == 'R' || value[letter] == 'D') out.asleep = false;
      } else if (key == "voluntary_ctxt_switches" || key == "nonvoluntary_ctxt_switches") {
        out.switches += std::strtoull(value.c_str(), nullptr, 10);
        ++counts;
      }
    }
    // A thread that has just ended reads as nothing; the others still count.
    threads += state && counts == 2;
  }
  // nullopt when /proc could not be read or no thread gave a whole reading.
  if (ec || threads == 0) return std::nullopt;
  return out;
}

platform::Image Application::screenshotWhenSettled(const std::function<bool(const platform::Image&)>& ready,
                                                   std::chrono::milliseconds still,
                                                   std::chrono::milliseconds timeout) const {
  // The display link ticks 30 times a second while anything moves; a stray
  // event or timer wakes an idle loop a few times at most.
  const unsigned long long strayWakes = 2 + static_cast<unsigned long long>(still.count()) / 500;
  platform::Image last = screenshot();
  auto since = Clock::now();
  // Counted from the first shot; restart moves the baseline each time the picture or the process
  // moves.
  auto baseline = scheduling();
  int shots = 1;
  auto restart = [&](const std::optional<Scheduling>& now) {
    since = Clock::now();
    baseline = now;
    shots = 1;
  };
  return screenshotWhen(
      [&](const platform::Image& image) {
        const auto now = scheduling();
        if (image.pixels != last.pixels) {
          last = image;
          restart(now);
          return false;
        }
        // The first shot and two unchanged ones make the 3 that are required.
        ++shots;
        // Working, or woken over and over: the stillness so far proves nothing.
        if (now && (!now->asleep || (baseline && now->switches > baseline->switches + strayWakes))) {
          restart(now);
          return false;
        }
        // A baseline that could not be read earlier starts from this reading. Without any reading,
        // only the picture's stillness counts.
        if (now && !baseline) restart(now);
        // Settled means unchanged for `still`, at least 3 shots, the process asleep and quiet, and
        // then `ready`.
        return Clock::now() - since >= still && shots >= 3 && ready(image);
      },
      timeout);
}

bool Application::xdotool(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // True when xdotool exits with 0 within 10 s. Only DISPLAY is overridden in its environment.
  return run(argv, 10s, {{"DISPLAY", m_display.name()}}).has_value();
}

bool Application::moveTo(int x, int y) const {
  return xdotool({"mousemove", "--window", std::to_string(m_window), std::to_string(x), std::to_string(y)});
}

// Presses at the start, then makes `steps` linear moves, the last landing exactly on (x1, y1).
// From x 0 to 100 in 4 steps the moves are 25, 50, 75 and 100. Any failed xdotool call returns
// false at once.
bool Application::drag(int x0, int y0, int x1, int y1, int steps, int button) const {
  if (!moveTo(x0, y0) || !xdotool({"mousedown", std::to_string(button)})) return false;
  for (int i = 1; i <= steps; ++i) {
    if (!moveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)) return false;
    // Paces the moves of one gesture as a hand would (it waits for nothing
    // the program shows).
    std::this_thread::sleep_for(15ms);
  }
  return xdotool({"mouseup", std::to_string(button)});
}

bool Application::click(int x, int y) const {
  // Moves relative to the window and clicks button 1 in one xdotool run.
  return xdotool({"mousemove", "--window", std::to_string(m_window), std::to_string(x), std::to_string(y), "click", "1"});
}

// Only asks the window to close; the exit is awaited separately with waitForExit.
bool Application::close() { return requestClose(m_display.name(), m_window); }

std::optional<int> Application::waitForExit(std::chrono::milliseconds timeout) { return m_process.wait(timeout); }

std::filesystem::path Application::keep(const platform::Image& image, const std::string& name) const {
  // Same-named shots of one test overwrite each other in its own folder.
  const std::filesystem::path path = testOutputDir() / (name + ".png");
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream(path, std::ios::binary) << platform::encodePng(image);
  return path;
}

}  // namespace e2e
