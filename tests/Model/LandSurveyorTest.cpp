#include "Platform/services/Journal.h"
#include <gtest/gtest.h>

#include "PlanFixture.h"

using modeltest::PlanTest;
using testsupport::make_record;
using vault::HWall;

TEST_F(PlanTest, FreshEngine) {
  // An empty plan has no rooms, no surface and no wall to pick, and it starts with the 0.25 m and
  // 2.5 m defaults.
  EXPECT_EQ(plan.room_count(), 0u);
  EXPECT_EQ(plan.total_surface(), 0.0f);
  EXPECT_TRUE(plan.room_summaries().empty());
  EXPECT_EQ(plan.nearest_wall({0, 0}, false), nullptr);
  EXPECT_FLOAT_EQ(plan.default_wall_width(), 0.25f);
  EXPECT_FLOAT_EQ(plan.default_wall_height(), 2.5f);
  EXPECT_EQ(plan.dump_string(),
            "*** LandSurveyor debug information ***\n\n"
            "HRoom info: 0 hrooms\n"
            "\n"
            "HWall info: 0 hwalls\n"
            "\n"
            "HPoint info: 0 hpoints\n");
}

TEST_F(PlanTest, DumpListsRoomsWallsAndPoints) {
  HWall* w0 = wall({0, 0}, {4, 0});
  HWall* w1 = wall({4, 0}, {4, 3});
  HWall* w2 = wall({4, 3}, {0, 0});
  // The room's wall list repeats its first wall to close the loop, and the dump prints the list as
  // given.
  plan.add_room(std::make_unique<vault::HRoom>(std::vector<HWall*>{w0, w1, w2, w0}, plan));
  const std::string text = plan.dump_string();
  EXPECT_NE(text.find("HRoom info: 1 hrooms\n-HRoom id: ROOM_0 \nHwall connection: WALL_0 WALL_1 "
                      "WALL_2 WALL_0 \n\nHWall info: 3 hwalls\n\n-HWall id: WALL_0 \n"),
            std::string::npos)
      << text;
  // A point lists every wall touching it: POINT_0 starts WALL_0 and ends WALL_2.
  EXPECT_NE(text.find("HPoint info: 3 hpoints\nHPoint debug info POINT_0, x=0.0000000 y=0.0000000\n"
                      " connection: WALL_0 WALL_2 \n"),
            std::string::npos)
      << text;

  auto& journal = platform::services::Journal::shared();
  journal.clear();
  // log_dump adds the whole dump to the shared journal as one line, identical to dump_string.
  plan.log_dump();
  ASSERT_EQ(journal.logLines().size(), 1u);
  EXPECT_EQ(journal.logLines().front(), text);
}

TEST_F(PlanTest, DefaultHeightAppliesToEveryWall) {
  std::vector<HWall*> walls{wall({0, 0}, {4, 0}), wall({4, 0}, {4, 3}), wall({4, 3}, {0, 3}),
                            wall({0, 3}, {0, 0})};
  // The new default height reaches existing walls and their nodes as well as later walls.
  plan.set_default_wall_height(3.0f);
  for (HWall* w : walls) {
    EXPECT_FLOAT_EQ(w->height(), 3.0f);
    EXPECT_FLOAT_EQ(node_of(w)->height, 3.0f);
  }
  EXPECT_FLOAT_EQ(wall({9, 9}, {10, 9})->height(), 3.0f);

  // A new default width only affects later walls.
  plan.set_default_wall_width(0.1f);
  EXPECT_FLOAT_EQ(walls[0]->width(), 0.25f);
  EXPECT_FLOAT_EQ(wall({20, 0}, {21, 0})->width(), 0.1f);
}

TEST_F(PlanTest, NearestWallWithinTheReach) {
  HWall* low = wall({0, 0}, {4, 0});
  HWall* high = wall({0, 0.5f}, {4, 0.5f});
  world.reach.reach = 0.08f;  // compared with squared distances
  EXPECT_EQ(plan.nearest_wall({2, 0.2f}, false), low);    // 0.04 and 0.09
  EXPECT_EQ(plan.nearest_wall({2, 0.26f}, false), high);  // 0.0676 and 0.0576
  EXPECT_EQ(plan.nearest_wall({2, 5}, false), nullptr);
  // 0.2 m past the front end squares to 0.04, within reach. 0.3 m past the back end squares to
  // 0.09, outside.
  EXPECT_EQ(plan.nearest_wall({-0.2f, 0}, false), low);  // past the front end
  EXPECT_EQ(plan.nearest_wall({4.3f, 0}, false), nullptr);

  low->set_visible(false);
  // With false a hidden wall can still be picked; with true it is skipped. high, at 0.4 m (0.16
  // squared), then comes within reach only once reach is raised to 0.2.
  EXPECT_EQ(plan.nearest_wall({2, 0.1f}, false), low);
  EXPECT_EQ(plan.nearest_wall({2, 0.1f}, true), nullptr);
  world.reach.reach = 0.2f;
  EXPECT_EQ(plan.nearest_wall({2, 0.1f}, true), high);
}

TEST_F(PlanTest, ClearingRestartsNumbering) {
  wall({0, 0}, {4, 0});
  wall({4, 0}, {4, 3});
  const auto record = make_record(1, "Chair", "50x90x50");
  plan.create_furnishing(&record, {1, 1, 0}, 0, "");
  plan.set_default_wall_height(2.8f);
  // Clearing empties walls, points, furnishings, scene nodes and the magnet space, keeps the
  // default height, and restarts numbering at 0.
  plan.clear_model();
  EXPECT_TRUE(plan.walls().empty());
  EXPECT_TRUE(plan.points().empty());
  EXPECT_TRUE(plan.furnishings().empty());
  EXPECT_TRUE(world.main_root.children.empty());
  EXPECT_TRUE(world.space().points().empty());
  EXPECT_FLOAT_EQ(plan.default_wall_height(), 2.8f);
  HWall* again = wall({0, 0}, {1, 0});
  EXPECT_EQ(again->id(), "WALL_0");
  EXPECT_EQ(again->front_point()->id(), "POINT_0");
}

TEST_F(PlanTest, OpeningCreationAndItsIdentifiers) {
  HWall* short_wall = wall({0, 0}, {1, 0});
  const auto door = make_record(10, "Door", "120x200x10", true);
  EXPECT_EQ(plan.create_opening(&door, {0.5f, 0}, short_wall, "", {1, 1, 1}), nullptr);
  EXPECT_TRUE(short_wall->openings().empty());
  // A missing wall is refused as well.
  EXPECT_EQ(plan.create_opening(&door, {0.5f, 0}, nullptr, "", {1, 1, 1}), nullptr);

  HWall* long_wall = wall({0, 2}, {4, 2});
  vault::HOpening* fresh = plan.create_opening(&door, {2, 2}, long_wall, "", {1, 1, 1});
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->id().rfind("OPENING_", 0), 0u);
  EXPECT_EQ(fresh->name(), "Door");

  // The loader's path: saved identifiers, no width test, refusal ignored.
  vault::HOpening* saved =
      plan.restore_opening(&door, {3.9f, 2, 0}, long_wall, "OPENING_40", {1, 1, 1});
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->id(), "OPENING_40");
  vault::HOpening* clash =
      plan.restore_opening(&door, {1, 2, 0}, long_wall, "OPENING_40", {1, 1, 1});
  // A saved id already in use is replaced by the next number, 41.
  EXPECT_EQ(clash->id(), "OPENING_41");
  EXPECT_EQ(long_wall->openings().size(), 3u);
  EXPECT_EQ(plan.openings().size(), 3u);
}

TEST_F(PlanTest, FurnishingIdentifiersFromSavedPlans) {
  const auto record = make_record(1, "Chair", "50x90x50");
  struct Case {
    const char* saved;
    const char* expected;
  };
  // The rows run in order against one factory. FURNISHING_7 is kept, and each later row gets the
  // next number after it, 8 to 13. That covers an empty id, a duplicate, a negative number, an
  // oversized number, another prefix and a missing number.
  const Case cases[] = {
      {"FURNISHING_7", "FURNISHING_7"},
      {"", "FURNISHING_8"},
      {"FURNISHING_7", "FURNISHING_9"},
      {"FURNISHING_-2", "FURNISHING_10"},
      {"FURNISHING_99999999999999999999", "FURNISHING_11"},
      {"WALL_3", "FURNISHING_12"},
      {"FURNISHING", "FURNISHING_13"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plan.create_furnishing(&record, {0, 0, 0}, 0, c.saved)->id(), c.expected) << c.saved;
  // Offering a WALL_ id for a furnishing leaves the wall pool's counter at 0.
  EXPECT_EQ(plan.id_factory().counter(UniqueIDFactory::Pool::Wall), 0u);
}

TEST_F(PlanTest, NumericIdRenameAndRenumber) {
  const auto record = make_record(1, "Chair", "50x90x50");
  EXPECT_EQ(plan.create_furnishing(&record, {0, 0, 0}, 0, "FURNISHING_12")->numeric_id(), 12);

  auto a = vault::HPoint::create({0, 0}, &plan.points(), plan.id_factory(), "TEMP_POINT");
  auto b = vault::HPoint::create({1, 0}, &plan.points(), plan.id_factory(), "TEMP_POINT");
  auto temp = std::make_unique<HWall>(a, b, plan, "TEMP_WALL");
  // Each construction takes the next number under its prefix, so the four give TEMP_WALL_0 to
  // TEMP_WALL_3.
  for (int i = 0; i < 3; ++i) temp = std::make_unique<HWall>(a, b, plan, "TEMP_WALL");
  EXPECT_EQ(temp->id(), "TEMP_WALL_3");
  EXPECT_EQ(temp->numeric_id(), 3);
  temp.reset();

  vault::HFurnishing nameless(&record, plan.id_factory(), "FURNISHING");
  auto& ids = plan.id_factory();
  EXPECT_EQ(ids.generate(""), "");
  EXPECT_EQ(UniqueIDFactory::number_of(""), std::nullopt);

  // Renaming WALL_4, the only wall, to WALL_9: the next wall is WALL_10.
  for (int i = 0; i < 4; ++i) wall({float(i), 5}, {float(i) + 0.5f, 5});
  HWall* w4 = wall({10, 5}, {11, 5});
  ASSERT_EQ(w4->id(), "WALL_4");
  for (int i = 0; i < 4; ++i) plan.delete_wall(plan.walls()[0].get());
  const auto before = ids.used_numbers(UniqueIDFactory::Pool::Wall);
  // Renaming a wall to its own id leaves the used numbers as they were.
  w4->rename("WALL_4");
  EXPECT_EQ(ids.used_numbers(UniqueIDFactory::Pool::Wall), before);
  // Renumbering to 9 moves the wall counter past 9, so the next wall is WALL_10.
  w4->renumber("WALL", 9);
  EXPECT_EQ(w4->id(), "WALL_9");
  EXPECT_EQ(wall({20, 5}, {21, 5})->id(), "WALL_10");

  // Saved numbers that are negative or too large keep the wall's id.
  w4->renumber("WALL", -1);
  // Both values are refused, and the counter stays at 11, one past WALL_10.
  w4->renumber("WALL", 4294967295LL);
  EXPECT_EQ(w4->id(), "WALL_9");
  EXPECT_EQ(ids.counter(UniqueIDFactory::Pool::Wall), 11u);
}
