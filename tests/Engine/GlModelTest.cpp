// Models on a real (headless Mesa) context: an OBJ with a textured MTL, a
// built face with a hole and a polygon mesh, drawn and probed.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <glm/gtc/matrix_transform.hpp>

#include "Engine/pipeline/Mesh.h"
#include "Engine/pipeline/Model.h"
#include "Engine/pipeline/Resource.h"
#include "Engine/pipeline/ModelBuilder.h"
#include "Engine/pipeline/ObjLoader.h"
#include "Engine/pipeline/PolygonMeshBuilder.h"
#include "Engine/pipeline/Texture.h"
#include "Engine/pipeline/TextureFromPath.h"
#include "Engine/pipeline/TextureLoader.h"
#include "Engine/pipeline/UniformBlock.h"
#include "GlEngineFixture.h"
#include "ModelTestBundle.h"
#include "Platform/image/Image.h"

namespace {

using namespace vistra;
using namespace vistra::pipeline;
using testsupport::pixelNear;

// Define list handed to build_effect by red_effect, together with the position-only binding, for
// the red fragment shader.
constexpr const char* k_red_define[] = {"TEST_RED"};
// Colour the cleared targets start with; the second test clears to the same values before the
// polygon mesh, so these are the pixels expected wherever nothing is drawn.
constexpr testsupport::Rgba k_clear{10, 20, 30, 255};

class GlModelTest : public enginetest::EngineGlTest {
 protected:
  // Unsets the renderer that the first test hands to the texture loader, before the base class
  // tears down the context that renderer draws on.
  void TearDown() override {
    set_texture_loader_renderer(nullptr);
    enginetest::EngineGlTest::TearDown();
  }

  // Draws every submesh of the mesh with the effect and identity matrices.
  void draw(Mesh& mesh, hal::Effect& effect, const Material* material = nullptr) {
    renderer().use_effect(effect);
    auto block = renderer().create_uniform_block(effect);
    // With the identity matrix, model coordinates are clip coordinates: on the 64-pixel target, x
    // = -0.8 lands at (1 - 0.8) / 2 * 64 ≈ 6 and x = 0.8 at ≈ 57.
    block->set_value(uniforms::k_projection_view_world_matrix, glm::mat4(1.0f));
    if (material) {
      block->set_value(uniforms::k_diffuse_colour, material->get_diffuse_colour());
      // The sampler reads unit 0, the same unit the material's first texture is bound to on the
      // next line.
      block->set_value(uniforms::k_diffuse_map, std::int32_t(0));
      if (Texture* texture = material->get_texture(0)) renderer().bind_texture(*texture->get_texture2d(), 0);
    }
    // Uploaded only after every value is set, so the draw sees the matrix, colour and sampler
    // together.
    device().upload_uniforms(*block);
    renderer().bind_vertex_buffer(*mesh.get_vertex_buffer());
    renderer().bind_index_buffer(*mesh.get_index_buffer());
    // Draws the whole index list from offset 0 as 16-bit triangles, so this helper only suits
    // meshes with 16-bit indices.
    renderer().draw_elements(hal::k_index_16, hal::k_primitive_triangles, int(mesh.get_index_count()), 0);
  }

  // Returns the effect even when the build fails; the non-fatal expectation records the failure,
  // and the caller destroys the effect through the renderer.
  std::unique_ptr<hal::Effect> red_effect() {
    auto effect = renderer().create_effect("shaders/vs_position", "shaders/ps_red");
    EXPECT_TRUE(renderer().build_effect(*effect, enginetest::k_position_binding, k_red_define));
    return effect;
  }
};

TEST_F(GlModelTest, DiffuseMapOfTheMtlShowsOnTheQuadTheRightWayUp) {
  // Effects come from the test shaders, before the bundle moves to the models.
  auto effect = renderer().create_effect("shaders/vs_textured", "shaders/ps_textured");
  ASSERT_TRUE(renderer().build_effect(*effect, enginetest::k_standard_bindings));

  // In-memory files under the paths the loader asks for; the model and its texture are read from
  // here.
  enginetest::ModelTestBundle bundle;
  platform::Image image;
  // 2 by 2 RGBA, so the pixel list below holds 2 * 2 * 4 = 16 bytes, row by row from the top.
  image.width = image.height = 2;
  // Top row red, green; bottom row blue, white.
  image.pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  // The MTL names only check.png, yet the texture is stored under Data/Textures/PVR; the path
  // check below shows the loader looks there.
  bundle.add("Data/Textures/PVR/check.png", platform::encodePng(image));
  bundle.add("Data/Objects/quad.mtl", "newmtl board\nd 1\nKd 0.2 0.2 0.2\nmap_Kd check.png\n");
  // The second triangle is listed clockwise: the loader turns it to face +z,
  // so culling keeps it.
  bundle.add("Data/Objects/quad.obj",
             "mtllib quad.mtl\n"
             "v -0.8 -0.8 0\nv 0.8 -0.8 0\nv 0.8 0.8 0\nv -0.8 0.8 0\n"
             "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
             "usemtl board\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 4/4/1 3/3/1\n");
  // The loader needs a renderer to turn map_Kd into a GL texture; TearDown unsets it.
  set_texture_loader_renderer(&renderer());

  // The doubled separators and the missing extension are kept in the texture path checked below.
  auto model = load_model(&renderer(), "Data//Objects//quad");
  ASSERT_NE(model->get_mesh(), nullptr);
  // Both faces come after the one usemtl, so they form a single submesh.
  ASSERT_EQ(model->get_submesh_count(), 1);
  const Material& material = model->get_submesh(0).m_material;
  // Kd 0.2 does not survive: with a diffuse map the colour is white, so the texture shows
  // unscaled.
  EXPECT_EQ(material.get_diffuse_colour(), glm::vec4(1.0f));
  ASSERT_NE(material.get_texture(0), nullptr);
  EXPECT_EQ(material.get_texture(0)->get_path(), "Data//Textures//PVR//check.png");
  EXPECT_EQ(material.get_texture(0)->get_texture2d()->m_width, 2);
  // One shared texture per file.
  EXPECT_EQ(texture_from_path("Data//Textures//PVR//check.png").get(), material.get_texture(0));

  // 64 by 64, the width passed to every pixelNear below.
  auto target = cleared_target(false);
  draw(*model->get_mesh(), *effect, &material);
  const std::uint8_t* pixels = read_back(*target);
  // Quadrant centres of the quad (rows counted from the bottom).
  EXPECT_TRUE(pixelNear(pixels, 64, 19, 44, {255, 0, 0, 255}, 6));
  EXPECT_TRUE(pixelNear(pixels, 64, 44, 44, {0, 255, 0, 255}, 6));
  EXPECT_TRUE(pixelNear(pixels, 64, 19, 19, {0, 0, 255, 255}, 6));
  EXPECT_TRUE(pixelNear(pixels, 64, 44, 19, {255, 255, 255, 255}, 6));
  // Pixel (1, 1) lies outside the quad's 6..57 span and keeps the clear colour.
  EXPECT_TRUE(pixelNear(pixels, 64, 1, 1, k_clear));

  // The cache holds textures weakly: gone with the last model using them.
  model.reset();
  // The cache key is built from the path without its extension.
  EXPECT_EQ(ResourceCache::instance().find(texture_cache_key("Data//Textures//PVR//check")), nullptr);
  renderer().destroy_effect(*effect);
  renderer().destroy_render_target(*target);
}

TEST_F(GlModelTest, BuiltFaceShowsItsHoleAndPolygonMeshesDraw) {
  auto effect = red_effect();
  // Same turn for the built face and the polygon mesh; the pixel checks expect the turned geometry
  // to face the viewer under the identity matrix.
  const glm::mat4 stand = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1, 0, 0));

  ModelBuilder builder(&renderer());
  // Outlines close by repeating their first point: five points for a square.
  builder.add_shape(MeshShape("Left", {{-0.8f, -0.8f}, {0.8f, -0.8f}, {0.8f, 0.8f}, {-0.8f, 0.8f}, {-0.8f, -0.8f}},
                              stand, 0.2f),
                    kBaseShape);
  // The sub-area inside the base shape is cut out of the face, which the centre probe checks.
  builder.add_shape(MeshShape("window", {{-0.3f, -0.3f}, {0.3f, -0.3f}, {0.3f, 0.3f}, {-0.3f, 0.3f}, {-0.3f, -0.3f}},
                              stand, 0.2f),
                    kSubArea);
  auto model = builder.build();
  EXPECT_EQ(model->get_name(), "Model_Builder");
  ASSERT_NE(model->get_mesh(), nullptr);
  // The GPU mesh matches the CPU-side geometry the model keeps, index for index and vertex for
  // vertex.
  EXPECT_EQ(model->get_mesh()->get_index_count(), model->get_cpu_geometry()->indices.size());
  EXPECT_EQ(model->get_mesh()->get_vertex_buffer()->m_vertex_count, model->get_cpu_geometry()->vertices.size());

  auto target = cleared_target(false);
  draw(*model->get_mesh(), *effect);
  const std::uint8_t* pixels = read_back(*target);
  // The window spans ±0.3, pixels about 22..41, so the centre shows the clear colour.
  EXPECT_TRUE(pixelNear(pixels, 64, 32, 32, k_clear));          // the hole
  // (10, 10) lies inside the outer square (6..57) and outside the window (22..41).
  EXPECT_TRUE(pixelNear(pixels, 64, 10, 10, {255, 0, 0, 255}));  // the face, front side
  EXPECT_TRUE(pixelNear(pixels, 64, 1, 1, k_clear));

  const std::vector<glm::vec2> square[] = {{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}, {-0.5f, -0.5f}}};
  auto mesh = build_polygon_mesh(&renderer(), square, &stand, 1);
  ASSERT_NE(mesh, nullptr);
  // Two triangles over four vertices: the repeated closing point adds no vertex.
  EXPECT_EQ(mesh->get_index_count(), 6u);
  EXPECT_EQ(mesh->get_vertex_buffer()->m_vertex_count, 4u);
  // The target from the first draw is still bound; it is cleared to the k_clear values again.
  renderer().clear(clear_colour(10, 20, 30), 3);
  draw(*mesh, *effect);
  pixels = read_back(*target);
  // The square spans ±0.5, pixels 16..48: the centre is covered and (5, 5) is not.
  EXPECT_TRUE(pixelNear(pixels, 64, 32, 32, {255, 0, 0, 255}));
  EXPECT_TRUE(pixelNear(pixels, 64, 5, 5, k_clear));

  renderer().destroy_effect(*effect);
  renderer().destroy_render_target(*target);
}

}  // namespace
