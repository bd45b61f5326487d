// The helpers every plan node uses: which technique a part is drawn with,
// what submitting a model puts in the pipeline, and the soft bands.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>

#include "Engine/hal/Renderer.h"
#include "Engine/pipeline/Mesh.h"
#include "Engine/pipeline/Model.h"
#include "Engine/pipeline/Texture.h"
#include "Scene/Nodes/NodeHelpers.h"
#include "SceneGlFixture.h"

namespace {

using namespace vistra;
using namespace vistra::pipeline;

struct Case {
  const char* what;
  bool slot0, slot1, blending, selected, invisible, blend_flag;
  ShadowVariant shadows;
  std::optional<int> expected;
};

TEST(ChooseTechnique, FollowsTheMaterialAndTheCaller) {
  const ShadowVariant none = ShadowVariant::none, one = ShadowVariant::one_map;
  const Case cases[] = {
      {"wall part, plan/3D blend", true, true, false, false, false, true, none, 23},
      {"wall part, receiving shadows", true, true, false, false, false, true, one, 24},
      {"floor", true, false, true, false, false, true, none, 19},
      {"floor, receiving shadows", true, false, true, false, false, true, one, 20},
      {"blend flag without a texture", false, false, false, false, false, true, none, std::nullopt},
      {"translucent textured", true, false, true, false, false, false, one, 22},
      {"translucent textured, selected", true, false, true, true, false, false, none, 32},
      {"plain colour", false, false, false, false, false, false, none, 13},
      {"plain colour, selected", false, false, false, true, false, false, one, 30},
      {"cut volume, selected", false, false, false, true, true, false, none, 33},
      {"textured", true, false, false, false, false, false, one, 11},
      {"textured, selected", true, false, false, true, false, false, none, 26},
  };
  // Slots only need to hold something; no GL texture is made.
  auto texture = std::make_shared<Texture>("texture_t", "t.png", nullptr, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Material material;
    if (c.slot0) material.set_texture(0, texture);
    if (c.slot1) material.set_texture(1, texture);
    material.set_blend(c.blending);
    material.set_selected(c.selected);
    material.set_invisible(c.invisible);
    const std::optional<TechniqueId> id = choose_technique(material, c.blend_flag, c.shadows);
    ASSERT_EQ(id.has_value(), c.expected.has_value());
    if (id) {
      EXPECT_EQ(static_cast<int>(*id), *c.expected);
    }
  }
}

class GlNodeHelpersTest : public scenetest::SceneGlTest {};

TEST_F(GlNodeHelpersTest, SubmittedPartsCarryRangeLayerBoxAndTechnique) {
  ASSERT_TRUE(register_techniques(&pipeline(), renderer()));
  ModelGeometry geometry;
  geometry.vertices.resize(3);
  geometry.indices = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
  geometry.submeshes = {{"Left", 0, 3}, {"boolean", 3, 3}, {"Glass", 6, 3}, {"Top", 9, 3}};
  std::unique_ptr<Model> model = make_model(renderer(), "test", geometry);
  auto texture = std::make_shared<Texture>("texture_t", "t.png", nullptr, nullptr);
  model->get_submesh(2).m_material.set_blend(true);
  model->get_submesh(2).m_material.set_texture(0, texture);
  PartMaterials overrides;
  overrides["Left"].set_texture(0, texture);
  overrides["Left"].set_texture(1, texture);

  AABox box(glm::vec3(1.0f));
  ModelSubmission submission;
  submission.m_box = &box;
  submission.m_blend = true;
  submission.m_overrides = &overrides;
  submission.m_order = 3;
  submission.m_shadows = ShadowVariant::one_map;
  submit_model(pipeline(), *model, submission);
  // "Top" is not in the map and keeps its own material, which has no
  // texture: with the blend flag it has no technique and is left out.
  // "boolean" is neither invisible nor selected.
  const std::vector<DrawItem>& items = pipeline().get_draw_items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].m_material, &overrides["Left"]);
  EXPECT_EQ(items[0].m_appearance, pipeline().get_appearances().get_appearance(24));
  EXPECT_EQ(items[0].m_first_index, 0);
  EXPECT_EQ(items[0].m_count, 3);
  EXPECT_EQ(items[0].m_layer, 1);
  EXPECT_EQ(items[0].m_order, 3);
  EXPECT_EQ(items[0].m_user, &box);
  EXPECT_EQ(items[0].m_index_type, hal::k_index_16);
  EXPECT_EQ(items[1].m_material, &model->get_submesh(2).m_material);
  EXPECT_EQ(items[1].m_appearance, pipeline().get_appearances().get_appearance(20));
  EXPECT_EQ(items[1].m_first_index, 6);
  EXPECT_EQ(items[1].m_layer, 10);

  // A selected invisible cut volume is drawn; a forced appearance serves
  // every part; blended parts can be skipped.
  model->get_submesh(1).m_material.set_invisible(true);
  model->get_submesh(1).m_material.set_selected(true);
  ModelSubmission shadow;
  shadow.m_forced = pipeline().get_appearances().get_appearance(k_appearance_shadow_cast);
  shadow.m_skip_blended = true;
  submit_model(pipeline(), *model, shadow);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[3].m_first_index, 3);
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(items[i].m_appearance, shadow.m_forced);
  pipeline().disable_all_passes();
  pipeline().build();
}

TEST_F(GlNodeHelpersTest, OutlineBandOffsetsEachCornerAlongItsBisector) {
  std::unique_ptr<Mesh> band;
  const std::vector<glm::vec3> square = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}, {0, 0, 0}};
  build_outline_band(renderer(), band, square, glm::vec4(1, 1, 1, 0), glm::vec4(1), 0.075f);
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(band->get_vertex_buffer()->m_vertex_count, 10);
  EXPECT_EQ(band->get_index_buffer(), nullptr);
  // Corner, then its offset; the ring wraps to its first corner. For this
  // ring's turning sense the band lies inside it.
  const std::vector<float> v =
      outline_band_vertices(square, glm::vec4(1, 1, 1, 0), glm::vec4(1), 0.075f);
  ASSERT_EQ(v.size(), 10u * 7u);
  const float d = 0.075f / std::sqrt(2.0f);
  const glm::vec3 inward[] = {{d, 0, d}, {-d, 0, d}, {-d, 0, -d}, {d, 0, -d}, {d, 0, d}};
  for (int k = 0; k <= 4; ++k) {
    SCOPED_TRACE(k);
    const glm::vec3 corner(v[14 * k], v[14 * k + 1], v[14 * k + 2]);
    const glm::vec3 offset(v[14 * k + 7], v[14 * k + 8], v[14 * k + 9]);
    EXPECT_EQ(corner, square[k]);
    EXPECT_NEAR(glm::distance(offset, corner + inward[k]), 0.0f, 1e-5f);
    EXPECT_EQ(v[14 * k + 6], 1.0f);   // inner colour on the corner
    EXPECT_EQ(v[14 * k + 13], 0.0f);  // outer colour on the offset
  }

  // Repeated points are no corners; two distinct points make no band.
  const std::vector<glm::vec3> line = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}};
  build_outline_band(renderer(), band, line, glm::vec4(1), glm::vec4(1), 0.075f);
  EXPECT_EQ(band, nullptr);
}

TEST(AppendBand, StripsPairsWithDoubledEnds) {
  std::vector<float> vertices;
  const std::vector<glm::vec3> points = {{0, 0, 0}, {4, 0, 0}, {4, 0, 0}, {4, 0, 0}};
  append_band(0.05f, vertices, points, glm::vec4(1), glm::vec4(1, 1, 1, 0), std::nullopt);
  // First point, four vertices per pair, last moved point again.
  ASSERT_EQ(vertices.size(), 10u * 7u);
  auto at = [&](int v) {
    return glm::vec3(vertices[v * 7], vertices[v * 7 + 1], vertices[v * 7 + 2]);
  };
  EXPECT_EQ(at(0), glm::vec3(0, 0, 0));
  // The horizontal normal of +x is +z.
  EXPECT_NEAR(glm::distance(at(2), glm::vec3(0, 0, 0.05f)), 0.0f, 1e-6f);
  EXPECT_EQ(vertices[2 * 7 + 6], 0.0f);
  // A segment without length gets no width, never NaN.
  EXPECT_EQ(at(8), glm::vec3(4, 0, 0));
  EXPECT_EQ(at(9), at(8));
}

}  // namespace
