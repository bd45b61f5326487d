/*
 * Creates, binds, updates and destroys the GL buffers, textures, framebuffers and programs behind
 * hal records, and keeps each record's handle to them. A cache of what GL has bound (vertex array,
 * index buffer, texture per unit, program, render target) and of the on/off states lets repeated
 * binds and sets skip their GL calls; these fields are counted in m_stats, and forget_bindings
 * marks all of them unknown after GL calls made elsewhere. Pooled meshes share one GL buffer, and
 * for vertices one vertex array per layout, taking ranges from a free list kept in two ordered
 * maps. Indices into pooled vertices are moved by the mesh's first vertex when created, and pooled
 * index ranges add m_base_index at draw time. Uniform values are held per program and location, so
 * an unchanged value sends nothing until forget_states bumps the epoch.
 */
#include "Engine/hal/gles2/GLES2Device.h"

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <iterator>
#include <utility>
#include <vector>

#include "Engine/hal/Log.h"
#include "Engine/hal/Renderer.h"
#include "Engine/pipeline/UniformBlock.h"
#include "Platform/gl/GlContext.h"

namespace vistra::hal::gles2 {
namespace {

// Indexed by usage 0, 1 and 2, giving static, dynamic and stream draw in that order.
constexpr GLenum k_usage[] = {GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW};

// Only the low four bits of usage count. The pooled usage is answered before the table because
// pooled buffers are written once per mesh range; any other value from 3 up yields 0.
GLenum usage_code(int usage) {
  usage &= 0xF;
  if (usage == k_usage_pooled) return GL_STATIC_DRAW;
  return usage < 3 ? k_usage[usage] : 0;
}

// Elements of one pool: a vertex pool's indices are 16-bit once moved on by
// their mesh's first vertex.
constexpr std::uint32_t k_vertex_pool_capacity = 1u << 16;
// 262144 sixteen-bit indices, 512 KiB per index pool. The index values stay 16-bit because of the
// vertex pool's size; this capacity only sets how many meshes share one index buffer.
constexpr std::uint32_t k_index_pool_capacity = 1u << 18;
// Compared against real vertex array names; storing it after forget_bindings or a deleted vertex
// array makes the next bind_vertex_buffer go through bind_vertex_array again.
constexpr unsigned int k_unknown_vertex_array = ~0u;

// The shortest free range long enough (the lowest of equals); false when
// none is.
bool take_range(BufferPool& pool, std::uint32_t count, std::uint32_t& first) {
  // m_free_by_count orders (size, start) pairs, so lower_bound with start 0 finds the smallest
  // size not below count, lowest start first. Example: free ranges of 10 at 0, 4 at 20 and 4 at
  // 40; asking for 3 takes 20 and leaves a free range of 1 at 23.
  const auto it = pool.m_free_by_count.lower_bound({count, 0u});
  if (it == pool.m_free_by_count.end()) return false;
  const auto [size, start] = *it;
  // Both maps must always list the same ranges: m_free (by start) is what give_back merges
  // through, m_free_by_count is what the search uses.
  pool.m_free_by_count.erase(it);
  pool.m_free.erase(start);
  first = start;
  // Only the unused tail of a longer range goes back, as a new range starting right after the
  // taken part.
  if (size > count) {
    pool.m_free.emplace(start + count, size - count);
    pool.m_free_by_count.emplace(size - count, start + count);
  }
  // release_pool_range deletes the pool when this count drops back to 0.
  pool.m_used += count;
  return true;
}

// An empty pool whose GL buffer is made and left bound to the target.
std::unique_ptr<BufferPool> new_pool(GLenum target, std::size_t stride, std::uint32_t capacity) {
  // The whole capacity starts as a single free range at 0; GL storage is reserved with no data and
  // each mesh later writes its part with glBufferSubData.
  auto made = std::make_unique<BufferPool>();
  made->m_stride = stride;
  made->m_capacity = capacity;
  made->m_free.emplace(0u, capacity);
  made->m_free_by_count.emplace(capacity, 0u);
  glGenBuffers(1, &made->m_buffer);
  glBindBuffer(target, made->m_buffer);
  // Bytes are stride times capacity: a 24-byte vertex layout gives 24 × 65536 = 1,572,864 bytes.
  // The buffer is left bound, so a vertex pool must have its vertex array bound first for
  // point_attributes to record this buffer.
  glBufferData(target, static_cast<GLsizeiptr>(stride * capacity), nullptr, GL_STATIC_DRAW);
  return made;
}

// Writes a mesh's elements into the range it took and points its handle there.
template <class Handle>
void fill_range(GLenum target, BufferPool& pool, std::uint32_t first, std::uint32_t count, const void* data,
                Handle& handle) {
  // Binding an element-array buffer changes the bound vertex array's element binding, which is why
  // the index callers bind vertex array 0 before this.
  glBindBuffer(target, pool.m_buffer);
  glBufferSubData(target, static_cast<GLintptr>(first * pool.m_stride),
                  static_cast<GLsizeiptr>(count * pool.m_stride), data);
  glBindBuffer(target, 0);
  // The handle keeps pool, start and count: give_back needs all three, and bind_* copy m_first
  // into the base vertex or base index used by the draws.
  handle.m_pool = &pool;
  handle.m_first = first;
  handle.m_pool_count = count;
}

// Joined with the free ranges either side.
void give_back(BufferPool& pool, std::uint32_t first, std::uint32_t count) {
  // Example: free ranges of 10 at 0 and 5 at 30; giving back 20 at 10 first merges with the range
  // at 30 (10 + 20 = 30) into 25 at 10, then with the one ending at 10 into a single range of 35
  // at 0.
  pool.m_used -= count;
  // The first free range starting at or after first is the only one that can follow it directly.
  auto next = pool.m_free.lower_bound(first);
  if (next != pool.m_free.end() && next->first == first + count) {
    count += next->second;
    pool.m_free_by_count.erase({next->second, next->first});
    next = pool.m_free.erase(next);
  }
  // After the erase, next is still the range after the returned one, so its predecessor is the
  // only one that can end exactly at first.
  if (next != pool.m_free.begin()) {
    const auto before = std::prev(next);
    if (before->first + before->second == first) {
      pool.m_free_by_count.erase({before->second, before->first});
      first = before->first;
      count += before->second;
      pool.m_free.erase(before);
    }
  }
  pool.m_free.emplace(first, count);
  pool.m_free_by_count.emplace(count, first);
}

// Three bytes per attribute (slot, count, type), so pools compare layouts with plain vector
// equality; two attributes give six bytes.
std::vector<std::uint8_t> layout_bytes(const std::vector<AttributeDesc>& attributes) {
  std::vector<std::uint8_t> bytes;
  for (const AttributeDesc& desc : attributes) bytes.insert(bytes.end(), {desc.m_slot, desc.m_count, desc.m_type});
  return bytes;
}

// Float and half attributes are both passed as GL_FLOAT, byte as signed; any other type is sent as
// unsigned bytes.
GLenum attribute_gl_type(int type) {
  switch (type) {
    case k_attribute_float:
    case k_attribute_half: return GL_FLOAT;
    case k_attribute_byte: return GL_BYTE;
    default: return GL_UNSIGNED_BYTE;
  }
}

// A primitive value not listed draws points.
GLenum primitive_mode(int primitive) {
  switch (primitive) {
    case k_primitive_lines: return GL_LINES;
    case k_primitive_line_strip: return GL_LINE_STRIP;
    case k_primitive_triangles: return GL_TRIANGLES;
    case k_primitive_triangle_strip: return GL_TRIANGLE_STRIP;
    default: return GL_POINTS;
  }
}

struct FormatCodes {
  GLenum m_format;
  GLenum m_type;
};

// Only the low two bits of the format choose the pair, and the same enum serves as internal format
// and format in glTexImage2D; every value whose low bits match none of the three listed cases
// becomes RGBA with unsigned bytes.
FormatCodes texture_format(int format) {
  switch (format & 3) {
    case k_format_rg16f: return {GL_RG_EXT, GL_HALF_FLOAT_OES};
    case k_format_r16f: return {GL_RED_EXT, GL_HALF_FLOAT_OES};
    case k_format_depth: return {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
    default: return {GL_RGBA, GL_UNSIGNED_BYTE};
  }
}

// Samplers come back as ints because they are set with the texture unit number. Types not listed
// (a vec2 or mat3, for example) become none, and upload_uniforms then sends nothing for that slot.
int reflected_type(GLenum type) {
  switch (type) {
    case GL_INT:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW_EXT: return pipeline::k_uniform_int;
    case GL_FLOAT_VEC4: return pipeline::k_uniform_vec4;
    case GL_FLOAT_VEC3: return pipeline::k_uniform_vec3;
    case GL_FLOAT: return pipeline::k_uniform_float;
    case GL_FLOAT_MAT4: return pipeline::k_uniform_mat4;
    default: return pipeline::k_uniform_none;
  }
}


// Looks a GL entry point up by name through the platform and casts it to Fn; the constructor
// treats a null result as an entry point the driver lacks.
template <class Fn>
Fn load(const char* name) {
  return reinterpret_cast<Fn>(platform::gl::getProcAddress(name));
}

// Words for the error log; any status not listed reads just "incomplete".
const char* framebuffer_status_text(GLenum status) {
  switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "incomplete attachment";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "missing attachment";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS: return "incomplete dimensions";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "unsupported";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "incomplete multisample";
    default: return "incomplete";
  }
}

// GL's reported length counts the terminating null, so 1 or less means an empty log; the buffer
// gets one byte more than that.
std::string info_log(GLuint object, bool program) {
  GLint length = 0;
  if (program) {
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  } else {
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  }
  if (length <= 1) return {};
  std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
  GLsizei written = 0;
  if (program) {
    glGetProgramInfoLog(object, length, &written, text.data());
  } else {
    glGetShaderInfoLog(object, length, &written, text.data());
  }
  // Trailing newlines and nulls are cut so the text ends the one-line error message cleanly.
  std::string out(text.data(), static_cast<size_t>(written > 0 ? written : 0));
  while (!out.empty() && (out.back() == '\n' || out.back() == '\0')) out.pop_back();
  return out;
}

}  // namespace

namespace {

// A software GL allocates its binning and vertex memory anew for every
// frame, blocks of some megabytes that the C library would hand back to the
// system at once and fault in zeroed again the next frame (with samples
// per pixel, most of a frame's main-thread time). Kept in the heap instead.
void keep_frame_memory() {
  // A function-local static, so the two mallopt calls run once per process however many devices
  // are made. 16 << 20 is 16 MiB: smaller requests stay in the heap rather than in mappings of
  // their own; the heap top is trimmed only past 64 MiB. mallopt returns 1 on success; the result
  // is kept only for the one-time run.
  static const bool kept = [] {
    constexpr int k_mmap_threshold = 16 << 20;
    constexpr int k_trim_threshold = 64 << 20;
    return mallopt(M_MMAP_THRESHOLD, k_mmap_threshold) == 1 && mallopt(M_TRIM_THRESHOLD, k_trim_threshold) == 1;
  }();
  (void)kept;
}

}  // namespace

// Takes the view, loads the vertex array and multisample entry points, then sets the starting GL
// state and records it in the cache fields so that the first set_* calls compare against values GL
// really holds.
GLES2Device::GLES2Device(std::shared_ptr<platform::gl::Drawable> view) : m_view(std::move(view)) {
  keep_frame_memory();
  // Vertex arrays: the OES entry points where the driver names them, else core.
  m_gen_vertex_arrays = load<GenVertexArraysFn>("glGenVertexArraysOES");
  m_bind_vertex_array = load<BindVertexArrayFn>("glBindVertexArrayOES");
  m_delete_vertex_arrays = load<DeleteVertexArraysFn>("glDeleteVertexArraysOES");
  // If any of the three OES entry points is missing, all three are loaded again from the core
  // names, so the set comes from one family.
  if (!m_gen_vertex_arrays || !m_bind_vertex_array || !m_delete_vertex_arrays) {
    m_gen_vertex_arrays = load<GenVertexArraysFn>("glGenVertexArrays");
    m_bind_vertex_array = load<BindVertexArrayFn>("glBindVertexArray");
    m_delete_vertex_arrays = load<DeleteVertexArraysFn>("glDeleteVertexArrays");
  }
  // All or none: the rest of the file tests a single pointer (m_gen_vertex_arrays,
  // m_bind_vertex_array or m_delete_vertex_arrays) and then uses the others too.
  if (!m_gen_vertex_arrays || !m_bind_vertex_array || !m_delete_vertex_arrays) {
    m_gen_vertex_arrays = nullptr;
    m_bind_vertex_array = nullptr;
    m_delete_vertex_arrays = nullptr;
    log_line("Error : vertex array objects are not available");
  }
  // Multisampled targets and their resolve: the ES 3 core calls.
  m_renderbuffer_storage_multisample =
      load<RenderbufferStorageMultisampleFn>("glRenderbufferStorageMultisample");
  m_blit_framebuffer = load<BlitFramebufferFn>("glBlitFramebuffer");
  // GL_MAX_SAMPLES is asked for only when has_multisample reports support; create_framebuffer then
  // uses at most 4 samples.
  if (has_multisample()) {
    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    m_max_samples = max_samples;
  }
  // Searches the extension string for PVRTC compressed textures.
  m_has_pvrtc = platform::gl::hasExtension(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)),
                                               "GL_IMG_texture_compression_pvrtc");

  // The blend function is set once here; set_blend only turns blending on and off.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineWidth(1.0f);
  glDisable(GL_DITHER);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glEnable(GL_DEPTH_TEST);
  // What is drawn later at the same depth wins. Depth buffers are 16 bits:
  // at plan-view range a floor 1 cm above the ground drawn after it can
  // round to the ground's depth and would otherwise be lost.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  // Cache values are 1 for on, 0 for off; forget_states writes -1 for unknown. They must match the
  // GL calls above.
  m_blend = 0;
  m_cull_face = 1;
  m_cull_front = 0;
  m_front_face_ccw = 1;
  m_depth_test = 1;
  m_depth_write = 1;
}

GLES2Device::~GLES2Device() = default;

// Clearing each cached binding to null or -1 makes the next bind, texture bind or unit activation
// reach GL; an active unit of -1 also makes record_texture_bound activate unit 0.
void GLES2Device::forget_bindings() {
  m_bound_vertex_array = nullptr;
  m_bound_vertex_array_name = k_unknown_vertex_array;
  m_bound_index_buffer = nullptr;
  m_bound_target = nullptr;
  m_target_known = false;
  m_bound_program = nullptr;
  m_bound_textures.fill(nullptr);
  m_active_unit = -1;
  // What was bound is unknown: the next draw binds its own program.
  m_program_usable = false;
  forget_states();
}

// -1 equals neither 0 nor 1, and no colour mask (0 to 15), so the next set of each state reaches
// GL. The new epoch makes every program's held uniforms count as unsent at its next uniform_held.
void GLES2Device::forget_states() {
  for (std::int8_t* known :
       {&m_blend, &m_depth_test, &m_depth_write, &m_cull_face, &m_cull_front, &m_front_face_ccw, &m_colour_mask})
    *known = -1;
  ++m_uniform_epoch;
}

// While the view is the target, the target cache is dropped so the next
// bind_render_target(nullptr) binds the new view and sets its viewport.
void GLES2Device::set_view(std::shared_ptr<platform::gl::Drawable> view) {
  m_view = std::move(view);
  if (!m_bound_target) m_target_known = false;
}

// --- render states ---------------------------------------------------------

bool GLES2Device::state_changes(std::int8_t& known, bool on) {
  // True only when the value differs from what is recorded; the new value is stored and counted as
  // a state change.
  if (known == (on ? 1 : 0)) return false;
  known = on ? 1 : 0;
  ++m_stats.m_render_states;
  return true;
}

void GLES2Device::set_blend(bool on) {
  if (state_changes(m_blend, on)) on ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
}

void GLES2Device::set_depth_test(bool on) {
  if (state_changes(m_depth_test, on)) on ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
}

void GLES2Device::set_depth_write(bool on) {
  if (state_changes(m_depth_write, on)) glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void GLES2Device::set_double_sided(bool on) {
  // The cache tracks whether culling is enabled, hence !on. Going back to single-sided also resets
  // culling to back faces: after set_cull_front(true), set_double_sided(false) culls back faces
  // again.
  if (state_changes(m_cull_face, !on)) on ? glDisable(GL_CULL_FACE) : glEnable(GL_CULL_FACE);
  if (!on) set_cull_front(false);
}

void GLES2Device::set_front_face_ccw(bool on) {
  if (state_changes(m_front_face_ccw, on)) glFrontFace(on ? GL_CCW : GL_CW);
}

void GLES2Device::set_cull_front(bool on) {
  if (state_changes(m_cull_front, on)) glCullFace(on ? GL_FRONT : GL_BACK);
}

void GLES2Device::set_colour_mask(bool r, bool g, bool b, bool a) {
  // One bit per channel: red 1, green 2, blue 4, alpha 8, so red, green and blue without alpha
  // give 7.
  const std::int8_t mask = static_cast<std::int8_t>((r ? 1 : 0) | (g ? 2 : 0) | (b ? 4 : 0) | (a ? 8 : 0));
  if (mask == m_colour_mask) return;
  m_colour_mask = mask;
  ++m_stats.m_render_states;
  glColorMask(r, g, b, a);
}

void GLES2Device::clear(const pipeline::ClearState& state, int flags) {
  // Nothing is cleared when no flags are given or when the bound target was refused by
  // bind_render_target. Colour bytes are scaled to 0..1 (128 gives about 0.502); depth clears to
  // 1.0, the far end.
  if (flags == 0 || !m_target_usable) return;
  glClearColor(state.m_colour[0] / 255.0f, state.m_colour[1] / 255.0f, state.m_colour[2] / 255.0f,
               state.m_colour[3] / 255.0f);
  glClearDepthf(1.0f);
  // glClear honours the depth mask, so depth writing is turned on through the cache and stays on
  // afterwards.
  set_depth_write(true);
  GLbitfield bits = 0;
  if (flags & pipeline::ClearState::k_clear_colour) bits |= GL_COLOR_BUFFER_BIT;
  if (flags & pipeline::ClearState::k_clear_depth) bits |= GL_DEPTH_BUFFER_BIT;
  // Flags with neither the colour nor the depth bit produce no glClear.
  if (bits) glClear(bits);
}

// --- vertex and index buffers ----------------------------------------------

void GLES2Device::bind_vertex_array(unsigned int name) {
  // Without vertex array support this does nothing and the cached name is left as it was.
  if (!m_bind_vertex_array) return;
  m_bind_vertex_array(name);
  m_bound_vertex_array_name = name;
  ++m_stats.m_bind_vertex_array;
  // The element-array binding belongs to the vertex array: what the cache
  // says about it no longer holds.
  m_bound_index_buffer = nullptr;
}

namespace {

// The attribute pointers of the bound vertex array into the bound array buffer.
void point_attributes(const std::vector<AttributeDesc>& attributes, size_t stride) {
  // Attributes are packed in order: each one's offset is the sum of count times component size of
  // those before it; with a component size of 4, a three-component attribute moves the next one 12
  // bytes on. A type whose size is 0 is skipped, takes no room and leaves its slot untouched.
  size_t offset = 0;
  for (const AttributeDesc& desc : attributes) {
    const int type = desc.m_type & 0xF;
    const int size = attribute_component_size(type);
    if (size == 0) continue;
    // Only the low four bits of slot and type are used.
    const GLuint slot = desc.m_slot & 0xF;
    glEnableVertexAttribArray(slot);
    glVertexAttribPointer(slot, desc.m_count, attribute_gl_type(type),
                          type == k_attribute_unsigned_byte_normalised ? GL_TRUE : GL_FALSE,
                          static_cast<GLsizei>(stride), reinterpret_cast<const void*>(offset));
    offset += static_cast<size_t>(desc.m_count) * static_cast<size_t>(size);
  }
}

}  // namespace

// Pooled buffers go to a pool first; when pooling is refused (no vertex arrays, zero vertices, no
// data or zero stride), the buffer gets its own GL buffer and, where available, its own vertex
// array.
void GLES2Device::create_vertex_buffer(VertexBuffer& buffer, const void* data) {
  auto handle = std::make_unique<VertexBufferHandle>();
  handle->m_stride = vertex_stride(buffer.m_attributes.data(), static_cast<int>(buffer.m_attributes.size()));
  if (buffer.m_usage == k_usage_pooled && place_in_pool(buffer, *handle, data)) {
    buffer.m_handle = std::move(handle);
    return;
  }
  if (m_gen_vertex_arrays) {
    m_gen_vertex_arrays(1, &handle->m_vertex_array);
    // The vertex array is bound before the buffer so point_attributes records this buffer and
    // layout in it.
    bind_vertex_array(handle->m_vertex_array);
  }
  glGenBuffers(1, &handle->m_buffer);
  glBindBuffer(GL_ARRAY_BUFFER, handle->m_buffer);
  // Stride times vertex count: 24 bytes × 1000 vertices = 24000 bytes. A null data pointer still
  // reserves the storage.
  const size_t bytes = handle->m_stride * buffer.m_vertex_count;
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, usage_code(buffer.m_usage));
  // m_contents is renewed at every site in this file where a record's GL data changes.
  buffer.m_contents = next_contents();
  point_attributes(buffer.m_attributes, handle->m_stride);
  // Unbinding the array buffer does not change the vertex array, whose attribute pointers already
  // name this buffer.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (m_gen_vertex_arrays) bind_vertex_array(0);
  // bind_vertex_array has recorded name 0; the handle cache is dropped so the next
  // bind_vertex_buffer of any buffer rebinds.
  m_bound_vertex_array = nullptr;
  buffer.m_handle = std::move(handle);
}

// A pool is shared by meshes with the same layout bytes and stride. A new pool gets one vertex
// array whose attribute pointers are set once; meshes in it differ only by their first vertex,
// which draws add through m_base_vertex.
bool GLES2Device::place_in_pool(VertexBuffer& buffer, VertexBufferHandle& handle, const void* data) {
  // Sixteen-bit counts: a mesh always fits an empty pool.
  const std::uint32_t count = buffer.m_vertex_count;
  // Refusal sends create_vertex_buffer down its own-buffer path.
  if (!m_gen_vertex_arrays || count == 0 || !data || handle.m_stride == 0) return false;
  const std::vector<std::uint8_t> layout = layout_bytes(buffer.m_attributes);
  BufferPool* pool = nullptr;
  std::uint32_t first = 0;
  for (const auto& candidate : m_vertex_pools) {
    if (candidate->m_layout == layout && candidate->m_stride == handle.m_stride &&
        take_range(*candidate, count, first)) {
      pool = candidate.get();
      break;
    }
  }
  if (!pool) {
    unsigned int vertex_array = 0;
    m_gen_vertex_arrays(1, &vertex_array);
    // Bound before new_pool binds the pool's buffer, so the pointers set next are stored in this
    // vertex array.
    bind_vertex_array(vertex_array);
    auto made = new_pool(GL_ARRAY_BUFFER, handle.m_stride, k_vertex_pool_capacity);
    made->m_vertex_array = vertex_array;
    made->m_layout = layout;
    point_attributes(buffer.m_attributes, made->m_stride);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    bind_vertex_array(0);
    m_bound_vertex_array = nullptr;
    // Cannot fail: the vertex count is 16-bit and the fresh pool holds 65536 vertices.
    take_range(*made, count, first);
    pool = made.get();
    m_vertex_pools.push_back(std::move(made));
  }
  fill_range(GL_ARRAY_BUFFER, *pool, first, count, data, handle);
  buffer.m_contents = next_contents();
  return true;
}

// Once its last range is back the pool is deleted with its GL buffer and vertex array, and
// erase_if frees it, so the caller must not use pool afterwards.
void GLES2Device::release_pool_range(std::vector<std::unique_ptr<BufferPool>>& pools, BufferPool* pool,
                                     std::uint32_t first, std::uint32_t count) {
  give_back(*pool, first, count);
  if (pool->m_used > 0) return;
  // The last mesh of the pool went: so does the pool.
  if (pool->m_vertex_array) {
    // GL may hand the deleted name out again; marking it unknown keeps a later vertex array with
    // that name from being taken as bound.
    if (m_bound_vertex_array_name == pool->m_vertex_array) m_bound_vertex_array_name = k_unknown_vertex_array;
    m_delete_vertex_arrays(1, &pool->m_vertex_array);
  }
  // Likewise for an index pool whose buffer name the index cache holds.
  if (m_bound_index_buffer && m_bound_index_name == pool->m_buffer) m_bound_index_buffer = nullptr;
  glDeleteBuffers(1, &pool->m_buffer);
  std::erase_if(pools, [pool](const std::unique_ptr<BufferPool>& p) { return p.get() == pool; });
}

// Pooled buffers give their range back, others delete their own GL objects; either way the handle
// is reset, so a second destroy does nothing.
void GLES2Device::destroy_vertex_buffer(VertexBuffer& buffer) {
  VertexBufferHandle* handle = buffer.m_handle.get();
  if (!handle) return;
  if (m_bound_vertex_array == handle) m_bound_vertex_array = nullptr;
  if (handle->m_pool) {
    release_pool_range(m_vertex_pools, handle->m_pool, handle->m_first, handle->m_pool_count);
    buffer.m_handle.reset();
    return;
  }
  if (m_bound_vertex_array_name == handle->m_vertex_array) m_bound_vertex_array_name = k_unknown_vertex_array;
  glDeleteBuffers(1, &handle->m_buffer);
  if (m_delete_vertex_arrays && handle->m_vertex_array) m_delete_vertex_arrays(1, &handle->m_vertex_array);
  buffer.m_handle.reset();
}

// Between meshes of one pool the vertex array name is unchanged, so no GL bind happens and only
// the base vertex moves: after mesh A at 0, binding mesh B at 1200 just sets m_base_vertex to
// 1200.
void GLES2Device::bind_vertex_buffer(VertexBuffer& buffer) {
  VertexBufferHandle* handle = buffer.m_handle.get();
  if (!handle || handle == m_bound_vertex_array) return;
  // Meshes of one pool share its vertex array: between them only the first
  // vertex changes.
  const unsigned int name = handle->m_pool ? handle->m_pool->m_vertex_array : handle->m_vertex_array;
  if (!m_bound_vertex_array || name != m_bound_vertex_array_name) bind_vertex_array(name);
  m_bound_vertex_array = handle;
  m_base_vertex = handle->m_first;
}

// Only dynamic or stream buffers with their own GL buffer can be locked; pooled and static ones
// give null. The caller writes vertices into the returned memory and hands them over with
// unlock_vertex_buffer.
void* GLES2Device::lock_vertex_buffer(VertexBuffer& buffer) {
  VertexBufferHandle* handle = buffer.m_handle.get();
  if (!handle || handle->m_pool) return nullptr;
  if (buffer.m_usage != k_usage_dynamic && buffer.m_usage != k_usage_stream) return nullptr;
  // The staging copy lives as long as the buffer: a buffer filled every
  // frame must not cost a fresh, zeroed allocation every frame.
  const size_t bytes = static_cast<size_t>(buffer.m_vertex_count) * handle->m_stride;
  // Sized for the whole buffer, so any count up to m_vertex_count can be written.
  if (handle->m_staging.size() != bytes) handle->m_staging.resize(bytes);
  handle->m_has_staging = true;
  return handle->m_staging.data();
}

namespace {

// The byte range [first, end) outside which the two blocks of equal size
// agree; empty (first == end) when they are the same.
std::pair<size_t, size_t> changed_range(const std::uint8_t* a, const std::uint8_t* b, size_t size) {
  // Works in 256-byte blocks from each end, so the range can include up to 255 unchanged bytes on
  // either side. Example: size 1000 and only byte 300 differs: the front scan stops in block
  // 256..511, the back scan drops 744..999 and 488..743, then finds 256..487 different, giving
  // [256, 488).
  constexpr size_t k_block = 256;
  size_t first = 0;
  while (first < size) {
    const size_t n = std::min(k_block, size - first);
    if (std::memcmp(a + first, b + first, n) != 0) break;
    first += n;
  }
  // Equal blocks give an empty range at the end.
  if (first >= size) return {size, size};
  size_t end = size;
  while (end > first) {
    const size_t n = std::min(k_block, end - first);
    if (std::memcmp(a + end - n, b + end - n, n) != 0) break;
    end -= n;
  }
  return {first, end};
}

}  // namespace

// Sends only what was locked since the last unlock. The first upload, or any change in byte size,
// sends all count vertices and keeps a copy of them; after that only the changed stretch is sent.
void GLES2Device::unlock_vertex_buffer(VertexBuffer& buffer, int vertex_count) {
  VertexBufferHandle* handle = buffer.m_handle.get();
  if (!handle || handle->m_pool) return;
  // The array buffer is bound outside any vertex array call, so no vertex array's pointers change.
  glBindBuffer(GL_ARRAY_BUFFER, handle->m_buffer);
  if ((buffer.m_usage == k_usage_dynamic || buffer.m_usage == k_usage_stream) && handle->m_has_staging) {
    // Never more than the buffer holds.
    size_t count = vertex_count > 0 ? static_cast<size_t>(vertex_count) : 0;
    // count is clamped to 0..m_vertex_count: -5 sends nothing, and 2000 with a 1000-vertex buffer
    // sends 1000 vertices.
    if (count > buffer.m_vertex_count) count = buffer.m_vertex_count;
    const size_t bytes = count * handle->m_stride;
    const std::uint8_t* staged = handle->m_staging.data();
    std::vector<std::uint8_t>& uploaded = handle->m_uploaded;
    // The kept copy must be exactly as long as what was staged for changed_range to compare them.
    if (!handle->m_has_uploaded || uploaded.size() != bytes) {
      if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), staged);
      uploaded.assign(staged, staged + bytes);
      buffer.m_contents = next_contents();
      handle->m_has_uploaded = true;
    } else {
      // Only the stretch that changed goes to GL (a label edited, a line
      // moved); the same bytes again are no new contents.
      const auto [first, end] = changed_range(staged, uploaded.data(), bytes);
      if (first < end) {
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(first), static_cast<GLsizeiptr>(end - first),
                        staged + first);
        std::memcpy(uploaded.data() + first, staged + first, end - first);
        buffer.m_contents = next_contents();
      }
    }
    // An unlock without a new lock sends nothing.
    handle->m_has_staging = false;
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  m_bound_vertex_array = nullptr;
}

// Indices into pooled vertices become 16-bit, clamped to the mesh and moved by its first vertex,
// since the shared vertex array starts at pool vertex 0. Example: a 300-vertex mesh at 40000 turns
// index 5 into 40005 and index 900 into 40299. A 65536-vertex pool keeps every result in 16 bits.
void GLES2Device::create_index_buffer(IndexBuffer& buffer, const void* data, const VertexBuffer* vertices) {
  auto handle = std::make_unique<IndexBufferHandle>();
  const VertexBufferHandle* indexed = vertices ? vertices->m_handle.get() : nullptr;
  if (indexed && indexed->m_pool) {
    // Indices into pooled vertices must be moved on by their first vertex,
    // pooled or not.
    std::vector<std::uint16_t> moved(buffer.m_index_count);
    // Data of any other index type leaves every index 0, so all name the mesh's first vertex.
    if (data && buffer.m_index_type == k_index_16) {
      std::memcpy(moved.data(), data, moved.size() * sizeof(std::uint16_t));
    } else if (data && buffer.m_index_type == k_index_8) {
      const auto* bytes = static_cast<const std::uint8_t*>(data);
      std::copy(bytes, bytes + moved.size(), moved.begin());
    }
    // The mesh's last vertex; 0 for an empty mesh keeps the subtraction from wrapping.
    const std::uint32_t last = indexed->m_pool_count > 0 ? indexed->m_pool_count - 1 : 0;
    // An index past the mesh's vertices stays inside it.
    for (std::uint16_t& index : moved) {
      index = static_cast<std::uint16_t>(indexed->m_first + std::min<std::uint32_t>(index, last));
    }
    // The record now says 16-bit, so draws use unsigned shorts for these indices.
    buffer.m_index_type = k_index_16;
    if (buffer.m_usage == k_usage_pooled && place_in_pool(buffer, *handle, moved.data())) {
      buffer.m_handle = std::move(handle);
      return;
    }
    // Unpooled index buffers over pooled vertices get the moved indices too.
    create_index_buffer_object(buffer, *handle, moved.data());
    buffer.m_handle = std::move(handle);
    return;
  }
  // Indices into unpooled vertices go up as given, 8- or 16-bit.
  create_index_buffer_object(buffer, *handle, data);
  buffer.m_handle = std::move(handle);
}

// Tries each index pool in order and takes the best-fitting range in the first with room; a new
// pool holds 262144 indices, so a 16-bit count always fits it.
bool GLES2Device::place_in_pool(IndexBuffer& buffer, IndexBufferHandle& handle, const std::uint16_t* indices) {
  const std::uint32_t count = buffer.m_index_count;
  if (count == 0) return false;
  BufferPool* pool = nullptr;
  std::uint32_t first = 0;
  for (const auto& candidate : m_index_pools) {
    if (take_range(*candidate, count, first)) {
      pool = candidate.get();
      break;
    }
  }
  // Leave every vertex array's element binding alone.
  if (m_bind_vertex_array) {
    // fill_range binds the element-array buffer, which would otherwise replace the bound vertex
    // array's element binding.
    bind_vertex_array(0);
    m_bound_vertex_array = nullptr;
  }
  if (!pool) {
    auto made = new_pool(GL_ELEMENT_ARRAY_BUFFER, sizeof(std::uint16_t), k_index_pool_capacity);
    take_range(*made, count, first);
    pool = made.get();
    m_index_pools.push_back(std::move(made));
  }
  fill_range(GL_ELEMENT_ARRAY_BUFFER, *pool, first, count, indices, handle);
  // fill_range left element-array buffer 0 bound, so the cache no longer holds.
  m_bound_index_buffer = nullptr;
  buffer.m_contents = next_contents();
  return true;
}

// 8-bit indices take one byte each, all others two: 100 indices are 100 or 200 bytes.
void GLES2Device::create_index_buffer_object(IndexBuffer& buffer, IndexBufferHandle& handle, const void* data) {
  // Leave every vertex array's element binding alone.
  if (m_bind_vertex_array) {
    bind_vertex_array(0);
    m_bound_vertex_array = nullptr;
  }
  glGenBuffers(1, &handle.m_buffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, handle.m_buffer);
  const size_t index_size = buffer.m_index_type == k_index_8 ? 1 : 2;
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(index_size * buffer.m_index_count), data,
               usage_code(buffer.m_usage));
  buffer.m_contents = next_contents();
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // The element binding now belongs to vertex array 0 and is 0, so the cache is dropped.
  m_bound_index_buffer = nullptr;
}

// The handle cache is cleared first so a later handle is not taken as bound; pooled ranges go
// back, which may delete the pool.
void GLES2Device::destroy_index_buffer(IndexBuffer& buffer) {
  IndexBufferHandle* handle = buffer.m_handle.get();
  if (!handle) return;
  if (m_bound_index_buffer == handle) m_bound_index_buffer = nullptr;
  if (handle->m_pool) {
    release_pool_range(m_index_pools, handle->m_pool, handle->m_first, handle->m_pool_count);
    buffer.m_handle.reset();
    return;
  }
  glDeleteBuffers(1, &handle->m_buffer);
  buffer.m_handle.reset();
}

// bind_vertex_array drops this cache, so after any vertex array change the element buffer is bound
// again inside the new vertex array. Two meshes of one index pool share a name: the second bind
// only changes m_base_index.
void GLES2Device::bind_index_buffer(IndexBuffer& buffer) {
  IndexBufferHandle* handle = buffer.m_handle.get();
  if (!handle || handle == m_bound_index_buffer) return;
  const unsigned int name = handle->m_pool ? handle->m_pool->m_buffer : handle->m_buffer;
  if (!m_bound_index_buffer || name != m_bound_index_name) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    ++m_stats.m_bind_index_buffer;
  }
  m_bound_index_buffer = handle;
  m_bound_index_name = name;
  m_base_index = handle->m_first;
}

// --- textures ----------------------------------------------------------------

void GLES2Device::activate_unit(int unit) {
  // -1 after forget_bindings matches no unit, so the first activation always reaches GL.
  if (unit == m_active_unit) return;
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  ++m_stats.m_active_texture;
  m_active_unit = unit;
}

// Binds on the active unit, first activating unit 0 if none is known, and records the handle (or
// null) there so bind_texture's cache matches GL.
void GLES2Device::record_texture_bound(Texture2D* texture, unsigned int name) {
  if (m_active_unit < 0) activate_unit(0);
  glBindTexture(GL_TEXTURE_2D, name);
  ++m_stats.m_bind_texture;
  m_bound_textures[static_cast<size_t>(m_active_unit)] = texture ? texture->m_handle.get() : nullptr;
}

// The handle is attached before binding so the unit cache records it. With mipmaps, linear
// filtering is trilinear and nearest is nearest-mip nearest. Wrap modes are set by bind_texture on
// each real bind, not here.
void GLES2Device::create_texture(Texture2D& texture, const void* pixels) {
  auto handle = std::make_unique<TextureHandle>();
  glGenTextures(1, &handle->m_name);
  texture.m_handle = std::move(handle);
  // A fixed unit, so creating a texture only disturbs unit 0's binding.
  activate_unit(0);
  record_texture_bound(&texture, texture.m_handle->m_name);
  const Texture2DModes modes = texture.m_modes;
  GLenum min_filter;
  if (modes.mipmaps()) {
    min_filter = modes.min_filter() ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
  } else {
    min_filter = modes.min_filter() ? GL_LINEAR : GL_NEAREST;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min_filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, modes.mag_filter() ? GL_LINEAR : GL_NEAREST);
  const FormatCodes codes = texture_format(texture.m_format);
  // Format and internal format are the same unsized enum.
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(codes.m_format), texture.m_width, texture.m_height, 0,
               codes.m_format, codes.m_type, pixels);
  if (modes.mipmaps()) glGenerateMipmap(GL_TEXTURE_2D);
  texture.m_contents = next_contents();
}

// Takes an existing GL name without setting any parameters; destroy_texture deletes a nonzero
// name, so the texture is then deleted with the record.
void GLES2Device::wrap_texture(Texture2D& texture, unsigned int gl_name) {
  auto handle = std::make_unique<TextureHandle>();
  handle->m_name = gl_name;
  texture.m_handle = std::move(handle);
  texture.m_contents = next_contents();
}

// Every unit still caching this handle is cleared, so no later handle at the same address is taken
// as bound.
void GLES2Device::destroy_texture(Texture2D& texture) {
  TextureHandle* handle = texture.m_handle.get();
  if (!handle) return;
  for (auto& bound : m_bound_textures) {
    if (bound == handle) bound = nullptr;
  }
  if (handle->m_name) glDeleteTextures(1, &handle->m_name);
  texture.m_handle.reset();
}

// Units run from 0 to k_texture_units - 1; a texture already cached on the unit costs nothing,
// otherwise the unit is activated, the texture bound and its wrap modes applied from the record.
void GLES2Device::bind_texture(Texture2D& texture, int unit) {
  if (unit < 0 || unit >= k_texture_units) {
    log_line("Error : texture unit %d out of range", unit);
    return;
  }
  TextureHandle* handle = texture.m_handle.get();
  if (!handle) return;
  if (m_bound_textures[static_cast<size_t>(unit)] == handle) return;
  m_bound_textures[static_cast<size_t>(unit)] = handle;
  activate_unit(unit);
  glBindTexture(GL_TEXTURE_2D, handle->m_name);
  ++m_stats.m_bind_texture;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, texture.m_modes.clamp_s() ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, texture.m_modes.clamp_t() ? GL_CLAMP_TO_EDGE : GL_REPEAT);
}

// The CPU copy is width × height × 4 bytes, zeroed on first use (256 × 128 gives 131072). With
// for_writing false it is refilled by glReadPixels; with true it is returned as it stands for the
// caller to fill.
std::uint8_t* GLES2Device::lock_texture(Texture2D& texture, bool for_writing) {
  TextureHandle* handle = texture.m_handle.get();
  if (!handle) return nullptr;
  if (!handle->m_has_copy) {
    handle->m_copy.assign(static_cast<size_t>(texture.m_width) * texture.m_height * 4, 0);
    handle->m_has_copy = true;
  }
  if (!for_writing) {
    record_texture_bound(&texture, handle->m_name);
    glReadPixels(0, 0, texture.m_width, texture.m_height, GL_RGBA, GL_UNSIGNED_BYTE, handle->m_copy.data());
  }
  return handle->m_copy.data();
}

// Uploads the whole CPU copy; nothing happens without one. free_copy releases the copy's memory,
// so the next lock starts from a zeroed one; a texture with name 0 keeps its copy.
void GLES2Device::update_texture(Texture2D& texture, bool free_copy) {
  TextureHandle* handle = texture.m_handle.get();
  if (!handle || !handle->m_has_copy) return;
  record_texture_bound(&texture, handle->m_name);
  const FormatCodes codes = texture_format(texture.m_format);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(codes.m_format), texture.m_width, texture.m_height, 0,
               codes.m_format, codes.m_type, handle->m_copy.data());
  if (texture.m_modes.mipmaps()) glGenerateMipmap(GL_TEXTURE_2D);
  texture.m_contents = next_contents();
  if (free_copy && handle->m_name) {
    handle->m_copy.clear();
    handle->m_copy.shrink_to_fit();
    handle->m_has_copy = false;
  }
}

// Rows are width × 4 bytes. A negative first_row drops that many leading rows: -3 with 10 rows and
// width 64 skips 768 bytes and sends 7 rows from row 0. Depth textures take no rows.
void GLES2Device::upload_texture_rows(Texture2D& texture, int first_row, int row_count, const void* pixels) {
  TextureHandle* handle = texture.m_handle.get();
  if (!handle || !pixels || texture.m_format == k_format_depth) return;
  const int height = texture.m_height;
  if (first_row < 0) {
    row_count += first_row;
    pixels = static_cast<const std::uint8_t*>(pixels) - static_cast<std::ptrdiff_t>(first_row) * texture.m_width * 4;
    first_row = 0;
  }
  // Rows past the bottom are cut: height 100, first row 95 and 10 rows send 5.
  row_count = std::min(row_count, height - first_row);
  if (row_count <= 0) return;
  record_texture_bound(&texture, handle->m_name);
  const FormatCodes codes = texture_format(texture.m_format);
  // RGBA8 rows are a multiple of 4 bytes, so 4-byte unpack alignment matches the rows as given.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first_row, texture.m_width, row_count, codes.m_format, codes.m_type, pixels);
  texture.m_contents = next_contents();
}

// The CPU copy as it stands, with no GL read; null when the texture has none.
std::uint8_t* GLES2Device::texture_pixels(Texture2D& texture) {
  TextureHandle* handle = texture.m_handle.get();
  return handle && handle->m_has_copy ? handle->m_copy.data() : nullptr;
}

// Errors already pending are cleared so the check after each level sees only that level's. Level i
// of the span is mip level i; more than one level gives trilinear filtering. Returns the GL name,
// or 0 after the texture is deleted on a failed level.
unsigned int GLES2Device::create_compressed_texture(unsigned int internal_format,
                                                    std::span<const CompressedLevel> levels) {
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  record_texture_bound(nullptr, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, levels.size() > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  for (size_t i = 0; i < levels.size(); ++i) {
    const CompressedLevel& level = levels[i];
    glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), internal_format, level.m_width, level.m_height,
                           0, static_cast<GLsizei>(level.m_size), level.m_data);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
      log_line("Error uploading compressed texture level: %d. glError: 0x%04X", static_cast<int>(i), error);
      glDeleteTextures(1, &name);
      // record_texture_bound made the active unit at least 0, so the index is valid.
      m_bound_textures[static_cast<size_t>(m_active_unit)] = nullptr;
      return 0;
    }
  }
  return name;
}

// --- render targets ----------------------------------------------------------

void GLES2Device::create_framebuffer(RenderTarget& target) {
  // m_complete stays false unless the checks at the end pass. The framebuffer binding found on
  // entry is restored on exit, so the render target cache still matches GL.
  target.m_complete = false;
  Texture2D* texture = target.m_texture.get();
  if (!texture || !texture->m_handle) {
    log_line("Error : render target %ux%u has no texture; framebuffer incomplete", target.m_width,
             target.m_height);
    return;
  }
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  const GLsizei width = static_cast<GLsizei>(target.m_width);
  const GLsizei height = static_cast<GLsizei>(target.m_height);

  auto framebuffer = std::make_unique<FramebufferHandle>();
  glGenFramebuffers(1, &framebuffer->m_framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer->m_framebuffer);
  // Colour targets put the texture at colour attachment 0; depth targets put it at the depth
  // attachment with no colour.
  if ((texture->m_format & 3) != k_format_depth) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->m_handle->m_name, 0);
    if (target.m_multisampled && !has_multisample()) {
      log_line("[WARNING] multisampled render targets are not available; drawing without");
      target.m_multisampled = false;
    }
    // A single-sample colour target gets a 16-bit depth renderbuffer; a multisampled one leaves
    // the texture framebuffer without depth, since it only receives resolves.
    if (!target.m_multisampled) {
      glGenRenderbuffers(1, &framebuffer->m_depth_renderbuffer);
      glBindRenderbuffer(GL_RENDERBUFFER, framebuffer->m_depth_renderbuffer);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                framebuffer->m_depth_renderbuffer);
    }
  } else {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture->m_handle->m_name, 0);
    target.m_multisampled = false;
  }
  // The multisample framebuffer is checked only when this one is complete, so the status logged is
  // the first failure.
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  bool complete = status == GL_FRAMEBUFFER_COMPLETE;

  if (target.m_multisampled) {
    // At most 4 samples: a device reporting 8 uses 4, one reporting 2 uses 2.
    const GLsizei samples = m_max_samples < 4 ? m_max_samples : 4;
    auto multisample = std::make_unique<FramebufferHandle>();
    glGenFramebuffers(1, &multisample->m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, multisample->m_framebuffer);
    glGenRenderbuffers(1, &multisample->m_colour_renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, multisample->m_colour_renderbuffer);
    m_renderbuffer_storage_multisample(GL_RENDERBUFFER, samples, GL_RGBA8_OES, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              multisample->m_colour_renderbuffer);
    glGenRenderbuffers(1, &multisample->m_depth_renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, multisample->m_depth_renderbuffer);
    m_renderbuffer_storage_multisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT16, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              multisample->m_depth_renderbuffer);
    if (complete) {
      status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
      complete = status == GL_FRAMEBUFFER_COMPLETE;
    }
    // Kept on the target even when incomplete, so destroy_render_target deletes it.
    target.m_multisample_framebuffer = std::move(multisample);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  target.m_framebuffer = std::move(framebuffer);
  target.m_complete = complete;
  if (!complete) {
    log_line("Error : framebuffer %s (0x%04X) for a %ux%u render target", framebuffer_status_text(status), status,
             target.m_width, target.m_height);
  }
}

// Deletes both framebuffers and their renderbuffers, then the texture through destroy_texture so
// unit caches are cleared; the records themselves stay with empty handles.
void GLES2Device::destroy_render_target(RenderTarget& target) {
  if (m_bound_target == &target) {
    m_bound_target = nullptr;
    m_target_known = false;
  }
  for (auto* slot : {&target.m_framebuffer, &target.m_multisample_framebuffer}) {
    FramebufferHandle* handle = slot->get();
    if (!handle) continue;
    glDeleteFramebuffers(1, &handle->m_framebuffer);
    if (handle->m_colour_renderbuffer) glDeleteRenderbuffers(1, &handle->m_colour_renderbuffer);
    if (handle->m_depth_renderbuffer) glDeleteRenderbuffers(1, &handle->m_depth_renderbuffer);
    slot->reset();
  }
  if (target.m_texture) destroy_texture(*target.m_texture);
  target.m_complete = false;
}

// nullptr means the view. A repeat of the cached target makes no GL call beyond a viewport refresh
// after the view was resized, and returns the last result.
bool GLES2Device::bind_render_target(RenderTarget* target) {
  if (m_target_known && target == m_bound_target) {
    // The view's size changes under the cache when its window is resized.
    if (!target && m_view && (m_view->width() != m_view_width || m_view->height() != m_view_height)) {
      m_view_width = m_view->width();
      m_view_height = m_view->height();
      glViewport(0, 0, m_view_width, m_view_height);
    }
    return m_target_usable;
  }
  m_bound_target = target;
  m_target_known = true;
  ++m_stats.m_bind_framebuffer;
  if (target) {
    // Multisampled targets are drawn through their multisample framebuffer; resolve_render_target
    // copies that into the texture.
    const FramebufferHandle* framebuffer =
        target->m_multisampled ? target->m_multisample_framebuffer.get() : target->m_framebuffer.get();
    // The refused target is still recorded as bound, so repeated binds return false at once and
    // clear does nothing until another target is bound.
    if (!target->m_complete || !framebuffer) {
      // Drawing would land in whatever was bound before: draw nothing instead.
      m_target_usable = false;
      return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer->m_framebuffer);
    glViewport(0, 0, static_cast<GLsizei>(target->m_width), static_cast<GLsizei>(target->m_height));
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (m_view) {
      m_view->bind();
      m_view_width = m_view->width();
      m_view_height = m_view->height();
      glViewport(0, 0, m_view_width, m_view_height);
    }
  }
  m_target_usable = true;
  return true;
}

// Copies colour only, at the same size, so nearest filtering does no blending. Both GL bindings
// end on the single-sample framebuffer, and clearing m_target_known makes the next bind of this
// target go back to the multisample one.
void GLES2Device::resolve_render_target(RenderTarget& target) {
  if (!target.m_multisampled || !target.m_complete || !target.m_multisample_framebuffer || !target.m_framebuffer)
    return;
  const GLint width = static_cast<GLint>(target.m_width);
  const GLint height = static_cast<GLint>(target.m_height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target.m_multisample_framebuffer->m_framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.m_framebuffer->m_framebuffer);
  m_blit_framebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target.m_framebuffer->m_framebuffer);
  // The draw binding is now the single-sample framebuffer.
  m_target_known = false;
}

// The copy is allocated and zeroed as in lock_texture. Only complete RGBA8 targets are read back;
// for multisampled ones, resolve_render_target must come first, since the single-sample
// framebuffer is the one read.
std::uint8_t* GLES2Device::read_render_target(RenderTarget& target, bool for_writing) {
  Texture2D* texture = target.m_texture.get();
  if (!texture || !texture->m_handle) return nullptr;
  TextureHandle* handle = texture->m_handle.get();
  if (!handle->m_has_copy) {
    handle->m_copy.assign(static_cast<size_t>(texture->m_width) * texture->m_height * 4, 0);
    handle->m_has_copy = true;
  }
  if (!for_writing && (texture->m_format & 3) == k_format_rgba8 && target.m_complete && target.m_framebuffer) {
    // Drawing queued for this target is flushed before the framebuffer is bound for the read.
    glFlush();
    glBindFramebuffer(GL_FRAMEBUFFER, target.m_framebuffer->m_framebuffer);
    // The GL binding no longer matches the cached target.
    m_target_known = false;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Rows come bottom first, as GL stores them.
    glReadPixels(0, 0, texture->m_width, texture->m_height, GL_RGBA, GL_UNSIGNED_BYTE, handle->m_copy.data());
  }
  return handle->m_copy.data();
}

// --- effects -----------------------------------------------------------------

void GLES2Device::create_program(Effect& effect) {
  // Only the program object; build_effect compiles and attaches the shaders.
  auto handle = std::make_unique<ProgramHandle>();
  handle->m_program = glCreateProgram();
  effect.m_program = std::move(handle);
}

// Reads name.type from the bundle and puts a #define line before it for each non-null define:
// {"SHADOWS", "FOG 1"} gives "#define SHADOWS\n#define FOG 1\n" and then the body. Returns 0, with
// the error logged, when the resource is empty or compilation fails.
unsigned int GLES2Device::compile_shader(unsigned int kind, const std::string& name, const char* type,
                                         std::span<const char* const> defines) {
  const std::string body = read_bundle_resource(name.c_str(), type);
  if (body.empty()) {
    log_line("Error : shader resource not found: %s.%s", name.c_str(), type);
    return 0;
  }
  std::string source;
  for (const char* define : defines) {
    if (!define) continue;
    source += "#define ";
    source += define;
    source += "\n";
  }
  source += body;
  GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status != GL_TRUE) {
    log_line("Error : shader compile failed: %s.%s: %s", name.c_str(), type, info_log(shader, false).c_str());
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Rebuilds in place: old shaders go, the program is marked unlinked, and if it is the bound one
// draws stop using it. Attribute locations are bound before linking, where they take effect. On
// link failure the shaders stay attached and m_linked stays false.
bool GLES2Device::build_effect(Effect& effect, std::span<const AttributeBinding> bindings,
                               std::span<const char* const> defines) {
  if (!effect.m_program) create_program(effect);
  ProgramHandle& program = *effect.m_program;
  // A rebuild starts from an empty program.
  for (GLuint* shader : {&program.m_vertex_shader, &program.m_fragment_shader}) {
    if (*shader) {
      glDetachShader(program.m_program, *shader);
      glDeleteShader(*shader);
      *shader = 0;
    }
  }
  program.m_linked = false;
  // Linking sets every uniform to zero again.
  program.m_uniform_sizes.clear();
  effect.m_contents = next_contents();
  // The cached binding may still name this program; marking it unusable stops drawing and uniform
  // caching with it.
  if (&program == m_bound_program) m_program_usable = false;

  for (const AttributeBinding& binding : bindings) {
    if (binding.m_name) glBindAttribLocation(program.m_program, static_cast<GLuint>(binding.m_slot), binding.m_name);
  }
  program.m_vertex_shader = compile_shader(GL_VERTEX_SHADER, effect.m_vertex_shader, "vsh", defines);
  program.m_fragment_shader = compile_shader(GL_FRAGMENT_SHADER, effect.m_pixel_shader, "fsh", defines);
  // One failed stage deletes both so neither is left outside the program.
  if (!program.m_vertex_shader || !program.m_fragment_shader) {
    // Only attached shaders are kept with the program.
    for (GLuint* shader : {&program.m_vertex_shader, &program.m_fragment_shader}) {
      if (*shader) glDeleteShader(*shader);
      *shader = 0;
    }
    return false;
  }
  glAttachShader(program.m_program, program.m_vertex_shader);
  glAttachShader(program.m_program, program.m_fragment_shader);
  glLinkProgram(program.m_program);
  GLint status = GL_FALSE;
  glGetProgramiv(program.m_program, GL_LINK_STATUS, &status);
  if (status != GL_TRUE) {
    log_line("Error : program link failed: %s, %s: %s", effect.m_vertex_shader.c_str(),
             effect.m_pixel_shader.c_str(), info_log(program.m_program, true).c_str());
    return false;
  }
  program.m_linked = true;
  // The cache may hold this program from before the rebuild.
  if (&program == m_bound_program) m_bound_program = nullptr;
  return true;
}

// Lists active uniforms only when the effect is usable; otherwise the block is still laid out,
// with no slots. The name buffer is one longer than GL's longest name, which already counts the
// null.
std::unique_ptr<pipeline::UniformBlock> GLES2Device::create_uniform_block(const Effect& effect) {
  auto block = std::make_unique<pipeline::UniformBlock>(&effect);
  if (effect.is_usable()) {
    const GLuint program = effect.m_program->m_program;
    GLint count = 0, longest = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    std::vector<char> name(static_cast<size_t>(longest > 0 ? longest : 1) + 1, '\0');
    for (GLint i = 0; i < count; ++i) {
      GLsizei length = 0;
      GLint size = 0;
      GLenum type = 0;
      glGetActiveUniform(program, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), &length, &size, &type,
                         name.data());
      std::string text(name.data(), static_cast<size_t>(length > 0 ? length : 0));
      // The location is asked for with the name GL gave, before any [0] is cut: "u_lights[0]"
      // becomes the slot "u_lights" at the first element's location.
      const GLint location = glGetUniformLocation(program, text.c_str());
      // An array is addressed by its plain name and stands for its first element.
      if (text.size() > 3 && text.compare(text.size() - 3, 3, "[0]") == 0) text.resize(text.size() - 3);
      block->add_slot(text.c_str(), reflected_type(type), location);
    }
  }
  block->layout();
  return block;
}

// A program already cached as bound costs nothing. An unusable effect binds program 0 and marks
// the program unusable, so uniform_held caches nothing for it.
void GLES2Device::use_effect(Effect& effect) {
  ProgramHandle* handle = effect.m_program.get();
  if (handle && handle == m_bound_program) return;
  m_bound_program = handle;
  ++m_stats.m_use_program;
  if (effect.is_usable()) {
    glUseProgram(handle->m_program);
    m_program_usable = true;
  } else {
    // Never draw with whatever program came before.
    glUseProgram(0);
    m_program_usable = false;
  }
}

// Detaches and deletes both shaders, then the program; the cache is cleared if it named this
// program.
void GLES2Device::destroy_effect(Effect& effect) {
  ProgramHandle* handle = effect.m_program.get();
  if (!handle) return;
  for (GLuint shader : {handle->m_vertex_shader, handle->m_fragment_shader}) {
    if (!shader) continue;
    glDetachShader(handle->m_program, shader);
    glDeleteShader(shader);
  }
  glDeleteProgram(handle->m_program);
  if (m_bound_program == handle) {
    m_bound_program = nullptr;
    m_program_usable = false;
  }
  effect.m_program.reset();
}

// --- draws and uniforms ----------------------------------------------------------

void GLES2Device::draw_arrays(int primitive, int count, int first) {
  // first is moved by the base vertex of the last bound vertex buffer: mesh at pool vertex 1200,
  // first 10, draws from GL vertex 1210. Refused draws are counted, not made.
  if (count <= 0) return;
  if (!can_draw()) {
    ++m_stats.m_skipped_draws;
    return;
  }
  glDrawArrays(primitive_mode(primitive), first + static_cast<int>(m_base_vertex), count);
  ++m_stats.m_draws;
  m_stats.m_vertices += static_cast<std::uint64_t>(count);
}

// Byte offset is (first_index, negative taken as 0, plus m_base_index) times the index size: base
// 5000, first 30, 16-bit gives 10060. Vertex indices were already moved at creation, so no base
// vertex is added here. m_vertices counts indices.
void GLES2Device::draw_elements(int index_type, int primitive, int count, int first_index) {
  if (count <= 0 || (index_type != k_index_8 && index_type != k_index_16)) return;
  if (!can_draw()) {
    ++m_stats.m_skipped_draws;
    return;
  }
  const size_t index_size = index_type == k_index_8 ? 1 : 2;
  const size_t offset = (static_cast<size_t>(first_index > 0 ? first_index : 0) + m_base_index) * index_size;
  glDrawElements(primitive_mode(primitive), count, index_type == k_index_8 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT,
                 reinterpret_cast<const void*>(offset));
  ++m_stats.m_draws;
  m_stats.m_vertices += static_cast<std::uint64_t>(count);
}

namespace {

// Locations past this are sent every time (GL numbers them from 0, about
// one a uniform: a few dozen in our programs).
constexpr std::int32_t k_cached_uniform_locations = 512;
// Room per location for the largest value set here, a mat4 of 16 floats; 512 locations cap a
// program's held values at 32 KiB.
constexpr std::uint32_t k_largest_uniform = 64;

}  // namespace

// True when GL already holds this value at this location for the bound program, and the caller
// then sends nothing. Only a usable bound program and locations 0..511 are cached; others always
// go to GL. A stale epoch zeroes every held size first. Location 3 keeps its value at bytes
// 192..255.
bool GLES2Device::uniform_held(std::int32_t location, const void* value, std::uint32_t size) {
  ++m_stats.m_uniforms;
  ProgramHandle* program = m_bound_program;
  if (!program || !m_program_usable || location < 0 || location >= k_cached_uniform_locations) return false;
  if (program->m_uniform_epoch != m_uniform_epoch) {
    program->m_uniform_sizes.assign(program->m_uniform_sizes.size(), 0);
    program->m_uniform_epoch = m_uniform_epoch;
  }
  const auto at = static_cast<std::size_t>(location);
  if (at >= program->m_uniform_sizes.size()) {
    // Grown to location + 1 slots: location 9 needs 640 bytes of values.
    program->m_uniform_sizes.resize(at + 1, 0);
    program->m_uniform_values.resize((at + 1) * k_largest_uniform);
  }
  std::uint8_t* held = program->m_uniform_values.data() + at * k_largest_uniform;
  if (program->m_uniform_sizes[at] == size && std::memcmp(held, value, size) == 0) {
    // A skipped call is moved from the sent count to the skipped count.
    --m_stats.m_uniforms;
    ++m_stats.m_skipped_uniforms;
    return true;
  }
  std::memcpy(held, value, size);
  program->m_uniform_sizes[at] = static_cast<std::uint8_t>(size);
  return false;
}

// Values are copied out of the block's bytes, with no alignment assumed; samplers take their unit
// number this way.
void GLES2Device::set_uniform_int(std::int32_t location, const void* value) {
  if (uniform_held(location, value, 4)) return;
  GLint v = 0;
  std::memcpy(&v, value, sizeof v);
  glUniform1i(location, v);
}

void GLES2Device::set_uniform_vec4(std::int32_t location, const void* value) {
  if (uniform_held(location, value, 16)) return;
  GLfloat v[4];
  std::memcpy(v, value, sizeof v);
  glUniform4fv(location, 1, v);
}

void GLES2Device::set_uniform_vec3(std::int32_t location, const void* value) {
  if (uniform_held(location, value, 12)) return;
  GLfloat v[3];
  std::memcpy(v, value, sizeof v);
  glUniform3fv(location, 1, v);
}

void GLES2Device::set_uniform_float(std::int32_t location, const void* value) {
  if (uniform_held(location, value, 4)) return;
  GLfloat v = 0;
  std::memcpy(&v, value, sizeof v);
  glUniform1f(location, v);
}

void GLES2Device::set_uniform_mat4(std::int32_t location, const void* value) {
  if (uniform_held(location, value, 64)) return;
  GLfloat v[16];
  std::memcpy(v, value, sizeof v);
  glUniformMatrix4fv(location, 1, GL_FALSE, v);
}

// Each slot's value sits at its offset in the block's data; slots of type none are skipped and
// null data sends nothing. glUniform acts on the current program and the held values are keyed by
// m_bound_program, so the block's effect must be the one passed to use_effect last.
void GLES2Device::upload_uniforms(const pipeline::UniformBlock& block) {
  const std::uint8_t* data = block.get_data();
  if (!data) return;
  for (const pipeline::UniformSlot& slot : block.get_slots()) {
    const std::uint8_t* value = data + slot.m_offset;
    switch (slot.m_type) {
      case pipeline::k_uniform_int: set_uniform_int(slot.m_location, value); break;
      case pipeline::k_uniform_vec4: set_uniform_vec4(slot.m_location, value); break;
      case pipeline::k_uniform_vec3: set_uniform_vec3(slot.m_location, value); break;
      case pipeline::k_uniform_float: set_uniform_float(slot.m_location, value); break;
      case pipeline::k_uniform_mat4: set_uniform_mat4(slot.m_location, value); break;
      default: break;
    }
  }
}

}  // namespace vistra::hal::gles2
