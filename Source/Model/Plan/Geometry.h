#pragma once
// Small plan-geometry helpers shared by the plan objects. Plan coordinates are
// metres, x right, y up; a positive cross product is a counterclockwise turn.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

namespace vault {

// The single-precision tolerance of the plan model.
inline constexpr float kEpsilon = 1e-4f;

struct Segment2 {
  glm::vec2 a{0.0f};
  glm::vec2 b{0.0f};
  bool operator==(const Segment2& other) const { return a == other.a && b == other.b; }
};

// Pointers to the two stored end points of a face, oriented as seen from one
// end of the wall (start at that end).
struct FaceRef {
  glm::vec2* start = nullptr;
  glm::vec2* end = nullptr;
};

// |a - b| <= 1e-4 x max(|a|, |b|, 1), or exactly equal.
bool nearly_equal(float a, float b);
bool nearly_equal(const glm::vec2& a, const glm::vec2& b);
bool nearly_zero(float v);
bool nearly_zero_d(double v);
float cross(const glm::vec2& a, const glm::vec2& b);
// Side of x relative to the directed line a->b: -1, 0 (cross product at most
// 1e-4) or 1. Worked out in double so that large coordinates do not turn a
// line's own points off it.
int side_of(const glm::vec2& x, const glm::vec2& a, const glm::vec2& b);
// A position matches a point when both coordinates differ by less than 1e-4.
bool positions_match(const glm::vec2& a, const glm::vec2& b);

// Crossing of the lines p1p2 and p3p4 in double precision: 2 crossing (out is
// the crossing of the infinite lines), 1 collinear segments touching (out is
// the shared end), 3 the same segment, 0 parallel and apart.
int intersect_lines(const glm::dvec2& p1, const glm::dvec2& p2, const glm::dvec2& p3,
                    const glm::dvec2& p4, glm::dvec2& out);

// Point-in-outline test on a closed ring (first point repeated last): strictly
// inside, or with the boundary counted as inside. A ring of fewer than four
// entries contains nothing.
bool outline_contains(const std::vector<glm::vec2>& ring, const glm::vec2& p, bool boundary);

// Area centroid of a closed ring; false when the ring is degenerate.
bool outline_centroid(const std::vector<glm::vec2>& ring, glm::vec2& out);

// Douglas-Peucker simplification of a polyline (its first and last points
// stay). A tiny tolerance only drops repeated and collinear points.
std::vector<glm::vec2> simplify_polyline(const std::vector<glm::vec2>& line, double tolerance);

// Shoelace area of a polygon, absolute; the last point joins the first.
float polygon_area(const std::vector<glm::vec2>& points);

}  // namespace vault

// Angle in degrees from a to b, positive for a counterclockwise turn.
float signed_angle_deg(const glm::vec2& a, const glm::vec2& b);
