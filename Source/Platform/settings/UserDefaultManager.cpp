/*
 * Holds the table of known settings and their fallback values, and implements UserDefaultManager,
 * which forwards every read and write to platform::UserDefaults under a prefixed key. The
 * constructor builds the prefix once, and storedKey joins it to each name, so every accessor
 * passes through storedKey. settingValue, isSettingOn and decimalSetting add fallbacks on top: a
 * stored non-empty string first, then the locale for useMetricSystem, then the table's whenMissing
 * value.
 */
#include "Platform/settings/UserDefaultManager.h"

#include <cstdio>

#include "Platform/foundation/Bundle.h"
#include "Platform/foundation/Localization.h"
#include "Platform/foundation/NumberText.h"

namespace settings {

const std::vector<Key>& keyTable() {
  // Built on the first call and kept for the life of the process. An empty whenMissing means the
  // reader acts on "not set".
  static const std::vector<Key> table = {
      {kUseICloudStorage, Form::YesNo, ""},
      {kSettingsCloudEnable, Form::Boolean, "NO"},
      {kUbiquityToken, Form::Data, ""},
      {kFirstTimeLaunch, Form::Boolean, "NO"},
      {kLastPlanOpenedURL, Form::String, ""},
      {kUserFurnishingMagnetBool, Form::YesNo, "YES"},
      {kUserWallMagnetBool, Form::YesNo, "YES"},
      {kUserWallWidthValue, Form::DecimalString, "0.25"},
      {kUseMetricSystem, Form::YesNo, ""},
      {kUserCotationsBool, Form::YesNo, "YES"},
      {kUserRoomsNameBool, Form::YesNo, "YES"},
      {kUserPadOnOffChoice, Form::YesNo, "YES"},
      {kUserPadTypeChoice, Form::YesNo, "NO"},
      {kFurnishingTemplates, Form::Data, ""},
      {kFurnishingTemplatesPreview, Form::Data, ""},
      {kVaultHistory, Form::String, ""},
      {kUndoStepLimit, Form::String, "100"},
  };
  return table;
}

const Key* findKey(std::string_view name) {
  // A linear search by exact name. An unknown name gives nullptr, which the callers below treat as
  // having no fallback.
  for (const auto& key : keyTable()) {
    if (key.name == name) return &key;
  }
  return nullptr;
}

}  // namespace settings

namespace {

// Text after the last "."; an identifier without one is taken whole.
std::string lastComponent(std::string_view identifier) {
  // For example, "a.b.tessary" gives "tessary", and "tessary" stays "tessary".
  const auto dot = identifier.rfind('.');
  return std::string(dot == std::string_view::npos ? identifier : identifier.substr(dot + 1));
}

}  // namespace

UserDefaultManager& UserDefaultManager::sharedInstance() {
  // A function-local static, so it is made once even when first calls are concurrent.
  static UserDefaultManager manager(platform::UserDefaults::standard(), platform::Bundle::main().identifier());
  return manager;
}

UserDefaultManager::UserDefaultManager(platform::UserDefaults& defaults, std::string_view bundleIdentifier)
    : m_defaults(defaults), m_bundleID("com.apple." + lastComponent(bundleIdentifier)) {
  std::fprintf(stderr, "BUNDLE : %s\n", m_bundleID.c_str());
}

std::string UserDefaultManager::storedKey(std::string_view key) const {
  // With the prefix "com.apple.tessary", storedKey("undoStepLimit") is
  // "com.apple.tessary.undoStepLimit".
  std::string out = m_bundleID;
  out += '.';
  out += key;
  return out;
}

std::optional<std::string> UserDefaultManager::stringForKey(std::string_view key) const {
  // Each accessor here only renames the key and forwards it; what a missing value returns is
  // decided by platform::UserDefaults.
  return m_defaults.stringForKey(storedKey(key));
}
std::optional<platform::PlistValue::Array> UserDefaultManager::arrayForKey(std::string_view key) const {
  return m_defaults.arrayForKey(storedKey(key));
}
std::optional<platform::PlistValue::Dictionary> UserDefaultManager::dictionaryForKey(std::string_view key) const {
  return m_defaults.dictionaryForKey(storedKey(key));
}
std::optional<platform::Data> UserDefaultManager::dataForKey(std::string_view key) const {
  return m_defaults.dataForKey(storedKey(key));
}
std::optional<std::vector<std::string>> UserDefaultManager::stringArrayForKey(std::string_view key) const {
  return m_defaults.stringArrayForKey(storedKey(key));
}
std::int64_t UserDefaultManager::integerForKey(std::string_view key) const {
  return m_defaults.integerForKey(storedKey(key));
}
float UserDefaultManager::floatForKey(std::string_view key) const { return m_defaults.floatForKey(storedKey(key)); }
double UserDefaultManager::doubleForKey(std::string_view key) const {
  return m_defaults.doubleForKey(storedKey(key));
}
bool UserDefaultManager::boolForKey(std::string_view key) const { return m_defaults.boolForKey(storedKey(key)); }
std::optional<std::string> UserDefaultManager::URLForKey(std::string_view key) const {
  return m_defaults.URLForKey(storedKey(key));
}
std::optional<platform::PlistValue> UserDefaultManager::objectForKey(std::string_view key) const {
  return m_defaults.objectForKey(storedKey(key));
}

void UserDefaultManager::setInteger(std::int64_t value, std::string_view key) {
  m_defaults.setInteger(value, storedKey(key));
}
void UserDefaultManager::setFloat(float value, std::string_view key) { m_defaults.setFloat(value, storedKey(key)); }
void UserDefaultManager::setDouble(double value, std::string_view key) {
  m_defaults.setDouble(value, storedKey(key));
}
void UserDefaultManager::setBool(bool value, std::string_view key) { m_defaults.setBool(value, storedKey(key)); }
void UserDefaultManager::setURL(std::string_view url, std::string_view key) {
  m_defaults.setURL(url, storedKey(key));
}
void UserDefaultManager::setObject(const platform::PlistValue& value, std::string_view key) {
  m_defaults.setObject(value, storedKey(key));
}
void UserDefaultManager::removeObjectForKey(std::string_view key) { m_defaults.removeObjectForKey(storedKey(key)); }
void UserDefaultManager::setDeferred(std::string_view key, std::function<platform::PlistValue()> make) {
  // The maker is handed on unchanged, and synchronize is what runs it.
  m_defaults.setDeferred(storedKey(key), std::move(make));
}
bool UserDefaultManager::synchronize() { return m_defaults.synchronize(); }

std::string UserDefaultManager::settingValue(std::string_view key) const {
  // An empty stored string counts as missing, so it falls through to the fallbacks.
  if (auto stored = stringForKey(key); stored && !stored->empty()) return *stored;
  // useMetricSystem has no table value; it follows the locale unless a non-empty value is stored.
  if (key == settings::kUseMetricSystem) return platform::localeUsesMetricSystem() ? "YES" : "NO";
  const auto* entry = settings::findKey(key);
  // If userWallWidthValue was never stored, the result is "0.25"; a name that is not in the table
  // gives "".
  return entry ? std::string(entry->whenMissing) : std::string();
}

// Anything but exactly "YES" counts as off, including "yes" and an empty value.
bool UserDefaultManager::isSettingOn(std::string_view key) const { return settingValue(key) == "YES"; }

double UserDefaultManager::decimalSetting(std::string_view key) const {
  // A stored "abc" fails to parse and falls back to the table, so userWallWidthValue then reads
  // 0.25. A key with no parsable table value gives 0.0.
  if (auto value = platform::parseDouble(settingValue(key))) return *value;
  const auto* entry = settings::findKey(key);
  return entry ? platform::parseDouble(entry->whenMissing).value_or(0.0) : 0.0;
}

void UserDefaultManager::setDecimalSetting(double value, std::string_view key) {
  // Stored with two decimals, as the header's "%.2f" says, so 0.3 is stored as "0.30".
  setObject(platform::formatFixed(value, 2), key);
}
