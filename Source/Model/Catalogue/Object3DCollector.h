#pragma once
// The furniture, door and window catalogue in memory, by category. Filled
// once at start-up from the catalogue database; afterwards only favourite
// templates come and go.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Model/Catalogue/Object3DMetaData.h"

class Object3DCollector {
 public:
  using Records = std::vector<std::unique_ptr<Object3DMetaData>>;

  // The browser's pseudo-category holding the last search results.
  static constexpr std::uint64_t kSearchCategory = 7;
  // Categories the catalogue itself fills: living room, bedroom, bathroom,
  // kitchen, door, window, outdoor.
  static constexpr std::uint64_t kLastCatalogueCategory = 6;

  // Prefixes the model and preview paths with their bundle folders and
  // appends the record to its category.
  void add_record(std::unique_ptr<Object3DMetaData> record);
  // Favourite templates come first in their category.
  void add_template_record(std::unique_ptr<Object3DMetaData> record);
  // Removes and destroys the first template of the record's category whose
  // template id matches; nothing when none does.
  void remove_template_record(const Object3DMetaData& record);

  // Search results for kSearchCategory; otherwise the category's record
  // count (an absent category is created, empty).
  std::size_t category_size(std::uint64_t category);
  // Null when the index is out of range or the category is absent.
  Object3DMetaData* item_at(std::size_t index, std::uint64_t category) const;
  Records& category_items(std::uint64_t category);

  // The catalogue's own record with that id in categories 0 to 6; templates
  // never answer.
  Object3DMetaData* find_by_id(std::uint64_t id) const;

  // Every record whose name contains the text, ignoring case, in category
  // then record order. An empty text finds nothing.
  void search_by_name(const std::string& text);
  const std::vector<Object3DMetaData*>& search_results() const { return m_search_results; }

  const std::map<std::uint64_t, Records>& categories() const { return m_object_metadata_map; }

 private:
  std::map<std::uint64_t, Records> m_object_metadata_map;
  std::vector<Object3DMetaData*> m_search_results;
};

// Whether `text` contains `needle`, comparing Unicode letters without regard
// to case. Both are UTF-8; malformed bytes only match themselves.
bool contains_ignoring_case(const std::string& text, const std::string& needle);
