/*
 * Holds the object catalogue as owned records in per-category vectors, kept in ascending category
 * order by the map, plus plain pointers into them for the last name search. Records enter through
 * add_record, which prefixes their paths, or add_template_record, which puts them first. Removing
 * a template first erases its pointer from the search results. Name search turns both strings from
 * UTF-8 into case-folded code points and looks for the needle as a contiguous run.
 */
#include "Model/Catalogue/Object3DCollector.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kObjectFolder = "Data/Objects/";
constexpr const char* kPreviewFolder = "Data/Objects/Previews/";

// Case mapping tables of the C library's UTF-8 locale, loaded once and kept
// apart from the process locale.
locale_t utf8Locale() {
  // Built once on first use; it stays null when neither locale name exists, and fold then falls
  // back to ASCII and Latin-1.
  static locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!made) made = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    return made;
  }();
  return locale;
}

char32_t fold(char32_t c) {
  // ASCII is mapped by hand, e.g. 'Q' (0x51) becomes 'q' (0x71), without the locale.
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0xDC80 && c <= 0xDCFF) return c;  // a malformed byte kept as itself
  if (locale_t locale = utf8Locale()) {
    // Upper then lower so that variants such as the final sigma meet.
    const wint_t upper = towupper_l(static_cast<wint_t>(c), locale);
    return static_cast<char32_t>(towlower_l(upper, locale));
  }
  // Without the tables: Latin-1 letters at least.
  if ((c >= 0xC0 && c <= 0xDE) && c != 0xD7) return c + 32;
  return c;
}

// UTF-8 to folded code points; a byte that starts no valid sequence becomes
// U+DC80 + byte, which matches only the same byte.
std::u32string folded(const std::string& text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
      minimum = 0x10000;
    }
    // A sequence cut off by the end of the text is invalid, so only its lead byte is replaced and
    // decoding resumes at the next byte.
    bool valid = length > 0 && i + length <= size;
    for (size_t k = 1; valid && k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) valid = false;
      else code = (code << 6) | (bytes[i + k] & 0x3F);
    }
    // Rejects overlong forms, values above U+10FFFF and surrogates; e.g. C0 80 decodes to 0, below
    // the minimum 0x80, so it yields U+DCC0 and then U+DC80.
    if (valid && length > 1 &&
        (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) {
      valid = false;
    }
    if (!valid) {
      // Only a lead of 0x80 or above can be invalid, so 0xDC00 + lead lands in U+DC80..U+DCFF, the
      // range fold leaves alone.
      out.push_back(0xDC00 + lead);
      ++i;
      continue;
    }
    out.push_back(fold(code));
    i += length;
  }
  return out;
}

}  // namespace

bool contains_ignoring_case(const std::string& text, const std::string& needle) {
  // An empty needle finds nothing, where std::search would match at the start.
  if (needle.empty()) return false;
  const std::u32string haystack = folded(text);
  const std::u32string wanted = folded(needle);
  return std::search(haystack.begin(), haystack.end(), wanted.begin(), wanted.end()) != haystack.end();
}

void Object3DCollector::add_record(std::unique_ptr<Object3DMetaData> record) {
  if (!record) return;
  record->object_file = kObjectFolder + record->object_file;
  record->preview_file = kPreviewFolder + record->preview_file;
  const std::uint64_t category = record->category;
  m_object_metadata_map[category].push_back(std::move(record));
}

void Object3DCollector::add_template_record(std::unique_ptr<Object3DMetaData> record) {
  if (!record) return;
  Records& records = m_object_metadata_map[record->category];
  // The newest template goes ahead of earlier templates and of the catalogue records.
  records.insert(records.begin(), std::move(record));
}

void Object3DCollector::remove_template_record(const Object3DMetaData& record) {
  auto category = m_object_metadata_map.find(record.category);
  if (category == m_object_metadata_map.end()) return;
  Records& records = category->second;
  const std::uint64_t parent = record.parent_id;
  // Matches on parent_id among templates only, so it removes the first such template in the
  // category, not necessarily the object passed in.
  auto found = std::find_if(records.begin(), records.end(), [parent](const auto& candidate) {
    return candidate->is_template && candidate->parent_id == parent;
  });
  if (found == records.end()) return;
  // The search results hold plain pointers: drop it there before it dies.
  Object3DMetaData* doomed = found->get();
  m_search_results.erase(std::remove(m_search_results.begin(), m_search_results.end(), doomed),
                         m_search_results.end());
  records.erase(found);
}

std::size_t Object3DCollector::category_size(std::uint64_t category) {
  if (category == kSearchCategory) return m_search_results.size();
  // operator[] creates an empty category for an unknown number, which is why this is not const.
  return m_object_metadata_map[category].size();
}

Object3DMetaData* Object3DCollector::item_at(std::size_t index, std::uint64_t category) const {
  if (category == kSearchCategory) {
    return index < m_search_results.size() ? m_search_results[index] : nullptr;
  }
  auto found = m_object_metadata_map.find(category);
  if (found == m_object_metadata_map.end() || index >= found->second.size()) return nullptr;
  return found->second[index].get();
}

Object3DCollector::Records& Object3DCollector::category_items(std::uint64_t category) {
  return m_object_metadata_map[category];
}

Object3DMetaData* Object3DCollector::find_by_id(std::uint64_t id) const {
  for (const auto& [category, records] : m_object_metadata_map) {
    // Keys ascend, so the loop stops at the first category past the catalogue's own, skipping the
    // search category and any later ones.
    if (category > kLastCatalogueCategory) break;
    for (const auto& record : records) {
      if (!record->is_template && record->id == id) return record.get();
    }
  }
  return nullptr;
}

void Object3DCollector::search_by_name(const std::string& text) {
  m_search_results.clear();
  if (text.empty()) return;
  // Walks every category, templates and categories above 6 included, unlike find_by_id.
  for (const auto& [category, records] : m_object_metadata_map) {
    for (const auto& record : records) {
      if (contains_ignoring_case(record->name, text)) m_search_results.push_back(record.get());
    }
  }
}
