/*
 * Front through which the engine makes and uses GPU resources. Each create call builds a hal
 * record, fills in the fields it knows, has the device create the GL objects behind it and returns
 * the record to the caller, who owns it. Lock, bind, state, draw and destroy calls pass straight
 * to the device with the same record. Render targets get their colour or depth texture made here
 * before the device builds the framebuffer. Two helpers read text resources from the main bundle
 * by name.
 */
#include "Engine/hal/Renderer.h"

#include <cstring>

#include "Engine/hal/Log.h"
#include "Engine/hal/gles2/GLES2Device.h"
#include "Engine/pipeline/UniformBlock.h"
#include "Platform/foundation/Bundle.h"

namespace vistra::hal {

// Kept as a plain pointer and used by every call, so the device has to outlive the renderer.
Renderer::Renderer(gles2::GLES2Device* device) : m_device(device) {}

Renderer::~Renderer() = default;

std::unique_ptr<VertexBuffer> Renderer::create_vertex_buffer(std::uint16_t vertex_count, const VertexLayout& layout,
                                                             int usage, const void* data) {
  auto buffer = std::make_unique<VertexBuffer>();
  buffer->m_vertex_count = vertex_count;
  buffer->m_usage = static_cast<std::uint8_t>(usage);
  buffer->m_attribute_count = layout.m_attribute_count;
  // The buffer keeps its own copy of the descriptors, so the layout's array need not live on; with
  // no descriptors the count is set to 0 to match the empty copy.
  if (layout.m_attributes) {
    buffer->m_attributes.assign(layout.m_attributes, layout.m_attributes + layout.m_attribute_count);
  } else {
    buffer->m_attribute_count = 0;
  }
  // The device makes the GL buffer from the filled record, so every field must be set before this
  // call.
  m_device->create_vertex_buffer(*buffer, data);
  return buffer;
}

void* Renderer::lock_vertex_buffer(VertexBuffer& buffer) { return m_device->lock_vertex_buffer(buffer); }

void Renderer::unlock_vertex_buffer(VertexBuffer& buffer, int vertex_count) {
  m_device->unlock_vertex_buffer(buffer, vertex_count);
}

void Renderer::bind_vertex_buffer(VertexBuffer& buffer) { m_device->bind_vertex_buffer(buffer); }

void Renderer::destroy_vertex_buffer(VertexBuffer& buffer) { m_device->destroy_vertex_buffer(buffer); }

std::unique_ptr<IndexBuffer> Renderer::create_index_buffer(std::uint16_t index_count, std::uint32_t index_type,
                                                           int usage, const void* data, const VertexBuffer* vertices) {
  auto buffer = std::make_unique<IndexBuffer>();
  // Usage keeps only its low four bits; any higher bits the caller sets are dropped.
  buffer->m_usage = static_cast<std::uint8_t>(usage & 0xF);
  buffer->m_index_type = index_type;
  buffer->m_index_count = index_count;
  // The vertex buffer goes along for pooled usage, whose indices refer to the pooled vertices.
  m_device->create_index_buffer(*buffer, data, vertices);
  return buffer;
}

void Renderer::bind_index_buffer(IndexBuffer& buffer) { m_device->bind_index_buffer(buffer); }

void Renderer::destroy_index_buffer(IndexBuffer& buffer) { m_device->destroy_index_buffer(buffer); }

std::unique_ptr<Texture2D> Renderer::create_texture(std::uint16_t width, std::uint16_t height, int format,
                                                    Texture2DModes modes, const void* pixels) {
  auto texture = std::make_unique<Texture2D>();
  texture->m_width = width;
  texture->m_height = height;
  texture->m_modes = modes;
  // The format is cut to two bits: 5 would be stored as 1.
  texture->m_format = static_cast<std::uint8_t>(format & 3);
  m_device->create_texture(*texture, pixels);
  return texture;
}

std::unique_ptr<Texture2D> Renderer::wrap_texture(std::uint16_t width, std::uint16_t height, int format,
                                                  Texture2DModes modes, unsigned int gl_name) {
  auto texture = std::make_unique<Texture2D>();
  texture->m_width = width;
  texture->m_height = height;
  texture->m_modes = modes;
  texture->m_format = static_cast<std::uint8_t>(format & 3);
  // Adopts an existing GL texture by its name instead of uploading pixels; the record describes it
  // with the size, format and modes given.
  m_device->wrap_texture(*texture, gl_name);
  return texture;
}

std::uint8_t* Renderer::lock_texture(Texture2D& texture, bool for_writing) {
  return m_device->lock_texture(texture, for_writing);
}

void Renderer::update_texture(Texture2D& texture, bool free_copy) { m_device->update_texture(texture, free_copy); }

std::uint8_t* Renderer::texture_pixels(Texture2D& texture) { return m_device->texture_pixels(texture); }

void Renderer::upload_texture_rows(Texture2D& texture, int first_row, int row_count, const void* pixels) {
  m_device->upload_texture_rows(texture, first_row, row_count, pixels);
}

void Renderer::forget_bindings() { m_device->forget_bindings(); }

void Renderer::set_view(std::shared_ptr<platform::gl::Drawable> view) { m_device->set_view(std::move(view)); }

void Renderer::bind_texture(Texture2D& texture, int unit) { m_device->bind_texture(texture, unit); }

void Renderer::destroy_texture(Texture2D& texture) { m_device->destroy_texture(texture); }

std::unique_ptr<RenderTarget> Renderer::create_render_target(std::uint32_t width, std::uint32_t height, int type,
                                                             bool multisample) {
  auto target = std::make_unique<RenderTarget>();
  target->m_width = width;
  target->m_height = height;
  target->m_multisampled = multisample;
  // Texture sizes are 16-bit, so a 70000-wide target can't be stored: it comes back with no
  // texture and no framebuffer, and m_complete stays false, so nothing is drawn into it.
  if (width > 0xFFFF || height > 0xFFFF) {
    log_line("Error : render target %ux%u is too large", width, height);
    return target;
  }
  // Types from k_target_colour to k_target_depth get a texture of that format with the
  // render-target modes (no mipmaps, linear, clamped); any other type gets a framebuffer without
  // one.
  if (type >= k_target_colour && type <= k_target_depth) {
    target->m_texture = create_texture(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), type,
                                       k_render_target_modes, nullptr);
  }
  // The device builds the framebuffer with the texture already in the record.
  m_device->create_framebuffer(*target);
  return target;
}

std::unique_ptr<RenderTarget> Renderer::create_colour_render_target(std::uint32_t width, std::uint32_t height,
                                                                    int format, bool multisample) {
  // The format is masked to two bits before the range check, so 6 becomes 2.
  return create_render_target(width, height, format & 3, multisample);
}

bool Renderer::bind_render_target(RenderTarget* target) { return m_device->bind_render_target(target); }

void Renderer::resolve_render_target(RenderTarget& target) { m_device->resolve_render_target(target); }

std::uint8_t* Renderer::read_render_target(RenderTarget& target, bool for_writing) {
  return m_device->read_render_target(target, for_writing);
}

void Renderer::destroy_render_target(RenderTarget& target) { m_device->destroy_render_target(target); }

// Records the shader names and asks the device for the program; build_effect is the separate step
// that takes attribute bindings and defines.
std::unique_ptr<Effect> Renderer::create_effect(const std::string& vertex_shader, const std::string& pixel_shader) {
  auto effect = std::make_unique<Effect>();
  effect->m_vertex_shader = vertex_shader;
  effect->m_pixel_shader = pixel_shader;
  m_device->create_program(*effect);
  return effect;
}

bool Renderer::build_effect(Effect& effect, std::span<const AttributeBinding> bindings,
                            std::span<const char* const> defines) {
  return m_device->build_effect(effect, bindings, defines);
}

std::unique_ptr<pipeline::UniformBlock> Renderer::create_uniform_block(const Effect& effect) {
  return m_device->create_uniform_block(effect);
}

void Renderer::use_effect(Effect& effect) { m_device->use_effect(effect); }

void Renderer::destroy_effect(Effect& effect) { m_device->destroy_effect(effect); }

// These state setters, the clear and the draws go to the device unchanged.
void Renderer::set_depth_test(bool on) { m_device->set_depth_test(on); }
void Renderer::set_depth_write(bool on) { m_device->set_depth_write(on); }
void Renderer::set_blend(bool on) { m_device->set_blend(on); }
void Renderer::set_double_sided(bool on) { m_device->set_double_sided(on); }
void Renderer::set_front_face_ccw(bool on) { m_device->set_front_face_ccw(on); }
void Renderer::set_cull_front(bool on) { m_device->set_cull_front(on); }
void Renderer::set_colour_mask(bool r, bool g, bool b, bool a) { m_device->set_colour_mask(r, g, b, a); }
void Renderer::clear(const pipeline::ClearState& state, int flags) { m_device->clear(state, flags); }
void Renderer::draw_arrays(int primitive, int count, int first) { m_device->draw_arrays(primitive, count, first); }
void Renderer::draw_elements(int index_type, int primitive, int count, int first_index) {
  m_device->draw_elements(index_type, primitive, count, first_index);
}

std::string read_bundle_resource(const char* name, const char* type) {
  // A null name, or a resource the bundle lacks, gives an empty string; a null type is looked up
  // as an empty type.
  if (!name) return {};
  auto contents = platform::Bundle::main().contentsOfResource(name, type ? type : "");
  return contents ? *contents : std::string();
}

std::string read_resource_file(const char* file) {
  if (!file) return {};
  const std::string text(file);
  // Splits at the last dot: "shaders/basic.vsh" gives name "shaders/basic" and type "vsh", and
  // "a.b.c" gives "a.b" and "c"; a name with no dot is passed as both name and type.
  const size_t dot = text.rfind('.');
  if (dot == std::string::npos) return read_bundle_resource(text.c_str(), text.c_str());
  return read_bundle_resource(text.substr(0, dot).c_str(), text.substr(dot + 1).c_str());
}

}  // namespace vistra::hal
