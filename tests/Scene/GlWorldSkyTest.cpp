// The ground with its grid, the sky box, and a shadow cast on the ground,
// as read back from rendered frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "Engine/pipeline/Mesh.h"
#include "Engine/pipeline/Pipeline.h"
#include "Engine/pipeline/PolygonMeshBuilder.h"
#include "Scene/Appearance/Techniques.h"
#include "Scene/Nodes/HSkyNode.h"
#include "Scene/Nodes/HWorldNode.h"
#include "SceneGlFixture.h"

namespace {

using namespace vistra;
using namespace vistra::pipeline;

class GlWorldSkyTest : public scenetest::SceneGlTest {
 protected:
  void SetUp() override {
    SceneGlTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(register_techniques(&pipeline(), renderer()));
    m_root.add_child(&m_world);
    m_root.add_child(&m_sky);
  }
  void TearDown() override {
    release_all(m_root);
    SceneGlTest::TearDown();
  }

  // Darkest luminance in a few columns around a pixel column of one row.
  int darkest(const std::uint8_t* pixels, int size, float column, int row) {
    int low = 255;
    for (int x = static_cast<int>(column) - 2; x <= static_cast<int>(column) + 2; ++x) {
      low = std::min(low, luminance(pixels, size, x, row));
    }
    return low;
  }

  // A unit box standing on the ground at the origin (no bottom face).
  std::unique_ptr<Mesh> unit_box() {
    const std::vector<glm::vec2> square = {
        {-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}};
    std::vector<glm::mat4> placements;
    const glm::vec3 normals[] = {{0, 1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const glm::vec3& n : normals) {
      glm::mat4 turn(1.0f);
      if (n.y == 0.0f)
        turn = glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::cross(glm::vec3(0, 1, 0), n));
      placements.push_back(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0.5f, 0) + n * 0.5f) * turn);
    }
    const std::vector<std::vector<glm::vec2>> faces(placements.size(), square);
    return build_polygon_mesh(renderer(), faces.data(), placements.data(), static_cast<unsigned>(faces.size()));
  }

  // A lit node of the mesh that casts shadows and receives the map's.
  std::unique_ptr<enginetest::ScriptedNode> shadowed(const Mesh& mesh, Material& material,
                                                     const glm::mat4& world = glm::mat4(1.0f)) {
    return std::make_unique<enginetest::ScriptedNode>(
        "shadowed", scene::k_flag_visual | scene::k_flag_shadow, [&mesh, &material, world](auto& self, Pipeline& pipe) {
          DrawItem* item = pipe.add_draw_item();
          enginetest::draw_mesh(*item, mesh);
          item->m_material = &material;
          item->m_world = world;
          item->m_appearance = self.m_render_kind == k_render_shadow
                                   ? pipe.get_appearances().get_appearance(k_appearance_shadow_cast)
                                   : technique_appearance(pipe, with_shadows(TechniqueId::lit_col,
                                                                             ShadowVariant::one_map));
        });
  }

  scene::Scene m_root{"Main Scene"};
  HWorldNode m_world;
  HSkyNode m_sky;
};

TEST_F(GlWorldSkyTest, PlanGridMarksWholeMetresDarkerThanHalfMetres) {
  look_down(10.0f);
  const int size = 256;
  const std::uint8_t* pixels = draw(m_root, size);
  // 25.6 pixels a metre, the origin at the centre; a row between lines.
  const float per_metre = size / 10.0f;
  const int row = static_cast<int>(size / 2 + 0.37f * per_metre);
  for (int metre : {-2, 1, 3}) {
    SCOPED_TRACE(metre);
    const float whole = size / 2 + metre * per_metre;
    const float half = whole + 0.5f * per_metre;
    const float inside = whole + 0.37f * per_metre;
    EXPECT_LT(darkest(pixels, size, whole, row), darkest(pixels, size, half, row) - 10);
    EXPECT_LT(darkest(pixels, size, half, row),
              luminance(pixels, size, static_cast<int>(inside), row));
  }
}

TEST_F(GlWorldSkyTest, EyeLevelViewShowsSkyAboveAndGroundBelow) {
  look_at({0, 1.7f, 5}, {0, 1.7f, -5});
  const int size = 64;
  const std::uint8_t* pixels = draw(m_root, size);
  for (int x : {4, 32, 60}) {
    const testsupport::Rgba sky = testsupport::pixelAt(pixels, size, x, size - 2);
    const testsupport::Rgba ground = testsupport::pixelAt(pixels, size, x, 2);
    EXPECT_GT(sky.b, sky.r + 40) << "sky at column " << x;
    EXPECT_LT(std::abs(ground.b - ground.r), 25) << "ground at column " << x;
    EXPECT_GT(luminance(pixels, size, x, 2), 120);
  }
  // The box follows the eye: from far away the same sky shows.
  look_at({300, 1.7f, 5}, {300, 1.7f, -5});
  pixels = draw(m_root, size);
  EXPECT_GT(testsupport::pixelAt(pixels, size, 32, size - 2).b,
            testsupport::pixelAt(pixels, size, 32, size - 2).r + 40);
}

TEST_F(GlWorldSkyTest, LitBoxShadowsTheGroundAwayFromTheLight) {
  // A unit box standing on the ground, drawn into the shadow map and lit.
  std::unique_ptr<Mesh> box = unit_box();
  Material white;
  white.set_diffuse_colour({0.9f, 0.9f, 0.9f, 1.0f});
  std::unique_ptr<enginetest::ScriptedNode> node = shadowed(*box, white);
  m_root.add_child(node.get());
  m_shadow_half_size = 3.0f;
  look_at({0, 1.7f, 5}, {0, 0.3f, 0});
  const int size = 128;
  const std::uint8_t* pixels = draw(m_root, size, true);

  // The light comes from -x, +z: the shadow falls to the right of the box
  // and behind it, the mirrored place on the left is lit.
  const glm::ivec2 shaded = pixel_of({0.85f, 0, -0.7f}, size);
  const glm::ivec2 lit = pixel_of({-0.85f, 0, -0.7f}, size);
  EXPECT_LT(luminance(pixels, size, shaded.x, shaded.y) + 40,
            luminance(pixels, size, lit.x, lit.y));
  // The box's top faces the sun more than its front does.
  const glm::ivec2 front = pixel_of({0, 0.5f, 0.5f}, size);
  const glm::ivec2 top = pixel_of({0, 1.0f, 0}, size);
  EXPECT_GT(luminance(pixels, size, top.x, top.y), luminance(pixels, size, front.x, front.y) + 10);
  m_root.remove_child(node.get());
}

// The shadow map of the application's size over a house-sized light box.
class GlShadowedWallTest : public GlWorldSkyTest {
 protected:
  PipelineSizes pipeline_sizes() const override {
    PipelineSizes sizes = enginetest::k_small_sizes;
    sizes.m_shadow_size = 4096;
    return sizes;
  }
};

TEST_F(GlShadowedWallTest, ALitWallFaceIsEvenlyLitAndItsShadowStartsAtItsFoot) {
  // A wall 4 m long, 2.5 m high and 0.2 m thick; its front face (+z) meets
  // the light at a slant, as the walls of a room do.
  std::unique_ptr<Mesh> box = unit_box();
  Material plaster;
  plaster.set_diffuse_colour({0.9f, 0.9f, 0.9f, 1.0f});
  std::unique_ptr<enginetest::ScriptedNode> wall =
      shadowed(*box, plaster, glm::scale(glm::mat4(1.0f), glm::vec3(4.0f, 2.5f, 0.2f)));
  m_root.add_child(wall.get());
  m_shadow_half_size = 7.5f;
  look_at({0.5f, 2.0f, 4.5f}, {0.0f, 1.2f, 0.0f});
  const int size = 256;
  const std::uint8_t* pixels = draw(m_root, size, true);

  // Nothing stands between the face and the light: every point of it shows
  // the same light, without the rings of a face shadowing itself.
  int low = 255, high = 0;
  for (float x = -1.8f; x <= 1.8f; x += 0.1f)
    for (float y = 0.2f; y <= 2.3f; y += 0.1f) {
      const glm::ivec2 p = pixel_of({x, y, 0.1f}, size);
      const int l = luminance(pixels, size, p.x, p.y);
      low = std::min(low, l);
      high = std::max(high, l);
    }
  EXPECT_LE(high - low, 6) << "darkest " << low << ", lightest " << high;
  // Seen from behind: the ground is shadowed right from the wall's back
  // face (the shadow keeps to its wall); beside the wall it is lit.
  look_at({2.5f, 3.0f, -3.5f}, {0.0f, 0.0f, -0.3f});
  pixels = draw(m_root, size, true);
  const glm::ivec2 behind = pixel_of({0.0f, 0.0f, -0.15f}, size);
  const glm::ivec2 beside = pixel_of({-2.5f, 0.0f, -0.5f}, size);
  EXPECT_LT(luminance(pixels, size, behind.x, behind.y) + 40, luminance(pixels, size, beside.x, beside.y));
  m_root.remove_child(wall.get());
}

}  // namespace
