/*
 * Hands a mesh's buffers back to the renderer that made them when the mesh is destroyed.
 */
#include "Engine/pipeline/Mesh.h"

#include "Engine/hal/Renderer.h"

namespace vistra::pipeline {

Mesh::Mesh(hal::Renderer* renderer, std::unique_ptr<hal::VertexBuffer> vertex_buffer,
           std::unique_ptr<hal::IndexBuffer> index_buffer, std::uint64_t index_count)
    : m_vertex_buffer(std::move(vertex_buffer)),
      m_index_buffer(std::move(index_buffer)),
      m_index_count(index_count),
      m_renderer(renderer) {}

Mesh::~Mesh() {
  // A mesh made without a renderer sends nothing to any renderer; its buffer objects are simply
  // deleted.
  if (!m_renderer) return;
  if (m_vertex_buffer) m_renderer->destroy_vertex_buffer(*m_vertex_buffer);
  if (m_index_buffer) m_renderer->destroy_index_buffer(*m_index_buffer);
}

}  // namespace vistra::pipeline
