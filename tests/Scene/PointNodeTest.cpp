// The point node: bound to a plan point's selection, it moves its observer
// registration and its one marker along when bound to another.
#include <gtest/gtest.h>

#include <ostream>

#include "Scene/Handles/HandleNodes.h"
#include "Scene/Nodes/HPointNode.h"

namespace {

struct Point : Selection {
  void print_debug() override {}
  void dump(std::ostream&) override {}
};

TEST(PointNode, RebindingMovesTheObserverAndKeepsOneMarker) {
  Point first, second;
  {
    HPointNode node;
    EXPECT_EQ(node.move_handle(), nullptr);
    node.attach_point(&first);
    HMoveDummyNode* marker = node.move_handle();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->get_parent(), &node);
    EXPECT_EQ(marker->selection(), &first);
    EXPECT_EQ(marker->pick_type(), vistra::scene::k_pick_point);
    first.set_state(Selection::kSelected);
    EXPECT_TRUE(node.is_selected());

    node.attach_point(&second);
    EXPECT_EQ(node.move_handle(), marker);
    EXPECT_EQ(marker->selection(), &second);
    EXPECT_EQ(first.observers().count(&node), 0u);
    EXPECT_EQ(second.observers().count(&node), 1u);
    EXPECT_EQ(node.get_pickable()->get_selector(), nullptr);

    // Its box is the point where its wall put it.
    node.set_position({1, 2.51f, -3});
    node.prepare(nullptr, nullptr);
    EXPECT_EQ(node.bounds().min, glm::vec3(1, 2.51f, -3));
    EXPECT_EQ(node.bounds().max, glm::vec3(1, 2.51f, -3));
  }
  EXPECT_TRUE(second.observers().empty());
}

}  // namespace
