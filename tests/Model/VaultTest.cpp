#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "Model/History/PlanHistory.h"
#include "Model/History/UndoRedo.h"
#include "Model/History/UndoRedoButtons.h"
#include "Model/Tools/PointMotion.h"
#include "Model/Tools/RoomMotion.h"
#include "Model/Tools/WallCreation.h"
#include "Model/Tools/WallMotion.h"
#include "Platform/settings/UserDefaultManager.h"
#include "VaultFixture.h"
#include "support/FakeUndoButton.h"
#include "support/TempSettings.h"

using modeltest::kDoorId;
using modeltest::kSofaId;
using modeltest::kTableId;
using modeltest::kWindowId;
using modeltest::saved_bytes;
using modeltest::VaultTest;
using vault::UndoRedo;

using FakeButton = testsupport::FakeUndoButton;

// Null handles, handles of the wrong kind and objects of another plan: no
// change, no undo state, and for a room the engine's complaint.
TEST_F(VaultTest, HandlesThatNameNoObjectOfThePlanDoNothing) {
  draw_square();
  Vault other;
  auto [p, q] = other.land_surveyor().find_or_create_points({0, 0}, {4, 0});
  other.land_surveyor().append_wall(std::make_unique<vault::HWall>(p, q, other.land_surveyor()));
  vault::HWall* foreign_wall = other.land_surveyor().walls().front().get();
  vault::HFurnishing* foreign_sofa = other.add_furnishing(record(kSofaId), {1, 1, 0}, 0);
  other.commit_edit_with_ids({foreign_sofa->id()}, UndoRedo::kFurnishings);

  const std::string bytes = saved_bytes(vault);
  const std::size_t states = recorded();
  Selection* room_handle = room(0);
  Selection* wall_handle = engine().walls().front().get();

  EXPECT_EQ(vault.split_wall(nullptr), nullptr);
  EXPECT_EQ(vault.split_wall(room_handle), nullptr);
  EXPECT_EQ(vault.split_wall(foreign_wall), nullptr);
  EXPECT_FALSE(vault.remove_wall(nullptr));
  EXPECT_FALSE(vault.remove_wall(foreign_wall));
  EXPECT_FALSE(vault.toggle_wall_visibility(nullptr));
  EXPECT_FALSE(vault.toggle_wall_visibility(foreign_wall));
  vault.set_wall_width(nullptr, 1.0f);
  vault.set_wall_width(room_handle, 1.0f);
  EXPECT_FALSE(vault.remove_room(nullptr));
  EXPECT_FALSE(vault.remove_room(wall_handle));
  EXPECT_FALSE(vault.remove_furnishing(nullptr));
  EXPECT_FALSE(vault.remove_furnishing(foreign_sofa));
  EXPECT_EQ(vault.add_opening(record(kDoorId), {2, 0}, nullptr, {1, 1, 1}), nullptr);

  EXPECT_FALSE(vault.edit_is_open());
  EXPECT_EQ(recorded(), states);
  EXPECT_EQ(saved_bytes(vault), bytes);
  EXPECT_EQ(other.land_surveyor().furnishings().size(), 1u);
  EXPECT_TRUE(foreign_wall->is_visible());
}

// The engine cannot remove a room of another plan: false, and the undo state
// the removal opened is gone, with nothing of either plan deleted.
TEST_F(VaultTest, RemovingARoomTheEngineDoesNotHoldLeavesNoStateBehind) {
  Vault other;
  auto& theirs = other.land_surveyor();
  for (auto [a, b] : std::vector<std::pair<glm::vec2, glm::vec2>>{
           {{0, 0}, {4, 0}}, {{4, 0}, {4, 4}}, {{4, 4}, {0, 4}}, {{0, 4}, {0, 0}}}) {
    bool resolved = false;
    theirs.add_walls(a, b, resolved);
  }
  ASSERT_EQ(theirs.room_count(), 1u);
  theirs.create_furnishing(record(kTableId), {2, 2, 0}, 0, "");
  draw_square({10, 0});
  const std::string bytes = saved_bytes(vault);
  const std::size_t states = recorded();

  testing::internal::CaptureStderr();
  EXPECT_FALSE(vault.remove_room(theirs.rooms().front().get()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: cannot find HRoom: " + theirs.rooms().front()->id() + "\n");
  EXPECT_FALSE(vault.edit_is_open());
  EXPECT_EQ(recorded(), states);
  EXPECT_EQ(saved_bytes(vault), bytes);
  EXPECT_EQ(theirs.furnishings().size(), 1u);
  EXPECT_EQ(theirs.room_count(), 1u);
}

TEST_F(VaultTest, RemovingARoomTakesItsFurnishingsInOneUndoStep) {
  draw_square();
  vault::HFurnishing* table = vault.add_furnishing(record(kTableId), {2, 2, 0}, 0);
  vault.commit_edit_with_ids({table->id()}, UndoRedo::kFurnishings);
  const std::string table_id = table->id();
  vault::HFurnishing* outside = vault.add_furnishing(record(kSofaId), {8, 8, 0}, 0);
  vault.commit_edit_with_ids({outside->id()}, UndoRedo::kFurnishings);
  const std::string furnished = saved_bytes(vault);

  ASSERT_TRUE(vault.remove_room(room(0)));
  EXPECT_FALSE(vault.edit_is_open());
  EXPECT_EQ(engine().room_count(), 0u);
  EXPECT_TRUE(engine().walls().empty());
  ASSERT_EQ(engine().furnishings().size(), 1u);
  EXPECT_EQ(engine().furnishings().front().get(), outside);
  UndoRedo::State last;
  ASSERT_TRUE(engine().undo_redo().last_state(last));
  EXPECT_EQ(last.before.kind, UndoRedo::kRoom);
  EXPECT_EQ(last.before.ids, std::vector<std::string>{table_id});
  const std::string removed = saved_bytes(vault);

  EXPECT_TRUE(vault.undo(*catalogue));
  EXPECT_EQ(saved_bytes(vault), furnished);
  EXPECT_FALSE(vault.redo(*catalogue));
  EXPECT_EQ(saved_bytes(vault), removed);
}

TEST_F(VaultTest, SplitWallRecordsOnlyAnActualCut) {
  draw({0, 0}, {4, 0});
  draw({10, 0}, {10.4f, 0});
  const std::size_t states = recorded();

  vault::HWall* shorty = wall_between({10, 0}, {10.4f, 0});
  EXPECT_EQ(vault.split_wall(shorty), shorty);
  EXPECT_EQ(recorded(), states);  // nothing cut, nothing recorded
  EXPECT_FALSE(vault.edit_is_open());

  const std::string whole = saved_bytes(vault);
  Selection* second = vault.split_wall(wall_between({0, 0}, {4, 0}));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second, static_cast<Selection*>(engine().walls().back().get()));
  EXPECT_NE(wall_between({0, 0}, {2, 0}), nullptr);
  EXPECT_NE(wall_between({2, 0}, {4, 0}), nullptr);
  EXPECT_EQ(recorded(), states + 1);
  const std::string cut = saved_bytes(vault);
  EXPECT_TRUE(vault.undo(*catalogue));
  EXPECT_EQ(saved_bytes(vault), whole);
  EXPECT_FALSE(vault.redo(*catalogue));
  EXPECT_EQ(saved_bytes(vault), cut);
}

TEST_F(VaultTest, WallRemovalAndVisibilityAreUndoSteps) {
  draw({0, 0}, {8, 0});
  draw({8, 0}, {8, 4});
  draw({8, 4}, {0, 4});
  draw({0, 4}, {0, 0});
  draw({4, 0}, {4, 4});
  ASSERT_EQ(engine().room_count(), 2u);
  const std::string two_rooms = saved_bytes(vault);

  vault::HWall* side = wall_between({8, 0}, {8, 4});
  EXPECT_FALSE(vault.toggle_wall_visibility(side));
  EXPECT_FALSE(side->is_visible());
  EXPECT_TRUE(vault.toggle_wall_visibility(side));
  EXPECT_TRUE(side->is_visible());
  EXPECT_EQ(saved_bytes(vault), two_rooms);

  const std::size_t states = recorded();
  ASSERT_TRUE(vault.remove_wall(wall_between({4, 0}, {4, 4})));
  EXPECT_EQ(engine().room_count(), 1u);
  EXPECT_EQ(recorded(), states + 1);
  EXPECT_FALSE(vault.edit_is_open());

  EXPECT_TRUE(vault.undo(*catalogue));
  EXPECT_EQ(saved_bytes(vault), two_rooms);
  EXPECT_TRUE(vault.undo(*catalogue));  // hidden again
  EXPECT_FALSE(wall_between({8, 0}, {8, 4})->is_visible());
  EXPECT_TRUE(vault.undo(*catalogue));  // shown, as drawn
  EXPECT_EQ(saved_bytes(vault), two_rooms);
}

TEST_F(VaultTest, SetWallWidthReshapesTheRoomsWithoutAnUndoState) {
  draw_square();
  const float area = room(0)->area();
  EXPECT_NEAR(area, 14.0625f, 1e-4f);
  const std::size_t states = recorded();
  const std::string thin = saved_bytes(vault);

  vault::HWall* wall = wall_between({0, 0}, {4, 0});
  vault.set_wall_width(wall, 0.75f);
  EXPECT_FLOAT_EQ(wall->width(), 0.75f);
  EXPECT_NEAR(room(0)->area(), 3.75f * 3.5f, 1e-3f);
  EXPECT_EQ(recorded(), states);
  EXPECT_FALSE(vault.edit_is_open());

  // A slider drag is bracketed by its caller.
  vault.begin_edit(wall);
  vault.set_wall_width(wall, 0.5f);
  vault.set_wall_width(wall, 0.25f);
  vault.commit_edit();
  EXPECT_EQ(recorded(), states + 1);
  EXPECT_EQ(saved_bytes(vault), thin);
}

// An opening that can't be placed must not leave an edit open: undo would
// otherwise step over an edit whose after-half is an empty plan.
TEST_F(VaultTest, OpeningsThatCannotBePlacedLeaveNoEditOpen) {
  draw({0, 0}, {0.6f, 0});
  draw({2, 0}, {6, 0});
  const std::size_t states = recorded();

  EXPECT_EQ(
      vault.add_opening(record(kDoorId), {0.3f, 0}, wall_between({0, 0}, {0.6f, 0}), {1, 1, 1}),
      nullptr);
  EXPECT_FALSE(vault.edit_is_open());
  EXPECT_EQ(recorded(), states);

  // An edit the caller opened stays the caller's.
  vault.begin_edit(nullptr);
  bool resolved = false;
  engine().add_walls({6, 0}, {6, 3}, resolved);
  EXPECT_EQ(
      vault.add_opening(record(kDoorId), {0.3f, 0}, wall_between({0, 0}, {0.6f, 0}), {1, 1, 1}),
      nullptr);
  EXPECT_TRUE(vault.edit_is_open());
  vault.commit_edit();
  EXPECT_EQ(recorded(), states + 1);
  const std::string before = saved_bytes(vault);

  // A placed one is left open for its caller to complete.
  vault::HOpening* window =
      vault.add_opening(record(kWindowId), {4, 0}, wall_between({2, 0}, {6, 0}), {1, 1, 1});
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(vault.edit_is_open());
  vault.commit_edit_with_ids({window->id()}, UndoRedo::kFurnishings);
  const std::string after = saved_bytes(vault);
  EXPECT_TRUE(vault.undo(*catalogue));
  EXPECT_EQ(saved_bytes(vault), before);
  EXPECT_TRUE(engine().openings().empty());
  EXPECT_FALSE(vault.redo(*catalogue));
  EXPECT_EQ(saved_bytes(vault), after);

  // Removed through the vault: one more step, undone in place.
  ASSERT_TRUE(vault.remove_furnishing(*engine().openings().begin()));
  EXPECT_TRUE(engine().openings().empty());
  EXPECT_TRUE(vault.undo(*catalogue));
  EXPECT_EQ(saved_bytes(vault), after);
}

TEST_F(VaultTest, ButtonsFollowTheHistory) {
  auto undo_button = std::make_shared<FakeButton>();
  auto redo_button = std::make_shared<FakeButton>();
  vault.set_undo_redo_buttons(make_undo_redo_buttons(undo_button, redo_button));
  EXPECT_FALSE(undo_button->enabled);
  EXPECT_DOUBLE_EQ(undo_button->alpha, 0.2);
  EXPECT_FALSE(redo_button->enabled);
  EXPECT_DOUBLE_EQ(redo_button->alpha, 0.2);

  draw({0, 0}, {4, 0});
  EXPECT_TRUE(undo_button->enabled);
  EXPECT_DOUBLE_EQ(undo_button->alpha, 1.0);
  EXPECT_FALSE(vault.undo(*catalogue));
  EXPECT_FALSE(undo_button->enabled);
  EXPECT_TRUE(redo_button->enabled);
  EXPECT_DOUBLE_EQ(redo_button->alpha, 1.0);
}

TEST_F(VaultTest, SettingsQueriesAndLoading) {
  EXPECT_FLOAT_EQ(vault.default_wall_height(), 2.5f);
  vault.set_default_wall_width(0.4f);
  draw({0, 0}, {8, 0});
  draw({8, 0}, {8, 4});
  draw({8, 4}, {0, 4});
  draw({0, 4}, {0, 0});
  draw({4, 0}, {4, 4});
  EXPECT_FLOAT_EQ(engine().walls().front()->width(), 0.4f);
  vault.set_default_wall_height(3.0f);
  for (const auto& w : engine().walls()) EXPECT_FLOAT_EQ(w->height(), 3.0f);

  room(1)->set_name("Kitchen");
  const auto summaries = vault.room_summaries();
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(summaries[1].first, "Kitchen");
  EXPECT_NEAR(summaries[0].second, room(0)->area(), 1e-6f);
  EXPECT_NEAR(summaries[0].second, 3.6f * 3.6f, 1e-3f);

  EXPECT_EQ(vault.nearest_wall({2, 0.1f}, true), wall_between({0, 0}, {4, 0}));
  EXPECT_EQ(vault.nearest_wall({2, 2}, true), nullptr);
  vault.toggle_wall_visibility(wall_between({0, 0}, {4, 0}));
  EXPECT_EQ(vault.nearest_wall({2, 0.1f}, true), nullptr);
  EXPECT_EQ(vault.nearest_wall({2, 0.1f}, false), wall_between({0, 0}, {4, 0}));

  protocol::Plan message;
  vault.save(message);
  EXPECT_FLOAT_EQ(message.default_hwall_height(), 3.0f);
  vault.clear_model();
  EXPECT_TRUE(engine().walls().empty());
  EXPECT_EQ(engine().room_count(), 0u);

  // Loading for export adds to what is there and keeps the history.
  const std::size_t states = recorded();
  vault.load_for_export(message, *catalogue);
  EXPECT_EQ(engine().room_count(), 2u);
  EXPECT_EQ(recorded(), states);
  vault.load(message, *catalogue);
  EXPECT_EQ(engine().room_count(), 2u);
  EXPECT_FLOAT_EQ(vault.default_wall_height(), 3.0f);
  EXPECT_EQ(recorded(), 0u);
  EXPECT_FALSE(vault.undo(*catalogue));
  EXPECT_EQ(engine().room_count(), 2u);
}

// Two rooms, walls of different widths and visibility, furnishings and an
// opening, all made through the vault.
TEST_F(VaultTest, SaveLoadSaveGivesTheSameBytes) {
  draw({0, 0}, {8, 0});
  draw({8, 0}, {8, 4});
  draw({8, 4}, {0, 4});
  draw({0, 4}, {0, 0});
  draw({4, 0}, {4, 4});
  ASSERT_EQ(engine().room_count(), 2u);
  vault.begin_edit(nullptr);
  vault.set_wall_width(wall_between({8, 4}, {4, 4}), 0.4f);
  vault.commit_edit();
  vault.toggle_wall_visibility(wall_between({8, 0}, {8, 4}));
  room(0)->set_name("Living");
  vault::HFurnishing* sofa = vault.add_furnishing(record(kSofaId), {2, 2, 0}, 30);
  vault.commit_edit_with_ids({sofa->id()}, UndoRedo::kFurnishings);
  vault::HFurnishing* table = vault.add_furnishing(record(kTableId), {6, 2, 0}, 90);
  vault.commit_edit_with_ids({table->id()}, UndoRedo::kFurnishings);
  vault::HOpening* door =
      vault.add_opening(record(kDoorId), {2, 0}, wall_between({0, 0}, {4, 0}), {1, 1, 1});
  ASSERT_NE(door, nullptr);
  vault.commit_edit_with_ids({door->id()}, UndoRedo::kFurnishings);

  protocol::Plan first;
  vault.save(first);
  const std::string bytes = first.SerializePartialAsString();
  ASSERT_EQ(first.hrooms_size(), 2);
  ASSERT_EQ(first.hfurnishings_size(), 2);
  ASSERT_EQ(first.hopenings_size(), 1);

  Vault other;
  protocol::Plan message;
  ASSERT_TRUE(message.ParsePartialFromString(bytes));
  other.load(message, *catalogue);
  EXPECT_EQ(saved_bytes(other), bytes);
  vault.load(message, *catalogue);
  EXPECT_EQ(saved_bytes(vault), bytes);
}

// The record goes to the engine of the vault made last: the editing plan's,
// as it is built after the export plan. The square is drawn with the
// vault's wall tool, one wall per gesture.
TEST(VaultHistoryTest, SquareDrawnWithTheWallToolIsRecordedWithItsRoomAndSurface) {
  testsupport::TempSettings settings;
  testsupport::ModelTestWorld world;
  auto catalogue = modeltest::make_catalogue();
  Vault export_plan;
  Vault main_plan;
  EXPECT_EQ(PlanHistory::instance().engine(), &main_plan.land_surveyor());

  std::unique_ptr<vault::WallCreation> tool = main_plan.create_wall_creation();
  for (auto [a, b] : std::vector<std::pair<glm::vec2, glm::vec2>>{
           {{0, 0}, {4, 0}}, {{4, 0}, {4, 4}}, {{4, 4}, {0, 4}}, {{0, 4}, {0, 0}}}) {
    tool->begin(a);
    tool->change(b);
    ASSERT_TRUE(tool->end());
  }
  ASSERT_EQ(main_plan.land_surveyor().room_count(), 1u);
  EXPECT_TRUE(export_plan.land_surveyor().walls().empty());
  const std::string text =
      UserDefaultManager::sharedInstance().stringForKey(settings::kVaultHistory).value_or("");
  EXPECT_NE(text.find("Room numbers : 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Total surface : 14.0625\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Tool used = WallCreation\n"), std::string::npos) << text;

  // One undo step per wall.
  EXPECT_TRUE(main_plan.undo(*catalogue));
  EXPECT_EQ(main_plan.land_surveyor().walls().size(), 3u);
  EXPECT_EQ(main_plan.land_surveyor().room_count(), 0u);
}

// Each factory gives a new tool on the vault's own engine; a drag through
// them is one undo step of the vault.
TEST_F(VaultTest, ToolsAreBoundToTheVaultsEngine) {
  auto creation = vault.create_wall_creation();
  auto wall_motion = vault.create_wall_motion();
  auto room_motion = vault.create_room_motion();
  auto point_motion = vault.create_point_motion();
  EXPECT_EQ(&creation->surveyor(), &engine());
  EXPECT_EQ(&wall_motion->surveyor(), &engine());
  EXPECT_EQ(&room_motion->surveyor(), &engine());
  EXPECT_EQ(&point_motion->surveyor(), &engine());
  EXPECT_NE(vault.create_wall_creation(), creation);

  draw_square();
  const std::string before = saved_bytes(vault);
  const std::size_t states = recorded();
  ASSERT_TRUE(room_motion->begin(room(0)));
  ASSERT_TRUE(room_motion->change({1, 0}));
  ASSERT_TRUE(room_motion->end());
  EXPECT_EQ(recorded(), states + 1);
  EXPECT_FALSE(vault.edit_is_open());
  EXPECT_NE(wall_between({1, 0}, {5, 0}), nullptr);
  EXPECT_TRUE(vault.undo(*catalogue));
  EXPECT_EQ(saved_bytes(vault), before);
}

// A room moved so that the end of a wall standing in it (and out through
// its side) lands on the end of a free wall outside: the two points stand
// at one place, apart. The room removed and the removal undone and redone,
// each plan comes back as it was, points and their ids included; nothing
// merges the two.
TEST_F(VaultTest, PointsAtOnePlaceStayApartThroughUndoAndRedo) {
  draw_square();
  draw({1, 2}, {5, 2});
  draw({7, 2}, {9, 2});
  auto motion = vault.create_room_motion();
  ASSERT_TRUE(motion->begin(room(0)));
  ASSERT_TRUE(motion->change({2, 0}));
  ASSERT_TRUE(motion->end());
  ASSERT_NE(wall_between({3, 2}, {7, 2}), nullptr);
  ASSERT_NE(wall_between({7, 2}, {9, 2}), nullptr);
  const auto ends_at = [this](glm::vec2 a, glm::vec2 b) {
    const vault::HWall* wall = wall_between(a, b);
    return modeltest::Near(wall->front_position(), b) ? wall->front_point().get() : wall->back_point().get();
  };
  ASSERT_NE(ends_at({3, 2}, {7, 2}), ends_at({9, 2}, {7, 2}));
  const std::string moved = saved_bytes(vault);

  ASSERT_TRUE(vault.remove_room(room(0)));
  const std::string removed = saved_bytes(vault);
  const std::size_t rebuilt = engine().step_counts().whole;
  vault.undo(*catalogue);
  EXPECT_EQ(saved_bytes(vault), moved);
  vault.redo(*catalogue);
  EXPECT_EQ(saved_bytes(vault), removed);
  vault.undo(*catalogue);
  EXPECT_EQ(saved_bytes(vault), moved);
  EXPECT_EQ(engine().step_counts().whole, rebuilt);
  EXPECT_EQ(modeltest::plan_faults(engine()), "");
}

TEST_F(VaultTest, OpeningFlushWithAWallEndSurvivesSaveAndLoad) {
  draw({12, 2}, {12, 6});
  ASSERT_NE(vault.add_opening(record(kDoorId), {12, 4.45f}, wall_between({12, 2}, {12, 6}), {1, 1, 1}),
            nullptr);
  vault.commit_or_cancel_edit();
  // Cuts the host wall at y = 4: the door ends flush on the (12,4)-(12,6) piece.
  draw({8, 4}, {12, 4});
  const std::string saved = saved_bytes(vault);

  protocol::Plan message;
  vault.save(message);
  vault.load(message, *catalogue);
  EXPECT_EQ(saved_bytes(vault), saved);
  ASSERT_EQ(engine().openings().size(), 1u);
  EXPECT_NEAR((*engine().openings().begin())->position().y, 4.45f, 1e-4f);
}

// The settings say how many undo steps a plan keeps: a whole number of at
// least one, else 100.
TEST(VaultSettings, UndoStepLimitComesFromTheSettings) {
  testsupport::TempSettings settings;
  testsupport::ModelTestWorld world;
  for (auto [text, limit] : std::vector<std::pair<std::string, std::size_t>>{
           {"", 100}, {"7", 7}, {"1", 1}, {"0", 100}, {"-3", 100}, {"2.5", 100}, {"lots", 100}}) {
    UserDefaultManager::sharedInstance().setObject(platform::PlistValue(text),
                                                   settings::kUndoStepLimit);
    Vault vault;
    EXPECT_EQ(vault.land_surveyor().undo_redo().step_limit(), limit) << text;
  }
}

// A saved opening stands where it was saved, also where a drop there would be
// refused (reaching past an end of its wall, by a little or by much): loading
// the plan, undoing and redoing over it give back the saved bytes.
TEST_F(VaultTest, OpeningsSavedWhereADropIsRefusedComeBackThere) {
  struct Case {
    const char* name;
    glm::vec2 front, back;
    float along;  // the door's centre from the wall's front; it is 0.9 m wide
  };
  const Case cases[] = {
      {"past the front of a slanting wall", {1, 2.5f}, {4, 1.5f}, 0.1f},
      {"past the back of a slanting wall", {1, 2.5f}, {4, 1.5f}, 3.05f},
      {"half a millimetre past the front", {1, 2.5f}, {4, 1.5f}, 0.4495f},
      {"past the back of a straight wall", {0, 0}, {4, 0}, 3.9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vault.load(protocol::Plan(), *catalogue);
    draw(c.front, c.back);
    vault::HWall* wall = wall_between(c.front, c.back);
    ASSERT_NE(wall, nullptr);
    ASSERT_NE(vault.add_opening(record(kDoorId), (c.front + c.back) * 0.5f, wall, {1, 1, 1}), nullptr);
    vault.commit_or_cancel_edit();
    protocol::Plan message;
    vault.save(message);
    ASSERT_EQ(message.hopenings_size(), 1);
    const glm::vec2 at = c.front + glm::normalize(c.back - c.front) * c.along;
    message.mutable_hopenings(0)->mutable_position()->set_x(at.x);
    message.mutable_hopenings(0)->mutable_position()->set_y(at.y);

    vault.load(message, *catalogue);
    ASSERT_EQ(engine().openings().size(), 1u);
    EXPECT_EQ((*engine().openings().begin())->plan_position(), at);
    const std::string saved = saved_bytes(vault);
    EXPECT_TRUE(saved == message.SerializePartialAsString());
    protocol::Plan again;
    vault.save(again);
    vault.load(again, *catalogue);
    EXPECT_TRUE(saved_bytes(vault) == saved);

    vault.toggle_wall_visibility(wall_between(c.front, c.back));
    ASSERT_EQ(recorded(), 1u);
    const std::string hidden = saved_bytes(vault);
    vault.undo(*catalogue);
    EXPECT_TRUE(saved_bytes(vault) == saved);
    vault.redo(*catalogue);
    EXPECT_TRUE(saved_bytes(vault) == hidden);
    vault.undo(*catalogue);
    EXPECT_TRUE(saved_bytes(vault) == saved);
  }
}

// A damaged place well off the wall's axis and past its back end: the door is
// put on the axis, inside the wall.
TEST_F(VaultTest, OpeningSavedFarOffItsWallGoesOnTheAxisInsideTheWall) {
  draw({0, 0}, {4, 0});
  ASSERT_NE(vault.add_opening(record(kDoorId), {2, 0}, wall_between({0, 0}, {4, 0}), {1, 1, 1}), nullptr);
  vault.commit_or_cancel_edit();
  protocol::Plan message;
  vault.save(message);
  ASSERT_EQ(message.hopenings_size(), 1);
  message.mutable_hopenings(0)->mutable_position()->set_x(4.2f);
  message.mutable_hopenings(0)->mutable_position()->set_y(1.0f);
  vault.load(message, *catalogue);
  ASSERT_EQ(engine().openings().size(), 1u);
  const vault::HOpening* door = *engine().openings().begin();
  EXPECT_TRUE(modeltest::Near(door->plan_position(), {3.55f, 0}));
  EXPECT_NEAR(door->offset(), 3.55f, 1e-4f);
}

// Plans saved before drops were laid on the wall's axis hold openings beside
// the axis, some reaching into another opening's span. Loading such a plan,
// and undoing or redoing a step of one of its openings, give back every
// opening as it was saved: overlapping is refused to a drop, not to a
// restore.
TEST_F(VaultTest, OpeningsSavedOffTheAxisAndOverlappingComeBackAsSaved) {
  draw({0, 0}, {4, 0});
  vault::HWall* wall = wall_between({0, 0}, {4, 0});
  vault::HOpening* door = vault.add_opening(record(kDoorId), {1.5f, 0}, wall, {1, 1, 1});
  ASSERT_NE(door, nullptr);
  vault.commit_edit_with_ids({door->id()}, UndoRedo::kFurnishings);
  vault::HOpening* window = vault.add_opening(record(kWindowId), {3.0f, 0}, wall, {1, 1, 1});
  ASSERT_NE(window, nullptr);
  const std::string window_id = window->id();
  vault.commit_edit_with_ids({window_id}, UndoRedo::kFurnishings);
  protocol::Plan message;
  vault.save(message);
  ASSERT_EQ(message.hopenings_size(), 2);
  // Both beside the axis, on either side; the window's span (1.6 to 2.6 m)
  // reaches into the door's (1.05 to 1.95 m).
  const std::map<std::string, glm::vec2> saved_at = {{door->id(), {1.5f, -0.04f}},
                                                     {window_id, {2.1f, 0.05f}}};
  for (protocol::HOpening& opening : *message.mutable_hopenings()) {
    const glm::vec2 at = saved_at.at(opening.name());
    opening.mutable_position()->set_x(at.x);
    opening.mutable_position()->set_y(at.y);
  }
  // As a plan.data file holds it.
  const std::string file = message.SerializePartialAsString();
  protocol::Plan read;
  ASSERT_TRUE(read.ParsePartialFromString(file));

  auto expect_as_saved = [&] {
    ASSERT_EQ(engine().openings().size(), 2u);
    for (const vault::HOpening* opening : engine().openings()) {
      SCOPED_TRACE(opening->id());
      EXPECT_EQ(opening->wall(), engine().walls().front().get());
      EXPECT_EQ(opening->plan_position(), saved_at.at(opening->id()));
      // Its offset measured to where it was saved, not to its foot on the axis.
      EXPECT_FLOAT_EQ(opening->offset(), glm::length(saved_at.at(opening->id())));
    }
    EXPECT_TRUE(saved_bytes(vault) == file);
  };
  vault.load(read, *catalogue);
  expect_as_saved();

  struct Step {
    const char* what;
    std::function<void(vault::HOpening&)> make;
  };
  const Step steps[] = {
      {"the window turned to face the other side",
       [&](vault::HOpening& opening) {
         vault.begin_edit_with_ids({window_id}, UndoRedo::kFurnishings);
         opening.set_orientation(!opening.orientation());
         vault.commit_edit_with_ids({window_id}, UndoRedo::kFurnishings);
       }},
      {"the window removed", [&](vault::HOpening& opening) { vault.remove_furnishing(&opening); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    vault::HOpening* found = nullptr;
    for (vault::HOpening* opening : engine().openings())
      if (opening->id() == window_id) found = opening;
    ASSERT_NE(found, nullptr);
    const int before = engine().undo_redo().index();
    step.make(*found);
    ASSERT_EQ(engine().undo_redo().index(), before + 1);
    const std::string after = saved_bytes(vault);
    ASSERT_NE(after, file);
    vault.undo(*catalogue);
    expect_as_saved();
    vault.redo(*catalogue);
    EXPECT_TRUE(saved_bytes(vault) == after);
    vault.undo(*catalogue);
    expect_as_saved();
  }
}
