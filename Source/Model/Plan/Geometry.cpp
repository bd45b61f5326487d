/*
 * Tolerant float and double comparisons, orientation tests, segment intersection and polygon
 * measures for plan geometry. Comparisons scale kEpsilon by the larger magnitude floored at 1, so
 * small values compare absolutely and large ones relatively; side_of and intersect_lines sort
 * near-degenerate cases with them. Ring and line queries copy points into Boost.Geometry models
 * and use its covered_by, within, centroid and simplify.
 */
#include "Model/Plan/Geometry.h"

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/ring.hpp>
#include <cmath>
#include <glm/geometric.hpp>
#include <numbers>

namespace vault {

namespace {

// The single-precision tolerance widened, for computations in double.
constexpr double kEpsilonD = static_cast<double>(kEpsilon);

bool nearly_equal_d(double a, double b) {
  // Catches equal infinities, whose difference would be NaN.
  if (a == b) return true;
  // Near zero the bound is kEpsilonD absolute; for a = 200 it is 200 × kEpsilonD.
  return std::abs(a - b) <= kEpsilonD * std::max({std::abs(a), std::abs(b), 1.0});
}

bool nearly_equal_d(const glm::dvec2& a, const glm::dvec2& b) {
  return nearly_equal_d(a.x, b.x) && nearly_equal_d(a.y, b.y);
}

bool between(double v, double lo, double hi) {
  if (lo > hi) std::swap(lo, hi);
  return v >= lo && v <= hi;
}

using BPoint = boost::geometry::model::d2::point_xy<double>;
using BRing = boost::geometry::model::ring<BPoint>;

BRing to_ring(const std::vector<glm::vec2>& ring) {
  BRing r;
  r.reserve(ring.size());
  for (const auto& p : ring) r.emplace_back(p.x, p.y);
  return r;
}

}  // namespace

bool nearly_equal(float a, float b) {
  if (a == b) return true;
  return std::abs(a - b) <= kEpsilon * std::max({std::abs(a), std::abs(b), 1.0f});
}

bool nearly_equal(const glm::vec2& a, const glm::vec2& b) {
  return nearly_equal(a.x, b.x) && nearly_equal(a.y, b.y);
}

bool nearly_zero(float v) { return nearly_equal(v, 0.0f); }
bool nearly_zero_d(double v) { return nearly_equal_d(v, 0.0); }

float cross(const glm::vec2& a, const glm::vec2& b) { return a.x * b.y - a.y * b.x; }

// Gives 1 left of a->b, -1 right and 0 near it: a = (0,0), b = (1,0), x = (0,1) gives c = 1, so 1.
// The tolerance on c is absolute, so the allowed distance from the line shrinks as a->b lengthens.
int side_of(const glm::vec2& x, const glm::vec2& a, const glm::vec2& b) {
  const glm::dvec2 d = glm::dvec2(b) - glm::dvec2(a);
  const glm::dvec2 e = glm::dvec2(x) - glm::dvec2(a);
  const double c = d.x * e.y - d.y * e.x;
  if (nearly_zero_d(c)) return 0;
  return c > 0.0 ? 1 : -1;
}

// Absolute per-axis test, unlike nearly_equal.
bool positions_match(const glm::vec2& a, const glm::vec2& b) {
  return std::abs(a.x - b.x) < kEpsilon && std::abs(a.y - b.y) < kEpsilon;
}

// Gives 2 with out where the infinite lines cross, maybe beyond the segments; 3 when parallel with
// both ends shared; 1 when parallel and touching or overlapping, out an end of the first; 0
// otherwise. For 0 and 3, out is untouched.
int intersect_lines(const glm::dvec2& p1, const glm::dvec2& p2, const glm::dvec2& p3,
                    const glm::dvec2& p4, glm::dvec2& out) {
  const glm::dvec2 d1 = p2 - p1;
  const glm::dvec2 d2 = p4 - p3;
  const double c = d1.x * d2.y - d2.x * d1.y;
  if (!nearly_zero_d(c)) {
    // For p1 = (0,0), p2 = (2,0), p3 = (1,-1), p4 = (1,1): c = 4, t = 0.5, out = (1,0).
    const double t = (d2.x * (p1.y - p3.y) - (p1.x - p3.x) * d2.y) / c;
    out = p1 + t * d1;
    return 2;
  }

  // Parallel: order each segment's ends along the main axis.
  const bool use_y = std::abs(d1.x) + std::abs(d2.x) < std::abs(d1.y) + std::abs(d2.y);
  // Ends are ordered along the axis the segments span most, y for near-vertical ones.
  auto coord = [use_y](const glm::dvec2& p) { return use_y ? p.y : p.x; };
  auto order = [&](const glm::dvec2& a, const glm::dvec2& b, glm::dvec2& low, glm::dvec2& high) {
    if (coord(a) < coord(b)) {
      low = a;
      high = b;
    } else {
      low = b;
      high = a;
    }
  };
  glm::dvec2 low1, high1, low2, high2;
  order(p1, p2, low1, high1);
  order(p3, p4, low2, high2);

  if (nearly_equal_d(low1, low2) && nearly_equal_d(high1, high2)) return 3;
  if (nearly_equal_d(low1, high2)) {
    out = low1;
    return 1;
  }
  if (nearly_equal_d(high1, low2)) {
    out = high1;
    return 1;
  }

  const glm::dvec2 e = high1 - low1;
  const bool e_on_y = std::abs(e.x) < std::abs(e.y);
  // On the first segment: a near-zero float cross, then inside its span on its longer axis.
  auto on_first = [&](const glm::dvec2& q) {
    const glm::vec2 ef(static_cast<float>(e.x), static_cast<float>(e.y));
    const glm::vec2 qf(static_cast<float>(q.x - low1.x), static_cast<float>(q.y - low1.y));
    if (!nearly_zero(cross(ef, qf))) return false;
    return e_on_y ? between(q.y, low1.y, high1.y) : between(q.x, low1.x, high1.x);
  };
  // The second starts inside the first, so the first's high end is given; if it ends inside
  // instead, the low end.
  if (on_first(low2)) {
    out = high1;
    return 1;
  }
  if (on_first(high2)) {
    out = low1;
    return 1;
  }
  return 0;
}

bool outline_contains(const std::vector<glm::vec2>& ring, const glm::vec2& p, bool boundary) {
  // Boost rings are closed by default: a triangle needs four points, its first repeated.
  if (ring.size() < 4) return false;
  const BRing r = to_ring(ring);
  const BPoint q(p.x, p.y);
  return boundary ? boost::geometry::covered_by(q, r) : boost::geometry::within(q, r);
}

bool outline_centroid(const std::vector<glm::vec2>& ring, glm::vec2& out) {
  if (ring.empty()) return false;
  using FPoint = boost::geometry::model::d2::point_xy<float>;
  boost::geometry::model::ring<FPoint> r;
  for (const auto& p : ring) r.emplace_back(p.x, p.y);
  FPoint c(0.0f, 0.0f);
  // On a Boost failure or a non-finite result, false, with out unchanged.
  try {
    boost::geometry::centroid(r, c);
  } catch (const boost::geometry::centroid_exception&) {
    return false;
  }
  if (!std::isfinite(c.x()) || !std::isfinite(c.y())) return false;
  out = glm::vec2(c.x(), c.y());
  return true;
}

std::vector<glm::vec2> simplify_polyline(const std::vector<glm::vec2>& line, double tolerance) {
  if (line.size() < 3) return line;
  boost::geometry::model::linestring<BPoint> in, out;
  in.reserve(line.size());
  for (const auto& p : line) in.emplace_back(p.x, p.y);
  boost::geometry::simplify(in, out, tolerance);
  std::vector<glm::vec2> result;
  result.reserve(out.size());
  for (const auto& p : out) result.emplace_back(static_cast<float>(p.x()), static_cast<float>(p.y()));
  return result;
}

// Shoelace: the square (0,0), (1,0), (1,1), (0,1) sums 0 + 1 + 1 and a closing 0, so 2 / 2 = 1;
// either winding comes out positive.
float polygon_area(const std::vector<glm::vec2>& points) {
  if (points.size() < 2) return 0.0f;
  float sum = 0.0f;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const glm::vec2& p = points[i - 1];
    const glm::vec2& q = points[i];
    sum += p.x * q.y - q.x * p.y;
  }
  // An outline that does not come back to its start still bounds a polygon.
  const glm::vec2& last = points.back();
  const glm::vec2& first = points.front();
  if (last != first) sum += last.x * first.y - first.x * last.y;
  return std::abs(sum) / 2.0f;
}

}  // namespace vault

float signed_angle_deg(const glm::vec2& a, const glm::vec2& b) {
  const float la = glm::length(a);
  const float lb = glm::length(b);
  if (la == 0.0f || lb == 0.0f) return 0.0f;
  const glm::vec2 na = a / la;
  const glm::vec2 nb = b / lb;
  // The clamp keeps rounding past ±1 from making acos NaN.
  const float angle = std::acos(std::clamp(glm::dot(na, nb), -1.0f, 1.0f));
  // Turning a by +angle counterclockwise reaches b only when b lies that way: a = (1,0), b = (0,1)
  // gives +90, and b = (0,-1) gives -90.
  const glm::vec2 turned(na.x * std::cos(angle) - na.y * std::sin(angle),
                         na.x * std::sin(angle) + na.y * std::cos(angle));
  const float degrees = angle * 180.0f / std::numbers::pi_v<float>;
  if (std::abs(turned.x - nb.x) <= vault::kEpsilon && std::abs(turned.y - nb.y) <= vault::kEpsilon)
    return degrees;
  return -degrees;
}
