#pragma once
// GL object names behind the hal records. Only the device reads or writes
// them; they hold plain numbers so that this header needs no GL header.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistra::hal::gles2 {

struct VertexBufferHandle {
  unsigned int m_vertex_array = 0;
  unsigned int m_buffer = 0;
  std::size_t m_stride = 0;  // bytes per vertex, never truncated
  bool m_has_staging = false;
  std::vector<std::uint8_t> m_staging;  // between lock and unlock of dynamic buffers
  // What the last unlock put in the buffer: the same bytes again (a still
  // frame's labels) are neither uploaded nor a change of contents.
  bool m_has_uploaded = false;
  std::vector<std::uint8_t> m_uploaded;
};

struct IndexBufferHandle {
  unsigned int m_buffer = 0;
};

struct TextureHandle {
  unsigned int m_name = 0;
  bool m_has_copy = false;
  std::vector<std::uint8_t> m_copy;  // width x height x 4 bytes when present
};

struct FramebufferHandle {
  unsigned int m_framebuffer = 0;
  unsigned int m_colour_renderbuffer = 0;
  unsigned int m_depth_renderbuffer = 0;
};

struct ProgramHandle {
  unsigned int m_program = 0;
  unsigned int m_vertex_shader = 0;
  unsigned int m_fragment_shader = 0;
  bool m_linked = false;
};

}  // namespace vistra::hal::gles2
