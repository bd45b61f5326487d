#pragma once
// A bounding-box index over plan objects (walls, rooms, magnets) that answers
// "what could be near here" so that searches look at a few candidates
// instead of the whole plan. Objects say where they moved; the index places
// them anew when it is next asked, so a drag that moves an object many times
// between two questions costs one update. It only narrows the search: every
// caller still applies its own exact test to the candidates, in its own
// order.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

namespace vault {

struct Bounds {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};

  // Grown by margin on every side.
  Bounds grown(float margin) const;
  static Bounds around(const glm::vec2& a, const glm::vec2& b);
  // A box no finite position lies outside of.
  static Bounds everything();
  // The box of the points; everything for none.
  static Bounds of_points(const std::vector<glm::vec2>& points);
};

// Where an object stands in a SpatialIndex; the object keeps it and leaves
// it alone.
struct IndexSlot {
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t member = kNone;   // place in the index's list of objects
  std::uint32_t pending = kNone;  // place in its list of objects to place
  bool placed = false;            // in the tree, under box
  Bounds box;
};

class SpatialIndex {
 public:
  // How the index reads an object's box and slot.
  using BoundsOf = Bounds (*)(const void*);
  using SlotOf = IndexSlot& (*)(const void*);

  SpatialIndex(BoundsOf bounds_of, SlotOf slot_of);
  ~SpatialIndex();
  SpatialIndex(const SpatialIndex&) = delete;
  SpatialIndex& operator=(const SpatialIndex&) = delete;

  // Adding an object already in, or removing one that is not, does nothing.
  void add(const void* object);
  void remove(const void* object);
  // The object's box may have changed.
  void touch(const void* object);
  bool contains(const void* object) const;
  std::size_t size() const { return m_members.size(); }

  // Appends the objects whose box meets the area, each once, in no order.
  void query(const Bounds& area, std::vector<const void*>& out) const;
  // Whether test(object, context) holds for an object whose box meets the
  // area; the search stops at the first.
  using Test = bool (*)(const void* object, const void* context);
  bool any(const Bounds& area, Test test, const void* context) const;
  // Objects not waiting to be placed whose box is no longer the one they
  // were placed under: objects that moved without saying so.
  std::size_t misplaced() const;

 private:
  struct Tree;
  void flush() const;

  BoundsOf m_bounds_of;
  SlotOf m_slot_of;
  std::vector<const void*> m_members;
  mutable std::vector<const void*> m_pending;
  mutable std::unique_ptr<Tree> m_tree;
  // Many objects leaving (a plan torn down) are not taken out one by one:
  // the tree is built afresh from the members at the next question.
  mutable std::size_t m_removed = 0;
  mutable bool m_rebuild = false;
};

// The index typed for one kind of object, which provides
// `IndexSlot& index_slot() const` and `Bounds index_bounds() const`.
template <class T>
class IndexOf {
 public:
  IndexOf() : m_index(&bounds_of, &slot_of) {}

  void add(const T* object) { m_index.add(object); }
  void remove(const T* object) { m_index.remove(object); }
  void touch(const T* object) { m_index.touch(object); }
  bool contains(const T* object) const { return m_index.contains(object); }
  std::size_t size() const { return m_index.size(); }
  std::size_t misplaced() const { return m_index.misplaced(); }

  // Appends the objects whose box meets the area, each once, in no order.
  void query(const Bounds& area, std::vector<T*>& out) const {
    m_scratch.clear();
    m_index.query(area, m_scratch);
    for (const void* object : m_scratch) out.push_back(const_cast<T*>(static_cast<const T*>(object)));
  }
  // Whether test(object) holds for an object whose box meets the area.
  template <class Test>
  bool any(const Bounds& area, const Test& test) const {
    return m_index.any(
        area,
        [](const void* object, const void* context) {
          return (*static_cast<const Test*>(context))(*static_cast<const T*>(object));
        },
        &test);
  }

 private:
  static Bounds bounds_of(const void* object) { return static_cast<const T*>(object)->index_bounds(); }
  static IndexSlot& slot_of(const void* object) { return static_cast<const T*>(object)->index_slot(); }

  SpatialIndex m_index;
  mutable std::vector<const void*> m_scratch;
};

}  // namespace vault
