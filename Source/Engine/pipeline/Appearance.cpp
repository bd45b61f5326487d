/*
 * Runs each draw item's techniques for a pass and writes their tokens into the pass's list, in a
 * fixed order: an effect token, then optional texture and render-state tokens, then a uniforms
 * token that points at a per-draw copy of the technique's uniform block. BaseAppearance builds its
 * techniques through the renderer and hands their effects back to it when destroyed.
 * ShadowCastAppearance writes only the matrix, depth states and shadow intensity. DebugAppearance
 * has a single effect and a fresh block per draw. AppearanceTable maps ids to appearances it does
 * not own.
 */
#include "Engine/pipeline/Appearance.h"

#include "Engine/hal/Log.h"
#include "Engine/hal/Renderer.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/Texture.h"

namespace vistra::pipeline {
namespace {

void report_no_stream() { hal::log_line("Error : no stream in context"); }

}  // namespace

BaseAppearance::BaseAppearance(const char* name, hal::Renderer* renderer) : Appearance(name), m_renderer(renderer) {}

BaseAppearance::~BaseAppearance() {
  // Each effect goes back to the renderer before the vector's unique_ptrs free the technique
  // records.
  for (Technique& technique : m_techniques) destroy(technique);
}

void BaseAppearance::destroy(Technique& technique) {
  if (technique.m_effect && m_renderer) m_renderer->destroy_effect(*technique.m_effect);
}

Technique BaseAppearance::make_technique(const char* vertex_shader, const char* pixel_shader,
                                         std::span<const hal::AttributeBinding> bindings,
                                         std::span<const char* const> defines, bool& built) {
  Technique technique;
  // Null shader names are passed on as empty strings.
  technique.m_effect = m_renderer->create_effect(vertex_shader ? vertex_shader : "", pixel_shader ? pixel_shader : "");
  // The build result only goes back through `built`; the uniform block is still created and the
  // technique still returned when it is false.
  built = m_renderer->build_effect(*technique.m_effect, bindings, defines);
  technique.m_uniforms = m_renderer->create_uniform_block(*technique.m_effect);
  return technique;
}

bool BaseAppearance::add_technique(const char* vertex_shader, const char* pixel_shader,
                                   std::span<const hal::AttributeBinding> bindings,
                                   std::span<const char* const> defines) {
  bool built = false;
  // Appended whether or not it built, so techniques keep the order of the add_technique calls.
  m_techniques.push_back(make_technique(vertex_shader, pixel_shader, bindings, defines, built));
  return built;
}

bool BaseAppearance::render(DrawItem& item, PassContext& context) {
  // Items for the plan view only (m_show_in_3d 0) are dropped only at a ratio of exactly 1; at
  // 0.999 during a transition they are still drawn.
  if (item.m_show_in_3d == 0 && context.m_camera && context.m_camera->m_perspective_ratio == 1.0f) return false;
  bool result = true;
  for (Technique& technique : m_techniques) {
    // apply_technique comes before `&&`, so every technique runs even after one fails; the result
    // is false if any of them failed.
    result = apply_technique(technique, item, context) && result;
  }
  return result;
}

UniformBlock* BaseAppearance::begin_technique(Technique& technique, PassContext& context) {
  // Without the frame's block list nobody would keep the copy alive.
  if (!context.m_uniform_blocks) return nullptr;
  // The effect token must come before the uniforms token that the caller appends last. Callers
  // check m_tokens before calling, since it is not checked here.
  append_effect(*context.m_tokens).m_effect = technique.m_effect.get();
  // The list owns the copy, so the returned pointer stays valid while the list holds it, even when
  // the vector grows.
  context.m_uniform_blocks->push_back(context.m_block_pool ? context.m_block_pool->take(*technique.m_uniforms)
                                                           : std::make_unique<UniformBlock>(*technique.m_uniforms));
  return context.m_uniform_blocks->back().get();
}

bool BaseAppearance::apply_technique(Technique& technique, DrawItem& item, PassContext& context) {
  if (!context.m_tokens) {
    report_no_stream();
    return false;
  }
  // A technique whose program failed to build draws nothing, rather than
  // drawing with whichever program was in force before it.
  if (!technique.m_effect || !technique.m_effect->is_usable() || !technique.m_uniforms || !context.m_camera)
    return false;
  const Camera& camera = *context.m_camera;
  // Computed before begin_technique, so an item dropped for lack of a block list costs no
  // allocation.
  const glm::mat4 pvw = camera.get_view_projection_matrix() * item.m_world;
  UniformBlock* block = begin_technique(technique, context);
  if (!block) return false;
  block->set_value(uniforms::k_projection_view_world_matrix, pvw);
  block->set_value(uniforms::k_view_matrix, camera.get_view_matrix());
  block->set_value(uniforms::k_world_matrix, item.m_world);
  block->set_value(uniforms::k_view_position, camera.get_position());

  if (const Material* material = item.m_material) {
    Texture* texture = material->get_texture(0);
    // The texture token is written only when the effect has a diffuse-map uniform; the sampler is
    // set to unit 0 to match the token.
    if (texture && texture->get_texture2d() && block->has_uniform_hash(uniforms::k_diffuse_map)) {
      const std::int32_t unit = 0;
      block->set_value(uniforms::k_diffuse_map, unit);
      TexturesToken& token = append_textures(*context.m_tokens);
      token.m_texture = texture->get_texture2d();
      token.m_unit = 0;
    }
    // Colours and shininess are set whether or not a texture was bound.
    block->set_value(uniforms::k_diffuse_colour, material->get_diffuse_colour());
    block->set_value(uniforms::k_specular_colour, material->get_specular_colour());
    block->set_value(uniforms::k_shininess, material->get_shininess());
    RenderStatesToken& states = append_render_states(*context.m_tokens);
    // Keeps whatever double-sided and cull-front bits the new token starts with; all other bits
    // come from the material only. An item without a material gets no render-state token at all.
    std::uint8_t bits = states.m_states & (RenderStatesToken::k_double_sided | RenderStatesToken::k_cull_front);
    if (material->get_depth_test()) bits |= RenderStatesToken::k_depth_test;
    if (material->get_depth_write()) bits |= RenderStatesToken::k_depth_write;
    if (material->get_blend()) bits |= RenderStatesToken::k_blend;
    if (material->get_front_face_ccw()) bits |= RenderStatesToken::k_front_face_ccw;
    states.m_states = bits;
  }
  // Written last, after any texture and state tokens for this draw.
  append_uniforms(*context.m_tokens).m_uniforms = block;
  return true;
}

bool ShadowCastAppearance::apply_technique(Technique& technique, DrawItem& item, PassContext& context) {
  if (!context.m_tokens) {
    report_no_stream();
    return false;
  }
  if (!technique.m_effect || !technique.m_effect->is_usable() || !technique.m_uniforms || !context.m_camera)
    return false;
  const glm::mat4 pvw = context.m_camera->get_view_projection_matrix() * item.m_world;
  UniformBlock* block = begin_technique(technique, context);
  if (!block) return false;
  block->set_value(uniforms::k_projection_view_world_matrix, pvw);
  if (const Material* material = item.m_material) {
    RenderStatesToken& states = append_render_states(*context.m_tokens);
    // Depth test and depth write are always on and blending is always off; only winding and
    // culling follow the material.
    std::uint8_t bits = RenderStatesToken::k_depth_test | RenderStatesToken::k_depth_write;
    if (material->get_front_face_ccw()) bits |= RenderStatesToken::k_front_face_ccw;
    if (material->get_cull_front()) bits |= RenderStatesToken::k_cull_front;
    states.m_states = bits;
    // Without a material only the matrix is set, and no state token is written.
    block->set_value(uniforms::k_shadow_intensity, material->get_shadow_intensity());
  }
  append_uniforms(*context.m_tokens).m_uniforms = block;
  return true;
}

DebugAppearance::DebugAppearance(const char* name, const char* vertex_shader, const char* pixel_shader,
                                 std::span<const hal::AttributeBinding> bindings, hal::Renderer* renderer)
    : Appearance(name), m_renderer(renderer) {
  m_effect = m_renderer->create_effect(vertex_shader ? vertex_shader : "", pixel_shader ? pixel_shader : "");
  // The build result is not kept; render() relies on is_usable() instead.
  m_renderer->build_effect(*m_effect, bindings, {});
}

DebugAppearance::~DebugAppearance() {
  if (m_effect && m_renderer) m_renderer->destroy_effect(*m_effect);
}

bool DebugAppearance::render(DrawItem& item, PassContext& context) {
  if (!context.m_tokens || !context.m_uniform_blocks || !context.m_camera) return false;
  if (!m_effect || !m_effect->is_usable()) return false;
  const glm::mat4 pvw = context.m_camera->get_view_projection_matrix() * item.m_world;
  append_effect(*context.m_tokens).m_effect = m_effect.get();
  // A new block straight from the effect for every draw: neither the pool nor a template copy is
  // used.
  std::unique_ptr<UniformBlock> fresh = m_renderer->create_uniform_block(*m_effect);
  UniformBlock* block = fresh.get();
  // Moved into the frame's list before it is filled; the pointer taken above remains valid.
  context.m_uniform_blocks->push_back(std::move(fresh));
  block->set_value(uniforms::k_projection_view_world_matrix, pvw);
  block->set_value(uniforms::k_world_matrix, item.m_world);
  append_uniforms(*context.m_tokens).m_uniforms = block;
  return true;
}

bool AppearanceTable::add_appearance(Appearance* appearance, int id) {
  // emplace leaves an existing entry untouched, so a second registration of the same id returns
  // false.
  return m_appearances.emplace(id, appearance).second;
}

Appearance* AppearanceTable::get_appearance(int id) {
  auto it = m_appearances.find(id);
  if (it != m_appearances.end()) return it->second;
  // m_reported makes the log line appear once per unknown id, however often it is asked for.
  if (m_reported.insert(id).second) hal::log_line("Error : unknown appearance id %d", id);
  return nullptr;
}

}  // namespace vistra::pipeline
