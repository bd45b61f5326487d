#pragma once
// Where the magnets live: a scene of spaces (always one), each with its point
// and segment magnets and the layers active for the drag in progress. Layers:
// 0 start of a wall being drawn, 1 none (the idle active set), 2 wall faces
// and furnishing corners, 3 wall axes and points, 4 objects being drawn or
// dragged.
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "Model/Magnets/MagnetObject.h"

namespace vault {
inline constexpr int kLayerDrawStart = 0;
inline constexpr int kLayerIdle = 1;
inline constexpr int kLayerFaces = 2;
inline constexpr int kLayerAxes = 3;
inline constexpr int kLayerDragged = 4;
}  // namespace vault

class MagnetSpace {
 public:
  using PointSet = std::set<vault::MagnetPoint*, vault::MagnetOrder>;
  using SegmentSet = std::set<vault::MagnetSegment*, vault::MagnetOrder>;

  void add_point(vault::MagnetPoint* point);
  void remove_point(vault::MagnetPoint* point);
  void add_segment(vault::MagnetSegment* segment);
  void remove_segment(vault::MagnetSegment* segment);
  // A registered magnet moved.
  void moved(vault::MagnetPoint* point) { m_point_index.touch(point); }
  void moved(vault::MagnetSegment* segment) { m_segment_index.touch(segment); }

  const PointSet& points() const { return m_points; }
  const SegmentSet& segments() const { return m_segments; }

  // The magnets (of any layer) that may lie in one of the areas: every one
  // that does, and perhaps a few more; in the sets' order, each once.
  std::vector<vault::MagnetPoint*> points_in(const std::vector<vault::Bounds>& areas) const;
  std::vector<vault::MagnetSegment*> segments_in(const std::vector<vault::Bounds>& areas) const;
  // Registered magnets that moved without saying so (tests).
  std::size_t misplaced() const { return m_point_index.misplaced() + m_segment_index.misplaced(); }

  std::set<int>& active_layers() { return m_active_layers; }
  const std::set<int>& active_layers() const { return m_active_layers; }
  void reset_active_layers() { m_active_layers = {vault::kLayerIdle}; }

 private:
  PointSet m_points;
  SegmentSet m_segments;
  vault::IndexOf<vault::MagnetPoint> m_point_index;
  vault::IndexOf<vault::MagnetSegment> m_segment_index;
  std::set<int> m_active_layers{vault::kLayerIdle};
};

class MagnetScene {
 public:
  MagnetScene();
  ~MagnetScene();
  MagnetScene(const MagnetScene&) = delete;
  MagnetScene& operator=(const MagnetScene&) = delete;

  // Throws std::out_of_range when the index lies outside the spaces.
  MagnetSpace& current_space();
  const MagnetSpace& current_space() const;

 private:
  std::uint64_t m_current = 0;
  std::vector<std::unique_ptr<MagnetSpace>> m_spaces;
};

class MagnetDispatcher {
 public:
  MagnetDispatcher() = default;
  ~MagnetDispatcher();
  MagnetDispatcher(const MagnetDispatcher&) = delete;
  MagnetDispatcher& operator=(const MagnetDispatcher&) = delete;

  void set_magnet_scene(MagnetScene* scene) { m_magnet_scene = scene; }
  MagnetScene* magnet_scene() const { return m_magnet_scene; }

  // Without a scene these do nothing.
  void add_point(vault::MagnetPoint* point);
  void remove_point(vault::MagnetPoint* point);
  void add_segment(vault::MagnetSegment* segment);
  void remove_segment(vault::MagnetSegment* segment);
  void moved(vault::MagnetPoint* point);
  void moved(vault::MagnetSegment* segment);

  MagnetScene* m_magnet_scene = nullptr;

 private:
  // Everything registered through this dispatcher, so that magnets outliving
  // it can be told.
  std::set<vault::MagnetObject*> m_registered;
};

class MagnetDispatcherSlot {
 public:
  static MagnetDispatcher*& instance();
  static void set(MagnetDispatcher* dispatcher) { instance() = dispatcher; }
  // Built with the slot's current dispatcher (none, or objects made
  // detached: the magnet registers nowhere).
  static std::unique_ptr<vault::MagnetPoint> create_point();
  static std::unique_ptr<vault::MagnetSegment> create_segment();
};
