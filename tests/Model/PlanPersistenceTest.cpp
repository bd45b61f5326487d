/*
 * Tests that a plan survives being saved to the protocol message form and loaded back. The helpers
 * build raw messages wall by wall and room by room, so loading meets data that drawing never
 * makes. The PlanRoundTrip fixture instead draws a plan through the model and compares the saved
 * bytes before and after a reload. The tests check that loading keeps ids, references and
 * catalogue ids it cannot resolve, falls back to default heights, skips duplicates and bad
 * references with a log line, cuts walls that end inside earlier ones, refuses impossible numbers
 * and survives mangled bytes. Log checks read the shared Journal, so a test that checks it per
 * case clears it in between.
 */
#include <gtest/gtest.h>

#include <random>

#include "Model/Plan/LandSurveyor.h"
#include "PersistenceFixture.h"
#include "Platform/services/Journal.h"
#include "Serialization/Codec.h"

using modeltest::PersistenceTest;
using modeltest::saved_bytes;
using vault::HWall;

namespace {

// Appends a visible wall 0.25 wide with both end points and their ids, but no height, so on load
// it takes the plan default (MissingHeightsTakeTheDefaults relies on this). It returns the message
// wall so callers can set width, height or materials.
protocol::HWall* add_wall(protocol::Plan& plan, int id, glm::vec2 a, glm::vec2 b,
                          const std::string& pa, const std::string& pb) {
  protocol::HWall* wall = plan.add_hwalls();
  wall->set_id(id);
  wall->mutable_front_hpoint()->set_id(pa);
  wall->mutable_front_hpoint()->mutable_point()->set_x(a.x);
  wall->mutable_front_hpoint()->mutable_point()->set_y(a.y);
  wall->mutable_back_hpoint()->set_id(pb);
  wall->mutable_back_hpoint()->mutable_point()->set_x(b.x);
  wall->mutable_back_hpoint()->mutable_point()->set_y(b.y);
  wall->set_is_visible(true);
  wall->set_width(0.25f);
  return wall;
}

// connected_hwalls holds indices into the message's hwalls list, not saved wall ids. A closed loop
// repeats its first index at the end, as in {0, 1, 2, 3, 0}.
void add_room(protocol::Plan& plan, int id, const std::string& name, std::vector<int> walls) {
  protocol::HRoom* room = plan.add_hrooms();
  room->set_id(id);
  room->set_name(name);
  for (int w : walls) room->add_connected_hwalls(w);
}

// Matches a substring anywhere in any line the shared Journal holds. Lines stay until
// Journal::clear(), so a match may come from an earlier load in the same test.
bool log_holds(const std::string& text) {
  for (const std::string& line : platform::services::Journal::shared().logLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

class PlanRoundTrip : public PersistenceTest {
 protected:
  // Two rooms side by side (a divider at x = 4), a thick wall, a hidden wall,
  // materials, furnishings (one whose record the catalogue lacks) and a door.
  void build() {
    // The divider from (4, 0) to (4, 4) ends inside the top and bottom walls and splits both at x
    // = 4, which gives two rooms and walls such as (8, 4)-(4, 4).
    draw({0, 0}, {8, 0});
    draw({8, 0}, {8, 4});
    draw({8, 4}, {0, 4});
    draw({0, 4}, {0, 0});
    draw({4, 0}, {4, 4});
    ASSERT_EQ(plan.room_count(), 2u);
    HWall* top_right = wall_between({8, 4}, {4, 4});
    ASSERT_NE(top_right, nullptr);
    // 0.4 differs from the 0.25 default, so a width that is lost on save or load changes the
    // bytes.
    top_right->set_width(0.4f);
    // Hidden wall; the result of wall_between is used without a check, so the drawing above must
    // produce this exact wall.
    wall_between({8, 0}, {8, 4})->set_visible(false);
    wall_between({0, 0}, {4, 0})->set_materials({{"brick", "brick.pvr"}, {"paint", ""}});
    room(0)->set_materials({{"oak", "oak.pvr"}});
    room(1)->set_name("Kitchen");
    // The default 2.7 differs from the 2.5 that loading falls back to; the left wall's 3.1 differs
    // from both, so a mixed-up height shows.
    plan.set_default_wall_height(2.7f);
    wall_between({0, 4}, {0, 0})->set_height(3.1f);

    // The sofa sets scale, reversal and material so that each furnishing field is written and must
    // read back the same.
    vault::HFurnishing* sofa =
        plan.create_furnishing(record(modeltest::kSofaId), {2, 2, 0}, 30, "");
    sofa->set_scale({1.5f, 1, 1});
    sofa->set_reversed(true);
    sofa->set_material({{"fabric", "fabric.pvr"}});
    // A null record with catalogue id 4242 stands for furnishing data the catalogue cannot
    // resolve; SavedFormKeepsIds... expects 4242 to survive saving and loading.
    plan.create_furnishing(nullptr, {6, 1, 0.5f}, 90, "")->set_catalogue_id(4242);
    ASSERT_NE(plan.create_opening(record(modeltest::kDoorId), {2, 0}, wall_between({0, 0}, {4, 0}),
                                  "", {1, 1, 1}),
              nullptr);
    // The window sits on the thick top-right wall and flips its orientation, so the opening's wall
    // reference and orientation are both saved.
    auto* window = plan.create_opening(record(modeltest::kWindowId), {6, 4},
                                       wall_between({8, 4}, {4, 4}), "", {1, 1, 1});
    ASSERT_NE(window, nullptr);
    window->set_orientation(true);
  }
};

TEST_F(PlanRoundTrip, SaveLoadSaveGivesTheSameBytes) {
  build();
  // The bytes of the first save are the reference; every later save must equal them exactly, so
  // load must read every field save writes and rebuild the same order.
  const std::string first = saved_bytes(plan);

  vault::LandSurveyor other;
  protocol::Plan message;
  // ParsePartialFromString accepts a message even when required fields are missing.
  ASSERT_TRUE(message.ParsePartialFromString(first));
  other.load(message, *catalogue);
  EXPECT_EQ(saved_bytes(other), first);
  // An empty string from plan_faults means the loaded graph's bookkeeping holds.
  EXPECT_EQ(modeltest::plan_faults(other), "");
  EXPECT_EQ(other.room_count(), 2u);
  EXPECT_EQ(other.openings().size(), 2u);

  // Loading over a plan clears it first; the same engine gives the same again.
  plan.load(message, *catalogue);
  // Loading into the already built plan must give the same bytes as loading into a fresh one, so
  // load may leave nothing of the old plan behind.
  EXPECT_EQ(saved_bytes(plan), first);
}

TEST_F(PlanRoundTrip, SavedFormKeepsIdsReferencesAndWhatTheCatalogueLacks) {
  build();
  protocol::Plan message;
  // The stale point checks that save replaces what the message held: hpoints_size is expected to
  // be 0 afterwards.
  message.add_hpoints()->set_id("stale");
  plan.save(message);
  EXPECT_EQ(message.version(), 2);
  EXPECT_FLOAT_EQ(message.default_hwall_height(), 2.7f);
  EXPECT_EQ(message.hpoints_size(), 0);
  // Walls are saved in the order of plan.walls(), with each saved id equal to the wall's
  // numeric_id and a height always written.
  ASSERT_EQ(message.hwalls_size(), static_cast<int>(plan.walls().size()));
  for (int i = 0; i < message.hwalls_size(); ++i) {
    const auto& saved = message.hwalls(i);
    const HWall& wall = *plan.walls()[static_cast<std::size_t>(i)];
    EXPECT_EQ(saved.id(), wall.numeric_id());
    EXPECT_EQ(saved.front_hpoint().id(), wall.front_point()->id());
    EXPECT_TRUE(saved.has_height());
    EXPECT_EQ(saved.connected_hrooms_size(), 0);
  }
  // Each saved room loop has at least four entries and repeats its first wall index at the end,
  // like {0, 1, 2, 3, 0}.
  for (const auto& room : message.hrooms()) {
    ASSERT_GE(room.connected_hwalls_size(), 4);
    EXPECT_EQ(room.connected_hwalls(0), room.connected_hwalls(room.connected_hwalls_size() - 1));
  }
  ASSERT_EQ(message.hfurnishings_size(), 2);
  // For furnishings, id holds the catalogue id and name holds the plan's own furnishing id string.
  EXPECT_EQ(message.hfurnishings(1).id(), 4242);
  EXPECT_EQ(message.hfurnishings(1).name(), plan.furnishings()[1]->id());

  // The record stays missing on load; its id is written back all the same.
  vault::LandSurveyor other;
  other.load(message, *catalogue);
  ASSERT_EQ(other.furnishings().size(), 2u);
  // The record is still null after loading, yet catalogue_id keeps 4242, so a second save writes
  // the same id again.
  EXPECT_EQ(other.furnishings()[1]->record(), nullptr);
  EXPECT_EQ(other.furnishings()[1]->catalogue_id(), 4242u);
}

TEST_F(PersistenceTest, MissingHeightsTakeTheDefaults) {
  protocol::Plan message;
  add_wall(message, 0, {0, 0}, {4, 0}, "POINT_0", "POINT_1");
  // Only the second wall has a height; the first must take the default.
  add_wall(message, 1, {4, 0}, {4, 4}, "POINT_1", "POINT_2")->set_height(3.2f);
  plan.load(message, *catalogue);
  ASSERT_EQ(plan.walls().size(), 2u);
  // The message sets no default, so the plan uses 2.5.
  EXPECT_FLOAT_EQ(plan.default_wall_height(), 2.5f);
  EXPECT_FLOAT_EQ(plan.walls()[0]->height(), 2.5f);
  EXPECT_FLOAT_EQ(plan.walls()[1]->height(), 3.2f);

  // Reloading the same message with a default of 2.9 moves the heightless wall to 2.9, while the
  // wall with a saved height keeps 3.2.
  message.set_default_hwall_height(2.9f);
  plan.load(message, *catalogue);
  EXPECT_FLOAT_EQ(plan.walls()[0]->height(), 2.9f);
  EXPECT_FLOAT_EQ(plan.walls()[1]->height(), 3.2f);
}

TEST_F(PersistenceTest, DuplicatesAndBadReferencesAreSkipped) {
  protocol::Plan message;
  add_wall(message, 0, {0, 0}, {4, 0}, "POINT_0", "POINT_1");
  add_wall(message, 1, {4, 0}, {4, 4}, "POINT_1", "POINT_2");
  add_wall(message, 2, {4, 4}, {0, 4}, "POINT_2", "POINT_3");
  add_wall(message, 3, {0, 4}, {0, 0}, "POINT_3", "POINT_0");
  // Same ends as wall 0 in reverse order, so it is a duplicate and is not added; four walls
  // remain.
  add_wall(message, 4, {4, 0}, {0, 0}, "POINT_1", "POINT_0");  // the first again
  // Index 4 is the duplicate; the room is kept because that index maps to wall 0.
  add_room(message, 7, "Refers to the duplicate", {4, 1, 2, 3, 4});
  // Index 9 with only five saved walls is out of range; this room is dropped with the first log
  // line checked below.
  add_room(message, 8, "Out of range", {0, 1, 2, 9, 0});
  // Same walls as room 7, so it is dropped with the "repeats the walls" log line.
  add_room(message, 9, "The same walls again", {0, 1, 2, 3, 0});
  // Two identical tables at the same place; only one is kept.
  for (int i = 0; i < 2; ++i) {
    auto* table = message.add_hfurnishings();
    table->set_id(modeltest::kTableId);
    table->mutable_position()->set_x(1);
    table->mutable_position()->set_y(1);
    table->mutable_position()->set_z(0);
  }
  auto* door = message.add_hopenings();
  door->set_id(modeltest::kDoorId);
  // A wall reference of -1 matches no wall, so the door is dropped.
  door->set_on_wall_id(-1);
  door->mutable_position()->set_x(2);

  plan.load(message, *catalogue);
  EXPECT_EQ(plan.walls().size(), 4u);
  EXPECT_EQ(modeltest::plan_faults(plan), "");
  // The duplicate stands for the wall it repeats; a second room on the same
  // walls is one room too many.
  ASSERT_EQ(plan.room_count(), 1u);
  EXPECT_EQ(room(0)->name(), "Refers to the duplicate");
  // The room's id string is built from its saved numeric id 7.
  EXPECT_EQ(room(0)->id(), "ROOM_7");
  EXPECT_EQ(plan.furnishings().size(), 1u);
  EXPECT_TRUE(plan.openings().empty());
  EXPECT_TRUE(
      log_holds("[ERROR] {load_hrooms} hwall_ref_vec.size() = 5 but hwall_idx_ref return 9"));
  EXPECT_TRUE(log_holds("[ERROR] {load_hrooms} room 9 repeats the walls of another room"));
  // wall_references has one entry per saved wall (five here, duplicate included); entry 4 maps the
  // duplicate onto wall 0.
  ASSERT_EQ(plan.loader().wall_references().size(), 5u);
  EXPECT_EQ(plan.loader().wall_references()[4], std::vector<HWall*>{plan.walls()[0].get()});
}

// A saved wall cut as it goes in, by the end of an earlier one: every piece
// keeps what was saved with it and the room that walks it keeps its loop.
TEST_F(PersistenceTest, SavedWallCutAsItGoesInKeepsItsDataAndItsRoom) {
  protocol::Plan message;
  // Wall 20 comes first. Wall 21 runs from (0, 0) to (4, 0) through its end at (2, 0), so loading
  // wall 21 cuts it into two pieces: 5 saved walls become 6.
  add_wall(message, 20, {2, 0}, {2, -1}, "POINT_20", "POINT_21");
  auto* cut = add_wall(message, 21, {0, 0}, {4, 0}, "POINT_22", "POINT_23");
  cut->set_width(0.3f);
  cut->set_height(3.0f);
  cut->add_hmaterials()->set_id("brick");
  add_wall(message, 22, {4, 0}, {4, 4}, "POINT_23", "POINT_24");
  add_wall(message, 23, {4, 4}, {0, 4}, "POINT_24", "POINT_25");
  add_wall(message, 24, {0, 4}, {0, 0}, "POINT_25", "POINT_22");
  // Index 1 is the cut wall; the room's loop must take both pieces, which makes it six walls long.
  add_room(message, 5, "Kept", {1, 2, 3, 4, 1});

  plan.load(message, *catalogue);
  EXPECT_EQ(modeltest::plan_faults(plan), "");
  EXPECT_EQ(plan.walls().size(), 6u);
  ASSERT_EQ(plan.room_count(), 1u);
  EXPECT_EQ(room(0)->name(), "Kept");
  EXPECT_EQ(room(0)->wall_loop().size(), 6u);
  for (const HWall* piece : {wall_between({0, 0}, {2, 0}), wall_between({2, 0}, {4, 0})}) {
    ASSERT_NE(piece, nullptr);
    EXPECT_FLOAT_EQ(piece->width(), 0.3f);
    EXPECT_FLOAT_EQ(piece->height(), 3.0f);
    EXPECT_EQ(piece->materials().size(), 1u);
  }
  // The saved ends keep their ids; the point where it was cut keeps its own.
  EXPECT_EQ(plan.point_at({0, 0})->id(), "POINT_22");
  EXPECT_EQ(plan.point_at({4, 0})->id(), "POINT_23");
  // The cut point keeps the id of wall 20's end, which was saved at (2, 0) before the cut.
  EXPECT_EQ(plan.point_at({2, 0})->id(), "POINT_20");

  // Written again, the plan loads the same.
  vault::LandSurveyor again;
  protocol::Plan resaved;
  plan.save(resaved);
  again.load(resaved, *catalogue);
  EXPECT_EQ(again.walls().size(), 6u);
  EXPECT_EQ(again.room_count(), 1u);
  // A plan saved after the cut has no wall left to cut, yet it must load to the same walls, room
  // and bytes.
  EXPECT_EQ(saved_bytes(again), saved_bytes(plan));
}

// A later saved wall whose end lies inside an earlier one cuts it during the
// load: the room and the opening that refer to the earlier wall take its
// pieces instead of the wall that no longer exists.
TEST_F(PersistenceTest, WallCutByALaterSavedWallHandsOverToItsPieces) {
  protocol::Plan message;
  // The bottom wall is saved first, with width 0.3 and a material that its pieces must inherit.
  auto* bottom = add_wall(message, 10, {0, 0}, {4, 0}, "POINT_0", "POINT_1");
  bottom->set_width(0.3f);
  auto* material = bottom->add_hmaterials();
  material->set_id("brick");
  add_wall(message, 11, {4, 0}, {4, 4}, "POINT_1", "POINT_2");
  add_wall(message, 12, {4, 4}, {0, 4}, "POINT_2", "POINT_3");
  add_wall(message, 13, {0, 4}, {0, 0}, "POINT_3", "POINT_0");
  add_wall(message, 14, {2, 0}, {2, -2}, "POINT_4", "POINT_5");  // cuts the bottom
  add_wall(message, 15, {1, 4}, {3, 4}, "POINT_6", "POINT_7");   // lies inside the top
  add_room(message, 3, "Cut", {0, 1, 2, 3, 0});
  // Indices 1, 2, 5 do not close a loop of their own; only the room "Cut" is expected to survive.
  add_room(message, 4, "Inside", {1, 2, 5});
  for (float x : {3.0f, 0.8f}) {
    auto* door = message.add_hopenings();
    door->set_id(modeltest::kDoorId);
    // The door at x = 3 is saved on wall 0 (bottom) and the one at x = 0.8 on wall 2 (top), and
    // both must follow the pieces.
    door->set_on_wall_id(x > 2 ? 0 : 2);
    door->mutable_position()->set_x(x);
    door->mutable_position()->set_y(x > 2 ? 0 : 4);
    door->mutable_position()->set_z(0);
    door->mutable_scale()->set_x(1);
    door->mutable_scale()->set_y(1);
    door->mutable_scale()->set_z(1);
  }

  plan.load(message, *catalogue);
  EXPECT_EQ(modeltest::plan_faults(plan), "");
  ASSERT_EQ(plan.room_count(), 1u);
  EXPECT_EQ(room(0)->name(), "Cut");
  // Inside the faces: 0.125 off the thin walls, 0.15 off the thick bottom.
  EXPECT_NEAR(room(0)->area(), 3.75f * 3.725f, 1e-3f);
  HWall* left_piece = wall_between({0, 0}, {2, 0});
  HWall* right_piece = wall_between({2, 0}, {4, 0});
  ASSERT_NE(left_piece, nullptr);
  ASSERT_NE(right_piece, nullptr);
  const auto& loop = room(0)->wall_loop();
  EXPECT_NE(std::find(loop.begin(), loop.end(), left_piece), loop.end());
  EXPECT_NE(std::find(loop.begin(), loop.end(), right_piece), loop.end());
  // The pieces keep the saved wall's width and materials.
  EXPECT_FLOAT_EQ(right_piece->width(), 0.3f);
  EXPECT_EQ(right_piece->materials().size(), 1u);

  ASSERT_EQ(plan.openings().size(), 2u);
  // The door at y = 0 lands on the right piece (x 2..4, since x = 3); the one at x = 0.8 lands on
  // the top piece from 0 to 1.
  for (const vault::HOpening* door : plan.openings())
    EXPECT_EQ(door->wall(),
              door->plan_position().y < 2 ? right_piece : wall_between({0, 4}, {1, 4}));
  // The wall that lay inside another one stands for the stretch it covers.
  EXPECT_EQ(plan.loader().wall_references()[5],
            std::vector<HWall*>{wall_between({1, 4}, {3, 4})});
  // Entry 0, the bottom wall, maps to both of its pieces.
  EXPECT_EQ(plan.loader().wall_references()[0].size(), 2u);
}

// Numbers no dwelling has are refused with a line in the log; walls far out
// but in range load, and a plan written again loads the same every time.
TEST_F(PersistenceTest, OutOfRangeNumbersAreRefusedAndFarPlansStayTheSame) {
  // Each case saves a single wall; refused says whether loading must drop it with a log line.
  struct Damage {
    const char* name;
    glm::vec2 a, b;
    float width;
    bool refused;
  };
  const Damage cases[] = {
      {"ten thousand kilometres", {1e7f, 0}, {1e7f, 4}, 0.25f, true},
      {"largest floats", {0, 3e38f}, {4, 3e38f}, 0.25f, true},
      {"negative width", {0, 0}, {4, 0}, -1.0f, true},
      {"a hundred and one metres wide", {0, 0}, {4, 0}, 101.0f, true},
      {"at the edge", {-9999, 9999}, {-9990, 9999}, 100.0f, false},
  };
  for (const Damage& c : cases) {
    protocol::Plan message;
    add_wall(message, 40, c.a, c.b, "POINT_40", "POINT_41")->set_width(c.width);
    plan.load(message, *catalogue);
    EXPECT_EQ(plan.walls().size(), c.refused ? 0u : 1u) << c.name;
    EXPECT_EQ(log_holds("[ERROR] {load_hwalls} saved hwall 40 (index 0) lies out of range"),
              c.refused)
        << c.name;
    // Clearing the journal keeps this case's log line from matching in the next case.
    platform::services::Journal::shared().clear();
  }

  protocol::Plan message;
  // A height of 1e9 and a default of -2 are both out of range; the wall ends at 2.5 with a log
  // line about its height.
  add_wall(message, 0, {0, 0}, {4, 0}, "POINT_0", "POINT_1")->set_height(1e9f);
  message.set_default_hwall_height(-2.0f);
  plan.load(message, *catalogue);
  ASSERT_EQ(plan.walls().size(), 1u);
  EXPECT_FLOAT_EQ(plan.walls()[0]->height(), 2.5f);
  EXPECT_TRUE(log_holds("[ERROR] {load_hwalls} saved hwall 0 has a height out of range"));

  // Far from the origin: a room, a wall ending inside another, and walls
  // drawn twice. Each save and load gives the same plan.
  // The tolerances are relative: out here points within a metre are one.
  const glm::vec2 o(9980.5f, -9980.25f);
  draw(o, o + glm::vec2(12, 0));
  draw(o + glm::vec2(12, 0), o + glm::vec2(12, 9));
  draw(o + glm::vec2(12, 9), o + glm::vec2(0, 9));
  draw(o + glm::vec2(0, 9), o);
  draw(o + glm::vec2(6, 0), o + glm::vec2(6, -6));
  draw(o + glm::vec2(3, 9), o + glm::vec2(9, 9));
  ASSERT_EQ(plan.room_count(), 1u);
  std::string bytes = saved_bytes(plan);
  const std::size_t walls = plan.walls().size();
  for (int round = 0; round < 3; ++round) {
    protocol::Plan cycled;
    ASSERT_TRUE(cycled.ParsePartialFromString(bytes));
    // Every wall twice over, as a damaged file might hold them.
    const int count = cycled.hwalls_size();
    for (int i = 0; i < count; ++i) *cycled.add_hwalls() = cycled.hwalls(i);
    plan.load(cycled, *catalogue);
    // The copies must all fold back onto existing walls; three rounds check that nothing drifts
    // from one save to the next.
    EXPECT_EQ(plan.walls().size(), walls) << "round " << round;
    EXPECT_EQ(plan.room_count(), 1u);
    EXPECT_EQ(modeltest::plan_faults(plan), "");
    bytes = saved_bytes(plan);
  }
}

// A row of rooms drawn out past ten kilometres, far from the origin, comes
// back whole: every wall, room, door and piece of furniture.
TEST_F(PersistenceTest, APlanReachingFarFromTheOriginLoadsWhole) {
  // Ten 4 m rooms side by side span x0 to x0 + 40; the sofa at x0 + 34 is in the ninth and the
  // door is on the last divider.
  const float x0 = 9980.0f, y0 = 4.0f;
  draw({x0, y0}, {x0, y0 + 4});
  for (int i = 0; i < 10; ++i) {
    const float x = x0 + 4.0f * static_cast<float>(i);
    draw({x, y0}, {x + 4, y0});
    draw({x, y0 + 4}, {x + 4, y0 + 4});
    draw({x + 4, y0}, {x + 4, y0 + 4});
  }
  // Past the ten kilometres, on either side.
  const glm::vec2 far(-15000.0f, 12000.0f);
  // A lone wall at (-15000, 12000) is past ten kilometres from the origin, yet it must load.
  draw(far, far + glm::vec2(4, 0));
  plan.create_furnishing(record(modeltest::kSofaId), {x0 + 34, y0 + 2, 0}, 0, "");
  plan.create_opening(record(modeltest::kDoorId), {x0 + 40, y0 + 2},
                      wall_between({x0 + 40, y0}, {x0 + 40, y0 + 4}), "", {1, 1, 1});
  ASSERT_EQ(plan.room_count(), 10u);
  ASSERT_NE(wall_between(far, far + glm::vec2(4, 0)), nullptr);
  const std::size_t walls = plan.walls().size();
  const std::string bytes = saved_bytes(plan);

  protocol::Plan message;
  ASSERT_TRUE(message.ParsePartialFromString(bytes));
  plan.load(message, *catalogue);
  EXPECT_EQ(plan.walls().size(), walls);
  EXPECT_NE(wall_between(far, far + glm::vec2(4, 0)), nullptr);
  EXPECT_EQ(plan.room_count(), 10u);
  EXPECT_EQ(plan.furnishings().size(), 1u);
  EXPECT_EQ(plan.openings().size(), 1u);
  EXPECT_EQ(modeltest::plan_faults(plan), "");
  // Identical bytes after the reload show that no far coordinate was rounded.
  EXPECT_EQ(saved_bytes(plan), bytes);
}

// Damaged plan files: random bytes, every truncation of a good plan, fields
// missing and impossible numbers. Nothing may crash or leave a broken graph.
TEST_F(PersistenceTest, MangledPlanDataLoadsWithoutHarm) {
  draw({0, 0}, {4, 0});
  draw({4, 0}, {4, 4});
  draw({4, 4}, {0, 4});
  draw({0, 4}, {0, 0});
  // The divider at x = 2 splits the square into two rooms, so room indices 0 and 1 exist for the
  // damages below.
  draw({2, 0}, {2, 4});
  plan.create_furnishing(record(modeltest::kSofaId), {1, 1, 0}, 0, "");
  plan.create_opening(record(modeltest::kDoorId), {3, 4}, wall_between({4, 4}, {2, 4}), "",
                      {1, 1, 1});
  protocol::Plan good;
  plan.save(good);
  // id, name and description are set so that they too can be hit by random byte flips.
  good.set_id(1);
  good.set_name("n");
  good.set_description("d");
  const std::string bytes = good.SerializeAsString();

  auto try_load = [this](const std::string& data) {
    protocol::Plan message;
    // serialization::parse keeps whatever it read before the damage, so partial plans reach load.
    serialization::parse(message, data);  // keeps what it read
    vault::LandSurveyor other;
    other.load(message, *catalogue);
    // Saving the loaded plan also runs the save path over damaged data; the result is discarded.
    saved_bytes(other);
    return modeltest::plan_faults(other, false);
  };

  // The fixed seed makes every failing round repeatable.
  std::mt19937 random(1234);
  for (int round = 0; round < 200; ++round) {
    // Noise of 0 to 299 random bytes, including the empty string.
    std::string noise(random() % 300, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    EXPECT_EQ(try_load(noise), "") << "random round " << round;
    std::string flipped = bytes;
    // Four random bytes of the good plan are overwritten.
    for (int k = 0; k < 4; ++k) flipped[random() % flipped.size()] = static_cast<char>(random());
    EXPECT_EQ(try_load(flipped), "") << "flipped round " << round;
  }
  // Truncations are taken every 7 bytes, starting at the empty string.
  for (std::size_t n = 0; n < bytes.size(); n += 7)
    EXPECT_EQ(try_load(bytes.substr(0, n)), "") << "truncated at " << n;

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each damage edits a copy of the good message, indexing its walls, rooms, furnishings and
  // openings directly.
  const std::vector<std::pair<const char*, std::function<void(protocol::Plan&)>>> damages = {
      {"no wall ends",
       [](protocol::Plan& p) {
         p.mutable_hwalls(0)->clear_front_hpoint();
         p.mutable_hwalls(1)->clear_back_hpoint();
       }},
      {"no positions or scales",
       [](protocol::Plan& p) {
         p.mutable_hfurnishings(0)->clear_position();
         p.mutable_hfurnishings(0)->clear_scale();
         p.mutable_hopenings(0)->clear_position();
         p.mutable_hopenings(0)->clear_scale();
       }},
      {"nan coordinates",
       [nan](protocol::Plan& p) {
         p.mutable_hwalls(2)->mutable_front_hpoint()->mutable_point()->set_x(nan);
         p.mutable_hfurnishings(0)->mutable_position()->set_y(nan);
         p.mutable_hfurnishings(0)->set_angle(nan);
         p.mutable_hopenings(0)->mutable_scale()->set_x(nan);
       }},
      {"infinite and huge numbers",
       [inf](protocol::Plan& p) {
         p.mutable_hwalls(0)->mutable_back_hpoint()->mutable_point()->set_y(inf);
         p.mutable_hwalls(1)->mutable_back_hpoint()->mutable_point()->set_x(3e38f);
         p.mutable_hwalls(3)->set_width(inf);
         p.mutable_hwalls(4)->set_height(-inf);
         p.set_default_hwall_height(inf);
       }},
      {"zero and negative widths",
       [](protocol::Plan& p) {
         p.mutable_hwalls(0)->set_width(0);
         p.mutable_hwalls(1)->set_width(-3);
       }},
      {"references out of range",
       [](protocol::Plan& p) {
         p.mutable_hrooms(0)->set_connected_hwalls(1, 1 << 30);
         p.mutable_hrooms(1)->set_connected_hwalls(0, -5);
         p.mutable_hopenings(0)->set_on_wall_id(99);
       }},
      {"bad identifiers",
       [](protocol::Plan& p) {
         p.mutable_hwalls(0)->set_id(-7);
         p.mutable_hwalls(1)->set_id(2147483647);
         p.mutable_hwalls(2)->mutable_front_hpoint()->set_id("ROOM_1");
         p.mutable_hwalls(3)->mutable_back_hpoint()->set_id("POINT_x");
         p.mutable_hrooms(0)->set_id(-1);
         p.mutable_hfurnishings(0)->set_name("OPENING_0");
         p.mutable_hfurnishings(0)->set_id(-3);
         p.mutable_hopenings(0)->set_name("FURNISHING_99999999999999999999");
       }},
  };
  for (const auto& [name, damage] : damages) {
    protocol::Plan damaged = good;
    damage(damaged);
    // SerializePartialAsString still writes messages whose required fields were cleared.
    EXPECT_EQ(try_load(damaged.SerializePartialAsString()), "") << name;
  }
}
