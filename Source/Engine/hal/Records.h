#pragma once
// Plain records shared by the renderer, the device and their users. Their GL
// objects are created and destroyed by the device through the renderer; the
// records themselves are owned by whoever asked for them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/hal/gles2/Handles.h"

namespace vistra::hal {

// Usage codes of vertex and index buffers. A pooled buffer is static and
// shares one GL buffer with others of its layout (indices: of the pooled
// vertices given when they are made); it can't be locked.
enum BufferUsage : std::uint8_t { k_usage_static = 0, k_usage_dynamic = 1, k_usage_stream = 2, k_usage_pooled = 3 };

// Component types of vertex attributes.
enum AttributeType : std::uint8_t {
  k_attribute_float = 0,
  k_attribute_half = 1,  // two-byte component, declared to GL as float
  k_attribute_byte = 2,
  k_attribute_unsigned_byte = 3,
  k_attribute_unsigned_byte_normalised = 4,
};

// Attribute slots shared by every shader.
enum AttributeSlot : std::uint8_t {
  k_slot_position = 0,
  k_slot_normal = 1,
  k_slot_colour = 2,
  k_slot_tex_coord0 = 3,
};

// Three bytes: slot (low 4 bits), component count, component type (low 4 bits).
struct AttributeDesc {
  std::uint8_t m_slot = 0;
  std::uint8_t m_count = 0;
  std::uint8_t m_type = 0;
};
static_assert(sizeof(AttributeDesc) == 3);

// Bytes of one component of the type, 0 for unknown types.
int attribute_component_size(int type);
// Packed size of one vertex of these descriptors (no gaps, descriptor order).
std::size_t vertex_stride(const AttributeDesc* attributes, int count);

struct VertexLayout {
  std::uint8_t m_attribute_count = 0;
  const AttributeDesc* m_attributes = nullptr;
};

// A number that no contents had before: buffers, textures and effects take a
// new one whenever what the GPU holds for them changes, so that a pass can
// tell it would draw the same as last time.
std::uint64_t next_contents();

struct VertexBuffer {
  std::uint64_t m_contents = 0;
  std::uint16_t m_vertex_count = 0;
  std::uint8_t m_usage = k_usage_static;
  std::uint8_t m_attribute_count = 0;
  std::vector<AttributeDesc> m_attributes;  // the buffer's own copy
  std::unique_ptr<gles2::VertexBufferHandle> m_handle;
};

enum IndexType : std::uint32_t { k_index_8 = 0, k_index_16 = 1, k_index_none = 2 };

struct IndexBuffer {
  std::uint64_t m_contents = 0;
  std::uint8_t m_usage = k_usage_static;  // low 4 bits
  std::uint32_t m_index_type = k_index_16;
  std::uint16_t m_index_count = 0;
  std::unique_ptr<gles2::IndexBufferHandle> m_handle;
};

// One byte of texture modes: bit 0 mipmaps; bits 1-2 minification filter and
// bits 3-4 magnification filter (0 nearest, 1 linear); bit 5 clamp S; bit 6
// clamp T (clear: repeat).
struct Texture2DModes {
  std::uint8_t m_bits = 0;

  constexpr Texture2DModes() = default;
  constexpr explicit Texture2DModes(std::uint8_t bits) : m_bits(bits) {}

  constexpr bool mipmaps() const { return m_bits & 1u; }
  constexpr int min_filter() const { return (m_bits >> 1) & 3u; }
  constexpr int mag_filter() const { return (m_bits >> 3) & 3u; }
  constexpr bool clamp_s() const { return m_bits & (1u << 5); }
  constexpr bool clamp_t() const { return m_bits & (1u << 6); }
  void set_clamp_s(bool on) { set_bit(5, on); }
  void set_clamp_t(bool on) { set_bit(6, on); }

 private:
  void set_bit(int bit, bool on) {
    m_bits = static_cast<std::uint8_t>(on ? (m_bits | (1u << bit)) : (m_bits & ~(1u << bit)));
  }
};

// No mipmaps, linear both ways, clamped: render-target textures.
inline constexpr Texture2DModes k_render_target_modes{106};
// Mipmaps, linear both ways, repeat: bundle textures.
inline constexpr Texture2DModes k_bundle_texture_modes{11};

enum TextureFormat : std::uint8_t {
  k_format_rgba8 = 0,
  k_format_rg16f = 1,
  k_format_r16f = 2,
  k_format_depth = 3,
};

struct Texture2D {
  std::uint64_t m_contents = 0;
  std::uint16_t m_width = 0;
  std::uint16_t m_height = 0;
  Texture2DModes m_modes;
  std::uint8_t m_format = k_format_rgba8;  // 2 bits
  std::unique_ptr<gles2::TextureHandle> m_handle;
};

struct RenderTarget {
  std::uint32_t m_width = 0;
  std::uint32_t m_height = 0;
  std::unique_ptr<Texture2D> m_texture;
  std::unique_ptr<gles2::FramebufferHandle> m_framebuffer;
  std::unique_ptr<gles2::FramebufferHandle> m_multisample_framebuffer;
  bool m_multisampled = false;
  // False when GL found a framebuffer incomplete: nothing is drawn into it.
  bool m_complete = false;
};

struct Effect {
  std::uint64_t m_contents = 0;
  std::string m_vertex_shader;  // resource names without extension
  std::string m_pixel_shader;
  std::unique_ptr<gles2::ProgramHandle> m_program;

  // True once the program compiled and linked.
  bool is_usable() const { return m_program && m_program->m_linked; }
};

// A vertex attribute bound to a slot by its name in the shader.
struct AttributeBinding {
  int m_slot = 0;
  const char* m_name = nullptr;
};

// Primitive codes of draws.
enum Primitive : int {
  k_primitive_lines = 0,
  k_primitive_line_strip = 1,
  k_primitive_triangles = 2,
  k_primitive_triangle_strip = 3,
  k_primitive_points = 4,
};

}  // namespace vistra::hal
