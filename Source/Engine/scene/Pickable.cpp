/*
 * Counts materials handed out to be written in place, and narrows a pickable's selector to a model
 * selector.
 */
#include "Engine/scene/Pickable.h"

#include "Engine/pipeline/ModelSelector.h"

namespace vistra::scene {

namespace {
std::uint64_t g_handed_out_materials = 0;
}

std::uint64_t handed_out_materials() { return g_handed_out_materials; }

void note_material_handed_out() { ++g_handed_out_materials; }

pipeline::ModelSelector* SelectionPickable::get_model_selector() {
  return dynamic_cast<pipeline::ModelSelector*>(m_selector);
}

}  // namespace vistra::scene
