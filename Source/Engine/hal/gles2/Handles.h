#pragma once
// GL object names behind the hal records. Only the device reads or writes
// them; they hold plain numbers so that this header needs no GL header.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace vistra::hal::gles2 {

// One GL buffer shared by many meshes that are written once, each in a
// range of its own: in a software GL every buffer object and vertex array
// costs some kilobytes besides its data, as much as a small mesh itself.
// Ranges are counted in elements (vertices or indices).
struct BufferPool {
  unsigned int m_buffer = 0;
  unsigned int m_vertex_array = 0;   // vertex pools: attributes at offset 0
  std::vector<std::uint8_t> m_layout;  // vertex pools: the attribute bytes they were made for
  std::size_t m_stride = 0;          // bytes per element
  std::uint32_t m_capacity = 0;
  std::uint32_t m_used = 0;
  std::map<std::uint32_t, std::uint32_t> m_free;  // first element -> count
  // The same ranges by count, then first element: a mesh takes the
  // smallest that holds it without walking every range of every pool.
  std::set<std::pair<std::uint32_t, std::uint32_t>> m_free_by_count;
};

struct VertexBufferHandle {
  unsigned int m_vertex_array = 0;
  unsigned int m_buffer = 0;
  BufferPool* m_pool = nullptr;  // set: the vertices are m_first.. of the pool
  std::uint32_t m_first = 0;
  std::uint32_t m_pool_count = 0;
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
  // Set: the indices are m_first.. of the pool, each moved on by the first
  // vertex of the pooled vertices they index.
  BufferPool* m_pool = nullptr;
  std::uint32_t m_first = 0;
  std::uint32_t m_pool_count = 0;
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
  // The values GL holds for the program's uniforms, by location (a value's
  // bytes and its size; size 0 unknown): a program keeps its uniforms
  // while others are in use, so a value sent again is skipped. Valid while
  // m_uniform_epoch is the device's.
  std::vector<std::uint8_t> m_uniform_values;
  std::vector<std::uint8_t> m_uniform_sizes;
  std::uint64_t m_uniform_epoch = 0;
};

}  // namespace vistra::hal::gles2
