// The running application's CPU use while nobody touches it: `tessary` on a
// virtual display, left alone for 10 s after its window came up (target
// under 3% of one core).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "EndToEnd/XSession.h"

namespace {

// User and system time of a process, in seconds.
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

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
    const double before = cpuSeconds(app.process().pid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    percent = 100.0 * (cpuSeconds(app.process().pid()) - before) / seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["cpu_percent"] = percent;
  app.close();
  app.waitForExit();
}
BENCHMARK(BM_IdleApplication)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
