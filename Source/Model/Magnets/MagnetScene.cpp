/*
 * Routes magnets into the spaces of a scene and answers area queries on them. A magnet talks only
 * to its dispatcher, which remembers the magnets it registered and forwards adds, removes and
 * moves to the current space of the scene it points at, if any. Each space keeps its magnets in
 * creation-ordered sets and in a spatial index. The scene's and the dispatcher's destructors both
 * cut the links that point at them, so longer-lived objects stop using them. New magnets take the
 * dispatcher in the process-wide slot, except while detached plan objects are active.
 */
#include "Model/Magnets/MagnetScene.h"

#include <algorithm>
#include <stdexcept>

#include "Model/Bridges/SceneRoots.h"

namespace {

// Areas can overlap, so one magnet may be found more than once. Sorting by serial puts the
// duplicates side by side for unique to drop, and returns the results in creation order whatever
// order the index yields.
template <class Magnet>
std::vector<Magnet*> in_order(std::vector<Magnet*> found) {
  std::sort(found.begin(), found.end(), vault::MagnetOrder());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace

void MagnetSpace::add_point(vault::MagnetPoint* point) {
  m_points.insert(point);
  m_point_index.add(point);
}

void MagnetSpace::remove_point(vault::MagnetPoint* point) {
  m_points.erase(point);
  m_point_index.remove(point);
}

void MagnetSpace::add_segment(vault::MagnetSegment* segment) {
  m_segments.insert(segment);
  m_segment_index.add(segment);
}

void MagnetSpace::remove_segment(vault::MagnetSegment* segment) {
  m_segments.erase(segment);
  m_segment_index.remove(segment);
}

std::vector<vault::MagnetPoint*> MagnetSpace::points_in(
    const std::vector<vault::Bounds>& areas) const {
  std::vector<vault::MagnetPoint*> found;
  for (const vault::Bounds& area : areas) m_point_index.query(area, found);
  return in_order(std::move(found));
}

std::vector<vault::MagnetSegment*> MagnetSpace::segments_in(
    const std::vector<vault::Bounds>& areas) const {
  std::vector<vault::MagnetSegment*> found;
  for (const vault::Bounds& area : areas) m_segment_index.query(area, found);
  return in_order(std::move(found));
}

MagnetScene::MagnetScene() { m_spaces.push_back(std::make_unique<MagnetSpace>()); }

MagnetScene::~MagnetScene() {
  // Magnets may outlive the scene (a plan world drops its scene before its
  // plan objects): whichever dispatcher still points here must stop doing so.
  auto forget = [this](MagnetDispatcher* dispatcher) {
    if (dispatcher && dispatcher->m_magnet_scene == this) dispatcher->m_magnet_scene = nullptr;
  };
  // The slot's dispatcher and the dispatcher of every magnet in every space are checked, and only
  // those still aimed at this scene are cleared.
  forget(MagnetDispatcherSlot::instance());
  for (const auto& space : m_spaces) {
    for (auto* point : space->points()) forget(point->dispatcher());
    for (auto* segment : space->segments()) forget(segment->dispatcher());
  }
}

MagnetSpace& MagnetScene::current_space() {
  // An index past the spaces throws std::out_of_range instead of reading outside the vector.
  if (m_current >= m_spaces.size()) throw std::out_of_range("MagnetScene::current_space");
  return *m_spaces[m_current];
}

const MagnetSpace& MagnetScene::current_space() const {
  if (m_current >= m_spaces.size()) throw std::out_of_range("MagnetScene::current_space");
  return *m_spaces[m_current];
}

MagnetDispatcher::~MagnetDispatcher() {
  // Magnets registered through this dispatcher may outlive it: they leave the
  // scene now and later unregister nowhere instead of through a dead pointer.
  for (vault::MagnetObject* magnet : m_registered) {
    magnet->forget_dispatcher();
    // Without a scene the magnet still loses its dispatcher, but there is no space to leave; with
    // one, it leaves only the current space.
    if (!m_magnet_scene) continue;
    auto& space = m_magnet_scene->current_space();
    if (auto* point = dynamic_cast<vault::MagnetPoint*>(magnet)) space.remove_point(point);
    if (auto* segment = dynamic_cast<vault::MagnetSegment*>(magnet)) space.remove_segment(segment);
  }
  // The slot is emptied only if it still holds this dispatcher, so later magnets are made with no
  // dispatcher rather than a destroyed one.
  if (MagnetDispatcherSlot::instance() == this) MagnetDispatcherSlot::set(nullptr);
}

void MagnetDispatcher::add_point(vault::MagnetPoint* point) {
  m_registered.insert(point);
  if (m_magnet_scene) m_magnet_scene->current_space().add_point(point);
}

void MagnetDispatcher::remove_point(vault::MagnetPoint* point) {
  m_registered.erase(point);
  if (m_magnet_scene) m_magnet_scene->current_space().remove_point(point);
}

void MagnetDispatcher::moved(vault::MagnetPoint* point) {
  if (m_magnet_scene) m_magnet_scene->current_space().moved(point);
}

void MagnetDispatcher::moved(vault::MagnetSegment* segment) {
  if (m_magnet_scene) m_magnet_scene->current_space().moved(segment);
}

void MagnetDispatcher::add_segment(vault::MagnetSegment* segment) {
  m_registered.insert(segment);
  if (m_magnet_scene) m_magnet_scene->current_space().add_segment(segment);
}

void MagnetDispatcher::remove_segment(vault::MagnetSegment* segment) {
  m_registered.erase(segment);
  if (m_magnet_scene) m_magnet_scene->current_space().remove_segment(segment);
}

MagnetDispatcher*& MagnetDispatcherSlot::instance() {
  static MagnetDispatcher* slot = nullptr;
  return slot;
}

namespace {

MagnetDispatcher* current_dispatcher() {
  // While detached plan objects are active, new magnets get no dispatcher and so stay out of every
  // scene.
  return DetachedPlanObjects::active() ? nullptr : MagnetDispatcherSlot::instance();
}

}  // namespace

std::unique_ptr<vault::MagnetPoint> MagnetDispatcherSlot::create_point() {
  return std::make_unique<vault::MagnetPoint>(current_dispatcher());
}

std::unique_ptr<vault::MagnetSegment> MagnetDispatcherSlot::create_segment() {
  return std::make_unique<vault::MagnetSegment>(current_dispatcher());
}
