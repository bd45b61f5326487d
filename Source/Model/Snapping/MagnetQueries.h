#pragma once
// What the snapper asks of a magnet space: magnets and axis guides near some
// query positions, and the places where guides cross segments. Only magnets
// sharing a layer with the space's active set take part; "near" means a
// squared distance below the current handle-scale reach.
#include <glm/vec2.hpp>
#include <vector>

#include "Model/Plan/Geometry.h"

class MagnetSpace;

namespace snapping {

using Positions = std::vector<glm::vec2>;
using Lines = std::vector<vault::Segment2>;

// Guides are 100 m long, from their magnet along +x or +y.
inline constexpr float kGuideLength = 100.0f;

inline bool is_horizontal_guide(const vault::Segment2& guide) { return guide.a.x != guide.b.x; }

// Active point magnets near some query position, then the ends of active
// segment magnets near one (each end once).
Positions near_points(const MagnetSpace& space, const Positions& queries);

// Active segment magnets, once per query position near them (clamped to the
// segment). Without all, horizontal and vertical segments are left to the
// guides.
Lines near_segments(const MagnetSpace& space, const Positions& queries, bool all);

// The horizontal and vertical guides through active point magnets, one per
// distinct line (the first magnet's), horizontals by y then verticals by x,
// each once per query position near its line.
Lines near_guides(const MagnetSpace& space, const Positions& queries);

// Crossings of the lines of guides with the segments, kept when on the
// segment, once per query position near them; then the active point magnets
// near some query position.
Positions snap_candidates(const MagnetSpace& space, const Positions& queries, const Lines& guides,
                          const Lines& segments);

}  // namespace snapping
