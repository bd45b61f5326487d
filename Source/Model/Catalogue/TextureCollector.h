#pragma once
// The floor and wall texture catalogue in memory, by category.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Model/Catalogue/Object3DMetaData.h"

class TextureCollector {
 public:
  using Records = std::vector<std::unique_ptr<Texture3DMetaData>>;

  // Prefixes the texture and preview paths with their bundle folders and
  // appends the record to its category.
  void add_record(std::unique_ptr<Texture3DMetaData> record);
  // Number of textures in the category (an absent category is created, empty).
  std::size_t category_size(std::uint64_t category);
  // Null when the index is out of range (an absent category is created, empty).
  Texture3DMetaData* item_at(std::size_t index, std::uint64_t category);

  const std::map<std::uint64_t, Records>& categories() const { return m_texture_metadata_map; }

 private:
  std::map<std::uint64_t, Records> m_texture_metadata_map;
};
