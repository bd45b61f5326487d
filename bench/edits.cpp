// Edits on large and furnished plans: one undoable edit (a wall across a
// room, two snapshots) with its undo and redo, moving a piece of furniture
// as one undoable edit, one step of a wall drag, and drawing a whole plan
// wall by wall. Two shapes: grids of 3 m rooms (70 a side: 9,940 walls;
// 122 a side: 30,012 walls) and rows of rooms of random sizes with some
// slanting walls (58 x 58 rooms: about 10,000 walls; 100 x 100: about
// 30,000), both furnished as BenchPlans.h does (on 10,000 walls some 4,100
// pieces of furniture and 3,400 doors and windows).
//
// The saved bytes after an edit, undone and redone, must be those before
// and after it; the label is a digest of them, so that a change of ids, cut
// order or tie-breaks shows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <map>
#include <tuple>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchMagnets.h"
#include "BenchPlans.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Platform/foundation/UserDefaults.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Tools/WallCreation.h"
#include "Model/Tools/WallMotion.h"

namespace {

using benchplans::digest;
using benchplans::kCell;
using benchplans::saved_bytes;

enum Shape { kGrid = 0, kRandom = 1 };

// The settings (where the editing tools write the plan history) in a
// throw-away folder in memory, so that the time measured is the plan's, not
// the disk's.
struct MemorySettings {
  MemorySettings() {
    char pattern[] = "/dev/shm/tessary-bench-XXXXXX";
    if (const char* dir = mkdtemp(pattern)) {
      folder = dir;
      previous = platform::UserDefaults::standard().file();
      platform::UserDefaults::standard().setFile(folder / "settings.plist");
    }
  }
  ~MemorySettings() {
    if (folder.empty()) return;
    platform::UserDefaults::standard().setFile(previous);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  MemorySettings(const MemorySettings&) = delete;
  MemorySettings& operator=(const MemorySettings&) = delete;
  std::filesystem::path folder, previous;
};

void draw(vault::LandSurveyor& plan, Shape shape, int n) {
  if (shape == kGrid)
    benchplans::draw_grid(plan, n);
  else
    benchplans::draw_random_plan(plan, n, n);
}

// Each plan drawn and furnished once per process, then saved.
const protocol::Plan& saved_plan(Shape shape, int n, bool furnished) {
  static std::map<std::tuple<int, int, bool>, protocol::Plan> plans;
  const auto key = std::make_tuple(static_cast<int>(shape), n, furnished);
  auto it = plans.find(key);
  if (it == plans.end()) {
    BenchMagnets magnets;
    benchplans::BenchNodes nodes;
    Object3DCollector catalogue;
    benchplans::fill_catalogue(catalogue);
    vault::LandSurveyor plan;
    draw(plan, shape, n);
    if (furnished) benchplans::furnish(plan, catalogue);
    it = plans.emplace(key, protocol::Plan()).first;
    plan.save(it->second);
  }
  return it->second;
}

// A loaded plan with its nodes and magnets.
struct World {
  World(Shape shape, int n, bool furnished = true, bool counted_materials = true)
      : nodes(counted_materials), message(saved_plan(shape, n, furnished)) {
    benchplans::fill_catalogue(catalogue);
    plan.load(message, catalogue);
    // Where a wall may go across a room: rooms with four corners, a quarter
    // of the way along their box, bottom to top.
    for (const auto& room : plan.rooms()) {
      if (room->outline().size() != 5) continue;
      const vault::Bounds box = room->index_bounds();
      const float x = box.min.x + 0.25f * (box.max.x - box.min.x);
      splits.push_back({{x, box.min.y}, {x, box.max.y}});
    }
  }

  void reload() { plan.load(message, catalogue); }

  // The k-th split as one undoable edit.
  // Kept out of line: profiles count what happens inside it.
  [[gnu::noinline]] void record_split(std::size_t k) {
    const auto& [a, b] = splits[k % splits.size()];
    bool resolved = false;
    plan.begin_edit(nullptr);
    plan.add_walls(a, b, resolved);
    plan.commit_edit();
  }

  BenchMagnets magnets;
  benchplans::BenchNodes nodes;
  Object3DCollector catalogue;
  vault::LandSurveyor plan;
  const protocol::Plan& message;
  std::vector<std::pair<glm::vec2, glm::vec2>> splits;
};

void set_counters(benchmark::State& state, const vault::LandSurveyor& plan) {
  state.counters["walls"] = static_cast<double>(plan.walls().size());
  state.counters["furniture"] = static_cast<double>(plan.furnishings().size());
  state.counters["openings"] = static_cast<double>(plan.openings().size());
}

// One wall across a room with its undo record; the plan is loaded afresh
// now and then so that it stays near its size and its history short.
void edit(benchmark::State& state, bool furnished, bool counted_materials) {
  const auto shape = static_cast<Shape>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  World world(shape, n, furnished, counted_materials);
  constexpr std::size_t kPerLoad = 5000;
  std::size_t k = 0;
  for (auto _ : state) {
    if (k % kPerLoad == 0 && k > 0) {
      state.PauseTiming();
      world.reload();
      state.ResumeTiming();
    }
    world.record_split(k++ % kPerLoad);
  }
  set_counters(state, world.plan);
}

void BM_FurnishedEdit(benchmark::State& state) { edit(state, true, true); }

// The same with furniture nodes that count no materials changes.
void BM_FurnishedEditUncountedMaterials(benchmark::State& state) { edit(state, true, false); }

// The same on the bare plan, without furniture, doors or windows.
void BM_BareEdit(benchmark::State& state) { edit(state, false, true); }

// One undo step of a room split, redone outside the timing; then one redo
// step, undone outside it. The bytes must come back exactly.
void BM_FurnishedUndoRedo(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const bool redo = state.range(2) != 0;
  World world(shape, n);
  const std::string before = saved_bytes(world.plan);
  world.record_split(world.splits.size() / 2);
  const std::string after = saved_bytes(world.plan);
  for (auto _ : state) {
    if (redo) {
      state.PauseTiming();
      world.plan.undo(world.catalogue);
      state.ResumeTiming();
      world.plan.redo(world.catalogue);
    } else {
      world.plan.undo(world.catalogue);
      state.PauseTiming();
      world.plan.redo(world.catalogue);
      state.ResumeTiming();
    }
  }
  world.plan.undo(world.catalogue);
  const bool undone = saved_bytes(world.plan) == before;
  world.plan.redo(world.catalogue);
  if (!undone || saved_bytes(world.plan) != after)
    state.SkipWithError("undo or redo changed the bytes");
  state.SetLabel(digest(after));
  set_counters(state, world.plan);
}

// A piece of furniture moved by 10 cm as one undoable edit.
void BM_FurnitureMove(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  World world(shape, n);
  vault::HFurnishing* piece = world.plan.furnishings()[world.plan.furnishings().size() / 2].get();
  int k = 0;
  for (auto _ : state) {
    world.plan.begin_edit(piece);
    piece->translate({(k++ % 2 == 0) ? 0.1f : -0.1f, 0.0f, 0.0f});
    world.plan.commit_edit();
  }
  set_counters(state, world.plan);
}

// Whether a first drag step up (10 cm) of the wall is taken; the tool is
// left holding the wall when it is.
bool starts_drag(vault::WallMotion& tool, vault::HWall* wall) {
  glm::vec2 front, back;
  if (tool.begin(wall) && tool.translated_ends({0, 0.1f}, front, back) && tool.change(front, back))
    return true;
  tool.end();
  return false;
}

// A wall along x near the middle of the plan, between two rooms, dragged
// up and down a little: its rooms stretch with it and the walls at its ends
// follow, checked against the plan around on every step. Where no wall
// near the middle can move, the wall of the plan's top edge nearest the
// middle.
void BM_WallDragStep(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  World world(shape, n);
  vault::LandSurveyor& plan = world.plan;
  vault::Bounds all{plan.walls().front()->front_position(), plan.walls().front()->front_position()};
  for (const auto& wall : plan.walls())
    for (const glm::vec2& p : {wall->front_position(), wall->back_position()}) {
      all.min = glm::min(all.min, p);
      all.max = glm::max(all.max, p);
    }
  const glm::vec2 middle = (all.min + all.max) * 0.5f;
  std::vector<std::pair<float, vault::HWall*>> inner, edge;
  for (const auto& wall : plan.walls()) {
    if (wall->axis_alignment() != 0 || wall->length() < 1.0f) continue;
    const glm::vec2 d = wall->midpoint() - middle;
    if (wall->rooms().size() == 2) inner.emplace_back(glm::dot(d, d), wall.get());
    if (wall->front_position().y == all.max.y) edge.emplace_back(std::abs(d.x), wall.get());
  }
  std::sort(inner.begin(), inner.end());
  std::sort(edge.begin(), edge.end());
  if (inner.size() > 20) inner.resize(20);
  inner.insert(inner.end(), edge.begin(), edge.end());
  vault::WallMotion tool(plan);
  const bool dragging = std::any_of(inner.begin(), inner.end(),
                                    [&tool](const auto& c) { return starts_drag(tool, c.second); });
  if (!dragging) {
    state.SkipWithError("no movable wall");
    return;
  }
  glm::vec2 front, back;
  int k = 0, taken = 0;
  for (auto _ : state) {
    const float dy = (k++ % 2 == 0) ? -0.05f : 0.05f;
    tool.translated_ends({0, dy}, front, back);
    if (tool.change(front, back)) ++taken;
  }
  tool.end();  // after the timed loop: not measured
  // Steps refused would measure the refusal only.
  if (taken != k) state.SkipWithError("a step was refused");
  set_counters(state, plan);
}

// Each iteration draws a new plan with `drawing`; its teardown is not timed.
// The label is a digest of the saved plan, so that a change of the rooms
// found, their ids or order shows.
template <class Drawing>
void draw_timed(benchmark::State& state, Drawing&& drawing) {
  std::size_t walls = 0, rooms = 0;
  std::string label;
  for (auto _ : state) {
    auto plan = std::make_unique<vault::LandSurveyor>();
    drawing(*plan);
    benchmark::DoNotOptimize(plan->room_count());
    state.PauseTiming();
    walls = plan->walls().size();
    rooms = plan->room_count();
    label = digest(saved_bytes(*plan));
    plan.reset();
    state.ResumeTiming();
  }
  state.counters["walls"] = static_cast<double>(walls);
  state.counters["rooms"] = static_cast<double>(rooms);
  state.SetLabel(label);
}

// A whole plan drawn wall by wall as the creation tool draws it: a gesture
// that begins at one end and ends at the other, each wall an undoable edit
// (inserted, rooms detected, merged with walls in line). The teardown is
// not timed.
void BM_DrawWithTool(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  BenchMagnets magnets;
  benchplans::BenchNodes nodes;
  // The history the tool writes goes to settings in memory: the time is the
  // plan's, not the disk's.
  MemorySettings settings;
  draw_timed(state, [&](vault::LandSurveyor& plan) {
    vault::WallCreation tool(plan);
    auto gesture = [&tool](const glm::vec2& a, const glm::vec2& b) {
      tool.begin(a);
      tool.change((a + b) * 0.5f);
      tool.change(b);
      tool.end();
    };
    if (shape == kGrid)
      benchplans::grid_in_order(n, gesture);
    else
      benchplans::random_plan_in_order(n, n, gesture);
  });
}

// The same walls put in by wall insertion alone, no gesture, no undo.
void BM_DrawWallByWall(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  BenchMagnets magnets;
  benchplans::BenchNodes nodes;
  draw_timed(state, [&](vault::LandSurveyor& plan) { draw(plan, shape, n); });
}

}  // namespace

BENCHMARK(BM_FurnishedEdit)
    ->Args({kGrid, 70})
    ->Args({kRandom, 58})
    ->Args({kGrid, 122})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FurnishedEditUncountedMaterials)->Args({kGrid, 70})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareEdit)->Args({kGrid, 70})->Args({kRandom, 58})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FurnishedUndoRedo)
    ->Args({kGrid, 70, 0})
    ->Args({kGrid, 70, 1})
    ->Args({kRandom, 58, 0})
    ->Args({kRandom, 58, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FurnitureMove)->Args({kGrid, 70})->Args({kRandom, 58})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WallDragStep)
    ->Args({kGrid, 70})
    ->Args({kGrid, 122})
    ->Args({kRandom, 58})
    ->Args({kRandom, 100})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawWithTool)
    ->Args({kGrid, 44})
    ->Args({kGrid, 70})
    ->Args({kGrid, 122})
    ->Args({kRandom, 100})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawWallByWall)
    ->Args({kGrid, 70})
    ->Args({kGrid, 122})
    ->Args({kRandom, 100})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
