/*
 * Checks UniqueIDFactory: identifiers are a tag, an underscore and a number. Each tag pool counts
 * up from zero and does not reuse released numbers, while temporary tags keep separate counts
 * until reset clears everything. split_id and number_of parse an identifier at its last
 * underscore, within a range limit. Taken-over identifiers, from generate with a whole id, rename
 * or generate_for, either keep their number and raise the counter past it, or get the next free
 * one when malformed, foreign or already used.
 */
#include "Model/Identity/UniqueIDFactory.h"

#include <gtest/gtest.h>

using Pool = UniqueIDFactory::Pool;

TEST(UniqueIDFactory, PooledNumbersOnlyGrowUntilReset) {
  UniqueIDFactory ids;
  EXPECT_EQ(ids.generate("WALL"), "WALL_0");
  EXPECT_EQ(ids.generate("WALL"), "WALL_1");
  EXPECT_EQ(ids.generate("WALL"), "WALL_2");
  // Only the first release of an id succeeds. The freed 1 is not handed out again: the next wall
  // gets 3.
  EXPECT_TRUE(ids.release("WALL_1"));
  EXPECT_FALSE(ids.release("WALL_1"));
  EXPECT_EQ(ids.generate("WALL"), "WALL_3");

  // Temporary tags count on their own, apart from the pools.
  EXPECT_EQ(ids.generate("TEMP_WALL"), "TEMP_WALL_0");
  // TEMP_POINT starts its own count, and the POINT pool still begins at 0.
  EXPECT_EQ(ids.generate("TEMP_POINT"), "TEMP_POINT_0");
  EXPECT_EQ(ids.generate("POINT"), "POINT_0");
  EXPECT_EQ(ids.generate("TEMP_WALL"), "TEMP_WALL_1");

  ids.generate("ROOM");
  // After reset, pooled and temporary counters alike start again from 0.
  ids.reset();
  EXPECT_EQ(ids.generate("ROOM"), "ROOM_0");
  EXPECT_EQ(ids.generate("WALL"), "WALL_0");
  EXPECT_EQ(ids.generate("TEMP_WALL"), "TEMP_WALL_0");
}

TEST(UniqueIDFactory, SplitsOnTheLastUnderscore) {
  struct Case {
    const char* id;
    bool ok;
    const char* tag;
    std::uint64_t number;
  };
  // "12abc" parses to 12 from its leading digits; an empty tag, a missing or negative number, and
  // any number past 2147483647 fail.
  const Case cases[] = {
      {"TEMP_WALL_3", true, "TEMP_WALL", 3},
      {"FURNISHING_12", true, "FURNISHING", 12},
      {"WALL_12abc", true, "WALL", 12},
      {"_4", false, "", 0},
      {"WALL", false, "", 0},
      {"WALL_", false, "", 0},
      {"WALL_-3", false, "", 0},
      {"WALL_99999999999999999999999", false, "", 0},
      {"WALL_2147483648", false, "", 0},
      {"WALL_2147483647", true, "WALL", 2147483647},
  };
  for (const Case& c : cases) {
    const auto split = UniqueIDFactory::split_id(c.id);
    EXPECT_EQ(split.ok, c.ok) << c.id;
    if (c.ok) {
      EXPECT_EQ(split.tag, c.tag) << c.id;
      EXPECT_EQ(split.number, c.number) << c.id;
    }
  }
  // Unlike split_id, number_of accepts an empty tag.
  EXPECT_EQ(UniqueIDFactory::number_of("_4"), 4u);
  // With no underscore there is nothing to split, so no number comes back.
  EXPECT_FALSE(UniqueIDFactory::number_of("12").has_value());
}

TEST(UniqueIDFactory, WholeIdentifierRaisesItsCounter) {
  UniqueIDFactory ids;
  // A whole identifier is kept, and its pool's counter goes one past its number: 7 gives 8.
  EXPECT_EQ(ids.generate("FURNISHING_7"), "FURNISHING_7");
  EXPECT_EQ(ids.counter(Pool::Furnishing), 8u);
  EXPECT_EQ(ids.generate("FURNISHING"), "FURNISHING_8");
  // Unknown tags and malformed identifiers are kept but registered nowhere.
  EXPECT_EQ(ids.generate("LAMP_3"), "LAMP_3");
  EXPECT_EQ(ids.generate(""), "");
}

TEST(UniqueIDFactory, RenameTakesTheWantedNumberWhenFree) {
  UniqueIDFactory ids;
  for (int i = 0; i < 5; ++i) ids.generate("WALL");
  for (const char* id : {"WALL_0", "WALL_1", "WALL_2", "WALL_3"}) ids.release(id);
  // WALL_4 is the only wall left.
  EXPECT_EQ(ids.rename("WALL_4", "WALL_9"), "WALL_9");
  EXPECT_EQ(ids.used_numbers(Pool::Wall), std::vector<std::uint64_t>{9});
  EXPECT_EQ(ids.generate("WALL"), "WALL_10");
}

TEST(UniqueIDFactory, RenameToANumberInUseGivesAFreshOne) {
  UniqueIDFactory ids;
  ids.generate("WALL");  // 0
  ids.generate("WALL");  // 1
  // Wanted 1 is in use, so the rename takes the counter's next value, 2.
  EXPECT_EQ(ids.rename("WALL_0", "WALL_1"), "WALL_2");
  EXPECT_EQ(ids.generate("WALL"), "WALL_3");
}

// Saved data can carry any text: nothing taken over may wrap or reset a
// counter, or hand a number out twice.
TEST(UniqueIDFactory, SavedIdentifiersAreCheckedAgainstTheirTag) {
  UniqueIDFactory ids;
  EXPECT_EQ(ids.generate_for("FURNISHING", "FURNISHING_7"), "FURNISHING_7");
  // From the duplicate on, each rejected wanted id takes the next counter value in turn: 8, 9, 10,
  // 11, and so on.
  EXPECT_EQ(ids.generate_for("FURNISHING", "FURNISHING_7"), "FURNISHING_8");  // duplicate
  EXPECT_EQ(ids.generate_for("FURNISHING", "FURNISHING_-3"), "FURNISHING_9");
  EXPECT_EQ(ids.generate_for("FURNISHING", "FURNISHING_18446744073709551615"), "FURNISHING_10");
  EXPECT_EQ(ids.generate_for("FURNISHING", "OPENING_40"), "FURNISHING_11");
  EXPECT_EQ(ids.generate_for("FURNISHING", "FURNISHING_012"), "FURNISHING_12");
  EXPECT_EQ(ids.generate_for("FURNISHING", ""), "FURNISHING_13");
  // The foreign OPENING_40 registered nothing in the opening pool.
  EXPECT_EQ(ids.counter(Pool::Opening), 0u);

  ids.generate("WALL");
  // A malformed or foreign wanted identifier keeps the current one.
  EXPECT_EQ(ids.rename("WALL_0", "WALL_-1"), "WALL_0");
  EXPECT_EQ(ids.rename("WALL_0", "WALL_99999999999999999999"), "WALL_0");
  EXPECT_EQ(ids.rename("WALL_0", "ROOM_5"), "WALL_0");
  // Rejected renames leave both the wall and room counters where they were.
  EXPECT_EQ(ids.counter(Pool::Wall), 1u);
  EXPECT_EQ(ids.counter(Pool::Room), 0u);
  EXPECT_EQ(ids.used_numbers(Pool::Wall), std::vector<std::uint64_t>{0});

  // A current id without a number still never shares the wanted one.
  ids.generate("POINT");
  // An empty current id has no number, so the taken 0 is refused and 1 is given.
  EXPECT_EQ(ids.rename("", "POINT_0"), "POINT_1");
}
