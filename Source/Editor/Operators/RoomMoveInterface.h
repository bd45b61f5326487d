#pragma once
// Drags the selected room with its walls and furnishings. Each step moves the
// room by the finger's movement since the last step, snapped onto the plan's
// other points and walls.
#include <glm/vec2.hpp>
#include <memory>

#include "Editor/Operators/UserOperator.h"

class Vault;
namespace vault {
class RoomMotion;
}

class RoomMoveInterface final : public UserOperator {
 public:
  explicit RoomMoveInterface(Vault& vault);
  ~RoomMoveInterface() override;

  bool accepts(const vistra::scene::SelectionPick& hit, Selection* selected) override;
  vault::RoomMotion& tool() const { return *m_tool; }
  const glm::vec2& last_point() const { return m_last_point; }

 protected:
  void finish() override;
  void on_begin(const glm::vec3& point, Selection* object) override;
  bool on_change(const glm::vec3& point) override;
  void on_end() override;
  void on_cancel() override;

 private:
  std::unique_ptr<vault::RoomMotion> m_tool;
  glm::vec2 m_last_point{0.0f};
};
