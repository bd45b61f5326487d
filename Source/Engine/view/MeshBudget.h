#pragma once
// How many visuals keep what they built for drawing. A visual prepared in a
// frame is seen; once more visuals than the budget may hold meshes, those
// seen longest ago drop theirs (prepare builds them again on sight) until a
// quarter of the budget is free. Visuals of the current frame are never
// dropped: a view showing more than the budget keeps all it shows, and the
// next drop waits until a quarter of the budget more has been seen.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistra::pipeline {
class IVisual;
}

namespace vistra::view {

class MeshBudget {
 public:
  explicit MeshBudget(std::size_t budget) : m_budget(budget) {}

  void set_budget(std::size_t budget) { m_budget = m_next_drop = budget; }
  void begin_frame() { ++m_frame; }
  void seen(pipeline::IVisual& visual);
  bool over() const { return m_holding > m_next_drop; }
  // `visuals`: every visual of the scene, so that those deleted since are
  // no longer counted. Answers how many dropped meshes.
  std::size_t drop_oldest(const std::vector<pipeline::IVisual*>& visuals);

  std::size_t holding() const { return m_holding; }
  std::uint64_t frame() const { return m_frame; }

 private:
  std::size_t m_budget;
  std::size_t m_holding = 0;
  std::size_t m_next_drop = m_budget;  // holding more: time to drop
  std::uint64_t m_frame = 1;
};

}  // namespace vistra::view
