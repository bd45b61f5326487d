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
  std::unique_ptr<Mesh> box = build_polygon_mesh(renderer(), faces.data(), placements.data(),
                                                 static_cast<unsigned>(faces.size()));
  Material white;
  white.set_diffuse_colour({0.9f, 0.9f, 0.9f, 1.0f});
  enginetest::ScriptedNode node(
      "box", scene::k_flag_visual | scene::k_flag_shadow, [&](auto& self, Pipeline& pipe) {
        DrawItem* item = pipe.add_draw_item();
        enginetest::draw_mesh(*item, *box);
        item->m_material = &white;
        item->m_appearance = self.m_render_kind == k_render_shadow
                                 ? pipe.get_appearances().get_appearance(k_appearance_shadow_cast)
                                 : technique_appearance(pipe, with_shadows(TechniqueId::lit_col,
                                                                           ShadowVariant::one_map));
      });
  m_root.add_child(&node);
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
  m_root.remove_child(&node);
  box.reset();
}

}  // namespace
