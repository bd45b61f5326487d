// One drag step (change) of each editing tool, and the snapper queries the
// operators make on every step, on a grid of 3 m rooms of about 1,000 walls
// (22 x 22 rooms, 1,012 walls). A step has to stay well under 2 ms for a
// drag to follow the finger at 120 Hz.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchSettings.h"
#include "Model/Magnets/MagnetScene.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Snapping/MagnetSnapper.h"
#include "Model/Tools/PointMotion.h"
#include "Model/Tools/RoomMotion.h"
#include "Model/Tools/WallCreation.h"
#include "Model/Tools/WallMotion.h"

namespace {

constexpr float kCell = 3.0f;
constexpr int kGrid = 22;

// A grid plan with its magnets registered in a scene the snapper queries.
struct World {
  World() {
    dispatcher.set_magnet_scene(&scene);
    MagnetDispatcherSlot::set(&dispatcher);
    MagnetSnapper::instance().set_magnet_scene(&scene);
    plan = std::make_unique<vault::LandSurveyor>();
    bool resolved = false;
    for (int j = 0; j < kGrid; ++j) {
      for (int i = 0; i < kGrid; ++i) {
        const float x = kCell * static_cast<float>(i), y = kCell * static_cast<float>(j);
        if (j == 0) plan->add_walls({x, y}, {x + kCell, y}, resolved);
        if (i == 0) plan->add_walls({x, y}, {x, y + kCell}, resolved);
        plan->add_walls({x + kCell, y}, {x + kCell, y + kCell}, resolved);
        plan->add_walls({x, y + kCell}, {x + kCell, y + kCell}, resolved);
      }
    }
  }
  ~World() {
    plan.reset();
    MagnetSnapper::instance().set_magnet_scene(nullptr);
    MagnetDispatcherSlot::set(nullptr);
  }
  vault::HWall* wall_between(glm::vec2 a, glm::vec2 b) const {
    for (const auto& w : plan->walls())
      if ((w->front_position() == a && w->back_position() == b) ||
          (w->front_position() == b && w->back_position() == a))
        return w.get();
    return nullptr;
  }
  vault::HRoom* room_holding(glm::vec2 p) const {
    for (const auto& r : plan->rooms())
      if (vault::outline_contains(r->outline(), p, false)) return r.get();
    return nullptr;
  }

  ScratchSettings settings;
  MagnetScene scene;
  MagnetDispatcher dispatcher;
  std::unique_ptr<vault::LandSurveyor> plan;
};

void set_counters(benchmark::State& state, const World& world) {
  state.counters["walls"] = static_cast<double>(world.plan->walls().size());
  state.counters["rooms"] = static_cast<double>(world.plan->rooms().size());
}

// The temporary wall follows the finger across the middle of the grid,
// checked against every wall.
void BM_WallCreationChange(benchmark::State& state) {
  World world;
  vault::WallCreation tool(*world.plan);
  const glm::vec2 start(31.5f, 31.5f);
  tool.begin(start);
  int k = 0;
  for (auto _ : state) {
    const glm::vec2 finger = start + glm::vec2(1.0f + 0.01f * static_cast<float>(k++ % 50), 0.3f);
    benchmark::DoNotOptimize(tool.change(finger));
  }
  tool.cancel();
  set_counters(state, world);
}

// The top wall of the grid's last room dragged up and down a little: the
// room below stretches with its side walls.
void BM_WallMotionChange(benchmark::State& state) {
  World world;
  const float top = kCell * kGrid;
  vault::WallMotion tool(*world.plan);
  if (!tool.begin(world.wall_between({top - kCell, top}, {top, top}))) {
    state.SkipWithError("no movable wall");
    return;
  }
  // The first step grows the connecting wall at the in-line end; the drag
  // then stays clear of the old line.
  glm::vec2 front, back;
  tool.translated_ends({0, 0.1f}, front, back);
  tool.change(front, back);
  int k = 0;
  for (auto _ : state) {
    const float dy = (k++ % 2 == 0) ? -0.05f : 0.05f;
    tool.translated_ends({0, dy}, front, back);
    benchmark::DoNotOptimize(tool.change(front, back));
  }
  tool.end();  // after the timed loop: not measured
  set_counters(state, world);
}

// A room in the middle of the grid dragged to and fro against its
// neighbours, checked against every other room on each step.
void BM_RoomMotionChange(benchmark::State& state) {
  World world;
  vault::RoomMotion tool(*world.plan);
  tool.begin(world.room_holding({kCell * 11.5f, kCell * 11.5f}));
  int k = 0;
  for (auto _ : state) {
    const glm::vec2 step((k++ % 2 == 0) ? 0.05f : -0.05f, 0.0f);
    benchmark::DoNotOptimize(tool.change(step));
  }
  tool.end();  // after the timed loop: not measured
  set_counters(state, world);
}

// A junction of four rooms in the middle of the grid moved about; its four
// walls are checked against every wall and the rooms around against folds.
void BM_PointMotionChange(benchmark::State& state) {
  World world;
  const glm::vec2 corner(kCell * 11, kCell * 11);
  vault::PointMotion tool(*world.plan);
  tool.set_wall(world.wall_between(corner, corner + glm::vec2(kCell, 0)));
  tool.begin(world.plan->point_at(corner));
  int k = 0;
  for (auto _ : state) {
    const glm::vec2 offset = (k++ % 2 == 0) ? glm::vec2(0.1f, 0.05f) : glm::vec2(-0.05f, 0.1f);
    benchmark::DoNotOptimize(tool.change(corner + offset));
  }
  tool.end();  // after the timed loop: not measured
  set_counters(state, world);
}

// The queries the operators make on each step, with the wall and point
// drags' active layer.
void BM_SnapPoint(benchmark::State& state) {
  World world;
  MagnetSnapper& snapper = MagnetSnapper::instance();
  snapper.clear_active_layers();
  snapper.activate_layer(3);
  for (auto _ : state) benchmark::DoNotOptimize(snapper.snap_point({33.05f, 32.9f}));
  snapper.reset_active_layers();
  set_counters(state, world);
}

void BM_SnapRoom(benchmark::State& state) {
  World world;
  MagnetSnapper& snapper = MagnetSnapper::instance();
  snapper.clear_active_layers();
  snapper.activate_layer(3);
  const std::vector<glm::vec2> corners{{30.05f, 30.02f}, {33.05f, 30.02f}, {33.05f, 33.02f},
                                       {30.05f, 33.02f}};
  for (auto _ : state) {
    glm::vec2 correction(0.0f);
    snapper.snap_room(corners, correction);
    benchmark::DoNotOptimize(correction);
  }
  snapper.reset_active_layers();
  set_counters(state, world);
}

}  // namespace

BENCHMARK(BM_WallCreationChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WallMotionChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoomMotionChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointMotionChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapPoint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapRoom)->Unit(benchmark::kMicrosecond);
