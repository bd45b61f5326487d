#pragma once
// Geometric checks the editing tools share: walls that cross, consecutive
// walls that fold back over each other, outlines that cross themselves.
#include <glm/vec2.hpp>
#include <vector>

namespace vault {

class HRoom;
class HWall;

// The wall crosses no wall of the list except where the crossing is an end of
// one of them. Parallel walls pass (collinear overlaps are the insertion's
// business); the wall itself may be in the list.
bool wall_crosses_none(const HWall& wall, const std::vector<HWall*>& walls);
// The same test on the segment a-b against one wall.
bool segment_crosses_wall(const glm::vec2& a, const glm::vec2& b, const HWall& wall);
// Segments a-b and c-d cross somewhere that is an end of neither (within the
// model's tolerance); parallel segments do not cross.
bool segments_cross_inside(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c,
                           const glm::vec2& d);

// Two walls that follow each other in the list lie on one line and overlap
// beyond meeting end to end.
bool consecutive_walls_overlap(const std::vector<HWall*>& walls);

// Segment a-b and the wall, known to be collinear, overlap beyond meeting end
// to end.
bool collinear_overlap(const glm::vec2& a, const glm::vec2& b, const HWall& wall);

// Two segments cross properly: the ends of each lie strictly on opposite
// sides of the other's line (exact products).
bool segments_cross_properly(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c,
                             const glm::vec2& d);

// Two segments have a point in common: they cross, touch or overlap (exact
// products).
bool segments_meet(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c, const glm::vec2& d);

// A closed ring (first point repeated last) whose edges cross: two edges
// that share no end point cross properly.
bool ring_crosses_itself(const std::vector<glm::vec2>& ring);

// Two rooms overlap beyond sharing walls: a wall middle or a corner of one
// lies strictly inside the other's outline moved a hair inwards.
bool rooms_overlap(const HRoom& a, const HRoom& b);

// Signed shoelace area of a closed ring; positive counterclockwise.
double signed_ring_area(const std::vector<glm::vec2>& ring);

// Point in a closed ring: strictly inside, or with the boundary counted. A
// ring of fewer than four entries contains nothing.
bool point_in_ring(const std::vector<glm::vec2>& ring, const glm::vec2& p, bool boundary);

}  // namespace vault
