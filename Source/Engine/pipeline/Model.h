#pragma once
// The engine's renderable object: one GPU mesh, a CPU copy of positions and
// normals for picking, up to 255 submeshes (index ranges with their own
// material) and a model-space box.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/hal/Records.h"
#include "Engine/pipeline/Geometry.h"
#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/Mesh.h"
#include "Engine/pipeline/ModelGeometry.h"
#include "Engine/pipeline/Resource.h"

namespace vistra::hal {
class Renderer;
}

namespace vistra::pipeline {

struct Submesh {
  std::string m_name;
  std::uint32_t m_first_index = 0;
  std::uint16_t m_index_count = 0;
  Material m_material;
};

class Model : public Resource {
 public:
  // Submeshes start with empty names and default materials; bounds at the
  // origin. Without a renderer a model has no mesh (picking only).
  Model(std::string name, std::unique_ptr<Mesh> mesh, std::unique_ptr<CpuGeometry> cpu_geometry,
        std::uint8_t submesh_count);
  ~Model() override;

  // An index past the last submesh is reported and answered with a spare
  // record that belongs to no index range.
  Submesh& get_submesh(std::size_t index);
  const Submesh& get_submesh(std::size_t index) const;
  std::uint8_t get_submesh_count() const { return static_cast<std::uint8_t>(m_submeshes.size()); }
  Mesh* get_mesh() const { return m_mesh.get(); }
  const CpuGeometry* get_cpu_geometry() const { return m_cpu_geometry.get(); }
  // The whole streams the mesh was made of, kept for models many nodes
  // place (batches copy them into the world); null when not kept.
  const ModelGeometry* get_geometry() const { return m_geometry.get(); }
  void keep_geometry(std::unique_ptr<const ModelGeometry> geometry) { m_geometry = std::move(geometry); }
  void set_bounds(const AABox& bounds) { m_bounds = bounds; }
  AABox get_bounds() const { return m_bounds; }

 private:
  std::unique_ptr<CpuGeometry> m_cpu_geometry;
  std::unique_ptr<const ModelGeometry> m_geometry;
  std::unique_ptr<Mesh> m_mesh;
  std::vector<Submesh> m_submeshes;
  Submesh m_spare;
  AABox m_bounds{glm::vec3(0.0f)};
};

// The four attributes of the 36-byte model vertex: position, normal,
// texture coordinate, normalised colour bytes.
const hal::VertexLayout& model_vertex_layout();

// A mesh of the streams through the renderer (pooled buffers, 16-bit
// indices); null without a renderer.
std::unique_ptr<Mesh> create_model_mesh(hal::Renderer* renderer, const hal::VertexLayout& layout,
                                        const std::vector<ModelVertex>& vertices,
                                        const std::vector<std::uint16_t>& indices);

// A model of the streams: mesh, CPU copy and one submesh per range.
std::unique_ptr<Model> make_model(hal::Renderer* renderer, std::string name,
                                  const ModelGeometry& geometry);

}  // namespace vistra::pipeline
