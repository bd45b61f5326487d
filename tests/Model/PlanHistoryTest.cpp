#include <gtest/gtest.h>

#include "Model/History/PlanHistory.h"
#include "Model/Plan/LandSurveyor.h"
#include "PersistenceFixture.h"
#include "Platform/settings/UserDefaultManager.h"
#include "support/TempSettings.h"

using modeltest::PersistenceTest;

namespace {

std::string stored_history() {
  return UserDefaultManager::sharedInstance().stringForKey(settings::kVaultHistory).value_or("");
}

}  // namespace

class PlanHistoryTest : public PersistenceTest {
 protected:
  testsupport::TempSettings settings;
};

TEST_F(PlanHistoryTest, SquareIsRecordedWithItsRoomAndSurface) {
  PlanHistory& history = PlanHistory::instance();
  history.set_engine(plan);
  for (auto [a, b] : std::vector<std::pair<glm::vec2, glm::vec2>>{
           {{0, 0}, {4, 0}}, {{4, 0}, {4, 4}}, {{4, 4}, {0, 4}}, {{0, 4}, {0, 0}}}) {
    const auto walls = draw_recorded(a, b);
    history.record_event("WallCreation", "end", walls.empty() ? "" : walls.front()->id(), "");
  }
  const std::string text = stored_history();
  EXPECT_NE(text.find("Room numbers : 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Total surface : 14.0625\n\n"), std::string::npos) << text;
  EXPECT_NE(text.find(plan.dump_string()), std::string::npos);
}

TEST_F(PlanHistoryTest, RecordKeepsTheLastTenEventsInItsFormat) {
  PlanHistory history;
  history.set_short_version("1.2");
  EXPECT_EQ(history.record_text(),
            "\n-- Plan History record Version 1.2 --\n\nProperties\nRoom numbers : 0\n"
            "Total surface : 0\n\nLast events recorded\n\n\n");

  for (int i = 0; i < 11; ++i)
    history.record_event("WallMotion", "begin", "WALL_" + std::to_string(i), "t");
  ASSERT_EQ(history.events().size(), 10u);
  EXPECT_EQ(history.events().front().id, 1u);
  EXPECT_EQ(history.events().back().id, 10u);
  EXPECT_EQ(stored_history(), history.record_text());
  EXPECT_EQ(stored_history().find("Object ID(s) = WALL_0\n"), std::string::npos);
  EXPECT_NE(stored_history().find("Event ID = 10\nTool used = WallMotion\nState = begin\n"
                                  "Object ID(s) = WALL_10\nt\n\n"),
            std::string::npos);

  history.record_event_ids("RoomMotion", "end", {"ROOM_1", "WALL_2"}, "");
  EXPECT_NE(stored_history().find("Object ID(s) = ROOM_1, \nWALL_2, \n\n"), std::string::npos);
  history.record_event_ids("PointMotion", "cancel", {}, "x");
  EXPECT_NE(stored_history().find("Object ID(s) = \nx\n\n"), std::string::npos);
}

TEST_F(PlanHistoryTest, TwoRoomsAddUpAndADeadEngineIsForgotten) {
  {
    vault::LandSurveyor engine;
    PlanHistory::instance().set_engine(engine);
  }
  EXPECT_EQ(PlanHistory::instance().engine(), nullptr);

  // 4 x 3.75 and 3.5 x 3.75 inside the faces.
  PlanHistory history;
  history.set_engine(plan);
  draw({0, 0}, {8, 0});
  draw({8, 0}, {8, 4});
  draw({8, 4}, {0, 4});
  draw({0, 4}, {0, 0});
  draw({4.25f, 0}, {4.25f, 4});
  history.record_event("WallCreation", "end", "WALL_0", "");
  EXPECT_NE(stored_history().find("Room numbers : 2\nTotal surface : 28.125\n\n"),
            std::string::npos)
      << stored_history();
}
