#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "Model/History/UndoRedo.h"
#include "Model/Plan/LandSurveyor.h"
#include "PersistenceFixture.h"
#include "Platform/services/Journal.h"
#include "support/FakeUndoButton.h"

using modeltest::PersistenceTest;
using modeltest::saved_bytes;
using vault::UndoRedo;

using FakeButton = testsupport::FakeUndoButton;

class UndoTest : public PersistenceTest {
 protected:
  UndoTest() { plan.set_undo_redo_buttons(make_undo_redo_buttons(undo_button, redo_button)); }

  bool undo() { return plan.undo(*catalogue); }
  bool redo() { return plan.redo(*catalogue); }
  // From the last of `states` back to the first, one undo a state, each
  // saving as it did, then forward again with redo.
  void undo_and_redo_through(const std::vector<std::string>& states) {
    for (std::size_t k = states.size() - 1; k > 0; --k) {
      undo();
      EXPECT_EQ(saved_bytes(plan), states[k - 1]) << "undo to state " << k - 1;
    }
    for (std::size_t k = 1; k < states.size(); ++k) {
      redo();
      EXPECT_EQ(saved_bytes(plan), states[k]) << "redo to state " << k;
    }
  }

  std::shared_ptr<FakeButton> undo_button = std::make_shared<FakeButton>();
  std::shared_ptr<FakeButton> redo_button = std::make_shared<FakeButton>();
};

TEST_F(UndoTest, SquareDrawnWallByWallUndoesAndRedoes) {
  EXPECT_FALSE(undo_button->enabled);
  EXPECT_DOUBLE_EQ(undo_button->alpha, 0.2);
  EXPECT_DOUBLE_EQ(redo_button->alpha, 0.2);

  const std::string empty = saved_bytes(plan);
  draw_square();
  ASSERT_EQ(plan.room_count(), 1u);
  EXPECT_NEAR(plan.total_surface(), 14.0625f, 1e-4f);
  EXPECT_TRUE(undo_button->enabled);
  EXPECT_DOUBLE_EQ(undo_button->alpha, 1.0);
  const std::string square = saved_bytes(plan);
  const std::string room_id = room(0)->id();

  EXPECT_TRUE(undo());
  EXPECT_EQ(plan.walls().size(), 3u);
  EXPECT_EQ(plan.room_count(), 0u);
  EXPECT_TRUE(redo_button->enabled);
  EXPECT_DOUBLE_EQ(redo_button->alpha, 1.0);

  EXPECT_FALSE(redo());
  EXPECT_EQ(saved_bytes(plan), square);
  EXPECT_EQ(room(0)->id(), room_id);
  EXPECT_FALSE(redo_button->enabled);
  EXPECT_EQ(modeltest::plan_faults(plan), "");

  EXPECT_TRUE(undo());
  EXPECT_TRUE(undo());
  EXPECT_TRUE(undo());
  EXPECT_FALSE(undo());  // the fourth: nothing left before it
  EXPECT_TRUE(plan.walls().empty());
  EXPECT_TRUE(plan.points().empty());
  EXPECT_EQ(saved_bytes(plan), empty);
  EXPECT_FALSE(undo_button->enabled);
  EXPECT_DOUBLE_EQ(undo_button->alpha, 0.2);
  EXPECT_FALSE(undo());

  // A new edit drops what could have been redone.
  draw_recorded({0, 0}, {2, 0});
  EXPECT_FALSE(redo());
  EXPECT_EQ(plan.walls().size(), 1u);
  EXPECT_EQ(plan.undo_redo().size(), 1u);
}

TEST_F(UndoTest, LoadResetsTheHistory) {
  draw_square();
  protocol::Plan message;
  plan.save(message);
  plan.load(message, *catalogue);
  EXPECT_FALSE(undo());
  EXPECT_FALSE(redo());
  EXPECT_FALSE(undo_button->enabled);
  EXPECT_FALSE(redo_button->enabled);
  EXPECT_EQ(plan.walls().size(), 4u);
}

// What changed between two edits, outside any, is what undoing the second
// one comes back to: the next edit starts from the plan as it is, not from
// the plan the last one ended with.
TEST_F(UndoTest, UndoComesBackToChangesMadeBetweenEdits) {
  draw_square();
  ASSERT_EQ(plan.rooms().size(), 1u);
  plan.rooms()[0]->set_name("Study");
  plan.walls()[0]->set_width(0.3f);
  plan.walls()[1]->set_visible(false);
  const std::string between = saved_bytes(plan);
  draw_recorded({4, 0}, {8, 0});
  ASSERT_NE(saved_bytes(plan), between);
  EXPECT_TRUE(undo());
  EXPECT_EQ(saved_bytes(plan), between);
  EXPECT_EQ(plan.rooms()[0]->name(), "Study");
}

// The default wall height is the plan's, set on every wall: an edit that
// changes it comes back exactly, the default with the walls, in place; a
// wall drawn after an undo takes the height the plan has again.
TEST_F(UndoTest, TheDefaultWallHeightComesBackWithTheWalls) {
  draw_square();
  std::vector<std::string> states{saved_bytes(plan)};
  for (const float height : {3.0f, 1.6f}) {
    plan.begin_edit(nullptr);
    plan.set_default_wall_height(height);
    plan.commit_edit();
    states.push_back(saved_bytes(plan));
  }
  draw_recorded({4, 0}, {8, 0});
  states.push_back(saved_bytes(plan));
  const std::size_t rebuilt = plan.step_counts().whole;
  undo_and_redo_through(states);
  EXPECT_EQ(plan.step_counts().whole, rebuilt);

  undo();
  undo();
  ASSERT_FLOAT_EQ(plan.default_wall_height(), 3.0f);
  const std::vector<vault::HWall*> drawn = draw_recorded({0, 4}, {0, 8});
  ASSERT_FALSE(drawn.empty());
  for (const vault::HWall* wall : drawn) EXPECT_FLOAT_EQ(wall->height(), 3.0f);
  EXPECT_EQ(modeltest::plan_faults(plan), "");
}

// A tap or an abandoned drawing leaves an edit open whose after-half is an
// empty plan; stepping over it would lose the plan.
TEST_F(UndoTest, OpenEditIsDroppedOrCompletedBeforeStepping) {
  draw_square();
  const std::string square = saved_bytes(plan);

  plan.begin_edit(nullptr);  // nothing follows
  EXPECT_TRUE(undo());
  EXPECT_EQ(plan.walls().size(), 3u);
  EXPECT_FALSE(redo());
  EXPECT_EQ(saved_bytes(plan), square);

  plan.begin_edit(nullptr);
  draw({0, 0}, {2, 2});  // drawn, never committed
  const std::string diagonal = saved_bytes(plan);
  EXPECT_TRUE(undo());
  EXPECT_EQ(saved_bytes(plan), square);
  EXPECT_FALSE(redo());
  EXPECT_EQ(saved_bytes(plan), diagonal);

  plan.begin_edit(nullptr);
  EXPECT_TRUE(plan.cancel_edit_if_unchanged());
  EXPECT_FALSE(plan.edit_is_open());
  plan.begin_edit(nullptr);
  draw({4, 4}, {2, 2});
  EXPECT_FALSE(plan.cancel_edit_if_unchanged());
  EXPECT_TRUE(plan.commit_or_cancel_edit());
  EXPECT_FALSE(plan.edit_is_open());
}

// An edit that records nothing, whether cancelled, reverted or closed as it
// began, leaves both undo and redo as they were, and the buttons say so.
TEST_F(UndoTest, AnEditThatRecordsNothingLeavesUndoAndRedoAsTheyWere) {
  draw_recorded({0, 0}, {4, 0});
  draw_recorded({4, 0}, {4, 4});
  const std::string two = saved_bytes(plan);
  EXPECT_TRUE(undo());
  const std::string one = saved_bytes(plan);
  struct Case {
    const char* name;
    std::function<void()> edit;
  };
  const Case cases[] = {
      {"cancelled",
       [&] {
         plan.begin_edit(nullptr);
         plan.cancel_edit();
       }},
      {"reverted",
       [&] {
         plan.begin_edit(nullptr);
         draw({0, 2}, {2, 2});
         EXPECT_TRUE(plan.revert_edit(*catalogue));
       }},
      {"committed unchanged",
       [&] {
         plan.begin_edit(nullptr);
         plan.commit_edit();
       }},
      {"committed with ids, unchanged",
       [&] {
         plan.begin_edit_of_kind(UndoRedo::kFurnishings);
         plan.commit_edit_with_ids({}, UndoRedo::kFurnishings);
       }},
      {"closed unchanged",
       [&] {
         plan.begin_edit(nullptr);
         EXPECT_FALSE(plan.commit_or_cancel_edit());
       }},
      {"dropped unchanged",
       [&] {
         plan.begin_edit(nullptr);
         EXPECT_TRUE(plan.cancel_edit_if_unchanged());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    redo_button->enabled = undo_button->enabled = false;
    c.edit();
    EXPECT_FALSE(plan.edit_is_open());
    EXPECT_EQ(saved_bytes(plan), one);
    EXPECT_EQ(plan.undo_redo().size(), 2u);
    EXPECT_TRUE(undo_button->enabled);
    EXPECT_TRUE(redo_button->enabled);
  }
  EXPECT_FALSE(redo());
  EXPECT_EQ(saved_bytes(plan), two);
  EXPECT_FALSE(redo_button->enabled);
}

// A begin while an edit is open opens nothing, but what it touches joins the
// open edit: a furnishing moved during an open structure edit comes back too.
TEST_F(UndoTest, BeginWhileOpenJoinsTheOpenEdit) {
  vault::HFurnishing* sofa = plan.create_furnishing(record(modeltest::kSofaId), {2, 2, 0}, 0, "");
  const std::string before = saved_bytes(plan);
  plan.begin_edit(nullptr);
  plan.begin_edit(sofa);
  draw({0, 0}, {4, 0});
  sofa->set_position({3, 2, 0});
  plan.commit_edit();
  UndoRedo::State last;
  ASSERT_TRUE(plan.undo_redo().last_state(last));
  EXPECT_EQ(plan.undo_redo().size(), 1u);
  EXPECT_EQ(last.before.kind, UndoRedo::kRoom);
  EXPECT_EQ(last.after.kind, UndoRedo::kRoom);
  EXPECT_EQ(last.after.ids, std::vector<std::string>{sofa->id()});
  const std::string after = saved_bytes(plan);
  EXPECT_FALSE(undo());
  EXPECT_EQ(saved_bytes(plan), before);
  EXPECT_FALSE(redo());
  EXPECT_EQ(saved_bytes(plan), after);
}

// An open structure edit completed by a furnishing commit: undo and redo
// bring back both the walls and the furnishing.
TEST_F(UndoTest, StateWithTwoKindsRestoresBoth) {
  draw_recorded({0, 0}, {4, 0});
  const std::string before = saved_bytes(plan);
  plan.begin_edit(nullptr);
  draw({4, 0}, {4, 4});
  plan.begin_edit_of_kind(UndoRedo::kFurnishings);  // ignored: one is open
  vault::HFurnishing* sofa = plan.create_furnishing(record(modeltest::kSofaId), {2, 2, 0}, 0, "");
  plan.commit_edit_with_ids({sofa->id()}, UndoRedo::kFurnishings);
  const std::string after = saved_bytes(plan);

  EXPECT_TRUE(undo());
  EXPECT_EQ(saved_bytes(plan), before);
  EXPECT_TRUE(plan.furnishings().empty());
  EXPECT_FALSE(redo());
  EXPECT_EQ(saved_bytes(plan), after);
}

TEST_F(UndoTest, CommitWithoutAnOpenEditIsIgnoredAndLogged) {
  draw_recorded({0, 0}, {4, 0});
  const std::string one = saved_bytes(plan);
  draw({4, 0}, {4, 4});  // outside any edit
  plan.commit_edit_with_ids({}, UndoRedo::kStructure);
  const auto lines = platform::services::Journal::shared().logLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("Undo Redo : commit ignored"), std::string::npos);

  EXPECT_FALSE(undo());
  EXPECT_TRUE(plan.walls().empty());
  EXPECT_FALSE(redo());
  EXPECT_EQ(saved_bytes(plan), one);  // the recorded after-half was kept

  testing::internal::CaptureStderr();
  plan.cancel_edit();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            " Undo Redo : cancel state called but invalid\n");
  EXPECT_EQ(plan.undo_redo().size(), 1u);
}

TEST_F(UndoTest, FurnishingEditsRestoreTheirObjectsUnderTheirIds) {
  draw_square();
  const std::string empty_room = saved_bytes(plan);
  plan.begin_edit_of_kind(UndoRedo::kFurnishings);
  vault::HFurnishing* sofa = plan.create_furnishing(record(modeltest::kSofaId), {1, 1, 0}, 0, "");
  plan.commit_edit_with_ids({sofa->id()}, UndoRedo::kFurnishings);
  plan.begin_edit_of_kind(UndoRedo::kFurnishings);
  vault::HFurnishing* table = plan.create_furnishing(record(modeltest::kTableId), {3, 3, 0}, 0, "");
  plan.commit_edit_with_ids({table->id()}, UndoRedo::kFurnishings);
  const std::string furnished = saved_bytes(plan);
  const std::string sofa_id = sofa->id();

  // Move the first one: it comes back where it was, and in its place in the
  // furnishing list.
  plan.begin_edit(sofa);
  sofa->set_position({2, 1, 0});
  plan.commit_edit();
  const std::string moved = saved_bytes(plan);
  EXPECT_TRUE(undo());
  EXPECT_EQ(saved_bytes(plan), furnished);
  EXPECT_EQ(plan.furnishings().front()->id(), sofa_id);
  EXPECT_FALSE(redo());
  EXPECT_EQ(saved_bytes(plan), moved);

  // Removing the room takes its furnishings; undo brings all back.
  plan.begin_edit(room(0));
  ASSERT_TRUE(plan.remove_room(room(0), false, false));
  plan.commit_edit();
  UndoRedo::State last;
  ASSERT_TRUE(plan.undo_redo().last_state(last));
  EXPECT_EQ(last.before.kind, UndoRedo::kRoom);
  EXPECT_EQ(last.before.ids.size(), 2u);
  const std::string removed = saved_bytes(plan);
  EXPECT_TRUE(undo());
  EXPECT_EQ(saved_bytes(plan), moved);
  EXPECT_FALSE(redo());
  EXPECT_EQ(saved_bytes(plan), removed);

  while (undo()) {
  }
  EXPECT_TRUE(plan.walls().empty());
  EXPECT_TRUE(plan.furnishings().empty());
  while (redo()) {
  }
  EXPECT_EQ(saved_bytes(plan), removed);
  (void)empty_room;
}

// An opening on a hidden wall has no visible wall near it when it is rebuilt.
TEST_F(UndoTest, OpeningOnAHiddenWallSurvivesUndo) {
  draw({0, 0}, {4, 0});
  plan.walls().front()->set_visible(false);
  vault::HOpening* door = plan.create_opening(record(modeltest::kDoorId), {1, 0},
                                              plan.walls().front().get(), "", {1, 1, 1});
  ASSERT_NE(door, nullptr);
  draw({4, 0}, {4, 4});
  ASSERT_NE(plan.create_opening(record(modeltest::kWindowId), {4, 2}, plan.walls().back().get(), "",
                                {1, 1, 1}),
            nullptr);
  const std::string id = door->id();
  const std::string before = saved_bytes(plan);

  plan.begin_edit(door);
  ASSERT_TRUE(door->place_on_wall({3, 0, 0}, plan.walls().front().get()));
  plan.commit_edit();
  const std::string after = saved_bytes(plan);

  // Rebuilt after the window, it is still written before it.
  EXPECT_FALSE(undo());
  ASSERT_EQ(plan.openings().size(), 2u);
  const vault::HOpening* back = *plan.openings().rbegin();
  EXPECT_EQ(back->id(), id);
  EXPECT_EQ(back->wall(), plan.walls().front().get());
  EXPECT_FALSE(back->is_visible());
  EXPECT_EQ(saved_bytes(plan), before);
  EXPECT_FALSE(redo());
  EXPECT_EQ(saved_bytes(plan), after);
}

// A long furnished row: more rooms and doors than a snapshot writes in one
// piece. Walls cut in the middle of the list move the walls after them up,
// so the rooms and doors naming those are written again; a door and a
// room changed between edits are kept too. Undo and redo give back the
// saved bytes exactly, in place.
TEST_F(UndoTest, EditsInTheMiddleOfALongFurnishedRowUndoExactly) {
  constexpr int kRooms = 80;
  draw({0, 0}, {0, 4});
  for (int i = 0; i < kRooms; ++i) {
    const float x = 4.0f * static_cast<float>(i);
    draw({x, 0}, {x + 4, 0});
    draw({x, 4}, {x + 4, 4});
    draw({x + 4, 0}, {x + 4, 4});
  }
  ASSERT_EQ(plan.room_count(), static_cast<std::size_t>(kRooms));
  for (int i = 0; i < kRooms; ++i) {
    const float x = 4.0f * static_cast<float>(i);
    ASSERT_NE(plan.create_opening(record(modeltest::kDoorId), {x + 4, 2},
                                  wall_between({x + 4, 0}, {x + 4, 4}), "", {1, 1, 1}),
              nullptr);
    plan.create_furnishing(record(modeltest::kSofaId), {x + 2, 2, 0}, 0, "");
  }
  std::vector<std::string> states{saved_bytes(plan)};
  // Across rooms near the start, the middle and the end: the walls above
  // and below are cut.
  for (const float x : {6.0f, 162.0f, 310.0f}) {
    draw_recorded({x, 0}, {x, 4});
    states.push_back(saved_bytes(plan));
  }
  // Changed between edits, then an edit after them.
  vault::HOpening* door = *plan.openings().begin();
  door->set_orientation(!door->orientation());
  plan.rooms()[plan.rooms().size() / 2]->set_name("Hall");
  const std::string between = saved_bytes(plan);
  draw_recorded({90, 0}, {90, 4});
  const std::string last = saved_bytes(plan);

  const std::size_t rebuilt = plan.step_counts().whole;
  undo();
  EXPECT_EQ(saved_bytes(plan), between);
  undo_and_redo_through(states);
  redo();
  EXPECT_EQ(saved_bytes(plan), last);
  EXPECT_EQ(plan.step_counts().whole, rebuilt);
  EXPECT_EQ(modeltest::plan_faults(plan), "");
}

// Rows drawn as a person draws them: each wall of the second row ends in
// the middle of a wall of the first, which is cut and leaves the middle of
// the wall list, so that the places of every wall after it move up. The
// rooms (three chunks of records) name walls from all over the list; every
// snapshot is checked against a whole save, and undo and redo give each
// plan back.
TEST_F(UndoTest, WallsCutInTheMiddleOfTheListUndoAndRedoExactly) {
  constexpr int kRooms = 70;
  const float right = 4.0f * kRooms;
  draw({0, 0}, {0, 4});
  for (int i = 0; i < kRooms; ++i) {
    const float x = 4.0f * static_cast<float>(i);
    draw({x, 0}, {x + 4, 0});
    draw({x + 4, 0}, {x + 4, 4});
    draw({x, 4}, {x + 4, 4});
  }
  ASSERT_EQ(plan.room_count(), static_cast<std::size_t>(kRooms));
  plan.set_undo_step_limit(1000);
  std::vector<std::string> states{saved_bytes(plan)};
  auto edit = [&](glm::vec2 a, glm::vec2 b) {
    draw_recorded(a, b);
    states.push_back(saved_bytes(plan));
  };
  // The second row's walls stand halfway along the first row's rooms.
  edit({0, 4}, {0, 8});
  for (int i = 0; i < kRooms; ++i) {
    const float x = 4.0f * static_cast<float>(i) + 2.0f;
    edit({x, 4}, {x, 8});
    edit({i == 0 ? 0.0f : x - 4.0f, 8}, {x, 8});
  }
  edit({right, 4}, {right, 8});
  edit({right - 2, 8}, {right, 8});
  ASSERT_GT(plan.room_count(), 2 * vault::PlanSaver::kChunk);
  // Across rooms of the first chunk, the middle and the end; a slanting
  // wall that splits a room early in the list as it cuts walls.
  edit({5, 0}, {5, 4});
  edit({141, 0}, {141, 4});
  edit({277, 4}, {277, 8});
  edit({2, 4}, {6, 8});
  ASSERT_EQ(plan.room_count(), 2u * kRooms + 5u);
  const std::size_t rebuilt = plan.step_counts().whole;
  undo_and_redo_through(states);
  EXPECT_EQ(plan.step_counts().whole, rebuilt);
  EXPECT_EQ(modeltest::plan_faults(plan), "");
}

// Painting a surface changes the materials on the node itself, which counts
// no change for it; the object is told. The edit is recorded, its snapshot
// is the plan as a whole save writes it, and undo and redo give each state
// back exactly.
TEST_F(UndoTest, PaintedSurfacesReachTheSnapshotAndUndoExactly) {
  draw_square();
  ASSERT_EQ(plan.room_count(), 1u);
  vault::HFurnishing* sofa = plan.create_furnishing(record(modeltest::kSofaId), {1, 1, 0}, 0, "");
  ASSERT_NE(sofa, nullptr);
  vault::HWall* wall = plan.walls().front().get();
  std::vector<std::string> states{saved_bytes(plan)};
  auto snapshot_is_saved_plan = [&] {
    UndoRedo::State last;
    if (!plan.undo_redo().last_state(last) || last.is_open()) return false;
    return last.after.plan->str() == saved_bytes(plan);
  };
  struct Paint {
    vault::HObject* object;
    MaterialList* list;
    const char* part;
  };
  const Paint paints[] = {
      {room(0), &room_node_of(room(0))->material_list, "floor"},
      {room(0), &room_node_of(room(0))->material_list, "ceiling"},
      {wall, &node_of(wall)->material_list, "left"},
      {wall, &node_of(wall)->material_list, "right"},
      {sofa, &node_of(sofa)->material_list, "seat"},
  };
  for (const Paint& paint : paints) {
    plan.begin_edit(paint.object);
    paint.list->emplace_back(paint.part, std::string("tile_checker_") + paint.part + ".png");
    paint.object->materials_changed();
    EXPECT_TRUE(plan.commit_or_cancel_edit()) << paint.part << ": the paint was not recorded";
    EXPECT_TRUE(snapshot_is_saved_plan()) << paint.part;
    // What a saved package is written from.
    vault::PlanBytes package;
    plan.save_bytes(package);
    EXPECT_EQ(package.str(), saved_bytes(plan)) << paint.part;
    EXPECT_NE(saved_bytes(plan), states.back()) << paint.part;
    states.push_back(saved_bytes(plan));
  }
  undo_and_redo_through(states);
  EXPECT_EQ(modeltest::plan_faults(plan), "");
}

// A seeded run of a few hundred edits, taps, undos and redos. Undoing all of
// it gives the empty plan back, redoing all of it the last recorded plan.
TEST_F(UndoTest, RandomEditsUndoAndRedoToTheEnds) {
  plan.set_undo_step_limit(1000);  // every edit of the run is kept
  const std::string empty = saved_bytes(plan);
  std::mt19937 random(20240611);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto grid = [&pick]() {
    return glm::vec2(2.0f * static_cast<float>(pick(5)), 2.0f * static_cast<float>(pick(5)));
  };

  for (int step = 0; step < 300; ++step) {
    switch (pick(10)) {
      case 0:
      case 1:
      case 2: {  // a wall, as the creation tool records it
        const glm::vec2 a = grid();
        glm::vec2 b = a;
        (pick(2) ? b.x : b.y) += 2.0f * static_cast<float>(1 + pick(2));
        plan.begin_edit(nullptr);
        draw(a, b);
        plan.commit_or_cancel_edit();
        break;
      }
      case 3: {  // a furnishing added
        plan.begin_edit_of_kind(UndoRedo::kFurnishings);
        const glm::vec2 at = grid() + glm::vec2(0.5f, 0.7f);
        auto* f = plan.create_furnishing(record(modeltest::kTableId), {at, 0}, 15.0f * pick(6), "");
        plan.commit_edit_with_ids({f->id()}, UndoRedo::kFurnishings);
        break;
      }
      case 4: {  // a furnishing moved or removed
        if (plan.furnishings().empty()) break;
        vault::HFurnishing* f =
            plan.furnishings()[static_cast<std::size_t>(
                                   pick(static_cast<int>(plan.furnishings().size())))]
                .get();
        plan.begin_edit(f);
        if (pick(2))
          f->set_position(f->position() + glm::vec3(0.3f, -0.2f, 0));
        else
          plan.remove_furnishing(f);
        plan.commit_edit();
        break;
      }
      case 5: {  // a door on some wall
        if (plan.walls().empty()) break;
        vault::HWall* wall =
            plan.walls()[static_cast<std::size_t>(pick(static_cast<int>(plan.walls().size())))]
                .get();
        plan.begin_edit_of_kind(UndoRedo::kFurnishings);
        vault::HOpening* door =
            plan.create_opening(record(modeltest::kDoorId), wall->midpoint(), wall, "", {1, 1, 1});
        if (door)
          plan.commit_edit_with_ids({door->id()}, UndoRedo::kFurnishings);
        else
          plan.cancel_edit();
        break;
      }
      case 6: {  // a room removed
        if (plan.rooms().empty()) break;
        vault::HRoom* r = room(static_cast<std::size_t>(pick(static_cast<int>(plan.room_count()))));
        plan.begin_edit(r);
        plan.remove_room(r, false, false);
        plan.commit_edit();
        break;
      }
      case 7:  // a tap that changes nothing, left open
        plan.begin_edit(pick(2) || plan.walls().empty() ? nullptr : plan.walls().front().get());
        break;
      case 8:
        undo();
        break;
      default:
        redo();
        break;
    }
    ASSERT_EQ(modeltest::plan_faults(plan, false), "") << "step " << step;
  }

  while (undo()) {
  }
  EXPECT_EQ(saved_bytes(plan), empty);
  UndoRedo::State last;
  ASSERT_TRUE(plan.undo_redo().last_state(last));
  while (redo()) {
  }
  EXPECT_EQ(saved_bytes(plan), last.after.plan->str());
}

// Only the last steps are kept, and the plan one edit ends with is held once
// for it and for the edit after it.
TEST_F(UndoTest, KeepsTheLastStepsAndHoldsEachPlanOnce) {
  plan.set_undo_step_limit(3);
  std::vector<std::size_t> sizes{saved_bytes(plan).size()};
  for (auto [a, b] : std::vector<std::pair<glm::vec2, glm::vec2>>{
           {{0, 0}, {4, 0}}, {{4, 0}, {4, 4}}, {{4, 4}, {0, 4}}, {{0, 4}, {0, 0}}}) {
    draw_recorded(a, b);
    sizes.push_back(saved_bytes(plan).size());
  }
  ASSERT_EQ(plan.undo_redo().size(), 3u);
  // The three kept edits go from one wall to the square: four plans, whose
  // walls are held once.
  EXPECT_EQ(plan.undo_redo().snapshot_bytes(), sizes[4]);

  EXPECT_TRUE(undo());
  EXPECT_TRUE(undo());
  EXPECT_FALSE(undo());
  EXPECT_EQ(plan.walls().size(), 1u);  // the first wall's edit is gone
  EXPECT_FALSE(undo());
  EXPECT_FALSE(undo_button->enabled);

  // Fewer steps kept with everything undone: the redo steps farthest away
  // go, the next one stays.
  plan.set_undo_step_limit(1);
  EXPECT_EQ(plan.undo_redo().size(), 1u);
  EXPECT_TRUE(redo_button->enabled);
  EXPECT_FALSE(redo());
  EXPECT_EQ(plan.walls().size(), 2u);
  EXPECT_FALSE(redo_button->enabled);
}
