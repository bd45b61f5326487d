/*
 * Keeps the settings in the in-memory dictionary m_values, guarded by one mutex, loaded from a
 * binary property list and rewritten whole by persistLocked through files::writeFileAtomically
 * after each change. A file that cannot be read or parsed is renamed aside by setAsideLocked. If
 * even that fails, m_heldBack stops every write. Deferred values wait in m_deferred as functions
 * and are made by makeDeferredLocked, under the lock, on a read of a deferred key, on synchronize,
 * for dictionaryRepresentation or before setFile switches files. m_dirty marks changes not yet on
 * disk, so synchronize can retry a failed write.
 */
#include "Platform/foundation/UserDefaults.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Platform/foundation/Bundle.h"
#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/NumberText.h"
#include "Platform/foundation/Paths.h"
#include "Platform/services/CrashLogger.h"

namespace platform {
namespace {

// Upper limit on the bytes loadLocked reads: 64 << 20, or 67,108,864.
constexpr std::size_t kMaxSettingsBytes = 64u << 20;

// Null has no property-list form, at any depth.
bool storable(const PlistValue& value) {
  // Recurses into arrays and dictionaries, so an array such as [1, null] is refused as a whole.
  if (value.isNull()) return false;
  if (const auto* array = value.asArray()) {
    for (const auto& item : *array) {
      if (!storable(item)) return false;
    }
  }
  if (const auto* dict = value.asDictionary()) {
    for (const auto& [key, item] : *dict) {
      if (!storable(item)) return false;
    }
  }
  return true;
}

}  // namespace

UserDefaults& UserDefaults::standard() {
  // A function-local static, so it is built and its file loaded on the first call.
  static UserDefaults defaults(paths::settingsDirectory() / (Bundle::main().identifier() + ".plist"));
  return defaults;
}

UserDefaults::UserDefaults(std::filesystem::path file) : m_file(std::move(file)) {
  std::lock_guard lock(m_mutex);
  loadLocked();
}

void UserDefaults::setFile(std::filesystem::path file) {
  std::lock_guard lock(m_mutex);
  // What was deferred belongs to the file in use until now.
  if (makeDeferredLocked()) persistLocked();
  m_file = std::move(file);
  // The new file starts from nothing. Unsaved changes to the old file are not carried over.
  m_values.clear();
  m_dirty = false;
  loadLocked();
}

std::filesystem::path UserDefaults::file() const {
  std::lock_guard lock(m_mutex);
  return m_file;
}

void UserDefaults::loadLocked() {
  // Reset so that a new file, which may be readable, can be written again.
  m_heldBack = false;
  if (!m_file.parent_path().empty()) files::removeStaleTemporaries(m_file.parent_path());
  std::error_code ec;
  auto bytes = files::readFile(m_file, ec, kMaxSettingsBytes);
  // A missing file is a normal first start: the values stay empty and nothing is set aside.
  if (!bytes && ec.value() == ENOENT) return;
  std::string error;
  if (bytes) {
    auto value = fromBinaryPlist(*bytes, &error);
    if (value && value->asDictionary()) {
      m_values = std::move(*value->asDictionary());
      return;
    }
    // Parsed, but the top level is not a dictionary.
    if (value) error = "not a dictionary";
  } else {
    error = ec.message();
  }
  setAsideLocked(error);
}

// Whatever is in the way, unreadable or unparsable, is kept for inspection
// under a name of its own before anything is written; when it can't be moved
// it is never written over.
void UserDefaults::setAsideLocked(const std::string& why) {
  auto aside = m_file;
  aside += ".unreadable";
  std::error_code ec;
  bool moved = files::moveItem(m_file, aside, ec);
  // Retries up to 16 times with a unique suffix only while the name is taken, as when an older
  // ".unreadable" file remains. Any other error stops at once.
  for (int attempt = 0; !moved && ec.value() == EEXIST && attempt < 16; ++attempt) {
    aside = m_file;
    aside += ".unreadable-" + files::uniqueSuffix();
    moved = files::moveItem(m_file, aside, ec);
  }
  if (moved) {
    CrashLogger::instance().log("[WARNING] settings %s are unreadable (%s); set aside as %s",
                                m_file.c_str(), why.c_str(), aside.c_str());
  } else {
    m_heldBack = true;
    CrashLogger::instance().log(
        "[WARNING] settings %s are unreadable (%s) and can't be set aside (%s); changes stay unsaved",
        m_file.c_str(), why.c_str(), ec.message().c_str());
  }
}

bool UserDefaults::persistLocked() {
  // m_dirty stays set, so synchronize keeps returning false.
  if (m_heldBack) return false;
  std::string error;
  const std::string bytes = toBinaryPlist(PlistValue(m_values), &error);
  std::error_code ec;
  // Empty output is treated as an encoding failure.
  if (bytes.empty()) {
    CrashLogger::instance().log("[WARNING] cannot encode settings: %s", error.c_str());
    return false;
  }
  const auto folder = m_file.parent_path();
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      CrashLogger::instance().log("[WARNING] cannot create %s: %s", folder.c_str(),
                                  ec.message().c_str());
      return false;
    }
  }
  // Mode 0600 gives read and write access to the owner only.
  if (!files::writeFileAtomically(m_file, bytes, ec, 0600)) {
    CrashLogger::instance().log("[WARNING] cannot write settings %s: %s", m_file.c_str(),
                                ec.message().c_str());
    return false;
  }
  // Cleared only after a successful write, so a failed write stays pending for synchronize.
  m_dirty = false;
  return true;
}

bool UserDefaults::makeDeferredLocked() {
  if (m_deferred.empty()) return false;
  // Taken out first: a value made may be deferred again at once.
  auto deferred = std::move(m_deferred);
  m_deferred.clear();
  for (auto& [key, make] : deferred) {
    // Runs under the lock, so a maker that calls the store would deadlock on the non-recursive
    // mutex. A result that is not storable, such as null, erases the key.
    const PlistValue value = make();
    if (storable(value))
      m_values.insert_or_assign(key, value);
    else
      m_values.erase(key);
  }
  m_dirty = true;
  return true;
}

bool UserDefaults::synchronize() {
  std::lock_guard lock(m_mutex);
  makeDeferredLocked();
  // True when nothing was pending, or when the write succeeded.
  return !m_dirty || persistLocked();
}

void UserDefaults::setDeferred(std::string_view key, std::function<PlistValue()> make) {
  std::lock_guard lock(m_mutex);
  if (const auto it = m_deferred.find(key); it != m_deferred.end()) {
    // The one who deferred it first gets to make its value.
    const PlistValue value = it->second();
    // A result that is not storable leaves the key's current value alone. Nothing is written until
    // a later persist.
    if (storable(value)) m_values.insert_or_assign(std::string(key), value);
    m_dirty = true;
    it->second = std::move(make);
    return;
  }
  // Until it is made, the key keeps whatever it holds now.
  m_deferred.emplace(std::string(key), std::move(make));
}

std::optional<PlistValue> UserDefaults::objectForKey(std::string_view key) const {
  std::lock_guard lock(m_mutex);
  // Lookup by string_view works through the std::less<> comparator. Any deferred key makes every
  // deferred value and writes them, hence the const_cast in this const method.
  if (m_deferred.count(key)) {
    // Read: made and written now.
    auto& self = const_cast<UserDefaults&>(*this);
    self.makeDeferredLocked();
    self.persistLocked();
  }
  auto it = m_values.find(std::string(key));
  if (it == m_values.end()) return std::nullopt;
  return it->second;
}

void UserDefaults::setObject(const PlistValue& value, std::string_view key) {
  if (value.isNull()) {
    removeObjectForKey(key);
    return;
  }
  // A nested null stops the call before anything changes, including a pending deferred maker for
  // the key.
  if (!storable(value)) {
    std::fprintf(stderr, "[WARNING] setting %.*s not stored: it holds a null\n", static_cast<int>(key.size()),
                 key.data());
    return;
  }
  std::lock_guard lock(m_mutex);
  // An explicit value cancels the pending maker, which would otherwise overwrite it later.
  if (const auto it = m_deferred.find(key); it != m_deferred.end()) m_deferred.erase(it);
  m_values.insert_or_assign(std::string(key), value);
  m_dirty = true;
  // The result is ignored: on failure m_dirty stays set, and synchronize retries.
  persistLocked();
}

void UserDefaults::removeObjectForKey(std::string_view key) {
  std::lock_guard lock(m_mutex);
  const bool deferred = m_deferred.erase(std::string(key)) != 0;
  // With nothing stored and nothing deferred there is nothing to write.
  if (m_values.erase(std::string(key)) == 0 && !deferred) return;
  m_dirty = true;
  persistLocked();
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
  auto value = objectForKey(key);
  if (!value) return std::nullopt;
  if (auto* s = value->asString()) return *s;
  // For example, the integer 12 reads as "12", a real number uses formatShortest, and true reads
  // as "1".
  if (auto* i = value->asInteger()) return std::to_string(*i);
  if (auto* r = value->asReal()) return formatShortest(*r);
  if (auto* b = value->asBool()) return std::string(*b ? "1" : "0");
  return std::nullopt;
}

std::optional<PlistValue::Array> UserDefaults::arrayForKey(std::string_view key) const {
  auto value = objectForKey(key);
  if (!value || !value->asArray()) return std::nullopt;
  return *value->asArray();
}

std::optional<PlistValue::Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
  auto value = objectForKey(key);
  if (!value || !value->asDictionary()) return std::nullopt;
  return *value->asDictionary();
}

std::optional<Data> UserDefaults::dataForKey(std::string_view key) const {
  auto value = objectForKey(key);
  if (!value || !value->asData()) return std::nullopt;
  return *value->asData();
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(std::string_view key) const {
  auto array = arrayForKey(key);
  if (!array) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : *array) {
    // A single non-string element makes the whole result empty; it is not skipped.
    if (!item.asString()) return std::nullopt;
    out.push_back(*item.asString());
  }
  return out;
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
  auto value = objectForKey(key);
  if (!value) return 0;
  if (auto* i = value->asInteger()) return *i;
  if (auto* s = value->asString()) return integerValue(*s);
  if (auto n = value->asNumber()) {
    // NaN and infinities give 0.
    if (!std::isfinite(*n)) return 0;
    // Out-of-range values are clamped, because converting them to int64 is undefined. For example,
    // 1e19 gives INT64_MAX and 3.9 truncates to 3.
    if (*n >= 9.2e18) return INT64_MAX;
    if (*n <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(*n);
  }
  return 0;
}

double UserDefaults::doubleForKey(std::string_view key) const {
  auto value = objectForKey(key);
  if (!value) return 0;
  if (auto* s = value->asString()) return doubleValue(*s);
  // Values that are neither strings nor numbers give 0.
  return value->asNumber().value_or(0.0);
}

float UserDefaults::floatForKey(std::string_view key) const { return static_cast<float>(doubleForKey(key)); }

bool UserDefaults::boolForKey(std::string_view key) const {
  auto value = objectForKey(key);
  if (!value) return false;
  if (auto* s = value->asString()) return boolValue(*s);
  auto n = value->asNumber();
  // Zero and non-numbers give false.
  return n && *n != 0;
}

std::optional<std::string> UserDefaults::URLForKey(std::string_view key) const {
  auto value = objectForKey(key);
  if (!value || !value->asString() || value->asString()->empty()) return std::nullopt;
  std::string text = *value->asString();
  if (text.front() == '~') {
    const char* home = std::getenv("HOME");
    text = std::string(home ? home : "") + text.substr(1);
  }
  // Any other string is returned as stored.
  if (text.front() == '/') return "file://" + text;
  return text;
}

void UserDefaults::setInteger(std::int64_t value, std::string_view key) {
  // The cast to long long picks PlistValue's integer constructor.
  setObject(PlistValue(static_cast<long long>(value)), key);
}

void UserDefaults::setFloat(float value, std::string_view key) {
  setObject(PlistValue(static_cast<double>(value)), key);
}

void UserDefaults::setDouble(double value, std::string_view key) { setObject(PlistValue(value), key); }

void UserDefaults::setBool(bool value, std::string_view key) { setObject(PlistValue(value), key); }

void UserDefaults::setURL(std::string_view url, std::string_view key) {
  // An empty URL removes the key rather than storing "".
  if (url.empty()) {
    removeObjectForKey(key);
    return;
  }
  setObject(PlistValue(url), key);
}

PlistValue::Dictionary UserDefaults::dictionaryRepresentation() const {
  std::lock_guard lock(m_mutex);
  auto& self = const_cast<UserDefaults&>(*this);
  // Deferred values are made and written first, so the copy includes them.
  if (self.makeDeferredLocked()) self.persistLocked();
  return m_values;
}

}  // namespace platform
