/*
 * Turns the queued flat shapes into one model's vertex, index and submesh streams. add_shape
 * queues shapes, and build_geometry runs the stages in order. partition gives each base shape a
 * Piece holding the sub-areas that follow it. resolve merges overlapping sub-areas, splits those
 * that cross the face outline, cuts the face and reassigns the sub-areas to the resulting pieces.
 * The pieces are then stable-sorted by base-shape ordinal, and each one emits a triangulated cap
 * plus rims under its sub-areas. A run of pieces with the same ordinal becomes one submesh range,
 * and build hands the streams to make_model.
 */
#include "Engine/pipeline/ModelBuilder.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <glm/ext/vector_double2.hpp>
#include <glm/geometric.hpp>

#include "Engine/hal/Log.h"
#include "Engine/pipeline/Model.h"
#include "Engine/pipeline/ModelBuilderShapes.h"
#include "Engine/pipeline/ModelBuilderTriangulation.h"

namespace vistra::pipeline {

namespace {

// Douglas-Peucker tolerance for every simplify call here; it only removes points that lie almost
// exactly on the line between their neighbours.
constexpr double kSimplifyTolerance = 1e-8;
// Distance within which split_sub_area treats a crossing point as lying on a ring vertex or edge.
constexpr float kSnap = 0.001f;
// Shift along x given to each later point that nearly coincides with an earlier one in
// nudge_duplicates.
constexpr float kNudge = 0.001f;
// Name given to every shape derived during resolve, and to the unused range opened after the last
// piece.
const char* const kNoName = "no_name";

void warn(const char* text) { hal::log_line("Warning : model builder: %s", text); }

// a / b, or NaN (never a division) when b is 0.
float ratio(float a, float b) { return b != 0.0f ? a / b : std::nanf(""); }

// Closed interval, so the parameters 0 and 1 at an edge's ends pass; NaN from ratio fails both
// tests.
bool in_unit(float t) { return t >= 0.0f && t <= 1.0f; }

template <typename T>
bool nearly_equal(T a, T b) {
  // The tolerance is relative, 1e-4 of the larger magnitude, with a floor of 1e-4 absolute near
  // zero. For example, 1000 and 1000.05 differ by 0.05, which is within 0.1, so they count as
  // equal.
  return a == b || std::abs(a - b) <= T(1e-4) * std::max({std::abs(a), std::abs(b), T(1)});
}

// Later points that nearly coincide with an earlier one move right, so the
// triangulation never meets duplicates.
template <typename Point>
void nudge_duplicates(std::vector<Point*>& points) {
  // Compares against positions already moved. Three points at (0,0) end at x = 0, 0.001 and 0.002,
  // because the third is moved once beside the first and again beside the second.
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    for (std::size_t j = i + 1; j < points.size(); ++j) {
      if (nearly_equal(points[i]->x, points[j]->x) && nearly_equal(points[i]->y, points[j]->y)) {
        points[j]->x += decltype(points[j]->x)(kNudge);
      }
    }
  }
}

// The open polyline the triangulation takes for a closed outline.
std::optional<std::vector<glm::dvec2>> make_polyline(const std::vector<glm::vec2>& outline) {
  // simplify returns a closed ring whose last point repeats the first, so fewer than four points
  // means fewer than three corners.
  const shapes::Ring ring = shapes::simplify(outline, kSimplifyTolerance);
  if (ring.size() < 4) return std::nullopt;
  std::vector<glm::dvec2> polyline;
  polyline.reserve(ring.size() - 1);
  // Stops before the repeated closing point, because insert_polyline joins the last point back to
  // the first itself.
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    polyline.emplace_back(double(ring[i].x), double(ring[i].y));
  }
  if (polyline.size() < 3) return std::nullopt;
  return polyline;
}

// w = 1 so the matrix's translation applies, unlike the normal below.
glm::vec3 transform_point(const glm::mat4& m, float x, float y, float z) {
  return glm::vec3(m * glm::vec4(x, y, z, 1.0f));
}

// Triangles of one piece with its holes, fronts towards local +y.
std::size_t emit_cap(const std::vector<glm::dvec2>& outer,
                     const std::vector<std::vector<glm::dvec2>>& holes, const glm::mat4& placement,
                     std::vector<ModelVertex>& vertices, std::vector<std::uint32_t>& indices) {
  // On failure the face is logged and contributes no indices, but the build goes on.
  std::vector<Triangle> triangles;
  std::string error;
  if (!triangulate_polygon(outer, holes, triangles, error)) {
    hal::log_line("Warning : model builder: face dropped, it cannot be triangulated: %s",
                  error.c_str());
    return 0;
  }
  // This order (outer points, then each hole's points in turn) is the numbering
  // triangulate_polygon gives its triangle corners, so triangle[corner] indexes this list.
  std::vector<const glm::dvec2*> points;
  for (const glm::dvec2& p : outer) points.push_back(&p);
  for (const auto& hole : holes) {
    for (const glm::dvec2& p : hole) points.push_back(&p);
  }
  // Maps a point index to the vertex already emitted for it, so triangles share vertices within
  // this cap only.
  std::vector<std::uint32_t> vertex_of(points.size(), UINT32_MAX);
  // w = 0 drops translation; the normal is not renormalised, so it carries any scale in the
  // placement.
  const glm::vec3 normal = glm::vec3(placement * glm::vec4(0.0f, 1.0f, 0.0f, 0.0f));
  const std::size_t before = indices.size();
  for (const Triangle& triangle : triangles) {
    // A counter-clockwise (x, y) triangle laid into (x, 0, y) faces -y by the right-hand rule.
    // Reading corners 0, 2, 1 turns it towards +y.
    for (int corner : {0, 2, 1}) {
      const std::uint32_t point = triangle[corner];
      if (vertex_of[point] == UINT32_MAX) {
        const float x = float(points[point]->x);
        const float y = float(points[point]->y);
        ModelVertex v;
        v.position = transform_point(placement, x, 0.0f, y);
        v.normal = normal;
        // Texture coordinates come straight from the local plane coordinates, with y negated.
        v.texture_coordinate = glm::vec2(x, -y);
        vertex_of[point] = std::uint32_t(vertices.size());
        vertices.push_back(v);
      }
      indices.push_back(vertex_of[point]);
    }
  }
  // Number of indices appended; build_geometry adds this to the open submesh range.
  return indices.size() - before;
}

}  // namespace

ModelBuilder::ModelBuilder(hal::Renderer* renderer) : m_renderer(renderer) {}

ModelBuilder::~ModelBuilder() = default;

// build_geometry resets `geometry` and fills it only on success, so a failed build still yields a
// model, made from empty streams.
std::unique_ptr<Model> ModelBuilder::build() {
  ModelGeometry geometry;
  std::string error;
  if (!build_geometry(geometry, error)) hal::log_line("Error : model builder: %s", error.c_str());
  return make_model(m_renderer, "Model_Builder", geometry);
}

std::uint8_t ModelBuilder::add_shape(const MeshShape& shape, int kind) {
  m_shapes.push_back({shape, kind});
  // Count after the append, so the first shape gives 1; the value is narrowed to 8 bits.
  return static_cast<std::uint8_t>(m_shapes.size());
}

void ModelBuilder::clear_shapes() {
  m_shapes.clear();
  m_pieces.clear();
}

// Stage A: one piece per base shape, sub-areas to the base shape before them.
void ModelBuilder::partition() {
  // Counts base shapes only, giving each piece its ordinal m_index, which later groups pieces into
  // submeshes.
  unsigned base_shapes = 0;
  bool warned_orphan = false;
  for (const ShapeEntry& entry : m_shapes) {
    if (entry.kind == kBaseShape) {
      Piece piece;
      piece.m_placement = entry.shape.m_transform;
      // The outline is stored simplified and closed; the shape's transform becomes both the piece
      // placement and the face transform.
      piece.m_face.m_outline = shapes::simplify(entry.shape.m_outline, kSimplifyTolerance);
      piece.m_face.m_transform = entry.shape.m_transform;
      piece.m_face.m_thickness = entry.shape.m_thickness;
      piece.m_face.m_name = kNoName;
      piece.m_index = base_shapes++;
      piece.m_name = entry.shape.m_name;
      m_pieces.push_back(std::move(piece));
    } else if (entry.kind == kSubArea) {
      if (m_pieces.empty()) {
        // Warns once per partition however many leading sub-areas are dropped.
        if (!warned_orphan) warn("sub-area before any base shape dropped");
        warned_orphan = true;
        continue;
      }
      // Every sub-area starts as closed; resolve clears the flag for those that cross the face.
      m_pieces.back().m_subareas.push_back({entry.shape, true});
    }
  }
}

std::vector<std::vector<glm::vec2>> ModelBuilder::split_sub_area(
    const std::vector<glm::vec2>& subarea, const std::vector<glm::vec2>& face) {
  std::vector<glm::vec2> crossing;
  // Crossings are computed only when both rings have at least three points.
  if (subarea.size() >= 3 && face.size() >= 3) crossing = shapes::crossings(subarea, face);
  const bool inside = std::all_of(subarea.begin(), subarea.end(), [&](const glm::vec2& p) {
    return shapes::ring_contains(face, p, false);
  });
  // The input comes back unchanged when every point lies strictly inside, when it is empty, or
  // when no boundary point is shared; the last case includes a sub-area wholly outside the face.
  if (inside || subarea.empty() || crossing.empty()) return {subarea};

  // Place every crossing point on the ring: a vertex it meets, or a new one.
  std::vector<glm::vec2> ring = subarea;
  std::vector<std::size_t> recorded;
  // Each crossing is placed on the first edge it lies on. The edge is skipped unless p is within
  // kSnap of a, or nearly collinear with it (|cos| above 0.999). tx and ty are p's parameters
  // along the edge in x and y, snapped to 0 or 1 within kSnap. At a, index i is recorded; at b,
  // index i+1 is recorded. Otherwise p is inserted after i.
  for (const glm::vec2& p : crossing) {
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
      const glm::vec2 a = ring[i];
      const glm::vec2 b = ring[(i + 1) % n];
      const float ab = glm::length(b - a);
      const float ap = glm::length(p - a);
      if (ab >= kSnap && ap >= kSnap &&
          std::abs(glm::dot(p - a, b - a) / (ab * ap)) <= 0.999f)
        continue;
      float tx, ty;
      bool ty_at_end = false;
      if (std::abs(p.x - b.x) <= kSnap) tx = 1.0f;
      else if (std::abs(p.x - a.x) <= kSnap) tx = 0.0f;
      else tx = ratio(p.x - a.x, b.x - a.x);
      // ty_at_end stops a point that snaps to b's y from also being read as vertex a. On edge
      // (0,0)-(2,0), p = (1,0) gives tx = 0.5 and ty = 1, so it is inserted as a new vertex.
      if (std::abs(p.y - b.y) <= kSnap) ty = 1.0f, ty_at_end = true;
      else if (std::abs(p.y - a.y) <= kSnap) ty = 0.0f;
      else ty = ratio(p.y - a.y, b.y - a.y);

      if (!ty_at_end && tx == 0.0f && ty == 0.0f) {
        recorded.push_back(i);
      } else if (tx == 1.0f && ty == 1.0f) {
        recorded.push_back((i + 1) % n);
      } else if (in_unit(tx) && in_unit(ty)) {
        ring.insert(ring.begin() + std::ptrdiff_t(i) + 1, p);
        // Shifts earlier cut indices past the insertion so they still name the same vertices.
        for (std::size_t& r : recorded) {
          if (r >= i + 1) ++r;
        }
        recorded.push_back(i + 1);
      } else {
        continue;
      }
      break;
    }
  }
  // A point met twice must cut the ring once, or the walk below would run a
  // polyline all the way round.
  std::sort(recorded.begin(), recorded.end());
  recorded.erase(std::unique(recorded.begin(), recorded.end()), recorded.end());
  // None of the crossings could be placed on the ring.
  if (recorded.empty()) return {subarea};

  // Walk the ring from the lowest cut, starting a polyline at every cut.
  std::vector<std::vector<glm::vec2>> polylines;
  // Walking from the lowest cut, each later cut closes one polyline and starts the next at the
  // same vertex. A 6-point ring cut at {1, 4} gives [1,2,3,4] and [4,5,0,1]. A single cut gives
  // the whole ring back, closed.
  const std::size_t n = ring.size();
  std::size_t k = recorded.front();
  std::vector<glm::vec2> current{ring[k]};
  for (std::size_t step = 0; step < n && !recorded.empty(); ++step) {
    k = (k + 1) % n;
    current.push_back(ring[k]);
    auto cut = std::find(recorded.begin(), recorded.end(), k);
    if (cut == recorded.end()) continue;
    recorded.erase(cut);
    polylines.push_back(std::move(current));
    current = {ring[k]};
  }

  // Keep the polylines that run inside the face.
  std::vector<std::vector<glm::vec2>> kept;
  for (const auto& polyline : polylines) {
    if (polyline.size() < 2) continue;
    // The probe avoids the end points, which lie on the face outline, and is tested strictly
    // inside the face.
    const glm::vec2 probe =
        polyline.size() == 2 ? (polyline[0] + polyline[1]) * 0.5f : polyline[1];
    if (!shapes::ring_contains(face, probe, false)) continue;
    std::vector<glm::vec2> cleaned{polyline.front()};
    for (std::size_t i = 1; i < polyline.size(); ++i) {
      // Drops consecutive repeats, such as the closing point of the input ring met again when the
      // walk crosses index 0.
      if (glm::length(polyline[i] - cleaned.back()) >= 1e-5f) cleaned.push_back(polyline[i]);
    }
    if (cleaned.size() >= 2) kept.push_back(std::move(cleaned));
  }
  return kept;
}

// Stage B for one piece: merged sub-areas, cut face, new pieces.
std::vector<Piece> ModelBuilder::resolve(Piece& piece) {
  auto& subareas = piece.m_subareas;

  // B1: overlapping sub-areas become their union, until nothing merges.
  while (subareas.size() >= 2) {
    // Every rebuilt sub-area takes the first sub-area's thickness.
    const float thickness = subareas.front().m_shape.m_thickness;
    std::vector<shapes::Ring> rings;
    bool merged_any = false;
    std::size_t i = 0;
    // After a merge, i stays put, because the erase moved a new element into slot i.
    while (i < subareas.size()) {
      bool merged = false;
      for (std::size_t j = 0; j < subareas.size(); ++j) {
        if (j == i) continue;
        const auto& a = subareas[i].m_shape.m_outline;
        const auto& b = subareas[j].m_shape.m_outline;
        if (a.size() < 3 || b.size() < 3 || !shapes::overlap(a, b)) continue;
        const std::vector<shapes::Ring> merged_rings = shapes::unite(a, b);
        for (const auto& ring : merged_rings) {
          // Keeps union rings with at least three corners plus the closing point.
          if (ring.size() > 3) rings.push_back(ring);
        }
        if (merged_rings.empty()) continue;
        // The larger index is erased first, so the smaller one still names the right element. Both
        // are removed once the union returns any ring, even one that fails the size test.
        subareas.erase(subareas.begin() + std::ptrdiff_t(std::max(i, j)));
        subareas.erase(subareas.begin() + std::ptrdiff_t(std::min(i, j)));
        merged = true;
        break;
      }
      if (merged) {
        merged_any = true;
      } else {
        rings.push_back(subareas[i].m_shape.m_outline);
        ++i;
      }
    }
    std::vector<SubArea> next;
    next.reserve(rings.size());
    for (auto& ring : rings) {
      // Rebuilt sub-areas take the piece placement as their transform and count as closed.
      next.push_back({MeshShape(kNoName, std::move(ring), piece.m_placement, thickness), true});
    }
    subareas = std::move(next);
    if (!merged_any) break;
  }

  // B2: sub-areas crossing the face's outline split into polylines.
  std::vector<SubArea> split;
  for (SubArea& subarea : subareas) {
    for (auto& polyline : split_sub_area(subarea.m_shape.m_outline, piece.m_face.m_outline)) {
      // A single-cut walk returns a closed ring. Any open polyline marks the source sub-area as
      // crossing, which B3 reads through `subareas`.
      const bool closed = !polyline.empty() && polyline.front() == polyline.back();
      if (!closed) subarea.m_closed = false;
      split.push_back({MeshShape(kNoName, std::move(polyline), subarea.m_shape.m_transform,
                                 subarea.m_shape.m_thickness),
                       closed});
    }
  }

  // B3: the face loses what the crossing sub-areas cover, and all of itself
  // to a closed one around it (one wholly outside takes nothing).
  std::vector<shapes::Ring> rings{piece.m_face.m_outline};
  for (const SubArea& subarea : subareas) {
    const auto& outline = subarea.m_shape.m_outline;
    if (outline.size() < 3) continue;
    // A closed sub-area whose first point lies strictly inside the face is a hole, so it is
    // triangulated rather than cut out.
    if (subarea.m_closed && shapes::ring_contains(piece.m_face.m_outline, outline.front(), false))
      continue;
    // Only the rings made before this sub-area: the ones its cut appends lie
    // outside it, and cut again along its own edge, rounded to floats, one
    // may be taken for a ring inside it and lost.
    std::size_t count = rings.size();
    // Ring r is replaced by the first ring left after the cut. Further rings go past `count`, and
    // a ring that vanished is erased without advancing r.
    for (std::size_t r = 0; r < count;) {
      std::vector<shapes::Ring> rest;
      if (!shapes::subtract(rings[r], outline, rest)) {
        ++r;  // the face keeps what a failed cut would have taken
        continue;
      }
      if (rest.empty()) {
        rings.erase(rings.begin() + std::ptrdiff_t(r));
        --count;
        continue;
      }
      rings[r] = std::move(rest.front());
      for (std::size_t k = 1; k < rest.size(); ++k) rings.push_back(std::move(rest[k]));
      ++r;
    }
  }

  // B4: a piece per remaining ring.
  std::vector<Piece> pieces;
  for (auto& ring : rings) {
    // A ring needs three corners plus the closing point to form a piece.
    if (ring.size() <= 3) continue;
    Piece next;
    next.m_placement = piece.m_placement;
    next.m_face = MeshShape(kNoName, std::move(ring), piece.m_face.m_transform,
                            piece.m_face.m_thickness);
    // Every piece cut from one base shape keeps its ordinal and name, so the pieces share one
    // submesh.
    next.m_index = piece.m_index;
    next.m_name = piece.m_name;
    pieces.push_back(std::move(next));
  }

  // B5: each sub-area to the piece it lies in.
  bool warned_outside = false;
  for (SubArea& subarea : split) {
    if (pieces.empty()) break;
    const auto& outline = subarea.m_shape.m_outline;
    Piece* home = nullptr;
    for (Piece& candidate : pieces) {
      if (!outline.empty() &&
          shapes::ring_contains(candidate.m_face.m_outline, outline.front(), !subarea.m_closed)) {
        home = &candidate;
        break;
      }
    }
    if (!home && subarea.m_closed) {
      // A hole outside its face would be triangulated as part of it.
      if (!warned_outside) warn("sub-area outside its face dropped");
      warned_outside = true;
      continue;
    }
    (home ? *home : pieces.front()).m_subareas.push_back(std::move(subarea));
  }
  return pieces;
}

std::pair<std::size_t, std::size_t> ModelBuilder::extrude_rim(const SubArea& subarea,
                                                              const glm::vec3& offset,
                                                              std::vector<ModelVertex>& vertices,
                                                              std::vector<std::uint32_t>& indices,
                                                              bool flip) {
  // Offsets are in the shape's local frame, where y is the plane normal. build_geometry passes (0,
  // -thickness, 0).
  const auto& p = subarea.m_shape.m_outline;
  const glm::mat4& m = subarea.m_shape.m_transform;
  const float reach = glm::length(offset);
  const std::size_t first = indices.size();
  // Each edge gets its own four vertices (top0, bottom0, top1, bottom1 at b..b+3) and two
  // triangles, so quads share no vertices. A closed square of five points gives 16 vertices and 24
  // indices.
  for (std::size_t k = 0; k + 1 < p.size(); ++k) {
    const auto b = std::uint32_t(vertices.size());
    if (flip) {
      indices.insert(indices.end(), {b, b + 1, b + 3, b, b + 3, b + 2});
    } else {
      indices.insert(indices.end(), {b, b + 3, b + 1, b, b + 2, b + 3});
    }
    const glm::vec3 top0 = transform_point(m, p[k].x, 0.0f, p[k].y);
    const glm::vec3 bottom0 = transform_point(m, p[k].x + offset.x, offset.y, p[k].y + offset.z);
    const glm::vec3 top1 = transform_point(m, p[k + 1].x, 0.0f, p[k + 1].y);
    const glm::vec3 bottom1 =
        transform_point(m, p[k + 1].x + offset.x, offset.y, p[k + 1].y + offset.z);
    // The normal is taken in transformed space. A near-zero cross product from a zero-length edge
    // or offset leaves a zero normal instead of normalising it.
    glm::vec3 normal = glm::cross(bottom0 - top0, top1 - top0);
    if (std::abs(normal.x) < 1e-4f && std::abs(normal.y) < 1e-4f && std::abs(normal.z) < 1e-4f) {
      normal = glm::vec3(0.0f);
    } else {
      normal = glm::normalize(normal);
      if (!flip) normal = -normal;
    }
    const float v0 = p[k].x;
    // v runs from the edge start's x by the edge length, and u runs from 0 to the offset length.
    const float v1 = p[k].x + glm::length(p[k + 1] - p[k]);
    const glm::vec3 positions[4] = {top0, bottom0, top1, bottom1};
    const glm::vec2 uvs[4] = {{0.0f, v0}, {reach, v0}, {0.0f, v1}, {reach, v1}};
    for (int c = 0; c < 4; ++c) {
      ModelVertex v;
      v.position = positions[c];
      v.normal = normal;
      v.texture_coordinate = uvs[c];
      vertices.push_back(v);
    }
  }
  return {first, indices.size() - first};
}

bool ModelBuilder::build_geometry(ModelGeometry& out, std::string& error) {
  // `out` stays empty unless every limit below passes.
  out = ModelGeometry();

  // Stages A to C.
  partition();
  std::vector<Piece> resolved;
  for (Piece& piece : m_pieces) {
    std::vector<Piece> parts = resolve(piece);
    std::move(parts.begin(), parts.end(), std::back_inserter(resolved));
  }
  // The stable sort groups the pieces of each base shape together while keeping their order. The
  // submesh grouping at the end of the loop relies on that.
  std::stable_sort(resolved.begin(), resolved.end(),
                   [](const Piece& a, const Piece& b) { return a.m_index < b.m_index; });
  m_pieces = std::move(resolved);

  // Stage D.
  std::vector<ModelVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<SubmeshRange> submeshes;
  SubmeshRange current;
  if (!m_pieces.empty()) current.name = m_pieces.front().m_name;
  std::size_t current_count = 0;
  for (std::size_t k = 0; k < m_pieces.size(); ++k) {
    Piece& piece = m_pieces[k];
    // A face too small to triangulate emits nothing but still takes part in the submesh grouping
    // below.
    if (auto outer = make_polyline(piece.m_face.m_outline)) {
      std::vector<glm::dvec2*> outer_points;
      for (glm::dvec2& p : *outer) outer_points.push_back(&p);
      // The outer points are nudged in the copy made by make_polyline. Sub-area points are nudged
      // in place, so get_pieces shows the moved values. The two sets are not checked against each
      // other.
      nudge_duplicates(outer_points);
      if (!piece.m_subareas.empty()) {
        std::vector<glm::vec2*> points;
        for (SubArea& subarea : piece.m_subareas) {
          for (glm::vec2& p : subarea.m_shape.m_outline) points.push_back(&p);
        }
        nudge_duplicates(points);
      }
      std::vector<std::vector<glm::dvec2>> holes;
      for (const SubArea& subarea : piece.m_subareas) {
        if (subarea.m_shape.m_outline.size() < 2) continue;
        // Only closed sub-areas become holes; open polylines still get rims.
        if (subarea.m_closed) {
          if (auto hole = make_polyline(subarea.m_shape.m_outline)) holes.push_back(std::move(*hole));
        }
        const float t = subarea.m_shape.m_thickness;
        // Rims go down the local -y by the thickness, flipped, and are counted before the cap's
        // indices.
        if (t != 0.0f) {
          current_count += extrude_rim(subarea, glm::vec3(0.0f, -t, 0.0f), vertices, indices, true)
                               .second;
        }
      }
      current_count += emit_cap(*outer, holes, piece.m_placement, vertices, indices);
    }
    const bool last = k + 1 == m_pieces.size();
    // Closes the range when the next piece belongs to another base shape.
    if (last || m_pieces[k + 1].m_index != piece.m_index) {
      current.index_count = static_cast<std::uint16_t>(current_count);
      // A range over the index limit gets count 0; indices.size() is then over the limit too, so
      // the check below rejects the build.
      if (current_count > kMaxModelIndices) current.index_count = 0;
      submeshes.push_back(current);
      current = SubmeshRange();
      // The next range starts where the index stream now ends.
      current.first_index = std::uint32_t(indices.size());
      // After the last piece the new range is never pushed, so kNoName there is a placeholder.
      current.name = last ? kNoName : m_pieces[k + 1].m_name;
      current_count = 0;
    }
  }

  if (vertices.size() > kMaxModelVertices || indices.size() > kMaxModelIndices) {
    error = "built model needs " + std::to_string(vertices.size()) + " vertices and " +
            std::to_string(indices.size()) + " indices, more than 16-bit indices can address";
    return false;
  }
  if (submeshes.size() > kMaxSubmeshes) {
    error = "built model has " + std::to_string(submeshes.size()) + " faces, more than " +
            std::to_string(kMaxSubmeshes);
    return false;
  }
  out.vertices = std::move(vertices);
  // Each 32-bit index is converted to ModelGeometry's index type; every value is below the vertex
  // count checked above.
  out.indices.assign(indices.begin(), indices.end());
  out.submeshes = std::move(submeshes);
  return true;
}

}  // namespace vistra::pipeline
