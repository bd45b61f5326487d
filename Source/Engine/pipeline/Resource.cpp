/*
 * Keeps one process-wide map from key to weak pointer, so cached resources are shared but die when
 * their last holder lets go.
 */
#include "Engine/pipeline/Resource.h"

namespace vistra::pipeline {

ResourceCache& ResourceCache::instance() {
  static ResourceCache cache;
  return cache;
}

std::shared_ptr<Resource> ResourceCache::find(const std::string& key) {
  auto it = m_entries.find(key);
  if (it == m_entries.end()) return nullptr;
  // An expired entry is erased on lookup; entries that nobody looks up stay until clear.
  auto resource = it->second.lock();
  if (!resource) m_entries.erase(it);
  return resource;
}

void ResourceCache::insert(const std::string& key, const std::shared_ptr<Resource>& resource) {
  // Only a weak pointer is stored, so the cache keeps nothing alive.
  m_entries[key] = resource;
}

std::string texture_cache_key(std::string_view stem) { return "texture_" + std::string(stem); }

std::string model_cache_key(std::string_view name) { return "model_" + std::string(name); }

}  // namespace vistra::pipeline
