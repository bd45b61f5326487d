#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <random>

#include "PlanFixture.h"

using modeltest::plan_faults;
using modeltest::PlanTest;
using vault::HPoint;
using vault::HRoom;
using vault::HWall;

namespace {

// Random drawing mixed with random edits of what was drawn: splits,
// removals, visibility toggles, point drags and wall drags, each drag kept
// only where the tools would keep it. The graph's bookkeeping must hold after
// every step.
class RandomEdits : public PlanTest, public ::testing::WithParamInterface<std::uint32_t> {
 protected:
  // Would the segment's interior cross the interior of a wall (other than
  // skip)?
  bool crosses(glm::vec2 a, glm::vec2 b, const HWall* skip = nullptr) const {
    for (const auto& w : plan.walls()) {
      if (w.get() == skip) continue;
      int orientation = 2;
      for (const auto& r :
           vault::relate_segments(a, b, w->front_position(), w->back_position(), orientation))
        if (r.kind == vault::SegmentRelation::kCrossing) return true;
    }
    return false;
  }

  static bool properly_cross(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d) {
    auto side = [](glm::vec2 p, glm::vec2 q, glm::vec2 x) {
      const float v = vault::cross(q - p, x - p);
      return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0);
    };
    return side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0;
  }

  static bool outline_folds(const HRoom& room) {
    const std::vector<glm::vec2> ring = room.outline();
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
      for (std::size_t j = i + 1; j + 1 < ring.size(); ++j) {
        const glm::vec2 a = ring[i], b = ring[i + 1], c = ring[j], d = ring[j + 1];
        if (a == c || a == d || b == c || b == d) continue;
        if (properly_cross(a, b, c, d)) return true;
      }
    return false;
  }

  // A room keeps the side of its loop it was made on: a loop now running
  // the other way round is a room turned inside out.
  static bool turned_inside_out(const HRoom& room) {
    const std::vector<glm::vec2> ring = room.outline();
    float twice_area = 0.0f;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) twice_area += vault::cross(ring[i], ring[i + 1]);
    if (twice_area == 0.0f) return true;
    return (twice_area > 0.0f) != (room.winding() == 0);
  }

  static bool overlap(const HRoom& a, const HRoom& b) {
    const std::vector<glm::vec2> p = a.outline(), q = b.outline();
    auto inside = [](const std::vector<glm::vec2>& ring, const std::vector<glm::vec2>& other) {
      for (std::size_t i = 0; i + 1 < other.size(); ++i)
        if (vault::outline_contains(ring, other[i], false) ||
            vault::outline_contains(ring, (other[i] + other[i + 1]) * 0.5f, false))
          return true;
      return false;
    };
    return inside(p, q) || inside(q, p);
  }

  static bool shares_room(const HWall& a, const HWall& b) {
    const vault::RoomSet mine = a.rooms();
    return std::any_of(mine.begin(), mine.end(), [&b](HRoom* r) { return b.rooms().count(r); });
  }

  bool room_corner(const glm::vec2& position) const {
    const HPoint* point = plan.point_at(position);
    return point && std::any_of(point->wall_set().begin(), point->wall_set().end(),
                                [](const HWall* w) { return !w->rooms().empty(); });
  }

  // Moves the tools would keep, and stricter: the walls at the points cross
  // nothing, are at least half a metre long and lie along no wall they meet;
  // a wall bounding a room runs through no room's corner nor along a wall of
  // its room; the rooms around neither fold over themselves, nor turn
  // inside out, nor overlap another room.
  bool points_valid(const std::vector<HPoint*>& points) const {
    vault::RoomSet rooms;
    for (const HPoint* p : points) {
      for (const HWall* w : p->wall_set()) {
        if (w->length() < 0.5f) return false;
        const bool bounds_room = !w->rooms().empty();
        for (const auto& v : plan.walls()) {
          if (v.get() == w) continue;
          const bool meets = w->common_point(*v) != nullptr;
          int orientation = 2;
          for (const auto& r : vault::relate_segments(w->front_position(), w->back_position(),
                                                      v->front_position(), v->back_position(),
                                                      orientation)) {
            if (r.kind == vault::SegmentRelation::kCrossing) return false;
            if (meets && (r.kind == vault::SegmentRelation::kOverlap ||
                          r.kind == vault::SegmentRelation::kSame))
              return false;
            if (bounds_room && r.kind == vault::SegmentRelation::kEndOfBInA &&
                room_corner(r.first))
              return false;
            // Along another wall of its own room: the room would pinch.
            if (shares_room(*w, *v) && (r.kind == vault::SegmentRelation::kOverlap ||
                                        r.kind == vault::SegmentRelation::kSame))
              return false;
          }
        }
        const vault::RoomSet own = w->rooms();
        rooms.insert(own.begin(), own.end());
      }
    }
    for (const HRoom* r : rooms) {
      if (outline_folds(*r) || turned_inside_out(*r)) return false;
      for (const auto& other : plan.rooms())
        if (other.get() != r && overlap(*r, *other)) return false;
    }
    return true;
  }

  glm::vec2 grid_point() { return {static_cast<float>(random() % 7), static_cast<float>(random() % 7)}; }

  void draw_random() {
    const glm::vec2 a = grid_point();
    glm::vec2 b = grid_point();
    switch (random() % 3) {
      case 0:
        b.x = a.x;
        break;
      case 1:
        b.y = a.y;
        break;
      default:
        break;
    }
    if (!crosses(a, b)) draw(a, b);
  }

  HWall* random_wall() {
    if (plan.walls().empty()) return nullptr;
    return plan.walls()[random() % plan.walls().size()].get();
  }

  // As the point tool: refused outright on another wall of the rooms around
  // or too near a wall's other end; taken back when it leaves the plan
  // invalid; settled in any case.
  void drag_point() {
    HWall* picked = random_wall();
    if (!picked) return;
    HPoint* point = (random() % 2 ? picked->front_point() : picked->back_point()).get();
    const glm::vec2 start = point->position();
    const glm::vec2 target = grid_point() + glm::vec2(0.5f) * static_cast<float>(random() % 2);
    vault::RoomSet rooms;
    for (const HWall* w : point->wall_set()) {
      const vault::RoomSet own = w->rooms();
      rooms.insert(own.begin(), own.end());
    }
    for (const HRoom* r : rooms)
      for (const HWall* w : r->wall_loop())
        if (w->front_point().get() != point && w->back_point().get() != point) {
          const glm::vec2 d = w->back_position() - w->front_position();
          if (vault::nearly_zero(vault::cross(d, target - w->front_position())) &&
              glm::dot(target - w->front_position(), target - w->back_position()) <= 0.0f)
            return;
        }
    for (const HWall* w : point->wall_set()) {
      const HPoint* other =
          w->front_point().get() == point ? w->back_point().get() : w->front_point().get();
      if (glm::length(target - other->position()) < 0.5f) return;
    }
    point->set_position(target);
    if (!points_valid({point})) point->set_position(start);
    plan.settle_moved_point(point, picked);
    if (picked) {
      std::vector<HWall*> one{picked};
      plan.merge_collinear_walls(one);
    }
  }

  // A wall of at most one room pushed a metre across its axis, as the
  // wall-move tool would when no neighbour collapses or grows.
  void drag_wall() {
    HWall* wall = random_wall();
    if (!wall || wall->rooms().size() > 1) return;
    const int axis = wall->axis_alignment();
    if (axis == 2) return;
    const float step = random() % 2 ? 1.0f : -1.0f;
    const glm::vec2 offset = axis == 0 ? glm::vec2(0, step) : glm::vec2(step, 0);
    const glm::vec2 front = wall->front_position(), back = wall->back_position();
    wall->set_positions(front + offset, back + offset);
    if (!points_valid({wall->front_point().get(), wall->back_point().get()})) {
      wall->set_positions(front, back);
      return;
    }
    const std::vector<HWall*> settled = plan.settle_moved_wall(wall);
    if (wall && settled == std::vector<HWall*>{wall}) {
      std::vector<HWall*> one{wall};
      plan.merge_collinear_walls(one);
    }
  }

  void run(std::uint32_t seed) {
    random.seed(seed);
    int edits = 0;
    for (int step = 0; step < 400; ++step) {
      const unsigned choice = random() % 10;
      std::string what;
      if (choice < 3 || plan.walls().size() < 4) {
        what = "draw";
        draw_random();
      } else if (choice == 3) {
        what = "split";
        plan.split_wall(random_wall());
      } else if (choice == 4) {
        what = "remove";
        plan.remove_wall(random_wall());
      } else if (choice == 5) {
        what = "toggle";
        plan.toggle_wall_visibility(random_wall());
      } else if (choice < 9) {
        what = "drag point";
        drag_point();
      } else {
        what = "drag wall";
        drag_wall();
      }
      if (what != "draw") ++edits;
      // Rooms that touch themselves at a corner, which room detection can
      // make, may leave a wall between more than two rooms.
      const std::string faults = plan_faults(plan, false);
      ASSERT_EQ(faults, "") << "seed " << seed << ", step " << step << " (" << what << ")\n"
                            << plan.dump_string();
      ASSERT_EQ(modeltest::areas_left_behind(plan), "")
          << "seed " << seed << ", step " << step << " (" << what << ")";
      for (const auto& w : plan.walls()) ASSERT_FALSE(w->is_obsolete() || w->is_pending());
      ASSERT_EQ(world.space().misplaced(), 0u) << "seed " << seed << ", step " << step;
    }
    EXPECT_GT(edits, 150);
    EXPECT_GT(plan.walls().size(), 0u);
  }

  std::mt19937 random;
};

}  // namespace

TEST_P(RandomEdits, BookkeepingHoldsThroughRandomEdits) {
  // Refused and degenerate walls explain themselves on stderr.
  testing::internal::CaptureStderr();
  run(GetParam());
  testing::internal::GetCapturedStderr();
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomEdits, ::testing::Range(1u, 17u));
