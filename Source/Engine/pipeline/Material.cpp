#include "Engine/pipeline/Material.h"

#include "Engine/pipeline/Texture.h"

namespace vistra::pipeline {

Texture* Material::get_texture(int slot) const {
  auto it = m_textures.find(slot);
  return it == m_textures.end() ? nullptr : it->second.get();
}

}  // namespace vistra::pipeline
