#pragma once
// Plan to scene coordinates: the scene's ground is the x-z plane with z = -y.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <utility>

#include "Model/Plan/Geometry.h"

class CoordinateMapper {
 public:
  static const CoordinateMapper& instance();

  glm::vec2 plan_to_world_2d(const glm::vec2& p) const { return {p.x, -p.y}; }
  glm::vec3 plan_to_world(const glm::vec2& p, float h) const { return {p.x, h, -p.y}; }
  // For a ground point already converted.
  glm::vec3 lift(const glm::vec2& ground, float h) const { return {ground.x, h, ground.y}; }
  // The segment's ends on the ground, ordered (a, b) when p lies strictly to
  // the right of a->b in the plan, else (b, a).
  std::pair<glm::vec2, glm::vec2> oriented_world_segment(const vault::Segment2& segment,
                                                         const glm::vec2& p) const;

 private:
  CoordinateMapper() = default;
};
