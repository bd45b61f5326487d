#pragma once
// Still walls of a large plan drawn together. The parts of the unselected,
// unchanged walls of one ground region that look alike (equal materials,
// compared by content) are copied in world space into shared buffers and
// drawn as one item per look and region, where each would otherwise be one
// item per part and wall. A batch is drawn once a frame, when any of its
// walls is in view, and rebuilt only when a wall came, went or changed.
//
// A batch is submitted when the pass is built, once every wall in view had
// its turn: the walls of a plan just opened all join in its first frame.
//
// A wall that changes (moved, painted, selected, highlighted, hidden) leaves
// its batches and draws itself; it comes back once it has been still for a
// few frames, so that a dragged wall never rebuilds a batch every frame.
// Only the main view draws batches: thumbnails, the template, the shadow
// map and the PDF take each wall on its own.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "Engine/toolbox/NonCopyable.h"

namespace vistra::hal {
class Renderer;
}
namespace vistra::pipeline {
class Pipeline;
}
namespace vistra::scene {
class SceneNode;
}
class HWallNode;
struct ModelSubmission;

class HWallBatches : public toolbox::meta::NonCopyable {
 public:
  // How many still main-view frames bring a changed wall back.
  static constexpr int k_still_frames = 8;
  // The side of a batch's square region of the ground, in metres.
  static constexpr float k_region_size = 12.0f;

  HWallBatches();
  ~HWallBatches();

  // The batches of every scene drawn in this process.
  static HWallBatches& shared();

  // The wall's turn in the main view. True when its model is drawn by its
  // batches (queued now, or already this frame); false when it must submit
  // its model itself. The submission gives the techniques' blend and
  // shadow choice for the frame.
  bool render(HWallNode& wall, vistra::pipeline::Pipeline& pipeline, const ModelSubmission& body);
  // The wall goes (released or destroyed): out of its batches, and batches
  // left empty freed at once.
  void forget(HWallNode& wall);

  // Batches that hold walls (tests).
  std::size_t batch_count() const;
  // How many times a batch's buffers were written (tests).
  std::uint64_t rebuild_count() const { return m_rebuilds; }

 private:
  struct Batch;
  struct Record;
  // A scene, the renderer its buffers belong to, and a square of the ground.
  using RegionKey = std::tuple<const vistra::scene::SceneNode*, const vistra::hal::Renderer*, int, int>;

  bool eligible(const HWallNode& wall) const;
  // Still drawn by the batch as it holds it: same geometry, look and state.
  bool member_holds(const HWallNode& wall, const Record& record) const;
  // Puts each part in the batch of its look, made when the region has none;
  // a part whose batch was drawn already this frame draws itself this once.
  void join(HWallNode& wall, Record& record, vistra::pipeline::Pipeline& pipeline, const ModelSubmission& body);
  void leave(HWallNode& wall, Record& record);
  // The batch is drawn this frame: submitted when the pipeline builds.
  void queue(Batch& batch, vistra::pipeline::Pipeline& pipeline, const ModelSubmission& body);
  void submit_queued(vistra::pipeline::Pipeline& pipeline);
  void submit(Batch& batch, vistra::pipeline::Pipeline& pipeline, const ModelSubmission& body);
  void rebuild(Batch& batch, vistra::pipeline::Pipeline& pipeline);
  // Takes out of the batch the walls that changed since it was built.
  void check_members(Batch& batch, vistra::pipeline::Pipeline& pipeline);
  // Frees the batches that lost their last wall; none while a frame's items
  // may still point at their buffers.
  void sweep();

  std::unordered_map<const HWallNode*, Record> m_records;
  std::map<RegionKey, std::vector<std::unique_ptr<Batch>>> m_regions;
  struct Queued;
  std::vector<Queued> m_queued;
  bool m_emptied = false;
  std::uint64_t m_rebuilds = 0;
  std::uint64_t m_frame = ~0ull;
};
