/*
 * Builds a shader effect, its uniform block and a four-vertex strip through the engine's renderer,
 * then keeps two textures at the window's pixel size: one the off-screen 3D drawable resolves
 * into, one the painter's overlay rows are copied into. Resize has to run before present shows
 * anything, since present returns at once while the scene texture does not exist. Upload takes
 * rows only while the painter's size matches the compositor's. Present draws the strip into the
 * window with both textures bound, hands the renderer's view back to the 3D drawable and shows the
 * window.
 */
#include "App/Compositor.h"

#include "Engine/hal/Renderer.h"
#include "Engine/hal/gles2/GLES2Device.h"
#include "Engine/pipeline/ClearState.h"
#include "Engine/pipeline/UniformBlock.h"
#include "Platform/gl/OffscreenDrawable.h"

namespace app {

namespace hal = vistra::hal;

namespace {

// Each vertex is two position floats followed by two texture-coordinate floats, the order the
// values in k_quad follow.
constexpr hal::AttributeDesc k_quad_layout[] = {
    {hal::k_slot_position, 2, hal::k_attribute_float},
    {hal::k_slot_tex_coord0, 2, hal::k_attribute_float},
};
// Ties the same two slots to the attribute names the composite shaders declare.
constexpr hal::AttributeBinding k_quad_bindings[] = {{hal::k_slot_position, "aPosition"},
                                                     {hal::k_slot_tex_coord0, "aTexCoord0"}};

// One screen-filling strip, texture coordinates as the 3D view's.
constexpr float k_quad[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};

}  // namespace

Compositor::Compositor(hal::Renderer& renderer, std::shared_ptr<platform::gl::Drawable> window,
                       std::shared_ptr<platform::gl::OffscreenDrawable> scene)
    : m_renderer(renderer), m_window(std::move(window)), m_scene(std::move(scene)) {
  m_effect = m_renderer.create_effect("Shaders/vs_interface_composite", "Shaders/ps_interface_composite");
  m_renderer.build_effect(*m_effect, k_quad_bindings);
  m_uniforms = m_renderer.create_uniform_block(*m_effect);
  // Texture units: the 3D view on 0, the interface on 1.
  m_uniforms->set_value(vistra::pipeline::uniforms::k_diffuse_map, std::int32_t{0});
  m_uniforms->set_value(vistra::pipeline::uniforms::k_diffuse_map2, std::int32_t{1});
  // Four vertices at (-1,-1), (1,-1), (-1,1) and (1,1) in clip space make two triangles that cover
  // the whole window.
  m_quad = m_renderer.create_vertex_buffer(4, {2, k_quad_layout}, hal::k_usage_static, k_quad);
}

Compositor::~Compositor() {
  // The 3D view resolves into its own storage again before the texture goes.
  if (m_scene && m_width > 0) m_scene->resize(m_width, m_height, 0);
  // The textures go only after the drawable above has stopped resolving into the scene texture.
  if (m_scene_texture) m_renderer.destroy_texture(*m_scene_texture);
  if (m_overlay_texture) m_renderer.destroy_texture(*m_overlay_texture);
  if (m_quad) m_renderer.destroy_vertex_buffer(*m_quad);
  if (m_effect) m_renderer.destroy_effect(*m_effect);
  // Runs after every object is gone, as resize does after it swaps textures.
  m_renderer.forget_bindings();
}

bool Compositor::isUsable() const { return m_effect->is_usable(); }

bool Compositor::resize(int width, int height) {
  // Texture sizes are passed as 16-bit values, so 65536 pixels or more is refused; a width of
  // 70000 returns false and keeps the old textures and size.
  if (width <= 0 || height <= 0 || width > 0xffff || height > 0xffff) return false;
  // An unchanged size is a no-op; the first call always builds, because no scene texture exists
  // yet.
  if (width == m_width && height == m_height && m_scene_texture) return true;
  if (m_scene_texture) m_renderer.destroy_texture(*m_scene_texture);
  if (m_overlay_texture) m_renderer.destroy_texture(*m_overlay_texture);
  const auto w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);
  m_scene_texture = m_renderer.create_texture(w, h, hal::k_format_rgba8, hal::k_render_target_modes, nullptr);
  m_overlay_texture = m_renderer.create_texture(w, h, hal::k_format_rgba8, hal::k_render_target_modes, nullptr);
  // The new size is recorded even when the drawable's resize below fails.
  m_width = width;
  m_height = height;
  // The drawable resolves into the texture (its storage is set there).
  const bool ok = m_scene->resize(width, height, m_scene_texture->m_handle->m_name);
  m_renderer.forget_bindings();
  return ok;
}

void Compositor::upload(const ui::Painter& painter, ui::RowSpan rows) {
  // A painter that has not yet followed a resize (1024 wide against a compositor at 2048) uploads
  // nothing until the two agree.
  if (!m_overlay_texture || rows.empty() || painter.width() != m_width || painter.height() != m_height) return;
  // Rows must be tightly packed: 1024 pixels at 4 bytes each means a stride of exactly 4096 bytes.
  if (painter.stride() != m_width * 4) return;
  // The source starts at the span's first row: with first row 10 and stride 4096, that is byte
  // 40960 of the painter's data.
  m_renderer.upload_texture_rows(*m_overlay_texture, rows.first, rows.count,
                                 painter.data() + static_cast<std::ptrdiff_t>(rows.first) * painter.stride());
}

void Compositor::present() {
  if (!m_scene_texture) return;
  m_renderer.set_view(m_window);
  m_renderer.bind_render_target(nullptr);
  // Every state the draw depends on is set here in full, so nothing left over from the 3D frame
  // leaks into the composite.
  m_renderer.set_colour_mask(true, true, true, true);
  m_renderer.set_depth_test(false);
  m_renderer.set_depth_write(false);
  m_renderer.set_double_sided(true);
  m_renderer.set_blend(false);
  m_renderer.use_effect(*m_effect);
  m_renderer.get_device()->upload_uniforms(*m_uniforms);
  // These units match the two sampler values the constructor set, scene on 0 and overlay on 1.
  m_renderer.bind_texture(*m_scene_texture, 0);
  m_renderer.bind_texture(*m_overlay_texture, 1);
  m_renderer.bind_vertex_buffer(*m_quad);
  m_renderer.draw_arrays(hal::k_primitive_triangle_strip, 4, 0);
  // The renderer's next 3D frame then draws off screen again, not into the window.
  m_renderer.set_view(m_scene);
  m_window->present();
}

}  // namespace app
