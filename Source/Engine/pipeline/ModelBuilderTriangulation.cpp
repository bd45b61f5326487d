/*
 * Triangulates an outline with holes by a CGAL constrained Delaunay triangulation. The outline and
 * each hole are inserted as closed constraint loops. Each vertex is tagged with its position in
 * the outer-then-holes point order. mark_domains flood-fills face nesting levels across
 * constraints, and faces at odd levels come back as index triples. Non-finite input and CGAL
 * exceptions give false with a message.
 */
#include "Engine/pipeline/ModelBuilderTriangulation.h"

#include <cmath>
#include <exception>
#include <limits>
#include <list>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

namespace vistra::pipeline {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
// Marks a vertex not yet given an input index.
constexpr std::uint32_t kNoIndex = std::numeric_limits<std::uint32_t>::max();

struct VertexInfo {
  std::uint32_t index = kNoIndex;
};
struct FaceInfo {
  // -1 means unvisited; levels count the constraint loops crossed from the outside.
  int nesting_level = -1;
  bool in_domain() const { return nesting_level % 2 == 1; }
};

using Vb = CGAL::Triangulation_vertex_base_with_info_2<VertexInfo, Kernel>;
using Fbi = CGAL::Triangulation_face_base_with_info_2<FaceInfo, Kernel>;
using Fb = CGAL::Constrained_triangulation_face_base_2<Kernel, Fbi>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
// Crossing constraints throw rather than invent points we have no vertex for.
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<
    Kernel, Tds, CGAL::No_constraint_intersection_requiring_constructions_tag>;

// Flood fill from `start` over unconstrained edges; constrained edges lead to
// the next level. Odd levels lie inside the outline and outside the holes.
void mark_domains(Cdt& cdt, Cdt::Face_handle start, int level,
                  std::list<Cdt::Edge>& border) {
  // A face already labelled was reached through another border edge.
  if (start->info().nesting_level != -1) return;
  std::list<Cdt::Face_handle> queue;
  queue.push_back(start);
  while (!queue.empty()) {
    Cdt::Face_handle face = queue.front();
    queue.pop_front();
    // A face can be queued twice before it is labelled.
    if (face->info().nesting_level != -1) continue;
    face->info().nesting_level = level;
    for (int i = 0; i < 3; ++i) {
      Cdt::Edge edge(face, i);
      Cdt::Face_handle next = face->neighbor(i);
      if (next->info().nesting_level != -1) continue;
      // A constrained edge bounds this level, so the far side is left for the next level.
      if (cdt.is_constrained(edge)) {
        border.push_back(edge);
      } else {
        queue.push_back(next);
      }
    }
  }
}

void mark_domains(Cdt& cdt) {
  std::list<Cdt::Edge> border;
  // The infinite face lies outside the outline, at level 0. Each border edge's far side gets one
  // level more: 1 inside the outline, 2 in a hole, 3 in an island within a hole.
  mark_domains(cdt, cdt.infinite_face(), 0, border);
  while (!border.empty()) {
    Cdt::Edge edge = border.front();
    border.pop_front();
    Cdt::Face_handle next = edge.first->neighbor(edge.second);
    if (next->info().nesting_level == -1) {
      mark_domains(cdt, next, edge.first->info().nesting_level + 1, border);
    }
  }
}

void insert_polyline(Cdt& cdt, const std::vector<glm::dvec2>& points, std::uint32_t& next_index) {
  std::vector<Cdt::Vertex_handle> handles;
  handles.reserve(points.size());
  for (const glm::dvec2& p : points) {
    Cdt::Vertex_handle v = cdt.insert(Kernel::Point_2(p.x, p.y));
    // A duplicate point maps to an existing vertex, which keeps its first index. next_index still
    // advances, so an index always equals a position in emit_cap's point list.
    if (v->info().index == kNoIndex) v->info().index = next_index;
    ++next_index;
    handles.push_back(v);
  }
  if (handles.size() < 2) return;
  for (std::size_t i = 0; i < handles.size(); ++i) {
    Cdt::Vertex_handle a = handles[i];
    Cdt::Vertex_handle b = handles[(i + 1) % handles.size()];
    // Merged duplicates would give zero-length edges, so they are not constrained; the modulo
    // closes the loop.
    if (a != b) cdt.insert_constraint(a, b);
  }
}

}  // namespace

bool triangulate_polygon(const std::vector<glm::dvec2>& outer,
                         const std::vector<std::vector<glm::dvec2>>& holes,
                         std::vector<Triangle>& triangles, std::string& error) {
  triangles.clear();
  // Fewer than three outline points is not an error, just no triangles.
  if (outer.size() < 3) return true;
  auto finite = [](const std::vector<glm::dvec2>& points) {
    for (const glm::dvec2& p : points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    }
    return true;
  };
  bool all_finite = finite(outer);
  for (const auto& hole : holes) all_finite = all_finite && finite(hole);
  if (!all_finite) {
    error = "outline with a point that is not finite";
    return false;
  }
  try {
    Cdt cdt;
    std::uint32_t next_index = 0;
    insert_polyline(cdt, outer, next_index);
    for (const auto& hole : holes) insert_polyline(cdt, hole, next_index);
    // Collinear input has no faces to mark.
    if (cdt.dimension() < 2) return true;
    mark_domains(cdt);
    for (auto face = cdt.finite_faces_begin(); face != cdt.finite_faces_end(); ++face) {
      if (!face->info().in_domain()) continue;
      // CGAL lists face vertices counter-clockwise; emit_cap reorders them.
      triangles.push_back({face->vertex(0)->info().index, face->vertex(1)->info().index,
                           face->vertex(2)->info().index});
    }
  } catch (const std::exception& e) {
    // Partial output is dropped. With the constraint tag above, crossing constraints throw and end
    // up here.
    triangles.clear();
    error = e.what();
    return false;
  }
  return true;
}

}  // namespace vistra::pipeline
