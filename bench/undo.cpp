// Snapshots and undo on strips of 4 m rooms of 10, 100 and 1,000 walls:
// saving the plan, loading it, recording one edit (a snapshot before and
// after) and one undo or redo step of a wall drawn beside the strip.
#include <benchmark/benchmark.h>

#include <memory>

#include "GeneratedInterface/Plan.pb.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "BenchMagnets.h"
#include "BenchPlans.h"
#include "Model/Plan/LandSurveyor.h"

namespace {

// Side of each square room; the strip runs along x from 0 and is one cell high, spanning y from 0
// to 4.
constexpr float kCell = 4.0f;


// A row of m rooms has 3m + 1 walls: m = 3, 33, 333.
int rooms_for(int walls) { return (walls - 1) / 3; }

// The left wall is drawn once, then each room's bottom, top and right walls, so a room's right
// wall is its neighbour's left; rooms_for(100) = 33 gives 1 + 3 * 33 = 100 walls.
void draw_strip(vault::LandSurveyor& plan, int rooms) {
  bool resolved = false;
  plan.add_walls({0, 0}, {0, kCell}, resolved);
  for (int i = 0; i < rooms; ++i) {
    const float x = kCell * static_cast<float>(i);
    plan.add_walls({x, 0}, {x + kCell, 0}, resolved);
    plan.add_walls({x, kCell}, {x + kCell, kCell}, resolved);
    plan.add_walls({x + kCell, 0}, {x + kCell, kCell}, resolved);
  }
}

// Members are built in declaration order, so magnets and the catalogue exist before the
// constructor body draws the plan, and the plan goes before them at destruction.
struct Strip {
  explicit Strip(int walls) {
    draw_strip(plan, rooms_for(walls));
    // The saved message is kept so BM_Load reloads the same plan on every iteration.
    plan.save(message);
  }
  BenchMagnets magnets;
  Object3DCollector catalogue;
  vault::LandSurveyor plan;
  protocol::Plan message;
};

void set_counters(benchmark::State& state, const Strip& strip) {
  state.counters["walls"] = static_cast<double>(strip.plan.walls().size());
  state.counters["rooms"] = strip.plan.room_count();
}

void BM_Save(benchmark::State& state) {
  Strip strip(static_cast<int>(state.range(0)));
  benchplans::time_saves(state, strip.plan);
  set_counters(state, strip);
}

void BM_Load(benchmark::State& state) {
  Strip strip(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Each iteration loads the same saved message into the already drawn plan.
    strip.plan.load(strip.message, strip.catalogue);
    benchmark::DoNotOptimize(strip.plan.room_count());
  }
  set_counters(state, strip);
}

// begin_edit and commit_edit around nothing: the two snapshots of an edit.
void BM_RecordEdit(benchmark::State& state) {
  Strip strip(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Nothing changes between the two calls, so only the cost of recording an edit is timed.
    strip.plan.begin_edit(nullptr);
    strip.plan.commit_edit();
  }
  set_counters(state, strip);
}

void record_free_wall(Strip& strip) {
  bool resolved = false;
  strip.plan.begin_edit(nullptr);
  // Runs from x 0 to 4 at y = -2, half a cell below the strip's bottom edge, so it touches none of
  // its walls.
  strip.plan.add_walls({0, -2}, {kCell, -2}, resolved);
  strip.plan.commit_edit();
}

void BM_UndoStep(benchmark::State& state) {
  Strip strip(static_cast<int>(state.range(0)));
  record_free_wall(strip);
  for (auto _ : state) {
    strip.plan.undo(strip.catalogue);
    // The untimed redo puts the wall back, so the next iteration again has an edit to undo.
    state.PauseTiming();
    strip.plan.redo(strip.catalogue);
    state.ResumeTiming();
  }
  set_counters(state, strip);
}

void BM_RedoStep(benchmark::State& state) {
  Strip strip(static_cast<int>(state.range(0)));
  record_free_wall(strip);
  for (auto _ : state) {
    // The untimed undo leaves an edit on the redo side for the timed redo to replay.
    state.PauseTiming();
    strip.plan.undo(strip.catalogue);
    state.ResumeTiming();
    strip.plan.redo(strip.catalogue);
  }
  set_counters(state, strip);
}

}  // namespace

// Each Arg is the wall count that state.range(0) hands to Strip.
BENCHMARK(BM_Save)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordEdit)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoStep)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedoStep)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
