/*
 * Checks how a newly drawn wall is related to, cut against and merged with the walls already in a
 * plan. relate_segments is checked first: a seeded random sweep shows that every relation that
 * would cut or overlap a wall falls inside the two walls' reach-grown bounds, and a table pins
 * down the record kinds for fixed layouts. WallPartitionInfo tests show how one wall's pieces are
 * split and handed to other owners. The fixture tests then draw walls into the plan and check
 * T-junctions, point reuse, refused duplicates, collinear merges, room loops with openings,
 * deferred splits and extrusion, mostly ending with plan_faults returning an empty string.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "Model/Magnets/MagnetScene.h"
#include "PlanFixture.h"

using modeltest::Near;
using modeltest::plan_faults;
using modeltest::PlanTest;
using vault::HWall;
using vault::SegmentRelation;
using vault::WallPartitionInfo;

// Insertion only relates a new wall to the walls its index finds within
// relation_reach of it. Whatever relate_segments would make a wall do (cut
// either wall inside, overlap, double) must lie within that reach, down to
// the tolerances: walls nearly touching, nearly parallel, tiny, far out.
TEST(RelateSegments, WhatCutsOrOverlapsLiesWithinReach) {
  // The fixed seed makes all 60000 cases the same on every run, so a failing case number can be
  // replayed.
  std::mt19937 random(12);
  auto uniform = [&random](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  // Draws evenly over orders of magnitude, so for 1e-4 to 100 each of the six decades is about
  // equally likely and tiny walls come up as often as long ones.
  auto log_uniform = [&](double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); };
  auto at = [](double x, double y) { return glm::vec2(static_cast<float>(x), static_cast<float>(y)); };
  // Compares along whichever axis the segment spans more, and the strict inequalities exclude both
  // ends. For s=(0,0), e=(4,1), k is 0 and p.x must lie strictly between 0 and 4.
  auto strictly_inside = [](glm::vec2 p, glm::vec2 s, glm::vec2 e) {
    const glm::vec2 d = e - s;
    const int k = std::abs(d.x) >= std::abs(d.y) ? 0 : 1;
    return p[k] > std::min(s[k], e[k]) && p[k] < std::max(s[k], e[k]);
  };
  int related = 0;
  for (int i = 0; i < 60000; ++i) {
    // Cycling the scale through 10, 1000 and 9000 places a third of the walls far from the origin,
    // where float spacing is coarser.
    const double scale = std::array<double, 3>{10.0, 1000.0, 9000.0}[i % 3];
    const double ax = uniform(-scale, scale), ay = uniform(-scale, scale);
    const double la = log_uniform(1e-4, 100.0), ta = uniform(0.0, 6.2832);
    const glm::vec2 a0 = at(ax, ay), a1 = at(ax + la * std::cos(ta), ay + la * std::sin(ta));
    // B starts at, along or near A, nearly or fully along it or across it.
    const double along = uniform(-0.5, 1.5), off = log_uniform(1e-8, 1.0) * (i % 2 ? 1 : -1);
    // B's start is `along` wall lengths along A's direction plus `off` along A's normal (-sin,
    // cos), so `along` in [-0.5, 1.5] puts it before, on or beyond A.
    const double bx = ax + along * la * std::cos(ta) - off * std::sin(ta);
    const double by = ay + along * la * std::sin(ta) + off * std::cos(ta);
    // One case in four turns B freely by up to about 1.6 radians; the rest turn it by 1e-9 to 1e-2
    // radians, making B nearly parallel to A, with the sign flipping every four cases.
    const double turn = (i % 4 == 0) ? uniform(-1.6, 1.6) : log_uniform(1e-9, 1e-2) * (i % 8 < 4 ? 1 : -1);
    // Every fifth case adds about pi, so B runs back the other way along A.
    const double lb = log_uniform(1e-4, 100.0), tb = ta + turn + (i % 5 == 0 ? 3.14159265 : 0.0);
    const glm::vec2 b0 = at(bx, by), b1 = at(bx + lb * std::cos(tb), by + lb * std::sin(tb));

    // orientation is passed by reference; the Cases test shows relate_segments setting it to 1 for
    // segments along y.
    int orientation = 2;
    const auto records = vault::relate_segments(a0, a1, b0, b1, orientation);
    // Three records are what the Cases table gives for collinear overlaps, and those always cut or
    // overlap.
    bool acts = records.size() == 3;
    // A single record acts only if it is kSame or an end lying strictly inside the other wall.
    // Crossing interiors and an end landing on an end are skipped, just as insertion leaves
    // crossings alone.
    if (records.size() == 1) {
      const auto& r = records.front();
      acts = r.kind == SegmentRelation::kSame ||
             (r.kind == SegmentRelation::kEndOfBInA && strictly_inside(r.first, a0, a1)) ||
             (r.kind == SegmentRelation::kEndOfAInB && strictly_inside(r.first, b0, b1));
    }
    if (!acts) continue;
    ++related;
    // Each wall's box is grown by its own relation_reach, so the grown boxes must meet for the
    // index to find one wall from the other.
    const vault::Bounds a = vault::Bounds::around(a0, a1).grown(vault::relation_reach(a0, a1));
    const vault::Bounds b = vault::Bounds::around(b0, b1).grown(vault::relation_reach(b0, b1));
    // Closed-interval overlap on both axes: boxes that only touch still count as meeting.
    const bool meet = a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
    ASSERT_TRUE(meet) << "case " << i << ": (" << a0.x << ", " << a0.y << ")-(" << a1.x << ", "
                      << a1.y << ") and (" << b0.x << ", " << b0.y << ")-(" << b1.x << ", " << b1.y << ")";
  }
  // At least 3000 of the 60000 cases must act, so the reach assertion cannot pass vacuously.
  EXPECT_GT(related, 3000);  // the cases were near enough to matter
}

TEST(RelateSegments, Cases) {
  struct Case {
    const char* what;
    glm::vec2 a0, a1, b0, b1;
    // As these cases read, 0 is an end of B inside A, 1 an end of A inside B, 2 the shared
    // stretch, 3 the same ends and 4 crossing interiors.
    std::vector<int> kinds;
    glm::vec2 first;  // of the first record
  };
  const Case cases[] = {
      {"interiors cross", {2, 3}, {2, -3}, {0, 0}, {4, 0}, {4}, {2, 0}},
      {"end of B inside A", {0, 0}, {4, 0}, {2, 0}, {2, 3}, {0}, {2, 0}},
      {"end of A inside B", {2, 3}, {2, 0}, {0, 0}, {4, 0}, {1}, {2, 0}},
      {"shared end", {0, 0}, {4, 0}, {4, 0}, {4, 3}, {}, {}},
      {"apart", {0, 0}, {4, 0}, {5, 1}, {5, 3}, {}, {}},
      {"parallel", {0, 0}, {4, 0}, {0, 1}, {4, 1}, {}, {}},
      {"same ends", {4, 0}, {0, 0}, {0, 0}, {4, 0}, {3}, {0, 0}},
      {"end to end", {0, 0}, {4, 0}, {4, 0}, {6, 0}, {}, {}},
      {"collinear apart", {0, 0}, {1, 0}, {2, 0}, {3, 0}, {}, {}},
      {"A inside B", {1, 0}, {3, 0}, {0, 0}, {4, 0}, {1, 2, 1}, {0, 0}},
      {"B inside A", {0, 0}, {4, 0}, {3, 0}, {1, 0}, {0, 2, 0}, {0, 0}},
      {"overlapping", {2, 0}, {6, 0}, {0, 0}, {4, 0}, {1, 2, 0}, {0, 0}},
      {"overlapping on y", {0, 6}, {0, 2}, {0, 0}, {0, 4}, {1, 2, 0}, {0, 0}},
      {"A point", {1, 1}, {1, 1}, {0, 0}, {4, 0}, {}, {}},
  };
  for (const Case& c : cases) {
    int orientation = 2;
    const auto records = vault::relate_segments(c.a0, c.a1, c.b0, c.b1, orientation);
    std::vector<int> kinds;
    for (const auto& r : records) kinds.push_back(r.kind);
    EXPECT_EQ(kinds, c.kinds) << c.what;
    if (!records.empty()) {
      // Near compares with a tolerance, since the first point is computed rather than copied from
      // an input.
      EXPECT_TRUE(Near(records.front().first, c.first)) << c.what;
    }
  }

  int orientation = 2;
  // The "overlapping on y" case again: the segments run along y, so orientation becomes 1, and the
  // middle record spans the shared stretch from (0,2) to (0,4).
  auto records = vault::relate_segments({0, 6}, {0, 2}, {0, 0}, {0, 4}, orientation);
  EXPECT_EQ(orientation, 1);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].first, glm::vec2(0, 2));
  EXPECT_EQ(records[1].second, glm::vec2(0, 4));

  // A zero-length B is reported on stderr, and the message is captured to match it exactly.
  testing::internal::CaptureStderr();
  vault::relate_segments({0, 0}, {4, 0}, {1, 1}, {1, 1}, orientation);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Degenerate case: One of the segment is a point\n");
}

TEST_F(PlanTest, PartitionsCutAndHandOverStretches) {
  // The wall is drawn from (4,0) to (0,0) on purpose, so the partition has to put its smaller end
  // first.
  HWall* w = wall({4, 0}, {0, 0});
  HWall* other = wall({0, 1}, {1, 1});
  WallPartitionInfo part(w);
  // Orientation 0 for a wall running along x, matching the 1 that relate_segments gives for walls
  // along y.
  EXPECT_EQ(part.orientation(), 0);
  ASSERT_EQ(part.pieces().size(), 1u);
  EXPECT_EQ(part.pieces()[0].ends[0], glm::vec2(0, 0));  // smaller first

  // Cuts at 1 and 3 give pieces [0,1], [1,3] and [3,4]. The cut at 5 lies beyond the wall, so the
  // count stays three.
  part.split_at({1, 0});
  part.split_at({3, 0});
  part.split_at({5, 0});  // outside: nothing
  ASSERT_EQ(part.pieces().size(), 3u);
  EXPECT_EQ(part.pieces()[1].ends[0], glm::vec2(1, 0));
  EXPECT_EQ(part.pieces()[2].ends[1], glm::vec2(4, 0));

  // A stretch inside the middle piece: own, other's, own.
  part.assign_overlap({1.5f, 0}, {2, 0}, other);
  // Taking 1.5 to 2 out of [1,3] leaves two own pieces around the other's, giving five. The
  // indices read below are those the partition leaves, and they are not in position order along
  // the wall.
  ASSERT_EQ(part.pieces().size(), 5u);
  EXPECT_EQ(part.pieces()[3].owner, other);
  EXPECT_EQ(part.pieces()[3].ends[0], glm::vec2(1.5f, 0));
  // Exactly a piece: it simply changes hands.
  part.assign_overlap({3, 0}, {4, 0}, other);
  EXPECT_EQ(part.pieces()[1].owner, other);
  // Assigning a stretch to the partition's own wall leaves the owner as it was.
  part.assign_overlap({0, 0}, {1, 0}, w);  // its own wall: nothing
  EXPECT_EQ(part.pieces()[0].owner, w);

  // A default-constructed partition has no wall, so init and split_at only print errors.
  WallPartitionInfo unset;
  testing::internal::CaptureStderr();
  unset.init();
  unset.split_at({1, 0});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: WallPartitionInfo init: m_complete_wall not set\n"
            "ERROR: The partition do not have its orientation set\n");
}

TEST_F(PlanTest, TJunctionCutsTheWallCrossingCutsNothing) {
  // The second wall ends inside the first, so the first is cut at (2,0): two halves plus the new
  // wall make three.
  draw({0, 0}, {4, 0});
  const auto t = draw({2, 0}, {2, 3});
  ASSERT_EQ(t.size(), 1u);
  ASSERT_EQ(plan.walls().size(), 3u);
  HWall* left = wall_between({0, 0}, {2, 0});
  HWall* right = wall_between({2, 0}, {4, 0});
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  // Both halves and the new wall must share the one point at (2,0), the new wall's front.
  EXPECT_EQ(left->common_point(*right), t.front()->front_point().get());
  EXPECT_EQ(t.front()->front_point()->wall_set().size(), 3u);

  // The other way round: the new wall is cut where the old one ends on it.
  draw({10, 0}, {10, 3});
  // Here the new wall's end lands inside the old vertical wall, which is split at (10,1): 4 walls
  // plus the new one and the extra half make 6.
  draw({8, 1}, {10, 1});
  EXPECT_EQ(plan.walls().size(), 6u);
  EXPECT_NE(wall_between({10, 0}, {10, 1}), nullptr);
  EXPECT_NE(wall_between({10, 1}, {10, 3}), nullptr);

  // Interiors that cross are left alone.
  const auto across = draw({3, 3}, {3, -3});
  // A crossing makes no cut and no point: 10 points are the ten distinct drawn ends, with none at
  // (3,0).
  ASSERT_EQ(across.size(), 1u);
  EXPECT_EQ(plan.walls().size(), 7u);
  EXPECT_NE(wall_between({2, 0}, {4, 0}), nullptr);
  EXPECT_NE(wall_between({3, 3}, {3, -3}), nullptr);
  EXPECT_EQ(plan.points().size(), 10u);
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(PlanTest, InsertionReusesPointsAndRefusesDuplicates) {
  const auto first = draw({0, 0}, {4, 0});
  // This start is within a few hundredths of a millimetre of (0,0), so it snaps to the existing
  // point instead of making a new one.
  const auto near_start = draw({0.00005f, -0.00009f}, {0, 3});
  ASSERT_EQ(near_start.size(), 1u);
  EXPECT_EQ(near_start.front()->front_point(), first.front()->front_point());

  // End to end: no cut, one shared point.
  const auto next = draw({4, 0}, {6, 0});
  ASSERT_EQ(next.size(), 1u);
  // The shared end (4,0) is reused as the new wall's front, and neither wall is cut.
  EXPECT_EQ(next.front()->front_point(), first.front()->back_point());

  // The counts are saved so the refused draws below can be shown to add nothing.
  const std::size_t walls = plan.walls().size(), points = plan.points().size();
  // The same ends in reverse order count as a duplicate, so nothing is returned.
  EXPECT_TRUE(draw({4, 0}, {0, 0}).empty());  // the same wall again
  testing::internal::CaptureStderr();
  EXPECT_TRUE(draw({1, 1}, {1, 1}).empty());  // no length
  // A length of 1e-5 is refused like a zero length; the captured output must contain at least one
  // degenerate-case message.
  EXPECT_TRUE(draw({7, 7}, {7.00001f, 7}).empty());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Degenerate case"), std::string::npos);
  EXPECT_EQ(plan.walls().size(), walls);
  EXPECT_EQ(plan.points().size(), points);
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(PlanTest, CollinearOverlapsAreCutAndMerged) {
  // Inside an existing wall: the new wall stays with its width, the old one
  // keeps the two ends.
  plan.set_default_wall_width(0.3f);
  draw({0, 0}, {4, 0});
  plan.set_default_wall_width(0.25f);
  // Nothing new is returned, but the old wall is cut at 1 and 3, and the middle piece keeps the
  // first wall's 0.3 width, not the 0.25 set now.
  EXPECT_TRUE(draw({1, 0}, {3, 0}).empty());
  ASSERT_EQ(plan.walls().size(), 3u);
  HWall* middle = wall_between({1, 0}, {3, 0});
  ASSERT_NE(middle, nullptr);
  EXPECT_FLOAT_EQ(middle->width(), 0.3f);
  EXPECT_NE(wall_between({0, 0}, {1, 0}), nullptr);
  EXPECT_NE(wall_between({3, 0}, {4, 0}), nullptr);
  EXPECT_EQ(plan_faults(plan), "");

  // Overlapping past an end: the shared stretch is one wall, the rest new.
  plan.clear_model();
  draw({0, 0}, {4, 0});
  // Only the part beyond the old wall, (4,0) to (6,0), comes back as new; the old wall is cut at
  // 2, so three walls in all.
  const auto added = draw({2, 0}, {6, 0});
  ASSERT_EQ(added.size(), 1u);
  EXPECT_TRUE(Near(added.front()->front_position(), {4, 0}));
  EXPECT_TRUE(Near(added.front()->back_position(), {6, 0}));
  EXPECT_EQ(plan.walls().size(), 3u);
  EXPECT_NE(wall_between({0, 0}, {2, 0}), nullptr);
  EXPECT_NE(wall_between({2, 0}, {4, 0}), nullptr);
  EXPECT_EQ(plan_faults(plan), "");

  // Around an existing wall: it stays, the new wall adds the two ends.
  plan.clear_model();
  HWall* inner = draw({2, 0}, {4, 0}).front();
  // Drawn backwards around the inner wall, the outer wall yields the two end stretches as new
  // walls, and the inner wall stays the same object.
  const auto outer = draw({6, 0}, {0, 0});
  EXPECT_EQ(outer.size(), 2u);
  EXPECT_EQ(plan.walls().size(), 3u);
  EXPECT_EQ(wall_between({2, 0}, {4, 0}), inner);
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(PlanTest, CuttingARoomWallKeepsTheLoopAndTheOpenings) {
  const auto door = testsupport::make_record(10, "Door", "80x200x10", true);
  draw({0, 0}, {4, 0});
  draw({4, 0}, {4, 4});
  draw({4, 4}, {0, 4});
  draw({0, 4}, {0, 0});
  ASSERT_EQ(plan.room_count(), 1u);
  HWall* bottom = wall_between({0, 0}, {4, 0});
  // The door sits at x=3, so after the cut it must end up on the piece from 2 to 4.
  ASSERT_NE(plan.create_opening(&door, {3, 0}, bottom, "", {1, 1, 1}), nullptr);

  // Overlapping the room's bottom wall from outside the room.
  draw({2, 0}, {6, 0});
  ASSERT_EQ(plan.room_count(), 1u);
  const auto& loop = plan.rooms()[0]->wall_loop();
  EXPECT_EQ(loop.size(), 6u);
  HWall* piece = wall_between({2, 0}, {4, 0});
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(piece->openings().size(), 1u);
  EXPECT_EQ(std::count(loop.begin(), loop.end(), piece), 1);
  EXPECT_EQ(piece->rooms().size(), 1u);
  // 14.0625 is 3.75 squared, the same area as before the cut, so the outside overlap leaves the
  // room unchanged.
  EXPECT_FLOAT_EQ(plan.rooms()[0]->area(), 14.0625f);
  EXPECT_EQ(plan_faults(plan), "");

  // A wall drawn inside a hidden wall is hidden too.
  draw({0, 10}, {4, 10});
  wall_between({0, 10}, {4, 10})->set_visible(false);
  // The inner stretch is taken from the hidden wall, so it and the remaining pieces stay hidden.
  draw({1, 10}, {3, 10});
  EXPECT_FALSE(wall_between({1, 10}, {3, 10})->is_visible());
  EXPECT_FALSE(wall_between({0, 10}, {1, 10})->is_visible());
}

TEST_F(PlanTest, DeferredSplitsWaitForThePurge) {
  HWall* w = wall({0, 0}, {4, 0});
  WallPartitionInfo part(w);
  part.split_at({1, 0});
  std::vector<HWall*> out;
  // A deferred split returns no walls and marks the wall obsolete. The wall stays in the list
  // beside its two pieces, giving three, but is already removed from its point's wall set.
  plan.split_wall_deferred(part, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(w->is_obsolete());
  EXPECT_EQ(plan.walls().size(), 3u);
  EXPECT_EQ(w->front_point()->wall_set().count(w), 0u);
  // Purging drops the obsolete wall, leaving only the two pieces.
  plan.purge_obsolete_walls();
  EXPECT_EQ(plan.walls().size(), 2u);
  EXPECT_EQ(plan_faults(plan), "");
}

TEST_F(PlanTest, ExtrusionJoinsTheOldPointToTheNewOne) {
  draw({0, 0}, {4, 0});
  draw({4, 0}, {4, 4});
  draw({4, 4}, {0, 4});
  draw({0, 4}, {0, 0});
  draw({4, 0}, {8, 0});  // the point at (4, 0) is shared beyond the room
  ASSERT_EQ(plan.room_count(), 1u);
  HWall* right = wall_between({4, 0}, {4, 4});
  vault::HPoint* corner = right->front_point().get();

  testing::internal::CaptureStderr();
  // An extrusion to the point's own place has no length and is refused with a message.
  EXPECT_FALSE(plan.extrude_wall(right, corner, {4, 0}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Extruded hwall is too small\n\n");

  // The corner is put on the dragged layer first; afterwards it must be back on the axes layer
  // alone.
  corner->add_magnet_layer(vault::kLayerDragged);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(plan.extrude_wall(right, corner, {5, 0}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Extrusion occurs: " + right->id() + " on hpoint: " + corner->id() + "\n\n");
  // The extruded wall's front follows the point to (5,0), leaving the old corner to the connecting
  // wall.
  EXPECT_TRUE(Near(right->front_position(), {5, 0}));
  // The new wall along (4,0)-(5,0) lies over the outer wall, which was cut
  // there; it now closes the room's loop.
  HWall* connecting = wall_between({4, 0}, {5, 0});
  ASSERT_NE(connecting, nullptr);
  const auto& loop = plan.rooms()[0]->wall_loop();
  EXPECT_EQ(std::count(loop.begin(), loop.end(), connecting), 1);
  // The room's loop gains the connecting wall exactly once and goes from 4 to 6 walls.
  EXPECT_EQ(loop.size(), 6u);
  EXPECT_EQ(corner->magnet()->layers(), std::set<int>{vault::kLayerAxes});
  EXPECT_EQ(plan_faults(plan), "");
}
