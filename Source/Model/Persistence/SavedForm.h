#pragma once
// What the plan saver last wrote for a wall or a furnishing, kept with the
// object: the object's entry of the plan message and what it was written
// from. A snapshot shares the entry of every object that did not change
// since. (The saver keeps what it wrote of rooms and openings itself.)
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Model/Bridges/PlanNodes.h"

namespace vault {

struct WallForm {
  // Tag, length and the protocol::HWall message.
  std::shared_ptr<const std::string> entry;
  std::size_t entry_size = 0;
  // The revisions of the wall and of its end points when it was written.
  std::uint64_t revision = 0;
  const void* front = nullptr;
  std::uint64_t front_revision = 0;
  const void* back = nullptr;
  std::uint64_t back_revision = 0;
  std::uint64_t materials_revision = 0;
  // The count of materials changes anywhere (last_materials_change) when
  // the form last asked for this one.
  std::uint64_t materials_asked = 0;
  // The wall's place in the wall list when it was last saved; good while
  // the list has the wall there.
  int index = -1;
};

struct FurnishingForm {
  // Tag, length and the protocol::HFurnishing message.
  std::shared_ptr<const std::string> entry;
  std::size_t entry_size = 0;
  std::uint64_t revision = 0;
  // The node's count of its materials changes (0: it keeps none).
  std::uint64_t materials_revision = 0;
  // The count of materials changes anywhere when the form last asked.
  std::uint64_t materials_asked = 0;
};

}  // namespace vault
