#include "Engine/scene/Pickable.h"

namespace vistra::scene {

// The model selector is not part of the engine yet: no selector is one.
pipeline::ModelSelector* SelectionPickable::get_model_selector() { return nullptr; }

}  // namespace vistra::scene
