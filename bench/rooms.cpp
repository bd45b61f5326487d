// Wall insertion with room detection on grids of 3 m rooms: building a whole
// n x n grid wall by wall, and adding one wall that cuts two walls and splits
// a room of a grid already built (about 10, 100 and 1,000 walls).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "BenchMagnets.h"
#include "BenchPlans.h"
#include "Model/Plan/LandSurveyor.h"

namespace {

using benchplans::draw_grid;
using benchplans::grid_walls;
using benchplans::kCell;

void BM_DrawGrid(benchmark::State& state) {
  BenchMagnets magnets;
  const int n = static_cast<int>(state.range(0));
  benchplans::time_grid_drawing(state, n);
  state.counters["walls"] = grid_walls(n);
  // Time per inserted wall, detection included.
  state.counters["per_wall"] = benchmark::Counter(
      static_cast<double>(grid_walls(n)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One wall across a room, from the middle of its bottom wall to the middle of
// its top wall: two walls cut, one room split into two.
void BM_SplitOneRoom(benchmark::State& state) {
  BenchMagnets magnets;
  const int n = static_cast<int>(state.range(0));
  // Rooms split before the grid is drawn afresh, so that the plan stays
  // near its starting size.
  const int per_plan = std::min(n * n, 50);
  std::unique_ptr<vault::LandSurveyor> plan;
  int next = per_plan;
  bool resolved = false;
  for (auto _ : state) {
    if (next == per_plan) {
      state.PauseTiming();
      plan.reset();
      plan = std::make_unique<vault::LandSurveyor>();
      draw_grid(*plan, n);
      next = 0;
      state.ResumeTiming();
    }
    const int i = next % n, j = next / n;
    ++next;
    const float x = kCell * (static_cast<float>(i) + 0.5f), y = kCell * static_cast<float>(j);
    benchmark::DoNotOptimize(plan->add_walls({x, y}, {x, y + kCell}, resolved));
  }
  state.counters["walls"] = grid_walls(n);
  state.counters["rooms"] = n * n;
  state.SetItemsProcessed(state.iterations());
  plan.reset();
}

}  // namespace

BENCHMARK(BM_DrawGrid)->Arg(2)->Arg(7)->Arg(22)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitOneRoom)->Arg(2)->Arg(7)->Arg(22)->Unit(benchmark::kMicrosecond);
