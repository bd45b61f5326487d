#pragma once
// The looks every wall node shares (state textures, colours and materials),
// made by the first prepare of any wall and dropped with the last release.
#include <array>
#include <memory>

#include <glm/vec4.hpp>

#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/Texture.h"
#include "Scene/Nodes/HWallNode.h"

struct HWallNode::Looks {
  int m_holders = 0;
  std::array<vistra::pipeline::Material, 7> m_state_materials;
  vistra::pipeline::Material m_shadow_material;
  std::array<std::shared_ptr<vistra::pipeline::Texture>, 7> m_textures;
  std::array<glm::vec4, 7> m_colours{glm::vec4(1, 1, 1, 1),           glm::vec4(0.77f, 0.38f, 0.18f, 0.5f),
                                     glm::vec4(0.77f, 0.0f, 0.0f, 0.5f), glm::vec4(0.77f, 0.38f, 0.18f, 0.5f),
                                     glm::vec4(1, 1, 1, 1),           glm::vec4(1, 1, 1, 1),
                                     glm::vec4(0, 0, 0, 0)};
};
