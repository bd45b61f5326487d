/*
 * Stores owned texture records per category after prefixing their texture and preview paths with
 * the bundle folders; every lookup by category creates an absent one.
 */
#include "Model/Catalogue/TextureCollector.h"

#include <utility>

namespace {
constexpr const char* kTextureFolder = "Data/Textures/PVR/";
constexpr const char* kPreviewFolder = "Data/Textures/Previews/";
}  // namespace

void TextureCollector::add_record(std::unique_ptr<Texture3DMetaData> record) {
  if (!record) return;
  record->texture_file = kTextureFolder + record->texture_file;
  record->preview_file = kPreviewFolder + record->preview_file;
  const std::uint64_t category = record->category;
  m_texture_metadata_map[category].push_back(std::move(record));
}

std::size_t TextureCollector::category_size(std::uint64_t category) {
  return m_texture_metadata_map[category].size();
}

Texture3DMetaData* TextureCollector::item_at(std::size_t index, std::uint64_t category) {
  // operator[] inserts an empty category when absent, so even a miss leaves an entry in the map.
  Records& records = m_texture_metadata_map[category];
  return index < records.size() ? records[index].get() : nullptr;
}
