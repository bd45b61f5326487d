#pragma once
// The one object through which the engine and the plan scene make and use GPU
// resources. Each operation fills or reads a hal record and forwards to the
// device, which it does not own.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "Engine/hal/Records.h"
#include "Engine/pipeline/ClearState.h"
#include "Engine/toolbox/NonCopyable.h"

namespace platform::gl {
class Drawable;
}

namespace vistra::pipeline {
class UniformBlock;
}

namespace vistra::hal {

namespace gles2 {
class GLES2Device;
}

// Render-target types: colour (RGBA8), two and one half-float channels, depth.
enum RenderTargetType : int {
  k_target_colour = 0,
  k_target_rg16f = 1,
  k_target_r16f = 2,
  k_target_depth = 3,
};

class Renderer : public toolbox::meta::NonCopyable {
 public:
  explicit Renderer(gles2::GLES2Device* device);
  virtual ~Renderer();

  gles2::GLES2Device* get_device() const { return m_device; }
  float get_ambient_level() const { return m_ambient_level; }
  void set_ambient_level(float level) { m_ambient_level = level; }

  // Buffers. Records are the caller's; their GL objects go with destroy_*.
  std::unique_ptr<VertexBuffer> create_vertex_buffer(std::uint16_t vertex_count, const VertexLayout& layout,
                                                     int usage, const void* data);
  void* lock_vertex_buffer(VertexBuffer& buffer);
  void unlock_vertex_buffer(VertexBuffer& buffer, int vertex_count);
  void bind_vertex_buffer(VertexBuffer& buffer);
  void destroy_vertex_buffer(VertexBuffer& buffer);
  // Indices of a pooled vertex buffer name it: they are moved on to where
  // its vertices sit in their pool.
  std::unique_ptr<IndexBuffer> create_index_buffer(std::uint16_t index_count, std::uint32_t index_type, int usage,
                                                   const void* data, const VertexBuffer* vertices = nullptr);
  void bind_index_buffer(IndexBuffer& buffer);
  void destroy_index_buffer(IndexBuffer& buffer);

  // Textures.
  std::unique_ptr<Texture2D> create_texture(std::uint16_t width, std::uint16_t height, int format,
                                            Texture2DModes modes, const void* pixels);
  std::unique_ptr<Texture2D> wrap_texture(std::uint16_t width, std::uint16_t height, int format,
                                          Texture2DModes modes, unsigned int gl_name);
  std::uint8_t* lock_texture(Texture2D& texture, bool for_writing);
  void update_texture(Texture2D& texture, bool free_copy);
  std::uint8_t* texture_pixels(Texture2D& texture);
  // Whole rows from `pixels` into the texture (a band of an overlay that
  // changed), without a CPU copy.
  void upload_texture_rows(Texture2D& texture, int first_row, int row_count, const void* pixels);
  void bind_texture(Texture2D& texture, int unit);
  void destroy_texture(Texture2D& texture);

  // Render targets. A target GL finds incomplete is logged and kept with
  // m_complete false; binding it draws nothing.
  std::unique_ptr<RenderTarget> create_render_target(std::uint32_t width, std::uint32_t height, int type,
                                                     bool multisample);
  std::unique_ptr<RenderTarget> create_colour_render_target(std::uint32_t width, std::uint32_t height, int format,
                                                            bool multisample);
  bool bind_render_target(RenderTarget* target);
  void resolve_render_target(RenderTarget& target);
  // After the resolve: the texture's CPU copy holds width x height RGBA
  // pixels, rows bottom first.
  std::uint8_t* read_render_target(RenderTarget& target, bool for_writing);
  void destroy_render_target(RenderTarget& target);

  // Effects (shader programs read from the bundle: name.vsh and name.fsh).
  std::unique_ptr<Effect> create_effect(const std::string& vertex_shader, const std::string& pixel_shader);
  bool build_effect(Effect& effect, std::span<const AttributeBinding> bindings,
                    std::span<const char* const> defines = {});
  std::unique_ptr<pipeline::UniformBlock> create_uniform_block(const Effect& effect);
  void use_effect(Effect& effect);
  void destroy_effect(Effect& effect);

  // After GL calls made outside the renderer: the next binds reach GL.
  void forget_bindings();
  // The drawable drawn into when the render target is none.
  void set_view(std::shared_ptr<platform::gl::Drawable> view);

  // States and draws.
  void set_depth_test(bool on);
  void set_depth_write(bool on);
  void set_blend(bool on);
  void set_double_sided(bool on);
  void set_front_face_ccw(bool on);
  void set_cull_front(bool on);
  void set_colour_mask(bool r, bool g, bool b, bool a);
  void clear(const pipeline::ClearState& state, int flags);
  void draw_arrays(int primitive, int count, int first);
  void draw_elements(int index_type, int primitive, int count, int first_index);

 private:
  gles2::GLES2Device* m_device;
  float m_ambient_level = 11.0f;
};

// Whole content of the bundle resource, empty when missing or unreadable.
std::string read_bundle_resource(const char* name, const char* type);
// "name.type", split at the last dot; without a dot the text is both.
std::string read_resource_file(const char* file);

}  // namespace vistra::hal
