#pragma once
// Constrained Delaunay triangulation of one outline with holes. CGAL stays
// inside the .cpp.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/ext/vector_double2.hpp>

namespace vistra::pipeline {

using Triangle = std::array<std::uint32_t, 3>;

// Triangles of the area inside `outer` and outside every hole, each
// counter-clockwise, as indices into the points of `outer` followed by the
// points of each hole in order (polylines are open: no repeated first point).
// Coinciding points share the index of the first. False, with `error` set and
// no triangles, when the outlines cross each other or a point is not finite.
bool triangulate_polygon(const std::vector<glm::dvec2>& outer,
                         const std::vector<std::vector<glm::dvec2>>& holes,
                         std::vector<Triangle>& triangles, std::string& error);

}  // namespace vistra::pipeline
