// A save while the user drags, on a plan of 9,940 walls (a 70 x 70 grid of
// rooms): the application's own objects (the workspace with its projects
// screen, editor and renderer) over a headless context of 1024 x 768, the
// main loop pumped and a frame drawn per touch move, as the window does.
//
// - drag: the frames of a one-finger drag, the slowest of eight;
// - drag with save: the same while the edit that ended just before asks for
//   a save: what the save adds to the frames it lands in (target: a few ms);
// - quiet save: the save's work once the user has paused, the frame that
//   draws the previews and the writing it starts on the main thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "App/Workspace.h"
#include "BenchApp.h"
#include "BenchGL.h"
#include "Editor/Tessary.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/view/VistraViewController.h"
#include "Library/ProjectViewController.h"
#include "Platform/foundation/DispatchQueue.h"
#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/foundation/UserDefaults.h"
#include "Platform/ui/TouchDriver.h"
#include "Platform/ui/Window.h"
#include "Shell/ViewController.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The application on a temp home whose library holds the grid, opened.
class OpenGrid {
 public:
  explicit OpenGrid(benchmark::State& state) {
    const fs::path package = benchapp::gridPackage(TESSARY_BENCH_PLANS_DIR, 70);
    if (package.empty()) {
      state.SkipWithError("the grid's package could not be written");
      return;
    }
    m_home = *platform::files::makeTemporaryFolder("tessary-bench-save");
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
      setenv(name, (m_home / name).c_str(), 1);
    const fs::path settings = m_home / "XDG_CONFIG_HOME" / "tessary" / "settings.plist";
    if (!benchapp::prepareHome(m_home / "XDG_DATA_HOME" / "tessary" / "Documents", settings, package)) {
      state.SkipWithError("the library could not be prepared");
      return;
    }
    m_previous_settings = platform::UserDefaults::standard().file();
    platform::UserDefaults::standard().setFile(settings);
    m_context = benchgl::context(state, {});
    if (!m_context) return;
    m_renderer = std::make_unique<VistraViewController>(*m_context);
    m_renderer->viewDidLoad();
    m_workspace = std::make_unique<app::Workspace>(*m_renderer);
    if (!m_workspace->openPlan(nullptr)) {
      state.SkipWithError("the library did not load");
      return;
    }
    settle(Clock::now() + std::chrono::seconds(30));
    // The panel opened on the grid; closing it opens the grid.
    project().show_hide_menu();
    const auto end = Clock::now() + std::chrono::seconds(120);
    while ((project().loadedPlan() < 0 || project().loadingIndicator().isShown()) && Clock::now() < end) frame();
    if (project().loadedPlan() < 0) {
      state.SkipWithError("the grid did not open");
      return;
    }
    settle(Clock::now() + std::chrono::seconds(60));
    // A first save: what the plan's first edit would have made ready (its
    // undo step encodes the walls the saves share).
    project().save_plan();
    settle(Clock::now() + std::chrono::seconds(60));
    // Low over the ground beside the grid: the drag pans the view over
    // open ground, a frame as cheap as the renderer makes it.
    m_workspace->tessary().getCamera()->set_position({-20.0f, 8.0f, 20.0f});
    for (int i = 0; i < 3; ++i) frame();
    m_ok = true;
  }

  ~OpenGrid() {
    if (m_workspace) {
      settle(Clock::now() + std::chrono::seconds(60));
      m_workspace->terminate();
    }
    m_workspace.reset();
    m_renderer.reset();
    m_context.reset();
    platform::UserDefaults::standard().setFile(m_previous_settings);
    ui::Application::shared().reset();
    std::error_code ec;
    if (!m_home.empty()) fs::remove_all(m_home, ec);
  }

  bool ok() const { return m_ok; }
  ProjectViewController& project() { return *m_workspace->rootViewController()->project_view_controller; }
  VistraViewController& renderer() { return *m_renderer; }

  // One turn of the window's loop: the main loop's work, then a frame.
  void frame() {
    platform::RunLoop::main().runUntilIdle();
    m_renderer->step();
  }

  // Until documents, background work and the main loop are done and no
  // frame is asked for, or the time is up.
  void settle(Clock::time_point end) {
    while (Clock::now() < end) {
      for (auto& document : project().documentsInFlight()) document->waitForFileAccess();
      platform::GlobalQueue::shared().waitUntilIdle();
      const std::size_t ran = platform::RunLoop::main().runUntilIdle();
      const bool asked = m_renderer->hasPendingRequest();
      if (asked) m_renderer->step();
      if (ran == 0 && !asked && project().documentsInFlight().empty()) {
        // Timers still to come (animations, previews waiting for a pause).
        const auto wait = platform::RunLoop::main().timeUntilWork();
        if (!wait || *wait > std::chrono::seconds(3)) return;
        std::this_thread::sleep_for(*wait);
      }
    }
  }

 private:
  fs::path m_home;
  fs::path m_previous_settings;
  std::unique_ptr<platform::gl::Context> m_context;
  std::unique_ptr<VistraViewController> m_renderer;
  std::unique_ptr<app::Workspace> m_workspace;
  bool m_ok = false;
};

// Opened once for every benchmark here, closed before the program ends.
std::unique_ptr<OpenGrid> g_grid;

OpenGrid* app(benchmark::State& state) {
  std::unique_ptr<OpenGrid>& made = g_grid;
  if (!made) made = std::make_unique<OpenGrid>(state);
  if (!made->ok()) {
    state.SkipWithError("the grid could not be opened");
    return nullptr;
  }
  return made.get();
}

// Eight frames of a one-finger drag over open ground, with a save asked for
// at its start when `save`. The time is the slowest frame; the counters
// split it into the main loop's work (touches, posted work such as a save's
// writing) and the renderer's frame, each the slowest of the eight.
void drag(benchmark::State& state, bool save) {
  OpenGrid* grid = app(state);
  if (!grid) return;
  ui::TouchDriver touches;
  double loop_total = 0, step_total = 0;
  for (auto _ : state) {
    ui::Point at{700, 500};
    touches.down(1, at);
    platform::RunLoop::main().noteUserInput();
    grid->frame();
    if (save) grid->project().save_plan();
    double slowest = 0, loop = 0, step = 0;
    for (int i = 0; i < 8; ++i) {
      const auto start = Clock::now();
      touches.advance(ui::TouchDriver::step);
      at = {at.x - 4, at.y - 3};
      touches.move(1, at);
      platform::RunLoop::main().noteUserInput();
      platform::RunLoop::main().runUntilIdle();
      const auto drawn = Clock::now();
      grid->renderer().step();
      loop = std::max(loop, std::chrono::duration<double, std::milli>(drawn - start).count());
      step = std::max(step, millisecondsSince(drawn));
      slowest = std::max(slowest, millisecondsSince(start));
    }
    touches.advance(ui::TouchDriver::step);
    touches.up(1);
    grid->frame();
    state.SetIterationTime(slowest / 1000.0);
    loop_total += loop;
    step_total += step;
    state.PauseTiming();
    grid->settle(Clock::now() + std::chrono::seconds(60));
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["loop_ms"] = loop_total / n;
  state.counters["frame_ms"] = step_total / n;
}

void BM_DragFrameOnGrid(benchmark::State& state) { drag(state, false); }
BENCHMARK(BM_DragFrameOnGrid)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_DragFrameOnGridWithSave(benchmark::State& state) { drag(state, true); }
BENCHMARK(BM_DragFrameOnGridWithSave)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A save asked for with nobody touching: the main thread's time from the
// request until the package is written (previews drawn, files written),
// frames drawn when asked for; waits for timers and other threads are not
// counted.
void BM_QuietSaveOnGrid(benchmark::State& state) {
  OpenGrid* grid = app(state);
  if (!grid) return;
  for (auto _ : state) {
    auto start = Clock::now();
    grid->project().save_plan();
    double busy = millisecondsSince(start);
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end) {
      for (auto& document : grid->project().documentsInFlight()) document->waitForFileAccess();
      platform::GlobalQueue::shared().waitUntilIdle();
      start = Clock::now();
      std::size_t ran = platform::RunLoop::main().runUntilIdle();
      const bool asked = grid->renderer().hasPendingRequest();
      if (asked) grid->renderer().step();
      busy += millisecondsSince(start);
      if (ran > 0 || asked || !grid->project().documentsInFlight().empty()) continue;
      const auto wait = platform::RunLoop::main().timeUntilWork();
      if (!wait || *wait > std::chrono::seconds(3)) break;
      std::this_thread::sleep_for(*wait);
    }
    state.SetIterationTime(busy / 1000.0);
  }
}
BENCHMARK(BM_QuietSaveOnGrid)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  g_grid.reset();
  benchmark::Shutdown();
  return 0;
}
