#pragma once
// The only code that talks to OpenGL ES: creates and destroys the GL objects
// behind the hal records, binds them through a cache of the current bindings
// so that repeated binds cost nothing, sets render states, clears and draws,
// builds shader programs and reflects their uniforms.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Engine/hal/Records.h"
#include "Engine/pipeline/ClearState.h"
#include "Engine/toolbox/NonCopyable.h"

namespace platform::gl {
class Drawable;
}

namespace vistra::pipeline {
class UniformBlock;
}

namespace vistra::hal::gles2 {

// GL calls issued through the caches, for checking that they work.
struct DeviceStats {
  std::uint64_t m_bind_texture = 0;        // glBindTexture
  std::uint64_t m_active_texture = 0;      // glActiveTexture
  std::uint64_t m_use_program = 0;         // glUseProgram
  std::uint64_t m_bind_vertex_array = 0;   // vertex array binds
  std::uint64_t m_bind_index_buffer = 0;   // GL_ELEMENT_ARRAY_BUFFER binds
  std::uint64_t m_bind_framebuffer = 0;    // render-target binds
  std::uint64_t m_draws = 0;               // draws issued to GL
  std::uint64_t m_vertices = 0;            // vertices (or indices) those draws read
  std::uint64_t m_uniforms = 0;            // glUniform* calls
  std::uint64_t m_skipped_uniforms = 0;    // values the program already held
  std::uint64_t m_render_states = 0;       // capability, mask and face calls
  std::uint64_t m_skipped_draws = 0;       // draws refused: unusable program or target
};

// One level of a compressed texture, for the texture loader.
struct CompressedLevel {
  int m_width = 0;
  int m_height = 0;
  const std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
};

class GLES2Device : public toolbox::meta::NonCopyable {
 public:
  static constexpr int k_texture_units = 5;

  // The drawable is bound again whenever the render target is none; it may
  // be null (nothing to bind then). The GL context must be current.
  explicit GLES2Device(std::shared_ptr<platform::gl::Drawable> view);
  ~GLES2Device();

  // GL calls made outside the device (another library, a drawable's own
  // framebuffer work) leave the binding caches untrue: they are emptied, so
  // that the next bind of each kind reaches GL; so are the render states
  // and the uniform values known to GL.
  void forget_bindings();
  // The drawable bound when the render target is none (the window, or an
  // off-screen 3D view); the next bind of none reaches GL.
  void set_view(std::shared_ptr<platform::gl::Drawable> view);
  const std::shared_ptr<platform::gl::Drawable>& get_view() const { return m_view; }

  // Render states.
  void set_blend(bool on);
  void set_depth_test(bool on);
  void set_depth_write(bool on);
  void set_double_sided(bool on);
  void set_front_face_ccw(bool on);
  void set_cull_front(bool on);
  void set_colour_mask(bool r, bool g, bool b, bool a);
  void clear(const pipeline::ClearState& state, int flags);

  // Vertex and index buffers.
  void create_vertex_buffer(VertexBuffer& buffer, const void* data);
  void destroy_vertex_buffer(VertexBuffer& buffer);
  void bind_vertex_buffer(VertexBuffer& buffer);
  void* lock_vertex_buffer(VertexBuffer& buffer);
  void unlock_vertex_buffer(VertexBuffer& buffer, int vertex_count);
  // Indices of pooled vertices are moved on by their first vertex (and made
  // 16-bit); pooled themselves when their usage says so.
  void create_index_buffer(IndexBuffer& buffer, const void* data, const VertexBuffer* vertices = nullptr);
  void destroy_index_buffer(IndexBuffer& buffer);
  void bind_index_buffer(IndexBuffer& buffer);

  // Textures.
  void create_texture(Texture2D& texture, const void* pixels);
  void wrap_texture(Texture2D& texture, unsigned int gl_name);
  void destroy_texture(Texture2D& texture);
  void bind_texture(Texture2D& texture, int unit);
  std::uint8_t* lock_texture(Texture2D& texture, bool for_writing);
  void update_texture(Texture2D& texture, bool free_copy);
  std::uint8_t* texture_pixels(Texture2D& texture);
  // Rows `first_row` to `first_row + row_count` of the texture from
  // `pixels` (whole rows, width x 4 bytes each, in the texture's format);
  // nothing outside the texture.
  void upload_texture_rows(Texture2D& texture, int first_row, int row_count, const void* pixels);
  // A compressed texture (all levels) bound on the active unit; 0 and a log
  // line on a GL error. `internal_format` is the GL compressed format.
  unsigned int create_compressed_texture(unsigned int internal_format,
                                         std::span<const CompressedLevel> levels);
  bool supports_pvrtc() const { return m_has_pvrtc; }

  // Render targets.
  void create_framebuffer(RenderTarget& target);
  void destroy_render_target(RenderTarget& target);
  // False when the target is incomplete: nothing is drawn until another
  // target is bound.
  bool bind_render_target(RenderTarget* target);
  void resolve_render_target(RenderTarget& target);
  std::uint8_t* read_render_target(RenderTarget& target, bool for_writing);

  // Effects.
  void create_program(Effect& effect);
  bool build_effect(Effect& effect, std::span<const AttributeBinding> bindings,
                    std::span<const char* const> defines);
  std::unique_ptr<pipeline::UniformBlock> create_uniform_block(const Effect& effect);
  void use_effect(Effect& effect);
  void destroy_effect(Effect& effect);

  // Draws from the bound vertex array (and index buffer).
  void draw_arrays(int primitive, int count, int first);
  void draw_elements(int index_type, int primitive, int count, int first_index);

  // Uniform setters of the current program.
  void set_uniform_int(std::int32_t location, const void* value);
  void set_uniform_vec4(std::int32_t location, const void* value);
  void set_uniform_vec3(std::int32_t location, const void* value);
  void set_uniform_float(std::int32_t location, const void* value);
  void set_uniform_mat4(std::int32_t location, const void* value);
  // Every slot of types 1 to 5 through the setters above.
  void upload_uniforms(const pipeline::UniformBlock& block);

  const DeviceStats& get_stats() const { return m_stats; }
  void reset_stats() { m_stats = {}; }
  bool has_vertex_arrays() const { return m_gen_vertex_arrays != nullptr; }
  bool has_multisample() const { return m_renderbuffer_storage_multisample && m_blit_framebuffer; }

 private:
  using GenVertexArraysFn = void (*)(int, unsigned int*);
  using BindVertexArrayFn = void (*)(unsigned int);
  using DeleteVertexArraysFn = void (*)(int, const unsigned int*);
  using RenderbufferStorageMultisampleFn = void (*)(unsigned int, int, unsigned int, int, int);
  using BlitFramebufferFn = void (*)(int, int, int, int, int, int, int, int, unsigned int,
                                     unsigned int);

  void bind_vertex_array(unsigned int name);
  // False: no pool takes the buffer (it gets GL objects of its own).
  bool place_in_pool(VertexBuffer& buffer, VertexBufferHandle& handle, const void* data);
  bool place_in_pool(IndexBuffer& buffer, IndexBufferHandle& handle, const std::uint16_t* indices);
  void create_index_buffer_object(IndexBuffer& buffer, IndexBufferHandle& handle, const void* data);
  // Frees the range; a pool left empty is deleted.
  void release_pool_range(std::vector<std::unique_ptr<BufferPool>>& pools, BufferPool* pool, std::uint32_t first,
                          std::uint32_t count);
  void activate_unit(int unit);
  // After a bind made outside bind_texture: the caches name what GL has.
  void record_texture_bound(Texture2D* texture, unsigned int name);
  unsigned int compile_shader(unsigned int kind, const std::string& name, const char* type,
                              std::span<const char* const> defines);
  bool can_draw() const { return m_program_usable && m_target_usable; }
  // True when the bound program already holds the value at the location
  // (nothing to send); else it is recorded as what GL will hold.
  bool uniform_held(std::int32_t location, const void* value, std::uint32_t size);
  // Sets a capability (or mask) through its cache: false when GL has it already.
  bool state_changes(std::int8_t& known, bool on);
  void forget_states();

  std::shared_ptr<platform::gl::Drawable> m_view;
  VertexBufferHandle* m_bound_vertex_array = nullptr;
  unsigned int m_bound_vertex_array_name = ~0u;  // the GL vertex array bound; ~0 unknown
  std::uint32_t m_base_vertex = 0;                // first vertex of the bound buffer in its pool
  IndexBufferHandle* m_bound_index_buffer = nullptr;
  unsigned int m_bound_index_name = 0;
  std::size_t m_base_index = 0;
  std::vector<std::unique_ptr<BufferPool>> m_vertex_pools;
  std::vector<std::unique_ptr<BufferPool>> m_index_pools;
  RenderTarget* m_bound_target = nullptr;
  bool m_target_known = false;  // false: the framebuffer binding is not what the cache says
  int m_view_width = -1;        // the viewport last set for the view
  int m_view_height = -1;
  ProgramHandle* m_bound_program = nullptr;
  std::array<TextureHandle*, k_texture_units> m_bound_textures{};
  int m_active_unit = -1;
  bool m_program_usable = false;
  bool m_target_usable = true;
  std::uint64_t m_uniform_epoch = 1;  // raised when GL may hold other uniform values than recorded
  // Render states as GL has them: 1 on, 0 off, -1 unknown.
  std::int8_t m_blend = -1;
  std::int8_t m_depth_test = -1;
  std::int8_t m_depth_write = -1;
  std::int8_t m_cull_face = -1;
  std::int8_t m_cull_front = -1;
  std::int8_t m_front_face_ccw = -1;
  std::int8_t m_colour_mask = -1;  // the four bits r, g, b, a; -1 unknown

  GenVertexArraysFn m_gen_vertex_arrays = nullptr;
  BindVertexArrayFn m_bind_vertex_array = nullptr;
  DeleteVertexArraysFn m_delete_vertex_arrays = nullptr;
  RenderbufferStorageMultisampleFn m_renderbuffer_storage_multisample = nullptr;
  BlitFramebufferFn m_blit_framebuffer = nullptr;
  bool m_has_pvrtc = false;
  int m_max_samples = 0;

  DeviceStats m_stats;
};

}  // namespace vistra::hal::gles2
