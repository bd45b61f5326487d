#pragma once
// Drags the selected wall across its own direction (by its body or its arrow
// handle): each step moves the wall's ends by the finger's movement since the
// last accepted step, snapped along the drag axis.
#include <glm/vec2.hpp>
#include <memory>

#include "Editor/Operators/UserOperator.h"

class Vault;
namespace vault {
class WallMotion;
}

class WallMoveInterface final : public UserOperator {
 public:
  explicit WallMoveInterface(Vault& vault);
  ~WallMoveInterface() override;

  bool accepts(const vistra::scene::SelectionPick& hit, Selection* selected) override;
  vault::WallMotion& tool() const { return *m_tool; }
  const glm::vec2& last_point() const { return m_last_point; }

 protected:
  void finish() override;
  void on_begin(const glm::vec3& point, Selection* object) override;
  bool on_change(const glm::vec3& point) override;
  void on_end() override;
  void on_cancel() override;

 private:
  std::unique_ptr<vault::WallMotion> m_tool;
  glm::vec2 m_last_point{0.0f};
};
