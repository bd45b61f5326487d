/*
 * Runs the engine's fixed set of render passes. The constructor makes the offscreen targets, the
 * passes with their clear settings and targets, two light cameras, a shadow-map overlay and the
 * stock appearances. Each frame, draw items are added, then build() sorts them, merges neighbours
 * that continue one another into single draws, and lets each item's appearance record tokens into
 * every enabled pass. execute() then replays those token lists on the renderer. Token lists are
 * also written out as bytes, so the shadow pass and the main pass can be skipped when they would
 * draw exactly what they drew last time. Uniform blocks recorded in a build stay in use until a
 * later build returns them to the pool.
 */
#include "Engine/pipeline/Pipeline.h"

#include <algorithm>
#include <functional>

#include "Engine/hal/Log.h"
#include "Engine/hal/Renderer.h"
#include "Engine/hal/gles2/GLES2Device.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Material.h"
#include "Platform/gl/GlContext.h"

namespace vistra::pipeline {
namespace {

using hal::AttributeBinding;

// Pass names by index. They are literals, so they outlive the passes that keep the pointers.
constexpr const char* k_pass_names[k_pass_count] = {"Main Pass",         "Solid Preview Pass 3D",
                                                    "Solid Preview Pass 2D", "Preview Template",
                                                    "Shadow",            "Shadow2"};

ClearState make_clear(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a, std::uint8_t flags,
                      bool colour_write) {
  ClearState clear;
  clear.m_colour[0] = r;
  clear.m_colour[1] = g;
  clear.m_colour[2] = b;
  clear.m_colour[3] = a;
  clear.m_flags = flags;
  // Stored as 0 or 1; execute() reads any nonzero value as a colour write.
  clear.m_colour_write = colour_write ? 1 : 0;
  return clear;
}

constexpr std::uint8_t k_clear_colour_and_depth = ClearState::k_clear_colour | ClearState::k_clear_depth;

// An orthographic camera at position looking at the origin. For example, half_width 10 and depth
// 10 cover a 20 by 20 square, reaching 10 units in front of and behind the position.
std::shared_ptr<Camera> make_light_camera(const glm::vec3& position, float half_width, float depth) {
  auto camera = std::make_shared<Camera>();
  camera->set_projection_type(Camera::k_orthographic);
  camera->set_position(position);
  camera->look_at(glm::vec3(0.0f));
  camera->set_ortho_box(-half_width, half_width, -half_width, half_width, -depth, depth);
  return camera;
}

// Items of one layer and order come together by appearance, then material,
// so that the device's binding caches skip repeated binds; both in the order
// they were made, so that blended items that overlap are drawn in the same
// order from run to run, not in the order the heap put them.
bool draws_before(const DrawItem& a, const DrawItem& b) {
  if (a.m_layer != b.m_layer) return a.m_layer < b.m_layer;
  if (a.m_order != b.m_order) return a.m_order < b.m_order;
  if (a.m_appearance != b.m_appearance) {
    // An item without an appearance sorts before any item with one.
    if (!a.m_appearance || !b.m_appearance) return !a.m_appearance;
    return a.m_appearance->get_sequence() < b.m_appearance->get_sequence();
  }
  // A null material sorts first. Two nulls, or the same pointer, compare equal and keep their
  // arrival order under the stable sort.
  if (a.m_material == b.m_material || !a.m_material || !b.m_material) return !a.m_material && b.m_material;
  return a.m_material->get_sequence() < b.m_material->get_sequence();
}

// The draw of `next` continues the draw of `item`: the same program,
// state and buffers, its range right after. Drawn next to each other (the
// sort put them there), the two are one draw of both ranges: the same
// primitives in the same order.
bool continues(const DrawItem& item, const DrawItem& next) {
  // Only list primitives are joined, since joining strip or fan ranges would create primitives
  // across the seam.
  const bool separate_primitives =
      item.m_primitive == hal::k_primitive_triangles || item.m_primitive == hal::k_primitive_lines;
  if (!separate_primitives || next.m_primitive != item.m_primitive || next.m_appearance != item.m_appearance ||
      next.m_layer != item.m_layer || next.m_order != item.m_order || next.m_show_in_3d != item.m_show_in_3d ||
      next.m_vertex_buffer != item.m_vertex_buffer || next.m_index_buffer != item.m_index_buffer ||
      next.m_index_type != item.m_index_type)
    return false;
  // The merged count must fit 16 bits, because build() stores it in a uint16. For example, 40000 +
  // 30000 = 70000 is not merged.
  if (item.m_count + next.m_count > 0xFFFF) return false;
  // Indexed items must follow each other in the index buffer, and other items in the vertex
  // buffer: first 0 with count 30, then first 30.
  const bool after = item.m_index_buffer ? item.m_first_index + item.m_count == next.m_first_index
                                         : item.m_first_vertex + item.m_count == next.m_first_vertex;
  if (!after || next.m_world != item.m_world) return false;
  if (next.m_material == item.m_material) return true;
  // Different material objects can still merge when they compare equal.
  return next.m_material && item.m_material && *next.m_material == *item.m_material;
}

// Emits the buffer binds and one draw for an item. Every item emits its binds again.
void append_geometry(const DrawItem& item, TokenList& tokens) {
  append_vertex(tokens).m_vertex_buffer = item.m_vertex_buffer;
  if (item.m_index_buffer) {
    append_index(tokens).m_index_buffer = item.m_index_buffer;
    DrawIndexedToken& draw = append_draw_indexed(tokens);
    draw.m_index_type = item.m_index_type;
    draw.m_primitive = item.m_primitive;
    draw.m_count = item.m_count;
    draw.m_first = item.m_first_index;
  } else {
    DrawToken& draw = append_draw(tokens);
    draw.m_primitive = item.m_primitive;
    draw.m_count = item.m_count;
    draw.m_first = item.m_first_vertex;
  }
}

// Writes out what a token makes the GPU do, contents included, so that two
// lists that would draw the same compare equal.
struct TokenWriter : boost::static_visitor<void> {
  explicit TokenWriter(std::string& out) : m_out(out) {}

  template <class T>
  void put(const T& value) const {
    // Raw bytes of the value, so a pointer is written as its address.
    m_out.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void operator()(const DrawToken& t) const {
    put('d');
    put(t.m_primitive);
    put(t.m_count);
    put(t.m_first);
  }
  void operator()(const DrawIndexedToken& t) const {
    put('i');
    put(t.m_index_type);
    put(t.m_primitive);
    put(t.m_count);
    put(t.m_first);
  }
  void operator()(const VertexToken& t) const {
    put('v');
    put(t.m_vertex_buffer);
    // The m_contents value goes with the pointer, so a buffer whose m_contents changed writes
    // different bytes at the same address.
    put(t.m_vertex_buffer ? t.m_vertex_buffer->m_contents : 0);
  }
  void operator()(const IndexToken& t) const {
    put('x');
    put(t.m_index_buffer);
    put(t.m_index_buffer ? t.m_index_buffer->m_contents : 0);
  }
  void operator()(const TexturesToken& t) const {
    put('t');
    put(t.m_texture);
    put(t.m_texture ? t.m_texture->m_contents : 0);
    put(t.m_unit);
  }
  void operator()(const EffectToken& t) const {
    put('e');
    put(t.m_effect);
    put(t.m_effect ? t.m_effect->m_contents : 0);
  }
  void operator()(const UniformsToken& t) const {
    put('u');
    // A missing block writes only the tag.
    if (!t.m_uniforms) return;
    const hal::Effect* effect = t.m_uniforms->get_effect();
    put(effect);
    put(effect ? effect->m_contents : 0);
    put(t.m_uniforms->get_size());
    // The uniform values are written too, so a changed uniform makes the lists differ.
    if (t.m_uniforms->get_data())
      m_out.append(reinterpret_cast<const char*>(t.m_uniforms->get_data()), t.m_uniforms->get_size());
  }
  void operator()(const RenderStatesToken& t) const {
    put('r');
    put(t.m_states);
  }
  // Debug tokens write nothing, so they never make two lists differ.
  void operator()(const DebugToken&) const {}

  std::string& m_out;
};

struct TokenRunner : boost::static_visitor<void> {
  explicit TokenRunner(hal::Renderer& renderer) : m_renderer(renderer) {}

  void operator()(const DrawToken& t) const { m_renderer.draw_arrays(t.m_primitive, t.m_count, t.m_first); }
  void operator()(const DrawIndexedToken& t) const {
    // With no index type, the draw runs from vertex 0 and m_first is ignored.
    if (t.m_index_type == hal::k_index_none) {
      m_renderer.draw_arrays(t.m_primitive, t.m_count, 0);
    } else {
      m_renderer.draw_elements(t.m_index_type, t.m_primitive, t.m_count, t.m_first);
    }
  }
  void operator()(const VertexToken& t) const {
    if (t.m_vertex_buffer) m_renderer.bind_vertex_buffer(*t.m_vertex_buffer);
  }
  void operator()(const IndexToken& t) const {
    if (t.m_index_buffer) m_renderer.bind_index_buffer(*t.m_index_buffer);
  }
  void operator()(const TexturesToken& t) const {
    if (t.m_texture) m_renderer.bind_texture(*t.m_texture, t.m_unit);
  }
  void operator()(const EffectToken& t) const {
    if (t.m_effect) m_renderer.use_effect(*t.m_effect);
  }
  void operator()(const UniformsToken& t) const {
    if (t.m_uniforms) m_renderer.get_device()->upload_uniforms(*t.m_uniforms);
  }
  void operator()(const RenderStatesToken& t) const {
    // One byte of flags sets all six states every time, so no state is left over from an earlier
    // token.
    const std::uint8_t s = t.m_states;
    m_renderer.set_depth_test(s & RenderStatesToken::k_depth_test);
    m_renderer.set_depth_write(s & RenderStatesToken::k_depth_write);
    m_renderer.set_blend(s & RenderStatesToken::k_blend);
    m_renderer.set_double_sided(s & RenderStatesToken::k_double_sided);
    m_renderer.set_front_face_ccw(s & RenderStatesToken::k_front_face_ccw);
    m_renderer.set_cull_front(s & RenderStatesToken::k_cull_front);
  }
  void operator()(const DebugToken&) const {}

  hal::Renderer& m_renderer;
};

}  // namespace

// --- shadow-map overlay ------------------------------------------------------

ShadowMapOverlay::ShadowMapOverlay(hal::Renderer* renderer, hal::Texture2D* shadow_map)
    : m_renderer(renderer), m_shadow_map(shadow_map) {
  // Four vertices of five floats each, xyz then uv, covering x from 0.2 to 1 and y from -1 to
  // -0.2.
  static const hal::AttributeDesc layout[] = {{hal::k_slot_position, 3, hal::k_attribute_float},
                                              {hal::k_slot_tex_coord0, 2, hal::k_attribute_float}};
  // The lower-right corner of the screen in clip space.
  static const float quad[] = {0.2f, -1.0f, 0.0f, 0.0f, 0.0f,  1.0f, -1.0f, 0.0f, 1.0f, 0.0f,
                               0.2f, -0.2f, 0.0f, 0.0f, 1.0f,  1.0f, -0.2f, 0.0f, 1.0f, 1.0f};
  m_quad = m_renderer->create_vertex_buffer(4, {2, layout}, hal::k_usage_static, quad);
  static const AttributeBinding bindings[] = {{hal::k_slot_position, k_attribute_position},
                                              {hal::k_slot_tex_coord0, k_attribute_tex_coord0}};
  m_effect = m_renderer->create_effect("Shaders/vs_PostProcess_debug_ShadowMap",
                                       "Shaders/ps_PostProcess_debug_ShadowMap");
  m_renderer->build_effect(*m_effect, bindings);
  m_uniforms = m_renderer->create_uniform_block(*m_effect);
}

ShadowMapOverlay::~ShadowMapOverlay() {
  // Each is destroyed only if creating it returned one.
  if (m_quad) m_renderer->destroy_vertex_buffer(*m_quad);
  if (m_effect) m_renderer->destroy_effect(*m_effect);
}

// --- pipeline ------------------------------------------------------------------

Pipeline::Pipeline(hal::Renderer* renderer, const PipelineSizes& sizes) : m_renderer(renderer) {
  // Both previews share one size. The shadow target is square, depth only, and not read back.
  m_preview_2d_target = m_renderer->create_colour_render_target(sizes.m_preview_width, sizes.m_preview_height,
                                                                hal::k_format_rgba8, true);
  m_preview_3d_target = m_renderer->create_colour_render_target(sizes.m_preview_width, sizes.m_preview_height,
                                                                hal::k_format_rgba8, true);
  m_template_target = m_renderer->create_colour_render_target(sizes.m_template_width, sizes.m_template_height,
                                                              hal::k_format_rgba8, true);
  m_shadow_target =
      m_renderer->create_render_target(sizes.m_shadow_size, sizes.m_shadow_size, hal::k_target_depth, false);
  // A new depth texture holds no defined depth: a frame drawn before the
  // first shadow pass would sample garbage. Far depth means "lit".
  if (m_renderer->bind_render_target(m_shadow_target.get())) {
    m_renderer->clear(make_clear(0, 0, 0, 0, ClearState::k_clear_depth, false), ClearState::k_clear_depth);
  }
  // Unbound whether or not the bind worked, so later work starts on the default target.
  m_renderer->bind_render_target(nullptr);

  for (int i = 0; i < k_pass_count; ++i) m_passes[i] = std::make_unique<Pass>(k_pass_names[i]);
  hal::Texture2D* shadow_map = m_shadow_target->m_texture.get();

  Pass& main = *m_passes[k_pass_main];
  main.set_clear(make_clear(0, 0, 0, 255, k_clear_colour_and_depth, true));
  Pass& preview_3d = *m_passes[k_pass_preview_3d];
  preview_3d.set_clear(make_clear(255, 0, 255, 255, k_clear_colour_and_depth, true));
  preview_3d.set_target(m_preview_3d_target.get(), true);
  Pass& preview_2d = *m_passes[k_pass_preview_2d];
  preview_2d.set_clear(make_clear(255, 0, 255, 255, k_clear_colour_and_depth, true));
  preview_2d.set_target(m_preview_2d_target.get(), true);
  Pass& preview_template = *m_passes[k_pass_template];
  preview_template.set_clear(make_clear(0, 0, 0, 0, k_clear_colour_and_depth, true));
  preview_template.set_target(m_template_target.get(), true);
  Pass& shadow = *m_passes[k_pass_shadow];
  // Only depth is cleared and colour writes are masked off, so the clear colour here is never
  // used.
  shadow.set_clear(make_clear(255, 0, 255, 255, ClearState::k_clear_depth, false));
  shadow.set_target(m_shadow_target.get(), false);
  Pass& shadow2 = *m_passes[k_pass_shadow2];
  // Also clears depth only, but leaves colour writes on.
  shadow2.set_clear(make_clear(255, 0, 255, 255, ClearState::k_clear_depth, true));
  shadow2.set_target(m_shadow2_target, false);
  // The main pass, both previews and the template sample the first shadow map. The two shadow
  // passes sample none.
  for (int i = k_pass_main; i <= k_pass_template; ++i) m_passes[i]->set_shadow_map(shadow_map);
  // Only the main pass starts enabled.
  disable_all_passes();
  enable_pass(k_pass_main);

  m_shadow_camera = make_light_camera({0.5f, 0.5f, 0.5f}, 10.0f, 10.0f);
  // For example, the second light looks from (0, 0.5, 0.001) over a 30 by 30 square.
  m_shadow2_camera = make_light_camera({0.0f, 0.5f, 0.001f}, 15.0f, 10.0f);
  m_shadow_map_overlay = std::make_unique<ShadowMapOverlay>(m_renderer, shadow_map);
  make_stock_appearances();
}

Pipeline::~Pipeline() {
  // Tokens and draw items, which refer to uniform blocks and appearances, are dropped before
  // those. Targets go last, through the renderer.
  m_draw_items.clear();
  for (auto& pass : m_passes) pass.reset();
  m_uniform_blocks.clear();
  m_adopted_appearances.clear();
  m_stock_appearances.clear();
  m_shadow_map_overlay.reset();
  for (auto* target : {&m_preview_2d_target, &m_preview_3d_target, &m_template_target, &m_shadow_target}) {
    if (*target) m_renderer->destroy_render_target(**target);
    // Reset after destruction, so no pointer to a destroyed target remains.
    target->reset();
  }
}

void Pipeline::make_stock_appearances() {
  using hal::k_slot_colour;
  using hal::k_slot_normal;
  using hal::k_slot_position;
  using hal::k_slot_tex_coord0;
  static const AttributeBinding position[] = {{k_slot_position, k_attribute_position}};
  static const AttributeBinding position_normal[] = {{k_slot_position, k_attribute_position},
                                                     {k_slot_normal, k_attribute_normal}};
  static const AttributeBinding position_tex[] = {{k_slot_position, k_attribute_position},
                                                  {k_slot_tex_coord0, k_attribute_tex_coord0}};
  static const AttributeBinding position_colour[] = {{k_slot_position, k_attribute_position},
                                                     {k_slot_colour, k_attribute_colour}};
  static const AttributeBinding position_tex_colour[] = {{k_slot_position, k_attribute_position},
                                                         {k_slot_tex_coord0, k_attribute_tex_coord0},
                                                         {k_slot_colour, k_attribute_colour}};
  static const AttributeBinding shadow_cast[] = {{k_slot_position, k_attribute_position},
                                                 {k_slot_normal, k_attribute_normal},
                                                 {k_slot_tex_coord0, k_attribute_tex_coord0}};

  auto add = [this](std::unique_ptr<Appearance> appearance, int id) {
    // The registry gets a raw pointer; the pipeline keeps ownership in m_stock_appearances.
    m_appearances.add_appearance(appearance.get(), id);
    m_stock_appearances.push_back(std::move(appearance));
  };
  // Makes a base appearance with one technique. The caller still has to register it through add.
  auto base = [this](const char* name, const char* vs, const char* ps, std::span<const AttributeBinding> bindings) {
    auto appearance = std::make_unique<BaseAppearance>(name, m_renderer);
    appearance->add_technique(vs, ps, bindings);
    return appearance;
  };

  add(std::make_unique<DebugAppearance>("Depth", "Stock/Shaders/Debug/vs_stock_depth",
                                        "Stock/Shaders/Debug/ps_stock_depth", position, m_renderer),
      k_appearance_depth);
  add(std::make_unique<DebugAppearance>("Normal", "Stock/Shaders/Debug/vs_stock_normal",
                                        "Stock/Shaders/Debug/ps_stock_normal", position_normal, m_renderer),
      k_appearance_normal);
  add(std::make_unique<DebugAppearance>("TexCoord", "Stock/Shaders/Debug/vs_stock_texCoord",
                                        "Stock/Shaders/Debug/ps_stock_texCoord", position_tex, m_renderer),
      k_appearance_tex_coord);
  add(base("ConstColour", "Stock/Shaders/vs_stock_3DColourConst", "Stock/Shaders/ps_stock_3DColour", position),
      k_appearance_const_colour);
  add(base("VertexColour", "Stock/Shaders/vs_stock_3DColour", "Stock/Shaders/ps_stock_3DColour", position_colour),
      k_appearance_vertex_colour);
  add(base("TexVertexColour", "Stock/Shaders/vs_stock_tex2D_vert_colour", "Stock/Shaders/ps_stock_tex2D_vert_colour",
           position_tex_colour),
      k_appearance_tex_vertex_colour);
  auto shadow = std::make_unique<ShadowCastAppearance>("ShadowCast", m_renderer);
  shadow->add_technique("Shaders/vs_shadow_cast", "Shaders/ps_shadow_cast", shadow_cast);
  add(std::move(shadow), k_appearance_shadow_cast);
}

bool Pipeline::adopt_appearance(std::unique_ptr<Appearance> appearance, int id) {
  // If the id is refused, the appearance is destroyed along with the argument and false is
  // returned.
  if (!appearance || !m_appearances.add_appearance(appearance.get(), id)) return false;
  m_adopted_appearances.push_back(std::move(appearance));
  return true;
}

DrawItem* Pipeline::add_draw_item() {
  m_draw_items.emplace_back();
  return &m_draw_items.back();
}

Pass* Pipeline::get_pass(int index) const {
  // An index outside the pass range gives null.
  if (index < 0 || index >= k_pass_count) return nullptr;
  return m_passes[index].get();
}

void Pipeline::disable_all_passes() {
  for (auto& pass : m_passes) pass->set_enabled(false);
}

void Pipeline::enable_pass(int index) {
  // An out-of-range index is logged and ignored.
  if (index < 0 || index >= k_pass_count) {
    hal::log_line("[WARNING] Pipeline::enable_pass called with pass %d", index);
    return;
  }
  m_passes[index]->set_enabled(true);
}

void Pipeline::run_before_build() {
  if (m_before_build.empty()) return;
  // Taken first: the work may queue more for the build after.
  std::vector<std::function<void()>> work = std::move(m_before_build);
  // Cleared after the move, so the member is empty rather than in a moved-from state.
  m_before_build.clear();
  for (auto& step : work) step();
}

void Pipeline::build() {
  run_before_build();
  // Counts every call, including ones that return below without recording.
  ++m_builds;
  m_built_items = m_draw_items.size();
  // Tokens of a build not yet executed still point at their blocks.
  for (const auto& pass : m_passes) {
    // In that case nothing is recorded, and the draw items stay for the next build.
    if (!pass->get_tokens().empty()) return;
  }
  // No token reads the last frame's blocks any more: this frame's copies
  // are made in them.
  m_block_pool.give_back(m_uniform_blocks);

  std::array<PassContext, k_pass_count> contexts;
  int count = 0;
  // Contexts are packed in order of enabled passes. Each pass adds at most one, so count stays
  // within k_pass_count.
  auto add_context = [&](Pass& pass, Camera* camera) -> PassContext& {
    PassContext& context = contexts[count++];
    context.m_camera = camera;
    context.m_tokens = &pass.get_tokens();
    context.m_uniform_blocks = &m_uniform_blocks;
    context.m_block_pool = &m_block_pool;
    return context;
  };
  auto add_lit_context = [&](Pass& pass, Camera* camera) {
    PassContext& context = add_context(pass, camera);
    context.m_shadow_map = pass.get_shadow_map();
    context.m_shadow_map2 = pass.get_shadow_map2();
    context.m_shadow_camera = m_shadow_camera.get();
    context.m_shadow2_camera = m_shadow2_camera.get();
  };
  auto fit_aspect = [](Camera& camera, const hal::RenderTarget* target) {
    // A target with no height keeps the camera's aspect and avoids dividing by zero. A 512 by 256
    // target gives 2.
    if (target && target->m_height > 0) {
      camera.set_aspect(static_cast<float>(target->m_width) / static_cast<float>(target->m_height));
    }
  };

  Pass& main = *m_passes[k_pass_main];
  if (main.is_enabled()) add_lit_context(main, m_camera);
  for (int index : {int(k_pass_preview_3d), int(k_pass_preview_2d)}) {
    Pass& pass = *m_passes[index];
    const std::shared_ptr<Camera>& camera = index == k_pass_preview_3d ? m_preview_3d_camera : m_preview_2d_camera;
    if (!pass.is_enabled() || !camera) continue;
    fit_aspect(*camera, pass.get_target());
    add_lit_context(pass, camera.get());
  }
  Pass& preview_template = *m_passes[k_pass_template];
  if (preview_template.is_enabled() && m_template_camera) {
    fit_aspect(*m_template_camera, preview_template.get_target());
    // The template samples the shadow map but gets no light cameras.
    add_context(preview_template, m_template_camera.get()).m_shadow_map = preview_template.get_shadow_map();
  }
  Pass& shadow = *m_passes[k_pass_shadow];
  // The shadow passes get no shadow maps, only their own light cameras.
  if (shadow.is_enabled()) add_context(shadow, m_shadow_camera.get());
  Pass& shadow2 = *m_passes[k_pass_shadow2];
  if (shadow2.is_enabled()) add_context(shadow2, m_shadow2_camera.get());

  // With no enabled context, the items are just cleared.
  if (count > 0) {
    // Items that the order leaves equal are drawn as they came: blended ones
    // that overlap show the same from run to run.
    std::stable_sort(m_draw_items.begin(), m_draw_items.end(), draws_before);
    // Each GL draw costs the main thread much more than its indices do.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_draw_items.size(); ++i) {
      // Merges into the last kept item. For example, A (first 0, count 30) followed by B (first
      // 30, count 60) becomes one item with count 90, and the next item is compared against that
      // merged one.
      if (kept > 0 && continues(m_draw_items[kept - 1], m_draw_items[i])) {
        m_draw_items[kept - 1].m_count = static_cast<std::uint16_t>(m_draw_items[kept - 1].m_count + m_draw_items[i].m_count);
      } else {
        // The items are compacted in place; kept never passes i.
        m_draw_items[kept++] = m_draw_items[i];
      }
    }
    m_draw_items.resize(kept);
    // Holds the count after merging, replacing the raw count set above.
    m_built_items = kept;
    for (DrawItem& item : m_draw_items) {
      // Without an appearance the geometry would draw with whatever program
      // and uniforms the previous item left; without a buffer, nothing.
      if (!item.m_appearance || !item.m_vertex_buffer) continue;
      bool accepted = true;
      // The render call comes first in the &&, so every context records even after another
      // refuses. A single refusal keeps the geometry out of all passes.
      for (int i = 0; i < count; ++i) accepted = item.m_appearance->render(item, contexts[i]) && accepted;
      if (!accepted) continue;
      for (int i = 0; i < count; ++i) {
        if (!contexts[i].m_tokens) {
          hal::log_line("Error : no stream in context");
          continue;
        }
        append_geometry(item, *contexts[i].m_tokens);
      }
    }
  }
  m_draw_items.clear();
}

void Pipeline::run_tokens(TokenList& tokens) {
  const TokenRunner runner(*m_renderer);
  // Tokens run in the order they were recorded.
  for (const TokenVariant& token : tokens) boost::apply_visitor(runner, token);
}

bool Pipeline::shadow_map_changes(const TokenList& tokens) {
  std::string drawn;
  drawn.reserve(m_shadow_map_drawn.size());
  const TokenWriter writer(drawn);
  for (const TokenVariant& token : tokens) boost::apply_visitor(writer, token);
  // The first call always draws. After that, identical bytes mean the shadow map already holds
  // this result.
  if (m_shadow_map_drawn_once && drawn == m_shadow_map_drawn) return false;
  // Swapped so this frame's bytes become the reference without a copy.
  m_shadow_map_drawn.swap(drawn);
  m_shadow_map_drawn_once = true;
  return true;
}

bool Pipeline::view_changes(Pass& main) {
  const auto& view = m_renderer->get_device()->get_view();
  // A pass drawing to a target, no view, or a view that doesn't keep its contents always draws.
  // The record is cleared, so the next on-screen frame draws too.
  if (main.get_target() || !view || !view->keepsContents()) {
    m_view_drawn_from.clear();
    return true;
  }
  std::string drawn;
  drawn.reserve(m_view_drawn_from.size());
  const TokenWriter writer(drawn);
  writer.put(view.get());
  writer.put(view->storageVersion());
  writer.put(view->width());
  writer.put(view->height());
  // The view's identity, storage version and size, the number of target draws so far, and the
  // clear settings all go into the bytes, so a change in any of them redraws the view.
  writer.put(m_target_draws);
  writer.put(main.get_clear());
  for (const TokenVariant& token : main.get_tokens()) boost::apply_visitor(writer, token);
  if (drawn == m_view_drawn_from) return false;
  m_view_drawn_from.swap(drawn);
  return true;
}

void Pipeline::execute() {
  for (int i = 0; i < k_pass_count; ++i) {
    Pass& pass = *m_passes[i];
    if (!pass.is_enabled()) {
      // Recorded, then disabled before it ran: its blocks go with the next
      // build, so the tokens must not outlive this frame.
      pass.clear_tokens();
      continue;
    }
    // A still scene under a still light: the map already shows it.
    if (i == k_pass_shadow && !shadow_map_changes(pass.get_tokens())) {
      pass.clear_tokens();
      continue;
    }
    if (i == k_pass_shadow) ++m_shadow_map_draws;
    // A still scene: the view already shows this frame.
    if (i == k_pass_main && !view_changes(pass)) {
      ++m_main_pass_skips;
      pass.clear_tokens();
      continue;
    }
    hal::RenderTarget* target = pass.get_target();
    // An incomplete target draws nothing, rather than into whatever was bound.
    if (m_renderer->bind_render_target(target)) {
      const ClearState& clear = pass.get_clear();
      const bool write = clear.m_colour_write != 0;
      // The mask is set before the clear, so a pass without colour writes also clears no colour.
      m_renderer->set_colour_mask(write, write, write, write);
      m_renderer->clear(clear, clear.m_flags);
      run_tokens(pass.get_tokens());
      // Only passes marked for read back are resolved and read: here, both previews and the
      // template.
      if (target && pass.get_read_back()) {
        m_renderer->resolve_render_target(*target);
        m_renderer->read_render_target(*target, false);
      }
    }
    if (target) {
      m_renderer->bind_render_target(nullptr);
      // Counted even when the bind failed, and view_changes includes this count.
      ++m_target_draws;
    } else {
      // Set whenever the main pass reaches this point, whether or not the bind worked.
      m_view_drawn = true;
    }
    pass.clear_tokens();
    // The previews and the template run once, then need enabling again.
    if (i == k_pass_preview_3d || i == k_pass_preview_2d || i == k_pass_template) pass.set_enabled(false);
  }
  // The main pass is enabled again after every run.
  m_passes[k_pass_main]->set_enabled(true);
}

}  // namespace vistra::pipeline
