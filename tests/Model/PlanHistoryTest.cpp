#include <gtest/gtest.h>

#include "Model/History/PlanHistory.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Tools/WallCreation.h"
#include "PersistenceFixture.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/settings/UserDefaultManager.h"
#include "support/TempSettings.h"

using modeltest::PersistenceTest;

namespace {

std::string stored_history() {
  return UserDefaultManager::sharedInstance().stringForKey(settings::kVaultHistory).value_or("");
}

// A square of the given side drawn wall by wall, one gesture each, as the
// creation tool is driven.
void draw_with_tool(vault::LandSurveyor& plan, float side = 4.0f) {
  vault::WallCreation tool(plan);
  const glm::vec2 corners[] = {{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    tool.begin(corners[i]);
    tool.change(corners[i + 1]);
    tool.end();
  }
}

}  // namespace

class PlanHistoryTest : public PersistenceTest {
 protected:
  PlanHistoryTest() { platform::RunLoop::main().discardAll(); }
  ~PlanHistoryTest() override { platform::RunLoop::main().discardAll(); }

  // What the settings file holds under the record's key.
  std::string history_on_disk() const {
    const platform::UserDefaults file(settings.file());
    const auto value =
        file.objectForKey(UserDefaultManager::sharedInstance().storedKey(settings::kVaultHistory));
    return value && value->asString() ? *value->asString() : std::string();
  }

  testsupport::TempSettings settings;
};

// Once the turn of the main loop that drew the square ends, the settings
// file holds the record with the room, the surface and the plan: a crash
// after the gesture finds it there.
TEST_F(PlanHistoryTest, TheFileHoldsTheRecordOnceTheGesturesTurnEnds) {
  PlanHistory::instance().set_engine(plan);
  draw_with_tool(plan);
  ASSERT_EQ(plan.room_count(), 1u);
  platform::MainQueue::runUntilIdle();
  const std::string text = history_on_disk();
  EXPECT_NE(text.find("Room numbers : 1\nTotal surface : 14.0625\n\n"), std::string::npos) << text;
  EXPECT_NE(text.find("State = Cleaning end\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n" + plan.dump_string() + "\n"), std::string::npos) << text;
  EXPECT_EQ(text, stored_history());
}

// What changes the plan after the last event, before the record is read,
// does not reach it: the record is the plan as the last event left it, as
// if it had been written at that event.
TEST_F(PlanHistoryTest, TheRecordIsThePlanAtTheLastEventWhateverFollows) {
  PlanHistory::instance().set_engine(plan);
  draw_with_tool(plan);
  const std::string drawn = plan.dump_string();
  ASSERT_TRUE(plan.undo(*catalogue));
  ASSERT_EQ(plan.room_count(), 0u);
  std::string text = stored_history();
  EXPECT_NE(text.find("Room numbers : 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n" + drawn + "\n"), std::string::npos) << text;

  // An engine that dies with its record unwritten leaves its plan in it.
  std::string small;
  {
    vault::LandSurveyor other;
    PlanHistory::instance().set_engine(other);
    draw_with_tool(other, 2.0f);
    ASSERT_EQ(other.room_count(), 1u);
    small = other.dump_string();
  }
  EXPECT_EQ(PlanHistory::instance().engine(), nullptr);
  text = stored_history();
  EXPECT_NE(text.find("Room numbers : 1\nTotal surface : 3.0625\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n" + small + "\n"), std::string::npos) << text;
}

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
