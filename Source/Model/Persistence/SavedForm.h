#pragma once
// What the plan saver last wrote for a wall or a room, kept with the object:
// the message's bytes and the values they were written from. A snapshot
// reuses the bytes of every object whose values are still the same, so that
// recording an edit does not encode the whole plan again.
#include <cstdint>
#include <glm/vec2.hpp>
#include <string>
#include <vector>

#include "Model/Bridges/PlanNodes.h"

namespace vault {

struct WallForm {
  std::string bytes;  // the protocol::HWall message
  std::string id, front_id, back_id;
  glm::vec2 front{0.0f}, back{0.0f};
  bool visible = true;
  float width = 0.0f, height = 0.0f;
  MaterialList materials;
  // The wall's place in the wall list, valid during the save pass that set it.
  int index = -1;
  std::uint64_t pass = 0;
};

struct RoomForm {
  std::string bytes;  // the protocol::HRoom message
  std::string id, name;
  std::vector<std::int32_t> walls;  // indices of the loop's walls
  MaterialList materials;
};

}  // namespace vault
