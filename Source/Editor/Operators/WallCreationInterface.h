#pragma once
// Draws a new wall: the finger's start and each position, snapped onto the
// plan's points and walls, feed the plan model's wall creation tool; the end
// inserts the wall (cutting, merging, detecting rooms). In drawing mode every
// drag draws.
#include <memory>

#include "Editor/Operators/UserOperator.h"

class Vault;
namespace vault {
class WallCreation;
}

class WallCreationInterface final : public UserOperator {
 public:
  explicit WallCreationInterface(Vault& vault);
  ~WallCreationInterface() override;

  bool accepts(const vistra::scene::SelectionPick& hit, Selection* selected) override;
  vault::WallCreation& tool() const { return *m_tool; }

 protected:
  void finish() override;
  void on_begin(const glm::vec3& point, Selection* object) override;
  bool on_change(const glm::vec3& point) override;
  void on_end() override;
  void on_cancel() override;

 private:
  std::unique_ptr<vault::WallCreation> m_tool;
};
