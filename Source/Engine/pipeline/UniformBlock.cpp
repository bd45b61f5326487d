/*
 * Stores a shader's uniform values in one packed byte buffer, each value found by the hash of its
 * uniform name. A block is built with add_slot for each uniform, then layout, then set calls.
 * Copies and assign carry both layout and values over to per-frame blocks, which UniformBlockPool
 * hands out and takes back for reuse. The uniforms namespace holds precomputed name hashes.
 */
#include "Engine/pipeline/UniformBlock.h"

#include <functional>
#include <string>

namespace vistra::pipeline {

// Byte sizes of the supported types. An unknown type takes 0 bytes, so layout gives it no room and
// set writes nothing.
std::uint32_t uniform_size(int type) {
  switch (type) {
    case k_uniform_int: return 4;
    case k_uniform_vec4: return 16;
    case k_uniform_vec3: return 12;
    case k_uniform_float: return 4;
    case k_uniform_mat4: return 64;
    default: return 0;
  }
}

std::uint64_t hash_uniform_name(const char* name) {
  // A null name is treated as an empty one. The same function produces both the slot hashes and
  // the constants below, so they match within one process.
  return std::hash<std::string>{}(std::string(name ? name : ""));
}

UniformBlock::UniformBlock(const hal::Effect* effect) : m_effect(effect) {}

UniformBlock::UniformBlock(const UniformBlock& other)
    : m_effect(other.m_effect), m_size(other.m_size), m_slots(other.m_slots) {
  // A source never laid out stays without a buffer; otherwise the room equals the size exactly.
  if (other.m_data) {
    m_data.reset(new std::uint8_t[m_size]);
    m_room = m_size;
    if (m_size) std::memcpy(m_data.get(), other.m_data.get(), m_size);
  }
}

void UniformBlock::assign(const UniformBlock& other) {
  if (this == &other) return;
  m_effect = other.m_effect;
  m_slots = other.m_slots;
  m_size = other.m_size;
  if (!other.m_data) {
    m_data.reset();
    m_room = 0;
    return;
  }
  // The existing buffer is reused when it is large enough; m_room remembers its capacity, which
  // may exceed m_size.
  if (!m_data || m_room < m_size) {
    m_data.reset(new std::uint8_t[m_size]);
    m_room = m_size;
  }
  if (m_size) std::memcpy(m_data.get(), other.m_data.get(), m_size);
}

std::unique_ptr<UniformBlock> UniformBlockPool::take(const UniformBlock& source) {
  // An empty pool falls back to a fresh copy.
  if (m_spare.empty()) return std::make_unique<UniformBlock>(source);
  std::unique_ptr<UniformBlock> block = std::move(m_spare.back());
  m_spare.pop_back();
  block->assign(source);
  return block;
}

void UniformBlockPool::give_back(std::vector<std::unique_ptr<UniformBlock>>& blocks) {
  // Kept: about what the frame used (an oversized frame's extra go).
  const std::size_t keep = blocks.size() + blocks.size() / 4 + 16;
  for (auto& block : blocks) {
    if (m_spare.size() >= keep) break;
    // Null entries are skipped; blocks not kept are destroyed by the clear below.
    if (block) m_spare.push_back(std::move(block));
  }
  // Spares left from earlier frames beyond the new limit are dropped as well.
  if (m_spare.size() > keep) m_spare.resize(keep);
  blocks.clear();
}

void UniformBlock::add_slot(const char* name, int type, std::int32_t location) {
  UniformSlot slot;
  slot.m_hash = hash_uniform_name(name);
  // Only the low 4 bits of the type survive; the slot's offset is assigned later by layout.
  slot.m_type = static_cast<std::uint8_t>(type & 0xF);
  slot.m_location = location;
  m_slots.push_back(slot);
}

// Must run after the last add_slot and before any set. It packs slots back to back with no padding
// and zero-fills the new buffer: an int, a vec3 and a mat4 get offsets 0, 4 and 16, for a size of
// 80 bytes.
void UniformBlock::layout() {
  m_data.reset();
  std::uint32_t offset = 0;
  for (auto& slot : m_slots) {
    slot.m_offset = offset;
    offset += uniform_size(slot.m_type);
  }
  m_size = offset;
  m_room = m_size;
  m_data.reset(new std::uint8_t[m_size]());
}

// Searches linearly; when two slots share a hash, the first one added wins.
const UniformSlot* UniformBlock::find(std::uint64_t hash) const {
  for (const auto& slot : m_slots) {
    if (slot.m_hash == hash) return &slot;
  }
  return nullptr;
}

// Copies the slot type's full size from value, so value must point to at least that many bytes. An
// unknown hash, a block not yet laid out, or a null value is ignored.
void UniformBlock::set(std::uint64_t hash, const void* value) {
  const UniformSlot* slot = find(hash);
  if (!slot || !m_data || !value) return;
  const std::uint32_t n = uniform_size(slot->m_type);
  if (n) std::memcpy(m_data.get() + slot->m_offset, value, n);
}

namespace uniforms {
// Hashes of shader uniform names, computed at startup so callers can set values without hashing
// strings.
const std::uint64_t k_diffuse_map = hash_uniform_name("uDiffuseMap");
const std::uint64_t k_diffuse_map2 = hash_uniform_name("uDiffuseMap2");
const std::uint64_t k_world_matrix = hash_uniform_name("uWorldMatrix");
const std::uint64_t k_projection_view_world_matrix = hash_uniform_name("uProjectionViewWorldMatrix");
const std::uint64_t k_view_matrix = hash_uniform_name("uViewMatrix");
const std::uint64_t k_view_position = hash_uniform_name("uViewPosition");
const std::uint64_t k_blend = hash_uniform_name("uBlend");
const std::uint64_t k_diffuse_colour = hash_uniform_name("uDiffuseColour");
const std::uint64_t k_diffuse_colour1 = hash_uniform_name("uDiffuseColour1");
const std::uint64_t k_specular_colour = hash_uniform_name("uSpecularColour");
const std::uint64_t k_shininess = hash_uniform_name("uShininess");
const std::uint64_t k_global_texture = hash_uniform_name("uGlobalTexture");
const std::uint64_t k_light_mvp = hash_uniform_name("ulightMVP");
const std::uint64_t k_global_texture2 = hash_uniform_name("uGlobalTexture2");
const std::uint64_t k_light_mvp2 = hash_uniform_name("ulightMVP2");
const std::uint64_t k_shadow_intensity = hash_uniform_name("uShadowIntensity");
}  // namespace uniforms

}  // namespace vistra::pipeline
