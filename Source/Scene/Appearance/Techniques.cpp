/*
 * Builds one HAppearance per table row and registers it in a pipeline's appearance table under the
 * row's id, so draw code can fetch it by TechniqueId. Each row names its shaders, attribute
 * bindings and define list, and defines_of turns the fixed-size define array into a span that ends
 * at the first null. register_techniques does its work once per pipeline; it detects an earlier
 * run by the gradient id already being present.
 */
#include "Scene/Appearance/Techniques.h"

#include <array>
#include <memory>
#include <span>

#include "Engine/hal/Records.h"
#include "Engine/pipeline/Pipeline.h"
#include "Scene/Appearance/HAppearance.h"

namespace {

using vistra::hal::AttributeBinding;

// The lit, gradient and annotation techniques each share one shader pair per family and differ
// only in their defines.
constexpr const char* k_lit_vs = "Shaders/vs_tessary_textured_lit";
constexpr const char* k_lit_ps = "Shaders/ps_tessary_textured_lit";
constexpr const char* k_gradient_vs = "Shaders/vs_tessary_gradient";
constexpr const char* k_gradient_ps = "Shaders/ps_tessary_gradient";
constexpr const char* k_annotation_vs = "Shaders/vs_annotation_blend";
constexpr const char* k_annotation_ps = "Shaders/ps_annotation_blend";

// Attribute locations paired with shader input names; the annotation colour row reuses the
// gradient bindings.
constexpr AttributeBinding k_lit_bindings[] = {{0, "aPosition"}, {1, "aNormal"}, {3, "aTexCoord0"}};
constexpr AttributeBinding k_gradient_bindings[] = {{0, "aPosition"}, {2, "aColour"}};
constexpr AttributeBinding k_annotation_tex_bindings[] = {
    {0, "aPosition"}, {3, "aTexCoord0"}, {2, "aColour"}};

struct Row {
  int m_id;
  const char* m_name;
  const char* m_vs;
  const char* m_ps;
  std::span<const AttributeBinding> m_bindings;
  // Unlisted trailing elements are value-initialised to null, which ends the list. A row may fill
  // all nine, as LitTex0Tex1BlendS2 does, and then has no terminator.
  std::array<const char*, 9> m_defines;  // null-terminated
};

constexpr const char* L = "LIGHTING";
constexpr const char* C = "CONSTANT_LIGHT";
constexpr const char* T0 = "TEXTURE0";
constexpr const char* T1 = "TEXTURE1";
constexpr const char* D0 = "DIFFUSE0";
constexpr const char* D1 = "DIFFUSE1";
constexpr const char* B = "BLENDING";
constexpr const char* S = "SHADOW";
constexpr const char* S2 = "SHADOW2";
constexpr const char* TR = "TRANSLUCENT";
constexpr const char* HL = "HIGHLIGHT";
constexpr const char* OH = "OPENING_HIGHLIGHT";
constexpr const char* HA = "HALO";

// In the order they are made.
const Row k_rows[] = {
    {10, "LitTex0", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, T0}},
    {11, "LitTex0S", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, T0, S}},
    {12, "LitTex0S2", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, T0, S, S2}},
    {22, "LitTex0", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, T0, TR}},
    {13, "LitCol", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, D0}},
    {14, "LitColS", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, D0, S}},
    {15, "LitColS2", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, D0, S, S2}},
    {19, "LitColTex0Blend", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, T0, D0, D1, B}},
    {20, "LitColTex0BlendS", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, T0, D0, D1, B, S}},
    {21, "LitColTex0BlendS2", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, T0, D0, D1, B, S, S2}},
    {23, "LitTex0Tex1Blend", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, T0, T1, D0, D1, B}},
    {24, "LitTex0Tex1BlendS", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, T0, T1, D0, D1, B, S}},
    {25,
     "LitTex0Tex1BlendS2",
     k_lit_vs,
     k_lit_ps,
     k_lit_bindings,
     {L, C, T0, T1, D0, D1, B, S, S2}},
    {16, "LitColBlend", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, D0, D1, B}},
    {17, "LitColBlendS", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, D0, D1, B, S}},
    {18, "LitColBlendS2", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, D0, D1, B, S, S2}},
    {26, "LitTex0HighLight", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, T0, HL}},
    {27, "LitTex0HighLightS", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, T0, HL, S}},
    {28, "LitTex0HighLightS2", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, T0, HL, S, S2}},
    {32, "LitTex0TransHighLight", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, T0, TR, HL}},
    {29, "LitColHighLight", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, D0, HL}},
    {30, "LitColHighLightS", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, D0, HL, S}},
    {31, "LitColHighLightS2", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, D0, HL, S, S2}},
    {33, "LitColOpeningHighLight", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, D0, OH}},
    {34, "LitColOpeningHighLightS", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, D0, OH, S}},
    {35, "LitColOpeningHighLightS2", k_lit_vs, k_lit_ps, k_lit_bindings, {L, C, D0, OH, S, S2}},
    {9, "Gradient", k_gradient_vs, k_gradient_ps, k_gradient_bindings, {}},
    {38, "GradientBlend", k_gradient_vs, k_gradient_ps, k_gradient_bindings, {B}},
    {36,
     "AnnotationTexColorBlend",
     k_annotation_vs,
     k_annotation_ps,
     k_annotation_tex_bindings,
     {D0}},
    {37, "AnnotationColorBlend", k_annotation_vs, k_annotation_ps, k_gradient_bindings, {}},
    {40, "AnnotationTexHaloBlend", k_annotation_vs, k_annotation_ps, k_annotation_tex_bindings, {D0, HA}},
};

// Counts up to the first null or the end of the array, so the nine-define row gives a span of 9
// and the first LitTex0 row a span of 3.
std::span<const char* const> defines_of(const Row& row) {
  std::size_t count = 0;
  while (count < row.m_defines.size() && row.m_defines[count]) ++count;
  return {row.m_defines.data(), count};
}

}  // namespace

TechniqueId with_shadows(TechniqueId family, ShadowVariant variant) {
  // Plain addition with no check: lit_col 13 with two_maps gives 15, which is LitColS2 in the
  // table, while gradient 9 with one_map gives 10, which is lit_tex0.
  return static_cast<TechniqueId>(static_cast<int>(family) + static_cast<int>(variant));
}

bool register_techniques(vistra::pipeline::Pipeline* pipeline, vistra::hal::Renderer* renderer) {
  // Null arguments register nothing and return false.
  if (!pipeline || !renderer) return false;
  // Keyed on the table: a pipeline made anew (after the GL set-up ran again)
  // lacks the first id even when the renderer's address repeats.
  if (pipeline->get_appearances().has_appearance(static_cast<int>(TechniqueId::gradient)))
    return true;
  bool built = true;
  for (const Row& row : k_rows) {
    auto appearance = std::make_unique<HAppearance>(row.m_name, renderer);
    // The call comes before && built, so every row is still added after one fails to build;
    // written as built && call, a failure would skip every later row.
    built = appearance->add_plan_technique(row.m_vs, row.m_ps, row.m_bindings, defines_of(row)) && built;
    // The pipeline takes ownership of each appearance, whether or not its program built.
    pipeline->adopt_appearance(std::move(appearance), row.m_id);
  }
  return built;
}

vistra::pipeline::Appearance* technique_appearance(vistra::pipeline::Pipeline& pipeline,
                                                   TechniqueId id) {
  return pipeline.get_appearances().get_appearance(static_cast<int>(id));
}
