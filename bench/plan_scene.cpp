// Rebuilding the plan scene's wall meshes: every wall of a 1,000-wall plan
// right after it was loaded (the first frame), and one wall after a drag
// step moved it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchMagnets.h"
#include "BenchGL.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/TextureLoader.h"
#include "Engine/scene/SceneNode.h"
#include "Model/Bridges/HWallGraphics.h"
#include "Model/Bridges/SceneRoots.h"
#include "Model/Plan/HWall.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Vault.h"
#include "Scene/Nodes/HWallNode.h"
#include "Scene/Nodes/PlanNodeFactory.h"

namespace {

using namespace vistra;

// A plan of square rooms of 1 m, with the real scene nodes under a
// scene drawn by a renderer on a headless context.
struct PlanScene : benchgl::GlPipeline {
  PlanScene(benchmark::State& state, int rooms_per_side) : GlPipeline(state) {
    if (!ok()) return;
    pipeline::set_texture_loader_renderer(m_renderer.get());
    m_camera.set_projection_type(pipeline::Camera::k_orthographic);
    m_camera.m_perspective_ratio = 0.0f;
    m_pipeline->set_camera(&m_camera);
    main_scene_root().root = &m_root;
    PlanNodeFactorySlot::set(&m_factory);
    m_vault = std::make_unique<Vault>();
    vault::LandSurveyor& plan = m_vault->land_surveyor();
    bool resolved = false;
    // One wall per side of every room, 1 m long, meeting at the corners.
    for (int i = 0; i <= rooms_per_side; ++i) {
      for (int j = 0; j < rooms_per_side; ++j) {
        const float at = static_cast<float>(i), from = static_cast<float>(j);
        plan.add_walls({from, at}, {from + 1.0f, at}, resolved);
        plan.add_walls({at, from}, {at, from + 1.0f}, resolved);
      }
    }
    for (const auto& wall : plan.walls()) {
      if (auto* node = dynamic_cast<HWallNode*>(wall->graphics()->node())) m_walls.push_back(node);
    }
  }

  ~PlanScene() {
    if (!ok()) return;
    m_context->makeCurrent();
    m_vault.reset();
    PlanNodeFactorySlot::set(nullptr);
    main_scene_root().root = nullptr;
    m_pipeline.reset();
    pipeline::set_texture_loader_renderer(nullptr);
  }

  void prepare(HWallNode& wall) {
    wall.m_render_kind = pipeline::k_render_main;
    wall.prepare(m_renderer.get(), m_pipeline.get());
  }

  pipeline::Camera m_camera;
  scene::Scene m_scene{"Main Scene"};
  SceneRootAdapter m_root{m_scene};
  PlanNodeFactory m_factory;
  BenchMagnets m_magnets;
  std::unique_ptr<Vault> m_vault;
  std::vector<HWallNode*> m_walls;
};

// 22 x 22 rooms: 1,012 walls.
void BM_RebuildAllWallsAfterLoad(benchmark::State& state) {
  PlanScene plan(state, 22);
  if (!plan.ok()) return;
  for (HWallNode* wall : plan.m_walls) plan.prepare(*wall);
  int built = 0;
  for (HWallNode* wall : plan.m_walls) built -= wall->build_count();
  for (auto _ : state) {
    state.PauseTiming();
    // As a load leaves them: every wall pushed its geometry.
    for (HWallNode* wall : plan.m_walls) wall->set_height(wall->height());
    state.ResumeTiming();
    for (HWallNode* wall : plan.m_walls) plan.prepare(*wall);
  }
  for (HWallNode* wall : plan.m_walls) built += wall->build_count();
  state.counters["walls"] = static_cast<double>(plan.m_walls.size());
  // Every wall rebuilt in every iteration: the figure is of real builds.
  state.counters["builds"] = benchmark::Counter(static_cast<double>(built), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RebuildAllWallsAfterLoad)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RebuildOneWallAfterADragStep(benchmark::State& state) {
  PlanScene plan(state, 22);
  if (!plan.ok()) return;
  for (HWallNode* wall : plan.m_walls) plan.prepare(*wall);
  // An inner wall, joined at both ends.
  vault::HWall* wall = plan.m_vault->land_surveyor().walls()[plan.m_walls.size() / 2].get();
  HWallNode* node = dynamic_cast<HWallNode*>(wall->graphics()->node());
  for (auto _ : state) {
    // What a drag step leaves: the wall pushed its new geometry.
    node->set_height(node->height());
    plan.prepare(*node);
  }
}
BENCHMARK(BM_RebuildOneWallAfterADragStep)->Unit(benchmark::kMicrosecond);

}  // namespace
