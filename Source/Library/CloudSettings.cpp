/*
 * Decides whether documents live in the cloud or on this device from the stored storage choice. It
 * asks the user through alerts when no known choice is stored, when the settings switch
 * contradicts the choice, or when the cloud account is gone or has changed. Each alert button logs
 * its analytics event, if it has one, and calls enableCloud or enableLocal. These write the
 * choice, the switch and the account token to the user defaults, then switch the CloudManager. The
 * completion stored by updateCloud runs once the manager reports back, unless enabling finds no
 * container; then the unavailable alert appears instead.
 */
#include "Library/CloudSettings.h"

#include <string>

#include "Platform/services/AnalyticsLog.h"
#include "Platform/settings/UserDefaultManager.h"
#include "Platform/ui/DAAlertController.h"

namespace {

// The only stored values taken as a choice; any other value, or none, makes updateCloud ask again.
constexpr const char* kYes = "YES";
constexpr const char* kNo = "NO";
constexpr const char* kDisconnected = "DISCONNECTED";

UserDefaultManager& defaults() { return UserDefaultManager::sharedInstance(); }

}  // namespace

CloudSettings& CloudSettings::sharedInstance() {
  // Never destroyed: alert buttons may still call it at exit.
  static auto* shared =
      new std::shared_ptr<CloudSettings>(create(CloudManager::sharedManager().shared_from_this()));
  return **shared;
}

std::shared_ptr<CloudSettings> CloudSettings::create(std::shared_ptr<CloudManager> manager) {
  return std::shared_ptr<CloudSettings>(new CloudSettings(std::move(manager)));
}

bool CloudSettings::updateCloud(std::function<void()> completion) {
  m_completion = std::move(completion);
  const std::string choice = defaults().stringForKey(settings::kUseICloudStorage).value_or("");
  // A value no version ever stored is no choice at all: ask again, so that
  // loading goes on once the user has answered.
  if (choice != kYes && choice != kNo && choice != kDisconnected) {
    firstTimeCloudSettings();
    return false;
  }
  // A contradicting settings switch is handled before availability and account checks.
  if (updateCloudSettings()) return true;
  return updateCloudDisponibility();
}

void CloudSettings::firstTimeCloudSettings() {
  if (m_manager->isCloudAvailable()) {
    askCloudEnableAlert();
  } else {
    cloudUnavailableAlert();
  }
}

bool CloudSettings::updateCloudSettings() {
  const bool cloudSwitch = defaults().boolForKey(settings::kSettingsCloudEnable);
  const std::string choice = defaults().stringForKey(settings::kUseICloudStorage).value_or("");
  // Switch off but cloud chosen: confirms the move to local; a switch on with local chosen
  // confirms the move to cloud.
  if (!cloudSwitch && choice == kYes) {
    cloudSettingsChangeToLocal();
    return true;
  }
  if (cloudSwitch && choice == kNo) {
    cloudSettingsChangeToCloud();
    return true;
  }
  return false;
}

bool CloudSettings::updateCloudDisponibility() {
  const std::string choice = defaults().stringForKey(settings::kUseICloudStorage).value_or("");
  if (choice == kDisconnected || choice == kNo) {
    enableLocal();
    return false;
  }
  if (choice == kYes) {
    // Cloud chosen but no account: the alert's Ok moves to local storage.
    if (!m_manager->isCloudAvailable()) {
      cloudUnavailableAlert();
      return true;
    }
    if (checkIcloudAccountChanged()) return true;
    enableCloud();
    return false;
  }
  return false;
}

bool CloudSettings::checkIcloudAccountChanged() {
  const auto current = m_manager->store().identityToken();
  const auto registered = getRegisteredToken();
  // With no token registered there is nothing to compare, so no alert.
  if (registered && registered != current) {
    cloudAccountChangeAlert();
    return true;
  }
  return false;
}

void CloudSettings::askCloudEnableAlert() {
  showAlert("ChooseStorageOption", "ShouldDocumentsBeStorediniCloud",
            {{"UseiCloud", &CloudSettings::enableCloud, analytics::event::kUseIcloudSelected},
             {"LocalOnly", &CloudSettings::enableLocal, analytics::event::kUseLocalSelected}});
}

void CloudSettings::cloudUnavailableAlert() {
  showAlert("ICloudNoAvailable", "DocumentStoreLocal", {{"Ok", &CloudSettings::enableLocal}});
}

void CloudSettings::cloudAccountChangeAlert() {
  // Ok enables the cloud again, which registers the new account's token.
  showAlert("iCloudSignOut", "YouHaveSignedOutFromiCloud", {{"Ok", &CloudSettings::enableCloud}});
}

void CloudSettings::cloudSettingsChangeToLocal() {
  showAlert("switchToLocalTitle", "switchToLocalMessage", {{"Ok", &CloudSettings::enableLocal}});
}

void CloudSettings::cloudSettingsChangeToCloud() {
  showAlert("switchToCloudTitle", "switchToCloudMessage", {{"Ok", &CloudSettings::enableCloud}});
}

void CloudSettings::showAlert(const char* title, const char* message, const std::vector<Button>& buttons) {
  std::weak_ptr<CloudSettings> weak = weak_from_this();
  DAAlertActions actions;
  for (const Button& button : buttons) {
    // The button is captured by value, including its member pointer, and the object only weakly,
    // so a button pressed after the settings are gone only logs.
    actions.push_back(DAAlertAction::actionWithTitle(button.title, DAAlertActionStyleDefault, [weak, button] {
      if (button.event) AnalyticsLog::Instance().LogEvent(button.event);
      if (auto self = weak.lock()) ((*self).*button.choice)();
    }));
  }
  DAAlertController::showAlertViewInViewController(nullptr, std::string(title), std::string(message), actions);
}

void CloudSettings::enableCloud() {
  defaults().setObject(platform::PlistValue(kYes), settings::kUseICloudStorage);
  // The account token is stored before cloud use starts, so the next account check compares
  // against this account.
  registeriCloudToken(m_manager->store().identityToken());
  defaults().setBool(true, settings::kSettingsCloudEnable);
  std::weak_ptr<CloudSettings> weak = weak_from_this();
  m_manager->enableCloud(true, [weak] {
    auto self = weak.lock();
    if (!self) return;
    // No container after all: the unavailable alert, then the device.
    if (!self->m_manager->isCloudEnabled()) {
      self->cloudUnavailableAlert();
      return;
    }
    self->runCompletion();
  });
}

void CloudSettings::enableLocal() {
  defaults().setObject(platform::PlistValue(kNo), settings::kUseICloudStorage);
  defaults().setBool(false, settings::kSettingsCloudEnable);
  // With no token stored, no account comparison can raise an alert until cloud is chosen again.
  defaults().removeObjectForKey(settings::kUbiquityToken);
  std::weak_ptr<CloudSettings> weak = weak_from_this();
  m_manager->enableCloud(false, [weak] {
    if (auto self = weak.lock()) self->runCompletion();
  });
}

void CloudSettings::runCompletion() {
  // A copy: the completion may start another decision, which replaces it.
  if (auto completion = m_completion) completion();
}

void CloudSettings::registeriCloudToken(const std::optional<platform::cloud::IdentityToken>& token) {
  // No account: any stored token is removed rather than kept.
  if (!token) {
    defaults().removeObjectForKey(settings::kUbiquityToken);
    return;
  }
  defaults().setObject(platform::PlistValue(platform::Data{platform::cloud::archiveIdentityToken(*token)}),
                       settings::kUbiquityToken);
}

std::optional<platform::cloud::IdentityToken> CloudSettings::getRegisteredToken() const {
  const auto data = defaults().dataForKey(settings::kUbiquityToken);
  if (!data) return std::nullopt;
  // A stored token is returned only if its bytes unarchive.
  return platform::cloud::unarchiveIdentityToken(data->bytes);
}
