#include "Engine/scene/Pickable.h"

#include "Engine/pipeline/ModelSelector.h"

namespace vistra::scene {

pipeline::ModelSelector* SelectionPickable::get_model_selector() {
  return dynamic_cast<pipeline::ModelSelector*>(m_selector);
}

}  // namespace vistra::scene
