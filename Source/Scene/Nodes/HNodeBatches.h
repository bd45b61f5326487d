#pragma once
// Still parts of a large plan drawn together. The parts of the unselected,
// unchanged nodes of one ground region that look alike (equal materials,
// compared by content, and the same placement) are copied into shared
// buffers and drawn as one item per look and region, where each would
// otherwise be one item per part and node. Parts placed by a world of their
// own (furniture) are copied into the world. A batch is drawn once a frame,
// when any of its nodes is in view, and rebuilt only when a node came, went
// or changed. A batch whose triangles all lie flat at one height and all
// turn away from the camera (ceilings seen from above) is not drawn: the GL
// would cull every one of them.
//
// A batch is submitted when the pass is built, once every node in view had
// its turn: the nodes of a plan just opened all join in its first frame.
//
// A node that changes (moved, painted, selected, highlighted, hidden)
// leaves its batches and draws itself; it comes back once it has been still
// for a few frames, so that a dragged node never rebuilds a batch every
// frame. Only the main view draws batches: thumbnails, the template, the
// shadow map and the PDF take each node on its own.
//
// A node in view is asked for its parts at its own turn only when it said
// it changed, was rebuilt, or the view looks otherwise (2D or 3D, shadows),
// or a material was handed out to be painted in place: else it gives what
// it gave. One out of view is checked only when it said it changed
// (changed()): until then its batch asks it nothing, and what it holds of
// it cannot show, being out of view.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "Engine/pipeline/Geometry.h"
#include "Engine/pipeline/Material.h"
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
  // The geometry is in the model's space: the batch copies it placed by
  // the submission's world, and draws it unmoved.
  bool m_placed = false;
};

// Appends a piece for each part submit_model would draw of the model made
// of the geometry.
void append_model_pieces(std::vector<BatchPiece>& out, vistra::pipeline::Model& model,
                         const vistra::pipeline::ModelGeometry& geometry, const ModelSubmission& submission,
                         bool placed = false);
// Appends the piece of a band submit_strip would draw.
void append_strip_piece(std::vector<BatchPiece>& out, const vistra::pipeline::Mesh& mesh,
                        const std::vector<float>& vertices, const glm::mat4& world, std::uint16_t layer,
                        vistra::pipeline::Material& material, vistra::pipeline::Appearance* appearance);

class HNodeBatches;
struct HNodeBatchRecord;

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
  // False when what it would give its batches may have changed in a way it
  // could not say (state of the plan it only reads when asked).
  virtual bool batch_unchanged() const { return true; }

 private:
  friend class HNodeBatches;
  // Its record in the batches that draw it, kept by them: found at each
  // turn without a search.
  HNodeBatchRecord* m_batch_record = nullptr;
  const HNodeBatches* m_batch_owner = nullptr;
};

class HNodeBatches : public toolbox::meta::NonCopyable {
 public:
  // How many still main-view frames bring a changed node back.
  static constexpr int k_still_frames = 8;
  // The side of a batch's square region of the ground, in metres: wide
  // enough that a draw carries a few thousand vertices (each draw costs the
  // GL as much as some hundreds of them), narrow enough that little of what
  // it holds lies out of view.
  static constexpr float k_region_size = 24.0f;
  // Furniture stands sparser than walls and floors, and each piece brings
  // looks of its own: its batches gather a wider square.
  static constexpr float k_furniture_region_size = 48.0f;

  explicit HNodeBatches(float region_size = k_region_size);
  ~HNodeBatches();

  // The batches of the walls, and of the rooms' floors, ceilings and
  // bands, of every scene drawn in this process.
  static HNodeBatches& walls();
  static HNodeBatches& rooms();
  static HNodeBatches& furniture();

  // The node's turn in the main view. True when its parts are drawn by
  // their batches (queued now, or already this frame); false when it must
  // submit them itself.
  bool render(IBatched& node, vistra::pipeline::Pipeline& pipeline);
  // The node goes (released or destroyed): out of its batches, and batches
  // left empty freed at once.
  void forget(IBatched& node);
  // The node changed (rebuilt, moved, hidden, selected, repainted): its
  // batches check it before they next draw, even while it is out of view.
  void changed(const IBatched& node);

  // Batches that hold nodes (tests).
  std::size_t batch_count() const;
  // How many times a batch's buffers were written (tests).
  std::uint64_t rebuild_count() const { return m_rebuilds; }
  // How many times a batch asked a member for its pieces (tests).
  std::uint64_t member_asks() const { return m_member_asks; }
  // How many times a member in view was asked for its pieces at its turn
  // (tests).
  std::uint64_t turn_asks() const { return m_turn_asks; }

 private:
  struct Batch;
  struct Look;
  using Record = HNodeBatchRecord;
  friend struct HNodeBatchRecord;
  // A scene, the renderer its buffers belong to, and a square of the ground.
  using RegionKey = std::tuple<const vistra::scene::SceneNode*, const vistra::hal::Renderer*, int, int>;

  // Still drawn by its batches as they hold it: the same streams, looks
  // and placements; `pieces` are those the node gives now.
  bool member_holds(IBatched& node, const Record& record, bool batchable, const std::vector<BatchPiece>& pieces) const;
  // Puts each of the node's pieces (m_own) in the batch of its look, made
  // when the region has none; a piece whose batch was submitted already
  // this frame draws itself this once.
  void join(IBatched& node, Record& record, vistra::pipeline::Pipeline& pipeline);
  void leave(IBatched& node, Record& record);
  // The shared materials of placed pieces, one per piece, when the table
  // orders them as the pieces come (each look's parts draw in their order,
  // by material address, and parts that lie on one another keep the one on
  // top); false when it cannot.
  bool shared_materials(const std::vector<BatchPiece>& pieces, std::vector<vistra::pipeline::Material*>& out);
  Record& record_of(IBatched& node);
  // Keeps what the member gives now (m_own) for its next turns.
  void remember(Record& record) const;
  // Told of no change since its last check, in a view that asks the same:
  // what it gives is what its batches hold, its materials compared.
  bool member_unchanged(const IBatched& node, const Record& record) const;
  // What the nodes' parts follow of the view and the pipeline changed.
  void note_view(const vistra::pipeline::Pipeline& pipeline);
  // The batch is drawn this frame: submitted when the pipeline builds.
  void queue(Batch& batch, vistra::pipeline::Pipeline& pipeline, const ModelSubmission& flags);
  void submit_queued(vistra::pipeline::Pipeline& pipeline);
  void submit(Batch& batch, vistra::pipeline::Pipeline& pipeline, const ModelSubmission& flags);
  // Adds meshes of the parts from `from` on.
  void build_from(Batch& batch, vistra::pipeline::Pipeline& pipeline, std::size_t from);
  void rebuild(Batch& batch, vistra::pipeline::Pipeline& pipeline, std::size_t from);
  void rebuild_strip(Batch& batch, vistra::pipeline::Pipeline& pipeline, std::size_t from);
  // Calls `each` with every piece the batch holds from its part `from`, in
  // order.
  template <class Each>
  void for_each_piece(Batch& batch, vistra::pipeline::Pipeline& pipeline, std::size_t from, Each&& each);
  // Takes out of the batch the nodes that said they changed and were not
  // checked at their own turn this frame.
  void check_members(Batch& batch, vistra::pipeline::Pipeline& pipeline);
  // Takes out of the batch every node that changed, asking those not
  // checked this frame (before a rebuild, which copies what they give).
  void check_all_members(Batch& batch, vistra::pipeline::Pipeline& pipeline);
  // Every triangle of the batch is culled from where the camera stands.
  bool turned_away(const Batch& batch, const vistra::pipeline::Pipeline& pipeline) const;
  // Frees the batches that lost their last node; none while a frame's
  // items may still point at their buffers.
  void sweep();

  std::unordered_map<const IBatched*, Record> m_records;
  std::map<RegionKey, std::vector<std::unique_ptr<Batch>>> m_regions;
  struct Queued;
  // The batches queued for each pipeline's build, and the frame they were
  // queued in.
  struct PipelineQueue;
  std::unordered_map<const vistra::pipeline::Pipeline*, PipelineQueue> m_queues;
  // The pieces of the node whose turn it is, and of a member checked on
  // the way; kept to spare allocations.
  std::vector<BatchPiece> m_own;
  std::vector<BatchPiece> m_scratch;
  // Materials that placed parts of different looks share, at fixed places
  // whose order is the order they draw in; the places in use.
  static constexpr std::size_t k_shared_places = 4096;
  std::vector<vistra::pipeline::Material> m_shared_table;
  std::set<std::size_t> m_shared_places;
  std::vector<vistra::pipeline::Material*> m_shared_scratch;
  float m_region_size;
  bool m_emptied = false;
  std::uint64_t m_rebuilds = 0;
  std::uint64_t m_member_asks = 0;
  std::uint64_t m_turn_asks = 0;
  std::uint64_t m_frame = ~0ull;
  // Moves on whenever the view changes how nodes give their parts.
  struct View {
    const vistra::pipeline::Pipeline* m_pipeline = nullptr;
    const void* m_renderer = nullptr;
    const void* m_camera = nullptr;
    float m_perspective = 0.0f;
    bool m_shadows = false;
    std::uint64_t m_materials = 0;
    bool operator==(const View&) const = default;
  };
  View m_view;
  std::uint64_t m_view_revision = 0;
};
