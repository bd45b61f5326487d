// The editor's frame as the window draws it: the central object's main world
// holding a plan of about a hundred walls (a 9 x 5 grid of rooms), drawn by
// the view controller at 1024 x 768 in plan view and in 3D, the GL work
// waited for.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <memory>

#include "BenchGL.h"
#include "Editor/Tessary.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/view/VistraViewController.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Vault.h"
#include "Platform/foundation/Bundle.h"

namespace {

constexpr int k_columns = 9;
constexpr int k_rows = 5;
constexpr float k_cell = 3.0f;

// Every edge of the grid as its own wall, each drawn as the wall tool does.
int drawGrid(Vault& vault) {
  int walls = 0;
  auto draw = [&](glm::vec2 a, glm::vec2 b) {
    vault.begin_edit(nullptr);
    bool resolved = false;
    walls += static_cast<int>(vault.land_surveyor().add_walls(a, b, resolved).size());
    vault.commit_or_cancel_edit();
  };
  for (int r = 0; r <= k_rows; ++r)
    for (int c = 0; c < k_columns; ++c) draw({c * k_cell, r * k_cell}, {(c + 1) * k_cell, r * k_cell});
  for (int c = 0; c <= k_columns; ++c)
    for (int r = 0; r < k_rows; ++r) draw({c * k_cell, r * k_cell}, {c * k_cell, (r + 1) * k_cell});
  return walls;
}

void frames(benchmark::State& state, bool in3D) {
  auto context = benchgl::context(state, {});
  if (!context) return;
  VistraViewController controller(*context);
  controller.viewDidLoad();
  {
    Tessary tessary(platform::Bundle::main(), {"en"});
    tessary.setVistraViewController(&controller);
    const int walls = drawGrid(tessary.getPlan().vault());
    vistra::pipeline::Camera& camera = *tessary.getCamera();
    camera.set_aspect(1024.0f / 768.0f);
    const glm::vec3 centre(k_columns * k_cell / 2, 0, -k_rows * k_cell / 2);
    if (in3D) {
      camera.set_projection_type(vistra::pipeline::Camera::k_perspective);
      camera.m_perspective_ratio = 1.0f;
      camera.set_position(centre + glm::vec3(0, 18, 22));
      camera.look_at(centre);
    } else {
      controller.triggerCenterCamera();
    }
    // The first frames build the meshes.
    for (int i = 0; i < 3; ++i) controller.step();
    glFinish();
    const vistra::pipeline::Pipeline& pipeline = *controller.pipeline();
    const std::uint64_t shadows = pipeline.get_shadow_map_draws();
    const std::uint64_t skipped = pipeline.get_main_pass_skips();
    for (auto _ : state) {
      controller.step();
      glFinish();
    }
    state.counters["walls"] = walls;
    const double frames = static_cast<double>(state.iterations());
    state.counters["shadow_maps"] = static_cast<double>(pipeline.get_shadow_map_draws() - shadows) / frames;
    state.counters["views"] = (frames - static_cast<double>(pipeline.get_main_pass_skips() - skipped)) / frames;
    tessary.setVistraViewController(nullptr);
  }
}

void BM_EditorFramePlanView(benchmark::State& state) { frames(state, false); }
BENCHMARK(BM_EditorFramePlanView)->Unit(benchmark::kMillisecond);

void BM_EditorFrame3D(benchmark::State& state) { frames(state, true); }
BENCHMARK(BM_EditorFrame3D)->Unit(benchmark::kMillisecond);

}  // namespace
