#include "Engine/view/MeshBudget.h"

#include <algorithm>

#include "Engine/pipeline/IVisual.h"

namespace vistra::view {

void MeshBudget::seen(pipeline::IVisual& visual) {
  if (!visual.m_holds_meshes) {
    visual.m_holds_meshes = true;
    ++m_holding;
  }
  visual.m_seen_frame = m_frame;
}

std::size_t MeshBudget::drop_oldest(const std::vector<pipeline::IVisual*>& visuals) {
  std::vector<pipeline::IVisual*> unseen;
  std::size_t holding = 0;
  for (pipeline::IVisual* visual : visuals) {
    if (!visual || !visual->m_holds_meshes) continue;
    ++holding;
    if (visual->m_seen_frame != m_frame) unseen.push_back(visual);
  }
  m_holding = holding;
  const std::size_t keep = m_budget - m_budget / 4;
  const std::size_t count = m_holding > keep ? std::min(m_holding - keep, unseen.size()) : 0;
  // Oldest first; equal ages in scene order, so runs repeat.
  std::stable_sort(unseen.begin(), unseen.end(), [](const pipeline::IVisual* a, const pipeline::IVisual* b) {
    return a->m_seen_frame < b->m_seen_frame;
  });
  std::size_t dropped = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (unseen[i]->drop_meshes()) ++dropped;
    unseen[i]->m_holds_meshes = false;
    --m_holding;
  }
  // Whatever the view still shows stays: not looked at again before as many
  // more are held as a drop would free.
  m_next_drop = std::max(m_budget, m_holding + m_budget / 4);
  return dropped;
}

}  // namespace vistra::view
