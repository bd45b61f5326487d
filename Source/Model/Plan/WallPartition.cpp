/*
 * Classifies how a new wall's axis A meets an existing wall's axis B, and keeps the list of pieces
 * that one wall is cut into. relate_segments tests which side of the other's line each end lies
 * on. For crossing walls it returns a single point; for walls along one line it picks the dominant
 * axis, writes it to its orientation argument and passes the ends, sorted, to
 * relate_collinear_segments, which labels up to three stretches between consecutive ends.
 * WallPartitionInfo starts from one piece spanning its complete wall. split_at and assign_overlap
 * replace a piece by shorter ones appended at the end of m_pieces, so the list is not kept in
 * coordinate order.
 */
#include "Model/Plan/WallPartition.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "Model/Plan/Geometry.h"
#include "Model/Plan/HWall.h"

namespace vault {

namespace {

// True when both coordinate differences are within nearly_zero's tolerance, so a segment whose
// ends coincide is reported as degenerate rather than related.
bool is_point(const glm::vec2& a, const glm::vec2& b) {
  return nearly_zero(b.x - a.x) && nearly_zero(b.y - a.y);
}

// Orientation 0 reads x; any other value, 2 included, reads y.
float coordinate(int orientation, const glm::vec2& p) { return orientation == 0 ? p.x : p.y; }

}  // namespace

std::vector<SegmentRelation> relate_collinear_segments(int orientation, const glm::vec2& a_min,
                                                       const glm::vec2& a_max,
                                                       const glm::vec2& b_min,
                                                       const glm::vec2& b_max) {
  // Ends matching within tolerance give one kSame record and skip the stretch split.
  if (nearly_equal(a_min, b_min) && nearly_equal(a_max, b_max))
    return {SegmentRelation{a_min, a_max, SegmentRelation::kSame}};

  std::array<glm::vec2, 4> sorted{a_min, a_max, b_min, b_max};
  // The stable sort orders the four ends along the axis; ties keep the order a_min, a_max, b_min,
  // b_max.
  std::stable_sort(sorted.begin(), sorted.end(), [orientation](const glm::vec2& p, const glm::vec2& q) {
    return coordinate(orientation, p) < coordinate(orientation, q);
  });
  // End to end only.
  if (sorted[1] == sorted[2]) return {};

  const float a_lo = coordinate(orientation, a_min), a_hi = coordinate(orientation, a_max);
  const float b_lo = coordinate(orientation, b_min), b_hi = coordinate(orientation, b_max);
  std::vector<SegmentRelation> records;
  records.reserve(3);
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    const glm::vec2& s = sorted[i];
    const glm::vec2& e = sorted[i + 1];
    // Each stretch between neighbouring sorted ends is classed by its midpoint against the open
    // ranges of A and B. Example: A spans x 0..4 and B spans 2..6; stretch 0..2 has m 1, inside A
    // only, so kEndOfBInA; 2..4 has m 3, kOverlap; 4..6 has m 5, outside A, kEndOfAInB. A
    // zero-length stretch from a shared end has m on a bound and counts as outside A.
    const float m = (coordinate(orientation, s) + coordinate(orientation, e)) * 0.5f;
    const bool outside_a = m <= a_lo || m >= a_hi;
    const bool outside_b = m <= b_lo || m >= b_hi;
    int kind;
    if (outside_a)
      kind = SegmentRelation::kEndOfAInB;
    else if (outside_b)
      kind = SegmentRelation::kEndOfBInA;
    else
      kind = SegmentRelation::kOverlap;
    records.push_back(SegmentRelation{s, e, kind});
  }
  return records;
}

std::vector<SegmentRelation> relate_segments(const glm::vec2& a0, const glm::vec2& a1,
                                             const glm::vec2& b0, const glm::vec2& b1,
                                             int& orientation) {
  // Each end's side against the other segment's line, where 0 means on the line.
  int sa0 = side_of(a0, b0, b1), sa1 = side_of(a1, b0, b1);
  int sb0 = side_of(b0, a0, a1), sb1 = side_of(b1, a0, a1);
  // Collinear ends are ordered along the axis with the larger combined extent of both segments.
  bool use_x = std::abs(a1.x - a0.x) + std::abs(b1.x - b0.x) >=
               std::abs(a1.y - a0.y) + std::abs(b1.y - b0.y);
  bool collinear = sa0 == 0 && sa1 == 0 && sb0 == 0 && sb1 == 0;

  const bool a_on_b = sa0 == 0 && sa1 == 0;
  const bool b_on_a = sb0 == 0 && sb1 == 0;
  // When tolerance puts one segment on the other's line but not the reverse, both are treated as
  // collinear so the two tests cannot disagree.
  if (a_on_b != b_on_a) {
    sa0 = sa1 = sb0 = sb1 = 0;
    collinear = true;
  } else if ((sa0 == 0) != (sa1 == 0) && (sb0 == 0) != (sb1 == 0)) {
    // Each segment has one end on the other's line.
    const glm::vec2& a_end = sa0 == 0 ? a0 : a1;
    const glm::vec2& b_end = sb0 == 0 ? b0 : b1;
    // For distinct touching ends the sides are cleared and x is used, and the pair counts as
    // collinear only when some end y values nearly match. With equal ends the sides stand, and for
    // non-parallel lines the crossing test below finds a point at ends of both, which returns
    // nothing.
    if (!nearly_equal(a_end, b_end)) {
      sa0 = sa1 = sb0 = sb1 = 0;
      use_x = true;
      collinear = nearly_equal(a0.y, b0.y) || nearly_equal(a0.y, b1.y) ||
                  nearly_equal(a1.y, b0.y) || nearly_equal(a1.y, b1.y);
    }
  }

  // A product of 1 means both ends of one segment got the same nonzero side of the other's line,
  // so the segments cannot meet.
  if (sa0 * sa1 == 1 || sb0 * sb1 == 1) return {};

  if (is_point(a0, a1) || is_point(b0, b1)) {
    std::cerr << "Degenerate case: One of the segment is a point" << "\n";
    return {};
  }

  if (!collinear) {
    // In double: in float the products overflow or lose the walls' own
    // ends long before coordinates stop being usable.
    const glm::dvec2 da = glm::dvec2(a1) - glm::dvec2(a0);
    const glm::dvec2 db = glm::dvec2(b1) - glm::dvec2(b0);
    // d is the cross product of the directions; when it is nearly zero the lines are parallel and
    // the collinear path below takes over.
    const double d = da.x * db.y - da.y * db.x;
    if (!nearly_zero_d(d)) {
      const glm::dvec2 ab = glm::dvec2(a0) - glm::dvec2(b0);
      // r is the parameter along A. Example: A (0,0)->(4,0) and B (2,-1)->(2,1) give da (4,0), db
      // (0,2), d 8 and ab (-2,1). Then r = (0*1 - 2*-2)/8 = 0.5, so p is (2,0), at neither end,
      // which gives kCrossing.
      const double r = (db.x * ab.y - db.y * ab.x) / d;
      const glm::vec2 p(glm::dvec2(a0) + r * da);
      const bool at_a = nearly_equal(p, a0) || nearly_equal(p, a1);
      const bool at_b = nearly_equal(p, b0) || nearly_equal(p, b1);
      // A point at an end of both walls, such as a shared corner, gives no record.
      if (at_a && at_b) return {};
      if (at_a) return {SegmentRelation{p, p, SegmentRelation::kEndOfAInB}};
      if (at_b) return {SegmentRelation{p, p, SegmentRelation::kEndOfBInA}};
      return {SegmentRelation{p, p, SegmentRelation::kCrossing}};
    }
  }

  // orientation is written only on this path; crossing results leave the caller's value as it was.
  orientation = use_x ? 0 : 1;
  const float ca0 = coordinate(orientation, a0), ca1 = coordinate(orientation, a1);
  const float cb0 = coordinate(orientation, b0), cb1 = coordinate(orientation, b1);
  const glm::vec2& a_min = ca0 < ca1 ? a0 : a1;
  const glm::vec2& a_max = ca0 < ca1 ? a1 : a0;
  const glm::vec2& b_min = cb0 < cb1 ? b0 : b1;
  const glm::vec2& b_max = cb0 < cb1 ? b1 : b0;
  // Ranges that do not meet give nothing; ranges touching at an equal coordinate still go on to
  // relate_collinear_segments.
  if (coordinate(orientation, a_max) < coordinate(orientation, b_min) ||
      coordinate(orientation, a_min) > coordinate(orientation, b_max))
    return {};
  return relate_collinear_segments(orientation, a_min, a_max, b_min, b_max);
}

// ---- WallPartitionInfo ----

WallPartitionInfo::WallPartitionInfo(HWall* wall) : m_complete_wall(wall) {
  // Orientation follows the wall's dominant axis, with ties going to x. A null wall leaves it at
  // 2, and init reports the error.
  if (wall) {
    const glm::vec2 d = wall->back_position() - wall->front_position();
    m_orientation = std::abs(d.x) >= std::abs(d.y) ? 0 : 1;
  }
  init();
}

void WallPartitionInfo::init() {
  if (!m_complete_wall) {
    std::cerr << "ERROR: WallPartitionInfo init: m_complete_wall not set" << "\n";
    return;
  }
  const glm::vec2& front = m_complete_wall->front_position();
  const glm::vec2& back = m_complete_wall->back_position();
  // The single starting piece is stored low end first along the orientation's coordinate.
  if (coord(front) < coord(back))
    add_piece(front, back, m_complete_wall);
  else
    add_piece(back, front, m_complete_wall);
}

void WallPartitionInfo::add_piece(const glm::vec2& a, const glm::vec2& b, HWall* owner) {
  // Pieces whose ends nearly coincide are dropped, so a cut at a piece's end adds no empty piece.
  // New pieces get marker 1 and go to the end of m_pieces.
  if (nearly_equal(a, b)) return;
  m_pieces.push_back(Piece{{a, b}, 1, owner});
}

void WallPartitionInfo::set_orientation(int orientation) {
  // Only a change to 0 or 1 reorders the ends.
  if (orientation != m_orientation && (orientation == 0 || orientation == 1)) {
    m_orientation = orientation;
    // Keep every piece's ends in increasing order of the new coordinate.
    for (Piece& piece : m_pieces)
      if (coord(piece.ends[1]) < coord(piece.ends[0])) std::swap(piece.ends[0], piece.ends[1]);
  }
  m_orientation = orientation;
  // With no pieces yet, init builds the first one using the orientation just stored.
  if (m_pieces.empty()) init();
}

void WallPartitionInfo::split_at(const glm::vec2& x) {
  if (m_orientation == 2) {
    std::cerr << "ERROR: The partition do not have its orientation set" << "\n";
    return;
  }
  const float cx = coord(x);
  for (std::size_t i = 0; i < m_pieces.size(); ++i) {
    // This is a copy, because the erase below invalidates references into m_pieces.
    const Piece piece = m_pieces[i];
    if (piece.owner != m_complete_wall) continue;
    const float lo = std::min(coord(piece.ends[0]), coord(piece.ends[1]));
    const float hi = std::max(coord(piece.ends[0]), coord(piece.ends[1]));
    // Only the first piece of the complete wall that holds x strictly inside is split. An x at a
    // piece end, or outside every own piece, changes nothing.
    if (!(lo < cx && cx < hi)) continue;
    m_pieces.erase(m_pieces.begin() + static_cast<std::ptrdiff_t>(i));
    add_piece(piece.ends[0], x, m_complete_wall);
    add_piece(x, piece.ends[1], m_complete_wall);
    return;
  }
}

void WallPartitionInfo::assign_overlap(const glm::vec2& s, const glm::vec2& e, HWall* other) {
  if (m_orientation == 2) {
    std::cerr << "ERROR: The partition do not have its orientation set" << "\n";
    return;
  }
  // An overlap with the wall itself is ignored.
  if (other == m_complete_wall) return;
  const float cs = coord(s), ce = coord(e);
  const float middle = (cs + ce) * 0.5f;
  for (std::size_t i = 0; i < m_pieces.size(); ++i) {
    Piece& piece = m_pieces[i];
    // Only pieces with marker 1 that are still owned by the complete wall are taken.
    if (piece.marker != 1 || piece.owner != m_complete_wall) continue;
    const float start = coord(piece.ends[0]), end = coord(piece.ends[1]);
    // This is an exact float comparison: a piece matching s and e just changes owner without being
    // cut.
    if (start == cs && end == ce) {
      piece.owner = other;
      return;
    }
    // The piece must hold the middle of s..e, inclusive.
    if (!(std::min(start, end) <= middle && middle <= std::max(start, end))) continue;
    // This is a copy, since piece refers into the vector that erase changes.
    const Piece old = piece;
    m_pieces.erase(m_pieces.begin() + static_cast<std::ptrdiff_t>(i));
    // The piece is cut around s..e. Example: a piece 0..10 and an overlap 3..6 differ at both
    // ends, giving 0..3 own, 3..6 other and 6..10 own. An overlap 3..10 gives 3..10 other, then
    // 0..3 own.
    if (start != cs && end == ce) {
      add_piece(s, e, other);
      add_piece(old.ends[0], s, m_complete_wall);
    } else if (start != cs) {
      add_piece(old.ends[0], s, m_complete_wall);
      add_piece(s, e, other);
      add_piece(e, old.ends[1], m_complete_wall);
    } else {
      add_piece(s, e, other);
      add_piece(e, old.ends[1], m_complete_wall);
    }
    return;
  }
}

}  // namespace vault
