#pragma once
// Still parts of a large plan drawn together. The parts of the unselected,
// unchanged nodes of one ground region that look alike (equal materials,
// compared by content, and the same placement) are copied into shared
// buffers and drawn as one item per look and region, where each would
// otherwise be one item per part and node. A batch is drawn once a frame,
// when any of its nodes is in view, and rebuilt only when a node came, went
// or changed.
//
// A node that changes (moved, painted, selected, highlighted, hidden)
// leaves its batches and draws itself; it comes back once it has been still
// for a few frames, so that a dragged node never rebuilds a batch every
// frame. Only the main view draws batches: thumbnails, the template, the
// shadow map and the PDF take each node on its own.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "Engine/pipeline/Geometry.h"
#include "Engine/toolbox/NonCopyable.h"
#include "Scene/Nodes/NodeHelpers.h"

namespace vistra::hal {
class Renderer;
}
namespace vistra::pipeline {
class Mesh;
class Model;
class Pipeline;
struct ModelGeometry;
}  // namespace vistra::pipeline
namespace vistra::scene {
class SceneNode;
}

// One part a node submits in the main view, with the streams it was made
// of: the range of the node's own mesh, and the same range of its CPU copy;
// or a plan-view band, a strip of the node's own and its vertices.
struct BatchPiece {
  const vistra::pipeline::Mesh* m_mesh = nullptr;
  const vistra::pipeline::ModelGeometry* m_geometry = nullptr;
  std::uint32_t m_first_index = 0;
  std::uint16_t m_index_count = 0;
  vistra::pipeline::Material* m_material = nullptr;
  // As the node would submit it; its world places the copied vertices.
  ModelSubmission m_submission;
  // A band: 28-byte vertices (position, colour), drawn in the layer with
  // the appearance; its material is shared by the nodes, and outlives them.
  const std::vector<float>* m_strip = nullptr;
  std::uint16_t m_layer = 0;
  vistra::pipeline::Appearance* m_appearance = nullptr;
};

// Appends a piece for each part submit_model would draw of the model made
// of the geometry.
void append_model_pieces(std::vector<BatchPiece>& out, vistra::pipeline::Model& model,
                         const vistra::pipeline::ModelGeometry& geometry, const ModelSubmission& submission);
// Appends the piece of a band submit_strip would draw.
void append_strip_piece(std::vector<BatchPiece>& out, const vistra::pipeline::Mesh& mesh,
                        const std::vector<float>& vertices, const glm::mat4& world, std::uint16_t layer,
                        vistra::pipeline::Material& material, vistra::pipeline::Appearance* appearance);

// A node whose parts batches may draw.
class IBatched {
 public:
  virtual ~IBatched() = default;
  // The parts it would submit in the main view of the pipeline now; false
  // while it may not be batched (selected, hidden, changing, not built).
  virtual bool batch_pieces(vistra::pipeline::Pipeline& pipeline, std::vector<BatchPiece>& out) = 0;
  // Grows with each rebuild of the node's streams.
  virtual int batch_build() const = 0;
  // The scene it is drawn in, and where it stands.
  virtual const vistra::scene::SceneNode* batch_root() const = 0;
  virtual vistra::pipeline::AABox batch_bounds() const = 0;
};

class HNodeBatches : public toolbox::meta::NonCopyable {
 public:
  // How many still main-view frames bring a changed node back.
  static constexpr int k_still_frames = 8;
  // The side of a batch's square region of the ground, in metres.
  static constexpr float k_region_size = 12.0f;

  HNodeBatches();
  ~HNodeBatches();

  // The batches of the walls, and of the rooms' floors, ceilings and
  // bands, of every scene drawn in this process.
  static HNodeBatches& walls();
  static HNodeBatches& rooms();

  // The node's turn in the main view. True when its parts are drawn by
  // their batches (queued now, or already this frame); false when it must
  // submit them itself.
  bool render(IBatched& node, vistra::pipeline::Pipeline& pipeline);
  // The node goes (released or destroyed): out of its batches, and batches
  // left empty freed at once.
  void forget(IBatched& node);

  // Batches that hold nodes (tests).
  std::size_t batch_count() const;
  // How many times a batch's buffers were written (tests).
  std::uint64_t rebuild_count() const { return m_rebuilds; }

 private:
  struct Batch;
  struct Record;
  // A scene, the renderer its buffers belong to, and a square of the ground.
  using RegionKey = std::tuple<const vistra::scene::SceneNode*, const vistra::hal::Renderer*, int, int>;

  // Still drawn by its batches as they hold it: the same streams, looks
  // and placements; `pieces` are those the node gives now.
  bool member_holds(IBatched& node, const Record& record, bool batchable, const std::vector<BatchPiece>& pieces) const;
  // Puts each of the node's pieces (m_own) in the batch of its look, made
  // when the region has none; a piece whose batch was drawn already this
  // frame draws itself this once.
  void join(IBatched& node, Record& record, vistra::pipeline::Pipeline& pipeline);
  void leave(IBatched& node, Record& record);
  void submit(Batch& batch, vistra::pipeline::Pipeline& pipeline, const ModelSubmission& flags);
  void rebuild(Batch& batch, vistra::pipeline::Pipeline& pipeline);
  void rebuild_strip(Batch& batch, vistra::pipeline::Pipeline& pipeline);
  // Calls `each` with every piece the batch holds, in order.
  template <class Each>
  void for_each_piece(Batch& batch, vistra::pipeline::Pipeline& pipeline, Each&& each);
  // Takes out of the batch the nodes that changed since it was built.
  void check_members(Batch& batch, vistra::pipeline::Pipeline& pipeline);
  // Frees the batches that lost their last node; none while a frame's
  // items may still point at their buffers.
  void sweep();

  std::unordered_map<const IBatched*, Record> m_records;
  std::map<RegionKey, std::vector<std::unique_ptr<Batch>>> m_regions;
  // The pieces of the node whose turn it is, and of a member checked on
  // the way; kept to spare allocations.
  std::vector<BatchPiece> m_own;
  std::vector<BatchPiece> m_scratch;
  bool m_emptied = false;
  std::uint64_t m_rebuilds = 0;
  std::uint64_t m_frame = ~0ull;
};
