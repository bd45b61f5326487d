#pragma once
// The user's settings: a dictionary of property-list values kept as a binary
// property list. Every change is written through at once (a deferred value
// once it is made), atomically, so a crash leaves the previous file or the
// new one, never a torn one.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/foundation/PropertyList.h"

namespace platform {

class UserDefaults {
 public:
  // The application's settings, in paths::settingsDirectory() under
  // "<bundle identifier>.plist".
  static UserDefaults& standard();

  // Settings kept in `file`, loaded now when it exists.
  explicit UserDefaults(std::filesystem::path file);

  // Points the store at another file and loads it: a fresh start of the
  // store on that file (tests use it for a temp folder or a restart).
  void setFile(std::filesystem::path file);
  std::filesystem::path file() const;

  std::optional<PlistValue> objectForKey(std::string_view key) const;
  // A null value removes the key.
  void setObject(const PlistValue& value, std::string_view key);
  void removeObjectForKey(std::string_view key);
  // A value made only when it is needed: when the key is read, on
  // synchronize(), for dictionaryRepresentation() or before the store moves
  // to another file; until then the key keeps what it held. For a value
  // that is costly to make and changes at a burst of calls, made once after
  // the burst. `make` runs on the thread that needs the value, with the
  // store locked: it must not call the store. A value already deferred for
  // the key is made first; setObject or removeObjectForKey drops it.
  void setDeferred(std::string_view key, std::function<PlistValue()> make);

  // Typed reads with the platform's conversions: a number reads as a
  // string, a string such as "12", "0.38" or "YES" reads as a number or
  // boolean; missing or unconvertible values give nullopt, 0 or false.
  std::optional<std::string> stringForKey(std::string_view key) const;
  std::optional<PlistValue::Array> arrayForKey(std::string_view key) const;
  std::optional<PlistValue::Dictionary> dictionaryForKey(std::string_view key) const;
  std::optional<Data> dataForKey(std::string_view key) const;
  std::optional<std::vector<std::string>> stringArrayForKey(std::string_view key) const;
  std::int64_t integerForKey(std::string_view key) const;
  float floatForKey(std::string_view key) const;
  double doubleForKey(std::string_view key) const;
  bool boolForKey(std::string_view key) const;
  // URLs are kept as their absolute string; a stored path reads as a file URL.
  std::optional<std::string> URLForKey(std::string_view key) const;

  void setInteger(std::int64_t value, std::string_view key);
  void setFloat(float value, std::string_view key);
  void setDouble(double value, std::string_view key);
  void setBool(bool value, std::string_view key);
  void setURL(std::string_view url, std::string_view key);

  // Writes pending changes (deferred values, and those a failed write left
  // behind). True when the file holds every change.
  bool synchronize();

  PlistValue::Dictionary dictionaryRepresentation() const;

 private:
  void loadLocked();
  void setAsideLocked(const std::string& why);
  bool persistLocked();
  // Makes the deferred values; true when there were any.
  bool makeDeferredLocked();

  mutable std::mutex m_mutex;
  std::filesystem::path m_file;
  PlistValue::Dictionary m_values;
  std::map<std::string, std::function<PlistValue()>, std::less<>> m_deferred;
  bool m_dirty = false;
  bool m_heldBack = false;  // an unreadable file could not be moved aside
};

}  // namespace platform
