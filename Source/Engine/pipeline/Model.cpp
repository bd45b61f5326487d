/*
 * Builds models from CPU streams. create_model_mesh uploads vertices and 16-bit indices into
 * pooled renderer buffers. make_model wraps that mesh with a CPU geometry copy and fills one
 * submesh per range of the geometry. A submesh lookup past the end is logged and answered with a
 * spare record.
 */
#include "Engine/pipeline/Model.h"

#include "Engine/hal/Log.h"
#include "Engine/hal/Renderer.h"
#include "Engine/pipeline/Mesh.h"

namespace vistra::pipeline {

namespace {

// Position 12 bytes, normal 12, texture coordinate 8 and colour 4 give the 36-byte model vertex,
// in that order.
constexpr hal::AttributeDesc kModelAttributes[] = {
    {hal::k_slot_position, 3, hal::k_attribute_float},
    {hal::k_slot_normal, 3, hal::k_attribute_float},
    {hal::k_slot_tex_coord0, 2, hal::k_attribute_float},
    {hal::k_slot_colour, 4, hal::k_attribute_unsigned_byte_normalised},
};
// The count must match the four entries above.
constexpr hal::VertexLayout kModelLayout{4, kModelAttributes};

}  // namespace

Model::Model(std::string name, std::unique_ptr<Mesh> mesh, std::unique_ptr<CpuGeometry> cpu_geometry,
             std::uint8_t submesh_count)
    : Resource(std::move(name)),
      m_cpu_geometry(std::move(cpu_geometry)),
      m_mesh(std::move(mesh)),
      m_submeshes(submesh_count) {}

Model::~Model() = default;

Submesh& Model::get_submesh(std::size_t index) {
  if (index < m_submeshes.size()) return m_submeshes[index];
  hal::log_line("Error : submesh %zu of model %s out of range", index, m_name.c_str());
  // Cleared on each bad lookup, so writes through an earlier spare reference are not seen by the
  // next caller; all bad indices share this one record.
  m_spare = Submesh();
  return m_spare;
}

const Submesh& Model::get_submesh(std::size_t index) const {
  // Routed through the non-const overload because resetting the spare writes a member; in-range
  // submeshes are not changed.
  return const_cast<Model*>(this)->get_submesh(index);
}

const hal::VertexLayout& model_vertex_layout() { return kModelLayout; }

std::unique_ptr<Mesh> create_model_mesh(hal::Renderer* renderer, const hal::VertexLayout& layout,
                                        const std::vector<ModelVertex>& vertices,
                                        const std::vector<std::uint16_t>& indices) {
  // Without a renderer the model gets no mesh and is used for picking only.
  if (!renderer) return nullptr;
  // Written once: thousands of small meshes share a few GL buffers.
  auto vertex_buffer = renderer->create_vertex_buffer(
      static_cast<std::uint16_t>(vertices.size()), layout, hal::k_usage_pooled,
      vertices.empty() ? nullptr : vertices.data());
  auto index_buffer = renderer->create_index_buffer(static_cast<std::uint16_t>(indices.size()), hal::k_index_16,
                                                    hal::k_usage_pooled,
                                                    indices.empty() ? nullptr : indices.data(), vertex_buffer.get());
  return std::make_unique<Mesh>(renderer, std::move(vertex_buffer), std::move(index_buffer),
                                indices.size());
}

std::unique_ptr<Model> make_model(hal::Renderer* renderer, std::string name,
                                  const ModelGeometry& geometry) {
  // The submesh count is narrowed to 8 bits, so a geometry can have at most 255 ranges.
  auto model = std::make_unique<Model>(
      std::move(name), create_model_mesh(renderer, model_vertex_layout(), geometry.vertices, geometry.indices),
      std::make_unique<CpuGeometry>(geometry.make_cpu_geometry()),
      static_cast<std::uint8_t>(geometry.submeshes.size()));
  // Copies each range's name, first index and count; materials stay at their defaults.
  for (std::size_t i = 0; i < model->get_submesh_count(); ++i) {
    Submesh& submesh = model->get_submesh(i);
    submesh.m_name = geometry.submeshes[i].name;
    submesh.m_first_index = geometry.submeshes[i].first_index;
    submesh.m_index_count = geometry.submeshes[i].index_count;
  }
  // Bounds stay at the origin until the caller sets them.
  return model;
}

}  // namespace vistra::pipeline
