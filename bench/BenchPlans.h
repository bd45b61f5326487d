#pragma once
// Plans the model benchmarks share: grids of 3 m rooms drawn wall by wall as
// a user would, and the timing of saving one.
#include <benchmark/benchmark.h>

#include <memory>

#include "GeneratedInterface/Plan.pb.h"
#include "Model/Plan/LandSurveyor.h"

namespace benchplans {

constexpr float kCell = 3.0f;

// The walls of an n x n grid.
inline int grid_walls(int n) { return 2 * n * (n + 1); }

// Row by row; every cell closes when its top wall is drawn.
inline void draw_grid(vault::LandSurveyor& plan, int n) {
  bool resolved = false;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const float x = kCell * static_cast<float>(i), y = kCell * static_cast<float>(j);
      if (j == 0) plan.add_walls({x, y}, {x + kCell, y}, resolved);
      if (i == 0) plan.add_walls({x, y}, {x, y + kCell}, resolved);
      plan.add_walls({x + kCell, y}, {x + kCell, y + kCell}, resolved);
      plan.add_walls({x, y + kCell}, {x + kCell, y + kCell}, resolved);
    }
  }
}

// Draws a fresh n x n grid once per iteration; the teardown is not timed.
inline void time_grid_drawing(benchmark::State& state, int n) {
  for (auto _ : state) {
    auto plan = std::make_unique<vault::LandSurveyor>();
    draw_grid(*plan, n);
    benchmark::DoNotOptimize(plan->room_count());
    state.PauseTiming();
    if (plan->room_count() != static_cast<unsigned>(n * n)) state.SkipWithError("wrong room count");
    plan.reset();
    state.ResumeTiming();
  }
}

// Saves the plan into a new message once per iteration.
inline void time_saves(benchmark::State& state, const vault::LandSurveyor& plan) {
  for (auto _ : state) {
    protocol::Plan message;
    plan.save(message);
    benchmark::DoNotOptimize(message.hwalls_size());
  }
}

}  // namespace benchplans
