#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Model/Magnets/MagnetScene.h"
#include "Model/Snapping/MagnetQueries.h"
#include "ToolsFixture.h"

using modeltest::Near;
using modeltest::ToolsTest;

namespace {

class SnappingTest : public ToolsTest {
 protected:
  // The active set of a drag, as the operators set it.
  void activate(std::initializer_list<int> layers) {
    snapper().clear_active_layers();
    for (int layer : layers) snapper().activate_layer(layer);
  }
};

}  // namespace

TEST_F(SnappingTest, DrawingSnapsToTheGuideThroughItsStartWithinReach) {
  world.reach.reach = 0.08f;
  vault::WallCreation tool(plan);
  activate({3});
  ASSERT_TRUE(tool.begin(snapper().snap_point({0, 0})));
  snapper().activate_layer(0);
  // 0.1 m off the horizontal guide: 0.01 < 0.08.
  EXPECT_TRUE(Near(snapper().snap_point({3.0f, 0.1f}), {3.0f, 0.0f}));
  // 0.3 m off: 0.09 is not below 0.08.
  EXPECT_EQ(snapper().snap_point({3.0f, 0.3f}), glm::vec2(3.0f, 0.3f));
  // Once the drawing is over the idle set matches nothing.
  tool.cancel();
  snapper().reset_active_layers();
  EXPECT_EQ(world.space().active_layers(), std::set<int>{1});
  EXPECT_EQ(snapper().snap_point({3.0f, 0.1f}), glm::vec2(3.0f, 0.1f));
}

TEST_F(SnappingTest, PointsComeBeforeSegmentsAndSegmentsBeforeGuides) {
  wall({0, 0}, {4, 3});  // oblique
  wall({10, 2}, {12, 5});
  activate({3});
  // Near the end and the axis: the end.
  EXPECT_TRUE(Near(snapper().snap_point({4.1f, 3.05f}), {4, 3}));
  // Near the axis only: the foot of the perpendicular.
  EXPECT_TRUE(Near(snapper().snap_point({1.94f, 1.58f}), {2.0f, 1.5f}, 1e-5f));
  // Near the axis and the guide y = 2 through (10, 2): their crossing.
  EXPECT_TRUE(Near(snapper().snap_point({2.72f, 2.08f}), {8.0f / 3.0f, 2.0f}, 1e-5f));
}

TEST_F(SnappingTest, AxisAlignedWallsAreLeftToTheGuidesThroughTheirEnds) {
  wall({0, 0}, {4, 0});
  activate({3});
  EXPECT_TRUE(snapping::near_segments(world.space(), {{2.0f, 0.1f}}, false).empty());
  EXPECT_EQ(snapping::near_segments(world.space(), {{2.0f, 0.1f}}, true).size(), 1u);
  // Beyond the wall's end only the guide reaches.
  EXPECT_TRUE(Near(snapper().snap_point({6.0f, 0.1f}), {6.0f, 0.0f}));
  // Both guides at once: the crossing of x = 4 and y = 0 is the point.
  EXPECT_TRUE(Near(snapper().snap_point({4.1f, 0.1f}), {4.0f, 0.0f}));
  // Guides of two kinds without a point: x from one, y from the other.
  wall({8, 3}, {8, 6});
  EXPECT_TRUE(Near(snapper().snap_point({4.1f, 3.1f}), {4.0f, 3.0f}));
}

TEST_F(SnappingTest, GuidesOfOneLineAreOneGuideFromTheFirstPoint) {
  wall({0, 0}, {0, 3});
  wall({5, 0}, {5, 3});
  activate({3});
  const snapping::Lines guides = snapping::near_guides(world.space(), {{2.0f, 0.1f}});
  ASSERT_EQ(guides.size(), 1u);
  EXPECT_EQ(guides[0].a, glm::vec2(0, 0));
  EXPECT_EQ(guides[0].b, glm::vec2(100, 0));
  // Two query positions near the same line: the guide once for each.
  EXPECT_EQ(snapping::near_guides(world.space(), {{2.0f, 0.1f}, {3.0f, -0.1f}}).size(), 2u);
  // Horizontal guides first, by y; then vertical ones, by x.
  const snapping::Lines both = snapping::near_guides(world.space(), {{4.9f, 2.9f}, {0.1f, 0.1f}});
  ASSERT_EQ(both.size(), 4u);
  EXPECT_EQ(both[0].a.y, 0.0f);
  EXPECT_EQ(both[1].a.y, 3.0f);
  EXPECT_EQ(both[2].a.x, 0.0f);
  EXPECT_EQ(both[3].a.x, 5.0f);
}

TEST_F(SnappingTest, SwitchesOffLeaveInputsAndCorrectionsAlone) {
  wall({0, 0}, {4, 0});
  ASSERT_TRUE(plan.create_furnishing(record(modeltest::kTableId), {8, 8, 0}, 0.0f, ""));
  activate({2, 3});
  snapper().set_wall_magnet_enabled(false);
  snapper().set_furnishing_magnet_enabled(false);
  EXPECT_EQ(snapper().snap_point({4.05f, 0.05f}), glm::vec2(4.05f, 0.05f));
  EXPECT_EQ(snapper().snap_wall({4.05f, 0.05f}, {4.05f, 2.0f}), glm::vec2(0.0f));
  glm::vec2 correction(7.0f, 7.0f);
  snapper().snap_room({{4.05f, 0.05f}}, correction);
  EXPECT_EQ(correction, glm::vec2(7.0f, 7.0f));
  snapper().snap_furnishing({{4.05f, 0.05f}}, correction);
  EXPECT_EQ(correction, glm::vec2(7.0f, 7.0f));

  snapper().set_wall_magnet_enabled(true);
  snapper().set_furnishing_magnet_enabled(true);
  EXPECT_TRUE(Near(snapper().snap_point({4.05f, 0.05f}), {4, 0}));
  snapper().snap_room({{9.0f, 9.0f}}, correction);  // nothing near: zero
  EXPECT_EQ(correction, glm::vec2(0.0f));
  // Without a scene nothing snaps, whatever the switches.
  snapper().set_magnet_scene(nullptr);
  EXPECT_EQ(snapper().snap_point({4.05f, 0.05f}), glm::vec2(4.05f, 0.05f));
  EXPECT_EQ(snapper().snap_wall({4.05f, 0.05f}, {4.05f, 2.0f}), glm::vec2(0.0f));
}

TEST_F(SnappingTest, WallCorrectionFromPointsOrFromTheGuidesAtItsFrontEnd) {
  wall({0, 0}, {0, 4});
  activate({3});
  // A dragged vertical wall whose back end comes near the point (0, 4).
  EXPECT_TRUE(Near(snapper().snap_wall({0.1f, 1.0f}, {0.1f, 3.95f}), {-0.1f, 0.05f}));
  // Only guides: the vertical guide x = 0 measured from the front end.
  EXPECT_TRUE(Near(snapper().snap_wall({0.1f, 6.0f}, {0.1f, 9.0f}), {-0.1f, 0.0f}));
  // Nothing near.
  EXPECT_EQ(snapper().snap_wall({2.0f, 6.0f}, {2.0f, 9.0f}), glm::vec2(0.0f));
}

TEST_F(SnappingTest, RoomCornerLandsOnTheCrossingOfTwoGuides) {
  wall({0, 3}, {-2, 5});  // a point at y = 3
  wall({6, -4}, {8, -6});  // a point at x = 6
  activate({3});
  glm::vec2 correction(0.0f);
  // A corner 0.05 m beside the crossing (6, 3), another far from anything.
  snapper().snap_room({{6.05f, 2.97f}, {20.0f, 20.0f}}, correction);
  EXPECT_TRUE(Near(correction, {-0.05f, 0.03f}, 1e-5f));
  // A crossing beyond the first 100 m of the second guide is no candidate:
  // only the guide offsets remain.
  wall({-200, 50}, {-202, 52});
  snapper().snap_room({{-200.05f, 3.04f}}, correction);
  EXPECT_TRUE(Near(correction, {0.05f, -0.04f}, 1e-5f));
}

TEST_F(SnappingTest, FurnishingSnapsToPointsThenToFaces) {
  wall({0, 0}, {4, 0});
  activate({2});
  const float half = plan.default_wall_width() / 2.0f;
  // A corner near the end of the wall's left face.
  glm::vec2 correction(1.0f);
  snapper().snap_furnishing({{0.05f, half + 0.05f}, {5, 5}}, correction);
  EXPECT_TRUE(Near(correction, {-0.05f, -0.05f}, 1e-5f));
  // A corner near the middle of a face: onto the face.
  snapper().snap_furnishing({{2.0f, half + 0.1f}, {5, 5}}, correction);
  EXPECT_TRUE(Near(correction, {0.0f, -0.1f}, 1e-5f));
}

TEST(SnapAngle, RightAnglesWithinFiveDegrees) {
  const struct {
    float in, out;
  } cases[] = {{93, 90}, {-268, -270}, {724, 0}, {725, 725}, {47, 47}, {0, 0},
               {358, 360}, {-3, 0},   {720, 360}, {184, 180}, {-91, -90}};
  for (const auto& c : cases) EXPECT_EQ(snap_angle_to_right_angle(c.in), c.out) << c.in;
  // Huge and non-finite angles come back without hanging.
  EXPECT_TRUE(std::isfinite(snap_angle_to_right_angle(1e30f)));
  EXPECT_TRUE(std::isnan(snap_angle_to_right_angle(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_TRUE(std::isinf(snap_angle_to_right_angle(std::numeric_limits<float>::infinity())));
}
