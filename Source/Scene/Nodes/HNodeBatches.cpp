#include "Scene/Nodes/HNodeBatches.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/Mesh.h"
#include "Engine/pipeline/Model.h"
#include "Engine/pipeline/ModelGeometry.h"
#include "Engine/pipeline/Pipeline.h"
#include "Engine/scene/Pickable.h"
#include "Engine/scene/SceneNode.h"

using namespace vistra;

// The batches of the placed parts of nodes that look alike whole (one model,
// equal materials part by part). Their materials lie side by side in part
// order, so that the parts draw in the order one node's parts draw (by
// material address among equal techniques): parts that lie on one another
// keep the one on top.
struct HNodeBatches::Look {
  const pipeline::ModelGeometry* m_geometry = nullptr;
  std::vector<pipeline::Material> m_materials;
  std::vector<Batch*> m_batches;

  bool takes(const std::vector<BatchPiece>& pieces) const {
    if (pieces.size() != m_materials.size()) return false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (pieces[i].m_geometry != m_geometry || !(m_materials[i] == *pieces[i].m_material)) return false;
    }
    return true;
  }
};

struct HNodeBatches::Batch {
  RegionKey m_region;
  pipeline::Material m_material;
  // Placed parts: the look it is one part of, and which.
  std::shared_ptr<Look> m_look;
  std::size_t m_look_part = 0;

  // Placed parts of any look that share a material: its place in the
  // table of shared materials.
  pipeline::Material* m_shared_material = nullptr;

  pipeline::Material& drawn_material() {
    if (m_shared_material) return *m_shared_material;
    return m_look ? m_look->m_materials[m_look_part] : m_material;
  }
  // Where its vertices stand: the world of every piece it holds.
  glm::mat4 m_world{1.0f};
  // Bands: one strip, drawn in the layer with the appearance and the
  // nodes' shared material itself, so that bands of different looks
  // overlap in the order they always did.
  pipeline::Material* m_strip_material = nullptr;
  std::uint16_t m_layer = 0;
  pipeline::Appearance* m_appearance = nullptr;
  // Its pieces are copied into the world (m_world stays the identity).
  bool m_placed = false;
  // Whether all its triangles lie at one height, turned up (+1) or down
  // (-1) in the world: all it holds, and the parts of its base meshes.
  struct Flatness {
    bool m_flat = true;
    bool m_any = false;
    int m_facing = 0;
    float m_y = 0.0f;
  };
  Flatness m_flatness;
  Flatness m_base_flatness;
  // Members that said they changed since it last drew.
  std::vector<const IBatched*> m_suspects;

  bool takes(const BatchPiece& piece) const {
    if (piece.m_placed != m_placed) return false;
    if (m_look && piece.m_geometry != m_look->m_geometry) return false;
    if (!m_placed && m_world != piece.m_submission.m_world) return false;
    if (piece.m_strip)
      return m_strip_material == piece.m_material && m_layer == piece.m_layer && m_appearance == piece.m_appearance;
    return !m_strip_material && m_material == *piece.m_material;
  }
  // The pieces it draws: a node and the index of its piece, a node's
  // pieces next to each other.
  std::vector<std::pair<IBatched*, std::uint8_t>> m_parts;
  // At most 65,535 vertices and indices each: 16-bit indices, 16-bit counts.
  std::vector<std::unique_ptr<pipeline::Mesh>> m_meshes;
  // For each mesh, its triangles that show from straight above, in their
  // order (null: none). The plan view draws only those.
  std::vector<std::unique_ptr<pipeline::Mesh>> m_top_meshes;
  bool m_dirty = true;
  // Its base meshes hold its first m_built parts; the parts joined since
  // are drawn from tail meshes after them (the same triangles in the same
  // order as one rebuild makes), made of m_tail_parts parts.
  std::size_t m_built = 0;
  std::size_t m_base_meshes = 0;
  std::size_t m_tail_parts = 0;
  std::uint64_t m_grown_frame = 0;
  // Queued for the frame's build, and submitted there.
  std::uint64_t m_drawn_frame = ~0ull;
  std::uint64_t m_submitted_frame = ~0ull;
};

struct HNodeBatches::Queued {
  Batch* m_batch = nullptr;
  ModelSubmission m_flags;
};

struct HNodeBatches::PipelineQueue {
  std::uint64_t m_frame = ~0ull;
  std::vector<Queued> m_batches;
};

struct HNodeBatchRecord {
  using Batch = HNodeBatches::Batch;
  static constexpr int k_still_frames = HNodeBatches::k_still_frames;

  bool m_member = false;
  int m_build = -1;
  int m_still = k_still_frames;
  std::uint64_t m_checked_frame = ~0ull;
  // It said it changed since it was last checked.
  bool m_suspect = false;
  HNodeBatches::RegionKey m_region{};
  // The batch of each of the node's pieces, in piece order.
  std::vector<Batch*> m_parts;
  // What it gave at its last check, for the turns it is not asked: the
  // view it was asked in, and each piece's flags.
  struct Given {
    bool m_blend = false;
    ShadowVariant m_shadows = ShadowVariant::none;
    std::uint16_t m_order = 0;
  };
  std::uint64_t m_view = ~0ull;
  std::vector<Given> m_given;
};

void append_model_pieces(std::vector<BatchPiece>& out, pipeline::Model& model, const pipeline::ModelGeometry& geometry,
                         const ModelSubmission& submission, bool placed) {
  for_each_submitted_part(model, submission, [&](pipeline::Submesh& part, pipeline::Material& material) {
    BatchPiece piece{model.get_mesh(), &geometry, part.m_first_index, part.m_index_count, &material, submission};
    piece.m_placed = placed;
    out.push_back(piece);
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

HNodeBatches::HNodeBatches(float region_size) : m_region_size(region_size) {}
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

HNodeBatches& HNodeBatches::furniture() {
  static HNodeBatches* batches = new HNodeBatches(k_furniture_region_size);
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

void HNodeBatches::note_view(const pipeline::Pipeline& pipe) {
  const pipeline::Camera* camera = pipe.get_camera();
  View view;
  view.m_pipeline = &pipe;
  view.m_renderer = pipe.get_renderer();
  view.m_camera = camera;
  view.m_perspective = camera ? camera->m_perspective_ratio : 0.0f;
  view.m_shadows = pipe.get_shadows_enabled();
  view.m_materials = scene::handed_out_materials();
  if (view == m_view) return;
  m_view = view;
  ++m_view_revision;
}

void HNodeBatches::remember(Record& record) const {
  record.m_view = m_view_revision;
  record.m_given.clear();
  for (const BatchPiece& piece : m_own) {
    Record::Given given;
    given.m_blend = piece.m_submission.m_blend;
    given.m_shadows = piece.m_submission.m_shadows;
    given.m_order = piece.m_submission.m_order;
    record.m_given.push_back(given);
  }
}

bool HNodeBatches::member_unchanged(const IBatched& node, const Record& record) const {
  return !record.m_suspect && record.m_view == m_view_revision && node.batch_build() == record.m_build &&
         record.m_given.size() == record.m_parts.size() && node.batch_root() == std::get<0>(record.m_region) &&
         node.batch_unchanged();
}

bool HNodeBatches::render(IBatched& node, pipeline::Pipeline& pipe) {
  if (pipe.get_build_count() != m_frame) {
    m_frame = pipe.get_build_count();
    if (m_emptied) sweep();
    note_view(pipe);
  } else if (&pipe != m_view.m_pipeline) {
    note_view(pipe);
  }
  Record& record = record_of(node);
  if (record.m_member && record.m_checked_frame != m_frame && member_unchanged(node, record)) {
    record.m_checked_frame = m_frame;
    for (std::size_t i = 0; i < record.m_parts.size(); ++i) {
      Batch& batch = *record.m_parts[i];
      if (batch.m_drawn_frame == m_frame) continue;
      const Record::Given& given = record.m_given[i];
      ModelSubmission flags;
      flags.m_blend = given.m_blend;
      flags.m_shadows = given.m_shadows;
      flags.m_order = given.m_order;
      queue(batch, pipe, flags);
    }
    return true;
  }
  m_own.clear();
  const bool batchable = node.batch_pieces(pipe, m_own) && !m_own.empty();
  if (record.m_member && record.m_checked_frame != m_frame) {
    ++m_turn_asks;
    record.m_checked_frame = m_frame;
    record.m_suspect = false;
    if (member_holds(node, record, batchable, m_own)) {
      remember(record);
    } else {
      leave(node, record);
    }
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
    remember(record);
    record.m_checked_frame = m_frame;
  }
  // The flags of this frame's pieces (the shadow variant follows the camera).
  for (std::size_t i = 0; i < record.m_parts.size() && i < m_own.size(); ++i) {
    Batch& batch = *record.m_parts[i];
    if (batch.m_drawn_frame != m_frame) queue(batch, pipe, m_own[i].m_submission);
  }
  return true;
}

void HNodeBatches::queue(Batch& batch, pipeline::Pipeline& pipe, const ModelSubmission& flags) {
  batch.m_drawn_frame = m_frame;
  PipelineQueue& queue = m_queues[&pipe];
  // Left from an earlier frame of this pipeline: its build never ran them
  // (a pipeline made anew in the place of one gone).
  if (queue.m_frame != m_frame) {
    queue.m_batches.clear();
    queue.m_frame = m_frame;
  }
  if (queue.m_batches.empty()) pipe.before_next_build([this, &pipe] { submit_queued(pipe); });
  // Only the flags are read: the node whose turn it was may be gone by then.
  ModelSubmission kept;
  kept.m_blend = flags.m_blend;
  kept.m_shadows = flags.m_shadows;
  kept.m_order = flags.m_order;
  queue.m_batches.push_back(Queued{&batch, kept});
}

void HNodeBatches::submit_queued(pipeline::Pipeline& pipe) {
  auto it = m_queues.find(&pipe);
  if (it == m_queues.end()) return;
  const std::vector<Queued> queued = std::move(it->second.m_batches);
  m_queues.erase(it);
  for (const Queued& entry : queued) submit(*entry.m_batch, pipe, entry.m_flags);
}

void HNodeBatches::join(IBatched& node, Record& record, pipeline::Pipeline& pipe) {
  const glm::vec3 centre = node.batch_bounds().get_center();
  const RegionKey region(node.batch_root(), pipe.get_renderer(), static_cast<int>(std::floor(centre.x / m_region_size)),
                         static_cast<int>(std::floor(centre.z / m_region_size)));
  std::vector<std::unique_ptr<Batch>>& batches = m_regions[region];
  record.m_parts.clear();
  // Placed parts join the batches of their materials, shared with other
  // looks, when those draw in the look's own order; or else the batches of
  // one look, made for them all at once.
  Look* look = nullptr;
  std::vector<pipeline::Material*>& shared = m_shared_scratch;
  shared.clear();
  if (!m_own.empty() && m_own.front().m_placed && !shared_materials(m_own, shared)) {
    for (const auto& batch : batches) {
      if (batch->m_look && batch->m_look_part == 0 && batch->m_look->takes(m_own)) {
        look = batch->m_look.get();
        break;
      }
    }
    if (!look) {
      auto made = std::make_shared<Look>();
      made->m_geometry = m_own.front().m_geometry;
      for (const BatchPiece& piece : m_own) made->m_materials.push_back(*piece.m_material);
      for (std::size_t i = 0; i < m_own.size(); ++i) {
        batches.push_back(std::make_unique<Batch>());
        Batch& batch = *batches.back();
        batch.m_region = region;
        batch.m_placed = true;
        batch.m_material = *m_own[i].m_material;
        batch.m_look = made;
        batch.m_look_part = i;
        made->m_batches.push_back(&batch);
      }
      look = made.get();
    }
  }
  // The region's batch that `holds`, or one made by `make`.
  auto batch_where = [&](auto&& holds, auto&& make) -> Batch& {
    auto it = std::find_if(batches.begin(), batches.end(), [&](const auto& batch) { return holds(*batch); });
    if (it != batches.end()) return **it;
    Batch& made = *batches.emplace_back(std::make_unique<Batch>());
    made.m_region = region;
    make(made);
    return made;
  };
  auto shared_batch = [&](std::size_t i) -> Batch& {
    return batch_where([&](const Batch& held) { return held.m_shared_material == shared[i]; },
                       [&](Batch& made) {
                         made.m_placed = true;
                         made.m_material = *shared[i];
                         made.m_shared_material = shared[i];
                       });
  };
  auto taking_batch = [&](const BatchPiece& piece) -> Batch& {
    return batch_where([&](const Batch& held) { return held.takes(piece); },
                       [&](Batch& made) {
                         made.m_world = piece.m_submission.m_world;
                         if (piece.m_strip) {
                           made.m_strip_material = piece.m_material;
                         } else {
                           made.m_material = *piece.m_material;
                         }
                         made.m_layer = piece.m_layer;
                         made.m_appearance = piece.m_appearance;
                       });
  };
  for (std::size_t i = 0; i < m_own.size(); ++i) {
    const BatchPiece& piece = m_own[i];
    Batch& batch = look ? *look->m_batches[i] : !shared.empty() ? shared_batch(i) : taking_batch(piece);
    // Drawn already this frame without it: the piece draws itself this once.
    if (batch.m_submitted_frame == m_frame) {
      if (piece.m_strip) {
        submit_strip(pipe, *piece.m_mesh, piece.m_submission.m_world, piece.m_layer, *piece.m_material,
                     piece.m_appearance, nullptr);
      } else {
        submit_indexed(pipe, *piece.m_mesh, piece.m_first_index, piece.m_index_count, *piece.m_material, nullptr,
                       piece.m_submission);
      }
    }
    batch.m_parts.emplace_back(&node, static_cast<std::uint8_t>(i));
    record.m_parts.push_back(&batch);
  }
  record.m_member = true;
  record.m_suspect = false;
  record.m_region = region;
}

bool HNodeBatches::shared_materials(const std::vector<BatchPiece>& pieces, std::vector<pipeline::Material*>& out) {
  if (m_shared_table.empty()) m_shared_table.resize(k_shared_places);
  // The places the look's materials take, in part order; the new ones only
  // once the whole look fits.
  std::vector<std::pair<std::size_t, const pipeline::Material*>> added;
  std::vector<std::size_t> places;
  auto find = [&](const pipeline::Material& material) -> std::ptrdiff_t {
    for (std::size_t place : m_shared_places) {
      if (m_shared_table[place] == material) return static_cast<std::ptrdiff_t>(place);
    }
    for (const auto& [place, wanted] : added) {
      if (*wanted == material) return static_cast<std::ptrdiff_t>(place);
    }
    return -1;
  };
  std::ptrdiff_t low = -1;
  for (const BatchPiece& piece : pieces) {
    if (!piece.m_placed || !piece.m_material) return false;
    std::ptrdiff_t place = find(*piece.m_material);
    if (place < 0) {
      // Halfway to the next material in use: room is left on both sides
      // for materials that come later. Those added for this look lie at
      // `low` or below.
      const auto next = m_shared_places.lower_bound(static_cast<std::size_t>(low + 1));
      const auto high = static_cast<std::ptrdiff_t>(next == m_shared_places.end() ? k_shared_places : *next);
      if (high - low < 2) return false;
      place = low + (high - low) / 2;
      added.emplace_back(static_cast<std::size_t>(place), piece.m_material);
    } else if (place < low) {
      return false;
    }
    low = place;
    places.push_back(static_cast<std::size_t>(place));
  }
  for (const auto& [place, material] : added) {
    m_shared_table[place] = *material;
    m_shared_places.insert(place);
  }
  out.clear();
  for (std::size_t place : places) out.push_back(&m_shared_table[place]);
  return true;
}

void HNodeBatches::leave(IBatched& node, Record& record) {
  for (Batch* batch : record.m_parts) {
    std::erase_if(batch->m_parts, [&](const auto& part) { return part.first == &node; });
    batch->m_dirty = true;
    if (batch->m_parts.empty()) m_emptied = true;
  }
  record.m_parts.clear();
  record.m_given.clear();
  record.m_member = false;
  record.m_suspect = false;
  record.m_still = 0;
}

void HNodeBatches::changed(const IBatched& node) {
  auto it = m_records.find(&node);
  if (it == m_records.end() || !it->second.m_member || it->second.m_suspect) return;
  it->second.m_suspect = true;
  Batch* last = nullptr;
  for (Batch* batch : it->second.m_parts) {
    if (batch != last) batch->m_suspects.push_back(&node);
    last = batch;
  }
}

HNodeBatches::Record& HNodeBatches::record_of(IBatched& node) {
  if (node.m_batch_owner == this) return *node.m_batch_record;
  // The map's entries stay where they are while others come and go.
  Record& record = m_records[&node];
  node.m_batch_record = &record;
  node.m_batch_owner = this;
  return record;
}

void HNodeBatches::forget(IBatched& node) {
  auto it = m_records.find(&node);
  if (it == m_records.end()) return;
  leave(node, it->second);
  m_records.erase(it);
  if (node.m_batch_owner == this) {
    node.m_batch_record = nullptr;
    node.m_batch_owner = nullptr;
  }
  if (m_emptied) sweep();
}

void HNodeBatches::sweep() {
  // A batch queued for a build that is freed now is not drawn.
  for (auto& [pipe, queue] : m_queues)
    std::erase_if(queue.m_batches, [](const Queued& queued) { return queued.m_batch->m_parts.empty(); });
  for (auto it = m_regions.begin(); it != m_regions.end();) {
    std::erase_if(it->second, [](const auto& batch) { return batch->m_parts.empty(); });
    it = it->second.empty() ? m_regions.erase(it) : std::next(it);
  }
  m_emptied = false;
}

void HNodeBatches::check_members(Batch& batch, pipeline::Pipeline& pipe) {
  if (batch.m_suspects.empty()) return;
  const std::vector<const IBatched*> suspects = std::move(batch.m_suspects);
  batch.m_suspects.clear();
  for (const IBatched* suspect : suspects) {
    // Only by address until it is known to be a live member: one gone
    // was forgotten with its record.
    auto it = m_records.find(suspect);
    if (it == m_records.end()) continue;
    Record& record = it->second;
    if (!record.m_member || !record.m_suspect) continue;
    record.m_suspect = false;
    if (record.m_checked_frame == m_frame) continue;
    record.m_checked_frame = m_frame;
    IBatched& node = *const_cast<IBatched*>(suspect);
    ++m_member_asks;
    m_scratch.clear();
    const bool batchable = node.batch_pieces(pipe, m_scratch);
    if (!member_holds(node, record, batchable, m_scratch)) leave(node, record);
  }
}

bool HNodeBatches::turned_away(const Batch& batch, const pipeline::Pipeline& pipe) const {
  const pipeline::Camera* camera = pipe.get_camera();
  const Batch::Flatness& flatness = batch.m_flatness;
  // Only through a perspective: the plan view's box and the blend between
  // the two see faces by the way they look, not from where the eye is.
  if (!flatness.m_flat || flatness.m_facing == 0 || batch.m_strip_material || !camera ||
      camera->get_projection_type() != pipeline::Camera::k_perspective)
    return false;
  const float above = camera->get_position().y - flatness.m_y;
  if (above == 0.0f) return false;
  // Seen from the side its faces turn to, a triangle winds counter-
  // clockwise on the screen.
  return !shows_through(batch.m_material, (flatness.m_facing > 0) == (above > 0.0f));
}

void HNodeBatches::submit(Batch& batch, pipeline::Pipeline& pipe, const ModelSubmission& flags) {
  batch.m_submitted_frame = m_frame;
  // Nodes that changed since the batch was built leave it before it draws.
  // Those in view were checked at their own turn and drew themselves; the
  // rest are out of view.
  check_members(batch, pipe);
  if (batch.m_parts.empty()) return;
  // Nodes that came into view join often while the camera moves: only
  // their parts are copied, into tail meshes, and the batch is made whole
  // again once it stopped growing, or its tail outgrew its base.
  const std::size_t tail = batch.m_parts.size() > batch.m_built ? batch.m_parts.size() - batch.m_built : 0;
  const bool grown = tail != batch.m_tail_parts;
  const bool consolidate = batch.m_tail_parts > 0 && m_frame - batch.m_grown_frame >= k_still_frames;
  if (batch.m_dirty || consolidate || (grown && tail > batch.m_built)) {
    // Every member as it is now, whether it said it changed or not.
    check_all_members(batch, pipe);
    if (batch.m_parts.empty()) return;
    ++m_rebuilds;
    batch.m_meshes.clear();
    batch.m_top_meshes.clear();
    batch.m_dirty = false;
    batch.m_flatness = {};
    build_from(batch, pipe, 0);
    batch.m_built = batch.m_parts.size();
    batch.m_base_meshes = batch.m_meshes.size();
    batch.m_base_flatness = batch.m_flatness;
    batch.m_tail_parts = 0;
  } else if (grown) {
    batch.m_meshes.resize(batch.m_base_meshes);
    batch.m_top_meshes.resize(batch.m_base_meshes);
    batch.m_flatness = batch.m_base_flatness;
    build_from(batch, pipe, batch.m_built);
    batch.m_tail_parts = tail;
    batch.m_grown_frame = m_frame;
  }
  if (turned_away(batch, pipe)) return;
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
  const bool from_above = seen_from_straight_above(pipe);
  for (std::size_t i = 0; i < batch.m_meshes.size(); ++i) {
    const pipeline::Mesh* mesh = from_above ? batch.m_top_meshes[i].get() : batch.m_meshes[i].get();
    if (!mesh) continue;
    submit_indexed(pipe, *mesh, 0, static_cast<std::uint16_t>(mesh->get_index_count()), batch.drawn_material(), nullptr,
                   submission);
  }
}

void HNodeBatches::check_all_members(Batch& batch, pipeline::Pipeline& pipe) {
  std::vector<IBatched*> stale;
  for (std::size_t i = 0; i < batch.m_parts.size(); ++i) {
    IBatched* node = batch.m_parts[i].first;
    if (i > 0 && batch.m_parts[i - 1].first == node) continue;
    Record& record = m_records[node];
    if (record.m_checked_frame == m_frame) continue;
    record.m_checked_frame = m_frame;
    record.m_suspect = false;
    ++m_member_asks;
    m_scratch.clear();
    const bool batchable = node->batch_pieces(pipe, m_scratch);
    if (!member_holds(*node, record, batchable, m_scratch)) stale.push_back(node);
  }
  for (IBatched* node : stale) leave(*node, m_records[node]);
}

void HNodeBatches::build_from(Batch& batch, pipeline::Pipeline& pipe, std::size_t from) {
  if (batch.m_strip_material) {
    rebuild_strip(batch, pipe, from);
  } else {
    rebuild(batch, pipe, from);
  }
}

void HNodeBatches::rebuild(Batch& batch, pipeline::Pipeline& pipe, std::size_t from) {
  hal::Renderer* renderer = pipe.get_renderer();
  std::vector<pipeline::ModelVertex> vertices;
  std::vector<std::uint16_t> indices;
  // Per triangle of the chunk: whether it shows from straight above; and
  // the chunk of those alone.
  std::vector<bool> on_top;
  std::vector<pipeline::ModelVertex> top_vertices;
  std::vector<std::uint16_t> top_indices;
  std::vector<int> top_place;
  auto flush = [&] {
    if (!indices.empty()) {
      if (auto mesh = pipeline::create_model_mesh(renderer, pipeline::model_vertex_layout(), vertices, indices)) {
        top_vertices.clear();
        top_indices.clear();
        top_place.assign(vertices.size(), -1);
        for (std::size_t t = 0; t < on_top.size(); ++t) {
          if (!on_top[t]) continue;
          for (std::size_t k = 3 * t; k < 3 * t + 3; ++k) {
            int& at = top_place[indices[k]];
            if (at < 0) {
              at = static_cast<int>(top_vertices.size());
              top_vertices.push_back(vertices[indices[k]]);
            }
            top_indices.push_back(static_cast<std::uint16_t>(at));
          }
        }
        batch.m_meshes.push_back(std::move(mesh));
        batch.m_top_meshes.push_back(
            top_indices.empty()
                ? nullptr
                : pipeline::create_model_mesh(renderer, pipeline::model_vertex_layout(), top_vertices, top_indices));
      }
    }
    vertices.clear();
    indices.clear();
    on_top.clear();
  };
  const pipeline::Material& material = batch.drawn_material();
  // Where each vertex of the piece's streams went in the chunk, or -1.
  std::vector<int> placed;
  std::vector<std::uint16_t> used;
  // Whether every triangle lies flat at one height, facing one way.
  Batch::Flatness& flatness = batch.m_flatness;
  // `up`: the y of the triangle's normal, not made unit.
  auto note_triangle = [&](const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, float up) {
    if (!flatness.m_flat) return;
    if (!flatness.m_any) {
      flatness.m_y = a.y;
      flatness.m_any = true;
    }
    if (a.y != flatness.m_y || b.y != flatness.m_y || c.y != flatness.m_y) {
      flatness.m_flat = false;
      return;
    }
    if (up == 0.0f) return;  // no area: never drawn
    const int way = up > 0.0f ? 1 : -1;
    if (flatness.m_facing != 0 && way != flatness.m_facing) flatness.m_flat = false;
    flatness.m_facing = way;
  };
  for_each_piece(batch, pipe, from, [&](const BatchPiece& piece) {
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
    const glm::mat4& world = piece.m_placed ? piece.m_submission.m_world : batch.m_world;
    for (std::uint16_t v : used) {
      placed[v] = static_cast<int>(vertices.size());
      pipeline::ModelVertex vertex = geometry.vertices[v];
      // As the vertex shader places them: the world turns normals, which
      // are renormalised after it.
      if (piece.m_placed) {
        vertex.position = glm::vec3(world * glm::vec4(vertex.position, 1.0f));
        vertex.normal = glm::vec3(world * glm::vec4(vertex.normal, 0.0f));
      }
      vertices.push_back(vertex);
    }
    const std::size_t first_new = indices.size();
    for (std::size_t k = first; k < end; ++k) {
      const std::uint16_t v = geometry.indices[k];
      if (v < placed.size()) indices.push_back(static_cast<std::uint16_t>(placed[v]));
    }
    // Whole triangles only: a stray index past the last one draws nothing.
    indices.resize(first_new + (indices.size() - first_new) / 3 * 3);
    auto world_of = [&](std::uint16_t index) {
      const glm::vec3& p = vertices[index].position;
      return piece.m_placed ? p : glm::vec3(world * glm::vec4(p, 1.0f));
    };
    for (std::size_t k = first_new; k + 3 <= indices.size(); k += 3) {
      const glm::vec3 a = world_of(indices[k]), b = world_of(indices[k + 1]), c = world_of(indices[k + 2]);
      const float up = glm::cross(b - a, c - a).y;
      note_triangle(a, b, c, up);
      on_top.push_back(shows_from_above(material, up));
    }
  });
  flush();
}

void HNodeBatches::rebuild_strip(Batch& batch, pipeline::Pipeline& pipe, std::size_t from) {
  constexpr std::size_t k_floats = 7;
  std::vector<float> vertices;
  auto flush = [&] {
    if (!vertices.empty()) {
      if (auto mesh = make_strip_mesh(pipe.get_renderer(), vertices)) batch.m_meshes.push_back(std::move(mesh));
    }
    vertices.clear();
  };
  for_each_piece(batch, pipe, from, [&](const BatchPiece& piece) {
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
void HNodeBatches::for_each_piece(Batch& batch, pipeline::Pipeline& pipe, std::size_t from, Each&& each) {
  std::vector<BatchPiece> pieces;
  const IBatched* asked = nullptr;
  for (std::size_t i = from; i < batch.m_parts.size(); ++i) {
    const auto& [node, index] = batch.m_parts[i];
    // Every member was checked this frame: its pieces are those it joined
    // with.
    if (node != asked) {
      asked = node;
      pieces.clear();
      node->batch_pieces(pipe, pieces);
    }
    if (index < pieces.size()) each(pieces[index]);
  }
}
