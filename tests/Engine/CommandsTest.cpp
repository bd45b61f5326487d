// Tokens, uniform blocks and passes: the records appearances write and the
// pipeline replays.
#include <gtest/gtest.h>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstring>

#include "Engine/hal/Records.h"
#include "Engine/pipeline/Pass.h"
#include "Engine/pipeline/Token.h"
#include "Engine/pipeline/UniformBlock.h"

namespace {

using namespace vistra::pipeline;

// Slots are packed in the order added, with no padding. A mat4 takes 64 bytes, vec3 12, int 4, the
// none type 0, vec4 16 and float 4, so the offsets run 0, 64, 76, 80, 80, 96 and the size is 96 +
// 4 = 100.
TEST(UniformBlock, LaysSlotsOutInOrderWithTheirTypeSizes) {
  UniformBlock block(nullptr);
  block.add_slot("uProjectionViewWorldMatrix", k_uniform_mat4, 3);
  block.add_slot("uViewPosition", k_uniform_vec3, 7);
  // A location of 300 is stored unchanged in m_location, as checked below.
  block.add_slot("uDiffuseMap", k_uniform_int, 300);  // beyond 8 bits
  block.add_slot("uFlag", k_uniform_none, 9);
  block.add_slot("uDiffuseColour", k_uniform_vec4, 10);
  block.add_slot("uShininess", k_uniform_float, 11);
  block.layout();

  const auto& slots = block.get_slots();
  ASSERT_EQ(slots.size(), 6u);
  EXPECT_EQ(slots[0].m_offset, 0u);
  EXPECT_EQ(slots[1].m_offset, 64u);
  EXPECT_EQ(slots[2].m_offset, 76u);
  EXPECT_EQ(slots[3].m_offset, 80u);  // type 0 takes no bytes
  EXPECT_EQ(slots[4].m_offset, 80u);
  EXPECT_EQ(slots[5].m_offset, 96u);
  EXPECT_EQ(block.get_size(), 100u);
  EXPECT_EQ(slots[2].m_location, 300);
  // After layout every byte of the data is zero, so a uniform never set uploads as zeros.
  for (std::uint32_t i = 0; i < block.get_size(); ++i) EXPECT_EQ(block.get_data()[i], 0) << i;
}

// With no alignment, the vec3 at 64 ends at 76 and the int brings the total to 80 rather than to a
// padded size.
TEST(UniformBlock, TheCaseOfMat4Vec3IntIsEightyBytes) {
  UniformBlock block(nullptr);
  block.add_slot("a", k_uniform_mat4, 0);
  block.add_slot("b", k_uniform_vec3, 1);
  block.add_slot("c", k_uniform_int, 2);
  block.layout();
  EXPECT_EQ(block.get_slots()[1].m_offset, 64u);
  EXPECT_EQ(block.get_slots()[2].m_offset, 76u);
  EXPECT_EQ(block.get_size(), 80u);
}

// An empty layout, and a copy of it, still give a non-null data pointer, so get_data can be read
// without first checking the size.
TEST(UniformBlock, WithoutUniformsHasSizeZeroAndAValidDataPointer) {
  UniformBlock block(nullptr);
  block.layout();
  EXPECT_EQ(block.get_size(), 0u);
  EXPECT_NE(block.get_data(), nullptr);
  UniformBlock copy(block);
  EXPECT_NE(copy.get_data(), nullptr);
}

// set copies exactly uniform_size of the slot's type from the source. Of the four floats, only the
// first three land in the vec3 at offset 0, and an unknown hash is ignored.
TEST(UniformBlock, SetWritesExactlyTheSlotSizeAndSkipsMissingNames) {
  UniformBlock block(nullptr);
  block.add_slot("uViewPosition", k_uniform_vec3, 0);
  block.add_slot("uShininess", k_uniform_float, 1);
  block.layout();
  const float four[4] = {1.0f, 2.0f, 3.0f, 99.0f};
  block.set(uniforms::k_view_position, four);
  block.set(hash_uniform_name("uMissing"), four);  // nothing happens
  float read[4] = {};
  std::memcpy(read, block.get_data(), 16);
  EXPECT_EQ(read[0], 1.0f);
  EXPECT_EQ(read[2], 3.0f);
  EXPECT_EQ(read[3], 0.0f);  // the float after the vec3 is untouched

  // A typed write never reads past a smaller value.
  block.set_value(uniforms::k_shininess, 0.5f);
  // The float slot follows the 12-byte vec3, so it sits at offset 12.
  std::memcpy(read, block.get_data() + 12, 4);
  EXPECT_EQ(read[0], 0.5f);
  // has_uniform takes the text name and hashes it, so it matches the same slots that the hashed
  // set finds.
  EXPECT_TRUE(block.has_uniform("uShininess"));
  EXPECT_FALSE(block.has_uniform("uShadowIntensity"));
}

// A copied block gets its own data buffer. Writing a 2.0 diagonal into the copy leaves the
// original's first float at 0.
TEST(UniformBlock, CopiesOwnTheirData) {
  UniformBlock block(nullptr);
  block.add_slot("uWorldMatrix", k_uniform_mat4, 0);
  block.layout();
  UniformBlock copy(block);
  copy.set_value(uniforms::k_world_matrix, glm::mat4(2.0f));
  EXPECT_NE(copy.get_data(), block.get_data());
  float first = -1.0f;
  std::memcpy(&first, block.get_data(), 4);
  EXPECT_EQ(first, 0.0f);
  std::memcpy(&first, copy.get_data(), 4);
  EXPECT_EQ(first, 2.0f);
}

TEST(UniformBlock, StandardNamesHashLikeTheirText) {
  EXPECT_EQ(uniforms::k_diffuse_map, hash_uniform_name("uDiffuseMap"));
  // Each constant must equal the hash of this exact spelling, including its letter case.
  EXPECT_EQ(uniforms::k_light_mvp, hash_uniform_name("ulightMVP"));
  EXPECT_EQ(uniforms::k_shadow_intensity, hash_uniform_name("uShadowIntensity"));
  EXPECT_NE(uniforms::k_global_texture, uniforms::k_global_texture2);
}

// Each append helper pushes one token. Appended in this order, they carry type codes 0 through 8,
// so list[7] is the render-states token and list[4] the textures token.
TEST(Tokens, CarryTheirTypeCodesAndDefaults) {
  TokenList list;
  append_draw(list);
  append_draw_indexed(list);
  append_vertex(list);
  append_index(list);
  append_textures(list);
  append_effect(list);
  append_uniforms(list);
  append_render_states(list);
  append_debug(list);
  const auto& states = boost::get<RenderStatesToken>(list[7]);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(token_base(list[static_cast<size_t>(i)]).get_type(), i);
  // Depth test, blend, counter-clockwise; no depth write; back faces culled.
  EXPECT_EQ(states.m_states, 13);
  EXPECT_FALSE(states.m_states & RenderStatesToken::k_depth_write);
  EXPECT_FALSE(states.m_states & RenderStatesToken::k_double_sided);
  EXPECT_FALSE(states.m_states & RenderStatesToken::k_cull_front);
  EXPECT_EQ(boost::get<TexturesToken>(list[4]).m_unit, 0);
  EXPECT_EQ(boost::get<TexturesToken>(list[4]).m_texture, nullptr);
  // The variant keeps its alternatives in the declared order.
  EXPECT_EQ(list[0].which(), 0);
  EXPECT_EQ(list[5].which(), 2);  // EffectToken
  EXPECT_EQ(list[2].which(), 3);  // VertexToken
}

// A new pass is enabled and clears to 255, 0, 255 with no clear flags and colour writes on. It has
// no target and does not read back.
TEST(Pass, StartsEnabledMagentaAndReusesItsTokenStorage) {
  Pass pass("Main Pass");
  EXPECT_STREQ(pass.get_name(), "Main Pass");
  EXPECT_TRUE(pass.is_enabled());
  EXPECT_EQ(pass.get_clear().m_colour[0], 255);
  EXPECT_EQ(pass.get_clear().m_colour[1], 0);
  EXPECT_EQ(pass.get_clear().m_colour[2], 255);
  EXPECT_EQ(pass.get_clear().m_flags, 0);
  EXPECT_EQ(pass.get_clear().m_colour_write, 1);
  EXPECT_EQ(pass.get_target(), nullptr);
  EXPECT_FALSE(pass.get_read_back());

  for (int i = 0; i < 50; ++i) append_draw(pass.get_tokens());
  const auto capacity = pass.get_tokens().capacity();
  const auto* storage = pass.get_tokens().data();
  // clear_tokens empties the list but keeps its allocation. After fifty draws, a new append finds
  // the same capacity and the same buffer.
  pass.clear_tokens();
  EXPECT_TRUE(pass.get_tokens().empty());
  append_draw(pass.get_tokens());
  EXPECT_EQ(pass.get_tokens().capacity(), capacity);
  EXPECT_EQ(pass.get_tokens().data(), storage);
}

TEST(VertexLayout, PacksComponentsInDescriptorOrder) {
  using namespace vistra::hal;
  // Each descriptor is a slot, a component count and a component type.
  const AttributeDesc layout[] = {{k_slot_position, 3, k_attribute_float},
                                  {k_slot_normal, 3, k_attribute_float},
                                  {k_slot_tex_coord0, 2, k_attribute_float},
                                  {k_slot_colour, 4, k_attribute_unsigned_byte_normalised}};
  // Position, normal and texture coordinates are 3, 3 and 2 floats, so 12 + 12 + 8 = 32 bytes. The
  // four normalised colour bytes add 4, for 36.
  EXPECT_EQ(vertex_stride(layout, 3), 32u);
  EXPECT_EQ(vertex_stride(layout, 4), 36u);
  // Strides past 255 bytes are not truncated.
  const AttributeDesc wide[] = {{0, 40, k_attribute_float}, {1, 40, k_attribute_float}};
  // Two attributes of 40 floats each give 2 × 40 × 4 = 320 bytes.
  EXPECT_EQ(vertex_stride(wide, 2), 320u);
}

TEST(Texture2DModes, DecodesTheModesInUse) {
  using namespace vistra::hal;
  // Render-target modes have no mipmaps, filter 1 for both min and mag, and clamp in s and t.
  // Bundle textures have mipmaps and do not clamp in s.
  EXPECT_FALSE(k_render_target_modes.mipmaps());
  EXPECT_EQ(k_render_target_modes.min_filter(), 1);
  EXPECT_EQ(k_render_target_modes.mag_filter(), 1);
  EXPECT_TRUE(k_render_target_modes.clamp_s());
  EXPECT_TRUE(k_render_target_modes.clamp_t());
  EXPECT_TRUE(k_bundle_texture_modes.mipmaps());
  EXPECT_FALSE(k_bundle_texture_modes.clamp_s());
  // set_clamp_s only sets or clears the 32 bit of m_bits, leaving the bundle's 11 intact.
  Texture2DModes modes = k_bundle_texture_modes;
  modes.set_clamp_s(true);
  EXPECT_EQ(modes.m_bits, 11 | 32);
  modes.set_clamp_s(false);
  EXPECT_EQ(modes.m_bits, 11);
}

}  // namespace
