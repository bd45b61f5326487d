/*
 * Runs 2D polygon operations for the model builder through Boost.Geometry. glm rings are converted
 * to Boost polygons or linestrings in float, or in double for subtraction. Results come back as
 * outer rings only, with any inner rings dropped. Each operation catches std::exception, logs it
 * through report, and returns an empty or false result. subtract also checks an empty difference
 * corner by corner before accepting it.
 */
#include "Engine/pipeline/ModelBuilderShapes.h"

#include <cmath>
#include <exception>

// Boost 1.74's rescaling policy trips GCC's flow analysis in optimised builds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/multi_point.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#pragma GCC diagnostic pop

#include "Engine/hal/Log.h"

namespace vistra::pipeline::shapes {

namespace bg = boost::geometry;

namespace {

// Cartesian 2D point of either float or double coordinates.
template <typename T>
using Point = bg::model::d2::point_xy<T>;
// Counter-clockwise, closed.
template <typename T>
using Polygon = bg::model::polygon<Point<T>, false, true>;
template <typename T>
using MultiPolygon = bg::model::multi_polygon<Polygon<T>>;
template <typename T>
using Line = bg::model::linestring<Point<T>>;

// One log line per caught exception, naming the operation.
void report(const char* operation, const std::exception& e) {
  hal::log_line("Warning : model builder: %s failed on degenerate input: %s", operation, e.what());
}

template <typename T>
Polygon<T> to_polygon(const Ring& ring) {
  Polygon<T> polygon;
  auto& outer = polygon.outer();
  outer.reserve(ring.size() + 1);
  for (const glm::vec2& p : ring) outer.emplace_back(T(p.x), T(p.y));
  // Orientation and closure as the operations expect.
  bg::correct(polygon);
  return polygon;
}

// Narrows to float, so double results from subtract lose precision here.
template <typename T>
Ring to_ring(const typename Polygon<T>::ring_type& ring) {
  Ring out;
  out.reserve(ring.size());
  for (const auto& p : ring) out.emplace_back(float(p.x()), float(p.y()));
  return out;
}

// One ring per result polygon; holes in a result are discarded.
template <typename T>
std::vector<Ring> outer_rings(const MultiPolygon<T>& polygons) {
  std::vector<Ring> rings;
  rings.reserve(polygons.size());
  for (const auto& polygon : polygons) rings.push_back(to_ring<T>(polygon.outer()));
  return rings;
}

// How far a point may lie from a ring and still count as on it: well above
// the rounding of plan coordinates to floats, well below a millimetre.
constexpr double kOnEdge = 1e-5;

bool has_nan(const glm::vec2& p) { return std::isnan(p.x) || std::isnan(p.y); }

}  // namespace

// Runs on a linestring, so both end points survive and a closed input stays closed.
Ring simplify(const Ring& ring, double tolerance) {
  Line<float> line;
  line.reserve(ring.size());
  for (const glm::vec2& p : ring) {
    if (!has_nan(p)) line.emplace_back(p.x, p.y);
  }
  Line<float> simplified;
  try {
    bg::simplify(line, simplified, tolerance);
  } catch (const std::exception& e) {
    report("simplify", e);
    return {};
  }
  // Fewer than three points after simplifying gives an empty ring.
  if (simplified.size() < 3) return {};
  Ring out;
  out.reserve(simplified.size());
  for (const auto& p : simplified) out.emplace_back(p.x(), p.y());
  return out;
}

bool overlap(const Ring& a, const Ring& b) {
  try {
    MultiPolygon<float> common;
    bg::intersection(to_polygon<float>(a), to_polygon<float>(b), common);
    // Nonempty common area; an intersection reduced to an edge yields no polygon.
    return !common.empty();
  } catch (const std::exception& e) {
    report("intersection", e);
    return false;
  }
}

std::vector<Ring> unite(const Ring& a, const Ring& b) {
  try {
    MultiPolygon<float> merged;
    bg::union_(to_polygon<float>(a), to_polygon<float>(b), merged);
    // Disjoint inputs give two rings; an overlap gives one.
    return outer_rings<float>(merged);
  } catch (const std::exception& e) {
    report("union", e);
    return {};
  }
}

bool subtract(const Ring& a, const Ring& b, std::vector<Ring>& out) {
  // Cleared first so that every false return leaves `out` empty.
  out.clear();
  try {
    const Polygon<double> from = to_polygon<double>(a);
    const Polygon<double> cut = to_polygon<double>(b);
    MultiPolygon<double> rest;
    bg::difference(from, cut, rest);
    // Checked only when nothing is left and the ring's area exceeds 1e-10, so tiny rings are
    // allowed to vanish.
    if (rest.empty() && std::abs(bg::area(from)) > kOnEdge * kOnEdge) {
      // The operation's rescaled arithmetic can take a ring that only grazes
      // `b` along an edge for one inside it. Nothing is left only when every
      // corner is in `b`, which the point test, free of that rescaling, tells.
      for (const auto& p : from.outer()) {
        // The distance is 0 for a corner inside `cut`, so one corner more than kOnEdge outside
        // rejects the empty result.
        if (bg::distance(p, cut) > kOnEdge) {
          hal::log_line("Warning : model builder: difference took a ring that reaches out of the cut");
          return false;
        }
      }
    }
    out = outer_rings<double>(rest);
    return true;
  } catch (const std::exception& e) {
    report("difference", e);
    return false;
  }
}

// Treated as linestrings, so only boundary meeting points are returned, in the order
// Boost.Geometry gives them.
std::vector<glm::vec2> crossings(const Ring& a, const Ring& b) {
  try {
    Line<float> la, lb;
    for (const glm::vec2& p : a) la.emplace_back(p.x, p.y);
    for (const glm::vec2& p : b) lb.emplace_back(p.x, p.y);
    bg::model::multi_point<Point<float>> points;
    bg::intersection(la, lb, points);
    std::vector<glm::vec2> out;
    out.reserve(points.size());
    for (const auto& p : points) out.emplace_back(p.x(), p.y());
    return out;
  } catch (const std::exception& e) {
    report("crossing points", e);
    return {};
  }
}

// Unlike to_polygon, the ring is used as stored without correct.
bool ring_contains(const Ring& ring, glm::vec2 point, bool inclusive) {
  if (ring.size() < 4) return false;
  try {
    Polygon<float> polygon;
    for (const glm::vec2& p : ring) polygon.outer().emplace_back(p.x, p.y);
    const Point<float> p(point.x, point.y);
    // within excludes boundary points; covered_by includes them.
    return inclusive ? bg::covered_by(p, polygon) : bg::within(p, polygon);
  } catch (const std::exception& e) {
    report("point in ring", e);
    return false;
  }
}

}  // namespace vistra::pipeline::shapes
