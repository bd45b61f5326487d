// Which visuals give up their meshes once more of them hold some than the
// budget allows: the longest unseen first, never one the frame shows, and
// no search every frame while a view shows more than the budget.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/pipeline/IVisual.h"
#include "Engine/view/MeshBudget.h"

namespace {

using vistra::view::MeshBudget;

struct Visual : vistra::pipeline::IVisual {
  void prepare(vistra::hal::Renderer*, vistra::pipeline::Pipeline*) override {}
  void release(vistra::hal::Renderer*) override {}
  void render(vistra::pipeline::Pipeline*) override {}
  bool drop_meshes() override {
    ++drops;
    return true;
  }
  int drops = 0;
};

std::vector<vistra::pipeline::IVisual*> all(std::vector<Visual>& visuals) {
  std::vector<vistra::pipeline::IVisual*> out;
  for (Visual& v : visuals) out.push_back(&v);
  return out;
}

TEST(MeshBudgetTest, TheLongestUnseenDropUntilAQuarterIsFreeButNeverWhatTheFrameShows) {
  std::vector<Visual> v(8);
  MeshBudget budget(4);
  budget.begin_frame();
  for (int i : {2, 0, 1, 3}) budget.seen(v[i]);
  EXPECT_FALSE(budget.over());
  budget.begin_frame();
  budget.seen(v[1]);
  budget.seen(v[4]);
  budget.begin_frame();
  budget.seen(v[5]);
  ASSERT_TRUE(budget.over());
  // Six hold meshes, three may: v0, v2, v3 were seen two frames ago, v1 and
  // v4 one frame ago, v5 now.
  EXPECT_EQ(budget.drop_oldest(all(v)), 3u);
  EXPECT_EQ(budget.holding(), 3u);
  for (int i : {0, 2, 3}) EXPECT_EQ(v[i].drops, 1) << i;
  for (int i : {1, 4, 5}) EXPECT_EQ(v[i].drops, 0) << i;
  // Seen again, a dropped visual counts again.
  budget.seen(v[0]);
  EXPECT_EQ(budget.holding(), 4u);

  // A view showing more than the budget keeps all it shows.
  budget.begin_frame();
  for (Visual& visual : v) budget.seen(visual);
  ASSERT_TRUE(budget.over());
  EXPECT_EQ(budget.drop_oldest(all(v)), 0u);
  EXPECT_EQ(budget.holding(), 8u);
  // While it keeps showing them, no frame looks for more to drop.
  budget.begin_frame();
  for (Visual& visual : v) budget.seen(visual);
  EXPECT_FALSE(budget.over());
}

TEST(MeshBudgetTest, VisualsGoneFromTheSceneAreNoLongerCounted) {
  std::vector<Visual> v(6);
  MeshBudget budget(4);
  budget.begin_frame();
  for (Visual& visual : v) budget.seen(visual);
  ASSERT_TRUE(budget.over());
  // Three were deleted with their nodes: the three left are within budget.
  std::vector<vistra::pipeline::IVisual*> left{&v[0], &v[1], &v[2]};
  budget.begin_frame();
  EXPECT_EQ(budget.drop_oldest(left), 0u);
  EXPECT_EQ(budget.holding(), 3u);
  EXPECT_FALSE(budget.over());
  for (const Visual& visual : v) EXPECT_EQ(visual.drops, 0);
}

}  // namespace
