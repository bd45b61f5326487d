/*
 * Sets up a GL test fixture in which every test gets a fresh GLES2Device and a Renderer that
 * drives it, with the bundle root redirected for the test's duration. SetUp and TearDown bracket
 * each test, and TearDown fails the test if the GL error flag is set at the end. Helpers build
 * position buffers, cleared 64×64 targets and identity uniforms through the same renderer. replay
 * walks a token list in order, so the GL calls happen in list order.
 */
#pragma once
// A device and renderer on the shared headless context, with the test
// shaders of tests/Engine/shaders as the bundle, and a replay of token lists
// for checking what appearances record by drawing it.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <glm/mat4x4.hpp>

#include <filesystem>
#include <memory>
#include <vector>

#include "Engine/hal/Renderer.h"
#include "Engine/hal/gles2/GLES2Device.h"
#include "Engine/pipeline/Token.h"
#include "Engine/pipeline/UniformBlock.h"
#include "Platform/foundation/Bundle.h"
#include "support/GlHeadless.h"
#include "support/SourceDir.h"

namespace enginetest {

using vistra::hal::AttributeBinding;
using vistra::hal::AttributeDesc;

inline const AttributeBinding k_position_binding[] = {{0, "aPosition"}};
// Pairs attribute slots 0 to 3 with shader attribute names, extending the position-only binding
// above.
inline const AttributeBinding k_standard_bindings[] = {
    {0, "aPosition"}, {1, "aNormal"}, {2, "aColour"}, {3, "aTexCoord0"}};

class EngineGlTest : public testsupport::GlTest {
 protected:
  void SetUp() override {
    testsupport::GlTest::SetUp();
    // A fatal failure in the base setup means there may be no usable context, so no device is
    // created.
    if (HasFatalFailure()) return;
    // Saved so TearDown can put back the bundle root that other fixtures expect.
    m_previous_root = platform::Bundle::main().root();
    platform::Bundle::main().setRoot(testsupport::sourceDir() / "tests" / "Engine");
    // Drains errors left by earlier code, so the TearDown check reports only errors raised during
    // this test.
    while (glGetError() != GL_NO_ERROR) {
    }
    m_device = std::make_unique<vistra::hal::gles2::GLES2Device>(context().drawable());
    // The renderer keeps a raw pointer to the device, so TearDown resets the renderer before the
    // device.
    m_renderer = std::make_unique<vistra::hal::Renderer>(m_device.get());
  }

  void TearDown() override {
    // Every GL call the engine made was valid.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    m_renderer.reset();
    m_device.reset();
    if (!m_previous_root.empty()) platform::Bundle::main().setRoot(m_previous_root);
  }

  vistra::hal::Renderer& renderer() { return *m_renderer; }
  vistra::hal::gles2::GLES2Device& device() { return *m_device; }

  // Position-only vertices, three floats each.
  std::unique_ptr<vistra::hal::VertexBuffer> positions(const std::vector<float>& xyz, int usage = 0) {
    static const AttributeDesc layout[] = {{0, 3, vistra::hal::k_attribute_float}};
    // The vertex count is floats divided by three, so nine floats give 3 vertices; a trailing
    // partial vertex is dropped. Counts above 65535 wrap in the uint16 cast. The layout is static,
    // so it outlives this call.
    return renderer().create_vertex_buffer(static_cast<std::uint16_t>(xyz.size() / 3), {1, layout}, usage,
                                           xyz.data());
  }

  // A triangle over the centre of the viewport, counter-clockwise.
  std::unique_ptr<vistra::hal::VertexBuffer> centre_triangle() {
    return positions({-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.0f, 0.6f, 0.0f});
  }

  std::unique_ptr<vistra::hal::RenderTarget> cleared_target(bool multisample = true) {
    auto target = renderer().create_colour_render_target(64, 64, 0, multisample);
    renderer().bind_render_target(target.get());
    // Enables all channels so the clear writes every channel, whatever mask earlier code left
    // behind.
    renderer().set_colour_mask(true, true, true, true);
    renderer().clear(clear_colour(10, 20, 30), 3);
    return target;
  }

  static vistra::pipeline::ClearState clear_colour(int r, int g, int b) {
    vistra::pipeline::ClearState state;
    state.m_colour[0] = static_cast<std::uint8_t>(r);
    state.m_colour[1] = static_cast<std::uint8_t>(g);
    state.m_colour[2] = static_cast<std::uint8_t>(b);
    // Alpha is always opaque, whatever colour is given.
    state.m_colour[3] = 255;
    state.m_flags = 3;
    return state;
  }

  const std::uint8_t* read_back(vistra::hal::RenderTarget& target) {
    // Resolving before reading lets multisampled targets be read the same way as single-sampled
    // ones.
    renderer().resolve_render_target(target);
    return renderer().read_render_target(target, false);
  }

  // Uses the effect with identity matrices (and the given diffuse colour).
  void use_with_identity(vistra::hal::Effect& effect) {
    renderer().use_effect(effect);
    auto block = renderer().create_uniform_block(effect);
    // Only the combined projection-view-world matrix is set. The block is destroyed when this
    // function returns, after its values have been uploaded.
    block->set_value(vistra::pipeline::uniforms::k_projection_view_world_matrix, glm::mat4(1.0f));
    device().upload_uniforms(*block);
  }

  // Runs a token list the way the pipeline does.
  void replay(vistra::pipeline::TokenList& tokens);

 private:
  std::unique_ptr<vistra::hal::gles2::GLES2Device> m_device;
  std::unique_ptr<vistra::hal::Renderer> m_renderer;
  std::filesystem::path m_previous_root;
};

inline void EngineGlTest::replay(vistra::pipeline::TokenList& tokens) {
  using namespace vistra::pipeline;
  // A variant holds one alternative, so only one branch below runs for each token. State tokens
  // therefore take effect only for draw tokens that come after them.
  for (TokenVariant& token : tokens) {
    if (auto* t = boost::get<DrawToken>(&token)) renderer().draw_arrays(t->m_primitive, t->m_count, t->m_first);
    if (auto* t = boost::get<DrawIndexedToken>(&token)) {
      renderer().draw_elements(t->m_index_type, t->m_primitive, t->m_count, t->m_first);
    }
    if (auto* t = boost::get<VertexToken>(&token)) renderer().bind_vertex_buffer(*t->m_vertex_buffer);
    if (auto* t = boost::get<IndexToken>(&token)) renderer().bind_index_buffer(*t->m_index_buffer);
    if (auto* t = boost::get<TexturesToken>(&token)) renderer().bind_texture(*t->m_texture, t->m_unit);
    if (auto* t = boost::get<EffectToken>(&token)) renderer().use_effect(*t->m_effect);
    if (auto* t = boost::get<UniformsToken>(&token)) device().upload_uniforms(*t->m_uniforms);
    if (auto* t = boost::get<RenderStatesToken>(&token)) {
      // Each flag bit is tested on its own, and the masked value becomes true when that bit is
      // set.
      renderer().set_depth_test(t->m_states & RenderStatesToken::k_depth_test);
      renderer().set_depth_write(t->m_states & RenderStatesToken::k_depth_write);
      renderer().set_blend(t->m_states & RenderStatesToken::k_blend);
      renderer().set_double_sided(t->m_states & RenderStatesToken::k_double_sided);
      renderer().set_front_face_ccw(t->m_states & RenderStatesToken::k_front_face_ccw);
      renderer().set_cull_front(t->m_states & RenderStatesToken::k_cull_front);
    }
  }
}

}  // namespace enginetest
