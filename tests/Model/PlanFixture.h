#pragma once
// A plan graph engine inside a recording world, with helpers to lay walls
// directly on shared points.
#include <gtest/gtest.h>

#include "Model/Bridges/HFurnishingGraphics.h"
#include "Model/Bridges/HWallGraphics.h"
#include "Model/Plan/LandSurveyor.h"
#include "support/ModelTestWorld.h"

namespace modeltest {

inline ::testing::AssertionResult Near(const glm::vec2& actual, const glm::vec2& expected,
                                       float tolerance = 1e-4f) {
  if (std::abs(actual.x - expected.x) <= tolerance && std::abs(actual.y - expected.y) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not ("
                                       << expected.x << ", " << expected.y << ")";
}

class PlanTest : public ::testing::Test {
 protected:
  // Joins the ends to existing points at those positions, as wall insertion
  // does, without cutting anything.
  vault::HWall* wall(glm::vec2 a, glm::vec2 b) {
    auto [p, q] = plan.find_or_create_points(a, b);
    return plan.append_wall(std::make_unique<vault::HWall>(p, q, plan));
  }

  static testsupport::RecordingWallNode* node_of(const vault::HWall* w) {
    return dynamic_cast<testsupport::RecordingWallNode*>(w->graphics()->node());
  }
  static testsupport::RecordingFurnitureNode* node_of(const vault::HFurnishing* f) {
    return dynamic_cast<testsupport::RecordingFurnitureNode*>(f->graphics()->node());
  }

  testsupport::ModelTestWorld world;
  vault::LandSurveyor plan;
};

}  // namespace modeltest
