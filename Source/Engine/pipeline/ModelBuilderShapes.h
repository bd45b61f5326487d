#pragma once
// The 2D polygon operations of the model builder. Rings are closed (last
// point repeats the first); results are counter-clockwise. Boost.Geometry
// stays inside the .cpp. None of these throws: input the geometry code
// rejects gives an empty result and a line on standard error.
#include <vector>

#include <glm/vec2.hpp>

namespace vistra::pipeline::shapes {

using Ring = std::vector<glm::vec2>;

// Douglas-Peucker over the closed point sequence; NaN points are left out
// first. Fewer than three points give an empty ring.
Ring simplify(const Ring& ring, double tolerance);

// The two rings share some area (touching along an edge does not count).
bool overlap(const Ring& a, const Ring& b);

// Outer rings of the union.
std::vector<Ring> unite(const Ring& a, const Ring& b);

// Outer rings of a - b, computed in double precision on corrected inputs;
// false (and `out` empty) when the operation fails, or when it leaves
// nothing of a ring with a corner outside `b`.
bool subtract(const Ring& a, const Ring& b, std::vector<Ring>& out);

// Points where the boundaries of the two rings meet.
std::vector<glm::vec2> crossings(const Ring& a, const Ring& b);

// False for a ring of fewer than four stored points; with `inclusive` a point
// on the boundary counts as inside.
bool ring_contains(const Ring& ring, glm::vec2 point, bool inclusive);

}  // namespace vistra::pipeline::shapes
