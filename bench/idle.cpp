// The running application's CPU use while nobody touches it: `tessary` on a
// virtual display, left alone for 10 s after its window came up (target
// under 1% of one core).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "BenchApp.h"
#include "EndToEnd/XSession.h"

namespace {

void BM_IdleApplication(benchmark::State& state) {
  e2e::VirtualDisplay display;
  if (!display.ok()) {
    state.SkipWithError(display.error().c_str());
    return;
  }
  e2e::Application app(display);
  if (!app.start() || !app.waitForWindow()) {
    state.SkipWithError("tessary did not show its window");
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // past the first frames
  double percent = 0;
  for (auto _ : state) {
    const double before = benchapp::cpuSeconds(app.process().pid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    percent = 100.0 * (benchapp::cpuSeconds(app.process().pid()) - before) / seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["cpu_percent"] = percent;
  app.close();
  app.waitForExit();
}
BENCHMARK(BM_IdleApplication)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
