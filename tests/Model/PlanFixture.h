#pragma once
// A plan graph engine inside a recording world, with helpers to lay walls
// directly on shared points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "Model/Bridges/HFurnishingGraphics.h"
#include "Model/Bridges/HRoomGraphics.h"
#include "Model/Bridges/HWallGraphics.h"
#include "Model/Plan/Geometry.h"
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

  // Draws a wall the way the creation tool ends a drag: insertion, cutting
  // and room detection.
  std::vector<vault::HWall*> draw(glm::vec2 a, glm::vec2 b, bool* resolved = nullptr) {
    bool ok = false;
    auto walls = plan.add_walls(a, b, ok);
    if (resolved) *resolved = ok;
    return walls;
  }

  // The wall between the two positions, either way round, or null.
  vault::HWall* wall_between(glm::vec2 a, glm::vec2 b) const {
    for (const auto& w : plan.walls()) {
      const glm::vec2 f = w->front_position(), k = w->back_position();
      if ((Near(f, a) && Near(k, b)) || (Near(f, b) && Near(k, a))) return w.get();
    }
    return nullptr;
  }

  vault::HRoom* room(std::size_t i) const { return plan.rooms().at(i).get(); }

  static testsupport::RecordingWallNode* node_of(const vault::HWall* w) {
    return dynamic_cast<testsupport::RecordingWallNode*>(w->graphics()->node());
  }
  static testsupport::RecordingFurnitureNode* node_of(const vault::HFurnishing* f) {
    return dynamic_cast<testsupport::RecordingFurnitureNode*>(f->graphics()->node());
  }
  static testsupport::RecordingRoomNode* room_node_of(const vault::HRoom* r) {
    return dynamic_cast<testsupport::RecordingRoomNode*>(r->graphics()->node());
  }

  testsupport::ModelTestWorld world;
  vault::LandSurveyor plan;
};

// The plan graph's bookkeeping: closed loops that know their walls, are
// known by them and walk each of them once, walls on live points that know
// them, no point left without a wall; with at_most_two, no wall between more
// than two rooms (walls whose interiors cross can make more); the engine's
// indexes know where every wall, room and point is; the bytes of undo
// snapshots, written from what is kept of earlier ones, are those of the
// saved message. Empty when sound, else what is wrong.
std::string plan_faults(const vault::LandSurveyor& plan, bool at_most_two = true);

// Rooms whose area, as their labels show it, lags behind the walls about
// them, their own or not. Empty when none does.
inline std::string areas_left_behind(const vault::LandSurveyor& plan) {
  std::ostringstream faults;
  for (const auto& room : plan.rooms()) {
    const float now = vault::polygon_area(room->compute_inner_outline());
    if (std::abs(now - room->area()) > 0.01f)
      faults << room->id() << " shows " << room->area() << " m2 for " << now << "\n";
  }
  return faults.str();
}

}  // namespace modeltest
