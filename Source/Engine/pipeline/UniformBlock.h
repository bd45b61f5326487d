#pragma once
// The values of one effect's uniforms, addressed by the hash of their names
// and uploaded by a uniforms token.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace vistra::hal {
struct Effect;
}

namespace vistra::pipeline {

enum UniformType : std::uint8_t {
  k_uniform_none = 0,
  k_uniform_int = 1,  // int or sampler
  k_uniform_vec4 = 2,
  k_uniform_vec3 = 3,
  k_uniform_float = 4,
  k_uniform_mat4 = 5,
};

// Bytes of a value of the type: 4, 16, 12, 4, 64; 0 for none or unknown.
std::uint32_t uniform_size(int type);

std::uint64_t hash_uniform_name(const char* name);

struct UniformSlot {
  std::uint64_t m_hash = 0;
  std::uint8_t m_type = k_uniform_none;  // 4 bits
  std::int32_t m_location = -1;          // GL location, full width
  std::uint32_t m_offset = 0;            // bytes into the block's data
};

class UniformBlock {
 public:
  explicit UniformBlock(const hal::Effect* effect);
  UniformBlock(const UniformBlock& other);
  UniformBlock& operator=(const UniformBlock&) = delete;
  // Becomes a copy of `other` (effect, slots, values) in the storage it
  // has, which grows only when too small.
  void assign(const UniformBlock& other);
  ~UniformBlock() = default;

  void add_slot(const char* name, int type, std::int32_t location);
  // Offsets follow slot order; the data is (re)allocated zero-filled.
  void layout();

  bool has_uniform(const char* name) const { return has_uniform_hash(hash_uniform_name(name)); }
  bool has_uniform_hash(std::uint64_t hash) const { return find(hash) != nullptr; }

  // Copies the slot type's size from `value` into the first slot with the
  // hash; nothing when there is none.
  void set(std::uint64_t hash, const void* value);

  // Typed write: copies at most sizeof(T) bytes, so a value smaller than
  // the slot never reads past its end (the rest of the slot is kept).
  template <class T>
  void set_value(std::uint64_t hash, const T& value) {
    const UniformSlot* slot = find(hash);
    if (!slot || !m_data) return;
    const std::uint32_t n = std::min<std::uint32_t>(uniform_size(slot->m_type),
                                                    static_cast<std::uint32_t>(sizeof(T)));
    std::memcpy(m_data.get() + slot->m_offset, &value, n);
  }

  const hal::Effect* get_effect() const { return m_effect; }
  std::uint32_t get_size() const { return m_size; }
  const std::uint8_t* get_data() const { return m_data.get(); }
  std::uint8_t* get_data() { return m_data.get(); }
  const std::vector<UniformSlot>& get_slots() const { return m_slots; }
  const UniformSlot* find(std::uint64_t hash) const;

 private:
  const hal::Effect* m_effect;
  std::uint32_t m_size = 0;
  std::uint32_t m_room = 0;  // bytes m_data holds
  std::unique_ptr<std::uint8_t[]> m_data;
  std::vector<UniformSlot> m_slots;
};

// The blocks of a drawn frame, kept for the next frame's copies: once the
// scene is steady a frame allocates none.
class UniformBlockPool {
 public:
  // A copy of `source`.
  std::unique_ptr<UniformBlock> take(const UniformBlock& source);
  // The frame's blocks, no longer read by any token; `blocks` is left empty.
  // Spares past what the frame used are let go.
  void give_back(std::vector<std::unique_ptr<UniformBlock>>& blocks);
  std::size_t spare_count() const { return m_spare.size(); }

 private:
  std::vector<std::unique_ptr<UniformBlock>> m_spare;
};

// Hashes of the standard uniform names, computed once at start-up.
namespace uniforms {
extern const std::uint64_t k_diffuse_map;                  // "uDiffuseMap"
extern const std::uint64_t k_diffuse_map2;                 // "uDiffuseMap2"
extern const std::uint64_t k_world_matrix;                 // "uWorldMatrix"
extern const std::uint64_t k_projection_view_world_matrix; // "uProjectionViewWorldMatrix"
extern const std::uint64_t k_view_matrix;                  // "uViewMatrix"
extern const std::uint64_t k_view_position;                // "uViewPosition"
extern const std::uint64_t k_blend;                        // "uBlend"
extern const std::uint64_t k_diffuse_colour;               // "uDiffuseColour"
extern const std::uint64_t k_diffuse_colour1;              // "uDiffuseColour1"
extern const std::uint64_t k_specular_colour;              // "uSpecularColour"
extern const std::uint64_t k_shininess;                    // "uShininess"
extern const std::uint64_t k_global_texture;               // "uGlobalTexture"
extern const std::uint64_t k_light_mvp;                    // "ulightMVP"
extern const std::uint64_t k_global_texture2;              // "uGlobalTexture2"
extern const std::uint64_t k_light_mvp2;                   // "ulightMVP2"
extern const std::uint64_t k_shadow_intensity;             // "uShadowIntensity"
}  // namespace uniforms

// Attribute names bound to the standard slots.
inline constexpr const char* k_attribute_position = "aPosition";
inline constexpr const char* k_attribute_normal = "aNormal";
inline constexpr const char* k_attribute_colour = "aColour";
inline constexpr const char* k_attribute_tex_coord0 = "aTexCoord0";

}  // namespace vistra::pipeline
