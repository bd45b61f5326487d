// Holes that doors and windows cut in their wall: the faces lose the
// opening's area (up to the top in the plan view, where the top loses the
// footprint too), and a hidden opening cuts nothing.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "Engine/pipeline/MeshShape.h"
#include "Model/Bridges/HFurnishingGraphics.h"
#include "CatalogueRecord.h"
#include "Model/Catalogue/Object3DMetaData.h"
#include "Model/Plan/HFurnishing.h"
#include "PlanSceneFixture.h"
#include "Scene/Nodes/HFurnitureNode.h"

namespace {

using namespace vistra;

class GlWallOpeningTest : public scenetest::PlanSceneTest {
 protected:
  void SetUp() override {
    PlanSceneTest::SetUp();
    if (HasFatalFailure()) return;
    m_wall = draw_wall({0, 0}, {4, 0}).front();
  }

  vault::HOpening* add(const Object3DMetaData& record) {
    vault::HOpening* opening = m_vault->add_opening(&record, {2, 0}, m_wall, {1, 1, 1});
    m_vault->commit_or_cancel_edit();
    return opening;
  }

  // The hole's width and height, as the opening's volume says.
  static glm::vec2 hole_of(const HFurnitureNode& node) {
    const BooleanVolume& v = *node.boolean_volume();
    const glm::vec3 size = glm::vec3(v.m_matrix * glm::vec4(v.m_max, 1.0f)) - glm::vec3(v.m_matrix * glm::vec4(v.m_min, 1.0f));
    return {glm::length(glm::vec2(size.x, size.z)), size.y};
  }

  vault::HWall* m_wall = nullptr;
  Object3DMetaData m_door = scenetest::catalogue_record("door.obj", true);
};

TEST_F(GlWallOpeningTest, DoorHolesReachTheTopOnlyInThePlanView) {
  vault::HOpening* door = add(m_door);
  ASSERT_NE(door, nullptr);
  auto* opening = dynamic_cast<HFurnitureNode*>(door->graphics()->node());
  ASSERT_NE(opening, nullptr);
  ASSERT_NE(opening->boolean_volume(), nullptr);
  HWallNode* wall = node_of(m_wall);
  const glm::vec3 across(0, 0, 1), up(0, 1, 0);

  look_at({2, 1.5f, 6}, {2, 1, 0});
  render_only();
  forget();
  // Drawing the opening gave it its volume's placement; the wall cut it
  // at its next build.
  wall->set_height(wall->height());
  render_only();
  forget();
  const glm::vec2 hole = hole_of(*opening);
  ASSERT_GT(hole.x, 0.5f);
  ASSERT_LT(hole.y, 2.5f);
  EXPECT_NEAR(scenetest::facing_area(*wall->model(), "Left", across), 4.0f * 2.5f - hole.x * hole.y, 1e-3f);
  EXPECT_NEAR(scenetest::facing_area(*wall->model(), "Right", across), 4.0f * 2.5f - hole.x * hole.y, 1e-3f);
  EXPECT_NEAR(scenetest::facing_area(*wall->model(), "Top", up), 4.0f * 0.25f, 1e-3f);

  look_down(6.0f, 2.0f, 0.0f);
  render_only();
  forget();
  EXPECT_NEAR(scenetest::facing_area(*wall->model(), "Left", across), 4.0f * 2.5f - hole.x * 2.5f, 1e-3f);
  EXPECT_NEAR(scenetest::facing_area(*wall->model(), "Top", up), (4.0f - hole.x) * 0.25f, 1e-3f);

  // Hidden, the door cuts nothing.
  door->set_visible(false);
  render_only();
  forget();
  EXPECT_NEAR(scenetest::facing_area(*wall->model(), "Left", across), 4.0f * 2.5f, 1e-3f);
}

TEST_F(GlWallOpeningTest, HoleKeepsTheOpeningsHeightIn3DAndReachesTheTopInThePlanView) {
  HWallNode* wall = node_of(m_wall);
  look_at({2, 1.5f, 6}, {2, 1, 0});
  render_only();
  forget();
  // A window 1 m wide from 1.8 m to 2.8 m, across the 2.5 m top.
  BooleanVolume window;
  window.m_points = {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0.5f, 1, 0}, {-0.5f, 1, 0}, {-0.5f, 0, 0}};
  window.m_min = {-0.5f, 0, 0};
  window.m_max = {0.5f, 1, 0};
  window.m_matrix = glm::translate(glm::mat4(1.0f), glm::vec3(2, 1.8f, 0));
  pipeline::MeshShape face;
  face.m_outline = {{4, 0}, {4, 2.5f}, {0, 2.5f}, {0, 0}, {4, 0}};
  face.m_transform[1] = glm::vec4(0, 0, -1, 0);
  face.m_transform[2] = glm::vec4(0, 1, 0, 0);
  pipeline::MeshShape hole;
  // Its own height in 3D; up to the top in the plan view.
  ASSERT_TRUE(wall->cut_opening(window, face, hole, 0.0f));
  float top = 0.0f;
  for (const glm::vec2& p : hole.m_outline) top = std::max(top, p.y);
  EXPECT_NEAR(top, 2.8f, 1e-4f);
  ASSERT_TRUE(wall->cut_opening(window, face, hole, 1.0f));
  top = 0.0f;
  for (const glm::vec2& p : hole.m_outline) top = std::max(top, p.y);
  EXPECT_NEAR(top, 2.5f, 1e-4f);
  EXPECT_FLOAT_EQ(hole.m_thickness, 0.125f);
  // Fewer than four points make no hole.
  window.m_points.resize(3);
  EXPECT_FALSE(wall->cut_opening(window, face, hole, 0.0f));
}

}  // namespace
