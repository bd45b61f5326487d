// Engine resources that own GL objects: textures made from loader data, and
// meshes and textures that free their GL objects when they go.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstring>

#include "Engine/pipeline/Mesh.h"
#include "Engine/pipeline/Texture.h"
#include "Engine/pipeline/TextureLoader.h"
#include "GlEngineFixture.h"
#include "Platform/image/Image.h"
#include "support/TempDir.h"

namespace {

using namespace vistra;
using namespace vistra::pipeline;

// Adds nothing to EngineGlTest, whose context and renderer() every test here uses.
class GlResourceTest : public enginetest::EngineGlTest {};

TEST_F(GlResourceTest, LoaderDataBecomesATextureOfItsSize) {
  // Eight bytes make one RGBA row of 2 x 1 pixels, which matches the size.
  const TextureData raw({1, 2, 3, 4, 5, 6, 7, 8}, 2, 1);
  auto texture = make_texture2d(renderer(), raw, hal::k_bundle_texture_modes);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->m_width, 2);
  EXPECT_EQ(texture->m_height, 1);
  EXPECT_EQ(texture->m_modes.m_bits, 11);
  EXPECT_TRUE(glIsTexture(texture->m_handle->m_name));

  // Pixels that do not match the size make an empty texture, not an over-read.
  const TextureData short_pixels({1, 2, 3, 4}, 2, 2);
  auto empty = make_texture2d(renderer(), short_pixels, hal::k_bundle_texture_modes);
  EXPECT_EQ(empty->m_width, 0);
  EXPECT_EQ(make_texture2d(renderer(), TextureData(), hal::k_bundle_texture_modes)->m_width, 0);

  // An already uploaded texture is adopted under its GL name.
  GLuint name = 0;
  // The name is made with GL directly. TextureData carrying it with size 4 x 4 adopts it, and
  // destroy_texture then deletes it.
  glGenTextures(1, &name);
  auto adopted = make_texture2d(renderer(), TextureData(4, 4, static_cast<int>(name)), hal::k_bundle_texture_modes);
  EXPECT_EQ(adopted->m_handle->m_name, name);
  EXPECT_EQ(adopted->m_width, 4);
  // All three are destroyed, the empty one included; the adopted name stops being a texture
  // afterwards.
  for (auto* t : {texture.get(), empty.get(), adopted.get()}) renderer().destroy_texture(*t);
  EXPECT_FALSE(glIsTexture(name));
}

TEST_F(GlResourceTest, TexturesAndMeshesFreeTheirGlObjects) {
  const std::uint8_t white[4] = {255, 255, 255, 255};
  GLuint texture_name = 0;
  {
    // The Texture owns the handle from create_texture, so its GL texture is deleted when it leaves
    // the scope.
    Texture texture("texture_w", "w.png",
                    renderer().create_texture(1, 1, hal::k_format_rgba8, hal::k_bundle_texture_modes, white),
                    &renderer());
    texture_name = texture.get_texture2d()->m_handle->m_name;
    EXPECT_TRUE(glIsTexture(texture_name));
  }
  EXPECT_FALSE(glIsTexture(texture_name));

  GLuint vertex_buffer = 0, index_buffer = 0;
  {
    auto vertices = centre_triangle();
    const std::uint16_t indices[] = {0, 1, 2};
    auto index = renderer().create_index_buffer(3, hal::k_index_16, hal::k_usage_static, indices);
    // Buffer names are read before the move, since Mesh takes ownership of both buffers and frees
    // them when it goes.
    vertex_buffer = vertices->m_handle->m_buffer;
    index_buffer = index->m_handle->m_buffer;
    Mesh mesh(&renderer(), std::move(vertices), std::move(index), 3);
    EXPECT_EQ(mesh.get_index_count(), 3u);
    EXPECT_TRUE(glIsBuffer(vertex_buffer));
  }
  EXPECT_FALSE(glIsBuffer(vertex_buffer));
  EXPECT_FALSE(glIsBuffer(index_buffer));
}

TEST_F(GlResourceTest, WithoutPvrtcAPvrTextureComesFromTheImageOfItsStem) {
  ASSERT_FALSE(device().supports_pvrtc());  // Mesa has none
  testsupport::TempDir dir;
  // Builds a bundle in a temporary directory holding a pvr file and a 2 x 1 PNG with the same
  // stem.
  std::filesystem::create_directories(dir / "Data/Textures/PVR");
  std::string pvr(52 + 32, '\0');
  const std::uint32_t header[] = {52, 8, 8, 0, 25, 32, 4, 0, 0, 0, 0};
  std::memcpy(pvr.data(), header, sizeof header);
  pvr.replace(44, 4, "PVR!");
  testsupport::writeFile(dir / "Data/Textures/PVR/tile.pvr", pvr);
  platform::Image image;
  image.width = 2;
  image.height = 1;
  image.pixels = {255, 0, 0, 255, 0, 0, 255, 255};
  testsupport::writeFile(dir / "Data/Textures/PVR/tile.png", platform::encodePng(image));
  // Points the bundle at the temporary directory so Data/Textures/PVR resolves there.
  platform::Bundle::main().setRoot(dir.path());
  // The loader's renderer is set only for this load and cleared right after, so it does not
  // outlive the test.
  set_texture_loader_renderer(&renderer());

  // The loader's stderr output during the fallback is captured and discarded.
  testing::internal::CaptureStderr();
  const TextureData data = load_texture_data("tile", "png");
  testing::internal::GetCapturedStderr();
  set_texture_loader_renderer(nullptr);
  // The data comes from the decoded PNG, not an uploaded texture, so the texture is made from its
  // 2 x 1 pixels.
  EXPECT_FALSE(data.m_uploaded);
  auto texture = make_texture2d(renderer(), data, hal::k_bundle_texture_modes);
  EXPECT_EQ(texture->m_width, 2);
  EXPECT_EQ(texture->m_height, 1);
  renderer().destroy_texture(*texture);
}

}  // namespace
