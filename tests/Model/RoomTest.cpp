#include <gtest/gtest.h>

#include <sstream>

#include "Model/Bridges/HRoomGraphics.h"
#include "PlanFixture.h"
#include "Platform/foundation/Localization.h"

using modeltest::Near;
using modeltest::plan_faults;
using modeltest::PlanTest;
using vault::HRoom;
using vault::HWall;

namespace {

// Corners of a closed outline, in any order and from any start.
::testing::AssertionResult SameCorners(std::vector<glm::vec2> actual,
                                       std::vector<glm::vec2> expected) {
  if (actual.size() < 2 || actual.front() != actual.back())
    return ::testing::AssertionFailure() << "not closed";
  actual.pop_back();
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure() << actual.size() << " corners";
  for (const glm::vec2& e : expected)
    if (std::none_of(actual.begin(), actual.end(), [&e](const glm::vec2& a) { return Near(a, e); }))
      return ::testing::AssertionFailure() << "no corner at (" << e.x << ", " << e.y << ")";
  return ::testing::AssertionSuccess();
}

class RoomTest : public PlanTest {
 protected:
  // The walls of the 4 x 3 rectangle through (0,0), (4,0), (4,3), (0,3),
  // each drawn counter-clockwise.
  void rectangle(float width = 0.2f) {
    plan.set_default_wall_width(width);
    w[0] = wall({0, 0}, {4, 0});
    w[1] = wall({4, 0}, {4, 3});
    w[2] = wall({4, 3}, {0, 3});
    w[3] = wall({0, 3}, {0, 0});
  }
  HRoom* make_room(std::vector<HWall*> loop) {
    plan.add_room(std::make_unique<HRoom>(std::move(loop), plan));
    return plan.rooms().back().get();
  }

  HWall* w[4] = {};
};

}  // namespace

TEST_F(RoomTest, OutlinesAreaAndWindingWhateverTheWalkingDirection) {
  rectangle();
  HRoom* ccw = make_room({w[0], w[1], w[2], w[3], w[0]});
  EXPECT_EQ(ccw->winding(), 0);
  EXPECT_EQ(ccw->floor_outline().size(), 5u);
  EXPECT_NEAR(ccw->area(), 3.8f * 2.8f, 1e-4f);
  EXPECT_TRUE(SameCorners(ccw->inner_outline(), {{0.1f, 0.1f}, {3.9f, 0.1f}, {3.9f, 2.9f}, {0.1f, 2.9f}}));
  EXPECT_EQ(ccw->graphics()->border_outline(), ccw->inner_outline());
  EXPECT_EQ(ccw->junction_points().size(), 4u);
  EXPECT_EQ(ccw->junction_points()[0], w[0]->back_point().get());

  HRoom* cw = make_room({w[3], w[2], w[1], w[0], w[3]});
  EXPECT_EQ(cw->winding(), 1);
  EXPECT_NEAR(cw->area(), 3.8f * 2.8f, 1e-4f);
  EXPECT_TRUE(SameCorners(cw->inner_outline(), {{0.1f, 0.1f}, {3.9f, 0.1f}, {3.9f, 2.9f}, {0.1f, 2.9f}}));

  for (HRoom* r : {ccw, cw}) {
    EXPECT_TRUE(SameCorners(r->offset_outline(0.1f), {{0.1f, 0.1f}, {3.9f, 0.1f}, {3.9f, 2.9f}, {0.1f, 2.9f}}));
    EXPECT_TRUE(SameCorners(r->offset_outline(-0.1f), {{-0.1f, -0.1f}, {4.1f, -0.1f}, {4.1f, 3.1f}, {-0.1f, 3.1f}}));
  }
}

TEST_F(RoomTest, ACollinearJunctionAddsNothing) {
  rectangle(0.25f);
  // The bottom in two pieces meeting straight on at (2, 0).
  plan.delete_wall(w[0]);
  HWall* a = wall({0, 0}, {2, 0});
  HWall* b = wall({2, 0}, {4, 0});
  HRoom* r = make_room({a, b, w[1], w[2], w[3], a});
  EXPECT_EQ(r->winding(), 0);
  EXPECT_FLOAT_EQ(r->area(), 3.75f * 2.75f);
  EXPECT_EQ(r->inner_outline().size(), 5u);  // the straight-through corner is simplified away
  // The offset of a straight-through vertex moves it along the normal.
  EXPECT_TRUE(SameCorners(r->offset_outline(0.5f),
                          {{0.5f, 0.5f}, {2, 0.5f}, {3.5f, 0.5f}, {3.5f, 2.5f}, {0.5f, 2.5f}}));
}

TEST_F(RoomTest, DefaultNameFromTheIdentifier) {
  rectangle();
  HRoom* first = make_room({w[0], w[1], w[2], w[3], w[0]});
  EXPECT_EQ(first->id(), "ROOM_0");
  EXPECT_EQ(first->name(), platform::localizedString("ROOM") + " 1");
  HRoom* second = make_room({w[0], w[1], w[2], w[3], w[0]});
  EXPECT_EQ(second->name(), platform::localizedString("ROOM") + " 2");
  // Names are given once.
  second->renumber("ROOM", 41);
  EXPECT_EQ(second->name(), platform::localizedString("ROOM") + " 2");
  EXPECT_EQ(make_room({w[0], w[1], w[2], w[3], w[0]})->name(),
            platform::localizedString("ROOM") + " 43");
}

TEST_F(RoomTest, HiddenWallsCollinear) {
  rectangle();
  plan.delete_wall(w[0]);
  HWall* a = wall({0, 0}, {2, 0});
  HWall* b = wall({2, 0}, {4, 0});
  HRoom* r = make_room({a, b, w[1], w[2], w[3], a});
  EXPECT_TRUE(r->hidden_walls_collinear());
  a->set_visible(false);
  b->set_visible(false);
  EXPECT_TRUE(r->hidden_walls_collinear());  // straight on
  w[1]->set_visible(false);
  EXPECT_FALSE(r->hidden_walls_collinear());  // b and w1 meet at a corner
}

TEST_F(RoomTest, LabelAnchor) {
  // An L: its area centroid lies outside the room but inside the box.
  HWall* l[6] = {wall({0, 0}, {4, 0}), wall({4, 0}, {4, 1}), wall({4, 1}, {1, 1}),
                 wall({1, 1}, {1, 4}), wall({1, 4}, {0, 4}), wall({0, 4}, {0, 0})};
  HRoom* ell = make_room({l[0], l[1], l[2], l[3], l[4], l[5], l[0]});
  EXPECT_TRUE(Near(ell->centroid(), {9.5f / 7, 9.5f / 7}, 1e-3f));
  EXPECT_TRUE(Near(ell->graphics()->anchor(), ell->centroid()));

  // A loop whose walls cross: the centroid falls outside the box, the
  // anchor is the box centre.
  HWall* x[4] = {wall({10, 0}, {12, 2.2f}), wall({12, 2.2f}, {12, 0}), wall({12, 0}, {10, 2}),
                 wall({10, 2}, {10, 0})};
  HRoom* bow = make_room({x[0], x[1], x[2], x[3], x[0]});
  EXPECT_TRUE(Near(bow->centroid(), {11, 1.1f}));

  // Walls that do not meet: no outline, the anchor at the origin.
  HWall* apart = wall({20, 0}, {21, 0});
  HRoom* broken = make_room({apart, l[0], apart});
  EXPECT_TRUE(broken->floor_outline().empty());
  EXPECT_EQ(broken->centroid(), glm::vec2(0, 0));
  EXPECT_TRUE(broken->offset_outline(0.1f).empty());
}

TEST_F(RoomTest, InnerOutlineOfShortLoopsIsEmpty) {
  rectangle();
  HRoom* r = make_room({w[0], w[1], w[2], w[0]});
  // Removing walls one by one down to nothing never reads past the loop.
  for (HWall* gone : {w[0], w[1], w[2]}) {
    r->remove_wall(gone);
    EXPECT_FALSE(gone->rooms().count(r));
  }
  EXPECT_TRUE(r->wall_loop().empty());
  EXPECT_TRUE(r->inner_outline().empty());
  EXPECT_EQ(r->area(), 0.0f);
  EXPECT_TRUE(make_room({w[0]})->inner_outline().empty());
  EXPECT_TRUE(make_room({})->inner_outline().empty());
}

TEST_F(RoomTest, LoopEditsKeepTheLoopClosed) {
  rectangle();
  HRoom* r = make_room({w[0], w[1], w[2], w[3], w[0]});
  EXPECT_EQ(r->loop_neighbours(w[0]), (std::vector<HWall*>{w[3], w[1]}));
  EXPECT_EQ(r->loop_neighbours(w[2]), (std::vector<HWall*>{w[1], w[3]}));
  HWall* stranger = wall({9, 9}, {10, 9});
  EXPECT_TRUE(r->loop_neighbours(stranger).empty());
  r->remove_wall(stranger);
  EXPECT_EQ(r->wall_loop().size(), 5u);

  // The first wall replaced: the closing entry follows.
  HWall* copy = wall({0, 0}, {4, 0});
  r->replace_wall(copy, w[0]);
  EXPECT_EQ(r->wall_loop(), (std::vector<HWall*>{copy, w[1], w[2], w[3], copy}));
  EXPECT_TRUE(copy->rooms().count(r));
  EXPECT_FALSE(w[0]->rooms().count(r));
  plan.delete_wall(w[0]);

  // By a chain given in any order: laid in walking order.
  HWall* p1 = wall({4, 0}, {4, 1});
  HWall* p3 = wall({4, 2}, {4, 3});
  HWall* p2 = wall({4, 2}, {4, 1});
  r->replace_wall_by_chain({p3, p1, p2}, w[1], false);
  EXPECT_EQ(r->wall_loop(), (std::vector<HWall*>{copy, p1, p2, p3, w[2], w[3], copy}));
  EXPECT_EQ(w[1]->front_point()->wall_set().count(w[1]), 0u);  // detached
  EXPECT_TRUE(p2->rooms().count(r));
  plan.delete_wall(w[1]);

  // The closing wall replaced by a chain that has to be reversed.
  HWall* q1 = wall({4, 0}, {2, 0});
  HWall* q2 = wall({2, 0}, {0, 0});
  r->replace_wall_by_chain({q1, q2}, copy, true);
  EXPECT_EQ(r->wall_loop(), (std::vector<HWall*>{q2, q1, p1, p2, p3, w[2], w[3], q2}));
  plan.delete_wall(copy);
  r->update_shape();
  EXPECT_NEAR(r->area(), 3.8f * 2.8f, 1e-4f);
  EXPECT_EQ(r->outline().size(), 8u);

  // A dangling wall in the loop is pruned.
  HWall* spur = wall({0, 3}, {-1, 4});
  r->insert_wall(spur);  // no place where both its ends meet the loop
  EXPECT_EQ(std::count(r->wall_loop().begin(), r->wall_loop().end(), spur), 0);
  std::vector<HWall*> with_spur = r->wall_loop();
  with_spur.insert(with_spur.begin() + 5, spur);
  HRoom* other = make_room(with_spur);
  other->prune_dangling_walls();
  EXPECT_EQ(other->wall_loop(), r->wall_loop());
  EXPECT_FALSE(spur->rooms().count(other));
  EXPECT_EQ(r->neighbour_rooms(), vault::RoomSet{other});

  std::ostringstream text;
  r->dump(text);
  std::string expected = "-HRoom id: " + r->id() + " \nHwall connection: ";
  for (HWall* entry : r->wall_loop()) expected += entry->id() + " ";
  EXPECT_EQ(text.str(), expected + "\n");
}

TEST_F(RoomTest, InsertingTheWallThatClosesAGap) {
  rectangle();
  HRoom* r = make_room({w[0], w[1], w[2], w[3], w[0]});
  // Move the right wall's top off the corner; a wall joins the two points.
  HWall* gap = wall({4, 3}, {4, 4});
  w[1]->set_points(nullptr, gap->back_point());
  r->insert_wall(gap);
  EXPECT_EQ(r->wall_loop(), (std::vector<HWall*>{w[0], w[1], gap, w[2], w[3], w[0]}));
  EXPECT_TRUE(gap->rooms().count(r));
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(RoomTest, RefreshingKeepsTheStoredFloorOutline) {
  rectangle(0.25f);
  HRoom* r = make_room({w[0], w[1], w[2], w[3], w[0]});
  auto* node = dynamic_cast<testsupport::RecordingRoomNode*>(r->graphics()->node());
  ASSERT_NE(node, nullptr);
  const auto stored = r->floor_outline();
  // A corner dragged while the move is not valid: only the anchor and the
  // inner outline follow.
  w[1]->back_point()->set_position({6, 3});
  r->refresh_shape();
  EXPECT_EQ(node->floor, stored);
  EXPECT_EQ(node->anchor, r->centroid());
  EXPECT_NE(node->anchor, glm::vec2(2, 1.5f));
  EXPECT_GT(r->area(), 3.75f * 2.75f);
  r->update_shape();
  EXPECT_NE(node->floor, stored);
  EXPECT_EQ(node->border, r->inner_outline());
}
