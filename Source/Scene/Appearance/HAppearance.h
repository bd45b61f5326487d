#pragma once
// The appearance of every plan-scene draw item: walls, floors, ceilings,
// furniture, the ground and the annotation batches. One technique each; it
// writes the camera, item and material uniforms, the diffuse textures, the
// render states, the shadow maps with their light matrices and the ambient
// level.
//
// A lit technique also draws through narrower programs where part of its
// work cannot show: a blending look in the plan view (only the flat plan
// look is seen) or in 3D (only the lit look), and a material without a
// specular colour. They draw the same pixels for less work per fragment;
// each is built the first time a frame needs it.
#include <array>
#include <span>
#include <vector>

#include "Engine/pipeline/Appearance.h"

class HAppearance : public vistra::pipeline::BaseAppearance {
 public:
  HAppearance(const char* name, vistra::hal::Renderer* renderer) : BaseAppearance(name, renderer) {}
  ~HAppearance() override;

  // The technique, remembering its shaders and defines for the narrower
  // programs; the shaders' names and the bindings are kept, not copied.
  bool add_plan_technique(const char* vertex_shader, const char* pixel_shader,
                          std::span<const vistra::hal::AttributeBinding> bindings,
                          std::span<const char* const> defines);

  // False, with a line on standard error, when the pass has no token list;
  // false without a line when the technique's program did not build.
  bool apply_technique(vistra::pipeline::Technique& technique, vistra::pipeline::DrawItem& item,
                       vistra::pipeline::PassContext& context) override;

  // Off: every item draws through its full program (to compare pictures).
  static void set_narrowing(bool on);

 private:
  // Bit 0: no specular; bits 1-2: the plan look only, the 3D look only.
  static constexpr int k_no_specular = 1;
  static constexpr int k_plan_look = 2;
  static constexpr int k_look_3d = 4;

  int narrowing_of(const vistra::pipeline::DrawItem& item, const vistra::pipeline::Camera& camera) const;
  vistra::pipeline::Technique& narrowed(vistra::pipeline::Technique& full, int key);

  const char* m_vertex_shader = nullptr;
  const char* m_pixel_shader = nullptr;
  std::span<const vistra::hal::AttributeBinding> m_bindings;
  std::vector<const char*> m_defines;
  bool m_lighting = false;
  bool m_blending = false;
  // By key, without an effect until first needed; a program that failed
  // to build stays here with an effect that is not usable, and the full
  // one draws instead.
  std::array<vistra::pipeline::Technique, 6> m_narrow;
};
