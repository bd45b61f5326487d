#pragma once
// Named engine resources shared through shared pointers, and the process-wide
// cache of weak pointers through which textures ("texture_" + stem) and
// models ("model_" + name) are shared by name.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "Engine/toolbox/NonCopyable.h"

namespace vistra::pipeline {

class Resource : public toolbox::meta::NonCopyable {
 public:
  explicit Resource(std::string name) : m_name(std::move(name)) {}
  virtual ~Resource() = default;

  const std::string& get_name() const { return m_name; }

 protected:
  std::string m_name;
};

class ResourceCache {
 public:
  static ResourceCache& instance();

  // The live resource under the key; a dead entry is dropped and null returned.
  std::shared_ptr<Resource> find(const std::string& key);
  template <class T>
  std::shared_ptr<T> find_as(const std::string& key) {
    return std::dynamic_pointer_cast<T>(find(key));
  }
  // Replaces whatever the key held.
  void insert(const std::string& key, const std::shared_ptr<Resource>& resource);
  // The live resource of type T under the key, else make() stored under it
  // (a null result is returned but not stored).
  template <class T, class Make>
  std::shared_ptr<T> get_or_create(const std::string& key, Make&& make) {
    if (auto found = find_as<T>(key)) return found;
    std::shared_ptr<T> made = make();
    if (made) insert(key, made);
    return made;
  }
  std::size_t size() const { return m_entries.size(); }
  void clear() { m_entries.clear(); }

 private:
  ResourceCache() = default;
  std::map<std::string, std::weak_ptr<Resource>> m_entries;
};

std::string texture_cache_key(std::string_view stem);
std::string model_cache_key(std::string_view name);

}  // namespace vistra::pipeline
