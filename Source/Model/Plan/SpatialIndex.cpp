/*
 * Keeps a Boost.Geometry R-tree of object boxes beside two swap-removal lists: the members, and
 * the members waiting to be placed. Each object's IndexSlot records its place in both lists and
 * the box it was last put into the tree under. add and touch only queue an object. remove takes it
 * out of the lists, and also out of the tree unless a full rebuild is already due. query and any
 * first call flush, which either builds the tree afresh from every member or re-places only the
 * queued objects whose box changed.
 */
#include "Model/Plan/SpatialIndex.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <boost/geometry.hpp>
#include <glm/common.hpp>
#include <boost/geometry/index/rtree.hpp>

namespace vault {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using Point = bg::model::point<float, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using Entry = std::pair<Box, const void*>;

// Infinite coordinates are clamped to this, so every box the tree sees is finite.
constexpr float kLargest = std::numeric_limits<float>::max();

// A box with a NaN in it would upset the tree: such an object is put
// everywhere, so that it is always a candidate.
Box to_box(const Bounds& b) {
  const bool usable = !std::isnan(b.min.x) && !std::isnan(b.min.y) && !std::isnan(b.max.x) &&
                      !std::isnan(b.max.y);
  // A NaN area given to query or any also becomes everything, so such a question returns every
  // object.
  const Bounds c = usable ? b : Bounds::everything();
  auto clamp = [](float v) { return std::clamp(v, -kLargest, kLargest); };
  return Box(Point(clamp(c.min.x), clamp(c.min.y)), Point(clamp(c.max.x), clamp(c.max.y)));
}

bool same(const Bounds& a, const Bounds& b) {
  return a.min == b.min && a.max == b.max;
}

// Swap-removal from a list whose entries know their place in it.
template <class PlaceOf>
void unlist(std::vector<const void*>& list, std::uint32_t place, PlaceOf place_of) {
  // Needs a non-empty list and place < size. When place is already the last index, the entry is
  // written over itself and then popped, so removing the only or the last entry also works.
  const void* last = list.back();
  list[place] = last;
  place_of(last) = place;
  list.pop_back();
}

}  // namespace

Bounds Bounds::grown(float margin) const {
  return {min - glm::vec2(margin), max + glm::vec2(margin)};
}

Bounds Bounds::around(const glm::vec2& a, const glm::vec2& b) {
  return {glm::vec2(std::min(a.x, b.x), std::min(a.y, b.y)),
          glm::vec2(std::max(a.x, b.x), std::max(a.y, b.y))};
}

Bounds Bounds::everything() { return {glm::vec2(-kLargest), glm::vec2(kLargest)}; }

Bounds Bounds::of_points(const std::vector<glm::vec2>& points) {
  // An object with no points is therefore a candidate for every question.
  if (points.empty()) return everything();
  Bounds box{points.front(), points.front()};
  for (const glm::vec2& p : points) {
    box.min = glm::min(box.min, p);
    box.max = glm::max(box.max, p);
  }
  return box;
}

struct SpatialIndex::Tree {
  bgi::rtree<Entry, bgi::linear<16>> tree;
};

SpatialIndex::SpatialIndex(BoundsOf bounds_of, SlotOf slot_of)
    : m_bounds_of(bounds_of), m_slot_of(slot_of), m_tree(std::make_unique<Tree>()) {}

SpatialIndex::~SpatialIndex() {
  // Objects that outlive the index then read as not in any index, so a later add to another index
  // is not refused.
  for (const void* object : m_members) m_slot_of(object) = IndexSlot{};
}

void SpatialIndex::add(const void* object) {
  IndexSlot& slot = m_slot_of(object);
  if (slot.member != IndexSlot::kNone) return;
  // Clearing the slot first drops any stale pending, placed or box left in it. The touch below
  // queues the object, so it only enters the tree at the next flush.
  slot = IndexSlot{};
  slot.member = static_cast<std::uint32_t>(m_members.size());
  m_members.push_back(object);
  touch(object);
}

void SpatialIndex::remove(const void* object) {
  IndexSlot& slot = m_slot_of(object);
  if (slot.member == IndexSlot::kNone) return;
  // With 100 members, the rebuild is set on the 42nd removal since the last rebuild (42*4 = 168 >
  // 164). From then on the tree keeps stale entries, which is harmless because every question
  // flushes and the rebuild drops them.
  if (!m_rebuild && ++m_removed * 4 > m_members.size() + 64) m_rebuild = true;
  // The tree finds an entry only by the exact box it was inserted under, so the stored slot.box is
  // converted the same way as at insertion.
  if (slot.placed && !m_rebuild) m_tree->tree.remove(Entry(to_box(slot.box), object));
  if (slot.pending != IndexSlot::kNone)
    unlist(m_pending, slot.pending,
           [this](const void* o) -> std::uint32_t& { return m_slot_of(o).pending; });
  unlist(m_members, slot.member,
         [this](const void* o) -> std::uint32_t& { return m_slot_of(o).member; });
  slot = IndexSlot{};
}

void SpatialIndex::touch(const void* object) {
  IndexSlot& slot = m_slot_of(object);
  // Repeated touches during a drag queue the object once; touching a non-member does nothing.
  if (slot.member == IndexSlot::kNone || slot.pending != IndexSlot::kNone) return;
  slot.pending = static_cast<std::uint32_t>(m_pending.size());
  m_pending.push_back(object);
}

bool SpatialIndex::contains(const void* object) const {
  return m_slot_of(object).member != IndexSlot::kNone;
}

void SpatialIndex::flush() const {
  if (m_pending.empty() && !m_rebuild) return;
  // Many objects to place (a plan just loaded) or gone: building the tree
  // afresh in one go is quicker than placing them one by one.
  if (m_rebuild || m_pending.size() * 4 > m_members.size()) {
    // Taken when more than a quarter of the members are queued: with 100 members, 26 pending
    // triggers it. Every box is read anew and every pending place is cleared, so m_pending is
    // emptied without swap-removal.
    m_rebuild = false;
    m_removed = 0;
    std::vector<Entry> entries;
    entries.reserve(m_members.size());
    for (const void* object : m_members) {
      IndexSlot& slot = m_slot_of(object);
      slot.box = m_bounds_of(object);
      slot.placed = true;
      slot.pending = IndexSlot::kNone;
      entries.emplace_back(to_box(slot.box), object);
    }
    m_tree->tree = bgi::rtree<Entry, bgi::linear<16>>(entries.begin(), entries.end());
    m_pending.clear();
    return;
  }
  for (const void* object : m_pending) {
    IndexSlot& slot = m_slot_of(object);
    slot.pending = IndexSlot::kNone;
    const Bounds now = m_bounds_of(object);
    if (slot.placed) {
      // An object touched but not moved costs no tree work.
      if (same(now, slot.box)) continue;
      // Removed under the old box before slot.box is overwritten, since the entry can only be
      // found by that box.
      m_tree->tree.remove(Entry(to_box(slot.box), object));
    }
    slot.box = now;
    slot.placed = true;
    m_tree->tree.insert(Entry(to_box(now), object));
  }
  m_pending.clear();
}

void SpatialIndex::query(const Bounds& area, std::vector<const void*>& out) const {
  flush();
  const Box box = to_box(area);
  for (auto it = m_tree->tree.qbegin(bgi::intersects(box)); it != m_tree->tree.qend(); ++it)
    out.push_back(it->second);
}

bool SpatialIndex::any(const Bounds& area, Test test, const void* context) const {
  flush();
  const Box box = to_box(area);
  for (auto it = m_tree->tree.qbegin(bgi::intersects(box)); it != m_tree->tree.qend(); ++it)
    if (test(it->second, context)) return true;
  return false;
}

std::size_t SpatialIndex::misplaced() const {
  std::size_t count = 0;
  for (const void* object : m_members) {
    const IndexSlot& slot = m_slot_of(object);
    // Queued objects are skipped because flush will read their box anyway. A member that was never
    // flushed is always queued, so every member counted here has been placed.
    if (slot.pending == IndexSlot::kNone && !same(slot.box, m_bounds_of(object))) ++count;
  }
  return count;
}

}  // namespace vault
