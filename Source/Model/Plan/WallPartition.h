#pragma once
// How two wall axes meet, and the cutting plan of one wall while a new wall
// is inserted: which stretches of it stay its own and which are covered by
// another wall lying along it.
#include <array>
#include <glm/vec2.hpp>
#include <vector>

namespace vault {

class HWall;

// One finding of relate_segments.
struct SegmentRelation {
  // 0: crossing at an end of B inside A, or a collinear stretch inside A only
  // 1: crossing at an end of A inside B, or a collinear stretch outside A
  // 2: collinear stretch inside both
  // 3: both segments have the same ends
  // 4: crossing inside both
  enum Kind { kEndOfBInA = 0, kEndOfAInB = 1, kOverlap = 2, kSame = 3, kCrossing = 4 };

  glm::vec2 first{0.0f};   // crossing, or start of a collinear stretch
  glm::vec2 second{0.0f};  // the crossing again, or the stretch's end
  int kind = 0;
};

// Relates A = a0->a1 (the new wall) to B = b0->b1 (an existing wall).
// orientation (in-out) receives 0 (x) or 1 (y) for collinear segments.
std::vector<SegmentRelation> relate_segments(const glm::vec2& a0, const glm::vec2& a1,
                                             const glm::vec2& b0, const glm::vec2& b1,
                                             int& orientation);
std::vector<SegmentRelation> relate_collinear_segments(int orientation, const glm::vec2& a_min,
                                                       const glm::vec2& a_max,
                                                       const glm::vec2& b_min,
                                                       const glm::vec2& b_max);

class WallPartitionInfo {
 public:
  struct Piece {
    // In increasing order of the orientation's coordinate.
    std::array<glm::vec2, 2> ends{};
    int marker = 1;
    HWall* owner = nullptr;
  };

  WallPartitionInfo() = default;
  explicit WallPartitionInfo(HWall* wall);

  void init();
  void add_piece(const glm::vec2& a, const glm::vec2& b, HWall* owner);
  void set_orientation(int orientation);
  void split_at(const glm::vec2& x);
  void assign_overlap(const glm::vec2& start, const glm::vec2& end, HWall* other);

  const std::vector<Piece>& pieces() const { return m_pieces; }
  HWall* complete_wall() const { return m_complete_wall; }
  int orientation() const { return m_orientation; }

  std::vector<Piece> m_pieces;
  HWall* m_complete_wall = nullptr;
  int m_orientation = 2;

 private:
  float coord(const glm::vec2& p) const { return m_orientation == 1 ? p.y : p.x; }
};

}  // namespace vault
