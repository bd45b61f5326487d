#pragma once
// Drags an end point of the selected wall; every wall meeting there follows.
// The point snaps to the plan's points and walls.
#include <memory>

#include "Editor/Operators/UserOperator.h"

class Vault;
namespace vault {
class PointMotion;
}

class PointMoveInterface final : public UserOperator {
 public:
  explicit PointMoveInterface(Vault& vault);
  ~PointMoveInterface() override;

  // Only a wall end point of the selected wall.
  bool accepts(const vistra::scene::SelectionPick& hit, Selection* selected) override;
  vault::PointMotion& tool() const { return *m_tool; }

 protected:
  void finish() override;
  void on_begin(const glm::vec3& point, Selection* object) override;
  bool on_change(const glm::vec3& point) override;
  void on_end() override;
  void on_cancel() override;

 private:
  // The bar follows the picked wall, or lets go when it is gone.
  void let_go(bool wall_kept);

  std::unique_ptr<vault::PointMotion> m_tool;
};
