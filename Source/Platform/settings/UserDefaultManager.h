#pragma once
// The one place settings are read and written. Every key is stored in the
// user defaults under "<prefix>.<name>", the prefix being "com.apple." and
// the last component of the bundle identifier; nothing is stored under a
// bare name.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/foundation/PropertyList.h"
#include "Platform/foundation/UserDefaults.h"

// The settings of the system.
namespace settings {
inline constexpr std::string_view kUseICloudStorage = "UseICloudStorage";
inline constexpr std::string_view kSettingsCloudEnable = "settingsCloudEnable";
inline constexpr std::string_view kUbiquityToken = "UbiquityToken";
inline constexpr std::string_view kFirstTimeLaunch = "FirstTimeLaunch";
inline constexpr std::string_view kLastPlanOpenedURL = "lastPlanOpenedURL";
inline constexpr std::string_view kUserFurnishingMagnetBool = "userFurnishingMagnetBool";
inline constexpr std::string_view kUserWallMagnetBool = "userWallMagnetBool";
inline constexpr std::string_view kUserWallWidthValue = "userWallWidthValue";
inline constexpr std::string_view kUseMetricSystem = "useMetricSystem";
inline constexpr std::string_view kUserCotationsBool = "userCotationsBool";
inline constexpr std::string_view kUserRoomsNameBool = "userRoomsNameBool";
inline constexpr std::string_view kUserPadOnOffChoice = "userPadOnOffChoice";
inline constexpr std::string_view kUserPadTypeChoice = "userPadTypeChoice";
inline constexpr std::string_view kFurnishingTemplates = "FurnishingTemplates";
inline constexpr std::string_view kFurnishingTemplatesPreview = "FurnishingTemplatesPreview";
inline constexpr std::string_view kVaultHistory = "VaultHistory";
// How many undo steps a plan keeps (a whole number, at least 1).
inline constexpr std::string_view kUndoStepLimit = "undoStepLimit";

// How a setting is stored.
enum class Form {
  YesNo,          // the string "YES" or "NO"
  Boolean,        // a boolean
  DecimalString,  // a string written "%.2f"
  String,
  Data,
};

struct Key {
  std::string_view name;
  Form form;
  // Used when the value is missing (or, for strings, empty); empty when
  // nothing stands in (the reader then acts on "not set").
  std::string_view whenMissing;
};

// Every setting, in the order of the table of keys. "useMetricSystem" has no
// fixed default: it follows the locale (see UserDefaultManager::settingValue).
const std::vector<Key>& keyTable();
const Key* findKey(std::string_view name);
}  // namespace settings

class UserDefaultManager {
 public:
  // Created once (safe against concurrent first calls) over the standard user
  // defaults and the main bundle's identifier.
  static UserDefaultManager& sharedInstance();

  UserDefaultManager(platform::UserDefaults& defaults, std::string_view bundleIdentifier);

  // The key prefix, e.g. "com.apple.tessary".
  const std::string& bundleID() const { return m_bundleID; }
  // The key stored for a setting name: "<bundleID>.<name>".
  std::string storedKey(std::string_view key) const;

  std::optional<std::string> stringForKey(std::string_view key) const;
  std::optional<platform::PlistValue::Array> arrayForKey(std::string_view key) const;
  std::optional<platform::PlistValue::Dictionary> dictionaryForKey(std::string_view key) const;
  std::optional<platform::Data> dataForKey(std::string_view key) const;
  std::optional<std::vector<std::string>> stringArrayForKey(std::string_view key) const;
  std::int64_t integerForKey(std::string_view key) const;
  float floatForKey(std::string_view key) const;
  double doubleForKey(std::string_view key) const;
  bool boolForKey(std::string_view key) const;
  std::optional<std::string> URLForKey(std::string_view key) const;
  std::optional<platform::PlistValue> objectForKey(std::string_view key) const;

  void setInteger(std::int64_t value, std::string_view key);
  void setFloat(float value, std::string_view key);
  void setDouble(double value, std::string_view key);
  void setBool(bool value, std::string_view key);
  void setURL(std::string_view url, std::string_view key);
  void setObject(const platform::PlistValue& value, std::string_view key);
  void removeObjectForKey(std::string_view key);
  // platform::UserDefaults::setDeferred under the stored key.
  void setDeferred(std::string_view key, std::function<platform::PlistValue()> make);
  // Makes the deferred values and writes what is pending.
  bool synchronize();

  // Key-table helpers.
  // The stored string, or the table's value when it is missing or empty.
  std::string settingValue(std::string_view key) const;
  // settingValue(key) == "YES".
  bool isSettingOn(std::string_view key) const;
  // A "%.2f" setting as a number; its table value when missing, empty or
  // not a number. Never depends on the process locale.
  double decimalSetting(std::string_view key) const;
  // Stores `value` as a "%.2f" string.
  void setDecimalSetting(double value, std::string_view key);

 private:
  platform::UserDefaults& m_defaults;
  std::string m_bundleID;
};
