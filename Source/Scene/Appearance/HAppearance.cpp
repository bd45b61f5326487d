/*
 * Draws each plan-scene item through its technique: it writes per-draw uniforms and appends
 * texture, render-state and uniform tokens to the pass's token list. apply_technique asks
 * narrowing_of for a key from the camera's blend and the material. narrowed then turns that key
 * into a cached reduced program, built from the shaders and defines that add_plan_technique
 * stored, and falls back to the full technique when the key is zero or the build fails. The
 * helpers below act only when the program declares the uniform, so one routine serves every define
 * set.
 */
#include "Scene/Appearance/HAppearance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>

#include "Engine/hal/Log.h"
#include "Engine/hal/Renderer.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/Texture.h"

using namespace vistra::pipeline;

namespace {

// Texture units of the plan shaders.
constexpr int k_unit_diffuse = 0;
constexpr int k_unit_diffuse2 = 1;
constexpr int k_unit_shadow = 3;
constexpr int k_unit_shadow2 = 4;

const std::uint64_t k_ambient_level = hash_uniform_name("uAmbientLevel");
const std::uint64_t k_shadow_light = hash_uniform_name("uShadowLight");
const std::uint64_t k_shadow_texel = hash_uniform_name("uShadowTexel");
const std::uint64_t k_shadow_light2 = hash_uniform_name("uShadowLight2");
const std::uint64_t k_shadow_texel2 = hash_uniform_name("uShadowTexel2");

// Clip space to shadow-map texture space.
const glm::mat4& shadow_bias() {
  // M = T(0.5)·S(0.5), so a point maps to 0.5p + 0.5: clip x = -1 goes to 0, 0 to 0.5 and 1 to 1,
  // and likewise for y and depth. It is built once, on the first call.
  static const glm::mat4 bias =
      glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)), glm::vec3(0.5f));
  return bias;
}

// The sampler uniform receives the unit number, and a textures token pairs the texture with that
// same unit; the two must agree.
void bind(TokenList& tokens, UniformBlock& block, std::uint64_t sampler,
          vistra::hal::Texture2D* texture, int unit) {
  const std::int32_t value = unit;
  block.set_value(sampler, value);
  TexturesToken& token = append_textures(tokens);
  token.m_texture = texture;
  token.m_unit = static_cast<std::uint8_t>(unit);
}

// Slot 0 samples on unit 0 and any other slot on unit 1. It returns silently when the material
// lacks the texture or the program has no such sampler.
void bind_diffuse(TokenList& tokens, UniformBlock& block, const Material& material, int slot,
                  std::uint64_t sampler) {
  const Texture* texture = material.get_texture(slot);
  if (!texture || !texture->get_texture2d() || !block.has_uniform_hash(sampler)) return;
  bind(tokens, block, sampler, texture->get_texture2d(),
       slot == 0 ? k_unit_diffuse : k_unit_diffuse2);
}

// Logs the message only when the program samples this map and none is given, so programs without
// the sampler never log.
void bind_shadow(TokenList& tokens, UniformBlock& block, std::uint64_t sampler,
                 vistra::hal::Texture2D* map, int unit, const char* missing) {
  if (!block.has_uniform_hash(sampler)) return;
  if (!map) {
    vistra::hal::log_line("%s", missing);
    return;
  }
  bind(tokens, block, sampler, map, unit);
}

// The light's view-projection times the item's world matrix, then biased, maps a model-space
// vertex straight to shadow-map coordinates.
void set_light(UniformBlock& block, std::uint64_t name, const Camera* light,
               const glm::mat4& world) {
  if (!light || !block.has_uniform_hash(name)) return;
  block.set_value(name, shadow_bias() * light->get_view_projection_matrix() * world);
}

// What the shaders need to bias the depth comparison by a face's slope to
// the light: the direction towards the light, how much the map's depth
// changes across its width (the light's box is orthographic), and one
// texel of the map.
void set_light_slope(UniformBlock& block, std::uint64_t light_name, std::uint64_t texel_name,
                     const Camera* light, const vistra::hal::Texture2D* map) {
  if (!light || !map || !block.has_uniform_hash(light_name)) return;
  const glm::mat4& projection = light->get_projection_matrix();
  // For an orthographic projection [0][0] is 2/(right-left), so this yields the box's wider side:
  // 2/(2/40) = 40 for a box 40 wide.
  const float width = 2.0f / std::max(std::abs(projection[0][0]), std::abs(projection[1][1]));
  // [2][2] is -2/(far-near); half its size is the change in [0,1] depth per world unit, 0.01 for a
  // 100-unit range, so w = 40 × 0.01 = 0.4.
  const float depth_per_metre = 0.5f * std::abs(projection[2][2]);
  const glm::vec3 to_light = -glm::normalize(light->get_direction());
  block.set_value(light_name, glm::vec4(to_light, width * depth_per_metre));
  // The width is at least 1 so that a zero width never divides by zero; a 2048-wide map gives
  // about 0.00049.
  const float texel = 1.0f / static_cast<float>(std::max<std::uint16_t>(1, map->m_width));
  block.set_value(texel_name, texel);
}

// Shared by every HAppearance: set_narrowing switches narrowing for all of them at once.
bool g_narrowing = true;

}  // namespace

HAppearance::~HAppearance() {
  for (Technique& technique : m_narrow) destroy(technique);
}

void HAppearance::set_narrowing(bool on) { g_narrowing = on; }

bool HAppearance::add_plan_technique(const char* vertex_shader, const char* pixel_shader,
                                     std::span<const vistra::hal::AttributeBinding> bindings,
                                     std::span<const char* const> defines) {
  m_vertex_shader = vertex_shader;
  m_pixel_shader = pixel_shader;
  m_bindings = bindings;
  // The pointers are copied, not the strings; narrowed appends its extra defines to a copy of this
  // list.
  m_defines.assign(defines.begin(), defines.end());
  auto has = [&](const char* name) {
    return std::any_of(defines.begin(), defines.end(), [&](const char* d) { return std::strcmp(d, name) == 0; });
  };
  m_lighting = has("LIGHTING");
  // BLENDING counts only together with LIGHTING, so an unlit blending technique never gets a look
  // bit.
  m_blending = m_lighting && has("BLENDING");
  return add_technique(vertex_shader, pixel_shader, bindings, defines);
}

int HAppearance::narrowing_of(const DrawItem& item, const Camera& camera) const {
  if (!m_lighting || !g_narrowing) return 0;
  int key = 0;
  // The shaders clamp the blend to [0, 1]; a blend that is not a number
  // keeps the full program.
  const float blend = camera.m_perspective_ratio;
  // A blend of 0 or below asks for the plan look, and 1 or above for the 3D look; a blend of 0.3
  // leaves both bits clear. With a zero specular colour and a blend of 0 the key is 1 | 2 = 3.
  if (m_blending && blend <= 0.0f) key |= k_plan_look;
  if (m_blending && blend >= 1.0f) key |= k_look_3d;
  if (item.m_material && item.m_material->get_specular_colour() == glm::vec3(0.0f)) key |= k_no_specular;
  return key;
}

Technique& HAppearance::narrowed(Technique& full, int key) {
  // Key 0 means no narrowing. Keys 6 and 7 also fall back, and neither can arise, since one blend
  // is never both ≤ 0 and ≥ 1.
  if (key <= 0 || key >= static_cast<int>(m_narrow.size())) return full;
  Technique& narrow = m_narrow[key];
  // An empty slot is built on first use from the stored defines plus one define per key bit; key 3
  // adds NO_SPECULAR and PLAN_LOOK_ONLY.
  if (!narrow.m_effect) {
    std::vector<const char*> defines = m_defines;
    if (key & k_no_specular) defines.push_back("NO_SPECULAR");
    if (key & k_plan_look) defines.push_back("PLAN_LOOK_ONLY");
    if (key & k_look_3d) defines.push_back("LOOK_3D_ONLY");
    bool built = false;
    narrow = make_technique(m_vertex_shader, m_pixel_shader, m_bindings, defines, built);
    if (!built) vistra::hal::log_line("A narrowed program of %s did not build; its full one draws", get_name());
  }
  // A narrowed program that is missing, unusable or has no uniforms gives way to the full one, so
  // narrowing never changes whether an item draws.
  if (!narrow.m_effect || !narrow.m_effect->is_usable() || !narrow.m_uniforms) return full;
  return narrow;
}

bool HAppearance::apply_technique(Technique& full, DrawItem& item, PassContext& context) {
  if (!context.m_tokens) {
    vistra::hal::log_line("Error : no stream in context");
    return false;
  }
  // A program that failed to build draws nothing rather than drawing with
  // whichever program was bound before.
  if (!full.m_effect || !full.m_effect->is_usable() || !full.m_uniforms || !context.m_camera) return false;
  // The narrowing is chosen before begin_technique, so the uniform block written below belongs to
  // the chosen program.
  UniformBlock* block = begin_technique(narrowed(full, narrowing_of(item, *context.m_camera)), context);
  if (!block) return false;
  TokenList& tokens = *context.m_tokens;
  const Camera& camera = *context.m_camera;

  block->set_value(uniforms::k_projection_view_world_matrix,
                   camera.get_view_projection_matrix() * item.m_world);
  block->set_value(uniforms::k_view_matrix, camera.get_view_matrix());
  block->set_value(uniforms::k_world_matrix, item.m_world);
  block->set_value(uniforms::k_view_position, camera.get_position());
  block->set_value(uniforms::k_blend, camera.m_perspective_ratio);

  if (const Material* material = item.m_material) {
    bind_diffuse(tokens, *block, *material, 0, uniforms::k_diffuse_map);
    bind_diffuse(tokens, *block, *material, 1, uniforms::k_diffuse_map2);
    block->set_value(uniforms::k_diffuse_colour, material->get_diffuse_colour());
    block->set_value(uniforms::k_diffuse_colour1, material->get_diffuse_colour1());
    block->set_value(uniforms::k_specular_colour, material->get_specular_colour());
    block->set_value(uniforms::k_shininess, material->get_shininess());
    // Each enabled material flag sets one bit of the render-states token; an item without a
    // material gets no such token.
    std::uint8_t bits = 0;
    if (material->get_depth_test()) bits |= RenderStatesToken::k_depth_test;
    if (material->get_depth_write()) bits |= RenderStatesToken::k_depth_write;
    if (material->get_blend()) bits |= RenderStatesToken::k_blend;
    if (material->get_front_face_ccw()) bits |= RenderStatesToken::k_front_face_ccw;
    if (material->get_double_sided()) bits |= RenderStatesToken::k_double_sided;
    append_render_states(tokens).m_states = bits;
  }

  // Each shadow map is followed by its light matrix and slope data; a missing light camera or map
  // leaves those uniforms unwritten.
  bind_shadow(tokens, *block, uniforms::k_global_texture, context.m_shadow_map, k_unit_shadow,
              "GLOBAL TEXTURE 1 NULL");
  set_light(*block, uniforms::k_light_mvp, context.m_shadow_camera, item.m_world);
  set_light_slope(*block, k_shadow_light, k_shadow_texel, context.m_shadow_camera, context.m_shadow_map);
  bind_shadow(tokens, *block, uniforms::k_global_texture2, context.m_shadow_map2, k_unit_shadow2,
              "GLOBAL TEXTURE 2 NULL");
  set_light(*block, uniforms::k_light_mvp2, context.m_shadow2_camera, item.m_world);
  set_light_slope(*block, k_shadow_light2, k_shadow_texel2, context.m_shadow2_camera, context.m_shadow_map2);
  if (block->has_uniform_hash(k_ambient_level) && m_renderer) {
    block->set_value(k_ambient_level, m_renderer->get_ambient_level());
  }

  // The uniforms token is appended last, after this draw's texture and state tokens, and carries
  // the whole block filled above.
  append_uniforms(tokens).m_uniforms = block;
  return true;
}
