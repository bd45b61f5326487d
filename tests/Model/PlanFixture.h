#pragma once
// A plan graph engine inside a recording world, with helpers to lay walls
// directly on shared points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "GeneratedInterface/Plan.pb.h"
#include "Model/Bridges/HFurnishingGraphics.h"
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
inline std::string plan_faults(const vault::LandSurveyor& plan, bool at_most_two = true) {
  std::ostringstream faults;
  auto holds_wall = [&plan](const vault::HWall* wall) {
    return std::any_of(plan.walls().begin(), plan.walls().end(),
                       [wall](const auto& w) { return w.get() == wall; });
  };
  auto holds_room = [&plan](const vault::HRoom* room) {
    return std::any_of(plan.rooms().begin(), plan.rooms().end(),
                       [room](const auto& r) { return r.get() == room; });
  };
  for (const auto& room : plan.rooms()) {
    const auto& loop = room->wall_loop();
    if (loop.size() < 3 || loop.front() != loop.back()) {
      faults << room->id() << " loop not closed\n";
      continue;
    }
    if (!std::all_of(loop.begin(), loop.end(), holds_wall)) {
      faults << room->id() << " refers to a wall the plan does not hold\n";
      continue;
    }
    for (std::size_t i = 0; i + 1 < loop.size(); ++i) {
      if (!loop[i]->rooms().count(room.get())) faults << room->id() << " unknown to its wall\n";
      if (!loop[i]->common_point(*loop[i + 1])) faults << room->id() << " loop broken\n";
      if (std::find(loop.begin() + static_cast<std::ptrdiff_t>(i) + 1, loop.end() - 1, loop[i]) !=
          loop.end() - 1)
        faults << room->id() << " walks " << loop[i]->id() << " twice\n";
    }
  }
  for (const auto& wall : plan.walls()) {
    if (at_most_two && wall->rooms().size() > 2) faults << wall->id() << " borders more than two rooms\n";
    for (const vault::HRoom* room : wall->rooms()) {
      if (!holds_room(room)) {
        faults << wall->id() << " knows a room the plan does not hold\n";
        continue;
      }
      const auto& loop = room->wall_loop();
      if (std::find(loop.begin(), loop.end(), wall.get()) == loop.end())
        faults << wall->id() << " not in the loop of " << room->id() << "\n";
    }
    for (const auto* end : {wall->front_point().get(), wall->back_point().get()}) {
      if (!plan.points().count(const_cast<vault::HPoint*>(end)))
        faults << wall->id() << " ends on a point the plan does not hold\n";
      if (!end->wall_set().count(wall.get())) faults << wall->id() << " unknown to its point\n";
    }
    if (wall->front_point() == wall->back_point()) faults << wall->id() << " has no length\n";
  }
  for (const vault::HPoint* point : plan.points()) {
    if (point->wall_set().empty()) faults << point->id() << " left without walls\n";
    for (const vault::HWall* wall : point->wall_set())
      if (!holds_wall(wall)) faults << point->id() << " holds a wall the plan does not\n";
  }
  if (const std::size_t n = plan.misplaced_objects()) faults << n << " objects misplaced in the indexes\n";
  protocol::Plan message;
  plan.save(message);
  std::string snapshot;
  plan.save_bytes(snapshot);
  if (snapshot != message.SerializePartialAsString()) faults << "snapshot differs from the save\n";
  return faults.str();
}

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
