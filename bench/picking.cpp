// Pick queries over a furnished plan of 500 pickables: a tap in plan view,
// a ray in 3D, and the material query of texture painting.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/mat4x4.hpp>

#include "Engine/pipeline/Geometry.h"
#include "Engine/scene/Pickable.h"
#include "Engine/scene/PickQuery.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/scene/ZoomFactor.h"

using namespace vistra;
using namespace vistra::scene;

namespace {

// A precise test of the cost of a small model's: the ray against the node's
// oriented box.
class BoxSelector : public IPickableSelector {
 public:
  explicit BoxSelector(const pipeline::AABox& box) : m_box(box) {}
  bool pick(const pipeline::Ray& ray, glm::vec3& point, glm::vec3&, bool plan_mode) override {
    if (plan_mode) return true;
    const float min[3] = {m_box.min.x, m_box.min.y, m_box.min.z};
    const float max[3] = {m_box.max.x, m_box.max.y, m_box.max.z};
    return pipeline::ray_hits_oriented_box(ray, min, max, glm::mat4(1.0f), point);
  }

 private:
  pipeline::AABox m_box;
};

class Pickable : public SceneNode {
 public:
  Pickable(int pick_type, const pipeline::AABox& box)
      : SceneNode("Pickable", k_flag_visual | k_flag_pickable), m_pickable(nullptr, pick_type), m_selector(box) {
    m_pickable.m_box = box;
    m_pickable.m_selector = &m_selector;
  }
  IPickable* get_pickable() override { return &m_pickable; }

 private:
  SelectionPickable m_pickable;
  BoxSelector m_selector;
};

// A 20 x 25 m floor (one room box) crossed by 99 walls every metre, and 400
// pieces of furniture of 0.6 m on a 1 m grid: 500 pickables.
class FurnishedPlan {
 public:
  FurnishedPlan() : m_scene("Main Scene") {
    add(k_pick_room, {{0, 0, -25}, {20, 0, 0}});
    for (int i = 0; i < 99; ++i) {
      const float z = -0.25f * static_cast<float>(i);
      add(k_pick_wall, {{0, 0, z - 0.05f}, {20, 2.5f, z + 0.05f}});
    }
    for (int i = 0; i < 400; ++i) {
      const float x = static_cast<float>(i % 20) + 0.2f, z = -static_cast<float>(i / 20) - 0.8f;
      add(k_pick_furnishing, {{x, 0, z}, {x + 0.6f, 0.8f, z + 0.6f}});
    }
  }
  Scene* scene() { return &m_scene; }

 private:
  void add(int type, const pipeline::AABox& box) {
    m_nodes.push_back(std::make_unique<Pickable>(type, box));
    m_scene.add_child(m_nodes.back().get());
  }
  Scene m_scene;
  std::vector<std::unique_ptr<Pickable>> m_nodes;
};

class FixedZoom : public IZoomFactorSource {
 public:
  float zoom_factor() const override { return 0.1f; }
};

void BM_SelectionPickPlanTap(benchmark::State& state) {
  FurnishedPlan plan;
  FixedZoom zoom;
  set_zoom_factor_source(&zoom);
  const pipeline::Ray tap{{10.5f, 30.0f, -12.5f}, {0.0f, -1000.0f, 0.0f}};
  for (auto _ : state) {
    SelectionPickQuery query(tap, plan.scene(), true, true);
    benchmark::DoNotOptimize(query.get_picks().size());
  }
  set_zoom_factor_source(nullptr);
}
BENCHMARK(BM_SelectionPickPlanTap)->Unit(benchmark::kMicrosecond);

// A slanting ray from an aerial eye across the whole plan.
const pipeline::Ray k_aerial{{-5.0f, 12.0f, 5.0f}, {30.0f, -12.0f, -30.0f}};

void BM_SelectionPick3D(benchmark::State& state) {
  FurnishedPlan plan;
  for (auto _ : state) {
    SelectionPickQuery query(k_aerial, plan.scene(), true, false);
    benchmark::DoNotOptimize(query.get_picks().size());
  }
}
BENCHMARK(BM_SelectionPick3D)->Unit(benchmark::kMicrosecond);

void BM_MaterialPick3D(benchmark::State& state) {
  FurnishedPlan plan;
  for (auto _ : state) {
    MaterialPickQuery query(k_aerial, plan.scene(), false, false);
    benchmark::DoNotOptimize(query.get_picks().size());
  }
}
BENCHMARK(BM_MaterialPick3D)->Unit(benchmark::kMicrosecond);

}  // namespace
