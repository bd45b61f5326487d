#pragma once
// The top-level nodes of a scene binned by their cull boxes into square
// cells of the ground, so that the nodes a view or a pick ray meets are
// found by visiting the cells it covers, not every node. Nodes without a
// cull box are always found. Nodes say when their box changed; the grid
// bins them anew just before its next query. Queries answer in the order
// the nodes were added.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>

#include "Engine/pipeline/Geometry.h"
#include "Engine/toolbox/NonCopyable.h"

namespace vistra::scene {

class SceneNode;

class CullingGrid : public toolbox::meta::NonCopyable {
 public:
  explicit CullingGrid(float cell_size = 6.0f);
  ~CullingGrid();

  void insert(SceneNode* node);
  void remove(SceneNode* node);
  void moved(SceneNode* node);

  void collect_in_view(const glm::mat4& view_projection, std::vector<SceneNode*>& out);
  void collect_along(const pipeline::Ray& ray, std::vector<SceneNode*>& out);
  void collect_over(float min_x, float min_z, float max_x, float max_z, std::vector<SceneNode*>& out);

  std::size_t size() const { return m_entries.size() - m_free.size(); }

 private:
  struct Entry {
    SceneNode* node = nullptr;
    std::uint64_t order = 0;
    pipeline::AABox box;
    int x0 = 0, z0 = 0, x1 = -1, z1 = -1;  // cells it is binned in; none when x1 < x0
    bool boxed = false;
    bool dirty = false;
    std::uint32_t stamp = 0;
  };
  struct Range {
    int x0, z0, x1, z1;
    bool empty() const { return x1 < x0 || z1 < z0; }
  };

  void refresh();
  void place(std::uint32_t slot);
  void unplace(std::uint32_t slot);
  std::vector<std::uint32_t>* cell(int x, int z, bool make);
  int cell_of(float coordinate) const;
  // The cells of the ground rectangle, clipped to those that hold nodes.
  Range cells_over(float min_x, float min_z, float max_x, float max_z) const;
  // Starts a query: the unboxed nodes, and a new stamp for the rest.
  void begin(std::vector<std::uint32_t>& found);
  void finish(std::vector<std::uint32_t>& found, std::vector<SceneNode*>& out) const;
  template <class Test>
  void gather(const Range& range, Test&& test, std::vector<std::uint32_t>& found);

  float m_cell_size;
  std::vector<Entry> m_entries;
  std::vector<std::uint32_t> m_free;
  std::vector<std::uint32_t> m_dirty;
  std::vector<std::uint32_t> m_unboxed;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> m_cells;
  // The cells that ever held a node.
  Range m_used{0, 0, -1, -1};
  std::uint64_t m_next_order = 0;
  std::uint32_t m_stamp = 0;
  std::vector<std::uint32_t> m_found;
  // Moves on with every node that comes, goes or moves; the last view
  // asked for, at which count, and what it found.
  std::uint64_t m_changes = 0;
  std::uint64_t m_view_changes = ~0ull;
  glm::mat4 m_view_matrix{0.0f};
  std::vector<SceneNode*> m_view_nodes;
};

}  // namespace vistra::scene
