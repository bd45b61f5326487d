/*
 * Pairs a GPU vertex buffer and an optional index buffer with the number of indices to draw and
 * the renderer that destroys them. It cannot be copied, so each buffer is released by one mesh
 * only.
 */
#pragma once
// A vertex buffer with an optional index buffer, destroyed together.
#include <cstdint>
#include <memory>

#include "Engine/hal/Records.h"
#include "Engine/toolbox/NonCopyable.h"

namespace vistra::hal {
class Renderer;
}

namespace vistra::pipeline {

class Mesh : public toolbox::meta::NonCopyable {
 public:
  Mesh(hal::Renderer* renderer, std::unique_ptr<hal::VertexBuffer> vertex_buffer,
       std::unique_ptr<hal::IndexBuffer> index_buffer, std::uint64_t index_count);
  ~Mesh();

  hal::VertexBuffer* get_vertex_buffer() const { return m_vertex_buffer.get(); }
  hal::IndexBuffer* get_index_buffer() const { return m_index_buffer.get(); }
  // The length of the index stream the mesh was built from.
  std::uint64_t get_index_count() const { return m_index_count; }

 private:
  std::unique_ptr<hal::VertexBuffer> m_vertex_buffer;
  std::unique_ptr<hal::IndexBuffer> m_index_buffer;
  std::uint64_t m_index_count;
  // Not owned: it must outlive the mesh, because the destructor calls it.
  hal::Renderer* m_renderer;
};

}  // namespace vistra::pipeline
