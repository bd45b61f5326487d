// The OpenGL ES device and renderer on a real (headless Mesa) context: pixels
// are read back and a few of them probed.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/pipeline/UniformBlock.h"
#include "GlEngineFixture.h"
#include "Platform/gl/GlContext.h"

namespace {

using namespace vistra;
using enginetest::k_position_binding;
using enginetest::k_standard_bindings;
using testsupport::pixelNear;

// Adds to the engine fixture a helper for a solid-coloured triangle.
class GlDeviceTest : public enginetest::EngineGlTest {
 protected:
  // A triangle of one colour across the target between the two x, its
  // vertices position and colour bytes.
  std::unique_ptr<hal::VertexBuffer> coloured_triangle(std::uint8_t r, std::uint8_t g, std::uint8_t b, float left,
                                                       float right, int usage) {
    // Position is in slot 0 as three floats and colour in slot 2 as four normalised bytes. The
    // Vertex struct below is 12 + 4 = 16 bytes, matching that stride.
    static const hal::AttributeDesc layout[] = {{0, 3, hal::k_attribute_float},
                                                {2, 4, hal::k_attribute_unsigned_byte_normalised}};
    struct Vertex {
      float x, y, z;
      std::uint8_t rgba[4];
    };
    // The base lies along y = -0.8 from left to right, with the apex at y = 0.8 above its
    // midpoint. The usage argument is passed straight through, so callers choose static or pooled
    // storage.
    const Vertex v[3] = {{left, -0.8f, 0, {r, g, b, 255}}, {right, -0.8f, 0, {r, g, b, 255}},
                         {(left + right) / 2, 0.8f, 0, {r, g, b, 255}}};
    return renderer().create_vertex_buffer(3, {2, layout}, usage, v);
  }
};

// ps_red compiles only with this define, as the test without it shows.
constexpr const char* k_red_define[] = {"TEST_RED"};

TEST_F(GlDeviceTest, EffectWithDefinesDrawsARedTriangleIntoAMultisampledTarget) {
  // Type 0 is a colour target, here with multisampling on. The draw goes to the multisampled
  // framebuffer, and read_back returns the target's pixels.
  auto target = renderer().create_colour_render_target(64, 64, 0, true);
  ASSERT_TRUE(target->m_complete);
  EXPECT_TRUE(target->m_multisampled);
  auto effect = renderer().create_effect("shaders/vs_position", "shaders/ps_red");
  ASSERT_TRUE(renderer().build_effect(*effect, k_position_binding, k_red_define));
  auto triangle = centre_triangle();

  ASSERT_TRUE(renderer().bind_render_target(target.get()));
  renderer().clear(clear_colour(10, 20, 30), 3);
  use_with_identity(*effect);
  renderer().bind_vertex_buffer(*triangle);
  renderer().draw_arrays(hal::k_primitive_triangles, 3, 0);
  // read_back returns the target texture's own pixel copy, as the texture_pixels check below
  // shows.
  const std::uint8_t* pixels = read_back(*target);

  EXPECT_TRUE(pixelNear(pixels, 64, 32, 32, {255, 0, 0, 255}, 1));
  EXPECT_TRUE(pixelNear(pixels, 64, 0, 0, {10, 20, 30, 255}, 1));
  EXPECT_TRUE(pixelNear(pixels, 64, 63, 63, {10, 20, 30, 255}, 1));
  EXPECT_EQ(renderer().texture_pixels(*target->m_texture), pixels);
  // The whole sequence, including the multisampled read back, leaves no GL error.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  renderer().destroy_vertex_buffer(*triangle);
  renderer().destroy_effect(*effect);
  renderer().destroy_render_target(*target);
}

// Without TEST_RED the fragment shader fails to compile. build_effect returns false, logs the
// failure with the .fsh file name, and leaves the effect unusable.
TEST_F(GlDeviceTest, WithoutItsDefineTheShaderFailsToCompileAndIsLogged) {
  auto effect = renderer().create_effect("shaders/vs_position", "shaders/ps_red");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(renderer().build_effect(*effect, k_position_binding));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Error : shader compile failed: shaders/ps_red.fsh"), std::string::npos) << log;
  EXPECT_FALSE(effect->is_usable());
  renderer().destroy_effect(*effect);
}

TEST_F(GlDeviceTest, ReadBackRowsComeBottomFirst) {
  auto target = cleared_target(false);
  auto effect = renderer().create_effect("shaders/vs_position", "shaders/ps_red");
  ASSERT_TRUE(renderer().build_effect(*effect, k_position_binding, k_red_define));
  // The strip covers NDC y from -1 to -0.5, which is rows 0 to 15 of 64 if row 0 is the bottom.
  auto strip = positions({-1, -1, 0, 1, -1, 0, -1, -0.5f, 0, 1, -0.5f, 0});  // the bottom quarter
  use_with_identity(*effect);
  renderer().bind_vertex_buffer(*strip);
  renderer().draw_arrays(hal::k_primitive_triangle_strip, 4, 0);
  const std::uint8_t* pixels = read_back(*target);
  // Row 2 is red and row 60 keeps the clear colour, so row 0 of the read-back is the bottom of the
  // image, as with glReadPixels.
  EXPECT_TRUE(pixelNear(pixels, 64, 32, 2, {255, 0, 0, 255}));
  EXPECT_TRUE(pixelNear(pixels, 64, 32, 60, {10, 20, 30, 255}));
  renderer().destroy_vertex_buffer(*strip);
  renderer().destroy_effect(*effect);
  renderer().destroy_render_target(*target);
}

TEST_F(GlDeviceTest, NullTargetDrawsIntoTheViewDrawable) {
  auto effect = renderer().create_effect("shaders/vs_position", "shaders/ps_red");
  ASSERT_TRUE(renderer().build_effect(*effect, k_position_binding, k_red_define));
  auto triangle = centre_triangle();
  // A null target means the view's drawable. Its pixels are read from the drawable after present,
  // not through read_back.
  ASSERT_TRUE(renderer().bind_render_target(nullptr));
  renderer().clear(clear_colour(0, 0, 255), 3);
  use_with_identity(*effect);
  renderer().bind_vertex_buffer(*triangle);
  renderer().draw_arrays(hal::k_primitive_triangles, 3, 0);
  context().drawable()->present();
  const auto pixels = context().drawable()->readPixels();
  EXPECT_TRUE(pixelNear(pixels.data(), 64, 32, 32, {255, 0, 0, 255}));
  // Pixel (1, 62), near a corner and outside the triangle, keeps the blue clear colour.
  EXPECT_TRUE(pixelNear(pixels.data(), 64, 1, 62, {0, 0, 255, 255}));
  renderer().destroy_vertex_buffer(*triangle);
  renderer().destroy_effect(*effect);
}

TEST_F(GlDeviceTest, BindingTheSameTextureTwiceOnAUnitIssuesOneBind) {
  const std::uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  auto texture = renderer().create_texture(2, 2, hal::k_format_rgba8, hal::k_bundle_texture_modes, texels);
  // Creating another leaves that one on unit 0.
  auto other = renderer().create_texture(1, 1, hal::k_format_rgba8, hal::k_render_target_modes, texels);
  // Counters start from zero after all creations, so only the binds below are counted.
  device().reset_stats();

  renderer().bind_texture(*texture, 2);
  // The second bind of the same texture to unit 2 is served from the cache: one unit switch and
  // one bind in total.
  renderer().bind_texture(*texture, 2);
  EXPECT_EQ(device().get_stats().m_active_texture, 1u);
  EXPECT_EQ(device().get_stats().m_bind_texture, 1u);

  // Moving the texture to unit 0 costs one more unit switch and one more bind, bringing both
  // counts to 2.
  renderer().bind_texture(*texture, 0);
  EXPECT_EQ(device().get_stats().m_active_texture, 2u);
  EXPECT_EQ(device().get_stats().m_bind_texture, 2u);

  // The cache matches GL.
  GLint active = 0, bound = 0;
  // GL reports unit 0 active with this texture bound there, the same as the device's cache.
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(active, GL_TEXTURE0);
  EXPECT_EQ(static_cast<GLuint>(bound), texture->m_handle->m_name);

  // Creation binds on unit 0 and says so: binding the new texture there is free.
  auto second = renderer().create_texture(1, 1, hal::k_format_rgba8, hal::k_render_target_modes, texels);
  device().reset_stats();
  // The new texture is already bound on unit 0 from its creation, so binding it there issues no
  // call.
  renderer().bind_texture(*second, 0);
  EXPECT_EQ(device().get_stats().m_bind_texture, 0u);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), second->m_handle->m_name);

  // Out-of-range units are refused, not written past the cache.
  testing::internal::CaptureStderr();
  // The refusal is logged with the unit number in the message.
  renderer().bind_texture(*texture, 5);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("texture unit 5"), std::string::npos);

  for (auto* t : {texture.get(), other.get(), second.get()}) renderer().destroy_texture(*t);
}

// Three rounds with the same effect and buffer issue one program use and one vertex-array bind;
// the repeats are cache hits.
TEST_F(GlDeviceTest, RepeatedProgramAndBufferBindsCostNothing) {
  auto effect = renderer().create_effect("shaders/vs_position", "shaders/ps_red");
  ASSERT_TRUE(renderer().build_effect(*effect, k_position_binding, k_red_define));
  auto triangle = centre_triangle();
  device().reset_stats();
  for (int i = 0; i < 3; ++i) {
    renderer().use_effect(*effect);
    renderer().bind_vertex_buffer(*triangle);
  }
  EXPECT_EQ(device().get_stats().m_use_program, 1u);
  EXPECT_EQ(device().get_stats().m_bind_vertex_array, 1u);
  renderer().destroy_vertex_buffer(*triangle);
  renderer().destroy_effect(*effect);
}

TEST_F(GlDeviceTest, RenderTargetsOfEveryTypeAreComplete) {
  struct Case {
    int type;
    bool multisample;
  };
  // Types 0 to 3 are tried single-sampled, and type 0 also multisampled. Each target must be
  // complete, hold a texture whose format equals its type with mode bits 106, and own a
  // multisample framebuffer only when asked.
  for (const Case& c : {Case{0, false}, Case{0, true}, Case{1, false}, Case{2, false}, Case{3, false}}) {
    SCOPED_TRACE(c.type);
    testing::internal::CaptureStderr();
    auto target = renderer().create_render_target(32, 16, c.type, c.multisample);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(target->m_complete) << log;
    ASSERT_NE(target->m_texture, nullptr);
    EXPECT_EQ(target->m_texture->m_format, c.type);
    EXPECT_EQ(target->m_texture->m_modes.m_bits, 106);
    EXPECT_EQ(target->m_multisample_framebuffer != nullptr, c.multisample);
    if (c.type == hal::k_target_depth) {
      // Depth only: nothing at colour attachment 0.
      GLint previous = 0, object_type = -1;
      // The current framebuffer is saved and restored around the direct GL query, so the binding
      // the device remembers still holds afterwards.
      glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
      glBindFramebuffer(GL_FRAMEBUFFER, target->m_framebuffer->m_framebuffer);
      glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                            GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &object_type);
      // An object type of GL_NONE means no colour attachment, and the framebuffer is still
      // complete.
      EXPECT_EQ(object_type, GL_NONE);
      EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
      glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    }
    renderer().destroy_render_target(*target);
  }
}

TEST_F(GlDeviceTest, IncompleteTargetsAreLoggedAndDrawNothing) {
  testing::internal::CaptureStderr();
  // Type 5 gets no texture and a 0x0 colour target fails framebuffer checks. Both are incomplete,
  // and both failures are logged.
  auto textureless = renderer().create_render_target(64, 64, 5, false);
  auto empty = renderer().create_render_target(0, 0, hal::k_target_colour, false);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(textureless->m_texture, nullptr);
  EXPECT_FALSE(textureless->m_complete);
  EXPECT_FALSE(empty->m_complete);
  EXPECT_NE(log.find("Error : render target 64x64 has no texture"), std::string::npos) << log;
  EXPECT_NE(log.find("Error : framebuffer"), std::string::npos) << log;

  auto effect = renderer().create_effect("shaders/vs_position", "shaders/ps_red");
  ASSERT_TRUE(renderer().build_effect(*effect, k_position_binding, k_red_define));
  auto triangle = centre_triangle();
  use_with_identity(*effect);
  renderer().bind_vertex_buffer(*triangle);
  device().reset_stats();
  // Binding an incomplete target returns false. The draw after it is counted as skipped and never
  // issued.
  EXPECT_FALSE(renderer().bind_render_target(empty.get()));
  renderer().draw_arrays(hal::k_primitive_triangles, 3, 0);
  EXPECT_EQ(device().get_stats().m_draws, 0u);
  EXPECT_EQ(device().get_stats().m_skipped_draws, 1u);
  // Back on a good target, drawing resumes.
  EXPECT_TRUE(renderer().bind_render_target(nullptr));
  // A null target is complete again, so the next draw is issued and counted.
  renderer().draw_arrays(hal::k_primitive_triangles, 3, 0);
  EXPECT_EQ(device().get_stats().m_draws, 1u);

  renderer().destroy_vertex_buffer(*triangle);
  renderer().destroy_effect(*effect);
  renderer().destroy_render_target(*empty);
}

TEST_F(GlDeviceTest, MissingOrBrokenShadersAreLoggedAndNeverDrawWithThePreviousProgram) {
  auto good = renderer().create_effect("shaders/vs_position", "shaders/ps_red");
  ASSERT_TRUE(renderer().build_effect(*good, k_position_binding, k_red_define));
  auto missing = renderer().create_effect("shaders/vs_missing", "shaders/ps_red");
  auto broken = renderer().create_effect("shaders/vs_position", "shaders/ps_broken");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(renderer().build_effect(*missing, k_position_binding, k_red_define));
  EXPECT_FALSE(renderer().build_effect(*broken, k_position_binding));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Error : shader resource not found: shaders/vs_missing.vsh"), std::string::npos) << log;
  EXPECT_NE(log.find("Error : shader compile failed: shaders/ps_broken.fsh"), std::string::npos) << log;
  // A failed effect reflects no uniforms.
  EXPECT_EQ(renderer().create_uniform_block(*missing)->get_size(), 0u);

  auto target = cleared_target();
  auto triangle = centre_triangle();
  use_with_identity(*good);  // the program in force before
  renderer().bind_vertex_buffer(*triangle);
  for (hal::Effect* effect : {missing.get(), broken.get()}) {
    device().reset_stats();
    // Using a failed effect does not leave the good program active for drawing. The draw is
    // skipped, and the centre pixel below keeps the clear colour.
    renderer().use_effect(*effect);
    renderer().draw_arrays(hal::k_primitive_triangles, 3, 0);
    EXPECT_EQ(device().get_stats().m_draws, 0u);
    EXPECT_EQ(device().get_stats().m_skipped_draws, 1u);
  }
  const std::uint8_t* pixels = read_back(*target);
  EXPECT_TRUE(pixelNear(pixels, 64, 32, 32, {10, 20, 30, 255}));

  for (hal::Effect* effect : {good.get(), missing.get(), broken.get()}) renderer().destroy_effect(*effect);
  renderer().destroy_vertex_buffer(*triangle);
  renderer().destroy_render_target(*target);
}

TEST_F(GlDeviceTest, ReflectionTypesLocationsAndLayout) {
  auto effect = renderer().create_effect("shaders/vs_uniforms", "shaders/ps_uniforms");
  // vs_uniforms and ps_uniforms declare six uniforms of the types below. Their slots must carry
  // GL's own locations.
  ASSERT_TRUE(renderer().build_effect(*effect, k_standard_bindings));
  auto block = renderer().create_uniform_block(*effect);
  struct Expected {
    const char* name;
    int type;
  };
  const Expected expected[] = {{"uWorldMatrix", pipeline::k_uniform_mat4},
                               {"uViewPosition", pipeline::k_uniform_vec3},
                               {"uShininess", pipeline::k_uniform_float},
                               {"uFlag", pipeline::k_uniform_none},
                               {"uDiffuseMap", pipeline::k_uniform_int},
                               {"uDiffuseColour", pipeline::k_uniform_vec4}};
  ASSERT_EQ(block->get_slots().size(), 6u);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const pipeline::UniformSlot* slot = block->find(pipeline::hash_uniform_name(e.name));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->m_type, e.type);
    // Each slot's location equals the one GL reports for that name in the linked program.
    EXPECT_EQ(slot->m_location, glGetUniformLocation(effect->m_program->m_program, e.name));
  }
  std::uint32_t offset = 0;
  // Offsets are running sums of uniform_size in slot order, so the total is 64 + 12 + 4 + 0 + 4 +
  // 16 = 100 bytes.
  for (const pipeline::UniformSlot& slot : block->get_slots()) {
    EXPECT_EQ(slot.m_offset, offset);
    offset += pipeline::uniform_size(slot.m_type);
  }
  EXPECT_EQ(block->get_size(), 64u + 12u + 4u + 0u + 4u + 16u);

  renderer().use_effect(*effect);
  // Uploading the reflected block to the program in use raises no GL error.
  device().upload_uniforms(*block);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  renderer().destroy_effect(*effect);
}

TEST_F(GlDeviceTest, SixteenBitDrawFromFirstIndexSixReadsByteOffsetTwelve) {
  auto effect = renderer().create_effect("shaders/vs_position", "shaders/ps_red");
  ASSERT_TRUE(renderer().build_effect(*effect, k_position_binding, k_red_define));
  auto triangle = centre_triangle();
  // Indices 0 to 5 are degenerate: reading from byte 6 would draw nothing.
  const std::uint16_t indices[] = {0, 0, 0, 0, 0, 0, 0, 1, 2};
  auto index_buffer = renderer().create_index_buffer(9, hal::k_index_16, hal::k_usage_static, indices);
  auto target = cleared_target();
  use_with_identity(*effect);
  renderer().bind_vertex_buffer(*triangle);
  renderer().bind_index_buffer(*index_buffer);
  // With 16-bit indices, first index 6 becomes byte offset 6 × 2 = 12, where 0, 1, 2 begin. A byte
  // offset of 6 would start inside the run of zeros.
  renderer().draw_elements(hal::k_index_16, hal::k_primitive_triangles, 3, 6);
  const std::uint8_t* pixels = read_back(*target);
  EXPECT_TRUE(pixelNear(pixels, 64, 32, 32, {255, 0, 0, 255}));
  renderer().destroy_index_buffer(*index_buffer);
  renderer().destroy_vertex_buffer(*triangle);
  renderer().destroy_effect(*effect);
  renderer().destroy_render_target(*target);
}

TEST_F(GlDeviceTest, AnIndexBufferSharedByTwoVertexArraysIsBoundForEach) {
  auto effect = renderer().create_effect("shaders/vs_colour", "shaders/ps_colour");
  ASSERT_TRUE(renderer().build_effect(*effect, k_standard_bindings));
  auto left = coloured_triangle(0, 255, 0, -1.0f, -0.1f, hal::k_usage_static);
  auto right = coloured_triangle(0, 0, 255, 0.1f, 1.0f, hal::k_usage_static);
  const std::uint16_t indices[] = {0, 1, 2};
  auto index_buffer = renderer().create_index_buffer(3, hal::k_index_16, hal::k_usage_static, indices);

  auto target = cleared_target();
  use_with_identity(*effect);
  for (hal::VertexBuffer* buffer : {left.get(), right.get()}) {
    renderer().bind_vertex_buffer(*buffer);
    // The element-array binding belongs to the bound vertex array in OpenGL ES 3. The index buffer
    // must therefore be bound again for the second array, even though it was the last index buffer
    // bound.
    renderer().bind_index_buffer(*index_buffer);
    renderer().draw_elements(hal::k_index_16, hal::k_primitive_triangles, 3, 0);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const std::uint8_t* pixels = read_back(*target);
  // Pixel x 17 is NDC about -0.47, inside the left triangle, and x 46 is about 0.44, inside the
  // right one. Row 28 is y about -0.13.
  EXPECT_TRUE(pixelNear(pixels, 64, 17, 28, {0, 255, 0, 255}));
  EXPECT_TRUE(pixelNear(pixels, 64, 46, 28, {0, 0, 255, 255}));

  renderer().destroy_index_buffer(*index_buffer);
  renderer().destroy_vertex_buffer(*left);
  renderer().destroy_vertex_buffer(*right);
  renderer().destroy_effect(*effect);
  renderer().destroy_render_target(*target);
}

TEST_F(GlDeviceTest, PooledMeshesShareABufferEachDrawsItsOwnAndThePoolGoesWithTheLast) {
  auto effect = renderer().create_effect("shaders/vs_colour", "shaders/ps_colour");
  ASSERT_TRUE(renderer().build_effect(*effect, k_standard_bindings));
  auto green = coloured_triangle(0, 255, 0, -1.0f, -0.1f, hal::k_usage_pooled);
  auto blue = coloured_triangle(0, 0, 255, 0.1f, 1.0f, hal::k_usage_pooled);
  const std::uint16_t indices[] = {0, 1, 2};
  auto blue_indices =
      renderer().create_index_buffer(3, hal::k_index_16, hal::k_usage_pooled, indices, blue.get());
  ASSERT_NE(green->m_handle->m_pool, nullptr);
  EXPECT_EQ(green->m_handle->m_pool, blue->m_handle->m_pool);
  // A pooled buffer cannot be locked; lock returns null.
  EXPECT_EQ(renderer().lock_vertex_buffer(*blue), nullptr);

  auto draw_blue = [&] {
    renderer().bind_vertex_buffer(*blue);
    renderer().bind_index_buffer(*blue_indices);
    renderer().draw_elements(hal::k_index_16, hal::k_primitive_triangles, 3, 0);
  };
  auto target = cleared_target();
  use_with_identity(*effect);
  // Each from its own vertices, not the pool's first three.
  for (hal::VertexBuffer* buffer : {green.get(), blue.get()}) {
    // Each draw starts at vertex 0 of the bound buffer, which must mean the mesh's own first
    // vertex in the pool.
    renderer().bind_vertex_buffer(*buffer);
    renderer().draw_arrays(hal::k_primitive_triangles, 3, 0);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const std::uint8_t* pixels = read_back(*target);
  EXPECT_TRUE(pixelNear(pixels, 64, 17, 28, {0, 255, 0, 255}));
  EXPECT_TRUE(pixelNear(pixels, 64, 46, 28, {0, 0, 255, 255}));
  renderer().destroy_render_target(*target);

  // The first gone, the second still draws from the pool, its indices
  // naming its own vertices too.
  renderer().destroy_vertex_buffer(*green);
  target = cleared_target();
  use_with_identity(*effect);
  draw_blue();
  pixels = read_back(*target);
  // With green destroyed, nothing green is drawn and blue still draws through its own indices.
  EXPECT_FALSE(pixelNear(pixels, 64, 17, 28, {0, 255, 0, 255}));
  EXPECT_TRUE(pixelNear(pixels, 64, 46, 28, {0, 0, 255, 255}));

  // Both pools' GL names are taken while blue is alive. Once its index and vertex buffers are
  // destroyed, neither name is a buffer any longer.
  const GLuint vertex_pool = blue->m_handle->m_pool->m_buffer;
  const GLuint index_pool = blue_indices->m_handle->m_pool->m_buffer;
  EXPECT_TRUE(glIsBuffer(vertex_pool));
  renderer().destroy_index_buffer(*blue_indices);
  renderer().destroy_vertex_buffer(*blue);
  EXPECT_FALSE(glIsBuffer(vertex_pool));
  EXPECT_FALSE(glIsBuffer(index_pool));
  renderer().destroy_effect(*effect);
  renderer().destroy_render_target(*target);
}

TEST_F(GlDeviceTest, APooledMeshTakesTheShortestFreeRangeThatHoldsItAndFreedNeighboursJoin) {
  std::vector<std::unique_ptr<hal::VertexBuffer>> meshes;
  // Six 3-vertex triangles fill one pool, with first vertices 0, 3, 6, 9, 12 and 15.
  for (int i = 0; i < 6; ++i) meshes.push_back(coloured_triangle(0, 255, 0, -1.0f, 1.0f, hal::k_usage_pooled));
  auto first_of = [](const hal::VertexBuffer& mesh) { return mesh.m_handle->m_first; };
  ASSERT_NE(meshes[0]->m_handle->m_pool, nullptr);
  ASSERT_EQ(first_of(*meshes[5]), 15u);
  // 3..6 and 6..9 join into one hole of six; another of three at 12.
  for (int i : {1, 2, 4}) renderer().destroy_vertex_buffer(*meshes[i]);
  // A 3-vertex mesh fits either hole, and the shortest hole that holds it is the one of three at
  // 12.
  auto small = coloured_triangle(0, 0, 255, -1.0f, 1.0f, hal::k_usage_pooled);
  EXPECT_EQ(first_of(*small), 12u);
  static const hal::AttributeDesc layout[] = {{0, 3, hal::k_attribute_float},
                                              {2, 4, hal::k_attribute_unsigned_byte_normalised}};
  const std::vector<std::uint8_t> six(6 * 16, 0);
  // Six zeroed vertices of 16 bytes each fit only the joined hole at 3, which is in the same pool.
  auto wide = renderer().create_vertex_buffer(6, {2, layout}, hal::k_usage_pooled, six.data());
  EXPECT_EQ(wide->m_handle->m_pool, meshes[0]->m_handle->m_pool);
  EXPECT_EQ(first_of(*wide), 3u);
  for (hal::VertexBuffer* mesh : {meshes[0].get(), meshes[3].get(), meshes[5].get(), small.get(), wide.get()})
    renderer().destroy_vertex_buffer(*mesh);
}

TEST_F(GlDeviceTest, DynamicBuffersUploadTheirStagingCopyOnUnlock) {
  auto fixed = centre_triangle();
  // A static buffer cannot be locked; lock returns null.
  EXPECT_EQ(renderer().lock_vertex_buffer(*fixed), nullptr);

  static const hal::AttributeDesc layout[] = {{0, 3, hal::k_attribute_float}};
  // With dynamic usage and no initial data, lock hands out a staging copy. Unlock with a count of
  // 3 uploads that copy and, for this usage, drops it.
  auto dynamic = renderer().create_vertex_buffer(3, {1, layout}, hal::k_usage_dynamic, nullptr);
  void* staging = renderer().lock_vertex_buffer(*dynamic);
  ASSERT_NE(staging, nullptr);
  const float xyz[9] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0, 0.6f, 0};
  std::memcpy(staging, xyz, sizeof xyz);
  renderer().unlock_vertex_buffer(*dynamic, 3);
  EXPECT_FALSE(dynamic->m_handle->m_has_staging);

  auto effect = renderer().create_effect("shaders/vs_position", "shaders/ps_red");
  ASSERT_TRUE(renderer().build_effect(*effect, k_position_binding, k_red_define));
  auto target = cleared_target();
  use_with_identity(*effect);
  renderer().bind_vertex_buffer(*dynamic);
  renderer().draw_arrays(hal::k_primitive_triangles, 3, 0);
  const std::uint8_t* pixels = read_back(*target);
  EXPECT_TRUE(pixelNear(pixels, 64, 32, 32, {255, 0, 0, 255}));

  // The same bytes again leave the contents as they were; other bytes, or
  // fewer of them, are new contents, drawn as such.
  auto upload = [&](const float* vertices, int count) {
    // Each upload locks, fills count vertices of three floats and unlocks. It returns m_contents,
    // the value compared below.
    std::memcpy(renderer().lock_vertex_buffer(*dynamic), vertices, sizeof(float) * 3 * count);
    renderer().unlock_vertex_buffer(*dynamic, count);
    return dynamic->m_contents;
  };
  const std::uint64_t first = dynamic->m_contents;
  EXPECT_EQ(upload(xyz, 3), first);
  // Two vertices with the same leading bytes are different contents from three.
  EXPECT_NE(upload(xyz, 2), first);
  const float right[9] = {0.2f, -0.5f, 0, 0.9f, -0.5f, 0, 0.6f, 0.6f, 0};
  const std::uint64_t moved = upload(right, 3);
  EXPECT_NE(moved, first);
  EXPECT_EQ(upload(right, 3), moved);
  renderer().bind_render_target(target.get());
  renderer().clear(clear_colour(10, 20, 30), 3);
  renderer().bind_vertex_buffer(*dynamic);
  renderer().draw_arrays(hal::k_primitive_triangles, 3, 0);
  pixels = read_back(*target);
  // The moved triangle spans x 0.2 to 0.9. Pixel 16 (x -0.5) is no longer red, while pixel 48 (x
  // 0.5) at row 20 (y about -0.38) lies inside it.
  EXPECT_FALSE(pixelNear(pixels, 64, 32 - 16, 32, {255, 0, 0, 255}));
  EXPECT_TRUE(pixelNear(pixels, 64, 32 + 16, 20, {255, 0, 0, 255}));

  renderer().destroy_vertex_buffer(*fixed);
  renderer().destroy_vertex_buffer(*dynamic);
  renderer().destroy_effect(*effect);
  renderer().destroy_render_target(*target);
}

// A buffer filled every frame keeps its staging copy, and only the stretch
// whose bytes changed goes to GL: what did not change is still drawn.
TEST_F(GlDeviceTest, DynamicBuffersKeepTheirStagingAndUploadTheStretchThatChanged) {
  // Unlike the dynamic buffer above, a stream buffer keeps its staging copy between unlocks.
  static const hal::AttributeDesc layout[] = {{0, 3, hal::k_attribute_float}};
  // Three small triangles in a row, left to right, in one buffer of nine vertices.
  auto dynamic = renderer().create_vertex_buffer(9, {1, layout}, hal::k_usage_stream, nullptr);
  auto triangle = [](float x, float y) {
    return std::vector<float>{x - 0.15f, y - 0.2f, 0, x + 0.15f, y - 0.2f, 0, x, y + 0.2f, 0};
  };
  // Writes all nine vertices, moving only the middle triangle vertically, and returns the staging
  // pointer for comparison.
  auto fill = [&](float middle_y) {
    std::vector<float> all;
    for (const auto& t : {triangle(-0.6f, 0.0f), triangle(0.0f, middle_y), triangle(0.6f, 0.0f)})
      all.insert(all.end(), t.begin(), t.end());
    void* staging = renderer().lock_vertex_buffer(*dynamic);
    std::memcpy(staging, all.data(), all.size() * sizeof(float));
    renderer().unlock_vertex_buffer(*dynamic, 9);
    return staging;
  };
  auto effect = renderer().create_effect("shaders/vs_position", "shaders/ps_red");
  ASSERT_TRUE(renderer().build_effect(*effect, k_position_binding, k_red_define));
  auto target = cleared_target();
  auto draw = [&] {
    renderer().bind_render_target(target.get());
    renderer().clear(clear_colour(10, 20, 30), 3);
    use_with_identity(*effect);
    renderer().bind_vertex_buffer(*dynamic);
    renderer().draw_arrays(hal::k_primitive_triangles, 9, 0);
    return read_back(*target);
  };
  auto red_at = [](const std::uint8_t* pixels, float x, float y) {
    // Maps NDC to pixels as (x + 1) × 32, so x = 0.6, y = 0 lands on pixel (51, 32).
    return pixelNear(pixels, 64, static_cast<int>((x + 1) * 32), static_cast<int>((y + 1) * 32), {255, 0, 0, 255});
  };

  void* first_staging = fill(0.0f);
  const std::uint8_t* pixels = draw();
  EXPECT_TRUE(red_at(pixels, -0.6f, 0.0f) && red_at(pixels, 0.0f, 0.0f) && red_at(pixels, 0.6f, 0.0f));
  const std::uint64_t contents = dynamic->m_contents;

  // The middle triangle moves up; the staging copy is the one of last frame,
  // still holding its bytes.
  void* second_staging = fill(0.6f);
  // Lock hands back the same staging memory as in the previous frame.
  EXPECT_EQ(second_staging, first_staging);
  EXPECT_NE(dynamic->m_contents, contents);
  pixels = draw();
  EXPECT_TRUE(red_at(pixels, -0.6f, 0.0f));
  // The middle triangle moved up to y = 0.6, so (0, 0) is clear and (0, 0.6) is red. The outer
  // triangles, whose bytes did not change, are still drawn.
  EXPECT_FALSE(red_at(pixels, 0.0f, 0.0f));
  EXPECT_TRUE(red_at(pixels, 0.0f, 0.6f));
  EXPECT_TRUE(red_at(pixels, 0.6f, 0.0f));
  // The same bytes again: no new contents.
  const std::uint64_t moved = dynamic->m_contents;
  fill(0.6f);
  EXPECT_EQ(dynamic->m_contents, moved);

  renderer().destroy_vertex_buffer(*dynamic);
  renderer().destroy_effect(*effect);
  renderer().destroy_render_target(*target);
}

TEST_F(GlDeviceTest, ClearingDepthOnlyWritesDepthEvenWithDepthWritesOff) {
  auto effect = renderer().create_effect("shaders/vs_position", "shaders/ps_red");
  ASSERT_TRUE(renderer().build_effect(*effect, k_position_binding, k_red_define));
  // NDC z = -0.5 with identity matrices and the default depth range gives window depth (-0.5 + 1)
  // / 2 = 0.25.
  auto near_triangle = positions({-0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.0f, 0.6f, -0.5f});
  auto target = cleared_target();
  use_with_identity(*effect);
  renderer().bind_vertex_buffer(*near_triangle);
  renderer().draw_arrays(hal::k_primitive_triangles, 3, 0);  // depth 0.25 written
  renderer().set_depth_write(false);
  renderer().set_colour_mask(false, false, false, false);
  // Clear flag 2 is issued with both depth writes and colour writes masked off, and it must still
  // reset the depth.
  renderer().clear(clear_colour(0, 255, 0), 2);
  renderer().set_colour_mask(true, true, true, true);
  // With depth back at 1.0 a farther triangle passes the test again.
  auto far_triangle = positions({-0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 0.6f, 0.5f});
  auto diffuse = renderer().create_effect("shaders/vs_position", "shaders/ps_diffuse");
  // The far triangle sits at depth (0.5 + 1) / 2 = 0.75. It would fail the depth test against 0.25
  // had the clear not written depth.
  ASSERT_TRUE(renderer().build_effect(*diffuse, k_position_binding));
  renderer().use_effect(*diffuse);
  // The diffuse program takes its matrix and colour through a reflected uniform block uploaded by
  // the device.
  auto block = renderer().create_uniform_block(*diffuse);
  block->set_value(pipeline::uniforms::k_projection_view_world_matrix, glm::mat4(1.0f));
  block->set_value(pipeline::uniforms::k_diffuse_colour, glm::vec4(0, 0, 1, 1));
  device().upload_uniforms(*block);
  renderer().bind_vertex_buffer(*far_triangle);
  renderer().draw_arrays(hal::k_primitive_triangles, 3, 0);
  const std::uint8_t* pixels = read_back(*target);
  EXPECT_TRUE(pixelNear(pixels, 64, 32, 32, {0, 0, 255, 255}));
  EXPECT_TRUE(pixelNear(pixels, 64, 0, 0, {10, 20, 30, 255}));  // the colour was left alone

  renderer().set_depth_write(true);
  for (auto* buffer : {near_triangle.get(), far_triangle.get()}) renderer().destroy_vertex_buffer(*buffer);
  renderer().destroy_effect(*effect);
  renderer().destroy_effect(*diffuse);
  renderer().destroy_render_target(*target);
}

TEST_F(GlDeviceTest, LockedTextureCopyIsUploadedByUpdate) {
  auto texture = renderer().create_texture(2, 1, hal::k_format_rgba8, hal::k_render_target_modes, nullptr);
  // lock_texture with true returns a CPU copy of the texels for the caller to fill.
  std::uint8_t* copy = renderer().lock_texture(*texture, true);
  ASSERT_NE(copy, nullptr);
  const std::uint8_t texels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::memcpy(copy, texels, sizeof texels);
  // update_texture uploads the copy. With false the copy is kept and texture_pixels returns it;
  // with true it is released and texture_pixels returns null.
  renderer().update_texture(*texture, false);
  EXPECT_EQ(renderer().texture_pixels(*texture), copy);
  renderer().update_texture(*texture, true);
  EXPECT_EQ(renderer().texture_pixels(*texture), nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  renderer().destroy_texture(*texture);
}

TEST_F(GlDeviceTest, TheViewportFollowsTheViewAfterAResize) {
  // A view whose size changes under the device, as a window does.
  struct ResizingView : platform::gl::Drawable {
    // The view binds the default framebuffer and reports whatever size w and h hold when asked.
    int w = 64, h = 64;
    void bind() override { glBindFramebuffer(GL_FRAMEBUFFER, 0); }
    int width() const override { return w; }
    int height() const override { return h; }
    void present() override {}
  };
  auto view = std::make_shared<ResizingView>();
  renderer().set_view(view);
  GLint viewport[4] = {};
  ASSERT_TRUE(renderer().bind_render_target(nullptr));
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 64);
  view->w = 40;
  view->h = 30;
  device().reset_stats();
  // The view's size is read again on each bind of a null target. The viewport becomes 40 by 30,
  // while the framebuffer bind itself is skipped.
  ASSERT_TRUE(renderer().bind_render_target(nullptr));
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 40);
  EXPECT_EQ(viewport[3], 30);
  EXPECT_EQ(device().get_stats().m_bind_framebuffer, 0u) << "the framebuffer itself stays bound";
  // The context's own drawable is put back as the view.
  renderer().set_view(context().drawable());
}

TEST_F(GlDeviceTest, ForgottenBindingsAreMadeAgainAfterOutsideCalls) {
  const std::uint8_t texel[4] = {255, 0, 0, 255};
  auto texture = renderer().create_texture(1, 1, hal::k_format_rgba8, hal::k_render_target_modes, texel);
  auto effect = renderer().create_effect("shaders/vs_position", "shaders/ps_red");
  ASSERT_TRUE(renderer().build_effect(*effect, k_position_binding, k_red_define));
  auto triangle = centre_triangle();
  renderer().bind_texture(*texture, 1);
  renderer().use_effect(*effect);
  renderer().bind_vertex_buffer(*triangle);
  renderer().bind_render_target(nullptr);

  // Someone else's GL work.
  glActiveTexture(GL_TEXTURE1);
  // Direct GL calls change the texture, program and framebuffer bindings without the device
  // knowing.
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // forget_bindings drops the cached state, so each bind below is issued once even though the same
  // objects were bound before.
  renderer().forget_bindings();
  device().reset_stats();

  renderer().bind_texture(*texture, 1);
  renderer().use_effect(*effect);
  renderer().bind_vertex_buffer(*triangle);
  renderer().bind_render_target(nullptr);
  const auto& stats = device().get_stats();
  EXPECT_EQ(stats.m_bind_texture, 1u);
  EXPECT_EQ(stats.m_use_program, 1u);
  EXPECT_EQ(stats.m_bind_vertex_array, 1u);
  EXPECT_EQ(stats.m_bind_framebuffer, 1u);
  GLint program = 0, bound = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(program), effect->m_program->m_program);
  EXPECT_EQ(static_cast<GLuint>(bound), texture->m_handle->m_name);

  renderer().destroy_vertex_buffer(*triangle);
  renderer().destroy_effect(*effect);
  renderer().destroy_texture(*texture);
}

// A diffuse-colour program drawing the triangle between the two x in the colour.
class GlUniformCacheTest : public GlDeviceTest {
 protected:
  // Each call reflects a fresh block, sets the identity matrix and the colour, uploads, and draws
  // a temporary triangle. Because the block is new each time, any skipping comes from the device's
  // per-program record of sent values.
  void draw_in(hal::Effect& effect, const glm::vec4& colour, float left, float right) {
    renderer().use_effect(effect);
    auto block = renderer().create_uniform_block(effect);
    block->set_value(pipeline::uniforms::k_projection_view_world_matrix, glm::mat4(1.0f));
    block->set_value(pipeline::uniforms::k_diffuse_colour, colour);
    device().upload_uniforms(*block);
    auto triangle = positions({left, -0.8f, 0.0f, right, -0.8f, 0.0f, (left + right) / 2, 0.8f, 0.0f});
    renderer().bind_vertex_buffer(*triangle);
    renderer().draw_arrays(hal::k_primitive_triangles, 3, 0);
    renderer().destroy_vertex_buffer(*triangle);
  }
  std::unique_ptr<hal::Effect> diffuse() {
    auto effect = renderer().create_effect("shaders/vs_position", "shaders/ps_diffuse");
    EXPECT_TRUE(renderer().build_effect(*effect, k_position_binding));
    return effect;
  }
  // Colours as RGBA floats for the diffuse uniform.
  static constexpr glm::vec4 k_red{1, 0, 0, 1}, k_green{0, 1, 0, 1}, k_blue{0, 0, 1, 1};
};

TEST_F(GlUniformCacheTest, AValueChangedBetweenTwoDrawsOfOneProgramReachesTheSecondAndOneSentAgainIsSkipped) {
  auto target = cleared_target(false);
  auto effect = diffuse();
  device().reset_stats();
  // The first draw sends both the matrix and the colour: 2 uniforms.
  draw_in(*effect, k_red, -1.0f, -0.2f);
  EXPECT_EQ(device().get_stats().m_uniforms, 2u);
  draw_in(*effect, k_green, 0.2f, 1.0f);
  // The matrix is the same: only the colour went to GL.
  EXPECT_EQ(device().get_stats().m_uniforms, 3u);
  EXPECT_EQ(device().get_stats().m_skipped_uniforms, 1u);
  // The same matrix and the same colour: nothing is sent and the count stays at 3.
  draw_in(*effect, k_green, -0.15f, 0.15f);
  EXPECT_EQ(device().get_stats().m_uniforms, 3u);
  const std::uint8_t* pixels = read_back(*target);
  // Pixel x 13 is NDC about -0.59, inside the red triangle from -1 to -0.2. Pixel 51 is 0.59, in
  // the first green triangle, and 32 is in the centre green one.
  EXPECT_TRUE(pixelNear(pixels, 64, 13, 32, {255, 0, 0, 255}));
  EXPECT_TRUE(pixelNear(pixels, 64, 51, 32, {0, 255, 0, 255}));
  EXPECT_TRUE(pixelNear(pixels, 64, 32, 32, {0, 255, 0, 255}));
  renderer().destroy_effect(*effect);
  renderer().destroy_render_target(*target);
}

TEST_F(GlUniformCacheTest, AProgramKeepsItsValuesAcrossAnotherProgramAndLosesThemToOutsideCallsAndARelink) {
  auto target = cleared_target(false);
  auto first = diffuse();
  auto second = diffuse();
  draw_in(*first, k_red, -1.0f, -0.5f);
  draw_in(*second, k_blue, -0.5f, 0.0f);
  device().reset_stats();
  // Back to the first program: GL still holds its red.
  draw_in(*first, k_red, 0.0f, 0.5f);
  // The first program's red was sent before the second program ran, so switching back costs one
  // program use and no uniforms.
  EXPECT_EQ(device().get_stats().m_uniforms, 0u);
  EXPECT_EQ(device().get_stats().m_use_program, 1u);

  // Someone else's GL work changed the colour: after forgetting, red is sent again.
  const GLint location = glGetUniformLocation(first->m_program->m_program, "uDiffuseColour");
  // The first program is current in GL, so this writes green into it without the device knowing.
  glUniform4f(location, 0.0f, 1.0f, 0.0f, 1.0f);
  renderer().forget_bindings();
  draw_in(*first, k_red, 0.5f, 1.0f);
  // Stats were reset before the previous draw, which sent none. These 2 are the matrix and colour
  // re-sent after forget_bindings.
  EXPECT_EQ(device().get_stats().m_uniforms, 2u);
  const std::uint8_t* pixels = read_back(*target);
  EXPECT_TRUE(pixelNear(pixels, 64, 8, 20, {255, 0, 0, 255}));
  EXPECT_TRUE(pixelNear(pixels, 64, 24, 20, {0, 0, 255, 255}));
  EXPECT_TRUE(pixelNear(pixels, 64, 40, 20, {255, 0, 0, 255}));
  EXPECT_TRUE(pixelNear(pixels, 64, 56, 20, {255, 0, 0, 255}));

  // Linking again zeroes the program's uniforms: the same values go again.
  ASSERT_TRUE(renderer().build_effect(*first, k_position_binding));
  // build_effect on the same effect links it again.
  device().reset_stats();
  renderer().clear(clear_colour(10, 20, 30), 3);
  draw_in(*first, k_red, -1.0f, 1.0f);
  // After the relink both values are sent again, though they equal what was sent before.
  EXPECT_EQ(device().get_stats().m_uniforms, 2u);
  pixels = read_back(*target);
  EXPECT_TRUE(pixelNear(pixels, 64, 32, 20, {255, 0, 0, 255}));
  for (auto* effect : {first.get(), second.get()}) renderer().destroy_effect(*effect);
  renderer().destroy_render_target(*target);
}

TEST_F(GlDeviceTest, RenderStatesReachGlWhenTheyChangeAndAgainAfterOutsideCalls) {
  struct Case {
    const char* name;
    void (hal::Renderer::*set)(bool);
    GLenum capability;  // 0: the depth mask
    bool inverted;      // set on means the capability off
  };
  const Case cases[] = {{"blend", &hal::Renderer::set_blend, GL_BLEND, false},
                        {"depth test", &hal::Renderer::set_depth_test, GL_DEPTH_TEST, false},
                        {"double sided", &hal::Renderer::set_double_sided, GL_CULL_FACE, true},
                        {"depth write", &hal::Renderer::set_depth_write, 0, false}};
  // The depth mask is not a capability, so it is read with glGetBooleanv instead of glIsEnabled.
  const auto gl_has = [](const Case& c) {
    if (c.capability) return glIsEnabled(c.capability) == GL_TRUE;
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    return mask == GL_TRUE;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool on : {true, false}) {
      (renderer().*c.set)(on);
      device().reset_stats();
      (renderer().*c.set)(on);
      // The second set to the same value issues no render-state change.
      EXPECT_EQ(device().get_stats().m_render_states, 0u);
      // For double sided, on means GL_CULL_FACE is disabled, hence the comparison with on !=
      // inverted.
      EXPECT_EQ(gl_has(c), on != c.inverted);
      // Changed behind the device's back, then forgotten: set again.
      const bool outside = !(on != c.inverted);
      if (c.capability) {
        outside ? glEnable(c.capability) : glDisable(c.capability);
      } else {
        glDepthMask(outside ? GL_TRUE : GL_FALSE);
      }
      // After forget_bindings the next set is issued, although its value matches what the device
      // last set.
      renderer().forget_bindings();
      (renderer().*c.set)(on);
      EXPECT_EQ(gl_has(c), on != c.inverted);
    }
  }
  // One sided again culls back faces, whichever face was culled before.
  renderer().set_double_sided(false);
  // Front culling is set while one-sided. Turning double sided on and off again must leave GL_BACK
  // as the cull mode.
  renderer().set_cull_front(true);
  renderer().set_double_sided(true);
  renderer().set_double_sided(false);
  GLint mode = 0;
  glGetIntegerv(GL_CULL_FACE_MODE, &mode);
  EXPECT_EQ(mode, GL_BACK);
  renderer().set_depth_write(true);
  renderer().set_blend(false);
  renderer().set_depth_test(true);
}

TEST_F(GlDeviceTest, UploadedRowsReplaceOnlyTheirBand) {
  // A 4x4 RGBA texture with every byte 128.
  std::vector<std::uint8_t> grey(4 * 4 * 4, 128);
  auto texture = renderer().create_texture(4, 4, hal::k_format_rgba8, hal::k_render_target_modes, grey.data());
  std::vector<std::uint8_t> red;
  // Eight red pixels, enough for two rows of four.
  for (int i = 0; i < 8; ++i) red.insert(red.end(), {255, 0, 0, 255});
  // Rows 1 and 2 become red.
  renderer().upload_texture_rows(*texture, 1, 2, red.data());
  renderer().upload_texture_rows(*texture, 3, 5, red.data());  // clipped to the last row
  renderer().upload_texture_rows(*texture, 9, 1, red.data());  // outside: nothing

  // Read back through a framebuffer on the texture.
  GLuint fbo = 0;
  // The texture is read through a temporary framebuffer of its own, bound directly in GL.
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->m_handle->m_name, 0);
  std::uint8_t pixels[4 * 4 * 4] = {};
  glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  // The framebuffer binding changed without the device knowing, so its cached bindings are
  // dropped.
  renderer().forget_bindings();
  // Row 0 keeps its grey, alpha 128 included, while rows 1, 2 and 3 read red. Rows past the
  // texture are untouched.
  EXPECT_TRUE(pixelNear(pixels, 4, 0, 0, {128, 128, 128, 128}));
  EXPECT_TRUE(pixelNear(pixels, 4, 2, 1, {255, 0, 0, 255}));
  EXPECT_TRUE(pixelNear(pixels, 4, 2, 2, {255, 0, 0, 255}));
  EXPECT_TRUE(pixelNear(pixels, 4, 3, 3, {255, 0, 0, 255}));
  renderer().destroy_texture(*texture);
}

}  // namespace
