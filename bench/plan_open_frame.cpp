// Opening a plan until it is shown: the plan inventory loads it into the
// central object (plan model, scene nodes), the camera is centred over it
// and the first frame is drawn (1024 x 768, 4x samples, shadows when the GL
// has them), its GL work waited for. The editor has drawn its empty plan
// before, as the window has when a plan is opened.
//
// `model_ms` is the plan model's own load of the same plan with no scene
// behind it, measured before; `scene_ms` the rest: node creation, meshes,
// room floors and the first frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "EditorFrameWorld.h"

namespace {

using namespace editorframe;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The plan model alone loading the plan, no node factory installed.
double model_load_seconds(const protocol::Plan& plan) {
  Object3DCollector catalogue;
  TextureCollector textures;
  CatalogueReader::load(catalogue, textures, platform::Bundle::main(), {"en"});
  ScratchSettings settings;
  BenchMagnets magnets;
  Vault vault;
  const auto start = std::chrono::steady_clock::now();
  vault.load(plan, catalogue);
  return seconds_since(start);
}

void BM_OpenPlan(benchmark::State& state) {
  const protocol::Plan& plan = saved_plan(static_cast<int>(state.range(0)));
  const double model_seconds = model_load_seconds(plan);
  Editor editor(state);
  if (!editor.ok()) return;
  const protocol::Plan empty;
  editor.open(empty);
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    editor.open(plan);
    const double took = seconds_since(start);
    state.SetIterationTime(took);
    total += took;
    state.PauseTiming();
    editor.open(empty);
    state.ResumeTiming();
  }
  const double frames = std::max<double>(1.0, static_cast<double>(state.iterations()));
  state.SetLabel(plans()[static_cast<std::size_t>(state.range(0))].name);
  state.counters["model_ms"] = 1e3 * model_seconds;
  state.counters["scene_ms"] = 1e3 * (total / frames - model_seconds);
}
BENCHMARK(BM_OpenPlan)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
