#pragma once
// The appearance of every plan-scene draw item: walls, floors, ceilings,
// furniture, the ground and the annotation batches. One technique each; it
// writes the camera, item and material uniforms, the diffuse textures, the
// render states, the shadow maps with their light matrices and the ambient
// level.
#include "Engine/pipeline/Appearance.h"

class HAppearance : public vistra::pipeline::BaseAppearance {
 public:
  HAppearance(const char* name, vistra::hal::Renderer* renderer) : BaseAppearance(name, renderer) {}

  // False, with a line on standard error, when the pass has no token list;
  // false without a line when the technique's program did not build.
  bool apply_technique(vistra::pipeline::Technique& technique, vistra::pipeline::DrawItem& item,
                       vistra::pipeline::PassContext& context) override;
};
