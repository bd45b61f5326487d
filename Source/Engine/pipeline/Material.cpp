/*
 * Keeps texture slots in a vector sorted by slot and finds them by binary search, so set_texture
 * inserts in place and get_texture needs no scan.
 */
#include "Engine/pipeline/Material.h"

#include "Engine/pipeline/Texture.h"

#include <algorithm>

namespace vistra::pipeline {

namespace {

// The first entry whose slot is not below the wanted one; templated so const and non-const vectors
// both work.
template <class Slots>
auto slot_at(Slots& slots, int slot) {
  return std::lower_bound(slots.begin(), slots.end(), slot,
                          [](const auto& entry, int wanted) { return entry.first < wanted; });
}

}  // namespace

void Material::set_texture(int slot, std::shared_ptr<Texture> texture) {
  auto it = slot_at(m_textures, slot);
  if (it != m_textures.end() && it->first == slot) {
    it->second = std::move(texture);
    return;
  }
  // Inserting at the lower bound keeps ascending order: slots {0, 2} with slot 1 set become {0, 1,
  // 2}.
  m_textures.emplace(it, slot, std::move(texture));
}

Texture* Material::get_texture(int slot) const {
  auto it = slot_at(m_textures, slot);
  return it == m_textures.end() || it->first != slot ? nullptr : it->second.get();
}

}  // namespace vistra::pipeline
