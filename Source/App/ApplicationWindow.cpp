#include "App/ApplicationWindow.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <langinfo.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "App/Compositor.h"
#include "App/FrameLoop.h"
#include "App/HandOver.h"
#include "App/Workspace.h"
#include "Editor/Main/MainViewController.h"
#include "Engine/view/VistraViewController.h"
#include "Library/ProjectViewController.h"
#include "Platform/foundation/UserDefaults.h"
#include "Platform/gl/OffscreenDrawable.h"
#include "Platform/gl/WindowContext.h"
#include "Platform/gl/WindowLoop.h"
#include "Platform/services/CrashLogger.h"
#include "Platform/text/TextMeasurer.h"
#include "Platform/ui/Keyboard.h"
#include "Platform/ui/LifeCycle.h"
#include "Platform/ui/Painter.h"
#include "Platform/ui/Responder.h"
#include "Platform/ui/SdlInput.h"
#include "Platform/ui/Window.h"
#include "Shell/AppDelegate.h"
#include "Shell/ViewController.h"

namespace app {

namespace {

volatile std::sig_atomic_t g_quit = 0;
// The window system told of a close or a quit (seen as it is queued, before
// the loop takes it).
std::atomic<bool> g_close_seen{false};

int watchForClose(void*, SDL_Event* event) {
  if (event->type == SDL_QUIT || (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_CLOSE))
    g_close_seen = true;
  return 0;
}

// How often long work on the main thread has the window system looked at.
constexpr auto k_close_look = std::chrono::milliseconds(50);

// The sizes of the two layouts, in points.
constexpr int k_pad_width = 1024, k_pad_height = 768;
constexpr int k_phone_width = 568, k_phone_height = 320;

bool hasDisplay() {
  // SDL may still pick a driver that needs none (SDL_VIDEODRIVER=offscreen).
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("SDL_VIDEODRIVER");
}

// The GL driver stays loaded until the process ends, although SDL lets it
// go with the window: what it allocated is then still named by its library
// in leak reports, instead of by an unloaded module.
void keepGraphicsLibrariesLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        for (const char* part : {"dri", "gallium", "libGL", "libEGL", "LLVM", "glapi"}) {
          if (name.find(part) != std::string_view::npos) {
            dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            break;
          }
        }
        return 0;
      },
      nullptr);
}

constexpr char k_application_name[] = "Tessary";

// "Kitchen — Tessary" while the plan Kitchen.tsy is open.
std::string windowTitle(const std::optional<std::filesystem::path>& plan) {
  if (!plan) return k_application_name;
  // A package's URL may end in a slash.
  std::filesystem::path package = *plan;
  if (!package.has_filename()) package = package.parent_path();
  const std::string name = package.stem().string();
  return name.empty() ? k_application_name : name + " \u2014 " + k_application_name;
}

std::string noDisplayMessage(const std::string& why) {
  return "tessary: cannot open a window (" + why +
         "); to run without a screen use a virtual display: xvfb-run -s '-screen 0 1024x768x24' tessary";
}

}  // namespace

ApplicationWindow::ApplicationWindow(Options options) : m_options(options) {}

ApplicationWindow::~ApplicationWindow() {
  // The reverse of start.
  if (m_window) SDL_DelEventWatch(watchForClose, nullptr);
  m_hand_over.reset();
  m_loop.reset();
  m_frames.reset();
  m_input.reset();
  m_life_cycle.reset();
  if (m_window) m_window->makeCurrent();
  m_workspace.reset();
  m_painter.reset();
  m_compositor.reset();
  m_renderer.reset();
  if (m_scene_drawable) m_scene_drawable->release();
  m_scene_context.reset();
  m_scene_drawable.reset();
  m_window.reset();
  ui::Application::shared().reset();
  ui::setTextMeasurer(nullptr);
}

void ApplicationWindow::setHandOver(std::unique_ptr<HandOverServer> server) { m_hand_over = std::move(server); }

void ApplicationWindow::receiveHandOver(const std::string& planFile, bool refused) {
  if (refused)
    m_workspace->refusePlan(planFile, planFile + " is not a plan");
  else
    m_workspace->receivePlan(planFile);
  if (m_ending) return;
  SDL_Window* window = m_window->window();
  if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window);
  SDL_ShowWindow(window);
  SDL_RaiseWindow(window);
  m_life_cycle->reopened();
  m_frames->setNeedsFrame();
}

void ApplicationWindow::requestQuit() {
  g_quit = 1;
  // The loop sleeps until something happens: this is something.
  platform::gl::WindowLoop::wakeFromSignal();
}

bool ApplicationWindow::quitRequested() const { return g_quit != 0 || m_closed; }

bool ApplicationWindow::closeRequestedDuringWork() {
  if (quitRequested() || g_close_seen) return true;
  const auto now = std::chrono::steady_clock::now();
  if (now - m_last_close_look < k_close_look) return false;
  m_last_close_look = now;
  // Events read here stay queued for the loop; the watch sees them go by.
  SDL_PumpEvents();
  return g_close_seen;
}

int ApplicationWindow::start(std::string& message) {
  if (!hasDisplay()) {
    message = noDisplayMessage("no display: DISPLAY is not set");
    return k_exit_no_display;
  }
  // Our own handlers end the loop cleanly, from the start on; SDL's would
  // only queue a quit.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's close button asks the window, which may stay open (a plan
  // not saved yet): no quit follows it by itself.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  struct sigaction action {};
  action.sa_handler = [](int) { requestQuit(); };
  // A second signal while the plan is being saved ends the program at once.
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // The window system takes the title's UTF-8 through the locale's
  // character type; without a UTF-8 one from the environment, the plain one.
  std::setlocale(LC_CTYPE, "");
  if (std::string_view(nl_langinfo(CODESET)) != "UTF-8") std::setlocale(LC_CTYPE, "C.UTF-8");
  // SDL reads the text Xlib gives a released key (and a pressed one with no
  // input method) as Latin-1; under a UTF-8 character type a non-Latin
  // layout's letter comes as UTF-8, and SDL 2.26 runs past its buffer
  // converting it. Xlib's key translation is asked for the Latin-1 SDL
  // expects (other letters give no text there); typed text comes from the
  // input method, in UTF-8 whatever the layout. Before the display opens:
  // Xlib reads it once per connection.
  setenv("_XKB_CHARSET", "ISO8859-1", 1);
  if (!platform::text::installTextMeasurer())
    std::fprintf(stderr, "[WARNING] no Helvetica-metric font: text is measured with fixed widths\n");

  const bool phone = m_options.phone;
  ui::Application& app = ui::Application::shared();
  app.setUserInterfaceIdiom(phone ? ui::UserInterfaceIdiom::Phone : ui::UserInterfaceIdiom::Pad);
  // A real keyboard: nothing covers the screen while typing.
  ui::Keyboard::setHeight(0);

  platform::gl::ContextOptions options;
  options.width = phone ? k_phone_width : k_pad_width;
  options.height = phone ? k_phone_height : k_pad_height;
  // The window only shows the composite of two textures: no depth, no
  // multisampling (the 3D view has its own, off screen).
  options.samples = 0;
  options.depth_bits = 0;
  std::string error;
  m_title = k_application_name;
  m_window = platform::gl::WindowContext::create(m_title, options, &error);
  if (!m_window) {
    message = noDisplayMessage(error);
    return k_exit_no_display;
  }
  SDL_AddEventWatch(watchForClose, nullptr);
  // The window system is up: nothing forks any more, and later starts
  // waiting in the socket's queue are answered from now on.
  if (m_hand_over) m_hand_over->start();
  SDL_SetWindowMinimumSize(m_window->window(), k_phone_width / 2, k_phone_height / 2);
  keepGraphicsLibrariesLoaded();
  m_window->makeCurrent();

  // The 3D view draws off screen at the window's pixel size.
  int pw = 0, ph = 0;
  SDL_GL_GetDrawableSize(m_window->window(), &pw, &ph);
  m_scene_drawable = platform::gl::OffscreenDrawable::create(std::max(1, pw), std::max(1, ph), 16, 4, 0, &error);
  if (!m_scene_drawable) {
    message = "tessary: the 3D view cannot be drawn: " + error;
    return k_exit_failed;
  }
  m_scene_context = std::make_unique<SceneContext>(*m_window, m_scene_drawable);
  m_renderer = std::make_unique<VistraViewController>(*m_scene_context);
  m_renderer->viewDidLoad();
  m_compositor = std::make_unique<Compositor>(*m_renderer->renderer(), m_window->drawable(), m_scene_drawable);
  if (!m_compositor->isUsable()) {
    message = "tessary: the interface shaders could not be built (is the Resources folder there?)";
    return k_exit_failed;
  }
  m_painter = std::make_unique<ui::Painter>();
  followDrawableSize();

  m_workspace = std::make_unique<Workspace>(*m_renderer, m_options);
  m_workspace->watchForClose([this] { return closeRequestedDuringWork(); });
  followDrawableSize();
  if (!m_workspace->openPlan(&error)) {
    message = "tessary: " + error;
    return k_exit_failed;
  }

  // Launching made the application active; the window's focus and
  // minimising drive it from now on.
  m_life_cycle = std::make_unique<ui::LifeCycle>(m_workspace->appDelegate());
  m_input = std::make_unique<ui::SdlInput>();
  m_input->setLifeCycle(m_life_cycle.get());
  // The wheel's notches are pinches the camera turns into even steps.
  std::weak_ptr<MainViewController> main = m_workspace->rootViewController()->main_view_controller;
  m_input->setWheelPinchScale([main](double zoom, ui::Point at) {
    auto screen = main.lock();
    return screen ? screen->pinchScaleFor(zoom, at) : zoom;
  });
  m_frames = std::make_unique<FrameLoop>(*m_renderer, *m_compositor, *m_painter);
  m_frames->setBeforeTick([this] {
    m_input->tick(SDL_GetTicks() / 1000.0);
    followTextInput();
    followPlanName();
  });
  m_loop = std::make_unique<platform::gl::WindowLoop>();
  m_loop->setEventHandler([this](const SDL_Event& event) { handleEvent(&event); });
  if (m_hand_over)
    m_hand_over->setReceiver(
        [this](const std::string& planFile, bool refused) { receiveHandOver(planFile, refused); });
  return k_exit_ok;
}

void ApplicationWindow::followDrawableSize() {
  int ww = 0, wh = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(m_window->window(), &ww, &wh);
  SDL_GL_GetDrawableSize(m_window->window(), &pw, &ph);
  if (ww <= 0 || wh <= 0 || pw <= 0 || ph <= 0) return;
  ui::Application& app = ui::Application::shared();
  app.setScreenBounds({0, 0, double(ww), double(wh)});
  app.setScreenScale(double(pw) / ww);
  m_window->makeCurrent();
  if (!m_compositor->resize(pw, ph))
    std::fprintf(stderr, "[WARNING] the 3D view could not follow the window to %d x %d pixels\n", pw, ph);
  m_painter->setSize(pw, ph, double(pw) / ww);
  if (m_workspace) {
    ui::Application::shared().layoutIfNeeded();
    m_workspace->screenDidResize();
  }
  if (m_frames) {
    m_frames->setNeedsFrame();
    m_frames->setNeedsPresent();
  }
}

void ApplicationWindow::followTextInput() {
  // Typed text is asked of the window system only while a field edits.
  auto* responder = ui::Responder::firstResponder();
  auto* field = dynamic_cast<ui::View*>(responder);
  const bool wanted = dynamic_cast<ui::KeyInput*>(responder) != nullptr;
  if (wanted && field) {
    const ui::Rect r = field->convertRectToView(field->bounds(), nullptr);
    SDL_Rect rect{int(r.x()), int(r.y()), int(r.width()), int(r.height())};
    SDL_SetTextInputRect(&rect);
  }
  if (wanted == m_text_input) return;
  m_text_input = wanted;
  if (wanted) SDL_StartTextInput();
  else SDL_StopTextInput();
}

void ApplicationWindow::followPlanName() {
  const auto& projects = m_workspace->rootViewController()->project_view_controller;
  const std::string title = windowTitle(projects ? projects->loadedURL() : std::nullopt);
  if (title == m_title) return;
  m_title = title;
  SDL_SetWindowTitle(m_window->window(), m_title.c_str());
}

void ApplicationWindow::handleEvent(const void* raw) {
  const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
  if (event.type == SDL_WINDOWEVENT) {
    switch (event.window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        // The window goes once what the plan holds is written, or the user
        // chose to lose it; kept open, a later close asks again.
        m_workspace->closeWindow([this](bool close) {
          if (close) m_closed = true;
          else g_close_seen = false;
        });
        m_frames->setNeedsFrame();
        return;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_RESTORED: m_frames->setNeedsPresent(); break;
      default: break;
    }
  }
  if (m_input->handle(event)) m_frames->setNeedsFrame();
  // After the input layer has resized the screen.
  if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) followDrawableSize();
}

int ApplicationWindow::run() {
  m_frames->start();
  std::uint64_t ticks = m_frames->counters().ticks;
  m_loop->run([&] {
    // Work on the main loop besides the display link may have changed the plan.
    const std::uint64_t now = m_frames->counters().ticks;
    if (m_loop->lastWork() > now - ticks) m_frames->setNeedsFrame();
    ticks = now;
    return quitRequested();
  });
  m_frames->stop();
  m_workspace->endBackgroundWork();
  m_workspace->watchForClose(nullptr);
  // Later starts wait for this copy to end and then run on their own,
  // rather than hand a plan to a copy that is ending; what it took before
  // is kept.
  m_ending = true;
  if (m_hand_over) m_hand_over->stop();
  m_workspace->finishReceiving();
  m_hand_over.reset();

  int status = k_exit_ok;
  std::string error;
  if (!m_workspace->savePlan(&error)) {
    std::fprintf(stderr, "tessary: the plan was not saved: %s\n", error.c_str());
    CrashLogger::instance().log("%s line %d $ %s", __func__, __LINE__, error.c_str());
    status = k_exit_failed;
  }
  m_workspace->terminate();
  if (!platform::UserDefaults::standard().synchronize()) {
    std::fprintf(stderr, "tessary: the settings could not be written\n");
    status = k_exit_failed;
  }
  return status;
}

}  // namespace app
