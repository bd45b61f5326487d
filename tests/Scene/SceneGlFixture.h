#pragma once
// A renderer and pipeline on the shared headless context with the
// application's bundle. Frames are drawn the way the view controller runs
// its passes (shadow map first when asked, then the main view and the
// overlays) into a square target that is read back. Set TESSARY_SCENE_PNG
// to a folder to keep every frame as a PNG for looking at.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/GlPipelineFixture.h"
#include "Engine/hal/Renderer.h"
#include "Engine/hal/gles2/GLES2Device.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/IVisual.h"
#include "Engine/pipeline/Pipeline.h"
#include "Engine/pipeline/TextureLoader.h"
#include "Engine/scene/PlanFraming.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/scene/SceneWalk.h"
#include "Platform/image/Image.h"
#include "support/GlHeadless.h"

namespace scenetest {

class SceneGlTest : public testsupport::GlTest {
 protected:
  void SetUp() override {
    testsupport::GlTest::SetUp();
    if (HasFatalFailure()) return;
    m_bundle = std::make_unique<enginetest::BundleRoot>();
    while (glGetError() != GL_NO_ERROR) {
    }
    m_device = std::make_unique<vistra::hal::gles2::GLES2Device>(context().drawable());
    m_renderer = std::make_unique<vistra::hal::Renderer>(m_device.get());
    m_pipeline = std::make_unique<vistra::pipeline::Pipeline>(m_renderer.get(), pipeline_sizes());
    vistra::pipeline::set_texture_loader_renderer(m_renderer.get());
    m_pipeline->set_camera(&m_camera);
  }

  void TearDown() override {
    // Every GL call made was valid.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (auto& [size, target] : m_targets) m_renderer->destroy_render_target(*target);
    m_targets.clear();
    m_pipeline.reset();
    vistra::pipeline::set_texture_loader_renderer(nullptr);
    m_renderer.reset();
    m_device.reset();
    m_bundle.reset();
  }

  // The targets' sizes; small unless a test needs the application's map.
  virtual vistra::pipeline::PipelineSizes pipeline_sizes() const { return enginetest::k_small_sizes; }

  vistra::hal::Renderer* renderer() { return m_renderer.get(); }
  vistra::pipeline::Pipeline& pipeline() { return *m_pipeline; }
  vistra::pipeline::Camera& camera() { return m_camera; }

  // The plan view: orthographic, straight down from `height` over (x, z).
  void look_down(float height, float x = 0.0f, float z = 0.0f) {
    m_camera.set_projection_type(vistra::pipeline::Camera::k_orthographic);
    m_camera.set_orientation(glm::angleAxis(-glm::half_pi<float>(), glm::vec3(1, 0, 0)));
    m_camera.set_aspect(1.0f);
    m_camera.set_position({x, height, z});
    m_camera.m_perspective_ratio = 0.0f;
  }

  // Full 3D: perspective from the eye towards the target.
  void look_at(const glm::vec3& eye, const glm::vec3& target) {
    m_camera.set_projection_type(vistra::pipeline::Camera::k_perspective);
    m_camera.set_aspect(1.0f);
    m_camera.set_position(eye);
    m_camera.set_orientation(glm::quat(1, 0, 0, 0));
    m_camera.look_at(target);
    m_camera.m_perspective_ratio = 1.0f;
  }

  // One frame of the scene into a size x size target; its pixels, rows
  // bottom first. With shadows the shadow map is drawn first.
  const std::uint8_t* draw(vistra::scene::SceneNode& root, int size, bool shadows = false) {
    using namespace vistra;
    hal::RenderTarget& target = target_of(size);
    pipeline::Pipeline& pipe = *m_pipeline;
    pipe.set_shadows_enabled(shadows);
    if (shadows) {
      const float ratio = m_camera.m_perspective_ratio;
      pipe.disable_all_passes();
      pipe.enable_pass(pipeline::k_pass_shadow);
      m_camera.m_perspective_ratio = 1.0f;
      scene::fit_shadow_camera(&root, *pipe.get_shadow_camera());
      // The small test map needs a tight light box around small scenes.
      if (m_shadow_half_size > 0.0f) {
        const float h = m_shadow_half_size;
        pipe.get_shadow_camera()->set_ortho_box(-h, h, -h, h, -h, h);
      }
      pass(root, scene::k_flag_shadow, pipeline::k_render_shadow);
      m_camera.m_perspective_ratio = ratio;
      pipe.build();
      pipe.execute();
    }
    pipe.disable_all_passes();
    pipe.enable_pass(pipeline::k_pass_main);
    pipeline::Pass& main = *pipe.get_pass(pipeline::k_pass_main);
    main.set_target(&target, true);
    pass(root, scene::k_flag_visual, pipeline::k_render_main);
    pass(root, scene::k_flag_overlay, pipeline::k_render_main);
    pipe.build();
    pipe.execute();
    main.set_target(nullptr, false);
    const std::uint8_t* pixels = m_renderer->texture_pixels(*target.m_texture);
    keep_png(pixels, size);
    return pixels;
  }

  // Prepares and renders every visual of the flag in a pass of the kind;
  // with m_cull_main_view, only those the main camera can show in the main
  // view, as the view controller does.
  void pass(vistra::scene::SceneNode& root, std::uint32_t flag, int kind) {
    auto* scene = dynamic_cast<vistra::scene::Scene*>(&root);
    const bool cull = m_cull_main_view && scene && kind == vistra::pipeline::k_render_main;
    const auto visuals = cull ? vistra::scene::collect_visuals_in_view(scene, flag, m_camera.get_view_projection_matrix())
                              : vistra::scene::collect_visuals(&root, flag);
    for (vistra::pipeline::IVisual* visual : visuals) {
      visual->m_render_kind = kind;
      visual->prepare(m_renderer.get(), m_pipeline.get());
      visual->render(m_pipeline.get());
    }
  }

  // Releases every visual of the tree, as a teardown of the GL set-up does.
  void release_all(vistra::scene::SceneNode& root) {
    vistra::scene::walk_depth_first(&root, [this](vistra::scene::SceneNode* node) {
      if (vistra::pipeline::IVisual* visual = node->get_visual()) visual->release(m_renderer.get());
    });
  }

  // Where a world point lands on a size x size frame of the camera.
  glm::ivec2 pixel_of(const glm::vec3& world, int size) const {
    const glm::vec4 clip = m_camera.get_view_projection_matrix() * glm::vec4(world, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return glm::ivec2((ndc + 1.0f) * 0.5f * static_cast<float>(size));
  }

  static int luminance(const std::uint8_t* pixels, int size, int x, int y) {
    const testsupport::Rgba p = testsupport::pixelAt(pixels, size, x, y);
    return (p.r + p.g + p.b) / 3;
  }

 private:
  vistra::hal::RenderTarget& target_of(int size) {
    auto& target = m_targets[size];
    if (!target) {
      target = m_renderer->create_colour_render_target(static_cast<std::uint32_t>(size),
                                                       static_cast<std::uint32_t>(size),
                                                       vistra::hal::k_format_rgba8, false);
    }
    return *target;
  }

  void keep_png(const std::uint8_t* pixels, int size) {
    const char* folder = std::getenv("TESSARY_SCENE_PNG");
    if (!folder || !pixels) return;
    platform::Image image;
    image.width = size;
    image.height = size;
    image.flipped = true;
    image.pixels.assign(pixels, pixels + static_cast<std::size_t>(size) * size * 4);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(m_frame++);
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    std::ofstream(std::filesystem::path(folder) / (name + ".png"), std::ios::binary)
        << platform::encodePng(image);
  }

  std::unique_ptr<enginetest::BundleRoot> m_bundle;
  std::unique_ptr<vistra::hal::gles2::GLES2Device> m_device;
  std::unique_ptr<vistra::hal::Renderer> m_renderer;
  std::unique_ptr<vistra::pipeline::Pipeline> m_pipeline;
  std::map<int, std::unique_ptr<vistra::hal::RenderTarget>> m_targets;
  vistra::pipeline::Camera m_camera;
  int m_frame = 0;

 protected:
  // When positive, the light's box half-size instead of the fitted one.
  float m_shadow_half_size = 0.0f;
  // The main view takes only what its camera can show (see pass).
  bool m_cull_main_view = false;
};

}  // namespace scenetest
