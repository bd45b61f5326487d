// What an open plan costs in memory: the process's resident size after the
// editor (central object, view controller on a headless 1024 x 768 context)
// has drawn its empty plan, then after a plan was opened and shown, and
// after the camera has gone over every part of it (every node drawn once).
// Reported in MB over the empty editor.
#include <benchmark/benchmark.h>

#include "EditorFrameWorld.h"

namespace {

using namespace editorframe;

void BM_OpenPlanMemory(benchmark::State& state) {
  const PlanRecipe& recipe = plans()[static_cast<std::size_t>(state.range(0))];
  const protocol::Plan& plan = saved_plan(static_cast<int>(state.range(0)));
  double shown = 0.0, toured = 0.0, empty_editor = 0.0;
  for (auto _ : state) {
    Editor editor(state);
    if (!editor.ok()) return;
    editor.open(protocol::Plan());
    editor.frame();
    empty_editor = resident_megabytes();
    editor.open(plan);
    shown = resident_megabytes() - empty_editor;
    // Row by row over the plan at the editing height.
    const float side = k_cell * static_cast<float>(recipe.rooms_a_side);
    for (float y = 10.0f; y < side + 10.0f; y += 20.0f) {
      for (float x = 10.0f; x < side + 10.0f; x += 25.0f) {
        editor.look_down_at({x, y}, 20.0f);
        editor.frame();
      }
    }
    toured = resident_megabytes() - empty_editor;
  }
  state.SetLabel(recipe.name);
  state.counters["empty_MB"] = empty_editor;
  state.counters["shown_MB"] = shown;
  state.counters["toured_MB"] = toured;
}
BENCHMARK(BM_OpenPlanMemory)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
