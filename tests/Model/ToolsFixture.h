#pragma once
// A plan engine with its catalogue, the process-wide snapper pointed at the
// test's magnet scene, settings in a temp folder (the tools write the plan
// history there), and gestures made the way the touch operators make them.
#include <algorithm>
#include <string>
#include <vector>

#include "Model/History/PlanHistory.h"
#include "Model/Snapping/MagnetSnapper.h"
#include "Model/Tools/PointMotion.h"
#include "Model/Tools/RoomMotion.h"
#include "Model/Tools/WallCreation.h"
#include "Model/Tools/WallMotion.h"
#include "PersistenceFixture.h"
#include "support/TempSettings.h"

namespace modeltest {

class ToolsTest : public PersistenceTest {
 protected:
  ToolsTest() { snapper().set_magnet_scene(&world.magnets); }
  ~ToolsTest() override {
    snapper().set_magnet_scene(nullptr);
    snapper().set_wall_magnet_enabled(true);
    snapper().set_furnishing_magnet_enabled(true);
  }

  static MagnetSnapper& snapper() { return MagnetSnapper::instance(); }

  // begin(a), change(b), end() with the wall creation tool.
  bool draw_with_tool(glm::vec2 a, glm::vec2 b) {
    vault::WallCreation tool(plan);
    tool.begin(a);
    tool.change(b);
    return tool.end();
  }

  // The 4 x 4 m square drawn wall by wall with the tool.
  void draw_square_with_tool() {
    draw_with_tool({0, 0}, {4, 0});
    draw_with_tool({4, 0}, {4, 4});
    draw_with_tool({4, 4}, {0, 4});
    draw_with_tool({0, 4}, {0, 0});
  }

  // A wall drag as the operator makes it: each step moves the wall by the
  // finger's movement since the last accepted step. The result of end.
  bool drag_wall(vault::WallMotion& tool, vault::HWall* wall, const std::vector<glm::vec2>& touches,
                 bool cancel = false) {
    glm::vec2 noted(0.0f);
    tool.begin(wall);
    for (const glm::vec2& touch : touches) {
      glm::vec2 front, back;
      if (!tool.translated_ends(touch - noted, front, back)) continue;
      if (tool.change(front, back)) noted = touch;
    }
    return cancel ? tool.cancel(*catalogue) : tool.end();
  }

  bool undo() { return plan.undo(*catalogue); }
  bool redo() { return plan.redo(*catalogue); }
  std::size_t undo_states() const { return plan.undo_redo().size(); }

  const PlanHistory::Event& last_event() const { return PlanHistory::instance().events().back(); }
  std::vector<std::string> last_states(std::size_t n) const {
    const auto& events = PlanHistory::instance().events();
    std::vector<std::string> states;
    for (std::size_t i = events.size() > n ? events.size() - n : 0; i < events.size(); ++i)
      states.push_back(events[i].tool + ":" + events[i].state);
    return states;
  }

  vault::HPoint* point_at(glm::vec2 p) const { return plan.point_at(p); }

  testsupport::TempSettings settings;
};

}  // namespace modeltest
