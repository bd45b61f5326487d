#pragma once
// Keyed archives: an object graph stored as a binary property list with
// "$archiver" "NSKeyedArchiver", "$version" 100000, "$top" (the root keys)
// and "$objects" (entry 0 is "$null"; objects refer to each other by UID and
// name their class through a {"$classname", "$classes"} record).
//
// The reader is strict: only classes the caller allows are decoded,
// references are bounds-checked, cycles, excessive depth and size are
// refused, and anything unexpected fails the whole decode instead of
// producing a half-read object.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/foundation/PropertyList.h"

namespace platform {

class KeyedEncoder;
class KeyedDecoder;

// Base of the classes that archive themselves with keyed fields.
class ArchiveObject {
 public:
  virtual ~ArchiveObject() = default;
  // "$classname" of the object.
  virtual std::string archiveClassName() const = 0;
  // "$classes": the class then its ancestors.
  virtual std::vector<std::string> archiveClassHierarchy() const {
    return {archiveClassName(), "NSObject"};
  }
  virtual void encodeWithCoder(KeyedEncoder& coder) const = 0;
};

// One value of an archived graph: nil, boolean, integer, real, string, data,
// date, array, dictionary or an object of an archivable class.
class ArchiveValue {
 public:
  struct Array {
    std::vector<ArchiveValue> items;
    bool isMutable = true;  // NSMutableArray rather than NSArray
  };
  struct Dictionary {
    std::vector<std::pair<ArchiveValue, ArchiveValue>> entries;
    bool isMutable = true;
    // First value whose key is the given string / integer.
    const ArchiveValue* find(std::string_view key) const;
    const ArchiveValue* find(std::int64_t key) const;
  };
  using ObjectPtr = std::shared_ptr<const ArchiveObject>;

  ArchiveValue() = default;
  ArchiveValue(std::nullptr_t) {}
  ArchiveValue(bool v) : m_value(v) {}
  ArchiveValue(int v) : m_value(static_cast<std::int64_t>(v)) {}
  ArchiveValue(long v) : m_value(static_cast<std::int64_t>(v)) {}
  ArchiveValue(long long v) : m_value(static_cast<std::int64_t>(v)) {}
  ArchiveValue(unsigned v) : m_value(static_cast<std::int64_t>(v)) {}
  ArchiveValue(unsigned long v) : m_value(static_cast<std::int64_t>(v)) {}
  ArchiveValue(double v) : m_value(v) {}
  ArchiveValue(const char* v) : m_value(std::string(v ? v : "")) {}
  ArchiveValue(std::string v) : m_value(std::move(v)) {}
  ArchiveValue(std::string_view v) : m_value(std::string(v)) {}
  ArchiveValue(Data v) : m_value(std::make_shared<const Data>(std::move(v))) {}
  ArchiveValue(SharedData v) : m_value(v ? std::move(v) : std::make_shared<const Data>()) {}
  ArchiveValue(Date v) : m_value(v) {}
  ArchiveValue(Array v) : m_value(std::move(v)) {}
  ArchiveValue(Dictionary v) : m_value(std::move(v)) {}
  ArchiveValue(ObjectPtr v) {
    if (v) m_value = std::move(v);
  }
  template <typename T, typename = std::enable_if_t<std::is_base_of_v<ArchiveObject, T>>>
  ArchiveValue(std::shared_ptr<T> v) : ArchiveValue(ObjectPtr(std::move(v))) {}

  bool isNil() const { return m_value.index() == 0; }
  const bool* asBool() const { return std::get_if<bool>(&m_value); }
  const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&m_value); }
  const double* asReal() const { return std::get_if<double>(&m_value); }
  const std::string* asString() const { return std::get_if<std::string>(&m_value); }
  const Data* asData() const {
    const auto* data = std::get_if<SharedData>(&m_value);
    return data ? data->get() : nullptr;
  }
  // The same bytes, shared; null when the value holds no data.
  SharedData sharedData() const {
    const auto* data = std::get_if<SharedData>(&m_value);
    return data ? *data : nullptr;
  }
  const Date* asDate() const { return std::get_if<Date>(&m_value); }
  const Array* asArray() const { return std::get_if<Array>(&m_value); }
  const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&m_value); }
  const ObjectPtr* asObject() const { return std::get_if<ObjectPtr>(&m_value); }
  // The object when it is of class T.
  template <typename T>
  std::shared_ptr<const T> as() const {
    const auto* object = asObject();
    return object ? std::dynamic_pointer_cast<const T>(*object) : nullptr;
  }

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, SharedData, Date, Array,
               Dictionary, ObjectPtr>
      m_value;
};

// Writes the keyed fields of one object (or the archive's root keys).
class KeyedEncoder {
 public:
  void encodeObject(const ArchiveValue& value, std::string_view key);
  void encodeBool(bool value, std::string_view key);
  void encodeInt32(std::int32_t value, std::string_view key);
  void encodeInt64(std::int64_t value, std::string_view key);
  void encodeInteger(std::int64_t value, std::string_view key) { encodeInt64(value, key); }
  void encodeFloat(float value, std::string_view key);
  void encodeDouble(double value, std::string_view key);
  void encodeBytes(std::string_view bytes, std::string_view key);

 protected:
  struct State;
  KeyedEncoder(State& state, PlistValue::Dictionary& fields) : m_state(&state), m_fields(&fields) {}
  State* m_state;
  PlistValue::Dictionary* m_fields;
};

class KeyedArchiver : public KeyedEncoder {
 public:
  KeyedArchiver();
  ~KeyedArchiver();
  // The archive's bytes; empty when an object could not be encoded (a
  // reference cycle), with the reason in error(). Once: the encoded fields
  // move into the archive.
  std::string finishEncoding();
  const std::string& error() const;

  // An archive whose "$top" holds `root` under "root".
  static std::string archivedData(const ArchiveValue& root, std::string* error = nullptr);

 private:
  explicit KeyedArchiver(std::unique_ptr<State> state);
  std::unique_ptr<State> m_owned;
};

// Limits on what a reader accepts.
struct ArchiveLimits {
  std::size_t maxBytes = 64u << 20;
  std::size_t maxObjects = 1u << 20;
  int maxDepth = 64;
};

// Reads the keyed fields of one object (or the archive's root keys). Once
// anything fails, every later call returns nil or zero and the unarchiver
// reports the failure.
class KeyedDecoder {
 public:
  bool containsValue(std::string_view key) const;
  ArchiveValue decodeObject(std::string_view key);
  // nil when the key is missing; a decode failure when it holds another class.
  template <typename T>
  std::shared_ptr<const T> decodeObjectOfClass(std::string_view key) {
    ArchiveValue value = decodeObject(key);
    if (value.isNil()) return nullptr;
    auto object = value.as<T>();
    if (!object) failWithError("object of an unexpected class under " + std::string(key));
    return object;
  }
  bool decodeBool(std::string_view key);
  std::int32_t decodeInt32(std::string_view key);
  std::int64_t decodeInt64(std::string_view key);
  std::int64_t decodeInteger(std::string_view key) { return decodeInt64(key); }
  // The integer stored under the key; nullopt when it is missing or holds
  // anything else, which leaves the decode sound.
  std::optional<std::int64_t> decodeInt64IfPresent(std::string_view key) const;
  float decodeFloat(std::string_view key);
  double decodeDouble(std::string_view key);
  // The string or data under the key, as bytes; nullopt when missing.
  std::optional<std::string> decodeBytes(std::string_view key);
  // The same, sharing the archive's bytes rather than copying them; null
  // when missing.
  SharedData decodeData(std::string_view key);

  void failWithError(std::string message);
  bool failed() const;
  const std::string& error() const;

 protected:
  struct State;
  KeyedDecoder(State& state, const PlistValue::Dictionary& fields)
      : m_state(&state), m_fields(&fields) {}
  const PlistValue* field(std::string_view key) const;
  std::optional<double> number(std::string_view key, const char* what);
  State* m_state;
  const PlistValue::Dictionary* m_fields;
};

class KeyedUnarchiver : public KeyedDecoder {
 public:
  // `allowedClasses` names every class the archive may contain, the
  // collection and date classes included (see kFoundationClasses).
  KeyedUnarchiver(std::string_view bytes, std::set<std::string> allowedClasses,
                  const ArchiveLimits& limits = {});
  ~KeyedUnarchiver();
  // False when the archive could not be read or a decode has failed.
  bool ok() const { return !failed(); }
  void finishDecoding() {}

  // The object under `key` of `$top`, or nullopt (with `error`) when the
  // archive cannot be decoded.
  static std::optional<ArchiveValue> unarchivedObject(std::string_view bytes,
                                                      std::set<std::string> allowedClasses,
                                                      std::string_view key = "root",
                                                      std::string* error = nullptr,
                                                      const ArchiveLimits& limits = {});

  // How an allowed class is made from its keyed fields. A factory returns
  // null or calls failWithError to refuse the object.
  using Factory = std::function<std::shared_ptr<const ArchiveObject>(KeyedDecoder&)>;
  static void registerClass(const std::string& className, Factory factory);

 private:
  explicit KeyedUnarchiver(std::unique_ptr<State> state);
  std::unique_ptr<State> m_owned;
};

// The collection, string, data and date classes, to add to an allow-list.
inline const std::set<std::string> kFoundationClasses = {
    "NSArray",  "NSMutableArray", "NSDictionary",    "NSMutableDictionary", "NSDate",
    "NSString", "NSMutableString", "NSData", "NSMutableData"};

std::set<std::string> withFoundationClasses(std::set<std::string> classes);

}  // namespace platform
