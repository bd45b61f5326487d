#pragma once
// The pipeline on the shared headless context with the application's own
// shaders, small targets, a unit cube and scene nodes whose drawing a test
// scripts.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <glm/gtc/matrix_transform.hpp>

#include <filesystem>
#include <functional>
#include <memory>

#include "Engine/hal/Renderer.h"
#include "Engine/hal/gles2/GLES2Device.h"
#include "Engine/pipeline/IVisual.h"
#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/Mesh.h"
#include "Engine/pipeline/Pipeline.h"
#include "Engine/scene/SceneNode.h"
#include "Platform/foundation/Bundle.h"
#include "support/GlHeadless.h"
#include "support/SourceDir.h"

namespace enginetest {

// Small targets: llvmpipe clears a 4096² depth map slowly.
inline constexpr vistra::pipeline::PipelineSizes k_small_sizes{32, 24, 28, 20, 64};

// The application's bundle, whatever a previous test left as the root.
class BundleRoot {
 public:
  BundleRoot() : m_previous(platform::Bundle::main().root()) {
    platform::Bundle::main().setRoot(testsupport::sourceResources());
  }
  ~BundleRoot() { platform::Bundle::main().setRoot(m_previous); }

 private:
  std::filesystem::path m_previous;
};

// A unit cube centred on the origin, counter-clockwise outside faces.
inline std::unique_ptr<vistra::pipeline::Mesh> make_cube(vistra::hal::Renderer& renderer) {
  static const vistra::hal::AttributeDesc layout[] = {{0, 3, vistra::hal::k_attribute_float}};
  static const float corners[] = {-0.5f, -0.5f, -0.5f, 0.5f,  -0.5f, -0.5f, 0.5f,  0.5f, -0.5f, -0.5f, 0.5f, -0.5f,
                                  -0.5f, -0.5f, 0.5f,  0.5f,  -0.5f, 0.5f,  0.5f,  0.5f, 0.5f,  -0.5f, 0.5f, 0.5f};
  static const std::uint16_t faces[] = {4, 5, 6, 4, 6, 7, 1, 0, 3, 1, 3, 2, 5, 1, 2, 5, 2, 6,
                                        0, 4, 7, 0, 7, 3, 7, 6, 2, 7, 2, 3, 0, 1, 5, 0, 5, 4};
  auto vertices = renderer.create_vertex_buffer(8, {1, layout}, vistra::hal::k_usage_static, corners);
  auto indices = renderer.create_index_buffer(36, vistra::hal::k_index_16, vistra::hal::k_usage_static, faces);
  return std::make_unique<vistra::pipeline::Mesh>(&renderer, std::move(vertices), std::move(indices), 36);
}

// Fills a draw item for the whole mesh.
inline void draw_mesh(vistra::pipeline::DrawItem& item, const vistra::pipeline::Mesh& mesh) {
  item.m_vertex_buffer = mesh.get_vertex_buffer();
  item.m_index_buffer = mesh.get_index_buffer();
  item.m_index_type = vistra::hal::k_index_16;
  item.m_count = static_cast<std::uint16_t>(mesh.get_index_count());
}

// A node whose prepare, render and release a test scripts; it records the
// render kind it was given each time.
class ScriptedNode : public vistra::scene::SceneNode, public vistra::pipeline::IVisual {
 public:
  using Render = std::function<void(ScriptedNode&, vistra::pipeline::Pipeline&)>;

  ScriptedNode(const char* name, std::uint32_t flags, Render render = {})
      : SceneNode(name, flags), m_script(std::move(render)) {}

  vistra::pipeline::IVisual* get_visual() override { return this; }
  void prepare(vistra::hal::Renderer*, vistra::pipeline::Pipeline*) override { ++m_prepared; }
  void release(vistra::hal::Renderer*) override { ++m_released; }
  void render(vistra::pipeline::Pipeline* pipeline) override {
    if (m_script) m_script(*this, *pipeline);
  }

  int m_prepared = 0;
  int m_released = 0;

 private:
  Render m_script;
};

class PipelineGlTest : public testsupport::GlTest {
 protected:
  void SetUp() override {
    testsupport::GlTest::SetUp();
    if (HasFatalFailure()) return;
    m_bundle = std::make_unique<BundleRoot>();
    while (glGetError() != GL_NO_ERROR) {
    }
  }

  void TearDown() override {
    // Every GL call the engine made was valid.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    m_bundle.reset();
  }

 private:
  std::unique_ptr<BundleRoot> m_bundle;
};

}  // namespace enginetest
