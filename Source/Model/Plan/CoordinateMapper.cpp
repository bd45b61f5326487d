/*
 * Holds one shared mapper and orders a plan segment's scene ends by which side a point lies on.
 */
#include "Model/Plan/CoordinateMapper.h"

const CoordinateMapper& CoordinateMapper::instance() {
  static const CoordinateMapper mapper;
  return mapper;
}

std::pair<glm::vec2, glm::vec2> CoordinateMapper::oriented_world_segment(
    const vault::Segment2& segment, const glm::vec2& p) const {
  const glm::vec2 a = plan_to_world_2d(segment.a);
  const glm::vec2 b = plan_to_world_2d(segment.b);
  // A point on the line gives (b, a).
  if (vault::cross(segment.b - segment.a, p - segment.a) < 0.0f) return {a, b};
  return {b, a};
}
