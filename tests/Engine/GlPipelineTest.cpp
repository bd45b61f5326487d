// The pipeline sorts what nodes submit, has each appearance record into every
// enabled pass and replays the passes into their targets.
#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <cstring>
#include <set>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Engine/pipeline/Camera.h"
#include "GlPipelineFixture.h"

namespace {

using namespace vistra;
using namespace vistra::pipeline;
using testsupport::pixelNear;

// Writes a marker token per pass and remembers the contexts it was given.
class RecordingAppearance : public Appearance {
 public:
  explicit RecordingAppearance(const char* name) : Appearance(name) {}
  // Each call records the context and writes one debug token, then accepts the item unless it
  // refuses contexts that have a camera but no shadow map.
  bool render(DrawItem&, PassContext& context) override {
    // Copied by value, so the checks see each pass's context as the pipeline gave it.
    m_contexts.push_back(context);
    append_debug(*context.m_tokens);
    return !(m_refuse_shadow && context.m_camera && context.m_shadow_map == nullptr);
  }
  std::vector<PassContext> m_contexts;
  bool m_refuse_shadow = false;  // refuse contexts without shadow map (the shadow passes)
};

class PipelineTest : public enginetest::PipelineGlTest {
 protected:
  // Builds the device, renderer and pipeline on the headless drawable, with a camera at (0, 0, 3)
  // looking at the origin as the main camera.
  void SetUp() override {
    PipelineGlTest::SetUp();
    // Nothing is built when the context failed; the fatal failure already ends the test.
    if (HasFatalFailure()) return;
    m_device = std::make_unique<hal::gles2::GLES2Device>(context().drawable());
    m_renderer = std::make_unique<hal::Renderer>(m_device.get());
    m_pipeline = std::make_unique<Pipeline>(m_renderer.get(), enginetest::k_small_sizes);
    m_camera.set_position({0, 0, 3});
    m_camera.look_at({0, 0, 0});
    m_pipeline->set_camera(&m_camera);
  }

  // Released in the reverse order of making, the pipeline before the renderer it uses and the
  // renderer before its device, before the base class checks for GL errors.
  void TearDown() override {
    m_pipeline.reset();
    m_renderer.reset();
    m_device.reset();
    PipelineGlTest::TearDown();
  }

  // Adds an item to the pipeline's list and returns it for further changes; without an index
  // buffer it is a plain three-vertex draw in layer 1, order 0.
  DrawItem& submit(Appearance* appearance, hal::VertexBuffer* buffer, std::uint16_t layer = 1,
                   std::uint16_t order = 0, Material* material = nullptr) {
    DrawItem& item = *m_pipeline->add_draw_item();
    item.m_appearance = appearance;
    item.m_vertex_buffer = buffer;
    item.m_layer = layer;
    item.m_order = order;
    item.m_material = material;
    item.m_count = 3;
    return item;
  }

  // The vertex buffers of the list's geometry, in order.
  static std::vector<const hal::VertexBuffer*> drawn(const TokenList& tokens) {
    // Only vertex tokens are kept, so the result gives the order in which items' geometry was
    // recorded.
    std::vector<const hal::VertexBuffer*> out;
    for (const TokenVariant& token : tokens) {
      if (const auto* vertex = boost::get<VertexToken>(&token)) out.push_back(vertex->m_vertex_buffer);
    }
    return out;
  }

  static std::vector<int> types(const TokenList& tokens) {
    std::vector<int> out;
    for (const TokenVariant& token : tokens) out.push_back(token_base(token).get_type());
    return out;
  }

  // Tests clear a pass's tokens by hand after a build they do not execute; while tokens are
  // pending, a later build waits.
  TokenList& tokens(int pass) { return m_pipeline->get_pass(pass)->get_tokens(); }

  // The shadow map's value under its centre, drawn through the debug overlay.
  int shadow_map_centre() {
    auto target = m_renderer->create_colour_render_target(32, 32, 0, false);
    m_renderer->bind_render_target(target.get());
    m_renderer->set_colour_mask(true, true, true, true);
    m_renderer->clear(ClearState{}, 3);
    // Depth test off and double-sided, so the overlay quad draws whatever the depth and winding;
    // both are set back before returning.
    m_renderer->set_depth_test(false);
    m_renderer->set_double_sided(true);
    const ShadowMapOverlay& overlay = *m_pipeline->get_shadow_map_overlay();
    m_renderer->use_effect(*overlay.get_effect());
    auto block = m_renderer->create_uniform_block(*overlay.get_effect());
    const std::int32_t unit = 0;
    block->set_value(uniforms::k_global_texture, unit);
    m_device->upload_uniforms(*block);
    // The shadow depth texture goes on unit 0, the unit k_global_texture names.
    m_renderer->bind_texture(*m_pipeline->get_shadow_target()->m_texture, 0);
    m_renderer->bind_vertex_buffer(*overlay.get_quad());
    m_renderer->draw_arrays(hal::k_primitive_triangle_strip, 4, 0);
    const std::uint8_t* pixels = m_renderer->read_render_target(*target, false);
    // The quad spans clip x 0.2..1 and y -1..-0.2: its centre is at (0.6, -0.6).
    const int value = testsupport::pixelAt(pixels, 32, 25, 6).r;
    m_renderer->set_depth_test(true);
    m_renderer->set_double_sided(false);
    m_renderer->bind_render_target(nullptr);
    m_renderer->destroy_render_target(*target);
    return value;
  }

  std::unique_ptr<hal::gles2::GLES2Device> m_device;
  std::unique_ptr<hal::Renderer> m_renderer;
  std::unique_ptr<Pipeline> m_pipeline;
  Camera m_camera;
  hal::VertexBuffer m_buffers[5];  // identities only: never drawn
};

TEST_F(PipelineTest, PassesTargetsAndCamerasAsConstructed) {
  const char* names[] = {"Main Pass", "Solid Preview Pass 3D", "Solid Preview Pass 2D", "Preview Template", "Shadow",
                         "Shadow2"};
  struct Expected {
    std::uint8_t colour[4];
    int flags;
    bool write;
    hal::RenderTarget* target;
    bool read_back;
    bool shadow_map;
  };
  Pipeline& p = *m_pipeline;
  // One row per pass in pass order: clear colour, clear flags, colour write, target, read back,
  // shadow map; a null target is the default framebuffer.
  const Expected expected[] = {
      {{0, 0, 0, 255}, 3, true, nullptr, false, true},
      {{255, 0, 255, 255}, 3, true, p.get_preview_3d_target(), true, true},
      {{255, 0, 255, 255}, 3, true, p.get_preview_2d_target(), true, true},
      {{0, 0, 0, 0}, 3, true, p.get_template_target(), true, true},
      {{255, 0, 255, 255}, 2, false, p.get_shadow_target(), false, false},
      {{255, 0, 255, 255}, 2, true, nullptr, false, false},
  };
  for (int i = 0; i < k_pass_count; ++i) {
    SCOPED_TRACE(names[i]);
    const Pass& pass = *p.get_pass(i);
    EXPECT_STREQ(pass.get_name(), names[i]);
    // Only the main pass is enabled after construction.
    EXPECT_EQ(pass.is_enabled(), i == 0);
    EXPECT_EQ(pass.get_clear().m_flags, expected[i].flags);
    EXPECT_EQ(pass.get_clear().m_colour_write != 0, expected[i].write);
    // Bit 1 of the flags marks a colour clear; the shadow passes (flags 2) have no clear colour to
    // compare.
    if (expected[i].flags & 1) {
      EXPECT_TRUE(std::equal(expected[i].colour, expected[i].colour + 4, pass.get_clear().m_colour));
    }
    EXPECT_EQ(pass.get_target(), expected[i].target);
    EXPECT_EQ(pass.get_read_back(), expected[i].read_back);
    EXPECT_EQ(pass.get_shadow_map(), expected[i].shadow_map ? p.get_shadow_target()->m_texture.get() : nullptr);
    EXPECT_EQ(pass.get_shadow_map2(), nullptr);
  }
  // From k_small_sizes {32, 24, 28, 20, 64}: the 2D preview is 32 wide and the template 20 high.
  EXPECT_EQ(p.get_preview_2d_target()->m_width, 32u);
  EXPECT_EQ(p.get_template_target()->m_height, 20u);
  EXPECT_TRUE(p.get_preview_3d_target()->m_multisampled);
  EXPECT_EQ(p.get_shadow_target()->m_texture->m_format, hal::k_format_depth);
  EXPECT_TRUE(p.get_shadow_target()->m_complete);

  // The light looks at the origin from (0.5, 0.5, 0.5) through a 20 m box.
  const Camera& light = *p.get_shadow_camera();
  EXPECT_EQ(light.get_projection_type(), Camera::k_orthographic);
  // The light looks at the origin, so the origin maps to the centre of its clip space.
  const glm::vec4 origin = light.get_view_projection_matrix() * glm::vec4(0, 0, 0, 1);
  EXPECT_NEAR(origin.x, 0.0f, 1e-5f);
  EXPECT_NEAR(origin.y, 0.0f, 1e-5f);
  // A point 10 units along the light's view x lands on clip x = 1: the box reaches 10 either side,
  // 20 in all.
  const glm::vec4 edge = light.get_view_projection_matrix() * glm::vec4(light.rotate_by_view({10, 0, 0}), 1);
  EXPECT_NEAR(edge.x, 1.0f, 1e-4f);
}

TEST_F(PipelineTest, StockAppearancesAreRegisteredAndTheirShadersBuild) {
  struct Stock {
    int id;
    const char* name;
  };
  const Stock stock[] = {{0, "Depth"},        {1, "Normal"},         {2, "TexCoord"},  {5, "ConstColour"},
                         {6, "VertexColour"}, {7, "TexVertexColour"}, {39, "ShadowCast"}};
  TokenList list;
  UniformBlockList blocks;
  // A bare context with camera, token list and blocks, but no shadow map, enough for each stock
  // appearance to build its program.
  PassContext context;
  context.m_camera = &m_camera;
  context.m_tokens = &list;
  context.m_uniform_blocks = &blocks;
  for (const Stock& s : stock) {
    SCOPED_TRACE(s.name);
    Appearance* appearance = m_pipeline->get_appearances().get_appearance(s.id);
    ASSERT_NE(appearance, nullptr);
    EXPECT_STREQ(appearance->get_name(), s.name);
    DrawItem item;
    // True only when the program compiled and linked.
    EXPECT_TRUE(appearance->render(item, context));
  }
}

// Appearances and materials are made here in the reverse order of their
// addresses: the sort follows the making, which is the same from run to run,
// where addresses are not. Sorted by address, blended items that overlap (an
// opening's cover over the wall's outline) came out in an order that changed
// with the allocator.
TEST_F(PipelineTest, ItemsAreSortedByLayerOrderThenAppearanceAndMaterialInTheOrderTheyWereMade) {
  std::optional<RecordingAppearance> appearances[2];
  appearances[1].emplace("made first");
  appearances[0].emplace("made second");
  std::optional<Material> materials[2];
  materials[1].emplace();
  materials[0].emplace();
  Appearance* first_appearance = &*appearances[1];
  Appearance* second_appearance = &*appearances[0];
  Material* first_material = &*materials[1];
  Material* second_material = &*materials[0];

  // Expected order 4, 3, 2, 1, 0: layer 1 before 10, then order 0 before 5, then the appearance
  // made first, then the material made first.
  submit(first_appearance, &m_buffers[0], 10, 0);                          // a later layer
  submit(first_appearance, &m_buffers[1], 1, 5);                           // later order
  submit(second_appearance, &m_buffers[2], 1, 0, first_material);          // appearance made later
  submit(first_appearance, &m_buffers[3], 1, 0, second_material);          // material made later
  submit(first_appearance, &m_buffers[4], 1, 0, first_material);
  m_pipeline->build();
  EXPECT_EQ(drawn(tokens(k_pass_main)), (std::vector<const hal::VertexBuffer*>{
                                            &m_buffers[4], &m_buffers[3], &m_buffers[2], &m_buffers[1],
                                            &m_buffers[0]}));
  // A build consumes the submitted items.
  EXPECT_EQ(m_pipeline->get_draw_item_count(), 0u);
  // Cleared by hand because nothing is executed; pending tokens would hold back the next build.
  tokens(k_pass_main).clear();

  // Items the sort leaves equal are drawn in the order they came; a copied
  // material is one made later.
  Material copy = *first_material;
  // Both materials blend, so only the making order tells them apart: the copy was made last and
  // goes last, while buffers 1 and 0 keep their submission order.
  copy.set_blend(true);
  first_material->set_blend(true);
  submit(first_appearance, &m_buffers[2], 1, 0, &copy);
  submit(first_appearance, &m_buffers[1], 1, 0, first_material);
  submit(first_appearance, &m_buffers[0], 1, 0, first_material);
  m_pipeline->build();
  EXPECT_EQ(drawn(tokens(k_pass_main)),
            (std::vector<const hal::VertexBuffer*>{&m_buffers[1], &m_buffers[0], &m_buffers[2]}));
  tokens(k_pass_main).clear();
}

// Two items the sort puts next to each other that draw in the same state,
// the second's range right after the first's, are one draw of both; any
// difference keeps them two.
TEST_F(PipelineTest, ItemsThatContinueEachOtherInTheSameStateBecomeOneDraw) {
  struct Case {
    const char* name;
    std::function<void(DrawItem&, Material&)> change;  // of the second item
    bool joined;
  };
  const std::vector<Case> cases = {
      {"same state, range after", [](DrawItem&, Material&) {}, true},
      {"a gap between the ranges", [](DrawItem& item, Material&) { item.m_first_index = 7; }, false},
      {"placed elsewhere",
       [](DrawItem& item, Material&) { item.m_world = glm::translate(glm::mat4(1.0f), glm::vec3(1, 0, 0)); }, false},
      {"another colour", [](DrawItem&, Material& m) { m.set_diffuse_colour({1, 0, 0, 1}); }, false},
      {"a strip", [](DrawItem& item, Material&) { item.m_primitive = hal::k_primitive_triangle_strip; }, false},
      {"another buffer", [](DrawItem& item, Material&) { item.m_vertex_buffer = nullptr; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingAppearance appearance("a");
    hal::IndexBuffer indices;
    // Equal materials, two objects (two parts of one model).
    Material first_look, second_look;
    // High is submitted first but holds the later range (6..12), low second with 0..6; every case
    // expects the first draw to start at index 0.
    Material* low = std::min(&first_look, &second_look, std::less<Material*>());
    Material* high = low == &first_look ? &second_look : &first_look;
    for (Material* material : {high, low}) {
      DrawItem& item = submit(&appearance, &m_buffers[0], 1, 0, material);
      item.m_index_buffer = &indices;
      item.m_index_type = hal::k_index_16;
      item.m_count = 6;
      item.m_first_index = material == low ? 0 : 6;
      if (material == high) {
        c.change(item, *high);
        // The buffer case clears the buffer, and a second buffer takes its place so the item still
        // draws.
        if (!item.m_vertex_buffer) item.m_vertex_buffer = &m_buffers[1];
      }
    }
    m_pipeline->build();
    std::vector<std::pair<int, int>> draws;
    for (const TokenVariant& token : tokens(k_pass_main)) {
      // Plain and indexed draws both count, so a strip that becomes a plain draw is still seen.
      if (const auto* draw = boost::get<DrawIndexedToken>(&token)) draws.emplace_back(draw->m_first, draw->m_count);
      if (const auto* draw = boost::get<DrawToken>(&token)) draws.emplace_back(draw->m_first, draw->m_count);
    }
    ASSERT_EQ(draws.size(), c.joined ? 1u : 2u);
    // Joined, the two ranges of 6 become one draw of 12 from index 0.
    EXPECT_EQ(draws.front(), std::make_pair(0, c.joined ? 12 : 6));
    EXPECT_EQ(m_pipeline->get_built_item_count(), c.joined ? 1u : 2u);
    // A joined pair is rendered by its appearance only once.
    EXPECT_EQ(appearance.m_contexts.size(), c.joined ? 1u : 2u);
    tokens(k_pass_main).clear();
  }
}

TEST_F(PipelineTest, EachEnabledPassGetsStateThenGeometryTokensWithItsOwnContext) {
  RecordingAppearance appearance("a");
  DrawItem& indexed = submit(&appearance, &m_buffers[0]);
  hal::IndexBuffer indices;
  indexed.m_index_buffer = &indices;
  indexed.m_index_type = hal::k_index_16;
  indexed.m_count = 12;
  indexed.m_first_index = 6;
  // Layer 2 puts this item after the indexed one; the main pass is already enabled, so enabling
  // the shadow pass gives two passes.
  DrawItem& plain = submit(&appearance, &m_buffers[1], 2);
  plain.m_primitive = hal::k_primitive_line_strip;
  plain.m_count = 4;
  plain.m_first_vertex = 7;
  m_pipeline->enable_pass(k_pass_shadow);
  m_pipeline->build();

  // Per item: the appearance's debug token, the vertex buffer, then either the index buffer and an
  // indexed draw or a plain draw.
  const std::vector<int> expected{k_token_debug, k_token_vertex, k_token_index, k_token_draw_indexed,
                                  k_token_debug, k_token_vertex, k_token_draw};
  EXPECT_EQ(types(tokens(k_pass_main)), expected);
  EXPECT_EQ(types(tokens(k_pass_shadow)), expected);
  // The fourth token is the indexed item's draw; the seventh is the plain item's.
  const auto& draw_indexed = boost::get<DrawIndexedToken>(tokens(k_pass_main)[3]);
  EXPECT_EQ(draw_indexed.m_index_type, hal::k_index_16);
  EXPECT_EQ(draw_indexed.m_primitive, hal::k_primitive_triangles);
  EXPECT_EQ(draw_indexed.m_count, 12);
  EXPECT_EQ(draw_indexed.m_first, 6);
  const auto& draw = boost::get<DrawToken>(tokens(k_pass_shadow)[6]);
  EXPECT_EQ(draw.m_primitive, hal::k_primitive_line_strip);
  EXPECT_EQ(draw.m_count, 4);
  EXPECT_EQ(draw.m_first, 7);

  // Contexts in pass order: the main one lit by the shadow map, the shadow
  // one seen from the light.
  ASSERT_EQ(appearance.m_contexts.size(), 4u);
  const PassContext& main = appearance.m_contexts[0];
  EXPECT_EQ(main.m_camera, &m_camera);
  EXPECT_EQ(main.m_shadow_map, m_pipeline->get_shadow_target()->m_texture.get());
  EXPECT_EQ(main.m_shadow_camera, m_pipeline->get_shadow_camera());
  EXPECT_EQ(main.m_shadow2_camera, m_pipeline->get_shadow2_camera());
  EXPECT_EQ(main.m_uniform_blocks, &m_pipeline->get_uniform_blocks());
  const PassContext& shadow = appearance.m_contexts[1];
  EXPECT_EQ(shadow.m_camera, m_pipeline->get_shadow_camera());
  EXPECT_EQ(shadow.m_tokens, &tokens(k_pass_shadow));
  EXPECT_EQ(shadow.m_shadow_map, nullptr);
  EXPECT_EQ(shadow.m_shadow_camera, nullptr);

  m_pipeline->disable_all_passes();
  m_pipeline->execute();  // nothing enabled: the recorded tokens are dropped, not kept for later
  EXPECT_TRUE(tokens(k_pass_main).empty());
  EXPECT_TRUE(tokens(k_pass_shadow).empty());
}

TEST_F(PipelineTest, RefusedItemsAndItemsWithoutAppearanceLoseTheirGeometryEverywhere) {
  RecordingAppearance picky("picky");
  picky.m_refuse_shadow = true;
  // Refused only in the shadow pass, yet the checks below find its geometry gone from the main
  // pass too.
  submit(&picky, &m_buffers[0]);
  submit(nullptr, &m_buffers[1]);  // would draw with whatever program was bound last
  m_pipeline->enable_pass(k_pass_shadow);
  m_pipeline->build();
  // The state the appearance wrote stays; the geometry of neither item is there.
  EXPECT_EQ(types(tokens(k_pass_main)), std::vector<int>{k_token_debug});
  EXPECT_EQ(types(tokens(k_pass_shadow)), std::vector<int>{k_token_debug});
  tokens(k_pass_main).clear();
  tokens(k_pass_shadow).clear();
}

TEST_F(PipelineTest, ABuildWithoutEnabledPassesWritesNothingAndEmptiesTheItems) {
  RecordingAppearance appearance("a");
  submit(&appearance, &m_buffers[0]);
  m_pipeline->disable_all_passes();
  // With no pass enabled the appearance is never called, and the items are still emptied.
  m_pipeline->build();
  EXPECT_TRUE(appearance.m_contexts.empty());
  EXPECT_EQ(m_pipeline->get_draw_item_count(), 0u);
  for (int i = 0; i < k_pass_count; ++i) EXPECT_TRUE(tokens(i).empty());
}

TEST_F(PipelineTest, ABuildWhileTokensArePendingWaitsForTheirExecute) {
  RecordingAppearance appearance("a");
  submit(&appearance, &m_buffers[0]);
  m_pipeline->disable_all_passes();
  m_pipeline->enable_pass(k_pass_shadow);
  // Only the shadow pass runs, and its tokens stay pending because nothing is executed.
  m_pipeline->build();
  submit(&appearance, &m_buffers[1]);
  m_pipeline->build();  // would free blocks the shadow tokens still point at
  EXPECT_EQ(drawn(tokens(k_pass_shadow)), std::vector<const hal::VertexBuffer*>{&m_buffers[0]});
  // The second item is kept for the build after the tokens are gone.
  EXPECT_EQ(m_pipeline->get_draw_item_count(), 1u);
  tokens(k_pass_shadow).clear();
  // With the shadow tokens cleared, this build records the kept item.
  m_pipeline->build();
  EXPECT_EQ(drawn(tokens(k_pass_shadow)), std::vector<const hal::VertexBuffer*>{&m_buffers[1]});
  tokens(k_pass_shadow).clear();
}

TEST_F(PipelineTest, AFramesUniformBlocksAreMadeInTheLastFramesAndHoldOnlyTheirOwnValues) {
  Appearance* colour = m_pipeline->get_appearances().get_appearance(5);  // ConstColour
  Appearance* textured = m_pipeline->get_appearances().get_appearance(7);  // TexVertexColour: other slots
  ASSERT_NE(colour, nullptr);
  ASSERT_NE(textured, nullptr);
  const auto world_at = [](float x) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, 0, 0)); };
  // Layer 2 keeps the second item after the first, so block 0 belongs to the ConstColour item and
  // block 1 to the other.
  const auto frame = [&](float x, Appearance* second) {
    submit(colour, &m_buffers[0]).m_world = world_at(x);
    submit(second, &m_buffers[1], 2).m_world = world_at(x + 1.0f);
    m_pipeline->build();
    std::vector<const UniformBlock*> blocks;
    for (const auto& block : m_pipeline->get_uniform_blocks()) blocks.push_back(block.get());
    return blocks;
  };
  const auto pvw = [&](const UniformBlock& block) {
    glm::mat4 m(0.0f);
    const UniformSlot* slot = block.find(uniforms::k_projection_view_world_matrix);
    // Reads the matrix straight from the block's bytes at the slot's offset; a block without the
    // slot yields the zero matrix.
    if (slot) std::memcpy(glm::value_ptr(m), block.get_data() + slot->m_offset, sizeof m);
    return m;
  };
  const std::vector<const UniformBlock*> first = frame(0.0f, colour);
  ASSERT_EQ(first.size(), 2u);
  // Executing drops the pending tokens, so the next frame's build is not held back.
  m_pipeline->execute();
  // The next frame's blocks are the same storage with its own values, and
  // a block taken for another program has that program's slots.
  const std::vector<const UniformBlock*> second = frame(5.0f, textured);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(std::set<const UniformBlock*>(first.begin(), first.end()),
            std::set<const UniformBlock*>(second.begin(), second.end()));
  const glm::mat4 view_projection = m_camera.get_view_projection_matrix();
  // Each block holds projection times view times that item's world, here translated by 5 and 6.
  EXPECT_EQ(pvw(*second[0]), view_projection * world_at(5.0f));
  EXPECT_EQ(pvw(*second[1]), view_projection * world_at(6.0f));
  ASSERT_NE(second[1]->get_effect(), second[0]->get_effect());
  // A fresh block for the same effect gives the slot count and size a reused block must have.
  const auto expected = m_renderer->create_uniform_block(*second[1]->get_effect());
  EXPECT_EQ(second[1]->get_slots().size(), expected->get_slots().size());
  EXPECT_EQ(second[1]->get_size(), expected->get_size());
  m_pipeline->execute();
}

TEST_F(PipelineTest, ThumbnailPassesNeedACameraAndTakeTheirTargetsAspect) {
  RecordingAppearance appearance("a");
  auto camera = std::make_shared<Camera>();
  auto template_camera = std::make_shared<Camera>();
  m_pipeline->set_preview_2d_camera(camera);
  m_pipeline->set_template_camera(template_camera);
  m_pipeline->disable_all_passes();
  // Passes 1, 2 and 3 are the 3D preview, 2D preview and template; the main pass stays off.
  for (int pass : {1, 2, 3}) m_pipeline->enable_pass(pass);
  submit(&appearance, &m_buffers[0]);
  m_pipeline->build();
  // No 3D camera: that pass only clears.
  ASSERT_EQ(appearance.m_contexts.size(), 2u);
  EXPECT_EQ(appearance.m_contexts[0].m_camera, camera.get());
  // Aspect from the 2D preview's 32 by 24 size; the template's is 28 by 20.
  EXPECT_FLOAT_EQ(camera->get_aspect(), 32.0f / 24.0f);
  EXPECT_NE(appearance.m_contexts[0].m_shadow_camera, nullptr);
  const PassContext& preview_template = appearance.m_contexts[1];
  EXPECT_EQ(preview_template.m_camera, template_camera.get());
  EXPECT_FLOAT_EQ(template_camera->get_aspect(), 28.0f / 20.0f);
  EXPECT_EQ(preview_template.m_shadow_map, m_pipeline->get_shadow_target()->m_texture.get());
  EXPECT_EQ(preview_template.m_shadow_camera, nullptr);
  EXPECT_TRUE(tokens(k_pass_preview_3d).empty());
  // Passes 2 and 3 recorded tokens and are cleared by hand, as nothing is executed.
  for (int pass : {2, 3}) tokens(pass).clear();
}

TEST_F(PipelineTest, OneShotPassesRunOnceAndLeaveTheirPixelsInTheTargetTexture) {
  auto camera = std::make_shared<Camera>();
  camera->set_position({0, 0, 3});
  camera->look_at({0, 0, 0});
  m_pipeline->set_preview_2d_camera(camera);
  Material red;
  red.set_diffuse_colour({1, 0, 0, 1});
  auto cube = enginetest::make_cube(*m_renderer);
  DrawItem& item = *m_pipeline->add_draw_item();
  enginetest::draw_mesh(item, *cube);
  item.m_appearance = m_pipeline->get_appearances().get_appearance(k_appearance_const_colour);
  item.m_material = &red;

  hal::Texture2D& texture_2d = *m_pipeline->get_preview_2d_target()->m_texture;
  hal::Texture2D& texture_3d = *m_pipeline->get_preview_3d_target()->m_texture;
  // A target texture has no pixels until a pass reading it back has run.
  EXPECT_EQ(m_renderer->texture_pixels(texture_2d), nullptr);
  m_pipeline->disable_all_passes();
  for (int pass : {1, 2, 3}) m_pipeline->enable_pass(pass);
  m_pipeline->build();
  m_pipeline->execute();

  const std::uint8_t* pixels = m_renderer->texture_pixels(texture_2d);
  // The cube is red at the centre (16, 12) of the 32 by 24 target, while the corner keeps the
  // pass's magenta clear.
  EXPECT_TRUE(pixelNear(pixels, 32, 16, 12, {255, 0, 0, 255}));
  EXPECT_TRUE(pixelNear(pixels, 32, 1, 1, {255, 0, 255, 255}));
  // No 3D camera: cleared only; the template clears to transparent black.
  EXPECT_TRUE(pixelNear(m_renderer->texture_pixels(texture_3d), 32, 16, 12, {255, 0, 255, 255}));
  EXPECT_TRUE(pixelNear(m_renderer->texture_pixels(*m_pipeline->get_template_target()->m_texture), 28, 14, 10,
                        {0, 0, 0, 0}));
  // Each one-shot pass turns itself off after its run; only the main pass stays on.
  for (int pass = 0; pass < k_pass_count; ++pass) EXPECT_EQ(m_pipeline->get_pass(pass)->is_enabled(), pass == 0);
  m_pipeline->build();
  m_pipeline->execute();
  EXPECT_FALSE(m_pipeline->get_preview_2d_pass()->is_enabled());
}

TEST_F(PipelineTest, TheShadowMapStartsAtFarDepthAndTheShadowPassWritesCasters) {
  // Before any shadow pass the map reads 255, far depth, at its centre.
  EXPECT_EQ(shadow_map_centre(), 255);
  auto cube = enginetest::make_cube(*m_renderer);
  Material material;
  DrawItem& item = *m_pipeline->add_draw_item();
  enginetest::draw_mesh(item, *cube);
  item.m_appearance = m_pipeline->get_appearances().get_appearance(k_appearance_shadow_cast);
  item.m_material = &material;
  m_pipeline->disable_all_passes();
  m_pipeline->enable_pass(k_pass_shadow);
  m_pipeline->build();
  m_pipeline->execute();
  const int depth = shadow_map_centre();
  // The cube lies nearer than the far plane, so its depth falls between the cleared value and
  // zero.
  EXPECT_GT(depth, 100);
  EXPECT_LT(depth, 200);
}

}  // namespace

// A still scene under a still light keeps the map it has; a caster that
// moves, a light that turns or a material that changes its faces draws it
// again.
TEST_F(PipelineTest, TheShadowMapIsDrawnAgainOnlyWhenItWouldChange) {
  auto cube = enginetest::make_cube(*m_renderer);
  Material material;
  glm::mat4 world(1.0f);
  // Each frame submits the same caster and runs the shadow and main passes; the shadow tokens are
  // replayed and emptied, and the returned count adds up the shadow map draws so far.
  auto frame = [&] {
    DrawItem& item = *m_pipeline->add_draw_item();
    enginetest::draw_mesh(item, *cube);
    item.m_appearance = m_pipeline->get_appearances().get_appearance(k_appearance_shadow_cast);
    item.m_material = &material;
    item.m_world = world;
    m_pipeline->disable_all_passes();
    m_pipeline->enable_pass(k_pass_shadow);
    m_pipeline->enable_pass(k_pass_main);
    m_pipeline->build();
    m_pipeline->execute();
    EXPECT_TRUE(tokens(k_pass_shadow).empty());
    return m_pipeline->get_shadow_map_draws();
  };
  // The first frame draws the map; an identical second frame keeps it.
  EXPECT_EQ(frame(), 1u);
  EXPECT_EQ(frame(), 1u);
  const int depth = shadow_map_centre();
  EXPECT_LT(depth, 200);  // what the first frame drew is still there

  world = glm::translate(world, glm::vec3(0.5f));  // towards the light
  // Moving the caster draws the map again, and the centre depth changes.
  EXPECT_EQ(frame(), 2u);
  EXPECT_NE(shadow_map_centre(), depth);
  EXPECT_EQ(frame(), 2u);
  // A new ortho box changes the light's projection, which draws the map again.
  m_pipeline->get_shadow_camera()->set_ortho_box(-8, 8, -8, 8, -8, 8);
  EXPECT_EQ(frame(), 3u);
  // Flipping front-face culling changes which faces cast, so the map is drawn once more and then
  // kept.
  material.set_cull_front(!material.get_cull_front());
  EXPECT_EQ(frame(), 4u);
  EXPECT_EQ(frame(), 4u);
}
