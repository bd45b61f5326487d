// The plan techniques: the table registered once per pipeline, the tokens an
// item gets for a pass, and what the shaders draw with their defines.
#include <gtest/gtest.h>

#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <string>

#include "Engine/pipeline/Appearance.h"
#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/Mesh.h"
#include "Engine/pipeline/PolygonMeshBuilder.h"
#include "Engine/pipeline/Texture.h"
#include "Scene/Appearance/HAppearance.h"
#include "Scene/Appearance/Techniques.h"
#include "SceneGlFixture.h"

namespace {

using namespace vistra;
using namespace vistra::pipeline;
using testsupport::pixelNear;

// Entry pairs an appearance id with the name it must be registered under. Ids are unique in the
// table, but names need not be: 10 and 22 both expect "LitTex0".
struct Entry {
  int id;
  const char* name;
};

// Every entry is looked up by id, so the order of the rows does not matter. For each id the test
// requires an HAppearance with exactly this name, one technique, and a usable effect.
const Entry k_table[] = {
    {10, "LitTex0"},
    {11, "LitTex0S"},
    {12, "LitTex0S2"},
    {22, "LitTex0"},
    {13, "LitCol"},
    {14, "LitColS"},
    {15, "LitColS2"},
    {19, "LitColTex0Blend"},
    {20, "LitColTex0BlendS"},
    {21, "LitColTex0BlendS2"},
    {23, "LitTex0Tex1Blend"},
    {24, "LitTex0Tex1BlendS"},
    {25, "LitTex0Tex1BlendS2"},
    {16, "LitColBlend"},
    {17, "LitColBlendS"},
    {18, "LitColBlendS2"},
    {26, "LitTex0HighLight"},
    {27, "LitTex0HighLightS"},
    {28, "LitTex0HighLightS2"},
    {32, "LitTex0TransHighLight"},
    {29, "LitColHighLight"},
    {30, "LitColHighLightS"},
    {31, "LitColHighLightS2"},
    {33, "LitColOpeningHighLight"},
    {34, "LitColOpeningHighLightS"},
    {35, "LitColOpeningHighLightS2"},
    {9, "Gradient"},
    {38, "GradientBlend"},
    {36, "AnnotationTexColorBlend"},
    {37, "AnnotationColorBlend"},
    {40, "AnnotationTexHaloBlend"},
};

class GlTechniquesTest : public scenetest::SceneGlTest {
 protected:
  // Builds a one-by-one RGBA8 texture, so a sample taken anywhere on a mesh returns this single
  // colour. Alpha defaults to opaque, and the Texture is handed the fixture's renderer along with
  // the created handle.
  std::shared_ptr<Texture> solid(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                 std::uint8_t a = 255) {
    const std::uint8_t pixel[4] = {r, g, b, a};
    return std::make_shared<Texture>(
        "texture_solid", "solid.png",
        renderer()->create_texture(1, 1, hal::k_format_rgba8, hal::k_bundle_texture_modes, pixel),
        renderer());
  }

  template <class T>
  static T read(const UniformBlock& block, const char* name) {
    // When the name has no slot in the block, the value-initialised T is returned, so a missing
    // uniform reads as zero instead of failing here. T must match the uniform's layout, because
    // sizeof(T) bytes are copied from the slot's offset.
    T value{};
    const UniformSlot* slot = block.find(hash_uniform_name(name));
    if (slot)
      std::memcpy(static_cast<void*>(&value), block.get_data() + slot->m_offset, sizeof value);
    return value;
  }

  // A context of the fixture's camera writing into the lists.
  PassContext context_into(TokenList* tokens, UniformBlockList& blocks) {
    // The lists are held by pointer, so they must outlive every render call made with this
    // context. The token list may be null, and the missing-stream test relies on that.
    PassContext context;
    context.m_camera = &camera();
    context.m_tokens = tokens;
    context.m_uniform_blocks = &blocks;
    return context;
  }

  // Throws rather than returning null, so a technique that was never registered fails the test
  // instead of being dereferenced. register_techniques must have run on this pipeline first.
  HAppearance& technique(TechniqueId id) {
    auto* appearance = dynamic_cast<HAppearance*>(technique_appearance(pipeline(), id));
    if (!appearance) throw std::runtime_error("technique missing");
    return *appearance;
  }
};

TEST_F(GlTechniquesTest, AllBuildAndResolveByIdOncePerPipeline) {
  ASSERT_TRUE(register_techniques(&pipeline(), renderer()));
  for (const Entry& entry : k_table) {
    // Failures inside the loop are tagged with the entry's id.
    SCOPED_TRACE(entry.id);
    auto* appearance =
        dynamic_cast<HAppearance*>(pipeline().get_appearances().get_appearance(entry.id));
    ASSERT_NE(appearance, nullptr);
    EXPECT_STREQ(appearance->get_name(), entry.name);
    ASSERT_EQ(appearance->get_techniques().size(), 1u);
    EXPECT_TRUE(appearance->get_techniques()[0].m_effect->is_usable());
  }
  // A second registration keeps the first set.
  Appearance* first = pipeline().get_appearances().get_appearance(23);
  // The second call still reports success, and id 23 keeps the same pointer, so registering again
  // does not replace existing appearances.
  EXPECT_TRUE(register_techniques(&pipeline(), renderer()));
  EXPECT_EQ(pipeline().get_appearances().get_appearance(23), first);

  // A pipeline made anew on the same renderer has none until it is given
  // its own (the old set went with the old pipeline).
  Pipeline fresh(renderer(), enginetest::k_small_sizes);
  EXPECT_FALSE(fresh.get_appearances().has_appearance(9));
  EXPECT_TRUE(register_techniques(&fresh, renderer()));
  EXPECT_NE(fresh.get_appearances().get_appearance(23), nullptr);
  // A different pointer from the first set shows that each pipeline owns its own appearances.
  EXPECT_NE(fresh.get_appearances().get_appearance(23), first);
}

TEST_F(GlTechniquesTest, ItemTokensCarryTexturesStatesShadowMapAndUniformsInOrder) {
  ASSERT_TRUE(register_techniques(&pipeline(), renderer()));
  // The ambient level is set to a value no default would have, so the uniform read back at 176 can
  // only have come from this call.
  renderer()->set_ambient_level(7.0f);
  Camera light;
  light.set_projection_type(Camera::k_orthographic);
  light.set_ortho_box(-5, 5, -5, 5, -5, 5);
  camera().set_position({1, 2, 3});
  // The camera's perspective ratio is what the technique writes as uBlend: 0.5 here is read back
  // at 175.
  camera().m_perspective_ratio = 0.5f;
  // This depth-only 8x8 target's texture serves as the shadow map the one-map variant binds.
  auto shadow_map = renderer()->create_render_target(8, 8, hal::k_target_depth, false);

  TokenList tokens;
  UniformBlockList blocks;
  PassContext context = context_into(&tokens, blocks);
  context.m_shadow_map = shadow_map->m_texture.get();
  context.m_shadow_camera = &light;

  auto texture0 = solid(255, 0, 0);
  auto texture1 = solid(0, 0, 255);
  Material material;
  material.set_texture(0, texture0);
  material.set_texture(1, texture1);
  material.set_diffuse_colour1({0.9f, 0.69f, 0.27f, 0.56f});
  material.set_blend(true);
  material.set_depth_write(false);
  material.set_double_sided(true);
  DrawItem item;
  item.m_material = &material;
  item.m_world = glm::translate(glm::mat4(1.0f), glm::vec3(0, -0.01f, 0));

  ASSERT_TRUE(technique(with_shadows(TechniqueId::lit_tex0_tex1_blend, ShadowVariant::one_map))
                  .render(item, context));
  std::vector<int> types;
  // Token types are gathered in emission order: effect, one textures token per material texture,
  // render states, the shadow map, then the uniforms.
  for (const TokenVariant& token : tokens) types.push_back(token_base(token).get_type());
  EXPECT_EQ(types, (std::vector<int>{k_token_effect, k_token_textures, k_token_textures,
                                     k_token_render_states, k_token_textures, k_token_uniforms}));
  EXPECT_EQ(boost::get<TexturesToken>(tokens[1]).m_texture, texture0->get_texture2d());
  EXPECT_EQ(boost::get<TexturesToken>(tokens[1]).m_unit, 0);
  EXPECT_EQ(boost::get<TexturesToken>(tokens[2]).m_texture, texture1->get_texture2d());
  EXPECT_EQ(boost::get<TexturesToken>(tokens[2]).m_unit, 1);
  // Depth test, blend, counter-clockwise, double-sided; no depth write.
  EXPECT_EQ(boost::get<RenderStatesToken>(tokens[3]).m_states, 1 | 4 | 8 | 16);
  EXPECT_EQ(boost::get<TexturesToken>(tokens[4]).m_texture, shadow_map->m_texture.get());
  // The shadow map goes to unit 3, which matches the uGlobalTexture value checked at 174.
  EXPECT_EQ(boost::get<TexturesToken>(tokens[4]).m_unit, 3);

  ASSERT_EQ(blocks.size(), 1u);
  const UniformBlock& block = *blocks[0];
  EXPECT_EQ(boost::get<UniformsToken>(tokens[5]).m_uniforms, &block);
  EXPECT_EQ(read<std::int32_t>(block, "uDiffuseMap"), 0);
  EXPECT_EQ(read<std::int32_t>(block, "uDiffuseMap2"), 1);
  EXPECT_EQ(read<std::int32_t>(block, "uGlobalTexture"), 3);
  EXPECT_FLOAT_EQ(read<float>(block, "uBlend"), 0.5f);
  EXPECT_FLOAT_EQ(read<float>(block, "uAmbientLevel"), 7.0f);
  EXPECT_EQ(read<glm::vec4>(block, "uDiffuseColour1"), glm::vec4(0.9f, 0.69f, 0.27f, 0.56f));
  EXPECT_EQ(read<glm::mat4>(block, "uProjectionViewWorldMatrix"),
            camera().get_view_projection_matrix() * item.m_world);
  // Scaling by 0.5 and then translating by 0.5 maps clip coordinates from -1..1 into 0..1. For
  // example, x = -1 becomes 0, x = 0 becomes 0.5, and x = 1 becomes 1.
  const glm::mat4 bias =
      glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)), glm::vec3(0.5f));
  const glm::mat4 light_mvp = read<glm::mat4>(block, "ulightMVP");
  const glm::mat4 expected = bias * light.get_view_projection_matrix() * item.m_world;
  // The light matrix is compared element by element within 1e-6, not exactly like the camera
  // matrix at 178, so rounding in building the biased product does not fail the test.
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(light_mvp[c][r], expected[c][r], 1e-6f);
  }

  // Without a material: no colours, no render states.
  tokens.clear();
  // With no material the technique emits only the effect and uniforms tokens: no texture or
  // render-state tokens.
  item.m_material = nullptr;
  ASSERT_TRUE(technique(TechniqueId::lit_col).render(item, context));
  types.clear();
  for (const TokenVariant& token : tokens) types.push_back(token_base(token).get_type());
  EXPECT_EQ(types, (std::vector<int>{k_token_effect, k_token_uniforms}));

  // The render target was made through the renderer and is destroyed through it explicitly.
  renderer()->destroy_render_target(*shadow_map);
}

// Where part of a lit technique's work cannot show, the item draws through
// a narrower program (built once); elsewhere through the full one.
TEST_F(GlTechniquesTest, ItemsDrawThroughTheNarrowestProgramThatShowsTheSame) {
  ASSERT_TRUE(register_techniques(&pipeline(), renderer()));
  // matte keeps the default specular colour, while shiny sets one. Only matte cases narrow under
  // lit_col, and matte narrows lit_tex0_tex1_blend even between the views.
  Material matte;
  Material shiny;
  shiny.set_specular_colour({0.3f, 0.3f, 0.3f});
  struct Case {
    const char* name;
    TechniqueId technique;
    float blend;
    Material* material;
    bool narrowed;
  };
  // With blending, only a ratio strictly between 0 and 1 together with a specular colour needs the
  // full program. The ends of the range and a matte material narrow it. gradient_blend and a
  // missing material keep the full program.
  const Case cases[] = {
      {"blending, between the views", TechniqueId::lit_tex0_tex1_blend, 0.5f, &shiny, false},
      {"blending, plan view", TechniqueId::lit_tex0_tex1_blend, 0.0f, &shiny, true},
      {"blending, 3D", TechniqueId::lit_tex0_tex1_blend, 1.0f, &shiny, true},
      {"no specular, between the views", TechniqueId::lit_tex0_tex1_blend, 0.5f, &matte, true},
      {"no material", TechniqueId::lit_col, 1.0f, nullptr, false},
      {"lit, specular", TechniqueId::lit_col, 1.0f, &shiny, false},
      {"lit, no specular", TechniqueId::lit_col, 0.0f, &matte, true},
      {"unlit", TechniqueId::gradient_blend, 1.0f, &matte, false},
  };
  // Renders one item into fresh lists after setting the camera ratio, and returns the effect named
  // by the first token. It returns null if rendering fails or emits nothing.
  auto effect_of = [&](const Case& c) -> const hal::Effect* {
    TokenList tokens;
    UniformBlockList blocks;
    PassContext context = context_into(&tokens, blocks);
    camera().m_perspective_ratio = c.blend;
    DrawItem item;
    item.m_material = c.material;
    if (!technique(c.technique).render(item, context) || tokens.empty()) return nullptr;
    return boost::get<EffectToken>(tokens[0]).m_effect;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const hal::Effect* full = technique(c.technique).get_techniques()[0].m_effect.get();
    const hal::Effect* used = effect_of(c);
    ASSERT_NE(used, nullptr);
    EXPECT_TRUE(used->is_usable());
    // Narrowed means the item drew with an effect other than the technique's registered full one.
    EXPECT_EQ(used != full, c.narrowed);
    // Rendering the same case again returns the same pointer, so a narrowed program is built once
    // and reused.
    EXPECT_EQ(effect_of(c), used);
  }
  // set_narrowing is static, so it affects every technique. It is turned back on at 244 so that
  // later tests run with narrowing enabled.
  HAppearance::set_narrowing(false);
  EXPECT_EQ(effect_of(cases[1]), technique(cases[1].technique).get_techniques()[0].m_effect.get());
  HAppearance::set_narrowing(true);
}

TEST_F(GlTechniquesTest, MissingStreamsAndShadowMapsAreReported) {
  ASSERT_TRUE(register_techniques(&pipeline(), renderer()));
  TokenList tokens;
  UniformBlockList blocks;
  // A null token list makes render return false and print an error to stderr.
  PassContext context = context_into(nullptr, blocks);
  DrawItem item;

  // stderr is captured so that the exact error text can be searched for.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(technique(TechniqueId::lit_col).render(item, context));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Error : no stream in context"),
            std::string::npos);

  // A two-map technique where no map is given still draws, and says so.
  context.m_tokens = &tokens;
  testing::internal::CaptureStderr();
  // The two-map variant with no shadow map in the context still returns true, and it prints one
  // null notice for each missing map.
  EXPECT_TRUE(
      technique(with_shadows(TechniqueId::lit_col, ShadowVariant::two_maps)).render(item, context));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("GLOBAL TEXTURE 1 NULL"), std::string::npos);
  EXPECT_NE(said.find("GLOBAL TEXTURE 2 NULL"), std::string::npos);
}

// A one-metre square on the ground, straight below the plan camera.
class TechniqueDrawTest : public GlTechniquesTest {
 protected:
  void SetUp() override {
    GlTechniquesTest::SetUp();
    // If the base fixture already failed fatally, setup stops here, so nothing is registered or
    // built on a broken fixture.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(register_techniques(&pipeline(), renderer()));
    // The ring repeats its first corner at the end, closing the outline.
    const std::vector<glm::vec2> ring = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const glm::mat4 identity(1.0f);
    m_square = build_polygon_mesh(renderer(), &ring, &identity, 1);
    // Double-sided, so the square draws whichever way its winding faces the camera.
    m_material.set_double_sided(true);
  }
  void TearDown() override {
    // The mesh and the material's textures were made with the fixture's renderer, so they are
    // dropped before the base teardown runs.
    m_square.reset();
    m_material = Material();
    GlTechniquesTest::TearDown();
  }

  const std::uint8_t* draw_square(TechniqueId id) {
    // On each build the node adds one draw item with the square's mesh, the fixture's material,
    // and the chosen technique's appearance. The id is captured by value.
    enginetest::ScriptedNode node("square", scene::k_flag_visual,
                                  [this, id](auto&, Pipeline& pipe) {
                                    DrawItem* item = pipe.add_draw_item();
                                    enginetest::draw_mesh(*item, *m_square);
                                    item->m_material = &m_material;
                                    item->m_appearance = technique_appearance(pipe, id);
                                  });
    return draw(node, 16);
  }

  std::unique_ptr<Mesh> m_square;
  Material m_material;
};

TEST_F(TechniqueDrawTest, BlendingShowsTheSecondTextureFlatInPlanAndTheFirstLitIn3D) {
  m_material.set_texture(0, solid(255, 0, 0));
  m_material.set_texture(1, solid(0, 0, 255));
  look_down(1.0f);
  const std::uint8_t* pixels = draw_square(TechniqueId::lit_tex0_tex1_blend);
  // In the plan look, the centre pixel (8, 8) of the 16-pixel frame shows the second texture's
  // blue.
  EXPECT_TRUE(pixelNear(pixels, 16, 8, 8, {0, 0, 255, 255}, 2));

  // The same camera, with the 3D look: the first texture, lit from above at
  // the sun's angle (ambient 0.55, then 45 degrees).
  camera().m_perspective_ratio = 1.0f;
  pixels = draw_square(TechniqueId::lit_tex0_tex1_blend);
  // 0.55 + 0.45 × 0.70710678 ≈ 0.8682, and × 255 ≈ 221.4. Adding 0.5 and truncating gives 221.
  const int lit = static_cast<int>(255 * (0.55f + 0.45f * 0.70710678f) + 0.5f);
  EXPECT_TRUE(pixelNear(pixels, 16, 8, 8, {lit, 0, 0, 255}, 3));
}

TEST_F(TechniqueDrawTest, SecondDiffuseColourTintsThePlanLook) {
  m_material.set_texture(0, solid(255, 255, 255));
  m_material.set_diffuse_colour1({0.5f, 1.0f, 0.0f, 0.5f});
  look_down(1.0f);
  const std::uint8_t* pixels = draw_square(TechniqueId::lit_col_tex0_blend);
  // The expected colour mixes the white texture toward the colour by its alpha 0.5. Red is 0.5 +
  // 0.5 × 0.5 = 0.75 (191), green stays 1 (255), and blue is 0.5 (128 after rounding).
  EXPECT_TRUE(pixelNear(pixels, 16, 8, 8, {191, 255, 128, 255}, 3));
}

TEST_F(TechniqueDrawTest, SecondLayerAnnotationsDrawInFrontOfNearerGeometry) {
  // Two quads at heights 0 and 0.5 under a plan camera: the lower one of the
  // second layer (w = 0) still covers the higher one.
  static const hal::AttributeDesc layout[] = {{0, 4, hal::k_attribute_float},
                                              {2, 4, hal::k_attribute_float}};
  // Each quad has four corners in triangle-strip order, and each vertex is eight floats: x,
  // height, z, w, then RGBA. This matches the two four-float attributes at locations 0 and 2.
  auto quad = [](float y, float w, glm::vec4 c) {
    std::vector<float> v;
    for (glm::vec2 p : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(-1, 1), glm::vec2(1, 1)}) {
      v.insert(v.end(), {p.x, y, p.y, w, c.r, c.g, c.b, c.a});
    }
    return v;
  };
  // The red quad sits higher with w = 1. The green quad at height 0 with w = 0 follows it, giving
  // eight vertices in one buffer.
  std::vector<float> vertices = quad(0.5f, 1.0f, {1, 0, 0, 1});
  const std::vector<float> second = quad(0.0f, 0.0f, {0, 1, 0, 1});
  vertices.insert(vertices.end(), second.begin(), second.end());
  auto buffer =
      renderer()->create_vertex_buffer(8, {2, layout}, hal::k_usage_static, vertices.data());
  Material opaque;
  opaque.set_double_sided(true);
  enginetest::ScriptedNode node("annotations", scene::k_flag_visual, [&](auto&, Pipeline& pipe) {
    for (int first : {0, 4}) {
      DrawItem* item = pipe.add_draw_item();
      item->m_vertex_buffer = buffer.get();
      item->m_primitive = hal::k_primitive_triangle_strip;
      item->m_first_vertex = static_cast<std::uint16_t>(first);
      item->m_count = 4;
      // The order follows the first vertex, so the green quad (4) is ordered after the red one
      // (0).
      item->m_order = static_cast<std::uint16_t>(first);
      item->m_material = &opaque;
      item->m_appearance = technique_appearance(pipe, TechniqueId::annotation_colour_blend);
    }
  });
  look_down(2.0f);
  const std::uint8_t* pixels = draw(node, 16);
  // A green centre shows that the lower second-layer quad covers the higher red one.
  EXPECT_TRUE(pixelNear(pixels, 16, 8, 8, {0, 255, 0, 255}, 1));
  // The vertex buffer is destroyed through the renderer once the frame has been read.
  renderer()->destroy_vertex_buffer(*buffer);
}

}  // namespace
