// The running application with a plan open: `tessary` on a virtual display
// (1024 x 768 points), started on a library whose last plan is a grid of
// 9,940 walls (70 x 70 rooms) or an empty plan, as a later launch finds it:
// the projects panel opens on that plan, and closing it opens the plan.
//
// - open: from the click that closes the panel to the first frame showing
//   the plan's rooms (target 1 s for the grid);
// - rss: resident memory once the plan is shown and the application is
//   left alone, and for the grid its excess over the empty plan (target
//   120 MB);
// - idle: CPU use over 10 s of nobody touching it (target under 1% of a
//   core, with either plan).
//
// Every time is what a person waits for: screenshots are taken until the
// rooms show. The grid's package is made once beside the benchmark.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "BenchApp.h"
#include "EndToEnd/XSession.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The projects panel's paper colour over its list, and its show/hide button.
constexpr int k_panel_x = 600, k_panel_y = 420, k_panel_w = 200, k_panel_h = 60;
constexpr int k_show_hide_x = 1001, k_show_hide_y = 384;
// A room's wooden floor and the plan grid's metre lines.
constexpr std::uint8_t k_floor[3] = {178, 128, 72};
constexpr std::uint8_t k_grid[3] = {107, 143, 184};

bool panelOpen(const platform::Image& image) {
  return e2e::countNear(image, k_panel_x, k_panel_y, k_panel_w, k_panel_h, 230, 219, 196, 10) >= 6000;
}

// The plan view without the panel: for the grid, its rooms cover most of
// the screen; an empty plan shows the ground's metre lines.
bool planShown(const platform::Image& image, bool rooms) {
  if (panelOpen(image)) return false;
  if (rooms) return e2e::countNear(image, 100, 100, 800, 560, k_floor[0], k_floor[1], k_floor[2], 30) > 100000;
  return e2e::countNear(image, 100, 100, 800, 560, k_grid[0], k_grid[1], k_grid[2], 24) > 2000;
}

struct Figures {
  double open_seconds = 0;
  double rss_mb = 0;
  double idle_percent = 0;
  std::string error;
};

Figures session(const std::filesystem::path& package, bool rooms) {
  Figures figures;
  e2e::VirtualDisplay display;
  if (!display.ok()) {
    figures.error = display.error();
    return figures;
  }
  e2e::Application app(display);
  if (!benchapp::prepareHome(app.documents(), app.settingsFile(), package)) {
    figures.error = "the library could not be prepared";
    return figures;
  }
  if (!app.start() || !app.waitForWindow()) {
    figures.error = "tessary did not show its window";
    return figures;
  }
  auto waitUntil = [&](auto ready, std::chrono::seconds timeout) {
    const auto end = Clock::now() + timeout;
    platform::Image shot = app.screenshot();
    while (!(shot.valid() && ready(shot)) && Clock::now() < end) {
      std::this_thread::sleep_for(10ms);
      shot = app.screenshot();
    }
    return shot;
  };
  platform::Image shot = waitUntil(panelOpen, 60s);
  if (!panelOpen(shot)) {
    figures.error = "the projects panel did not open; see " + app.keep(shot, "open_no_panel").string();
    return figures;
  }
  std::this_thread::sleep_for(1s);  // the library settled
  if (!app.click(k_show_hide_x, k_show_hide_y)) {
    figures.error = "xdotool failed";
    return figures;
  }
  const auto clicked = Clock::now();
  shot = waitUntil([rooms](const platform::Image& image) { return planShown(image, rooms); }, 120s);
  figures.open_seconds = std::chrono::duration<double>(Clock::now() - clicked).count();
  if (std::getenv("TESSARY_BENCH_KEEP")) app.keep(shot, rooms ? "open_grid" : "open_empty");
  if (!planShown(shot, rooms)) {
    figures.error = "the plan never showed; see " + app.keep(shot, "open_not_shown").string();
    return figures;
  }
  // Past the load's last frames and saves, then left alone.
  std::this_thread::sleep_for(3s);
  const pid_t pid = app.process().pid();
  figures.rss_mb = benchapp::residentMB(pid);
  const double before = benchapp::cpuSeconds(pid);
  const auto start = Clock::now();
  std::this_thread::sleep_for(10s);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  figures.idle_percent = 100.0 * (benchapp::cpuSeconds(pid) - before) / seconds;
  app.close();
  app.waitForExit();
  return figures;
}

std::filesystem::path plansFolder() { return std::filesystem::path(TESSARY_BENCH_PLANS_DIR); }

double g_empty_rss = 0;

void report(benchmark::State& state, const Figures& figures) {
  state.counters["open_s"] = figures.open_seconds;
  state.counters["rss_mb"] = figures.rss_mb;
  state.counters["idle_cpu_percent"] = figures.idle_percent;
}

void BM_EmptyPlanOpen(benchmark::State& state) {
  const auto package = benchapp::emptyPackage(plansFolder());
  Figures figures;
  for (auto _ : state) {
    figures = session(package, false);
    if (!figures.error.empty()) {
      state.SkipWithError(figures.error.c_str());
      return;
    }
    state.SetIterationTime(figures.open_seconds);
  }
  g_empty_rss = figures.rss_mb;
  report(state, figures);
}
BENCHMARK(BM_EmptyPlanOpen)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GridOf9940WallsOpen(benchmark::State& state) {
  const auto package = benchapp::gridPackage(plansFolder(), 70);
  if (package.empty()) {
    state.SkipWithError("the grid's package could not be written");
    return;
  }
  Figures figures;
  for (auto _ : state) {
    figures = session(package, true);
    if (!figures.error.empty()) {
      state.SkipWithError(figures.error.c_str());
      return;
    }
    state.SetIterationTime(figures.open_seconds);
  }
  report(state, figures);
  if (g_empty_rss > 0) state.counters["rss_over_empty_mb"] = figures.rss_mb - g_empty_rss;
}
BENCHMARK(BM_GridOf9940WallsOpen)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
