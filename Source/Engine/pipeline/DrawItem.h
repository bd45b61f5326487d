#pragma once
// What scene nodes submit to the pipeline, and what appearances receive for
// each pass while the pipeline builds its token lists.
#include <glm/mat4x4.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/pipeline/Token.h"

namespace vistra::hal {
struct VertexBuffer;
struct IndexBuffer;
struct Texture2D;
}  // namespace vistra::hal

namespace vistra::pipeline {

class Appearance;
class Material;
class Camera;
class UniformBlock;
class UniformBlockPool;

struct DrawItem {
  hal::VertexBuffer* m_vertex_buffer = nullptr;
  hal::IndexBuffer* m_index_buffer = nullptr;  // null: draw without indices
  std::uint16_t m_count = 0;
  std::uint16_t m_first_index = 0;
  std::uint16_t m_first_vertex = 0;
  std::uint8_t m_index_type : 2 = 2;  // 0 8-bit, 1 16-bit, 2 none
  std::uint8_t m_primitive : 2 = 2;   // 0 lines, 1 line strip, 2 triangles, 3 triangle strip
  Appearance* m_appearance = nullptr;
  Material* m_material = nullptr;
  std::uint16_t m_layer = 1;
  std::uint16_t m_order = 0;
  std::uint8_t m_show_in_3d = 2;  // 0: plan view only
  glm::mat4 m_world{1.0f};
  void* m_user = nullptr;
};

using UniformBlockList = std::vector<std::unique_ptr<UniformBlock>>;

struct PassContext {
  Camera* m_camera = nullptr;
  TokenList* m_tokens = nullptr;
  UniformBlockList* m_uniform_blocks = nullptr;
  // Where the frame's blocks come from, when the pipeline keeps them (else
  // each is allocated).
  UniformBlockPool* m_block_pool = nullptr;
  hal::Texture2D* m_shadow_map = nullptr;
  hal::Texture2D* m_shadow_map2 = nullptr;
  Camera* m_shadow_camera = nullptr;
  Camera* m_shadow2_camera = nullptr;
};

}  // namespace vistra::pipeline
