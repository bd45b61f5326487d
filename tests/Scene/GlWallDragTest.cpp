// A wall dragged across its room: each step rebuilds the nodes whose
// geometry it changes (the wall, the walls that stretch with it, their
// rooms) and none of the walls beyond them, and every wall still draws as
// it would rebuilt from scratch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "Model/Tools/WallMotion.h"
#include "PlanSceneFixture.h"

namespace {

using namespace vistra;

constexpr int k_size = 96;

class GlWallDragTest : public scenetest::PlanSceneTest {
 protected:
  // Two rooms side by side, 4 x 3 m each, the left one split across at
  // y = 1.5 by a wall from side to side.
  void draw_rooms() {
    const glm::vec2 corners[] = {{0, 0}, {8, 0}, {8, 3}, {0, 3}};
    for (int i = 0; i < 4; ++i) draw_wall(corners[i], corners[(i + 1) % 4]);
    draw_wall({4, 0}, {4, 3});
    draw_wall({0, 1.5f}, {4, 1.5f});
    ASSERT_EQ(plan().rooms().size(), 3u);
  }

  std::vector<std::uint8_t> frame() {
    const std::uint8_t* pixels = draw(m_scene, k_size);
    return {pixels, pixels + k_size * k_size * 4};
  }

  static int differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) count += std::abs(a[i] - b[i]) > 2 ? 1 : 0;
    return count;
  }

  // Each wall node's mesh builds so far, by wall.
  std::map<const vault::HWall*, int> builds() {
    std::map<const vault::HWall*, int> out;
    for (const auto& wall : plan().walls()) out[wall.get()] = node_of(wall.get())->build_count();
    return out;
  }
};

TEST_F(GlWallDragTest, DragRebuildsOnlyWhatItTouchesAndEveryWallDrawsAsRebuilt) {
  draw_rooms();
  // Over the plan and a little to the side, so that the walls' joins show.
  look_at({4.0f, 9.0f, 2.5f}, {4.0f, 0.0f, -1.5f});
  vault::HWall* divider = wall_along({0, 1.5f}, {4, 1.5f});
  ASSERT_NE(divider, nullptr);
  const std::vector<std::uint8_t> standing = frame();

  vault::WallMotion tool(plan());
  ASSERT_TRUE(tool.begin(divider));
  glm::vec2 front, back;
  for (const float y : {1.8f, 2.1f}) {
    const std::map<const vault::HWall*, int> before = builds();
    ASSERT_TRUE(tool.translated_ends({0, y - divider->front_position().y}, front, back));
    ASSERT_TRUE(tool.change(front, back)) << y;
    frame();
    const std::map<const vault::HWall*, int> after = builds();
    // The wall and the four halves of the sides it meets, which stretch.
    std::vector<const vault::HWall*> rebuilt;
    for (const auto& [wall, count] : after)
      if (!before.count(wall) || before.at(wall) != count) rebuilt.push_back(wall);
    EXPECT_EQ(rebuilt.size(), 5u) << y;
    for (const vault::HWall* wall : rebuilt) {
      const auto [f, b] = wall->positions();
      const bool stretched = (f.x == 0.0f || f.x == 4.0f) && f.x == b.x;
      EXPECT_TRUE(wall == divider || stretched) << f.x << "," << f.y << " - " << b.x << "," << b.y;
    }
  }
  EXPECT_TRUE(tool.end());
  ASSERT_TRUE(wall_along({0, 2.1f}, {4, 2.1f}));

  // Every wall published again rebuilds its mesh from the plan: the image
  // must not change.
  const std::vector<std::uint8_t> dragged = frame();
  for (const auto& wall : plan().walls()) wall->publish();
  EXPECT_EQ(differing(frame(), dragged), 0);
  // The view shows the wall: it moved on screen.
  EXPECT_GT(differing(standing, dragged), 100);
}

}  // namespace
