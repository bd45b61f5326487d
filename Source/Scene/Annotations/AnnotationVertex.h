#pragma once
// The vertex of every annotation batch and of the label text: position with
// the layer flag as w, texture coordinate, colour. 40 bytes.
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/hal/Records.h"

namespace vistra::hal {
class Renderer;
}

namespace annotation {

struct Vertex {
  glm::vec4 m_position;
  glm::vec2 m_tex_coord;
  glm::vec4 m_colour;
};
static_assert(sizeof(Vertex) == 40);

// Slots 0 (position), 3 (texture coordinate), 2 (colour), in that order.
const vistra::hal::VertexLayout& vertex_layout();

// After a frame of the streams: what an oversized frame made is given
// back, keeping one buffer to spare over `needed` (so that a frame at the
// edge of a buffer's worth does not make and free one every other frame)
// and room for twice `room` vertices. Returns the bytes freed.
std::size_t release_buffers(vistra::hal::Renderer* renderer,
                            std::vector<std::unique_ptr<vistra::hal::VertexBuffer>>& buffers, std::size_t needed);
std::size_t shrink_room(std::vector<Vertex>& stream, std::size_t room);
// Freed heap goes back to the system once it is much.
void return_freed(std::size_t bytes);

// Quads of four corners drawn as two triangles each: the six corners of a
// quad's two triangles, in the order they are drawn.
using QuadCorners = std::array<std::uint16_t, 6>;
// Corners lower left, lower right, upper left, upper right.
inline constexpr QuadCorners k_quad_corners = {0, 1, 2, 2, 1, 3};
// A band's corners: start left, start right, end left, end right.
inline constexpr QuadCorners k_band_corners = {0, 1, 2, 1, 3, 2};
// Most quads one 16-bit index buffer draws (six indices each).
inline constexpr int k_most_quads = 65535 / 6;
// Static indices of `quads` quads of consecutive corners (at most k_most_quads).
std::unique_ptr<vistra::hal::IndexBuffer> make_quad_indices(vistra::hal::Renderer* renderer, int quads,
                                                            const QuadCorners& corners);

}  // namespace annotation
