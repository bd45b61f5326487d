#pragma once
// Property-list values (the types user settings and keyed archives are made
// of) and their binary form, read and written through libplist.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// Bytes, kept apart from text.
struct Data {
  std::string bytes;
  bool operator==(const Data&) const = default;
};

// Bytes never change once stored in a value: values share them, so copying
// a value (or handing its bytes on) copies no bytes. Never null in a value.
using SharedData = std::shared_ptr<const Data>;

// A moment as seconds since 2001-01-01 00:00:00 UTC, the property-list epoch.
struct Date {
  static constexpr double kUnixOffset = 978307200.0;

  double sinceReferenceDate = 0;

  static Date fromUnixTime(double seconds) { return Date{seconds - kUnixOffset}; }
  static Date fromTimePoint(std::chrono::system_clock::time_point t);
  static Date now() { return fromTimePoint(std::chrono::system_clock::now()); }
  double unixTime() const { return sinceReferenceDate + kUnixOffset; }
  bool operator==(const Date&) const = default;
};

// An object reference inside a keyed archive.
struct Uid {
  std::uint64_t value = 0;
  bool operator==(const Uid&) const = default;
};

class PlistValue {
 public:
  using Array = std::vector<PlistValue>;
  using Dictionary = std::map<std::string, PlistValue>;
  enum class Type { Null, Boolean, Integer, Real, String, Data, Date, Uid, Array, Dictionary };

  PlistValue() = default;
  PlistValue(bool v) : m_value(v) {}
  PlistValue(int v) : m_value(static_cast<std::int64_t>(v)) {}
  PlistValue(long v) : m_value(static_cast<std::int64_t>(v)) {}
  PlistValue(long long v) : m_value(static_cast<std::int64_t>(v)) {}
  PlistValue(unsigned v) : m_value(static_cast<std::int64_t>(v)) {}
  PlistValue(unsigned long v) : m_value(static_cast<std::int64_t>(v)) {}
  PlistValue(double v) : m_value(v) {}
  PlistValue(const char* v) : m_value(std::string(v ? v : "")) {}
  PlistValue(std::string v) : m_value(std::move(v)) {}
  PlistValue(std::string_view v) : m_value(std::string(v)) {}
  PlistValue(platform::Data v) : m_value(std::make_shared<const platform::Data>(std::move(v))) {}
  PlistValue(SharedData v)
      : m_value(v ? std::move(v) : std::make_shared<const platform::Data>()) {}
  PlistValue(platform::Date v) : m_value(v) {}
  PlistValue(platform::Uid v) : m_value(v) {}
  PlistValue(Array v) : m_value(std::move(v)) {}
  PlistValue(Dictionary v) : m_value(std::move(v)) {}

  Type type() const { return static_cast<Type>(m_value.index()); }
  bool isNull() const { return type() == Type::Null; }

  // The value when it has that type, else null.
  const bool* asBool() const { return std::get_if<bool>(&m_value); }
  const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&m_value); }
  const double* asReal() const { return std::get_if<double>(&m_value); }
  const std::string* asString() const { return std::get_if<std::string>(&m_value); }
  const platform::Data* asData() const {
    const auto* data = std::get_if<SharedData>(&m_value);
    return data ? data->get() : nullptr;
  }
  // The same bytes, shared; null when the value holds no data.
  SharedData sharedData() const {
    const auto* data = std::get_if<SharedData>(&m_value);
    return data ? *data : nullptr;
  }
  const platform::Date* asDate() const { return std::get_if<platform::Date>(&m_value); }
  const platform::Uid* asUid() const { return std::get_if<platform::Uid>(&m_value); }
  const Array* asArray() const { return std::get_if<Array>(&m_value); }
  const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&m_value); }
  Array* asArray() { return std::get_if<Array>(&m_value); }
  Dictionary* asDictionary() { return std::get_if<Dictionary>(&m_value); }

  // Integer, real or boolean as a double.
  std::optional<double> asNumber() const;
  // Dictionary member, or null when absent or not a dictionary.
  const PlistValue* find(std::string_view key) const;

  bool operator==(const PlistValue& other) const;

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, SharedData, platform::Date,
               platform::Uid, Array, Dictionary>
      m_value;
};

// Bounds for reading untrusted property lists.
struct PlistLimits {
  std::size_t maxBytes = 64u << 20;
  std::size_t maxNodes = 1u << 20;  // values, counting each reference of a shared one
  int maxDepth = 128;
};

// Binary property list ("bplist00"), or empty with `error` set when the value
// holds a null, which has no property-list form.
std::string toBinaryPlist(const PlistValue& value, std::string* error = nullptr);

// Checks the structure first (bounds, references, cycles, depth, size), so
// damaged or hostile input is refused before it is decoded.
std::optional<PlistValue> fromBinaryPlist(std::string_view bytes, std::string* error = nullptr,
                                          const PlistLimits& limits = {});

// Human-readable XML form, for diagnostics.
std::string toXmlPlist(const PlistValue& value);

}  // namespace platform
