/*
 * Converts PlistValue trees to and from libplist nodes, and through them to binary and XML bytes.
 * Writing goes toNode, then plist_to_bin or plist_to_xml. Reading first runs BinaryCheck over the
 * raw bytes: the trailer, the offset table, each object's bounds and a walk of the object graph
 * for cycles, depth and expanded size. Only then does it call plist_from_bin and rebuild the value
 * with fromNode. Every libplist node is held in a PlistPtr, so early returns free what was built.
 */
#include "Platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Platform/foundation/Utf8.h"

namespace platform {

Date Date::fromTimePoint(std::chrono::system_clock::time_point t) {
  // Truncated to whole microseconds before conversion, matching the precision the binary date
  // writer keeps.
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch());
  return fromUnixTime(static_cast<double>(us.count()) / 1e6);
}

std::optional<double> PlistValue::asNumber() const {
  // Checked in this order; a value has only one type, so at most one branch applies.
  if (auto* i = asInteger()) return static_cast<double>(*i);
  if (auto* r = asReal()) return *r;
  if (auto* b = asBool()) return *b ? 1.0 : 0.0;
  return std::nullopt;
}

const PlistValue* PlistValue::find(std::string_view key) const {
  const auto* dict = asDictionary();
  if (!dict) return nullptr;
  // A temporary string is needed because the map's std::less<std::string> does not accept a
  // string_view key.
  auto it = dict->find(std::string(key));
  return it == dict->end() ? nullptr : &it->second;
}

bool PlistValue::operator==(const PlistValue& other) const {
  // Data compares by its bytes, not by where they are kept.
  if (const auto* data = asData()) return other.asData() && *data == *other.asData();
  // The variant would compare SharedData pointers, so two equal byte strings in separate
  // allocations would differ; the Data case above avoids that.
  return m_value == other.m_value;
}

namespace {

struct PlistDeleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// ---- structure check of a binary property list ---------------------------

std::uint64_t readBigEndian(const unsigned char* p, unsigned size) {
  std::uint64_t v = 0;
  // Big-endian: {0x01, 0x02} with size 2 gives 0x0102 = 258.
  for (unsigned i = 0; i < size; ++i) v = (v << 8) | p[i];
  return v;
}

class BinaryCheck {
 public:
  BinaryCheck(std::string_view bytes, const PlistLimits& limits)
      : m_data(reinterpret_cast<const unsigned char*>(bytes.data())),
        m_size(bytes.size()),
        m_limits(limits) {}

  bool run(std::string& error) {
    // The binary format is an 8-byte magic, then the objects, then the offset table, then a
    // 32-byte trailer, so at least one object byte is required.
    constexpr std::size_t kHeader = 8, kTrailer = 32;
    if (m_size > m_limits.maxBytes) return fail(error, "larger than allowed");
    if (m_size < kHeader + kTrailer + 1) return fail(error, "too short");
    if (std::memcmp(m_data, "bplist00", kHeader) != 0) return fail(error, "not a binary property list");
    const unsigned char* trailer = m_data + m_size - kTrailer;
    // Trailer layout: byte 6 is the offset width, byte 7 the reference width, and three 8-byte
    // fields give the object count, the top object index and the offset table's start.
    m_offsetSize = trailer[6];
    m_refSize = trailer[7];
    const std::uint64_t count = readBigEndian(trailer + 8, 8);
    const std::uint64_t top = readBigEndian(trailer + 16, 8);
    const std::uint64_t table = readBigEndian(trailer + 24, 8);
    if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8) {
      return fail(error, "bad trailer");
    }
    if (count == 0 || count > m_limits.maxNodes) return fail(error, "bad object count");
    if (top >= count) return fail(error, "bad top object");
    m_end = m_size - kTrailer;
    // Dividing instead of multiplying keeps count * m_offsetSize from overflowing on a forged
    // count.
    if (table < kHeader || table > m_end || count > (m_end - table) / m_offsetSize) {
      return fail(error, "bad offset table");
    }
    m_count = static_cast<std::size_t>(count);
    m_offsets.resize(m_count);
    for (std::size_t i = 0; i < m_count; ++i) {
      const std::uint64_t offset = readBigEndian(m_data + table + i * m_offsetSize, m_offsetSize);
      // Each object must start before the offset table. From here on, m_tableStart is the end of
      // the object area that every later bound is checked against.
      if (offset < kHeader || offset >= table) return fail(error, "object outside the data");
      m_offsets[i] = static_cast<std::size_t>(offset);
    }
    m_tableStart = static_cast<std::size_t>(table);
    return walk(static_cast<std::size_t>(top), error);
  }

 private:
  static bool fail(std::string& error, const char* what) {
    error = what;
    return false;
  }

  // Reads a count that does not fit in a marker's low nibble: an integer
  // object of 1 to 8 bytes right after the marker.
  bool extendedCount(std::size_t& pos, std::uint64_t& count) const {
    if (pos >= m_tableStart) return false;
    const unsigned char intMarker = m_data[pos++];
    if ((intMarker >> 4) != 0x1 || (intMarker & 0x0f) > 3) return false;
    // The low nibble is a power of two, so 0x10 to 0x13 give 1, 2, 4 or 8 bytes; for example, 0x11
    // reads a 2-byte count.
    const unsigned size = 1u << (intMarker & 0x0f);
    if (size > m_tableStart - pos) return false;
    count = readBigEndian(m_data + pos, size);
    pos += size;
    return true;
  }

  bool fits(std::size_t pos, std::uint64_t bytes) const {
    // Written as a subtraction so that a huge byte count cannot wrap pos + bytes.
    return pos <= m_tableStart && bytes <= m_tableStart - pos;
  }

  // No NUL and no unpaired surrogate: libplist asserts on the one and
  // mistranslates the other.
  bool textIsSound(std::size_t pos, std::uint64_t count, bool utf16) const {
    if (!utf16) return std::memchr(m_data + pos, 0, static_cast<std::size_t>(count)) == nullptr;
    for (std::uint64_t i = 0; i < count; ++i) {
      // UTF-16 text is stored big-endian, two bytes per unit. A low surrogate met here has no high
      // one before it, so it is refused.
      const auto unit = static_cast<unsigned>(readBigEndian(m_data + pos + 2 * i, 2));
      if (unit == 0) return false;
      if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (i + 1 >= count) return false;
        const auto low = static_cast<unsigned>(readBigEndian(m_data + pos + 2 * (i + 1), 2));
        if (low < 0xDC00 || low > 0xDFFF) return false;
        // Skips the low surrogate already paired with the high one.
        ++i;
      }
    }
    return true;
  }

  bool isString(std::size_t index) const {
    const unsigned type = m_data[m_offsets[index]] >> 4;
    return type == 0x5 || type == 0x6;
  }

  // Checks one object whole before libplist sees it: a known type, its bytes
  // inside the object area, sound text, dictionary keys that are strings.
  // Fills the object references of a container (none for a scalar).
  bool inspect(std::size_t index, std::vector<std::size_t>& out) {
    out.clear();
    std::size_t pos = m_offsets[index];
    const unsigned char marker = m_data[pos++];
    const unsigned type = marker >> 4;
    const unsigned low = marker & 0x0f;
    switch (type) {
      case 0x0:  // false, true
        // Only 0x08 (false) and 0x09 (true) are taken; null and fill markers are refused.
        return marker == 0x08 || marker == 0x09;
      case 0x1:  // integer of 1 to 16 bytes
        // 2^low bytes, from 1 up to 16 when low is 4.
        return low <= 4 && fits(pos, 1u << low);
      case 0x2:  // real of 4 or 8 bytes
        return (low == 2 || low == 3) && fits(pos, 1u << low);
      case 0x3:  // date
        return marker == 0x33 && fits(pos, 8);
      case 0x8:  // uid
        // A uid stores low + 1 bytes, so 1 to 8.
        return low <= 7 && fits(pos, low + 1);
      case 0x4:
      case 0x5:
      case 0x6: {
        std::uint64_t count = low;
        if (low == 0x0f && !extendedCount(pos, count)) return false;
        // Above 2^62 units, count * 2 could overflow, so such a string is refused before it is
        // sized.
        if (type == 0x6 && count > (std::uint64_t{1} << 62)) return false;
        const std::uint64_t bytes = type == 0x6 ? count * 2 : count;
        if (!fits(pos, bytes)) return false;
        // Data (0x4) is plain bytes and needs no text check.
        return type == 0x4 || textIsSound(pos, count, type == 0x6);
      }
      case 0xA:
      case 0xD:
        break;
      default:  // sets and reserved markers
        return false;
    }
    std::uint64_t count = low;
    if (low == 0x0f && !extendedCount(pos, count)) return false;
    // A dictionary of n entries holds 2n references, the n keys followed by the n values.
    const std::uint64_t refs = type == 0xD ? count * 2 : count;
    // Capping count at m_tableStart keeps count * 2 from overflowing, and dividing by m_refSize
    // keeps the reference area in bounds.
    if (count > m_tableStart || refs > (m_tableStart - pos) / m_refSize) return false;
    out.reserve(static_cast<std::size_t>(refs));
    for (std::uint64_t i = 0; i < refs; ++i) {
      const std::uint64_t ref = readBigEndian(m_data + pos + i * m_refSize, m_refSize);
      if (ref >= m_count) return false;
      // A dictionary lists its keys first.
      if (type == 0xD && i < count && !isString(static_cast<std::size_t>(ref))) return false;
      out.push_back(static_cast<std::size_t>(ref));
    }
    return true;
  }

  // Depth-first over the object graph without recursion: refuses cycles,
  // nesting deeper than the limit and graphs whose expansion (each shared
  // object counted once per reference) exceeds the node limit.
  bool walk(std::size_t top, std::string& error) {
    enum : unsigned char { kNew, kOpen, kDone };
    // kOpen marks objects on the current path, so meeting one again is a cycle. kDone objects are
    // shared and are not reopened; their totals are reused instead.
    std::vector<unsigned char> state(m_count, kNew);
    std::vector<std::uint32_t> depth(m_count, 0);
    std::vector<std::uint64_t> nodes(m_count, 0);
    struct Frame {
      std::size_t index;
      std::vector<std::size_t> kids;
      std::size_t next = 0;
    };
    std::vector<Frame> stack;
    const std::uint64_t nodeCap = m_limits.maxNodes;
    auto open = [&](std::size_t index) -> bool {
      Frame frame{index, {}, 0};
      if (!inspect(index, frame.kids)) return false;
      state[index] = kOpen;
      stack.push_back(std::move(frame));
      return true;
    };
    if (!open(top)) return fail(error, "damaged object");
    while (!stack.empty()) {
      // A reference into the stack; open() may reallocate it, so frame is not used again after
      // that call, hence the continue.
      Frame& frame = stack.back();
      // Checked while walking as well as at the end, so a deep chain is refused before the stack
      // grows past the limit.
      if (stack.size() > static_cast<std::size_t>(m_limits.maxDepth)) return fail(error, "nested too deeply");
      if (frame.next < frame.kids.size()) {
        const std::size_t kid = frame.kids[frame.next++];
        if (state[kid] == kOpen) return fail(error, "reference cycle");
        if (state[kid] == kNew && !open(kid)) return fail(error, "damaged object");
        continue;
      }
      std::uint32_t d = 0;
      std::uint64_t n = 1;
      for (std::size_t kid : frame.kids) {
        d = std::max(d, depth[kid]);
        // Summed per reference, so shared objects count once per use. The sum stops at nodeCap + 1
        // so it cannot overflow. An array holding two references to one array of 3 integers gives
        // 1 + 4 + 4 = 9 nodes at depth 3.
        n = std::min(n + nodes[kid], nodeCap + 1);
      }
      depth[frame.index] = d + 1;
      nodes[frame.index] = n;
      state[frame.index] = kDone;
      stack.pop_back();
    }
    if (depth[top] > static_cast<std::uint32_t>(m_limits.maxDepth)) return fail(error, "nested too deeply");
    if (nodes[top] > nodeCap) return fail(error, "too many values");
    return true;
  }

  const unsigned char* m_data;
  std::size_t m_size;
  const PlistLimits& m_limits;
  unsigned m_offsetSize = 0;
  unsigned m_refSize = 0;
  std::size_t m_count = 0;
  std::size_t m_end = 0;
  std::size_t m_tableStart = 0;
  std::vector<std::size_t> m_offsets;
};

// ---- conversions ----------------------------------------------------------

// libplist takes text as C strings and writes what it is given, even bytes
// its own reader refuses: text is made well-formed first, and a NUL, which
// would cut it short, becomes U+FFFD too.
std::string plistText(std::string_view text) {
  std::string out = repairedUtf8(text);
  // Searching resumes at the replacement, which holds no NUL.
  for (std::size_t at = out.find('\0'); at != std::string::npos; at = out.find('\0', at))
    out.replace(at, 1, "\xEF\xBF\xBD");
  return out;
}

plist_t toNode(const PlistValue& value, std::string& error) {
  using T = PlistValue::Type;
  switch (value.type()) {
    case T::Null:
      error = "null has no property-list form";
      return nullptr;
    case T::Boolean:
      return plist_new_bool(*value.asBool() ? 1 : 0);
    case T::Integer:
      // Stored as unsigned bits; fromNode casts them back to signed.
      return plist_new_uint(static_cast<std::uint64_t>(*value.asInteger()));
    case T::Real:
      return plist_new_real(*value.asReal());
    case T::String:
      // The temporary string lives until the end of the full expression, so c_str() stays valid
      // for the call.
      return plist_new_string(plistText(*value.asString()).c_str());
    case T::Data: {
      const auto& bytes = value.asData()->bytes;
      return plist_new_data(bytes.data(), bytes.size());
    }
    case T::Date: {
      const double d = value.asDate()->sinceReferenceDate;
      double whole = std::floor(d);
      // Whole seconds are floored and the fraction is rounded to microseconds. For example, -1.25
      // gives -2 and 750000, while 10.9999996 rounds to 1000000 and carries to 11 and 0.
      double micro = std::round((d - whole) * 1e6);
      if (micro >= 1e6) {
        whole += 1;
        micro = 0;
      }
      // Written negated so that NaN, which fails both comparisons, is refused too.
      if (!(whole >= INT32_MIN && whole <= INT32_MAX)) {
        error = "date out of range";
        return nullptr;
      }
      return plist_new_date(static_cast<std::int32_t>(whole), static_cast<std::int32_t>(micro));
    }
    case T::Uid:
      return plist_new_uid(value.asUid()->value);
    case T::Array: {
      PlistPtr array(plist_new_array());
      for (const auto& item : *value.asArray()) {
        plist_t node = toNode(item, error);
        // The first child that cannot be converted stops the build; PlistPtr frees the partial
        // array, and `error` holds that child's reason.
        if (!node) return nullptr;
        plist_array_append_item(array.get(), node);
      }
      return array.release();
    }
    case T::Dictionary: {
      PlistPtr dict(plist_new_dict());
      for (const auto& [key, item] : *value.asDictionary()) {
        plist_t node = toNode(item, error);
        if (!node) return nullptr;
        plist_dict_set_item(dict.get(), plistText(key).c_str(), node);
      }
      return dict.release();
    }
  }
  return nullptr;
}

std::optional<PlistValue> fromNode(plist_t node) {
  if (!node) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t v = 0;
      plist_get_bool_val(node, &v);
      return PlistValue(v != 0);
    }
    case PLIST_UINT: {
      std::uint64_t v = 0;
      plist_get_uint_val(node, &v);
      // Read back as signed, which reverses the cast toNode makes.
      return PlistValue(static_cast<long long>(static_cast<std::int64_t>(v)));
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      return PlistValue(v);
    }
    case PLIST_STRING: {
      std::uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      return PlistValue(std::string(text ? text : "", text ? length : 0));
    }
    case PLIST_DATA: {
      std::uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      return PlistValue(Data{std::string(bytes ? bytes : "", bytes ? length : 0)});
    }
    case PLIST_DATE: {
      std::int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      // The reader splits a negative time into a truncated second and a
      // positive fraction. Kept within what the writer takes, so that what
      // was read can be written again.
      const double fraction = static_cast<double>(usec) / 1e6;
      // Example: -1.25 is read as sec -1 and usec 250000, and -1 - 0.25 restores -1.25.
      const double seconds = sec < 0 ? sec - fraction : sec + fraction;
      return PlistValue(Date{std::clamp(seconds, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX))});
    }
    case PLIST_UID: {
      std::uint64_t v = 0;
      plist_get_uid_val(node, &v);
      return PlistValue(Uid{v});
    }
    case PLIST_ARRAY: {
      PlistValue::Array items;
      const std::uint32_t n = plist_array_get_size(node);
      items.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        auto item = fromNode(plist_array_get_item(node, i));
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
      }
      return PlistValue(std::move(items));
    }
    case PLIST_DICT: {
      PlistValue::Dictionary dict;
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(node, &iter);
      bool ok = true;
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        // The end of the dictionary is signalled by a null item. Each returned key is malloc'd and
        // freed here on every path.
        plist_dict_next_item(node, iter, &key, &item);
        if (!item) {
          std::free(key);
          break;
        }
        auto value = key ? fromNode(item) : std::nullopt;
        // A key repeated in the input keeps its last value.
        if (value) dict.insert_or_assign(key, std::move(*value));
        std::free(key);
        if (!value) {
          ok = false;
          break;
        }
      }
      std::free(iter);
      if (!ok) return std::nullopt;
      return PlistValue(std::move(dict));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string toBinaryPlist(const PlistValue& value, std::string* error) {
  std::string why;
  PlistPtr root(toNode(value, why));
  if (!root) {
    if (error) *error = why;
    return {};
  }
  char* bytes = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(root.get(), &bytes, &length);
  if (!bytes) {
    if (error) *error = "cannot encode";
    return {};
  }
  std::string out(bytes, length);
  plist_to_bin_free(bytes);
  return out;
}

std::optional<PlistValue> fromBinaryPlist(std::string_view bytes, std::string* error,
                                          const PlistLimits& limits) {
  std::string why;
  BinaryCheck check(bytes, limits);
  if (!check.run(why)) {
    if (error) *error = why;
    return std::nullopt;
  }
  plist_t raw = nullptr;
  // Handed over only after BinaryCheck passed. If decoding still yields nothing, fromNode sees a
  // null root and the read fails as damaged.
  plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &raw);
  PlistPtr root(raw);
  auto value = fromNode(root.get());
  if (!value && error) *error = "damaged property list";
  return value;
}

std::string toXmlPlist(const PlistValue& value) {
  std::string why;
  PlistPtr root(toNode(value, why));
  // Unlike toBinaryPlist, no reason is reported; every failure gives empty text.
  if (!root) return {};
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(root.get(), &xml, &length);
  if (!xml) return {};
  std::string out(xml, length);
  plist_to_xml_free(xml);
  return out;
}

}  // namespace platform
