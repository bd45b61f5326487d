/*
 * Drives the wall creation, wall motion, room motion and point motion tools through seeded random
 * gestures, plus the odd undo, on a block of six rooms. Each gesture snaps its positions through
 * snapper() the same way on every run, and writes a short description into a log stream. After
 * each gesture, the test asserts that the plan has no bookkeeping faults, that the spatial index
 * has nothing misplaced, that no edit is left open and that geometry_faults finds nothing. Every
 * failure message carries the log and the plan outline.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "Model/Tools/WallValidity.h"
#include "ToolsFixture.h"

using modeltest::plan_faults;
using modeltest::ToolsTest;

namespace {

// Seeded random gestures of all four tools, snapped as the operators snap
// them, with an occasional undo: the plan stays sound and no gesture leaves
// its undo edit open.
class ToolsRandomTest : public ToolsTest {
 protected:
  // Draws a whole number of half-metre steps from low, so results land on a 0.5 grid. For example,
  // -2..14 spans 32 steps, giving 33 values from -2 to 14.
  float coordinate(float low, float high) {
    return low + 0.5f * static_cast<float>(std::uniform_int_distribution<int>(
                            0, static_cast<int>((high - low) / 0.5f))(rng));
  }
  // Reaches 2 m past the 12 by 8 m block of starting rooms, so some gestures start or end outside
  // it.
  glm::vec2 position() { return {coordinate(-2, 14), coordinate(-2, 10)}; }
  glm::vec2 step() { return {coordinate(-1.5f, 1.5f), coordinate(-1.5f, 1.5f)}; }
  template <class T>
  T* pick(const std::vector<std::unique_ptr<T>>& all) {
    // An empty list would make all.size() - 1 wrap around, so callers get null and skip the
    // gesture.
    if (all.empty()) return nullptr;
    return all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(rng)].get();
  }
  void layers(int layer) {
    snapper().clear_active_layers();
    snapper().activate_layer(layer);
  }

  void draw(std::ostream& log) {
    const glm::vec2 a = position();
    glm::vec2 b = position();
    // Copying one coordinate of a into b makes every drawn wall horizontal or vertical.
    if (rng() % 2)
      b.x = a.x;
    else
      b.y = a.y;
    log << "draw " << a.x << "," << a.y << " -> " << b.x << "," << b.y;
    vault::WallCreation tool(plan);
    // The first point snaps with only layer 3 active; layer 0 joins before the middle and end
    // points.
    layers(3);
    tool.begin(snapper().snap_point(a));
    snapper().activate_layer(0);
    tool.change(snapper().snap_point((a + b) * 0.5f));
    tool.change(snapper().snap_point(b));
    tool.end();
  }

  void move_wall(std::ostream& log) {
    vault::HWall* wall = pick(plan.walls());
    if (!wall) return;
    log << "move wall " << wall->to_string();
    vault::WallMotion tool(plan);
    layers(3);
    tool.begin(wall);
    // touch adds up the raw steps, and noted is where the last accepted change left the pointer,
    // snap offset included. Each try therefore passes only the motion since then.
    glm::vec2 noted(0.0f), touch(0.0f);
    for (int i = 0; i < 3; ++i) {
      touch += step();
      glm::vec2 front, back;
      if (!tool.translated_ends(touch - noted, front, back)) continue;
      const glm::vec2 c = snapper().snap_wall(front, back);
      // Only one component of the snap offset, chosen by tool.axis(), shifts both ends.
      const glm::vec2 along = tool.axis() == 1 ? glm::vec2(c.x, 0) : glm::vec2(0, c.y);
      if (tool.change(front + along, back + along)) noted = touch + c;
    }
    // One gesture in four is cancelled instead of ended, so the cancel path also runs.
    if (rng() % 4 == 0)
      tool.cancel(*catalogue);
    else
      tool.end();
  }

  void move_room(std::ostream& log) {
    vault::HRoom* room = pick(plan.rooms());
    if (!room) return;
    log << "move room " << room->id();
    vault::RoomMotion tool(plan);
    layers(3);
    tool.begin(room);
    glm::vec2 noted(0.0f), touch(0.0f);
    for (int i = 0; i < 3; ++i) {
      touch += step();
      std::vector<glm::vec2> corners;
      tool.moved_points(touch - noted, corners);
      glm::vec2 c(0.0f);
      snapper().snap_room(corners, c);
      // Unlike move_wall, noted moves on every step, because change here reports no refusal.
      tool.change(touch - noted + c);
      noted = touch + c;
    }
    if (rng() % 4 == 0)
      tool.cancel(*catalogue);
    else
      tool.end();
  }

  void move_point(std::ostream& log) {
    vault::HWall* wall = pick(plan.walls());
    if (!wall) return;
    // set_wall must come before begin so the tool knows which of the point's walls was grabbed.
    vault::HPoint* point = rng() % 2 ? wall->front_point().get() : wall->back_point().get();
    log << "move point " << point->to_string();
    vault::PointMotion tool(plan);
    layers(3);
    tool.set_wall(wall);
    tool.begin(point);
    // Each step is snapped as an absolute position, starting from the point's current place.
    glm::vec2 touch = point->position();
    for (int i = 0; i < 3; ++i) {
      touch += step();
      tool.change(snapper().snap_point(touch));
    }
    if (rng() % 4 == 0)
      tool.cancel(*catalogue);
    else
      tool.end();
  }

  // The plan in short, for a failure's message.
  std::string outline() const {
    std::ostringstream out;
    for (const auto& w : plan.walls()) {
      out << w->id() << " (" << w->front_position().x << "," << w->front_position().y << ")-("
          << w->back_position().x << "," << w->back_position().y << ")";
      for (const vault::HRoom* r : w->rooms()) out << " " << r->id();
      out << "\n";
    }
    for (const auto& r : plan.rooms()) {
      out << r->id() << ":";
      for (const vault::HWall* w : r->wall_loop()) out << " " << w->id();
      out << "\n";
    }
    return out.str();
  }

  // What the bookkeeping does not show: walls whose interiors cross, walls
  // doubling each other, rooms of fewer than three walls, overlapping rooms.
  std::string geometry_faults() const {
    std::vector<vault::HWall*> all;
    for (const auto& w : plan.walls()) all.push_back(w.get());
    std::ostringstream out;
    for (vault::HWall* w : all)
      if (!vault::wall_crosses_none(*w, all)) out << w->id() << " crosses a wall\n";
    // Two walls that join the same two points are reported as doubles; each pair is checked once.
    for (std::size_t i = 0; i < all.size(); ++i)
      for (std::size_t j = i + 1; j < all.size(); ++j)
        if (all[i]->joins(all[j]->front_point().get(), all[j]->back_point().get()))
          out << all[i]->id() << " doubles " << all[j]->id() << "\n";
    for (const auto& r : plan.rooms())
      if (r->wall_loop().size() < 4) out << r->id() << " has fewer than three walls\n";
    for (std::size_t i = 0; i < plan.rooms().size(); ++i)
      for (std::size_t j = i + 1; j < plan.rooms().size(); ++j)
        if (vault::rooms_overlap(*plan.rooms()[i], *plan.rooms()[j]))
          out << plan.rooms()[i]->id() << " overlaps " << plan.rooms()[j]->id() << "\n";
    return out.str();
  }

  // A fixed seed replays the same gestures on every run, so a failure can be reproduced.
  std::mt19937 rng{20240611u};
};

}  // namespace

TEST_F(ToolsRandomTest, RandomGesturesKeepThePlanSoundAndLeaveNoEditOpen) {
  // Six 4 m rooms to start from.
  for (float y : {0.0f, 4.0f})
    for (float x : {0.0f, 4.0f, 8.0f}) {
      // Bottom walls are drawn only on the first row and left walls only in the first column, so
      // shared walls are drawn once: 3 + 2 + 6 + 6 = 17 walls.
      if (y == 0) draw_with_tool({x, y}, {x + 4, y});
      if (x == 0) draw_with_tool({x, y}, {x, y + 4});
      draw_with_tool({x + 4, y}, {x + 4, y + 4});
      draw_with_tool({x, y + 4}, {x + 4, y + 4});
    }
  ASSERT_EQ(plan.rooms().size(), 6u);
  ASSERT_EQ(plan_faults(plan), "");
  for (int gesture = 0; gesture < 160; ++gesture) {
    std::ostringstream log;
    log << "before:\n" << outline() << "gesture " << gesture << ": ";
    // Below six walls only draws happen. Otherwise the odds are 3/9 draw, 2/9 wall move, 1/9 room
    // move, 2/9 point move and 1/9 undo.
    const unsigned kind = plan.walls().size() < 6 ? 0u : rng() % 9;
    if (kind <= 2)
      draw(log);
    else if (kind <= 4)
      move_wall(log);
    else if (kind <= 5)
      move_room(log);
    else if (kind <= 7)
      move_point(log);
    else {
      log << "undo";
      undo();
    }
    // Restores the snapper's layers, which the gestures changed, before the next gesture.
    snapper().reset_active_layers();
    ASSERT_EQ(plan_faults(plan), "") << log.str() << "\nafter:\n" << outline();
    ASSERT_EQ(world.space().misplaced(), 0u) << log.str();  // the snapper's index
    ASSERT_FALSE(plan.edit_is_open()) << log.str();
    ASSERT_EQ(geometry_faults(), "") << log.str() << "\nafter:\n" << outline();
  }
  EXPECT_GT(plan.walls().size(), 0u);
}
