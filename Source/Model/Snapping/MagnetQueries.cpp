/*
 * Answers the snapper's proximity questions over a MagnetSpace: which point magnets, segment
 * magnets, axis guides and guide-segment crossings lie near a set of query positions. Reach turns
 * the handle-scale value into a squared-distance test and into search boxes or bands.
 * space.points_in and segments_in return magnets from those areas, and the exact squared-distance
 * test then keeps only those within reach. Distances and crossings are computed in double and
 * stored as float. Several results list an item once per query that reaches it, so duplicates are
 * possible.
 */
#include "Model/Snapping/MagnetQueries.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "Model/Bridges/HandleScale.h"
#include "Model/Magnets/MagnetScene.h"

namespace snapping {

namespace {

glm::dvec2 to_d(const glm::vec2& v) { return {v.x, v.y}; }

double squared(const glm::dvec2& v) { return v.x * v.x + v.y * v.y; }

// The float at or below v (at or above with up), so that an area made of
// rounded bounds never ends inside the exact one.
float rounded(double v, bool up) {
  // Example: 0.1 converts to a float slightly above 0.1, so with up false the next float down is
  // returned.
  const float f = static_cast<float>(v);
  if (up ? double(f) < v : double(f) > v)
    return std::nextafter(f, up ? std::numeric_limits<float>::infinity()
                                : -std::numeric_limits<float>::infinity());
  return f;
}

// The reach is compared as it is with squared distances: its square root is
// the radius.
struct Reach {
  // r is compared with squared distances directly, so a value of 4 admits points closer than 2.
  double r = HandleScaleService::scaled_size();
  bool holds(double squared_distance) const { return squared_distance < r; }
  bool between(const glm::vec2& p, const glm::vec2& q) const {
    return holds(squared(to_d(p) - to_d(q)));
  }
  bool any(const Positions& queries, const glm::vec2& p) const {
    return std::any_of(queries.begin(), queries.end(),
                       [&](const glm::vec2& q) { return between(p, q); });
  }

  // A little more than the radius: the tests above work in double.
  double radius() const { return std::sqrt(r) * (1.0 + 1e-9) + 1e-9; }
  // Where magnets within reach of a query position may lie (nothing when the
  // reach holds nothing); with along_x or along_y the area is the band
  // across the whole plan within reach of the position's y or x.
  std::vector<vault::Bounds> areas(const Positions& queries, bool along_x = false,
                                   bool along_y = false) const {
    std::vector<vault::Bounds> found;
    // A zero, negative or NaN reach gives no areas, so the queries below find nothing.
    if (!(r > 0.0)) return found;
    const double radius = this->radius();
    for (const glm::vec2& q : queries) {
      // Bounds are rounded outward so the float box still contains the double one. Example: r 4
      // and query (10,5) give about (8,3) to (12,7).
      vault::Bounds area{{rounded(q.x - radius, false), rounded(q.y - radius, false)},
                         {rounded(q.x + radius, true), rounded(q.y + radius, true)}};
      const vault::Bounds all = vault::Bounds::everything();
      // With both flags set, two bands are pushed per query, reaching magnets that share a line
      // with the query from anywhere on the plan.
      if (along_x) {
        found.push_back({{all.min.x, area.min.y}, {all.max.x, area.max.y}});
      }
      if (along_y) {
        found.push_back({{area.min.x, all.min.y}, {area.max.x, all.max.y}});
      }
      if (!along_x && !along_y) found.push_back(area);
    }
    return found;
  }
};

double squared_distance_to_segment(const glm::vec2& p, const vault::Segment2& s) {
  const glm::dvec2 a = to_d(s.a), d = to_d(s.b) - a, v = to_d(p) - a;
  const double len2 = squared(d);
  // t is the projection parameter, clamped to the segment's ends; a zero-length segment measures
  // to its a end.
  double t = len2 > 0.0 ? (v.x * d.x + v.y * d.y) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return squared(v - t * d);
}

bool between_inclusive(float v, float a, float b) { return v >= std::min(a, b) && v <= std::max(a, b); }

}  // namespace

Positions near_points(const MagnetSpace& space, const Positions& queries) {
  const Reach reach;
  const auto& active = space.active_layers();
  const std::vector<vault::Bounds> areas = reach.areas(queries);
  Positions found;
  // The boxes only narrow the search, and the exact reach test decides.
  for (const vault::MagnetPoint* magnet : space.points_in(areas))
    if (magnet->shares_layer(active) && reach.any(queries, magnet->position()))
      found.push_back(magnet->position());
  for (const vault::MagnetSegment* magnet : space.segments_in(areas)) {
    if (!magnet->shares_layer(active)) continue;
    // took_a and took_b stop one magnet's end from being added again for a second query; the same
    // position can still come from several magnets.
    bool took_a = false, took_b = false;
    for (const glm::vec2& q : queries) {
      if (!took_a && reach.between(magnet->a(), q)) {
        found.push_back(magnet->a());
        took_a = true;
      }
      if (!took_b && reach.between(magnet->b(), q)) {
        found.push_back(magnet->b());
        took_b = true;
      }
    }
  }
  return found;
}

Lines near_segments(const MagnetSpace& space, const Positions& queries, bool all) {
  const Reach reach;
  const auto& active = space.active_layers();
  Lines found;
  for (const vault::MagnetSegment* magnet : space.segments_in(reach.areas(queries))) {
    if (!magnet->shares_layer(active)) continue;
    const vault::Segment2 segment{magnet->a(), magnet->b()};
    // When all is false, segments with nearly equal x or nearly equal y at their ends are skipped.
    if (!all && (std::abs(segment.a.x - segment.b.x) < vault::kEpsilon ||
                 std::abs(segment.a.y - segment.b.y) < vault::kEpsilon))
      continue;
    // There is one entry per query within reach of the clamped segment, so two queries near it add
    // it twice.
    for (const glm::vec2& q : queries)
      if (reach.holds(squared_distance_to_segment(q, segment))) found.push_back(segment);
  }
  return found;
}

Lines near_guides(const MagnetSpace& space, const Positions& queries) {
  const Reach reach;
  const auto& active = space.active_layers();
  // Guides of one line are all equally near, so only near lines are kept;
  // the first magnet on a line gives its guide.
  std::map<float, vault::Segment2> horizontal, vertical;
  // near_line takes a distance lambda and tells whether any query is within reach by that measure.
  auto near_line = [&](auto distance) {
    return std::any_of(queries.begin(), queries.end(),
                       [&](const glm::vec2& q) { return reach.holds(distance(q)); });
  };
  // Bands along both axes reach magnets that are far from a query along one axis but near it along
  // the other.
  for (const vault::MagnetPoint* magnet : space.points_in(reach.areas(queries, true, true))) {
    if (!magnet->shares_layer(active)) continue;
    const glm::vec2 m = magnet->position();
    // The map key is the exact float coordinate. A line is stored once, from its first near
    // magnet, and later magnets on it are not tested.
    if (!horizontal.count(m.y) && near_line([&](const glm::vec2& q) {
          const double dy = double(q.y) - m.y;
          return dy * dy;
        }))
      horizontal.emplace(m.y, vault::Segment2{m, m + glm::vec2(kGuideLength, 0.0f)});
    if (!vertical.count(m.x) && near_line([&](const glm::vec2& q) {
          const double dx = double(q.x) - m.x;
          return dx * dx;
        }))
      vertical.emplace(m.x, vault::Segment2{m, m + glm::vec2(0.0f, kGuideLength)});
  }
  Lines found;
  // std::map iterates keys in increasing order, giving horizontals by y and then verticals by x.
  for (const auto& [y, guide] : horizontal)
    for (const glm::vec2& q : queries) {
      const double dy = double(q.y) - y;
      if (reach.holds(dy * dy)) found.push_back(guide);
    }
  for (const auto& [x, guide] : vertical)
    for (const glm::vec2& q : queries) {
      const double dx = double(q.x) - x;
      if (reach.holds(dx * dx)) found.push_back(guide);
    }
  return found;
}

Positions snap_candidates(const MagnetSpace& space, const Positions& queries, const Lines& guides,
                          const Lines& segments) {
  const Reach reach;
  Positions found;
  for (const vault::Segment2& s : segments) {
    const glm::dvec2 sa = to_d(s.a), ds = to_d(s.b) - sa;
    for (const vault::Segment2& l : guides) {
      const glm::dvec2 la = to_d(l.a), dl = to_d(l.b) - la;
      const double c = dl.x * ds.y - dl.y * ds.x;
      // In effect this skips pairs with |c| up to 1e-4, since for larger c the right side is only
      // 1e-4 times |c|. Example: guide direction (100,0) and segment direction (3,4) give c 400.
      if (std::abs(c) <= std::max(std::abs(c), 1.0) * 1e-4) continue;  // parallel
      // t runs along the guide's line and is not limited to the guide's length, so a crossing can
      // lie beyond its end.
      const double t = (ds.x * (la.y - sa.y) - (la.x - sa.x) * ds.y) / c;
      const glm::dvec2 pd = la + t * dl;
      const glm::vec2 p(static_cast<float>(pd.x), static_cast<float>(pd.y));
      // On s: on its line and within its ends on its main axis.
      const glm::vec2 dsf = s.b - s.a;
      // The float point must lie on s's line within nearly_zero's tolerance, then within its ends
      // along its longer axis, inclusive.
      if (!vault::nearly_zero(vault::cross(dsf, p - s.a))) continue;
      const bool on = std::abs(dsf.x) >= std::abs(dsf.y) ? between_inclusive(p.x, s.a.x, s.b.x)
                                                         : between_inclusive(p.y, s.a.y, s.b.y);
      if (!on) continue;
      for (const glm::vec2& q : queries)
        if (reach.holds(squared(pd - to_d(q)))) found.push_back(p);
    }
  }
  const auto& active = space.active_layers();
  // Point magnets near some query follow the crossings.
  for (const vault::MagnetPoint* magnet : space.points_in(reach.areas(queries)))
    if (magnet->shares_layer(active) && reach.any(queries, magnet->position()))
      found.push_back(magnet->position());
  return found;
}

}  // namespace snapping
