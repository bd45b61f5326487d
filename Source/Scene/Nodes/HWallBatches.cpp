/*
 * Merges the parts of still walls into shared meshes, one group per look and ground region, so
 * that each group is drawn once a frame. render runs for each wall in the main view and does four
 * things: it advances m_frame from the pipeline's build count, checks a member's Record against
 * its batches, lets a changed wall join after k_still_frames still calls, and queues each of the
 * wall's batches once per frame. Queued batches are submitted by a callback that runs before the
 * pipeline's next build. There, submit drops changed members through check_members and rebuilds
 * dirty batches into meshes with 16-bit indices. Emptied batches are freed by sweep, either at the
 * next frame change or from forget.
 */
#include "Scene/Nodes/HWallBatches.h"

#include <algorithm>
#include <cmath>

#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/Mesh.h"
#include "Engine/pipeline/Model.h"
#include "Engine/pipeline/ModelGeometry.h"
#include "Engine/pipeline/Pipeline.h"
#include "Scene/Nodes/HWallNode.h"
#include "Scene/Nodes/NodeHelpers.h"

using namespace vistra;

// One look in one region: the parts whose materials compare equal, merged into one or more meshes.
struct HWallBatches::Batch {
  RegionKey m_region;
  pipeline::Material m_material;
  // The parts it draws: a wall and the index of its model's part, a wall's
  // parts next to each other.
  std::vector<std::pair<HWallNode*, std::uint8_t>> m_parts;
  // At most 65,535 vertices and indices each: 16-bit indices, 16-bit counts.
  std::vector<std::unique_ptr<pipeline::Mesh>> m_meshes;
  // Set whenever a part joins or leaves; submit rebuilds the meshes only when it is set.
  bool m_dirty = true;
  // Queued for the frame's build, and submitted there.
  std::uint64_t m_drawn_frame = ~0ull;
  std::uint64_t m_submitted_frame = ~0ull;
};

// A batch waiting for its pipeline's build. Since queue runs once per batch per frame, it keeps
// the blend, shadow and order choice of the first wall that queued it.
struct HWallBatches::Queued {
  Batch* m_batch = nullptr;
  pipeline::Pipeline* m_pipeline = nullptr;
  // The build count it was queued in; the next queue for the same pipeline drops an entry whose
  // count differs.
  std::uint64_t m_frame = 0;
  bool m_blend = false;
  ShadowVariant m_shadows = ShadowVariant::none;
  std::uint16_t m_order = 0;
};

// Per-wall state, kept across frames whether or not the wall is a member, until forget erases it.
struct HWallBatches::Record {
  bool m_member = false;
  // -1 until the wall is first seen, so a first sighting does not reset m_still.
  int m_build = -1;
  // Starts full, so a wall seen for the first time needs no wait before it joins.
  int m_still = k_still_frames;
  // The frame whose check already ran, so render and check_members test each wall at most once a
  // frame.
  std::uint64_t m_checked_frame = ~0ull;
  RegionKey m_region{};
  // The batch of each of the model's parts, in part order.
  std::vector<std::pair<std::uint8_t, Batch*>> m_parts;
};

namespace {

// Carries only the wall's own part overrides, so submitted_material resolves each part as the wall
// would draw it alone.
ModelSubmission own_parts(HWallNode& wall) {
  ModelSubmission submission;
  submission.m_overrides = &wall.part_materials();
  return submission;
}

}  // namespace

HWallBatches::HWallBatches() = default;
HWallBatches::~HWallBatches() = default;

HWallBatches& HWallBatches::shared() {
  // Never destroyed: walls let go of their batches while the renderer lives,
  // and none may be freed after it at exit.
  static HWallBatches* batches = new HWallBatches();
  return *batches;
}

// Counts only batches that still hold a part; emptied ones waiting for sweep are left out.
std::size_t HWallBatches::batch_count() const {
  std::size_t count = 0;
  for (const auto& [key, batches] : m_regions) {
    for (const auto& batch : batches) count += batch->m_parts.empty() ? 0 : 1;
  }
  return count;
}

bool HWallBatches::eligible(const HWallNode& wall) const {
  return wall.state() == 0 && !wall.is_hidden() && wall.model() && wall.model()->get_mesh() && wall.geometry() &&
         (wall.get_flags() & scene::k_flag_visual);
}

// Fails on a new build count, a different scene root, or any part whose resolved material no
// longer equals its batch's material by value.
bool HWallBatches::member_holds(const HWallNode& wall, const Record& record) const {
  if (!eligible(wall) || wall.build_count() != record.m_build || wall.get_root() != std::get<0>(record.m_region))
    return false;
  HWallNode& node = const_cast<HWallNode&>(wall);
  const ModelSubmission parts = own_parts(node);
  pipeline::Model& model = *wall.model();
  for (const auto& [index, batch] : record.m_parts) {
    const pipeline::Material* material = submitted_material(model.get_submesh(index), parts);
    if (!material || !(*material == batch->m_material)) return false;
  }
  return true;
}

bool HWallBatches::render(HWallNode& wall, pipeline::Pipeline& pipe, const ModelSubmission& body) {
  // The first wall seen in a new build advances m_frame, and a pending sweep runs there, before
  // any batch of the new frame is queued.
  if (pipe.get_build_count() != m_frame) {
    m_frame = pipe.get_build_count();
    if (m_emptied) sweep();
  }
  // operator[] makes a Record on first sight, with m_build -1 and m_still full.
  Record& record = m_records[&wall];
  // A member failing its check leaves here and falls through to the path below. With m_still 0
  // that path returns false, so the wall draws itself this frame.
  if (record.m_member && record.m_checked_frame != m_frame) {
    record.m_checked_frame = m_frame;
    if (wall.rebuild_due(&pipe) || !member_holds(wall, record)) leave(wall, record);
  }
  if (!record.m_member) {
    // A wall seen for the first time joins at once; one that changed waits
    // until it has stopped changing.
    if (record.m_build != wall.build_count() && record.m_build >= 0) record.m_still = 0;
    record.m_build = wall.build_count();
    if (!eligible(wall) || wall.rebuild_due(&pipe)) {
      record.m_still = 0;
      return false;
    }
    // m_still counts eligible calls: the calls that find it at 0 through 7 return false, and the
    // call that finds it at 8 joins.
    if (record.m_still < k_still_frames) {
      ++record.m_still;
      return false;
    }
    join(wall, record, pipe, body);
    // Checked as of this frame, since join has just read its materials.
    record.m_checked_frame = m_frame;
  }
  // Only the first wall in view queues a batch each frame; its other walls just report true.
  for (const auto& [index, batch] : record.m_parts) {
    if (batch->m_drawn_frame != m_frame) queue(*batch, pipe, body);
  }
  return true;
}

void HWallBatches::queue(Batch& batch, pipeline::Pipeline& pipe, const ModelSubmission& body) {
  batch.m_drawn_frame = m_frame;
  // Left from an earlier frame of this pipeline: its build never ran them
  // (a pipeline made anew in the place of one gone).
  std::erase_if(m_queued, [&](const Queued& queued) { return queued.m_pipeline == &pipe && queued.m_frame != m_frame; });
  // Only the pipeline's first entry registers the build callback, so submit_queued runs once per
  // build.
  const bool first = std::none_of(m_queued.begin(), m_queued.end(),
                                  [&](const Queued& queued) { return queued.m_pipeline == &pipe; });
  if (first) pipe.before_next_build([this, &pipe] { submit_queued(pipe); });
  m_queued.push_back(Queued{&batch, &pipe, m_frame, body.m_blend, body.m_shadows, body.m_order});
}

void HWallBatches::submit_queued(pipeline::Pipeline& pipe) {
  // Takes out only this pipeline's entries; other pipelines' entries wait for their own builds.
  std::vector<Queued> queued;
  for (auto it = m_queued.begin(); it != m_queued.end();) {
    if (it->m_pipeline == &pipe) {
      queued.push_back(*it);
      it = m_queued.erase(it);
    } else {
      ++it;
    }
  }
  for (const Queued& entry : queued) {
    // Only blend, shadows and order are carried over: the merged mesh is drawn with the batch's
    // material, not any wall's overrides.
    ModelSubmission body;
    body.m_blend = entry.m_blend;
    body.m_shadows = entry.m_shadows;
    body.m_order = entry.m_order;
    submit(*entry.m_batch, pipe, body);
  }
}

void HWallBatches::join(HWallNode& wall, Record& record, pipeline::Pipeline& pipe, const ModelSubmission& body) {
  const pipeline::AABox box = wall.bounds();
  const glm::vec3 centre = (box.min + box.max) * 0.5f;
  // The ground square holding the bounds' centre, for example centre x -13 gives floor(-13/12) =
  // -2.
  const RegionKey region(wall.get_root(), pipe.get_renderer(),
                         static_cast<int>(std::floor(centre.x / k_region_size)),
                         static_cast<int>(std::floor(centre.z / k_region_size)));
  // operator[] makes the region's list on first use.
  std::vector<std::unique_ptr<Batch>>& batches = m_regions[region];
  const ModelSubmission parts = own_parts(wall);
  pipeline::Model& model = *wall.model();
  record.m_parts.clear();
  for (std::uint8_t i = 0; i < model.get_submesh_count(); ++i) {
    pipeline::Submesh& part = model.get_submesh(i);
    pipeline::Material* material = submitted_material(part, parts);
    // A part whose material resolves to null gets no batch.
    if (!material) continue;
    // Linear search by material content, so a region holds one batch per distinct look.
    auto it = std::find_if(batches.begin(), batches.end(),
                           [&](const auto& batch) { return batch->m_material == *material; });
    if (it == batches.end()) {
      batches.push_back(std::make_unique<Batch>());
      it = std::prev(batches.end());
      (*it)->m_region = region;
      (*it)->m_material = *material;
    }
    Batch& batch = **it;
    // Drawn already this frame without it: the part draws itself this once.
    if (batch.m_submitted_frame == m_frame) submit_indexed(pipe, *model.get_mesh(), part.m_first_index,
                                                       part.m_index_count, *material, nullptr, body);
    // A wall's entries go in next to each other, which check_members relies on to check each wall
    // once.
    batch.m_parts.emplace_back(&wall, i);
    batch.m_dirty = true;
    record.m_parts.emplace_back(i, &batch);
  }
  record.m_member = true;
  record.m_region = region;
}

// Batches emptied here stay allocated until sweep, so queued entries and this frame's drawn items
// keep valid pointers.
void HWallBatches::leave(HWallNode& wall, Record& record) {
  for (const auto& [index, batch] : record.m_parts) {
    std::erase_if(batch->m_parts, [&](const auto& part) { return part.first == &wall; });
    batch->m_dirty = true;
    if (batch->m_parts.empty()) m_emptied = true;
  }
  record.m_parts.clear();
  record.m_member = false;
  // A wall that left must wait the full still period again before rejoining.
  record.m_still = 0;
}

// Erasing the Record leaves no entry keyed by a freed wall's address, and the sweep frees any
// batch it emptied.
void HWallBatches::forget(HWallNode& wall) {
  auto it = m_records.find(&wall);
  if (it == m_records.end()) return;
  leave(wall, it->second);
  m_records.erase(it);
  if (m_emptied) sweep();
}

void HWallBatches::sweep() {
  // A batch queued for a build that is freed now is not drawn.
  std::erase_if(m_queued, [](const Queued& queued) { return queued.m_batch->m_parts.empty(); });
  for (auto it = m_regions.begin(); it != m_regions.end();) {
    std::erase_if(it->second, [](const auto& batch) { return batch->m_parts.empty(); });
    // A region whose last batch went is removed from the map.
    it = it->second.empty() ? m_regions.erase(it) : std::next(it);
  }
  m_emptied = false;
}

void HWallBatches::check_members(Batch& batch, pipeline::Pipeline& pipe) {
  std::vector<HWallNode*> stale;
  for (std::size_t i = 0; i < batch.m_parts.size(); ++i) {
    HWallNode* wall = batch.m_parts[i].first;
    // Entries of one wall sit together, so a repeat of the previous wall is skipped.
    if (i > 0 && batch.m_parts[i - 1].first == wall) continue;
    Record& record = m_records[wall];
    // Walls already checked in their own render call this frame are not checked again.
    if (record.m_checked_frame == m_frame) continue;
    record.m_checked_frame = m_frame;
    if (wall->rebuild_due(&pipe) || !member_holds(*wall, record)) stale.push_back(wall);
  }
  // Leaving happens after the loop because leave edits batch.m_parts, which the loop walks.
  for (HWallNode* wall : stale) leave(*wall, m_records[wall]);
}

void HWallBatches::submit(Batch& batch, pipeline::Pipeline& pipe, const ModelSubmission& body) {
  // Marked before anything else, so a wall joining later in this frame draws that part itself.
  batch.m_submitted_frame = m_frame;
  // Walls that changed since the batch was built leave it before it draws.
  // Those in view were checked at their own turn and drew themselves; the
  // rest are out of view.
  check_members(batch, pipe);
  // Every member left; the batch draws nothing and waits for sweep.
  if (batch.m_parts.empty()) return;
  if (batch.m_dirty) rebuild(batch, pipe);
  ModelSubmission submission;
  submission.m_blend = body.m_blend;
  submission.m_shadows = body.m_shadows;
  submission.m_order = body.m_order;
  for (const auto& mesh : batch.m_meshes) {
    // Each mesh's index count fits 16 bits because rebuild caps the chunk size.
    submit_indexed(pipe, *mesh, 0, static_cast<std::uint16_t>(mesh->get_index_count()), batch.m_material, nullptr,
                   submission);
  }
}

void HWallBatches::rebuild(Batch& batch, pipeline::Pipeline& pipe) {
  ++m_rebuilds;
  batch.m_meshes.clear();
  batch.m_dirty = false;
  hal::Renderer* renderer = pipe.get_renderer();
  std::vector<pipeline::ModelVertex> vertices;
  std::vector<std::uint16_t> indices;
  // Turns the gathered chunk into a mesh. A mesh that cannot be made is dropped, and its parts go
  // undrawn until the next rebuild.
  auto flush = [&] {
    if (!indices.empty()) {
      if (auto mesh = pipeline::create_model_mesh(renderer, pipeline::model_vertex_layout(), vertices, indices))
        batch.m_meshes.push_back(std::move(mesh));
    }
    vertices.clear();
    indices.clear();
  };
  // Where each vertex of the part's wall went in the chunk, or -1.
  std::vector<int> placed;
  std::vector<std::uint16_t> used;
  for (const auto& [wall, index] : batch.m_parts) {
    const pipeline::ModelGeometry& geometry = *wall->geometry();
    const pipeline::Submesh& part = wall->model()->get_submesh(index);
    const std::size_t first = part.m_first_index;
    const std::size_t end = std::min(first + part.m_index_count, geometry.indices.size());
    if (first >= end) continue;
    used.clear();
    // -1 means not used by this part; -2 means used but not yet copied into the chunk.
    placed.assign(geometry.vertices.size(), -1);
    for (std::size_t k = first; k < end; ++k) {
      const std::uint16_t v = geometry.indices[k];
      if (placed[v] == -1) {
        placed[v] = -2;
        used.push_back(v);
      }
    }
    // A part that would overflow the current chunk starts a new one, and parts are never split.
    // For example, a full chunk plus a part past kMaxModelVertices sends the chunk to a mesh
    // first.
    if (vertices.size() + used.size() > pipeline::kMaxModelVertices ||
        indices.size() + (end - first) > pipeline::kMaxModelIndices)
      flush();
    // Vertices are copied in first-use order, and each gets its slot in the chunk.
    for (std::uint16_t v : used) {
      placed[v] = static_cast<int>(vertices.size());
      vertices.push_back(geometry.vertices[v]);
    }
    // Indices are renumbered to the chunk's slots, so each part's triangles stay the same.
    for (std::size_t k = first; k < end; ++k) indices.push_back(static_cast<std::uint16_t>(placed[geometry.indices[k]]));
  }
  flush();
}
