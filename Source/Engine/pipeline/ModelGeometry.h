#pragma once
// CPU-side vertex and index streams of models: the 36-byte vertex every model
// of the engine uses, the position/normal copy kept for picking, and the
// submesh ranges gathered while a model is made.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace vistra::pipeline {

struct ModelVertex {
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f};
  glm::vec2 texture_coordinate{0.0f};
  std::uint8_t colour[4] = {255, 255, 255, 255};
};
static_assert(sizeof(ModelVertex) == 36, "the model vertex layout is 36 bytes");

// Indices are 16-bit: one model holds at most this many vertices and indices.
inline constexpr std::size_t kMaxModelVertices = std::numeric_limits<std::uint16_t>::max();
inline constexpr std::size_t kMaxModelIndices = std::numeric_limits<std::uint16_t>::max();
// The submesh count is held in 8 bits.
inline constexpr std::size_t kMaxSubmeshes = std::numeric_limits<std::uint8_t>::max();

struct CpuVertex {
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f};
};
static_assert(sizeof(CpuVertex) == 24, "picking vertices are position and normal");

// What the model selector tests rays against.
struct CpuGeometry {
  std::vector<CpuVertex> vertices;
  std::vector<std::uint16_t> indices;
};

// One submesh as gathered: a range of the index stream and its name.
struct SubmeshRange {
  std::string name;
  std::uint32_t first_index = 0;
  std::uint16_t index_count = 0;
};

// A whole model before it reaches the GPU.
struct ModelGeometry {
  std::vector<ModelVertex> vertices;
  std::vector<std::uint16_t> indices;
  std::vector<SubmeshRange> submeshes;

  CpuGeometry make_cpu_geometry() const;
};

}  // namespace vistra::pipeline
