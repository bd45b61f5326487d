// How the plan model scales: grids of 3 m rooms of about 100, 1,000, 4,000
// and 10,000 walls (7, 22, 44 and 70 rooms a side, drawn row by row as in
// rooms.cpp). Loading and saving the grid, one undoable edit (a wall across
// a room, two snapshots), one undo and one redo step of it, drawing the whole
// grid wall by wall and snapping a point, each with its time per wall; and
// what 100 recorded edits hold in memory.
//
// The saved bytes of each grid, and those after one edit undone and redone,
// are reported as a digest (label) so that a change of ids, cut order or
// tie-breaks shows.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "BenchMagnets.h"
#include "BenchPlans.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Snapping/MagnetSnapper.h"

namespace {

using benchplans::draw_grid;
using benchplans::grid_walls;
using benchplans::digest;
using benchplans::kCell;
using benchplans::saved_bytes;

// The saved grid of each size, drawn once per process.
const protocol::Plan& saved_grid(int n) {
  static std::map<int, protocol::Plan> grids;
  auto it = grids.find(n);
  if (it == grids.end()) {
    BenchMagnets magnets;
    vault::LandSurveyor plan;
    draw_grid(plan, n);
    it = grids.emplace(n, protocol::Plan()).first;
    plan.save(it->second);
  }
  return it->second;
}

// A loaded grid with its magnets in the scene the snapper queries.
struct Grid {
  explicit Grid(int size) : n(size) {
    MagnetSnapper::instance().set_magnet_scene(&magnets.scene);
    plan.load(saved_grid(n), catalogue);
  }
  ~Grid() { MagnetSnapper::instance().set_magnet_scene(nullptr); }

  // The k-th room, row by row, cut in two by a wall from the middle of its
  // bottom wall to the middle of its top wall.
  void split_room(int k) {
    const int i = k % n, j = (k / n) % n;
    const float x = kCell * (static_cast<float>(i) + 0.5f), y = kCell * static_cast<float>(j);
    bool resolved = false;
    plan.begin_edit(nullptr);
    plan.add_walls({x, y}, {x, y + kCell}, resolved);
    plan.commit_edit();
  }

  int n;
  BenchMagnets magnets;
  Object3DCollector catalogue;
  vault::LandSurveyor plan;
};

void set_counters(benchmark::State& state, int n) {
  state.counters["walls"] = grid_walls(n);
  state.counters["per_wall"] =
      benchmark::Counter(static_cast<double>(grid_walls(n)),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Load(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Grid grid(n);
  const protocol::Plan& message = saved_grid(n);
  for (auto _ : state) {
    grid.plan.load(message, grid.catalogue);
    benchmark::DoNotOptimize(grid.plan.room_count());
  }
  if (grid.plan.room_count() != static_cast<unsigned>(n * n)) state.SkipWithError("wrong room count");
  state.SetLabel(digest(saved_bytes(grid.plan)));
  set_counters(state, n);
}

void BM_Save(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Grid grid(n);
  benchplans::time_saves(state, grid.plan);
  set_counters(state, n);
}

// One wall across a room with its undo record (a snapshot before, one
// after). The grid is loaded afresh now and then so that it stays near its
// size and its history short.
void BM_Edit(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Grid grid(n);
  constexpr int kPerLoad = 50;
  int k = 0;
  for (auto _ : state) {
    if (k == kPerLoad) {
      state.PauseTiming();
      grid.plan.load(saved_grid(n), grid.catalogue);
      k = 0;
      state.ResumeTiming();
    }
    grid.split_room(k++);
  }
  set_counters(state, n);
}

// One undo step of a room split in two, redone outside the timing.
void BM_Undo(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Grid grid(n);
  const std::string before = saved_bytes(grid.plan);
  grid.split_room(n * n / 2);
  const std::string after = saved_bytes(grid.plan);
  for (auto _ : state) {
    grid.plan.undo(grid.catalogue);
    state.PauseTiming();
    grid.plan.redo(grid.catalogue);
    state.ResumeTiming();
  }
  grid.plan.undo(grid.catalogue);
  const bool undone = saved_bytes(grid.plan) == before;
  grid.plan.redo(grid.catalogue);
  if (!undone || saved_bytes(grid.plan) != after) state.SkipWithError("undo or redo changed the bytes");
  state.SetLabel(digest(after));
  set_counters(state, n);
}

void BM_Redo(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Grid grid(n);
  grid.split_room(n * n / 2);
  for (auto _ : state) {
    state.PauseTiming();
    grid.plan.undo(grid.catalogue);
    state.ResumeTiming();
    grid.plan.redo(grid.catalogue);
  }
  set_counters(state, n);
}

void BM_DrawWallByWall(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  BenchMagnets magnets;
  benchplans::time_grid_drawing(state, n);
  set_counters(state, n);
}

// A touch near a junction in the middle of the grid while a wall is drawn
// (axis layer active).
void BM_SnapPoint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Grid grid(n);
  MagnetSnapper& snapper = MagnetSnapper::instance();
  snapper.clear_active_layers();
  snapper.activate_layer(3);
  const float middle = kCell * static_cast<float>(n / 2);
  const glm::vec2 touch(middle + 0.05f, middle - 0.1f);
  glm::vec2 snapped(0.0f);
  for (auto _ : state) benchmark::DoNotOptimize(snapped = snapper.snap_point(touch));
  snapper.reset_active_layers();
  if (snapped != glm::vec2(middle, middle)) state.SkipWithError("did not snap to the junction");
  set_counters(state, n);
}

// Heap held by 100 recorded room splits (the undo history), in MB.
void BM_UndoMemory(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double held = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto grid = std::make_unique<Grid>(n);
    malloc_trim(0);
    const std::size_t start = mallinfo2().uordblks;
    state.ResumeTiming();
    for (int k = 0; k < 100; ++k) grid->split_room(k);
    state.PauseTiming();
    held = static_cast<double>(mallinfo2().uordblks - start) / (1024.0 * 1024.0);
    grid.reset();
    state.ResumeTiming();
  }
  state.counters["MB"] = held;
  state.counters["walls"] = grid_walls(n);
}

}  // namespace

BENCHMARK(BM_Load)->Arg(7)->Arg(22)->Arg(44)->Arg(70)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(7)->Arg(22)->Arg(44)->Arg(70)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edit)->Arg(7)->Arg(22)->Arg(44)->Arg(70)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Undo)->Arg(7)->Arg(22)->Arg(44)->Arg(70)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redo)->Arg(7)->Arg(22)->Arg(44)->Arg(70)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawWallByWall)->Arg(7)->Arg(22)->Arg(44)->Arg(70)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapPoint)->Arg(7)->Arg(22)->Arg(44)->Arg(70)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndoMemory)->Arg(7)->Arg(22)->Iterations(1)->Unit(benchmark::kMillisecond);
