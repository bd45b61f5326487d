/*
 * Geometric tests that wall editing uses to refuse a step: segments crossing, walls running along
 * each other, outlines that cross or touch themselves, rooms overlapping, and ring areas.
 * Crossings and closeness are computed in double from the float positions, with a tolerance
 * relative to the size of the values, while the orientation tests compare signs exactly. Rings are
 * closed lists (last corner repeats the first), and each edge runs from entry k to k + 1. All
 * functions are free of state; LandSurveyor::wall_crosses_none only narrows the candidate walls
 * through the surveyor.
 */
#include "Model/Tools/WallValidity.h"

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>

#include "Model/Plan/Geometry.h"
#include "Model/Plan/HRoom.h"
#include "Model/Plan/HWall.h"
#include "Model/Plan/LandSurveyor.h"

namespace vault {

namespace {

glm::dvec2 to_d(const glm::vec2& v) { return {v.x, v.y}; }

// The tolerance is 1e-4 of the larger magnitude, and never below 1e-4: 1000 and 1000.05 match
// (tolerance 0.1), and so do 0.5 and 0.50005.
bool near_d(double p, double q) {
  if (p == q) return true;
  return std::abs(p - q) <= 1e-4 * std::max({std::abs(p), std::abs(q), 1.0});
}

bool near_d(const glm::dvec2& p, const glm::dvec2& q) { return near_d(p.x, q.x) && near_d(p.y, q.y); }

bool between_d(double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); }

// On the segment's dominant axis, between its ends.
bool within_ends(const glm::dvec2& p, const glm::dvec2& a, const glm::dvec2& b) {
  const glm::dvec2 u = b - a;
  return std::abs(u.x) >= std::abs(u.y) ? between_d(p.x, a.x, b.x) : between_d(p.y, a.y, b.y);
}

// a-b and c-d cross somewhere that is an end of neither.
bool cross_at_interior(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c,
                       const glm::dvec2& d) {
  const glm::dvec2 u = b - a, v = d - c;
  const double k = u.x * v.y - v.x * u.y;
  // Parallel and collinear pairs report no crossing here; a wall lying along another is caught by
  // collinear_overlap and shares_stretch instead.
  if (std::abs(k) <= std::max(std::abs(k), 1.0) * 1e-4) return false;  // parallel
  // t places the crossing along a-b. For a=(0,0), b=(2,0), c=(1,-1), d=(1,1): k=4, t=2/4=0.5, so
  // p=(1,0), which lies inside both segments and is an end of neither, so the result is true.
  const double t = (v.x * (a.y - c.y) - (a.x - c.x) * v.y) / k;
  const glm::dvec2 p = a + t * u;
  if (!within_ends(p, a, b) || !within_ends(p, c, d)) return false;
  // Meeting at an end, such as a T-junction or a shared corner, is not a crossing.
  return !(near_d(p, a) || near_d(p, b) || near_d(p, c) || near_d(p, d));
}

// Twice the signed area of a, b, c; positive when c lies to the left of a→b.
double orient(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c) {
  return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

bool between_f(float v, float a, float b) { return v >= std::min(a, b) && v <= std::max(a, b); }

}  // namespace

bool segment_crosses_wall(const glm::vec2& a, const glm::vec2& b, const HWall& wall) {
  return cross_at_interior(to_d(a), to_d(b), to_d(wall.front_position()),
                           to_d(wall.back_position()));
}

bool segments_cross_inside(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c,
                           const glm::vec2& d) {
  return cross_at_interior(to_d(a), to_d(b), to_d(c), to_d(d));
}

bool wall_crosses_none(const HWall& wall, const std::vector<HWall*>& walls) {
  const glm::vec2 a = wall.front_position(), b = wall.back_position();
  return std::none_of(walls.begin(), walls.end(),
                      [&](const HWall* other) { return segment_crosses_wall(a, b, *other); });
}

bool LandSurveyor::wall_crosses_none(const HWall& wall) const {
  const glm::vec2 a = wall.front_position(), b = wall.back_position();
  // A wall it crosses lies within the reach of one it would be related to.
  const std::vector<HWall*> near = walls_related_to(a, b);
  return std::none_of(near.begin(), near.end(),
                      [&](const HWall* other) { return segment_crosses_wall(a, b, *other); });
}

// Collinearity is not checked here; both callers test segments_collinear first. Only the wall's
// two ends are tested against the range of a-b.
bool collinear_overlap(const glm::vec2& a, const glm::vec2& b, const HWall& wall) {
  // Ends ordered along y for a wall along y, else along x.
  const bool along_y = wall.axis_alignment() == 1;
  auto ordered = [along_y](glm::vec2 p, glm::vec2 q) {
    if (along_y ? q.y < p.y : q.x < p.x) std::swap(p, q);
    return std::make_pair(p, q);
  };
  // Plain variables: the lambda below uses them (Clang 14 refuses that of
  // structured bindings).
  const std::pair<glm::vec2, glm::vec2> range_a = ordered(a, b);
  const glm::vec2 lo_a = range_a.first, hi_a = range_a.second;
  const auto [lo_b, hi_b] = ordered(wall.front_position(), wall.back_position());
  // Walls that only meet end to end, as (0,0)-(2,0) and (2,0)-(4,0), do not overlap.
  if (nearly_equal(lo_a, hi_b) || nearly_equal(hi_a, lo_b)) return false;  // end to end
  const glm::vec2 d = hi_a - lo_a;
  auto inside = [&](const glm::vec2& p) {
    return std::abs(d.x) >= std::abs(d.y) ? between_f(p.x, lo_a.x, hi_a.x)
                                          : between_f(p.y, lo_a.y, hi_a.y);
  };
  return inside(lo_b) || inside(hi_b);
}

bool shares_stretch(const glm::vec2& a, const glm::vec2& b, const HWall& wall) {
  const glm::vec2 c = wall.front_position(), d = wall.back_position();
  const glm::vec2 u = b - a;
  const bool use_x = std::abs(u.x) >= std::abs(u.y);
  auto coord = [use_x](const glm::vec2& p) { return use_x ? p.x : p.y; };
  const float lo = std::max(std::min(coord(a), coord(b)), std::min(coord(c), coord(d)));
  const float hi = std::min(std::max(coord(a), coord(b)), std::max(coord(c), coord(d)));
  return hi > lo && !nearly_equal(hi, lo);
}

// Only neighbours in list order are compared; the last wall is not compared with the first.
bool consecutive_walls_overlap(const std::vector<HWall*>& walls) {
  for (std::size_t i = 0; i + 1 < walls.size(); ++i) {
    const HWall& a = *walls[i];
    const HWall& b = *walls[i + 1];
    if (!a.surveyor().segments_collinear(a.front_position(), a.back_position(), b)) continue;
    if (collinear_overlap(a.front_position(), a.back_position(), b)) return true;
  }
  return false;
}

// Strict signs: a pair where any end lies exactly on the other segment's line does not count;
// segments_meet includes those.
bool segments_cross_properly(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c,
                             const glm::vec2& d) {
  const double abc = orient(a, b, c), abd = orient(a, b, d);
  const double cda = orient(c, d, a), cdb = orient(c, d, b);
  return ((abc > 0 && abd < 0) || (abc < 0 && abd > 0)) &&
         ((cda > 0 && cdb < 0) || (cda < 0 && cdb > 0));
}

bool segments_meet(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c, const glm::vec2& d) {
  const double abc = orient(a, b, c), abd = orient(a, b, d);
  const double cda = orient(c, d, a), cdb = orient(c, d, b);
  if (((abc > 0 && abd < 0) || (abc < 0 && abd > 0)) &&
      ((cda > 0 && cdb < 0) || (cda < 0 && cdb > 0)))
    return true;
  // On the other segment's line and within its box.
  auto on = [](const glm::vec2& p, const glm::vec2& q, const glm::vec2& r) {
    return r.x >= std::min(p.x, q.x) && r.x <= std::max(p.x, q.x) && r.y >= std::min(p.y, q.y) &&
           r.y <= std::max(p.y, q.y);
  };
  // Touching needs an orientation of exactly zero, with no tolerance, and the end within the other
  // segment's box.
  return (abc == 0 && on(a, b, c)) || (abd == 0 && on(a, b, d)) || (cda == 0 && on(c, d, a)) ||
         (cdb == 0 && on(c, d, b));
}

// n is the number of edges of the closed ring. Edges that share a corner are skipped, so
// neighbouring edges are never tested.
bool ring_crosses_itself(const std::vector<glm::vec2>& ring) {
  const std::size_t n = ring.size() < 2 ? 0 : ring.size() - 1;
  for (std::size_t i = 0; i < n; ++i) {
    const glm::vec2 &a = ring[i], &b = ring[i + 1];
    for (std::size_t j = i + 1; j < n; ++j) {
      const glm::vec2 &c = ring[j], &d = ring[j + 1];
      if (a == c || a == d || b == c || b == d) continue;
      if (segments_cross_properly(a, b, c, d)) return true;
    }
  }
  return false;
}

bool rings_overlap(const std::vector<glm::vec2>& a, const std::vector<glm::vec2>& b) {
  // A closed triangle already has four entries, so anything shorter cannot enclose an area.
  if (a.size() < 4 || b.size() < 4) return false;
  auto box = [](const std::vector<glm::vec2>& ring) {
    glm::vec2 low = ring.front(), high = ring.front();
    for (const glm::vec2& p : ring) {
      low = glm::min(low, p);
      high = glm::max(high, p);
    }
    return std::make_pair(low, high);
  };
  const auto [low_a, high_a] = box(a);
  const auto [low_b, high_b] = box(b);
  if (low_a.x > high_b.x || low_b.x > high_a.x || low_a.y > high_b.y || low_b.y > high_a.y)
    return false;
  // Inside and clear of the edges: rooms that only share walls or corners
  // do not overlap.
  auto deep_inside = [](const std::vector<glm::vec2>& ring, const glm::vec2& p) {
    if (!point_in_ring(ring, p, false)) return false;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
      const glm::dvec2 e0 = to_d(ring[i]), d = to_d(ring[i + 1]) - e0, v = to_d(p) - e0;
      const double len2 = d.x * d.x + d.y * d.y;
      const double t = len2 > 0.0 ? std::clamp((v.x * d.x + v.y * d.y) / len2, 0.0, 1.0) : 0.0;
      const glm::dvec2 off = v - t * d;
      // Within 1e-4 of any edge (squared distance 1e-8) counts as on the outline, not inside.
      if (off.x * off.x + off.y * off.y <= 1e-8) return false;
    }
    return true;
  };
  auto reaches_into = [&deep_inside](const std::vector<glm::vec2>& ring,
                                     const std::vector<glm::vec2>& other) {
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
      if (deep_inside(other, ring[i]) || deep_inside(other, (ring[i] + ring[i + 1]) * 0.5f))
        return true;
    return false;
  };
  // Corners and edge middles miss a room lying exactly on another, or
  // within it: a point well inside each settles it.
  auto probe = [](const std::vector<glm::vec2>& ring, glm::vec2& out) {
    // The centroid of three consecutive corners is tried in turn; on a concave outline it may fall
    // outside, so the next three are tried.
    for (std::size_t i = 0; i + 2 < ring.size(); ++i) {
      const glm::vec2 c = (ring[i] + ring[i + 1] + ring[i + 2]) / 3.0f;
      if (point_in_ring(ring, c, false)) {
        out = c;
        return true;
      }
    }
    return false;
  };
  glm::vec2 inside_a, inside_b;
  if (probe(a, inside_a) && deep_inside(b, inside_a)) return true;
  if (probe(b, inside_b) && deep_inside(a, inside_b)) return true;
  return reaches_into(a, b) || reaches_into(b, a);
}

bool rooms_overlap(const HRoom& a, const HRoom& b) { return rings_overlap(a.outline(), b.outline()); }

bool ring_touches_itself(const std::vector<glm::vec2>& ring, const std::vector<bool>& shifted) {
  // Without a flag for every corner, nothing is tested and the result is false.
  const std::size_t n = ring.size() < 2 || shifted.size() < ring.size() ? 0 : ring.size() - 1;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // joined across the closing point
      // Pairs of edges that both keep their corners are left out; only edges touching a moved or
      // new corner are tested.
      if (!(shifted[i] || shifted[i + 1] || shifted[j] || shifted[j + 1])) continue;
      if (segments_meet(ring[i], ring[i + 1], ring[j], ring[j + 1])) return true;
    }
  }
  return false;
}

// Shoelace sum over a closed ring; counter-clockwise is positive. The unit square
// (0,0),(1,0),(1,1),(0,1),(0,0) sums to 0+1+1+0 = 2, giving an area of 1. Without the repeated
// first corner, the closing edge is left out.
double signed_ring_area(const std::vector<glm::vec2>& ring) {
  double sum = 0.0;
  for (std::size_t k = 0; k + 1 < ring.size(); ++k)
    sum += double(ring[k].x) * ring[k + 1].y - double(ring[k + 1].x) * ring[k].y;
  return sum / 2.0;
}

bool point_in_ring(const std::vector<glm::vec2>& ring, const glm::vec2& p, bool boundary) {
  return outline_contains(ring, p, boundary);
}

}  // namespace vault
