#pragma once
// A whole plan of two named rooms side by side: a 5.25 x 4.25 m outline of
// 25 cm walls cut by a wall at x = 2.25, so that between the faces the
// rooms measure 2 x 4 m ("Pantry", 8 m²) and 2.75 x 4 m ("Kitchen", 11 m²).
#include <glm/vec2.hpp>

#include "GeneratedInterface/Plan.pb.h"
#include "Model/Plan/LandSurveyor.h"

namespace librarytest {

inline protocol::Plan twoRoomPlan() {
  vault::LandSurveyor engine;
  const glm::vec2 corners[] = {{0.0f, 0.0f}, {5.25f, 0.0f}, {5.25f, 4.25f}, {0.0f, 4.25f}};
  bool resolved = false;
  for (int i = 0; i < 4; ++i) engine.add_walls(corners[i], corners[(i + 1) % 4], resolved);
  engine.add_walls({2.25f, 0.0f}, {2.25f, 4.25f}, resolved);
  for (const auto& room : engine.rooms()) room->set_name(room->area() < 9.5f ? "Pantry" : "Kitchen");
  protocol::Plan plan;
  engine.save(plan);
  plan.set_id(1);
  plan.set_version(2);
  plan.set_name("Two rooms");
  plan.set_description("Empty project");
  return plan;
}

}  // namespace librarytest
