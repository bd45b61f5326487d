// Appearances turn a draw item into state tokens for a pass; replaying them
// through the renderer must draw the item as its material says.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cstring>
#include <string>

#include "Engine/pipeline/Appearance.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/Texture.h"
#include "GlEngineFixture.h"

namespace {

using namespace vistra;
using namespace vistra::pipeline;
using enginetest::k_position_binding;
using enginetest::k_standard_bindings;
using testsupport::pixelNear;

// Each test gets a camera at z = 2 and a pass context wired to the fixture's own token list and
// uniform-block list. Appearances therefore append into members the test can inspect.
class GlAppearanceTest : public enginetest::EngineGlTest {
 protected:
  void SetUp() override {
    EngineGlTest::SetUp();
    // After a fatal failure in the engine fixture, there is no renderer to set up against.
    if (HasFatalFailure()) return;
    m_camera.set_position({0, 0, 2});
    m_context.m_camera = &m_camera;
    m_context.m_tokens = &m_tokens;
    m_context.m_uniform_blocks = &m_blocks;
  }

  void TearDown() override {
    // The blocks are released before the engine fixture's own teardown runs.
    m_blocks.clear();
    EngineGlTest::TearDown();
  }

  // Returns the type codes of the recorded tokens in record order, for comparison with an expected
  // sequence.
  std::vector<int> token_types() const {
    std::vector<int> types;
    for (const TokenVariant& token : m_tokens) types.push_back(token_base(token).get_type());
    return types;
  }

  // Returns the first recorded token with the given type code. boost::get throws if that token
  // holds an alternative other than T, and a missing type throws runtime_error.
  template <class T>
  T& token(int type) {
    for (TokenVariant& t : m_tokens) {
      if (token_base(t).get_type() == type) return boost::get<T>(t);
    }
    throw std::runtime_error("no such token");
  }

  // Copies sizeof(T) bytes from the named slot, so T must match the slot type's size. A missing
  // name yields a value-initialised T, such as zero.
  template <class T>
  T read(const UniformBlock& block, const char* name) {
    T value{};
    const UniformSlot* slot = block.find(hash_uniform_name(name));
    if (slot) std::memcpy(static_cast<void*>(&value), block.get_data() + slot->m_offset, sizeof value);
    return value;
  }

  Camera m_camera;
  TokenList m_tokens;
  UniformBlockList m_blocks;
  PassContext m_context;
};

TEST_F(GlAppearanceTest, TexturedMaterialRecordsEffectTextureStatesAndUniformsThatDraw) {
  BaseAppearance appearance("TexVertexColour", &renderer());
  ASSERT_TRUE(appearance.add_technique("shaders/vs_textured", "shaders/ps_textured", k_standard_bindings));

  const std::uint8_t green[4] = {0, 255, 0, 255};
  auto texture = std::make_shared<Texture>(
      "texture_green", "green.png",
      renderer().create_texture(1, 1, hal::k_format_rgba8, hal::k_bundle_texture_modes, green), &renderer());
  Material material;
  material.set_texture(0, texture);
  material.set_diffuse_colour({1, 1, 1, 1});

  // Slot 0 holds three floats and slot 3 holds two, so each vertex is five floats and the fifteen
  // floats below make three vertices.
  static const hal::AttributeDesc layout[] = {{0, 3, hal::k_attribute_float}, {3, 2, hal::k_attribute_float}};
  const float vertices[] = {-0.5f, -0.5f, 0, 0, 0, 0.5f, -0.5f, 0, 1, 0, 0, 0.6f, 0, 0.5f, 1};
  auto buffer = renderer().create_vertex_buffer(3, {2, layout}, hal::k_usage_static, vertices);

  DrawItem item;
  item.m_vertex_buffer = buffer.get();
  item.m_material = &material;
  item.m_world = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -0.5f));
  // render only records tokens and uniform blocks. Nothing reaches GL until the tokens are
  // replayed.
  ASSERT_TRUE(appearance.render(item, m_context));

  // A textured material records, in this order, effect, textures, render states and uniforms.
  EXPECT_EQ(token_types(), (std::vector<int>{k_token_effect, k_token_textures, k_token_render_states,
                                             k_token_uniforms}));
  EXPECT_EQ(token<TexturesToken>(k_token_textures).m_texture, texture->get_texture2d());
  EXPECT_EQ(token<TexturesToken>(k_token_textures).m_unit, 0);
  // A default material: depth test and write, counter-clockwise, no blend, culling on.
  EXPECT_EQ(token<RenderStatesToken>(k_token_render_states).m_states, 1 | 2 | 8);
  // One uniform block is appended per render, and the uniforms token points at it.
  ASSERT_EQ(m_blocks.size(), 1u);
  const UniformBlock& block = *m_blocks[0];
  EXPECT_EQ(token<UniformsToken>(k_token_uniforms).m_uniforms, &block);
  const glm::mat4 pvw = read<glm::mat4>(block, "uProjectionViewWorldMatrix");
  // The combined matrix is the camera's view-projection times the item's world matrix.
  EXPECT_EQ(pvw, m_camera.get_view_projection_matrix() * item.m_world);
  EXPECT_EQ(read<glm::vec4>(block, "uDiffuseColour"), glm::vec4(1, 1, 1, 1));

  auto target = cleared_target();
  // The recorded list has no vertex or draw token, so the test binds the buffer and issues the
  // draw itself after the replay.
  replay(m_tokens);
  renderer().bind_vertex_buffer(*buffer);
  renderer().draw_arrays(hal::k_primitive_triangles, 3, 0);
  const std::uint8_t* pixels = read_back(*target);
  // The texel is green and the diffuse colour white, so the centre reads green. The corner outside
  // the triangle keeps the colour cleared_target left.
  EXPECT_TRUE(pixelNear(pixels, 64, 32, 32, {0, 255, 0, 255}));
  EXPECT_TRUE(pixelNear(pixels, 64, 2, 2, {10, 20, 30, 255}));

  renderer().destroy_vertex_buffer(*buffer);
  renderer().destroy_render_target(*target);
}

// Without a texture no textures token is recorded, and the sampler uniform keeps the zero it had
// after layout.
TEST_F(GlAppearanceTest, MaterialWithoutTexturesBindsNoneAndLeavesTheSamplerAtZero) {
  BaseAppearance appearance("ConstColour", &renderer());
  ASSERT_TRUE(appearance.add_technique("shaders/vs_textured", "shaders/ps_textured", k_standard_bindings));
  Material material;
  material.set_diffuse_colour({0.25f, 0.5f, 0.75f, 1});
  material.set_blend(true);
  material.set_depth_write(false);
  DrawItem item;
  item.m_material = &material;
  ASSERT_TRUE(appearance.render(item, m_context));
  EXPECT_EQ(token_types(), (std::vector<int>{k_token_effect, k_token_render_states, k_token_uniforms}));
  EXPECT_EQ(read<std::int32_t>(*m_blocks[0], "uDiffuseMap"), 0);
  EXPECT_EQ(read<glm::vec4>(*m_blocks[0], "uDiffuseColour"), glm::vec4(0.25f, 0.5f, 0.75f, 1));
  // Blend on and depth write off turn the default 1|2|8 into 1|4|8.
  EXPECT_EQ(token<RenderStatesToken>(k_token_render_states).m_states, 1 | 4 | 8);
}

TEST_F(GlAppearanceTest, PlanOnlyItemsAreDroppedOnlyInAFullyPerspectiveView) {
  BaseAppearance appearance("ConstColour", &renderer());
  ASSERT_TRUE(appearance.add_technique("shaders/vs_position", "shaders/ps_diffuse", k_position_binding));
  DrawItem item;
  // An m_show_in_3d of 0 still renders when the perspective ratio is 0.5, recording only effect
  // and uniforms because there is no material.
  item.m_show_in_3d = 0;
  m_camera.m_perspective_ratio = 0.5f;
  EXPECT_TRUE(appearance.render(item, m_context));
  EXPECT_EQ(token_types(), (std::vector<int>{k_token_effect, k_token_uniforms}));  // no material, no states
  m_tokens.clear();
  m_camera.m_perspective_ratio = 1.0f;
  // At ratio 1.0 the same item is dropped: render returns false and records nothing. With a value
  // of 2 it renders again.
  EXPECT_FALSE(appearance.render(item, m_context));
  EXPECT_TRUE(m_tokens.empty());
  item.m_show_in_3d = 2;
  EXPECT_TRUE(appearance.render(item, m_context));
}

// With no token list, both appearances return false, but only the base appearance writes an error
// line.
TEST_F(GlAppearanceTest, MissingTokenListIsReportedByBaseAndSilentForDebug) {
  BaseAppearance appearance("ConstColour", &renderer());
  ASSERT_TRUE(appearance.add_technique("shaders/vs_position", "shaders/ps_diffuse", k_position_binding));
  DebugAppearance debug("Depth", "shaders/vs_position", "shaders/ps_diffuse", k_position_binding, &renderer());
  PassContext no_stream = m_context;
  no_stream.m_tokens = nullptr;
  DrawItem item;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(appearance.render(item, no_stream));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error : no stream in context\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(debug.render(item, no_stream));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The first technique fails to build, and add_technique returns false, yet it remains at index 0.
// render returns false for the item, while the technique at index 1 still records its effect and
// uniforms.
TEST_F(GlAppearanceTest, AFailedTechniqueDropsTheItemButTheOthersStillRun) {
  BaseAppearance appearance("Broken", &renderer());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(appearance.add_technique("shaders/vs_missing", "shaders/ps_diffuse", k_position_binding));
  // The build error log is read only to discard it.
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(appearance.add_technique("shaders/vs_position", "shaders/ps_diffuse", k_position_binding));
  DrawItem item;
  EXPECT_FALSE(appearance.render(item, m_context));
  // Nothing from the failed one: its effect never reaches the token list.
  EXPECT_EQ(token_types(), (std::vector<int>{k_token_effect, k_token_uniforms}));
  // The only effect token is the working technique's effect at index 1.
  EXPECT_EQ(token<EffectToken>(k_token_effect).m_effect, appearance.get_techniques()[1].m_effect.get());
}

// The material asks for a clockwise front face, front culling and blend. The shadow appearance
// keeps the first two and ignores blend.
TEST_F(GlAppearanceTest, ShadowCastOfAMirroredFurnishingFlipsTheFrontFaceAndKeepsDepthWrites) {
  ShadowCastAppearance appearance("ShadowCast", &renderer());
  ASSERT_TRUE(appearance.add_technique("shaders/vs_shadow", "shaders/ps_shadow", k_standard_bindings));
  Material mirrored;
  mirrored.set_front_face_ccw(false);
  mirrored.set_cull_front(true);
  mirrored.set_blend(true);  // never blends in the shadow pass
  mirrored.set_shadow_intensity(0.6f);
  DrawItem item;
  item.m_material = &mirrored;
  ASSERT_TRUE(appearance.render(item, m_context));
  EXPECT_EQ(token_types(), (std::vector<int>{k_token_effect, k_token_render_states, k_token_uniforms}));
  const std::uint8_t states = token<RenderStatesToken>(k_token_render_states).m_states;
  // The 8 bit is absent because the front face is clockwise. Depth write stays on and blend is
  // dropped.
  EXPECT_EQ(states, RenderStatesToken::k_depth_test | RenderStatesToken::k_depth_write |
                        RenderStatesToken::k_cull_front);
  EXPECT_FLOAT_EQ(read<float>(*m_blocks[0], "uShadowIntensity"), 0.6f);

  m_tokens.clear();
  // Without a material there are no render states, only effect and uniforms.
  item.m_material = nullptr;
  ASSERT_TRUE(appearance.render(item, m_context));
  EXPECT_EQ(token_types(), (std::vector<int>{k_token_effect, k_token_uniforms}));
}

// Each render reflects a new block and appends it, so two renders leave two distinct blocks and
// two effect-and-uniforms pairs.
TEST_F(GlAppearanceTest, DebugAppearanceReflectsAFreshBlockPerDraw) {
  DebugAppearance debug("Depth", "shaders/vs_uniforms", "shaders/ps_uniforms", k_standard_bindings, &renderer());
  DrawItem item;
  item.m_world = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
  ASSERT_TRUE(debug.render(item, m_context));
  ASSERT_TRUE(debug.render(item, m_context));
  ASSERT_EQ(m_blocks.size(), 2u);
  EXPECT_NE(m_blocks[0].get(), m_blocks[1].get());
  EXPECT_EQ(read<glm::mat4>(*m_blocks[1], "uWorldMatrix"), item.m_world);
  EXPECT_EQ(token_types(), (std::vector<int>{k_token_effect, k_token_uniforms, k_token_effect, k_token_uniforms}));
}

TEST(AppearanceTable, FirstRegistrationWinsAndUnknownIdsAreLoggedOnce) {
  // Stub records nothing and reports success, which is enough to test registration by id.
  struct Stub : Appearance {
    using Appearance::Appearance;
    bool render(DrawItem&, PassContext&) override { return true; }
  };
  Stub first("first"), second("second");
  AppearanceTable table;
  EXPECT_TRUE(table.add_appearance(&first, 5));
  // A second appearance under id 5 is refused, and the first stays registered.
  EXPECT_FALSE(table.add_appearance(&second, 5));
  EXPECT_EQ(table.get_appearance(5), &first);
  EXPECT_TRUE(table.has_appearance(5));
  EXPECT_FALSE(table.has_appearance(6));

  testing::internal::CaptureStderr();
  // Two lookups of the unknown id 42 produce a single error line, so each unknown id is logged
  // only once.
  EXPECT_EQ(table.get_appearance(42), nullptr);
  EXPECT_EQ(table.get_appearance(42), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error : unknown appearance id 42\n");
}

}  // namespace
