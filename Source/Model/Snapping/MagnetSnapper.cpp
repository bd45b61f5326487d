/*
 * Turns the proximity queries into snapping results for points, walls, rooms and furnishings,
 * using the MagnetSpace current in the snapper's scene. Each snap method gathers guides, segments
 * or candidates through snapping:: queries and tries them in turn, with candidates or near points
 * ahead of segments or guides. snap_point returns a position, while snap_wall, snap_room and
 * snap_furnishing give a correction vector. Wall, point and room snapping need m_wall_magnet, and
 * furnishing needs m_furnishing_magnet; without a space the methods make no change. Distances and
 * offsets are computed in double and returned as float.
 */
#include "Model/Snapping/MagnetSnapper.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "Model/Magnets/MagnetScene.h"
#include "Model/Snapping/MagnetQueries.h"

using snapping::Lines;
using snapping::Positions;

namespace {

glm::dvec2 to_d(const glm::vec2& v) { return {v.x, v.y}; }
glm::vec2 to_f(const glm::dvec2& v) { return {static_cast<float>(v.x), static_cast<float>(v.y)}; }

double distance(const glm::dvec2& a, const glm::dvec2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Clamped projection onto s; foot, when given, receives the nearest point on the segment, and a
// zero-length segment measures to its a end.
double distance_to_segment(const glm::vec2& p, const vault::Segment2& s, glm::dvec2* foot = nullptr) {
  const glm::dvec2 a = to_d(s.a), d = to_d(s.b) - a, v = to_d(p) - a;
  const double len2 = d.x * d.x + d.y * d.y;
  double t = len2 > 0.0 ? (v.x * d.x + v.y * d.y) / len2 : 0.0;
  t = std::max(0.0, std::min(1.0, t));
  const glm::dvec2 f = a + t * d;
  if (foot) *foot = f;
  return distance(to_d(p), f);
}

// The candidate nearest to one of the moved points decides; the correction
// carries that point onto it.
glm::vec2 point_set_offset(const Positions& candidates, const Positions& moved) {
  // Ties keep the first found, and no candidates give a zero offset. Example: candidate (5,5) with
  // moved points (4,5) and (0,0) finds (4,5) at distance 1, so the offset is (1,0).
  double best = std::numeric_limits<double>::infinity();
  glm::dvec2 offset(0.0);
  for (const glm::vec2& c : candidates) {
    double nearest = std::numeric_limits<double>::infinity();
    glm::dvec2 from(0.0);
    for (const glm::vec2& q : moved) {
      const double d = distance(to_d(c), to_d(q));
      if (d < nearest) {
        nearest = d;
        from = to_d(q);
      }
    }
    if (nearest < best) {
      best = nearest;
      offset = to_d(c) - from;
    }
  }
  return to_f(offset);
}

// The first nearest guide of each kind to a position, by distance to its line.
void nearest_guides(const Lines& guides, const glm::vec2& p, const vault::Segment2** horizontal,
                    const vault::Segment2** vertical) {
  double best_h = std::numeric_limits<double>::infinity();
  double best_v = best_h;
  // The pointers refer into guides and are left untouched when no guide of a kind exists, so
  // callers start them at null.
  for (const vault::Segment2& guide : guides) {
    if (snapping::is_horizontal_guide(guide)) {
      const double d = std::abs(double(p.y) - guide.a.y);
      if (d < best_h) {
        best_h = d;
        *horizontal = &guide;
      }
    } else {
      const double d = std::abs(double(p.x) - guide.a.x);
      if (d < best_v) {
        best_v = d;
        *vertical = &guide;
      }
    }
  }
}

}  // namespace

MagnetSnapper& MagnetSnapper::instance() {
  // Function-local static: one snapper is shared by every caller and built on first use.
  static MagnetSnapper snapper;
  return snapper;
}

MagnetSpace* MagnetSnapper::space() const {
  if (!m_scene) return nullptr;
  // A current_space lookup that throws out_of_range counts as no space.
  try {
    return &m_scene->current_space();
  } catch (const std::out_of_range&) {
    return nullptr;
  }
}

void MagnetSnapper::clear_active_layers() {
  // These layer edits do nothing when no space is available.
  if (MagnetSpace* s = space()) s->active_layers().clear();
}

void MagnetSnapper::activate_layer(int layer) {
  if (MagnetSpace* s = space()) s->active_layers().insert(layer);
}

void MagnetSnapper::reset_active_layers() {
  if (MagnetSpace* s = space()) s->reset_active_layers();
}

glm::vec2 MagnetSnapper::snap_point(const glm::vec2& p) const {
  // Without the wall magnet or a space, the point comes back unchanged.
  const MagnetSpace* s = m_wall_magnet ? space() : nullptr;
  if (!s) return p;
  const Positions queries{p};
  const Lines guides = snapping::near_guides(*s, queries);
  // With all false, axis-aligned segments are left out, so they act only through guides.
  const Lines segments = snapping::near_segments(*s, queries, false);
  const Positions candidates = snapping::snap_candidates(*s, queries, guides, segments);

  // Candidates take priority: the one nearest to p is returned, the first on ties.
  if (!candidates.empty()) {
    double best = std::numeric_limits<double>::infinity();
    glm::vec2 result = p;
    for (const glm::vec2& c : candidates) {
      const double d = distance(to_d(c), to_d(p));
      if (d < best) {
        best = d;
        result = c;
      }
    }
    return result;
  }
  if (!segments.empty()) {
    double best = std::numeric_limits<double>::infinity();
    const vault::Segment2* nearest = nullptr;
    for (const vault::Segment2& segment : segments) {
      const double d = distance_to_segment(p, segment);
      if (d < best) {
        best = d;
        nearest = &segment;
      }
    }
    // The foot on the segment's line, not clamped to its ends.
    const glm::dvec2 a = to_d(nearest->a), d = to_d(nearest->b) - a, v = to_d(p) - a;
    const double len2 = d.x * d.x + d.y * d.y;
    // A zero-length nearest segment snaps to its end; otherwise the foot may lie past the
    // segment's ends.
    if (len2 <= 0.0) return nearest->a;
    return to_f(a + ((v.x * d.x + v.y * d.y) / len2) * d);
  }
  glm::vec2 result = p;
  const vault::Segment2* horizontal = nullptr;
  const vault::Segment2* vertical = nullptr;
  nearest_guides(guides, p, &horizontal, &vertical);
  // With only guides, x and y snap separately: a horizontal guide fixes y, a vertical one fixes x,
  // and no guide keeps p.
  if (horizontal) result.y = horizontal->a.y;
  if (vertical) result.x = vertical->a.x;
  return result;
}

glm::vec2 MagnetSnapper::snap_wall(const glm::vec2& front, const glm::vec2& back) const {
  const MagnetSpace* s = m_wall_magnet ? space() : nullptr;
  // The result is a correction, so no space gives zero movement.
  if (!s) return glm::vec2(0.0f);
  const Positions queries{front, back};
  const Lines guides = snapping::near_guides(*s, queries);
  // No segments are passed, so the candidates are only point magnets near either end.
  const Positions candidates = snapping::snap_candidates(*s, queries, guides, {});
  if (!candidates.empty()) return point_set_offset(candidates, queries);
  // Guides gathered near either end, measured from the front end only.
  glm::vec2 correction(0.0f);
  const vault::Segment2* horizontal = nullptr;
  const vault::Segment2* vertical = nullptr;
  nearest_guides(guides, front, &horizontal, &vertical);
  // Example: front (1.2, 3) and nearest horizontal guide at y 3.1 give a correction of (0, 0.1).
  if (horizontal) correction.y = horizontal->a.y - front.y;
  if (vertical) correction.x = vertical->a.x - front.x;
  return correction;
}

void MagnetSnapper::snap_room(const std::vector<glm::vec2>& points, glm::vec2& correction) const {
  // With the magnet off, correction is left as the caller set it; otherwise it is reset before any
  // early return.
  if (!m_wall_magnet) return;
  correction = glm::vec2(0.0f);
  const MagnetSpace* s = space();
  if (!s) return;
  const Lines guides = snapping::near_guides(*s, points);
  // Guides also serve as segments, so crossings of horizontal with vertical guides become
  // candidates, while parallel pairs are skipped.
  const Positions candidates = snapping::snap_candidates(*s, points, guides, guides);
  if (!candidates.empty()) {
    correction = point_set_offset(candidates, points);
    return;
  }
  if (guides.empty()) return;
  // Each guide's nearest moved point; the nearest guide of each kind adds the
  // step that brings its point onto it.
  double best_h = std::numeric_limits<double>::infinity();
  double best_v = best_h;
  glm::dvec2 offset_h(0.0), offset_v(0.0);
  for (const vault::Segment2& guide : guides) {
    const bool horizontal = snapping::is_horizontal_guide(guide);
    double nearest = std::numeric_limits<double>::infinity();
    glm::dvec2 offset(0.0);
    for (const glm::vec2& q : points) {
      // Example: a horizontal guide at y 5 and points at y 4.5 and 7 give a nearest distance of
      // 0.5 and an offset of (0, 0.5).
      const double d = horizontal ? std::abs(double(guide.a.y) - q.y) : std::abs(double(guide.a.x) - q.x);
      if (d < nearest) {
        nearest = d;
        offset = horizontal ? glm::dvec2(0.0, double(guide.a.y) - q.y)
                            : glm::dvec2(double(guide.a.x) - q.x, 0.0);
      }
    }
    if (horizontal && nearest < best_h) {
      best_h = nearest;
      offset_h = offset;
    } else if (!horizontal && nearest < best_v) {
      best_v = nearest;
      offset_v = offset;
    }
  }
  // The two axis steps add, so one horizontal and one vertical guide can both move the room.
  correction = to_f(offset_h + offset_v);
}

void MagnetSnapper::snap_furnishing(const std::vector<glm::vec2>& points,
                                    glm::vec2& correction) const {
  if (!m_furnishing_magnet) return;
  correction = glm::vec2(0.0f);
  const MagnetSpace* s = space();
  if (!s) return;
  // Segments are taken with all true, so axis-aligned ones count for furnishing.
  const Lines segments = snapping::near_segments(*s, points, true);
  const Positions near = snapping::near_points(*s, points);
  // Near point magnets and segment ends take priority over segments.
  if (!near.empty()) {
    correction = point_set_offset(near, points);
    return;
  }
  double best = std::numeric_limits<double>::infinity();
  glm::dvec2 offset(0.0);
  for (const vault::Segment2& segment : segments) {
    for (const glm::vec2& q : points) {
      glm::dvec2 foot;
      // The clamped foot nearest to any point decides, with the first kept on ties.
      const double d = distance_to_segment(q, segment, &foot);
      if (d < best) {
        best = d;
        offset = foot - to_d(q);
      }
    }
  }
  // With no segments, the correction stays at zero.
  if (!segments.empty()) correction = to_f(offset);
}

float snap_angle_to_right_angle(float degrees) {
  if (!std::isfinite(degrees)) return degrees;
  // Whole turns off, stopping at a magnitude of 360 (a turn by subtraction
  // would never end for huge angles).
  float b = std::fmod(degrees, 360.0f);
  // fmod keeps the sign and stays below 360 in magnitude. An exact nonzero multiple such as 720
  // becomes 360 with the same sign.
  if (b == 0.0f && degrees != 0.0f) b = std::copysign(360.0f, degrees);
  // An angle within 5 degrees of a right-angle magnitude returns that magnitude with b's sign, so
  // 452 gives 92 and snaps to 90, and -358 gives -360. Other angles come back unreduced.
  for (float d : {0.0f, 90.0f, 180.0f, 270.0f, 360.0f})
    if (std::abs(std::abs(b) - d) < 5.0f) return b < 0.0f ? -d : d;
  return degrees;
}
