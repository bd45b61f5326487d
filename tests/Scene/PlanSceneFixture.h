#pragma once
// A plan model whose objects make the real scene nodes: the node factory
// and a scene root installed as the central object installs them, the
// process's annotation queue, a ground and an overlay that flushes the
// queue as the annotation node does. Walls are drawn inside structure edits,
// as the wall tool records them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "Engine/pipeline/Model.h"
#include "Engine/scene/SceneWalk.h"
#include "Engine/scene/ZoomFactor.h"
#include "Model/Bridges/HRoomGraphics.h"
#include "Model/Bridges/HWallGraphics.h"
#include "Model/Bridges/SceneRoots.h"
#include "Model/Magnets/MagnetScene.h"
#include "Model/Plan/HRoom.h"
#include "Model/Plan/HWall.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Vault.h"
#include "Scene/Annotations/AnnotationQueue.h"
#include "Scene/Appearance/Techniques.h"
#include "Scene/Nodes/HRoomNode.h"
#include "Scene/Nodes/HWallNode.h"
#include "Scene/Nodes/HWorldNode.h"
#include "Scene/Nodes/PlanNodeFactory.h"
#include "SceneGlFixture.h"
#include "support/TempSettings.h"

namespace scenetest {

// The area of a part's triangles that face along the axis (the cap or face
// itself, without the reveals around its holes).
inline float facing_area(const vistra::pipeline::Model& model, const std::string& part, const glm::vec3& axis) {
  const vistra::pipeline::CpuGeometry* cpu = model.get_cpu_geometry();
  float area = 0.0f;
  for (std::size_t s = 0; s < model.get_submesh_count(); ++s) {
    const vistra::pipeline::Submesh& sub = model.get_submesh(s);
    if (sub.m_name != part) continue;
    for (std::uint32_t i = sub.m_first_index; i + 2 < sub.m_first_index + sub.m_index_count; i += 3) {
      const glm::vec3 a = cpu->vertices[cpu->indices[i]].position;
      const glm::vec3 b = cpu->vertices[cpu->indices[i + 1]].position;
      const glm::vec3 c = cpu->vertices[cpu->indices[i + 2]].position;
      const glm::vec3 n = glm::cross(b - a, c - a);
      if (std::fabs(glm::dot(glm::normalize(n), axis)) > 0.99f) area += glm::length(n) / 2.0f;
    }
  }
  return area;
}


class PlanSceneTest : public SceneGlTest {
 protected:
  void SetUp() override {
    SceneGlTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(register_techniques(&pipeline(), renderer()));
    m_queue = AnnotationQueue::create(renderer());
    m_dispatcher.set_magnet_scene(&m_magnets);
    MagnetDispatcherSlot::set(&m_dispatcher);
    main_scene_root().root = &m_root;
    PlanNodeFactorySlot::set(&m_factory);
    exporting_flag = 0;
    m_scene.add_child(&m_world);
    m_scene.add_child(&m_flush);
    vistra::scene::set_zoom_factor_source(&m_zoom);
    m_vault = std::make_unique<Vault>();
  }

  void TearDown() override {
    // The plan's nodes give their GPU data back while the renderer lives.
    m_vault.reset();
    PlanNodeFactorySlot::set(nullptr);
    main_scene_root().root = nullptr;
    MagnetDispatcherSlot::set(nullptr);
    vistra::scene::set_zoom_factor_source(nullptr);
    release_all(m_scene);
    AnnotationQueue::destroy();
    SceneGlTest::TearDown();
  }

  vault::LandSurveyor& plan() { return m_vault->land_surveyor(); }

  std::vector<vault::HWall*> draw_wall(glm::vec2 a, glm::vec2 b) {
    m_vault->begin_edit(nullptr);
    bool resolved = false;
    auto walls = plan().add_walls(a, b, resolved);
    m_vault->commit_or_cancel_edit();
    return walls;
  }

  // Walls 0.25 wide around an inner room of 4 x 3 m named "Kitchen", its
  // lower left inner corner at (0.125, 0.125).
  void draw_kitchen() {
    const glm::vec2 corners[] = {{0, 0}, {4.25f, 0}, {4.25f, 3.25f}, {0, 3.25f}};
    for (int i = 0; i < 4; ++i) draw_wall(corners[i], corners[(i + 1) % 4]);
    ASSERT_EQ(plan().rooms().size(), 1u);
    plan().rooms()[0]->set_name("Kitchen");
  }

  vault::HWall* wall_along(glm::vec2 a, glm::vec2 b) {
    for (const auto& wall : plan().walls()) {
      const auto [f, k] = wall->positions();
      if ((glm::distance(f, a) < 1e-3f && glm::distance(k, b) < 1e-3f) ||
          (glm::distance(f, b) < 1e-3f && glm::distance(k, a) < 1e-3f))
        return wall.get();
    }
    return nullptr;
  }

  static HWallNode* node_of(const vault::HWall* wall) {
    return wall && wall->graphics() ? dynamic_cast<HWallNode*>(wall->graphics()->node()) : nullptr;
  }
  static HRoomNode* node_of(const vault::HRoom* room) {
    return room && room->graphics() ? dynamic_cast<HRoomNode*>(room->graphics()->node()) : nullptr;
  }

  // The visuals prepared and rendered for one pass without drawing it: the
  // queue then holds what the nodes queued. `forget` drops it all.
  void render_only(int kind = vistra::pipeline::k_render_main) {
    m_queue->clear();
    pass(m_scene, vistra::scene::k_flag_visual, kind);
    // What is submitted once every node had its turn (batches) too.
    pipeline().run_before_build();
  }
  void forget() {
    m_queue->clear();
    pipeline().disable_all_passes();
    pipeline().build();
  }

  // The texts of the labels queued, in queue order.
  std::vector<std::u16string> labels() const {
    std::vector<std::u16string> out;
    for (const annotation::Annotation* item : m_queue->items()) {
      if (auto* label = dynamic_cast<const annotation::Label*>(item)) out.push_back(label->m_text);
    }
    return out;
  }
  std::size_t count_label(const std::u16string& text) const {
    const auto all = labels();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), text));
  }

  vistra::scene::Scene m_scene{"Main Scene"};
  AnnotationQueue* m_queue = nullptr;
  std::unique_ptr<Vault> m_vault;

 private:
  // Flushes the queue after each pass that draws overlays, as the
  // annotation node does (the 3D thumbnail shows none).
  class Flush : public vistra::scene::SceneNode, public vistra::pipeline::IVisual {
   public:
    Flush() : SceneNode("AnnotationQueueNode", vistra::scene::k_flag_overlay) {}
    vistra::pipeline::IVisual* get_visual() override { return this; }
    void prepare(vistra::hal::Renderer*, vistra::pipeline::Pipeline*) override {}
    void release(vistra::hal::Renderer*) override {}
    void render(vistra::pipeline::Pipeline* pipeline) override {
      AnnotationQueue* queue = AnnotationQueue::instance();
      if (!queue) return;
      if (m_render_kind == vistra::pipeline::k_render_preview_3d) {
        queue->clear();
      } else {
        queue->flush(pipeline);
      }
    }
  };

  // Plan-view taps reach 0.1 m around the finger.
  struct FixedZoom : vistra::scene::IZoomFactorSource {
    float zoom_factor() const override { return 0.1f; }
  };

  FixedZoom m_zoom;
  MagnetScene m_magnets;
  MagnetDispatcher m_dispatcher;
  PlanNodeFactory m_factory;
  SceneRootAdapter m_root{m_scene};
  HWorldNode m_world;
  Flush m_flush;
  testsupport::TempSettings m_settings;
};

}  // namespace scenetest
