#include "Scene/Nodes/HNodeBatches.h"

#include <algorithm>
#include <cmath>

#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/Mesh.h"
#include "Engine/pipeline/Model.h"
#include "Engine/pipeline/ModelGeometry.h"
#include "Engine/pipeline/Pipeline.h"
#include "Engine/scene/SceneNode.h"

using namespace vistra;

struct HNodeBatches::Batch {
  RegionKey m_region;
  pipeline::Material m_material;
  // Where its vertices stand: the world of every piece it holds.
  glm::mat4 m_world{1.0f};
  // Bands: one strip, drawn in the layer with the appearance and the
  // nodes' shared material itself, so that bands of different looks
  // overlap in the order they always did.
  pipeline::Material* m_strip_material = nullptr;
  std::uint16_t m_layer = 0;
  pipeline::Appearance* m_appearance = nullptr;

  bool takes(const BatchPiece& piece) const {
    if (m_world != piece.m_submission.m_world) return false;
    if (piece.m_strip)
      return m_strip_material == piece.m_material && m_layer == piece.m_layer && m_appearance == piece.m_appearance;
    return !m_strip_material && m_material == *piece.m_material;
  }
  // The pieces it draws: a node and the index of its piece, a node's
  // pieces next to each other.
  std::vector<std::pair<IBatched*, std::uint8_t>> m_parts;
  // At most 65,535 vertices and indices each: 16-bit indices, 16-bit counts.
  std::vector<std::unique_ptr<pipeline::Mesh>> m_meshes;
  bool m_dirty = true;
  std::uint64_t m_drawn_frame = ~0ull;
};

struct HNodeBatches::Record {
  bool m_member = false;
  int m_build = -1;
  int m_still = k_still_frames;
  std::uint64_t m_checked_frame = ~0ull;
  RegionKey m_region{};
  // The batch of each of the node's pieces, in piece order.
  std::vector<Batch*> m_parts;
};

void append_model_pieces(std::vector<BatchPiece>& out, pipeline::Model& model, const pipeline::ModelGeometry& geometry,
                         const ModelSubmission& submission) {
  for_each_submitted_part(model, submission, [&](pipeline::Submesh& part, pipeline::Material& material) {
    out.push_back({model.get_mesh(), &geometry, part.m_first_index, part.m_index_count, &material, submission});
  });
}

void append_strip_piece(std::vector<BatchPiece>& out, const pipeline::Mesh& mesh, const std::vector<float>& vertices,
                        const glm::mat4& world, std::uint16_t layer, pipeline::Material& material,
                        pipeline::Appearance* appearance) {
  if (!appearance || !mesh.get_vertex_buffer() || vertices.empty()) return;
  BatchPiece piece;
  piece.m_mesh = &mesh;
  piece.m_material = &material;
  piece.m_submission.m_world = world;
  piece.m_strip = &vertices;
  piece.m_layer = layer;
  piece.m_appearance = appearance;
  out.push_back(piece);
}

HNodeBatches::HNodeBatches() = default;
HNodeBatches::~HNodeBatches() = default;

// Never destroyed: nodes let go of their batches while the renderer lives,
// and none may be freed after it at exit.
HNodeBatches& HNodeBatches::walls() {
  static HNodeBatches* batches = new HNodeBatches();
  return *batches;
}

HNodeBatches& HNodeBatches::rooms() {
  static HNodeBatches* batches = new HNodeBatches();
  return *batches;
}

std::size_t HNodeBatches::batch_count() const {
  std::size_t count = 0;
  for (const auto& [key, batches] : m_regions) {
    for (const auto& batch : batches) count += batch->m_parts.empty() ? 0 : 1;
  }
  return count;
}

bool HNodeBatches::member_holds(IBatched& node, const Record& record, bool batchable,
                                const std::vector<BatchPiece>& pieces) const {
  if (!batchable || node.batch_build() != record.m_build || node.batch_root() != std::get<0>(record.m_region) ||
      pieces.size() != record.m_parts.size())
    return false;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!record.m_parts[i]->takes(pieces[i])) return false;
  }
  return true;
}

bool HNodeBatches::render(IBatched& node, pipeline::Pipeline& pipe) {
  if (pipe.get_build_count() != m_frame) {
    m_frame = pipe.get_build_count();
    if (m_emptied) sweep();
  }
  Record& record = m_records[&node];
  m_own.clear();
  const bool batchable = node.batch_pieces(pipe, m_own) && !m_own.empty();
  if (record.m_member && record.m_checked_frame != m_frame) {
    record.m_checked_frame = m_frame;
    if (!member_holds(node, record, batchable, m_own)) leave(node, record);
  }
  if (!record.m_member) {
    // A node seen for the first time joins at once; one that changed waits
    // until it has stopped changing.
    if (record.m_build != node.batch_build() && record.m_build >= 0) record.m_still = 0;
    record.m_build = node.batch_build();
    if (!batchable) {
      record.m_still = 0;
      return false;
    }
    if (record.m_still < k_still_frames) {
      ++record.m_still;
      return false;
    }
    join(node, record, pipe);
    record.m_checked_frame = m_frame;
  }
  // The flags of this frame's pieces (the shadow variant follows the camera).
  for (std::size_t i = 0; i < record.m_parts.size() && i < m_own.size(); ++i) {
    Batch& batch = *record.m_parts[i];
    if (batch.m_drawn_frame != m_frame) submit(batch, pipe, m_own[i].m_submission);
  }
  return true;
}

void HNodeBatches::join(IBatched& node, Record& record, pipeline::Pipeline& pipe) {
  const glm::vec3 centre = node.batch_bounds().get_center();
  const RegionKey region(node.batch_root(), pipe.get_renderer(), static_cast<int>(std::floor(centre.x / k_region_size)),
                         static_cast<int>(std::floor(centre.z / k_region_size)));
  std::vector<std::unique_ptr<Batch>>& batches = m_regions[region];
  record.m_parts.clear();
  for (std::size_t i = 0; i < m_own.size(); ++i) {
    const BatchPiece& piece = m_own[i];
    auto it = std::find_if(batches.begin(), batches.end(), [&](const auto& batch) { return batch->takes(piece); });
    if (it == batches.end()) {
      batches.push_back(std::make_unique<Batch>());
      it = std::prev(batches.end());
      Batch& made = **it;
      made.m_region = region;
      made.m_world = piece.m_submission.m_world;
      if (piece.m_strip) {
        made.m_strip_material = piece.m_material;
      } else {
        made.m_material = *piece.m_material;
      }
      made.m_layer = piece.m_layer;
      made.m_appearance = piece.m_appearance;
    }
    Batch& batch = **it;
    // Drawn already this frame without it: the piece draws itself this once.
    if (batch.m_drawn_frame == m_frame) {
      if (piece.m_strip) {
        submit_strip(pipe, *piece.m_mesh, piece.m_submission.m_world, piece.m_layer, *piece.m_material,
                     piece.m_appearance, nullptr);
      } else {
        submit_indexed(pipe, *piece.m_mesh, piece.m_first_index, piece.m_index_count, *piece.m_material, nullptr,
                       piece.m_submission);
      }
    }
    batch.m_parts.emplace_back(&node, static_cast<std::uint8_t>(i));
    batch.m_dirty = true;
    record.m_parts.push_back(&batch);
  }
  record.m_member = true;
  record.m_region = region;
}

void HNodeBatches::leave(IBatched& node, Record& record) {
  for (Batch* batch : record.m_parts) {
    std::erase_if(batch->m_parts, [&](const auto& part) { return part.first == &node; });
    batch->m_dirty = true;
    if (batch->m_parts.empty()) m_emptied = true;
  }
  record.m_parts.clear();
  record.m_member = false;
  record.m_still = 0;
}

void HNodeBatches::forget(IBatched& node) {
  auto it = m_records.find(&node);
  if (it == m_records.end()) return;
  leave(node, it->second);
  m_records.erase(it);
  if (m_emptied) sweep();
}

void HNodeBatches::sweep() {
  for (auto it = m_regions.begin(); it != m_regions.end();) {
    std::erase_if(it->second, [](const auto& batch) { return batch->m_parts.empty(); });
    it = it->second.empty() ? m_regions.erase(it) : std::next(it);
  }
  m_emptied = false;
}

void HNodeBatches::check_members(Batch& batch, pipeline::Pipeline& pipe) {
  std::vector<IBatched*> stale;
  for (std::size_t i = 0; i < batch.m_parts.size(); ++i) {
    IBatched* node = batch.m_parts[i].first;
    if (i > 0 && batch.m_parts[i - 1].first == node) continue;
    Record& record = m_records[node];
    if (record.m_checked_frame == m_frame) continue;
    record.m_checked_frame = m_frame;
    m_scratch.clear();
    const bool batchable = node->batch_pieces(pipe, m_scratch);
    if (!member_holds(*node, record, batchable, m_scratch)) stale.push_back(node);
  }
  for (IBatched* node : stale) leave(*node, m_records[node]);
}

void HNodeBatches::submit(Batch& batch, pipeline::Pipeline& pipe, const ModelSubmission& flags) {
  batch.m_drawn_frame = m_frame;
  // Nodes that changed since the batch was built leave it before it draws:
  // each draws itself when its turn comes.
  check_members(batch, pipe);
  if (batch.m_parts.empty()) return;
  if (batch.m_dirty) {
    ++m_rebuilds;
    batch.m_meshes.clear();
    batch.m_dirty = false;
    if (batch.m_strip_material) {
      rebuild_strip(batch, pipe);
    } else {
      rebuild(batch, pipe);
    }
  }
  if (batch.m_strip_material) {
    for (const auto& mesh : batch.m_meshes)
      submit_strip(pipe, *mesh, batch.m_world, batch.m_layer, *batch.m_strip_material, batch.m_appearance, nullptr);
    return;
  }
  ModelSubmission submission;
  submission.m_world = batch.m_world;
  submission.m_blend = flags.m_blend;
  submission.m_shadows = flags.m_shadows;
  submission.m_order = flags.m_order;
  for (const auto& mesh : batch.m_meshes) {
    submit_indexed(pipe, *mesh, 0, static_cast<std::uint16_t>(mesh->get_index_count()), batch.m_material, nullptr,
                   submission);
  }
}

void HNodeBatches::rebuild(Batch& batch, pipeline::Pipeline& pipe) {
  hal::Renderer* renderer = pipe.get_renderer();
  std::vector<pipeline::ModelVertex> vertices;
  std::vector<std::uint16_t> indices;
  auto flush = [&] {
    if (!indices.empty()) {
      if (auto mesh = pipeline::create_model_mesh(renderer, pipeline::model_vertex_layout(), vertices, indices))
        batch.m_meshes.push_back(std::move(mesh));
    }
    vertices.clear();
    indices.clear();
  };
  // Where each vertex of the piece's streams went in the chunk, or -1.
  std::vector<int> placed;
  std::vector<std::uint16_t> used;
  for_each_piece(batch, pipe, [&](const BatchPiece& piece) {
    if (!piece.m_geometry) return;
    const pipeline::ModelGeometry& geometry = *piece.m_geometry;
    const std::size_t first = piece.m_first_index;
    const std::size_t end = std::min(first + piece.m_index_count, geometry.indices.size());
    if (first >= end) return;
    used.clear();
    placed.assign(geometry.vertices.size(), -1);
    for (std::size_t k = first; k < end; ++k) {
      const std::uint16_t v = geometry.indices[k];
      if (v < placed.size() && placed[v] == -1) {
        placed[v] = -2;
        used.push_back(v);
      }
    }
    if (vertices.size() + used.size() > pipeline::kMaxModelVertices ||
        indices.size() + (end - first) > pipeline::kMaxModelIndices)
      flush();
    for (std::uint16_t v : used) {
      placed[v] = static_cast<int>(vertices.size());
      vertices.push_back(geometry.vertices[v]);
    }
    for (std::size_t k = first; k < end; ++k) {
      const std::uint16_t v = geometry.indices[k];
      if (v < placed.size()) indices.push_back(static_cast<std::uint16_t>(placed[v]));
    }
  });
  flush();
}

void HNodeBatches::rebuild_strip(Batch& batch, pipeline::Pipeline& pipe) {
  constexpr std::size_t k_floats = 7;
  std::vector<float> vertices;
  auto flush = [&] {
    if (!vertices.empty()) {
      if (auto mesh = make_strip_mesh(pipe.get_renderer(), vertices)) batch.m_meshes.push_back(std::move(mesh));
    }
    vertices.clear();
  };
  for_each_piece(batch, pipe, [&](const BatchPiece& piece) {
    if (!piece.m_strip) return;
    const std::vector<float>& strip = *piece.m_strip;
    const std::size_t count = strip.size() / k_floats;
    if (count == 0) return;
    // Strips join by repeating the last vertex and the next first one: the
    // triangles between are empty. The next strip starts on an even vertex,
    // so its triangles turn the way they turn on their own.
    if (vertices.size() / k_floats + 3 + count > pipeline::kMaxModelVertices) flush();
    if (!vertices.empty()) {
      const std::vector<float> last(vertices.end() - k_floats, vertices.end());
      vertices.insert(vertices.end(), last.begin(), last.end());
      const std::size_t repeats = vertices.size() / k_floats % 2 == 0 ? 2 : 1;
      for (std::size_t r = 0; r < repeats; ++r) vertices.insert(vertices.end(), strip.begin(), strip.begin() + k_floats);
    }
    vertices.insert(vertices.end(), strip.begin(), strip.begin() + count * k_floats);
  });
  flush();
}

template <class Each>
void HNodeBatches::for_each_piece(Batch& batch, pipeline::Pipeline& pipe, Each&& each) {
  std::vector<BatchPiece> pieces;
  const IBatched* asked = nullptr;
  for (const auto& [node, index] : batch.m_parts) {
    // Every member was checked this frame: its pieces are those it joined with.
    if (node != asked) {
      asked = node;
      pieces.clear();
      node->batch_pieces(pipe, pieces);
    }
    if (index < pieces.size()) each(pieces[index]);
  }
}
