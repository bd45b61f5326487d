#pragma once
// The vertex of every annotation batch and of the label text: position with
// the layer flag as w, texture coordinate, colour. 40 bytes.
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "Engine/hal/Records.h"

namespace annotation {

struct Vertex {
  glm::vec4 m_position;
  glm::vec2 m_tex_coord;
  glm::vec4 m_colour;
};
static_assert(sizeof(Vertex) == 40);

// Slots 0 (position), 3 (texture coordinate), 2 (colour), in that order.
const vistra::hal::VertexLayout& vertex_layout();

}  // namespace annotation
