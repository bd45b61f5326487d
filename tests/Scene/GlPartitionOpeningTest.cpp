// Walls holding a door or a window: in the plan view a wall's top keeps all
// of itself but the opening's footprint, whichever way the wall runs and
// wherever along it the opening sits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "CatalogueRecord.h"
#include "Model/Bridges/HFurnishingGraphics.h"
#include "Model/Catalogue/Object3DMetaData.h"
#include "Model/Plan/HFurnishing.h"
#include "PlanSceneFixture.h"
#include "Scene/Nodes/HFurnitureNode.h"

namespace {

using namespace vistra;

// The width of the opening's hole along its wall.
float hole_width(const HFurnitureNode& node) {
  const BooleanVolume& volume = *node.boolean_volume();
  const glm::vec3 span = glm::vec3(volume.m_matrix * glm::vec4(volume.m_max, 1.0f)) -
                         glm::vec3(volume.m_matrix * glm::vec4(volume.m_min, 1.0f));
  return glm::length(glm::vec2(span.x, span.z));
}

struct Case {
  bool drawn_down;         // from the top wall to the bottom one
  float from_top;          // the opening's middle, metres from the partition's top end
  const char* model;
  float height_from_ground;
};

std::string name_of(const testing::TestParamInfo<Case>& info) {
  const Case& c = info.param;
  std::string model = c.model;
  model = model.substr(0, model.find('.'));
  return model + (c.drawn_down ? "_DrawnDown_" : "_DrawnUp_") + std::to_string(int(c.from_top * 1000 + 0.5f)) + "mm";
}

class GlPartitionOpeningTest : public scenetest::PlanSceneTest, public testing::WithParamInterface<Case> {};

TEST_P(GlPartitionOpeningTest, TopLosesOnlyTheOpeningsFootprintInThePlanView) {
  const Case& c = GetParam();
  // A room 4.5 by 3.1 m with walls 0.25 wide, across the plan's origin as
  // a new plan's first drawing lies, and the partition down its middle.
  const float left = -2.72949362f, right = 1.73631632f, top = 2.07094216f, bottom = -1.05512524f, x = -0.496588767f;
  const glm::vec2 corners[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  for (int i = 0; i < 4; ++i) draw_wall(corners[i], corners[(i + 1) % 4]);
  if (c.drawn_down) {
    draw_wall({x, top}, {x, bottom});
  } else {
    draw_wall({x, bottom}, {x, top});
  }
  ASSERT_EQ(plan().rooms().size(), 2u);
  vault::HWall* partition = wall_along({x, top}, {x, bottom});
  ASSERT_NE(partition, nullptr);
  HWallNode* wall = node_of(partition);
  ASSERT_NE(wall, nullptr);
  const glm::vec3 up(0, 1, 0);

  look_down(6.0f, x, 0.0f);
  render_only();
  forget();
  const float whole = scenetest::facing_area(*wall->model(), "Top", up);

  const Object3DMetaData record = scenetest::catalogue_record(c.model, true, c.height_from_ground);
  vault::HOpening* opening = m_vault->add_opening(&record, {x, top - c.from_top}, partition, {1, 1, 1});
  m_vault->commit_or_cancel_edit();
  ASSERT_NE(opening, nullptr);
  auto* node = dynamic_cast<HFurnitureNode*>(opening->graphics()->node());
  ASSERT_NE(node, nullptr);
  render_only();
  forget();
  // Drawn once, the opening has its volume's placement: the wall's next
  // build cuts it.
  wall->set_height(wall->height());
  render_only();
  forget();
  ASSERT_NE(node->boolean_volume(), nullptr);
  const float width = hole_width(*node);
  ASSERT_GT(width, 0.5f);
  EXPECT_NEAR(scenetest::facing_area(*wall->model(), "Top", up), whole - width * partition->width(), 1e-3f);
}

// Drawn down, the partition lost its top between its top end and an opening
// at 1.58, 1.81, 2.054 (where the end-to-end test's door lands), 2.13 or
// 2.18 m; 0.7 and 1.5 m, and the partition drawn up, never showed it.
std::vector<Case> cases() {
  std::vector<Case> out;
  for (bool down : {true, false}) {
    for (float from_top : {0.7f, 1.5f, 1.58f, 1.81f, 2.05427312f, 2.13f}) out.push_back({down, from_top, "door.obj", 0.0f});
    for (float from_top : {0.7f, 2.13f, 2.18f}) out.push_back({down, from_top, "window.obj", 0.9f});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Partition, GlPartitionOpeningTest, testing::ValuesIn(cases()), name_of);

class GlSlantedWallOpeningTest : public scenetest::PlanSceneTest, public testing::WithParamInterface<int> {};

TEST_P(GlSlantedWallOpeningTest, TopLosesOnlyTheDoorsFootprintWhereverTheDoorSits) {
  const float angle = glm::radians(float(GetParam()));
  const glm::vec2 a(0.37f, -0.21f);
  const glm::vec2 along(std::cos(angle), std::sin(angle));
  draw_wall(a, a + 4.0f * along);
  vault::HWall* free_wall = wall_along(a, a + 4.0f * along);
  ASSERT_NE(free_wall, nullptr);
  HWallNode* wall = node_of(free_wall);
  ASSERT_NE(wall, nullptr);
  const glm::vec3 up(0, 1, 0);
  look_down(8.0f, a.x, -a.y);
  render_only();
  forget();
  const float whole = scenetest::facing_area(*wall->model(), "Top", up);

  const Object3DMetaData record = scenetest::catalogue_record("door.obj", true);
  for (int step = 0; step < 25; ++step) {
    const float at = 0.6f + float(step) * 0.113f;
    SCOPED_TRACE(at);
    m_vault->begin_edit(nullptr);
    vault::HOpening* opening = m_vault->add_opening(&record, a + at * along, free_wall, {1, 1, 1});
    m_vault->commit_or_cancel_edit();
    ASSERT_NE(opening, nullptr);
    render_only();
    forget();
    wall->set_height(wall->height());
    render_only();
    forget();
    auto* node = dynamic_cast<HFurnitureNode*>(opening->graphics()->node());
    ASSERT_TRUE(node && node->boolean_volume());
    EXPECT_NEAR(scenetest::facing_area(*wall->model(), "Top", up), whole - hole_width(*node) * free_wall->width(),
                1e-3f);
    ASSERT_TRUE(m_vault->remove_furnishing(opening));
  }
}

// Degrees from the plan's x axis, in every quarter.
INSTANTIATE_TEST_SUITE_P(Slanted, GlSlantedWallOpeningTest, testing::Values(7, 21, 98, 140, 217, 287, 322));

}  // namespace
