/*
 * Keeps each inserted node in a slot of m_entries and bins it into every ground cell (x, z) its
 * cull box spans, so a query visits only the cells it covers. insert and moved only queue slots on
 * m_dirty; every query starts with begin, whose refresh unplaces and places those slots, so
 * binning waits until it is needed. A query then gathers slots from the covered cells, using a
 * per-entry stamp so a box spread over many cells is tested once, and finish sorts the hits by
 * insertion order and maps them to nodes. Removed slots go on m_free for reuse, and
 * collect_in_view keeps its last answer until the matrix or m_changes moves.
 */
#include "Engine/scene/CullingGrid.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Engine/scene/SceneNode.h"

namespace vistra::scene {
namespace {

// Held in node->m_grid_slot for a node in no grid; insert refuses any node whose slot is not this.
constexpr std::uint32_t k_no_slot = ~0u;
// A box over more cells than this is visited always: binning it would cost
// more than it saves.
constexpr long k_max_cells = 4096;
// Cell indices stay well inside int, whatever the coordinates.
constexpr float k_max_index = 1 << 20;

// Rejects NaN or infinite coordinates and inverted boxes (min > max); place then treats the node
// as unboxed, so every query finds it.
bool usable(const pipeline::AABox& box) {
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(box.min[i]) || !std::isfinite(box.max[i]) || box.min[i] > box.max[i]) return false;
  }
  return true;
}

// x goes in the high 32 bits and z in the low, each cast through uint32 so a negative index keeps
// its bit pattern: (-1, 2) gives 0xFFFFFFFF00000002. Distinct pairs always give distinct keys.
std::uint64_t cell_key(int x, int z) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(z);
}

// Per plane, takes the corner farthest along the plane's normal; if even that corner is behind the
// plane, the whole box is. A box that meets the frustum is never reported outside, though some
// boxes near its edges pass without meeting it.
bool outside(const pipeline::Frustum& frustum, const pipeline::AABox& box) {
  for (const pipeline::FrustumPlane& plane : frustum.m_planes) {
    const glm::vec3 far_corner(plane.x >= 0.0f ? box.max.x : box.min.x, plane.y >= 0.0f ? box.max.y : box.min.y,
                               plane.z >= 0.0f ? box.max.z : box.min.z);
    if (plane.x * far_corner.x + plane.y * far_corner.y + plane.z * far_corner.z + plane.w < 0.0f) return true;
  }
  return false;
}

// The segment origin + t * direction, t in [0, 1], against the box.
bool segment_meets(const pipeline::Ray& ray, const pipeline::AABox& box) {
  // Slab test with t clamped to [0, 1]. With origin x = 0, direction x = 10 and box x in [2, 4],
  // the x slab gives t in [0.2, 0.4]. An axis with no direction needs the origin inside that slab.
  float t0 = 0.0f, t1 = 1.0f;
  for (int i = 0; i < 3; ++i) {
    const float o = ray.origin[i], d = ray.direction[i];
    if (d == 0.0f) {
      if (o < box.min[i] || o > box.max[i]) return false;
      continue;
    }
    float a = (box.min[i] - o) / d, b = (box.max[i] - o) / d;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

// A cell size that is zero, negative or NaN falls back to 6.
CullingGrid::CullingGrid(float cell_size) : m_cell_size(cell_size > 0.0f ? cell_size : 6.0f) {}

// Clears the slot of every node still held, so none keeps an index into a grid that is gone and
// each can be inserted elsewhere.
CullingGrid::~CullingGrid() {
  for (Entry& entry : m_entries) {
    if (entry.node) entry.node->m_grid_slot = k_no_slot;
  }
}

// --- membership -----------------------------------------------------------------

void CullingGrid::insert(SceneNode* node) {
  // A node belongs to at most one grid at a time; a repeated insert does nothing.
  if (!node || node->m_grid_slot != k_no_slot) return;
  // Any change to m_changes invalidates collect_in_view's cached answer.
  ++m_changes;
  std::uint32_t slot;
  if (!m_free.empty()) {
    slot = m_free.back();
    m_free.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(m_entries.size());
    m_entries.emplace_back();
  }
  Entry& entry = m_entries[slot];
  // Resets the reused slot so no stamp, box or cell range of its previous node survives.
  entry = Entry();
  entry.node = node;
  // Orders only grow, so a node removed and inserted again sorts after the nodes already present.
  entry.order = m_next_order++;
  // The node is not binned yet: the next query's refresh places it.
  entry.dirty = true;
  node->m_grid_slot = slot;
  m_dirty.push_back(slot);
}

void CullingGrid::remove(SceneNode* node) {
  // The range check also turns away a node whose slot is k_no_slot.
  if (!node || node->m_grid_slot == k_no_slot || node->m_grid_slot >= m_entries.size()) return;
  const std::uint32_t slot = node->m_grid_slot;
  ++m_changes;
  // Must run before the entry is reset, because it needs the old cell range and boxed flag to find
  // the lists that hold the slot.
  unplace(slot);
  // A slot still listed as dirty is skipped there: its node is gone, or a
  // newer node took the slot and is listed again.
  m_entries[slot] = Entry();
  m_free.push_back(slot);
  node->m_grid_slot = k_no_slot;
}

void CullingGrid::moved(SceneNode* node) {
  if (!node || node->m_grid_slot >= m_entries.size()) return;
  ++m_changes;
  Entry& entry = m_entries[node->m_grid_slot];
  // The dirty flag keeps a node that moves often from being listed more than once.
  if (entry.dirty) return;
  entry.dirty = true;
  m_dirty.push_back(node->m_grid_slot);
}

// --- binning --------------------------------------------------------------------

int CullingGrid::cell_of(float coordinate) const {
  // floor sends negatives to the lower cell: with cell size 6, -0.5 gives -1, 5.9 gives 0, 6 gives
  // 1. The clamp keeps indices within plus or minus 2^20.
  const float index = std::floor(coordinate / m_cell_size);
  return static_cast<int>(std::clamp(index, -k_max_index, k_max_index));
}

// With make the map creates an empty list; without it the lookup never grows the map, so queries
// add no cells.
std::vector<std::uint32_t>* CullingGrid::cell(int x, int z, bool make) {
  if (make) return &m_cells[cell_key(x, z)];
  auto it = m_cells.find(cell_key(x, z));
  return it == m_cells.end() ? nullptr : &it->second;
}

void CullingGrid::place(std::uint32_t slot) {
  Entry& entry = m_entries[slot];
  pipeline::AABox box;
  // A node that reports no cull box, or an unusable one, stays unboxed.
  entry.boxed = entry.node->get_cull_box(box) && usable(box);
  if (entry.boxed) {
    entry.box = box;
    entry.x0 = cell_of(box.min.x);
    entry.x1 = cell_of(box.max.x);
    entry.z0 = cell_of(box.min.z);
    entry.z1 = cell_of(box.max.z);
    // Counted in long so huge ranges can't overflow int: a box over x 0..30 and z 0..12 with cell
    // size 6 spans cells 0..5 by 0..2, 18 cells.
    const long cells = (static_cast<long>(entry.x1) - entry.x0 + 1) * (static_cast<long>(entry.z1) - entry.z0 + 1);
    entry.boxed = cells <= k_max_cells;
  }
  if (!entry.boxed) {
    // An empty range, so unplace walks no cells for an unboxed entry.
    entry.x0 = entry.z0 = 0;
    entry.x1 = entry.z1 = -1;
    m_unboxed.push_back(slot);
    return;
  }
  for (int x = entry.x0; x <= entry.x1; ++x) {
    for (int z = entry.z0; z <= entry.z1; ++z) cell(x, z, true)->push_back(slot);
  }
  // m_used only ever grows; it stays as wide when nodes leave.
  if (m_used.empty()) {
    m_used = {entry.x0, entry.z0, entry.x1, entry.z1};
  } else {
    m_used = {std::min(m_used.x0, entry.x0), std::min(m_used.z0, entry.z0), std::max(m_used.x1, entry.x1),
              std::max(m_used.z1, entry.z1)};
  }
}

void CullingGrid::unplace(std::uint32_t slot) {
  Entry& entry = m_entries[slot];
  // Swap-and-pop removal: order within a cell list is not kept, which is harmless because finish
  // sorts. A slot not in the list is ignored.
  auto take_out = [slot](std::vector<std::uint32_t>& list) {
    auto it = std::find(list.begin(), list.end(), slot);
    if (it == list.end()) return;
    *it = list.back();
    list.pop_back();
  };
  if (!entry.boxed) {
    take_out(m_unboxed);
    return;
  }
  for (int x = entry.x0; x <= entry.x1; ++x) {
    for (int z = entry.z0; z <= entry.z1; ++z) {
      if (std::vector<std::uint32_t>* list = cell(x, z, false)) take_out(*list);
    }
  }
  // Marks the entry unbinned, so a second unplace only searches m_unboxed and finds nothing.
  entry.boxed = false;
  entry.x1 = entry.z1 = -1;
}

void CullingGrid::refresh() {
  for (std::uint32_t slot : m_dirty) {
    Entry& entry = m_entries[slot];
    // Skips removed slots and duplicate listings: a reused slot is listed twice, and the first
    // pass clears its dirty flag.
    if (!entry.node || !entry.dirty) continue;
    entry.dirty = false;
    unplace(slot);
    place(slot);
  }
  m_dirty.clear();
}

// --- queries ----------------------------------------------------------------------

CullingGrid::Range CullingGrid::cells_over(float min_x, float min_z, float max_x, float max_z) const {
  // The negated comparisons also reject NaN bounds.
  if (m_used.empty() || !(min_x <= max_x) || !(min_z <= max_z)) return {0, 0, -1, -1};
  // The result can be empty when the rectangle lies wholly outside m_used.
  return {std::max(m_used.x0, cell_of(min_x)), std::max(m_used.z0, cell_of(min_z)),
          std::min(m_used.x1, cell_of(max_x)), std::min(m_used.z1, cell_of(max_z))};
}

void CullingGrid::begin(std::vector<std::uint32_t>& found) {
  // Bins current first, so every query sees each node's latest box.
  refresh();
  found.clear();
  // When the stamp wraps to 0, every entry's stamp is reset and counting restarts at 1, so no old
  // stamp can equal the current one.
  if (++m_stamp == 0) {
    for (Entry& entry : m_entries) entry.stamp = 0;
    m_stamp = 1;
  }
  // Unboxed nodes are found without any test.
  found.insert(found.end(), m_unboxed.begin(), m_unboxed.end());
}

// An entry binned in several cells is met once per cell; the stamp lets it be tested and added
// only the first time in this query.
template <class Test>
void CullingGrid::gather(const Range& range, Test&& test, std::vector<std::uint32_t>& found) {
  for (int x = range.x0; x <= range.x1; ++x) {
    for (int z = range.z0; z <= range.z1; ++z) {
      const std::vector<std::uint32_t>* list = cell(x, z, false);
      if (!list) continue;
      for (std::uint32_t slot : *list) {
        Entry& entry = m_entries[slot];
        if (entry.stamp == m_stamp) continue;
        entry.stamp = m_stamp;
        if (test(entry.box)) found.push_back(slot);
      }
    }
  }
}

// Sorting by order makes the answer independent of the cells' visiting order and of swap-and-pop
// removals.
void CullingGrid::finish(std::vector<std::uint32_t>& found, std::vector<SceneNode*>& out) const {
  std::sort(found.begin(), found.end(),
            [this](std::uint32_t a, std::uint32_t b) { return m_entries[a].order < m_entries[b].order; });
  out.clear();
  out.reserve(found.size());
  for (std::uint32_t slot : found) out.push_back(m_entries[slot].node);
}

void CullingGrid::collect_in_view(const glm::mat4& view_projection, std::vector<SceneNode*>& out) {
  // The same view of the grid as it was (the overlay after the main view).
  if (m_view_changes == m_changes && m_view_matrix == view_projection) {
    out = m_view_nodes;
    return;
  }
  begin(m_found);
  const pipeline::Frustum frustum(view_projection);
  // The view's ground footprint: its eight corners, or every used cell when
  // a corner can't be placed.
  Range range = m_used;
  // The footprint comes from unprojecting the eight corners of the clip cube; only their x and z
  // matter, since cells are ground squares.
  const glm::mat4 inverse = glm::inverse(view_projection);
  float min_x = std::numeric_limits<float>::max(), min_z = min_x, max_x = -min_x, max_z = -min_x;
  bool placed = true;
  for (float x : {-1.0f, 1.0f}) {
    for (float y : {-1.0f, 1.0f}) {
      for (float z : {-1.0f, 1.0f}) {
        const glm::vec4 p = inverse * glm::vec4(x, y, z, 1.0f);
        // A corner with w <= 0 or a non-finite position can't be placed; the full used range is
        // then scanned.
        if (!(p.w > 0.0f) || !std::isfinite(p.x / p.w) || !std::isfinite(p.z / p.w)) placed = false;
        // This leaves only the innermost loop, but placed stays false, so the remaining corners
        // are computed and dropped.
        if (!placed) break;
        min_x = std::min(min_x, p.x / p.w);
        max_x = std::max(max_x, p.x / p.w);
        min_z = std::min(min_z, p.z / p.w);
        max_z = std::max(max_z, p.z / p.w);
      }
    }
  }
  if (placed) range = cells_over(min_x, min_z, max_x, max_z);
  // Each box in range is kept unless the frustum test puts it wholly outside.
  gather(range, [&](const pipeline::AABox& box) { return !outside(frustum, box); }, m_found);
  finish(m_found, out);
  // Cached by matrix and change count, so a second query with the same view and no changes copies
  // this answer.
  m_view_nodes = out;
  m_view_matrix = view_projection;
  m_view_changes = m_changes;
}

void CullingGrid::collect_over(float min_x, float min_z, float max_x, float max_z, std::vector<SceneNode*>& out) {
  begin(m_found);
  gather(cells_over(min_x, min_z, max_x, max_z),
         [&](const pipeline::AABox& box) {
           // Overlap on x and z only, boundaries inclusive; height is ignored.
           return box.min.x <= max_x && box.max.x >= min_x && box.min.z <= max_z && box.max.z >= min_z;
         },
         m_found);
  finish(m_found, out);
}

void CullingGrid::collect_along(const pipeline::Ray& ray, std::vector<SceneNode*>& out) {
  begin(m_found);
  if (!m_used.empty()) {
    // The segment clipped to the used cells' ground rectangle, then walked
    // cell by cell across the ground.
    const float lo_x = static_cast<float>(m_used.x0) * m_cell_size, hi_x = static_cast<float>(m_used.x1 + 1) * m_cell_size;
    const float lo_z = static_cast<float>(m_used.z0) * m_cell_size, hi_z = static_cast<float>(m_used.z1 + 1) * m_cell_size;
    const float ox = ray.origin.x, oz = ray.origin.z, dx = ray.direction.x, dz = ray.direction.z;
    float t0 = 0.0f, t1 = 1.0f;
    // A non-finite origin or direction skips the walk, so only unboxed nodes are returned.
    bool crosses = std::isfinite(ox) && std::isfinite(oz) && std::isfinite(dx) && std::isfinite(dz);
    auto clip = [&](float o, float d, float lo, float hi) {
      if (d == 0.0f) {
        if (o < lo || o > hi) crosses = false;
        return;
      }
      float a = (lo - o) / d, b = (hi - o) / d;
      if (a > b) std::swap(a, b);
      t0 = std::max(t0, a);
      t1 = std::min(t1, b);
    };
    if (crosses) {
      clip(ox, dx, lo_x, hi_x);
      clip(oz, dz, lo_z, hi_z);
    }
    if (crosses && t0 <= t1) {
      auto test = [&](const pipeline::AABox& box) { return segment_meets(ray, box); };
      const float sx = ox + dx * t0, sz = oz + dz * t0;
      // Clamped because rounding at t0 on the rectangle's border can land one cell outside it.
      int x = std::clamp(cell_of(sx), m_used.x0, m_used.x1), z = std::clamp(cell_of(sz), m_used.z0, m_used.z1);
      const int end_x = std::clamp(cell_of(ox + dx * t1), m_used.x0, m_used.x1);
      const int end_z = std::clamp(cell_of(oz + dz * t1), m_used.z0, m_used.z1);
      // A zero axis steps -1, but its next border is infinite, so the walk never steps along it.
      const int step_x = dx > 0.0f ? 1 : -1, step_z = dz > 0.0f ? 1 : -1;
      // Ray parameter at the next cell border on each axis, and per cell.
      const float inf = std::numeric_limits<float>::infinity();
      // t at the next border in the walk's direction: with size 6, origin x 1, direction x 12 and
      // cell 0, the border at 6 gives t = 5/12, and each later border is delta_x = 0.5 further.
      float next_x = dx == 0.0f ? inf : ((static_cast<float>(x + (dx > 0.0f)) * m_cell_size) - ox) / dx;
      float next_z = dz == 0.0f ? inf : ((static_cast<float>(z + (dz > 0.0f)) * m_cell_size) - oz) / dz;
      const float delta_x = dx == 0.0f ? inf : m_cell_size / std::fabs(dx);
      const float delta_z = dz == 0.0f ? inf : m_cell_size / std::fabs(dz);
      // A walk across the ground visits at most width plus height cells, which caps the loop
      // should rounding keep it from meeting the end cell.
      const long limit = (static_cast<long>(m_used.x1) - m_used.x0 + 1) + (static_cast<long>(m_used.z1) - m_used.z0 + 1);
      for (long visited = 0; visited <= limit; ++visited) {
        // With the cells about it: a ray along a cell border must not slip
        // between two cells by rounding.
        gather({std::max(x - 1, m_used.x0), std::max(z - 1, m_used.z0), std::min(x + 1, m_used.x1),
                std::min(z + 1, m_used.z1)},
               test, m_found);
        if (x == end_x && z == end_z) break;
        // On a tie the walk steps along z.
        if (next_x < next_z) {
          x += step_x;
          next_x += delta_x;
        } else {
          z += step_z;
          next_z += delta_z;
        }
        // Leaving the used rectangle means no further cell can hold a node.
        if (x < m_used.x0 || x > m_used.x1 || z < m_used.z0 || z > m_used.z1) break;
      }
    }
  }
  // Runs even without a walk, so the unboxed nodes are always returned.
  finish(m_found, out);
}

}  // namespace vistra::scene
