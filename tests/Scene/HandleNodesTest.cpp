// Handle nodes: where each arrow, ring and marker stands for its owner and
// the zoom, when it is drawn, and what picks it.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "Engine/pipeline/Model.h"
#include "Model/Identity/Selection.h"
#include "Scene/CameraZoomData.h"
#include "Scene/Handles/HandleNodes.h"
#include "Scene/Handles/HandleScaleService.h"
#include "AnnotationGlFixture.h"

namespace {

using vistra::pipeline::AABox;
using vistra::pipeline::Ray;
using namespace vistra::scene;

::testing::AssertionResult near3(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-4f) {
  if (glm::length(a - b) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

// The translation column of a matrix, where a handle stands.
glm::vec3 origin_of(const glm::mat4& m) { return glm::vec3(m[3]); }

class HandleNodesTest : public annotationtest::QueueGlTest {
 protected:
  // The scale service is built over this fixture's zoom data and destroyed in TearDown, before
  // that data goes away.
  void SetUp() override {
    annotationtest::QueueGlTest::SetUp();
    HandleScaleService::create(&m_zoom);
  }
  void TearDown() override {
    HandleScaleService::destroy();
    annotationtest::QueueGlTest::TearDown();
  }

  // Tests clear the queue before rendering, so this counts the dummy annotations one render
  // queued.
  int queued_dummies() { return queue().count(annotation::Kind::dummy); }

  CameraZoomData m_zoom;  // distance 3.2: zoom factor 0
  // A unit box resting on y = 0, used as every handle's target.
  const AABox m_box{glm::vec3(-0.5f, 0.0f, -0.5f), glm::vec3(0.5f, 1.0f, 0.5f)};
};

TEST_F(HandleNodesTest, ScaleArrowsSitBeyondTheirFaces) {
  m_camera.m_perspective_ratio = 1.0f;  // full 3D: no zoom gap, scale 1
  m_zoom.m_camera_distance = 26.6f;
  // Each scale arrow stands beyond its face by the size of the arrow model's box.
  const glm::vec3 e = queue().handle_model_bounds(annotation::k_handle_arrow_scale).get_size();
  // The pick names follow plan axes: y arrows stand along world -z and z arrows along world up,
  // with minus_z under the floor at -e.z.
  const struct {
    int type;
    glm::vec3 at;
  } cases[] = {
      {k_pick_scale_x, {0.5f + e.x, 0.5f, 0}},
      {k_pick_scale_y, {0, 0.5f, -0.5f - e.z}},
      {k_pick_scale_minus_x, {-0.5f - e.x, 0.5f, 0}},
      {k_pick_scale_minus_y, {0, 0.5f, 0.5f + e.z}},
      {k_pick_scale_z, {0, 1.0f + e.z, 0}},
      {k_pick_scale_minus_z, {0, -e.z, 0}},
  };
  for (const auto& c : cases) {
    HArrowDummyNode arrow(nullptr, c.type);
    arrow.set_target(m_box, glm::mat4(1.0f), glm::vec3(1.0f));
    arrow.prepare(&renderer(), &pipeline());
    EXPECT_TRUE(near3(origin_of(arrow.handle_matrix()), c.at)) << c.type;
    // A first column of length 1 means the arrow is not scaled in full 3D.
    EXPECT_NEAR(glm::length(glm::vec3(arrow.handle_matrix()[0])), 1.0f, 1e-5f) << c.type;
    EXPECT_EQ(arrow.model_index(), annotation::k_handle_arrow_scale);
  }
}

TEST_F(HandleNodesTest, ArrowGapIsKeptWhateverTheOwnersScale) {
  m_zoom.m_camera_distance = 26.6f;  // zoom factor 0.5: gap 0.35, size x3
  const glm::vec3 e = queue().handle_model_bounds(annotation::k_handle_arrow_scale).get_size();
  for (float sx : {1.0f, 2.0f}) {
    HArrowDummyNode arrow(nullptr, k_pick_scale_x);
    // At sx = 2 the face moves to x = 1, yet the arrow still stands 0.35 plus the model's width
    // beyond it and keeps size 3.
    arrow.set_target(m_box, glm::scale(glm::mat4(1.0f), glm::vec3(sx, 1, 1)), glm::vec3(sx, 1, 1));
    arrow.prepare(&renderer(), &pipeline());
    const float face = 0.5f * sx;
    EXPECT_NEAR(origin_of(arrow.handle_matrix()).x - face, 0.35f + e.x, 1e-4f) << sx;
    EXPECT_NEAR(glm::length(glm::vec3(arrow.handle_matrix()[0])), 3.0f, 1e-4f);
  }
}

TEST_F(HandleNodesTest, ArrowsFollowTheOwnersTurn) {
  m_camera.m_perspective_ratio = 1.0f;
  HArrowDummyNode arrow(nullptr, k_pick_move_handle);
  // The owner is turned 90 degrees about y and moved to (3, 0, -2).
  const glm::mat4 owner = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(3, 0, -2)), glm::radians(90.0f),
                                      glm::vec3(0, 1, 0));
  arrow.set_target(m_box, owner, glm::vec3(1.0f));
  arrow.set_angle(90.0f);
  arrow.prepare(&renderer(), &pipeline());
  const float ez = queue().handle_model_bounds(annotation::k_handle_arrow_move).get_size().z;
  // The move arrow stands over the owner's origin, above the box top at 1 by half its model height
  // plus 0.1.
  EXPECT_TRUE(near3(origin_of(arrow.handle_matrix()), {3, 1.0f + ez / 2 + 0.1f, -2}));
  EXPECT_EQ(arrow.model_index(), annotation::k_handle_arrow_move);
  // The pick box is the handle model's box where the arrow stands.
  EXPECT_TRUE(near3(arrow.world_box().get_center(), origin_of(arrow.handle_matrix()), 0.2f));
}

// Hidden arrows never draw; in the plan view (ratio 0) the z arrows do not draw, and wall arrows
// draw in the plan and half views but not in full 3D.
TEST_F(HandleNodesTest, WhichArrowsAreDrawnInWhichView) {
  const struct {
    int type;
    float ratio;
    bool hidden, drawn;
  } cases[] = {
      {k_pick_scale_x, 0.0f, false, true},     {k_pick_scale_x, 0.0f, true, false},
      {k_pick_scale_z, 0.0f, false, false},    {k_pick_scale_minus_z, 0.0f, false, false},
      {k_pick_scale_z, 1.0f, false, true},     {k_pick_wall_arrow, 1.0f, false, false},
      {k_pick_wall_arrow, 0.5f, false, true},  {k_pick_wall_arrow, 0.0f, false, true},
  };
  for (const auto& c : cases) {
    m_camera.m_perspective_ratio = c.ratio;
    HArrowDummyNode arrow(nullptr, c.type);
    arrow.set_target(m_box, glm::mat4(1.0f), glm::vec3(1.0f));
    arrow.set_hidden(c.hidden);
    arrow.prepare(&renderer(), &pipeline());
    queue().clear();
    arrow.render(&pipeline());
    EXPECT_EQ(queued_dummies(), c.drawn ? 1 : 0) << c.type << " at " << c.ratio;
  }
}

TEST_F(HandleNodesTest, ArrowPickHitsItsBoxUnlessHidden) {
  m_camera.m_perspective_ratio = 1.0f;
  HArrowDummyNode arrow(nullptr, k_pick_scale_x);
  arrow.set_target(m_box, glm::mat4(1.0f), glm::vec3(1.0f));
  arrow.prepare(&renderer(), &pipeline());
  const glm::vec3 centre = arrow.world_box().get_center();
  const Ray down{centre + glm::vec3(0, 5, 0), glm::vec3(0, -10, 0)};
  glm::vec3 point(0.0f), normal(0.0f);
  ASSERT_TRUE(arrow.pick(down, point, normal, false));
  // A ray straight down stops on the box's top face and leaves the normal at zero.
  EXPECT_NEAR(point.y, arrow.world_box().max.y, 1e-5f);
  EXPECT_EQ(normal, glm::vec3(0.0f));
  // Starting inside the box never hits it.
  EXPECT_FALSE(arrow.pick(Ray{centre, glm::vec3(0, -10, 0)}, point, normal, false));
  arrow.set_hidden(true);
  // Hiding stops even the ray that hit before.
  EXPECT_FALSE(arrow.pick(down, point, normal, false));
}

TEST_F(HandleNodesTest, RotationRingsAtOppositeTopCornersAndPickedAsTurnedBoxes) {
  m_camera.m_perspective_ratio = 0.0f;
  m_zoom.m_camera_distance = 26.6f;  // size 4 x 0.5 + 1 = 3
  HRotationDummyNode ring0(nullptr, 0), ring1(nullptr, 1);
  for (HRotationDummyNode* ring : {&ring0, &ring1}) {
    ring->set_target(m_box, glm::mat4(1.0f));
    ring->prepare(&renderer(), &pipeline());
  }
  EXPECT_EQ(ring0.pick_type(), k_pick_rotation_handle);
  // The two rings stand at diagonally opposite corners of the footprint, at half the box's height.
  EXPECT_TRUE(near3(origin_of(ring0.handle_matrix()), {-0.5f, 0.5f, 0.5f}));
  EXPECT_TRUE(near3(origin_of(ring1.handle_matrix()), {0.5f, 0.5f, -0.5f}));
  EXPECT_NEAR(glm::length(glm::vec3(ring0.handle_matrix()[0])), 3.0f, 1e-4f);

  glm::vec3 point(0.0f), normal(0.0f);
  // The ring model lies off its origin: aim at the middle of its box.
  const glm::vec3 at = ring0.world_box().get_center();
  EXPECT_TRUE(ring0.pick(Ray{at + glm::vec3(0, 5, 0), glm::vec3(0, -10, 0)}, point, normal, true));
  // The same ray moved 20 m aside misses the ring's box.
  EXPECT_FALSE(ring0.pick(Ray{at + glm::vec3(20, 5, 0), glm::vec3(0, -10, 0)}, point, normal, true));
  queue().clear();
  ring0.render(&pipeline());
  EXPECT_EQ(queued_dummies(), 1);
}

TEST_F(HandleNodesTest, MoveMarkerAboveTheTopPickedWhileVisible) {
  m_camera.m_perspective_ratio = 1.0f;
  HMoveDummyNode marker(nullptr, k_pick_furnishing_marker);
  marker.set_target(m_box, glm::translate(glm::mat4(1.0f), glm::vec3(1, 0, 1)));
  marker.prepare(&renderer(), &pipeline());
  EXPECT_EQ(marker.model_index(), annotation::k_handle_move);
  // The marker stands over the owner's origin (1, 0, 1), 0.1 above the box top: (1, 1.1, 1), at
  // scale 0.5.
  EXPECT_TRUE(near3(origin_of(marker.handle_matrix()), {1, 1.1f, 1}));
  EXPECT_NEAR(glm::length(glm::vec3(marker.handle_matrix()[0])), 0.5f, 1e-5f);

  glm::vec3 point(0.0f), normal(0.0f);
  // Even a default-constructed ray picks the visible marker; once it is invisible nothing picks it
  // and rendering queues nothing.
  EXPECT_TRUE(marker.pick(Ray{}, point, normal, false));
  marker.set_visible(false);
  EXPECT_FALSE(marker.pick(Ray{}, point, normal, false));
  queue().clear();
  marker.render(&pipeline());
  EXPECT_EQ(queued_dummies(), 0);

  // A point node's marker is retargeted, not replaced.
  struct Point : Selection {
    void print_debug() override {}
    void dump(std::ostream&) override {}
  } a, b;
  marker.set_selection(&a);
  marker.set_selection(&b);
  EXPECT_EQ(marker.selection(), &b);
}

TEST_F(HandleNodesTest, HandlesWithoutAQueueStillPlaceThemselves) {
  // With the queue destroyed, prepare and render still run; unlike the first arrow test, no model
  // size is added, so the arrow stands on the face centre itself.
  AnnotationQueue::destroy();
  HArrowDummyNode arrow(nullptr, k_pick_scale_x);
  arrow.set_target(m_box, glm::mat4(1.0f), glm::vec3(1.0f));
  arrow.prepare(&renderer(), &pipeline());
  arrow.render(&pipeline());  // nothing to queue into: skipped
  EXPECT_TRUE(near3(origin_of(arrow.handle_matrix()), {0.5f, 0.5f, 0}));
}

}  // namespace
