/*
 * Tests ray picking, starting with the raw ray-triangle test and then ModelSelector on a loaded
 * model. The model is a 0.5-half-size "paint" cube inside a 1.0-half-size "boolean" shell. The
 * fixture loads it through load_model and hands it to the selector. A pick writes the hit point
 * and normal into out-parameters and the material into the global last_picked_material. The global
 * texture_picking_flag decides whether unpickable submeshes are passed over. The tests cover the
 * nearest hit within a finite reach, per-name material overrides, the model transform, the
 * no-model case and equal-distance ties.
 */
#include <gtest/gtest.h>

#include "Engine/pipeline/RayTriangle.h"

using namespace vistra::pipeline;

TEST(RayTriangle, HitsBothWindingsAndMissesOutsideOrBehind) {
  const glm::vec3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
  // The direction is 10 long and t is a fraction of it: from z 5 down to the plane z 0 is 5 of 10,
  // so t is 0.5.
  const glm::vec3 down(0, 0, -10);
  float t = -1.0f;
  ASSERT_TRUE(ray_triangle_intersection({0.25f, 0.25f, 5}, down, a, b, c, t));
  EXPECT_FLOAT_EQ(t, 0.5f);
  t = -1.0f;
  // Swapping two corners still hits, so neither winding is culled.
  ASSERT_TRUE(ray_triangle_intersection({0.25f, 0.25f, 5}, down, a, c, b, t));
  EXPECT_FLOAT_EQ(t, 0.5f);
  EXPECT_FALSE(ray_triangle_intersection({0.75f, 0.75f, 5}, down, a, b, c, t));  // beyond the hypotenuse
  // The plane lies behind an origin at z -5 moving down, so the hit would need a negative t.
  EXPECT_FALSE(ray_triangle_intersection({0.25f, 0.25f, -5}, down, a, b, c, t));  // behind the origin
  EXPECT_FALSE(ray_triangle_intersection({0.25f, 0.25f, 5}, {1, 0, 0}, a, b, c, t));  // parallel
}

#include <glm/gtc/matrix_transform.hpp>

#include "Engine/pipeline/Model.h"
#include "Engine/pipeline/ModelSelector.h"
#include "Engine/pipeline/ObjLoader.h"
#include "ModelTestBundle.h"

namespace {

using enginetest::ModelTestBundle;

// A unit cube of a pickable paint inside a 2 m "boolean" shell.
class ModelSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_bundle.add("Data/Objects/box.mtl", "newmtl paint\nd 1\nnewmtl boolean\nd 1\n");
    // The shell's corners are numbered after the inner cube's eight vertices.
    m_bundle.add("Data/Objects/box.obj", "mtllib box.mtl\n" + enginetest::cube_obj(0.5f, "paint") +
                                             enginetest::cube_obj(1.0f, "boolean", 8));
    m_model = load_model(nullptr, "Data//Objects//box");
    m_selector.set_model(m_model.get());
  }
  // The flag is a global, so it is reset here to keep one test's setting out of the next.
  void TearDown() override { texture_picking_flag = false; }

  Material& material(const char* name) {
    for (int i = 0; i < m_model->get_submesh_count(); ++i) {
      if (m_model->get_submesh(i).m_name == name) return m_model->get_submesh(i).m_material;
    }
    throw std::runtime_error(name);
  }

  ModelTestBundle m_bundle;
  std::unique_ptr<Model> m_model;
  ModelSelector m_selector;
  // Starts at z 5 and reaches down to z -5.
  const Ray m_down_z{{0, 0, 5}, {0, 0, -10}};
  glm::vec3 m_point{0.0f}, m_normal{0.0f};
};

}  // namespace

TEST_F(ModelSelectorTest, NearestTriangleWithinReach) {
  // Without the flag, the shell at z 1 is hit even though boolean materials are loaded as
  // unpickable.
  ASSERT_TRUE(m_selector.pick(m_down_z, m_point, m_normal, false));
  EXPECT_EQ(m_point, glm::vec3(0, 0, 1));  // the shell
  EXPECT_EQ(m_normal, glm::vec3(0, 0, 1));
  EXPECT_EQ(last_picked_material, &material("boolean"));

  // With the texture-picking flag the shell is passed through.
  texture_picking_flag = true;
  ASSERT_TRUE(m_selector.pick(m_down_z, m_point, m_normal, false));
  // The inner cube's top face is at z 0.5.
  EXPECT_EQ(m_point, glm::vec3(0, 0, 0.5f));
  EXPECT_EQ(m_normal, glm::vec3(0, 0, 1));
  EXPECT_EQ(last_picked_material, &material("paint"));

  // A reach that ends before the model, even though the line would hit.
  EXPECT_FALSE(m_selector.pick(Ray{{0, 0, 5}, {0, 0, -3.9f}}, m_point, m_normal, false));
  // From inside the paint cube the far side is hit, facing away.
  ASSERT_TRUE(m_selector.pick(Ray{{0, 0, 0}, {0, 0, -10}}, m_point, m_normal, false));
  // The inner cube's bottom at z -0.5 comes before the shell's bottom at z -1, and it reports that
  // face's outward normal.
  EXPECT_EQ(m_point, glm::vec3(0, 0, -0.5f));
  EXPECT_EQ(m_normal, glm::vec3(0, 0, -1));
}

TEST_F(ModelSelectorTest, OverridesDecideForTheirSubmeshes) {
  ModelSelector::MaterialOverrides overrides;
  // Overrides are looked up by submesh name. Here paint is turned unpickable while boolean has no
  // entry yet, so its loaded unpickable material applies and nothing is hit.
  overrides["paint"].set_pickable(false);
  m_selector.set_material_overrides(&overrides);
  texture_picking_flag = true;
  EXPECT_FALSE(m_selector.pick(m_down_z, m_point, m_normal, false));
  overrides["boolean"].set_pickable(true);
  ASSERT_TRUE(m_selector.pick(m_down_z, m_point, m_normal, false));
  EXPECT_EQ(m_point, glm::vec3(0, 0, 1));
  // The reported material is the override object itself, not the loaded one.
  EXPECT_EQ(last_picked_material, &overrides["boolean"]);
}

TEST_F(ModelSelectorTest, TransformBringsHitsToTheWorld) {
  // A model point p maps to 2p + (1, 0, 0), so the paint top at (0, 0, 0.5) lands at (1, 0, 1).
  m_selector.set_transform(glm::translate(glm::mat4(1.0f), glm::vec3(1, 0, 0)) *
                           glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)));
  texture_picking_flag = true;
  ASSERT_TRUE(m_selector.pick(Ray{{1, 0, 5}, {0, 0, -10}}, m_point, m_normal, false));
  EXPECT_EQ(m_point, glm::vec3(1, 0, 1));
  EXPECT_EQ(m_normal, glm::vec3(0, 0, 2));  // scaled with the model, not normalised
}

TEST_F(ModelSelectorTest, NoModelOrCpuCopyIsNoHit) {
  ModelSelector empty;
  EXPECT_FALSE(empty.pick(m_down_z, m_point, m_normal, false));
  // A model made directly from null pointer arguments gives no hit either.
  Model bare("bare", nullptr, nullptr, 1);
  empty.set_model(&bare);
  EXPECT_FALSE(empty.pick(m_down_z, m_point, m_normal, false));
}

TEST(ModelSelector, EqualDistancesGoToTheLaterTriangle) {
  // Two copies of the same triangle in the plane z 0, differing only in their vertex normals (-z,
  // then +z), each in its own submesh.
  ModelGeometry g;
  for (int copy = 0; copy < 2; ++copy) {
    for (const glm::vec3& p : {glm::vec3(-1, -1, 0), glm::vec3(1, -1, 0), glm::vec3(0, 1, 0)}) {
      ModelVertex v;
      v.position = p;
      v.normal = glm::vec3(0, 0, copy ? 1.0f : -1.0f);
      // Each corner gets its own vertex, indexed by the vertex count before it is added.
      g.indices.push_back(std::uint16_t(g.vertices.size()));
      g.vertices.push_back(v);
    }
    g.submeshes.push_back({copy ? "second" : "first", std::uint32_t(copy * 3), 3});
  }
  const auto model = make_model(nullptr, "twins", g);
  ModelSelector selector;
  selector.set_model(model.get());
  glm::vec3 point, normal;
  // Both triangles are hit at t 0.5, and the pick takes the second. The +z normal shows the result
  // comes from the stored vertex normals, since both copies wind the same way.
  ASSERT_TRUE(selector.pick(Ray{{0, 0, 1}, {0, 0, -2}}, point, normal, false));
  EXPECT_EQ(last_picked_material, &model->get_submesh(1).m_material);
  EXPECT_EQ(normal, glm::vec3(0, 0, 1));
}
