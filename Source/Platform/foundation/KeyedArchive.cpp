/*
 * Writes and reads keyed archives: binary property lists with "$archiver", "$version", "$top" and
 * a flat "$objects" array whose records point at each other by Uid index. Encoding runs through
 * KeyedEncoder views that share one State: the archiver's own view fills "$top", and each object
 * gets a short-lived view that fills its record, while strings, class records and objects met
 * twice are written once and reused by index. Decoding mirrors this: KeyedUnarchiver parses and
 * checks the plist, and each decode call resolves Uids on demand into ArchiveValues, remembered
 * per index, with cycle, depth and class allow-list checks. The first failure is kept and later
 * calls yield empty values. Other classes are built by factories registered by name in a
 * process-wide registry guarded by a mutex.
 */
#include "Platform/foundation/KeyedArchive.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace platform {
namespace {

// Loading requires exactly this version and this "$archiver" name, so anything else is refused as
// not a keyed archive or as unsupported.
constexpr std::int64_t kArchiveVersion = 100000;
constexpr const char* kArchiverName = "NSKeyedArchiver";

// Keys that start with "$" would clash with the archive's own; they are
// stored with one more "$".
std::string storedKey(std::string_view key) {
  std::string out;
  if (!key.empty() && key.front() == '$') out.push_back('$');
  out.append(key);
  return out;
}

std::vector<std::string> hierarchy(std::initializer_list<const char*> names) {
  return std::vector<std::string>(names.begin(), names.end());
}

// Maps a class name to the factory that builds it; registering a name again replaces the earlier
// factory.
struct Registry {
  std::mutex mutex;
  std::map<std::string, KeyedUnarchiver::Factory> factories;
};

// A function-local static, created once on first use, so registration can happen before any other
// global is ready.
Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

// ---- values -----------------------------------------------------------------

const ArchiveValue* ArchiveValue::Dictionary::find(std::string_view key) const {
  // Linear scan in entry order: the first string key equal to `key` wins, and non-string keys are
  // skipped.
  for (const auto& [k, v] : entries) {
    if (const auto* s = k.asString(); s && *s == key) return &v;
  }
  return nullptr;
}

// Same scan for integer keys; a key stored as a string of digits does not match.
const ArchiveValue* ArchiveValue::Dictionary::find(std::int64_t key) const {
  for (const auto& [k, v] : entries) {
    if (const auto* i = k.asInteger(); i && *i == key) return &v;
  }
  return nullptr;
}

// The caller's set is taken by value, so what it passed stays unchanged; the result is the union
// with kFoundationClasses.
std::set<std::string> withFoundationClasses(std::set<std::string> classes) {
  classes.insert(kFoundationClasses.begin(), kFoundationClasses.end());
  return classes;
}

// ---- encoding -----------------------------------------------------------------

struct KeyedEncoder::State {
  // Index 0 holds "$null", so Uid 0 means nil everywhere; encode also returns 0 for nil values and
  // once an error is set.
  PlistValue::Array objects{PlistValue("$null")};
  PlistValue::Dictionary top;
  // Class name to the index of its class record, written once per name; the first chain given for
  // a name is the one kept.
  std::map<std::string, std::uint64_t> classes;
  std::map<std::string, std::uint64_t> strings;
  // `done` maps an object's address to its record index so an object reached twice is written
  // once; `open` holds objects whose encodeWithCoder is still running, which is how a cycle is
  // seen.
  std::map<const ArchiveObject*, std::uint64_t> done;
  std::set<const ArchiveObject*> open;
  std::string error;

  std::uint64_t append(PlistValue value) {
    objects.push_back(std::move(value));
    return objects.size() - 1;
  }

  std::uint64_t classRecord(const std::string& name, const std::vector<std::string>& chain) {
    if (auto it = classes.find(name); it != classes.end()) return it->second;
    PlistValue::Array names;
    for (const auto& n : chain) names.emplace_back(n);
    const auto uid = append(PlistValue::Dictionary{{"$classname", name}, {"$classes", std::move(names)}});
    classes.emplace(name, uid);
    return uid;
  }

  // Objects shared in the graph are written once.
  std::uint64_t encodeObject(const ArchiveObject& object) {
    if (auto it = done.find(&object); it != done.end()) return it->second;
    if (open.count(&object)) {
      error = "reference cycle through " + object.archiveClassName();
      return 0;
    }
    const auto slot = append(PlistValue());
    open.insert(&object);
    PlistValue::Dictionary record;
    // A coder whose fields land in this object's record while sharing State, so nested objects
    // reuse the same tables.
    struct Fields : KeyedEncoder {
      Fields(State& s, PlistValue::Dictionary& f) : KeyedEncoder(s, f) {}
    } coder(*this, record);
    object.encodeWithCoder(coder);
    open.erase(&object);
    // Added after the fields; an object's own "$class" key was stored as "$$class" by storedKey,
    // so the two cannot collide.
    record["$class"] = Uid{classRecord(object.archiveClassName(), object.archiveClassHierarchy())};
    objects[slot] = std::move(record);
    done.emplace(&object, slot);
    return slot;
  }

  // Only strings are shared by content; booleans, numbers and data get a fresh slot on each call,
  // and objects are shared by address.
  std::uint64_t encode(const ArchiveValue& value) {
    if (!error.empty() || value.isNil()) return 0;
    if (const auto* s = value.asString()) {
      if (auto it = strings.find(*s); it != strings.end()) return it->second;
      const auto uid = append(*s);
      strings.emplace(*s, uid);
      return uid;
    }
    if (const auto* b = value.asBool()) return append(*b);
    if (const auto* i = value.asInteger()) return append(static_cast<long long>(*i));
    if (const auto* r = value.asReal()) return append(*r);
    if (auto d = value.sharedData()) return append(std::move(d));
    if (const auto* object = value.asObject()) return encodeObject(**object);
    // Containers take their slot first, so a parent precedes its children.
    const auto slot = append(PlistValue());
    PlistValue::Dictionary record;
    if (const auto* date = value.asDate()) {
      record["NS.time"] = date->sinceReferenceDate;
      record["$class"] = Uid{classRecord("NSDate", hierarchy({"NSDate", "NSObject"}))};
    } else if (const auto* array = value.asArray()) {
      PlistValue::Array refs;
      // Items are encoded in order; a nil item becomes Uid 0.
      for (const auto& item : array->items) refs.emplace_back(Uid{encode(item)});
      record["NS.objects"] = std::move(refs);
      record["$class"] = Uid{array->isMutable
                                 ? classRecord("NSMutableArray", hierarchy({"NSMutableArray", "NSArray", "NSObject"}))
                                 : classRecord("NSArray", hierarchy({"NSArray", "NSObject"}))};
    } else if (const auto* dict = value.asDictionary()) {
      PlistValue::Array keys, values;
      // Keys and values go into parallel arrays, same position for each pair; the decoder requires
      // the two counts to be equal.
      for (const auto& [k, v] : dict->entries) {
        keys.emplace_back(Uid{encode(k)});
        values.emplace_back(Uid{encode(v)});
      }
      record["NS.keys"] = std::move(keys);
      record["NS.objects"] = std::move(values);
      record["$class"] = Uid{dict->isMutable ? classRecord("NSMutableDictionary",
                                                           hierarchy({"NSMutableDictionary", "NSDictionary", "NSObject"}))
                                             : classRecord("NSDictionary", hierarchy({"NSDictionary", "NSObject"}))};
    }
    objects[slot] = std::move(record);
    return slot;
  }
};

// The Uid is stored even when encoding failed (it is then 0); the failure lives in State and makes
// finishEncoding return nothing.
void KeyedEncoder::encodeObject(const ArchiveValue& value, std::string_view key) {
  const auto uid = m_state->encode(value);
  (*m_fields)[storedKey(key)] = Uid{uid};
}

// Scalars and bytes are stored inline in the field dictionary rather than in "$objects"; 32-bit
// integers widen to long long and floats to double.
void KeyedEncoder::encodeBool(bool value, std::string_view key) { (*m_fields)[storedKey(key)] = value; }

void KeyedEncoder::encodeInt32(std::int32_t value, std::string_view key) {
  (*m_fields)[storedKey(key)] = static_cast<long long>(value);
}

void KeyedEncoder::encodeInt64(std::int64_t value, std::string_view key) {
  (*m_fields)[storedKey(key)] = static_cast<long long>(value);
}

void KeyedEncoder::encodeFloat(float value, std::string_view key) {
  (*m_fields)[storedKey(key)] = static_cast<double>(value);
}

void KeyedEncoder::encodeDouble(double value, std::string_view key) { (*m_fields)[storedKey(key)] = value; }

// Inline bytes are neither shared nor deduplicated, unlike data passed through encodeObject.
void KeyedEncoder::encodeBytes(std::string_view bytes, std::string_view key) {
  (*m_fields)[storedKey(key)] = Data{std::string(bytes)};
}

KeyedArchiver::KeyedArchiver() : KeyedArchiver(std::make_unique<State>()) {}

// The base is built over the State before m_owned takes the pointer; the State itself stays where
// it is on the heap, so the references stay valid.
KeyedArchiver::KeyedArchiver(std::unique_ptr<State> state)
    : KeyedEncoder(*state, state->top), m_owned(std::move(state)) {}

KeyedArchiver::~KeyedArchiver() = default;

const std::string& KeyedArchiver::error() const { return m_owned->error; }

// Returns empty after any encode error. The records are moved out, so this is meant to be called
// once, after the last encode; a plist writer failure becomes the archiver's error.
std::string KeyedArchiver::finishEncoding() {
  if (!m_owned->error.empty()) return {};
  // The archiver is done with its records: they move into the plist.
  PlistValue::Dictionary root{{"$archiver", kArchiverName},
                              {"$version", static_cast<long long>(kArchiveVersion)}};
  root.emplace("$top", std::move(m_owned->top));
  root.emplace("$objects", std::move(m_owned->objects));
  std::string why;
  std::string bytes = toBinaryPlist(PlistValue(std::move(root)), &why);
  if (bytes.empty()) m_owned->error = why;
  return bytes;
}

// The root value is stored under the key "root"; `error` is written only when no bytes came out
// and a pointer was given.
std::string KeyedArchiver::archivedData(const ArchiveValue& root, std::string* error) {
  KeyedArchiver archiver;
  archiver.encodeObject(root, "root");
  std::string bytes = archiver.finishEncoding();
  if (bytes.empty() && error) *error = archiver.error();
  return bytes;
}

// ---- decoding -----------------------------------------------------------------

struct KeyedDecoder::State {
  // `objects` and `top` point into `root` (or `top` at `empty` after a failed load), so `root`
  // must stay put once loaded. `done` remembers each resolved index so a shared reference yields
  // the same value; `open` flags indices being built.
  PlistValue root;
  const PlistValue::Array* objects = nullptr;
  const PlistValue::Dictionary* top = nullptr;
  PlistValue::Dictionary empty;
  std::set<std::string> allowed;
  ArchiveLimits limits;
  std::map<std::uint64_t, ArchiveValue> done;
  std::vector<bool> open;
  int depth = 0;
  std::string error;

  bool failed() const { return !error.empty(); }

  // Only the first failure is kept; later ones are dropped so the message names the original
  // cause.
  void fail(std::string why) {
    if (error.empty()) error = "cannot decode: " + std::move(why);
  }

  // The size check comes before parsing. The node cap follows the object cap: with maxObjects 1000
  // the parser allows 1000 * 8 + 64 = 8064 nodes.
  bool load(std::string_view bytes) {
    if (bytes.size() > limits.maxBytes) return fail("archive too large"), false;
    PlistLimits plistLimits;
    plistLimits.maxBytes = limits.maxBytes;
    plistLimits.maxNodes = limits.maxObjects * 8 + 64;
    plistLimits.maxDepth = 16;
    std::string why;
    auto parsed = fromBinaryPlist(bytes, &why, plistLimits);
    if (!parsed) return fail(why), false;
    root = std::move(*parsed);
    const auto* archiver = root.find("$archiver");
    const auto* version = root.find("$version");
    const auto* topValue = root.find("$top");
    const auto* objectsValue = root.find("$objects");
    if (!archiver || !archiver->asString() || *archiver->asString() != kArchiverName) {
      return fail("not a keyed archive"), false;
    }
    if (!version || !version->asInteger() || *version->asInteger() != kArchiveVersion) {
      return fail("unsupported archive version"), false;
    }
    if (!topValue || !topValue->asDictionary()) return fail("no $top"), false;
    if (!objectsValue || !objectsValue->asArray() || objectsValue->asArray()->empty()) {
      return fail("no $objects"), false;
    }
    const auto& first = objectsValue->asArray()->front();
    if (!first.asString() || *first.asString() != "$null") return fail("$objects does not start with $null"), false;
    // Counted after parsing; the node cap has already bounded the parse itself.
    if (objectsValue->asArray()->size() > limits.maxObjects) return fail("too many objects"), false;
    top = topValue->asDictionary();
    objects = objectsValue->asArray();
    open.assign(objects->size(), false);
    return true;
  }

  // "$classname" of the record at `ref`, checked against the allow-list.
  std::optional<std::string> className(const PlistValue& ref) {
    const auto* uid = ref.asUid();
    if (!uid || uid->value == 0 || uid->value >= objects->size()) return fail("bad class reference"), std::nullopt;
    const auto& record = (*objects)[uid->value];
    const auto* name = record.find("$classname");
    const auto* chain = record.find("$classes");
    if (!name || !name->asString() || !chain || !chain->asArray()) return fail("bad class record"), std::nullopt;
    for (const auto& n : *chain->asArray()) {
      if (!n.asString()) return fail("bad class record"), std::nullopt;
    }
    if (!allowed.count(*name->asString())) return fail("class not allowed: " + *name->asString()), std::nullopt;
    return *name->asString();
  }

  // Range is checked before the nil index 0, and remembered values before the cycle check. If two
  // fields both refer to 5, the second gets the stored value; 5 to 7 to 5 meets open[5] and fails.
  // Remembered hits do not count toward depth, and failed builds are not remembered.
  ArchiveValue resolve(const PlistValue& ref) {
    if (failed()) return {};
    const auto* uid = ref.asUid();
    if (!uid) return fail("expected an object reference"), ArchiveValue();
    if (uid->value >= objects->size()) return fail("object reference out of range"), ArchiveValue();
    const auto index = uid->value;
    if (index == 0) return {};
    if (auto it = done.find(index); it != done.end()) return it->second;
    if (open[index]) return fail("reference cycle"), ArchiveValue();
    if (depth >= limits.maxDepth) return fail("nested too deeply"), ArchiveValue();
    open[index] = true;
    ++depth;
    ArchiveValue value = build((*objects)[index]);
    --depth;
    open[index] = false;
    if (failed()) return {};
    done.emplace(index, value);
    return value;
  }

  // A missing list or a non-array is a failure; nil entries (Uid 0) come back as empty values, and
  // the first failure ends the loop.
  std::optional<std::vector<ArchiveValue>> resolveAll(const PlistValue* refs) {
    if (!refs || !refs->asArray()) return fail("missing object list"), std::nullopt;
    std::vector<ArchiveValue> out;
    out.reserve(refs->asArray()->size());
    for (const auto& ref : *refs->asArray()) {
      out.push_back(resolve(ref));
      if (failed()) return std::nullopt;
    }
    return out;
  }

  ArchiveValue build(const PlistValue& entry);
};

// Plain plist scalars stand for themselves; a dictionary is an object record with a "$class".
// Uids, arrays and other entry types are refused.
ArchiveValue KeyedDecoder::State::build(const PlistValue& entry) {
  using T = PlistValue::Type;
  switch (entry.type()) {
    case T::String:
      return *entry.asString();
    case T::Boolean:
      return *entry.asBool();
    case T::Integer:
      return static_cast<long long>(*entry.asInteger());
    case T::Real:
      return *entry.asReal();
    case T::Data:
      return entry.sharedData();
    case T::Dictionary:
      break;
    default:
      fail("unexpected object entry");
      return {};
  }
  const auto* classRef = entry.find("$class");
  if (!classRef) return fail("object without a class"), ArchiveValue();
  const auto name = className(*classRef);
  if (!name) return {};
  // Built-in classes are handled before the registry, so a factory registered under one of these
  // names is never used here; they still have to pass the allow-list.
  if (*name == "NSArray" || *name == "NSMutableArray") {
    auto items = resolveAll(entry.find("NS.objects"));
    if (!items) return {};
    return ArchiveValue::Array{std::move(*items), *name == "NSMutableArray"};
  }
  if (*name == "NSDictionary" || *name == "NSMutableDictionary") {
    auto keys = resolveAll(entry.find("NS.keys"));
    if (!keys) return {};
    auto values = resolveAll(entry.find("NS.objects"));
    if (!values) return {};
    // Both lists are fully resolved before their counts are compared.
    if (keys->size() != values->size()) return fail("dictionary keys and values differ in number"), ArchiveValue();
    ArchiveValue::Dictionary dict;
    dict.isMutable = *name == "NSMutableDictionary";
    for (std::size_t i = 0; i < keys->size(); ++i) dict.entries.emplace_back((*keys)[i], (*values)[i]);
    return dict;
  }
  if (*name == "NSDate") {
    const auto* time = entry.find("NS.time");
    const auto seconds = time ? time->asNumber() : std::nullopt;
    if (!seconds) return fail("date without a time"), ArchiveValue();
    return Date{*seconds};
  }
  if (*name == "NSString" || *name == "NSMutableString") {
    const auto* text = entry.find("NS.string");
    if (!text || !text->asString()) return fail("string without text"), ArchiveValue();
    return *text->asString();
  }
  if (*name == "NSData" || *name == "NSMutableData") {
    const auto* bytes = entry.find("NS.data");
    if (!bytes || !bytes->asData()) return fail("data without bytes"), ArchiveValue();
    return bytes->sharedData();
  }
  // The factory is copied under the lock and called after it is released, because a factory
  // decoding nested objects comes back through build and would take the lock again.
  KeyedUnarchiver::Factory factory;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.factories.find(*name); it != r.factories.end()) factory = it->second;
  }
  if (!factory) return fail("no decoder for class " + *name), ArchiveValue();
  struct Fields : KeyedDecoder {
    Fields(State& s, const PlistValue::Dictionary& f) : KeyedDecoder(s, f) {}
  } coder(*this, *entry.asDictionary());
  auto object = factory(coder);
  // A failure recorded while the factory ran outranks its result; a null result with no failure is
  // reported as refused.
  if (failed()) return {};
  if (!object) return fail("object of class " + *name + " refused"), ArchiveValue();
  return ArchiveValue::ObjectPtr(std::move(object));
}

// Once decoding has failed every field reads as absent, so each later decode call returns its
// default.
const PlistValue* KeyedDecoder::field(std::string_view key) const {
  if (m_state->failed()) return nullptr;
  auto it = m_fields->find(storedKey(key));
  return it == m_fields->end() ? nullptr : &it->second;
}

bool KeyedDecoder::containsValue(std::string_view key) const { return field(key) != nullptr; }

ArchiveValue KeyedDecoder::decodeObject(std::string_view key) {
  const auto* value = field(key);
  if (!value) return {};
  return m_state->resolve(*value);
}

// A missing key is not an error (callers fall back to 0 or false); a present value that is not a
// number is.
std::optional<double> KeyedDecoder::number(std::string_view key, const char* what) {
  const auto* value = field(key);
  if (!value) return std::nullopt;
  auto n = value->asNumber();
  if (!n) m_state->fail(std::string("not ") + what + " under " + std::string(key));
  return n;
}

bool KeyedDecoder::decodeBool(std::string_view key) {
  auto n = number(key, "a boolean");
  return n && *n != 0;
}

// Integers are returned exactly; other numbers must lie within about 9.2e18 either way, inside the
// int64 range, so the cast is defined, and fractions truncate toward zero: 2.9 gives 2.
std::int64_t KeyedDecoder::decodeInt64(std::string_view key) {
  const auto* value = field(key);
  if (value && value->asInteger()) return *value->asInteger();
  auto n = number(key, "an integer");
  if (!n) return 0;
  if (!std::isfinite(*n) || *n < -9.2e18 || *n > 9.2e18) {
    m_state->fail("integer out of range under " + std::string(key));
    return 0;
  }
  return static_cast<std::int64_t>(*n);
}

// Only integer entries count: a real or a missing key gives nullopt, and this never records a
// failure.
std::optional<std::int64_t> KeyedDecoder::decodeInt64IfPresent(std::string_view key) const {
  const auto* value = field(key);
  if (!value || !value->asInteger()) return std::nullopt;
  return *value->asInteger();
}

// Missing gives 0 without failure; 3000000000 fails as out of the 32-bit range.
std::int32_t KeyedDecoder::decodeInt32(std::string_view key) {
  const std::int64_t v = decodeInt64(key);
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    m_state->fail("32-bit integer out of range under " + std::string(key));
    return 0;
  }
  return static_cast<std::int32_t>(v);
}

float KeyedDecoder::decodeFloat(std::string_view key) {
  auto n = number(key, "a number");
  return n ? static_cast<float>(*n) : 0.0f;
}

double KeyedDecoder::decodeDouble(std::string_view key) {
  auto n = number(key, "a number");
  return n ? *n : 0.0;
}

std::optional<std::string> KeyedDecoder::decodeBytes(std::string_view key) {
  SharedData data = decodeData(key);
  if (!data) return std::nullopt;
  return data->bytes;
}

// Inline bytes (from encodeBytes) come first; otherwise the value is resolved as a reference and
// may be data or a string taken as bytes. Nil yields nullptr without failure.
SharedData KeyedDecoder::decodeData(std::string_view key) {
  const auto* value = field(key);
  if (!value) return nullptr;
  if (auto d = value->sharedData()) return d;
  ArchiveValue object = m_state->resolve(*value);
  if (auto d = object.sharedData()) return d;
  if (const auto* s = object.asString()) return std::make_shared<const Data>(Data{*s});
  if (!object.isNil()) m_state->fail("not data under " + std::string(key));
  return nullptr;
}

void KeyedDecoder::failWithError(std::string message) { m_state->fail(std::move(message)); }

bool KeyedDecoder::failed() const { return m_state->failed(); }

const std::string& KeyedDecoder::error() const { return m_state->error; }

// The lambda runs before the base is built. On a failed load `top` points at the empty dictionary
// and the error is already set, so every field lookup finds nothing.
KeyedUnarchiver::KeyedUnarchiver(std::string_view bytes, std::set<std::string> allowedClasses,
                                 const ArchiveLimits& limits)
    : KeyedUnarchiver([&] {
        auto state = std::make_unique<State>();
        state->allowed = std::move(allowedClasses);
        state->limits = limits;
        if (!state->load(bytes)) state->top = &state->empty;
        return state;
      }()) {}

KeyedUnarchiver::KeyedUnarchiver(std::unique_ptr<State> state)
    : KeyedDecoder(*state, *state->top), m_owned(std::move(state)) {}

KeyedUnarchiver::~KeyedUnarchiver() = default;

// Failure is checked after finishDecoding, so anything recorded there also makes this return
// nullopt and fill `error`.
std::optional<ArchiveValue> KeyedUnarchiver::unarchivedObject(std::string_view bytes,
                                                              std::set<std::string> allowedClasses,
                                                              std::string_view key, std::string* error,
                                                              const ArchiveLimits& limits) {
  KeyedUnarchiver unarchiver(bytes, std::move(allowedClasses), limits);
  ArchiveValue value = unarchiver.decodeObject(key);
  unarchiver.finishDecoding();
  if (unarchiver.failed()) {
    if (error) *error = unarchiver.error();
    return std::nullopt;
  }
  return value;
}

void KeyedUnarchiver::registerClass(const std::string& className, Factory factory) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.factories[className] = std::move(factory);
}

}  // namespace platform
