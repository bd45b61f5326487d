#include <gtest/gtest.h>

#include <random>

#include "PlanFixture.h"

using modeltest::plan_faults;
using modeltest::PlanTest;

namespace {

class RandomPlan : public PlanTest, public ::testing::WithParamInterface<std::uint32_t> {
 protected:
  // Would the wall's interior cross the interior of a wall of the plan?
  bool crosses(glm::vec2 a, glm::vec2 b) const {
    for (const auto& w : plan.walls()) {
      int orientation = 2;
      for (const auto& r :
           vault::relate_segments(a, b, w->front_position(), w->back_position(), orientation))
        if (r.kind == vault::SegmentRelation::kCrossing) return true;
    }
    return false;
  }

  // Draws a few hundred walls between random points of a small grid (most
  // of them along the axes, some diagonal, overlapping at will) and now and
  // then removes a room; the graph's bookkeeping must hold after each step.
  // Crossing walls are drawn too when allowed, as no tool would.
  void random_plan(std::uint32_t seed, bool allow_crossings) {
    std::mt19937 random(seed);
    auto coordinate = [&random] { return static_cast<float>(random() % 7); };
    int drawn = 0;
    for (int step = 0; step < 300; ++step) {
      const glm::vec2 a(coordinate(), coordinate());
      glm::vec2 b(coordinate(), coordinate());
      switch (random() % 4) {
        case 0:
          b.x = a.x;
          break;
        case 1:
          b.y = a.y;
          break;
        case 2:
          b = a + glm::vec2(1.0f, 1.0f) * static_cast<float>(random() % 3 + 1);
          break;
        default:
          break;
      }
      if (!allow_crossings && crosses(a, b)) continue;
      ++drawn;
      draw(a, b);
      if (step % 25 == 24 && plan.room_count() > 0)
        plan.remove_room(plan.rooms()[random() % plan.room_count()].get(), false, false);
      const std::string faults = plan_faults(plan, !allow_crossings);
      ASSERT_EQ(faults, "") << "seed " << seed << ", step " << step << ": (" << a.x << ", "
                            << a.y << ") to (" << b.x << ", " << b.y << ")\n"
                            << plan.dump_string();
    }
    EXPECT_GT(drawn, 50);
  }
};

}  // namespace

TEST_P(RandomPlan, BookkeepingHoldsThroughRandomDrawing) {
  // Degenerate and refused walls explain themselves on stderr.
  testing::internal::CaptureStderr();
  random_plan(GetParam(), false);
  testing::internal::GetCapturedStderr();
}

TEST_P(RandomPlan, CrossingWallsNeverBreakTheGraph) {
  testing::internal::CaptureStderr();
  random_plan(GetParam(), true);
  testing::internal::GetCapturedStderr();
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomPlan, ::testing::Values(1u, 2u, 3u, 20240611u));
