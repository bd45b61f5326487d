#pragma once
// The real application on a virtual X display: an Xvfb server of its own,
// the program started with its files in a temporary home, real X input from
// xdotool, screenshots of its window, and a graceful close as a window
// manager would ask for it. Every wait is bounded.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/image/Image.h"
#include "support/TempDir.h"

namespace e2e {

using namespace std::chrono_literals;

// A child process; killed when the object goes if still running.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // `environment` is added to (and overrides) the test's own. Standard
  // output and error go to `log` when given.
  bool start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment = {},
             const std::filesystem::path& log = {});
  // The exit status, or nothing when it is still running after `timeout`
  // (a signal death reads as 128 + the signal).
  std::optional<int> wait(std::chrono::milliseconds timeout);
  bool running();
  void signal(int sig);
  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  std::optional<int> m_status;
};

// Runs a command to its end (at most `timeout`) and returns its standard
// output; nothing when it failed or timed out.
std::optional<std::string> run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = 10s,
                               const std::map<std::string, std::string>& environment = {});

// An Xvfb server on a free display number, with one screen.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(int width = 1280, int height = 900);
  ~VirtualDisplay();
  bool ok() const { return !m_name.empty(); }
  // ":N"
  const std::string& name() const { return m_name; }
  const std::string& error() const { return m_error; }
  // The X server itself (stopped, it is a display that does not answer yet).
  Process& server() { return m_server; }

 private:
  Process m_server;
  std::string m_name;
  std::string m_error;
};

// A top-level window of the display found by its title ("Tessary", or a
// plan's name before " — Tessary"); 0 when there is none after `timeout`.
unsigned long findWindow(const std::string& display, const std::string& title, std::chrono::milliseconds timeout);
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};
Geometry windowGeometry(const std::string& display, unsigned long window);
// The process that made the window (_NET_WM_PID); -1 when unknown.
pid_t windowPid(const std::string& display, unsigned long window);
// The window's title (UTF-8).
std::string windowTitle(const std::string& display, unsigned long window);
// What the window shows now, top row first (straight RGBA, opaque).
platform::Image screenshot(const std::string& display, unsigned long window);
// Asks the window to close, as a window manager does for its close button.
bool requestClose(const std::string& display, unsigned long window);

// Counts pixels of the image within `tolerance` of the colour in a rectangle.
int countNear(const platform::Image& image, int x, int y, int w, int h, std::uint8_t r, std::uint8_t g,
              std::uint8_t b, int tolerance);

// The application under test: a temporary home, the display, the window.
class Application {
 public:
  explicit Application(const VirtualDisplay& display);
  ~Application();

  // Starts `tessary` with the arguments; false when it couldn't be started.
  bool start(const std::vector<std::string>& arguments = {});
  // Starts another copy for the same user (home, display and folders) as
  // `copy`, its output in `log`; `changed` variables (an empty value
  // removes one) are this copy's alone, a stale DISPLAY say.
  bool startAnother(Process& copy, const std::vector<std::string>& arguments, const std::filesystem::path& log,
                    const std::map<std::string, std::string>& changed = {}) const;
  // Starts this command (an installed program, a launcher) instead, with
  // more environment (the session's own home, display and folders win on a
  // clash).
  void setCommand(std::vector<std::string> command, std::map<std::string, std::string> environment = {}) {
    m_command = std::move(command);
    m_environment = std::move(environment);
  }
  // Its window, once it is shown (and has drawn its first frame). A start
  // that ended at once for want of its display (the X server dropped its
  // connection) is started again, as a person would; nothing else is.
  bool waitForWindow(std::chrono::milliseconds timeout = 90s);
  unsigned long window() const { return m_window; }
  Geometry geometry() const;
  std::string title() const;
  platform::Image screenshot() const;
  // Waits until `ready` holds for a screenshot; the last one taken.
  platform::Image screenshotWhen(const std::function<bool(const platform::Image&)>& ready,
                                 std::chrono::milliseconds timeout = 45s) const;
  // Waits until the picture has stayed alike for `still` (a scroll or a
  // camera at rest) and `ready` holds for it; the last one taken.
  platform::Image screenshotWhenStill(const std::function<bool(const platform::Image&)>& ready,
                                      std::chrono::milliseconds still = 1s,
                                      std::chrono::milliseconds timeout = 120s) const;
  // Waits for the settled picture, what a person waits for before the next
  // step: `ready` holds, and for `still` the picture has not changed while
  // the program slept (its threads woke no more than a stray event would
  // wake them, and none was found running, waiting to run or on the disk). An animation, a blend or a slide keeps the loop ticking until it
  // ends, and the loop goes on ticking a second after the last change, so a
  // slow frame or a busy machine can't pass for a picture at rest. The last
  // screenshot taken.
  platform::Image screenshotWhenSettled(const std::function<bool(const platform::Image&)>& ready,
                                        std::chrono::milliseconds still = 1s,
                                        std::chrono::milliseconds timeout = 120s) const;
  // The program's threads as the scheduler sees them: how often they have
  // been switched out in all, and whether every one is asleep now. Nothing
  // when they can't be read.
  struct Scheduling {
    unsigned long long switches = 0;
    bool asleep = false;
  };
  std::optional<Scheduling> scheduling() const;
  // xdotool, on the application's display, window-relative points.
  bool xdotool(const std::vector<std::string>& arguments) const;
  // With the left button, or another (3: the right one).
  // The pointer to a window point, buttons as they are.
  bool moveTo(int x, int y) const;
  bool drag(int x0, int y0, int x1, int y1, int steps = 12, int button = 1) const;
  bool click(int x, int y) const;
  bool close();
  std::optional<int> waitForExit(std::chrono::milliseconds timeout = 90s);
  Process& process() { return m_process; }

  const std::filesystem::path& home() const { return m_home.path(); }
  std::filesystem::path documents() const;
  std::filesystem::path settingsFile() const;
  std::string log() const;
  // Keeps the image under the build folder for a person to look at; its path.
  std::filesystem::path keep(const platform::Image& image, const std::string& name) const;

 private:
  std::vector<std::string> commandLine(const std::vector<std::string>& arguments) const;
  std::map<std::string, std::string> environment() const;
  // The last start ended saying it could not open its window on the display.
  bool endedForWantOfDisplay();

  const VirtualDisplay& m_display;
  testsupport::TempDir m_home{"tessary-e2e"};
  Process m_process;
  // The last start's arguments, and where its output begins in the log.
  std::vector<std::string> m_arguments;
  std::size_t m_log_start = 0;
  unsigned long m_window = 0;
  std::vector<std::string> m_command;
  std::map<std::string, std::string> m_environment;
};

}  // namespace e2e
