#pragma once
// The storage choice: at every start of library loading, settles whether
// plans live in the cloud container or only on this machine. Asks on the
// first start, notices when the settings' cloud switch and the stored choice
// disagree, when the cloud became unavailable and when the account changed,
// tells the user, then switches the cloud document store on or off and runs
// the completion that library loading gave. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Library/CloudManager.h"
#include "Platform/cloud/Ubiquity.h"

class ProjectDelegate;

class CloudSettings : public std::enable_shared_from_this<CloudSettings> {
 public:
  // Over CloudManager::sharedManager(), made once.
  static CloudSettings& sharedInstance();
  static std::shared_ptr<CloudSettings> create(std::shared_ptr<CloudManager> manager);
  CloudSettings(const CloudSettings&) = delete;
  CloudSettings& operator=(const CloudSettings&) = delete;

  // Keeps the completion (it runs after every later enableCloud or
  // enableLocal) and decides. True when an alert about a choice already
  // made is showing.
  bool updateCloud(std::function<void()> completion);
  void firstTimeCloudSettings();
  bool updateCloudSettings();
  bool updateCloudDisponibility();
  bool checkIcloudAccountChanged();

  void askCloudEnableAlert();
  void cloudUnavailableAlert();
  void cloudAccountChangeAlert();
  void cloudSettingsChangeToLocal();
  void cloudSettingsChangeToCloud();

  void enableCloud();
  void enableLocal();

  // Stores the token's keyed archive under "UbiquityToken"; nullopt removes it.
  void registeriCloudToken(const std::optional<platform::cloud::IdentityToken>& token);
  // nullopt when none is stored or the stored one cannot be read.
  std::optional<platform::cloud::IdentityToken> getRegisteredToken() const;

  std::shared_ptr<ProjectDelegate> projectDelegate() const { return m_projectDelegate.lock(); }
  void setProjectDelegate(std::weak_ptr<ProjectDelegate> delegate) { m_projectDelegate = std::move(delegate); }

  CloudManager& manager() const { return *m_manager; }

 private:
  explicit CloudSettings(std::shared_ptr<CloudManager> manager) : m_manager(std::move(manager)) {}
  struct Button {
    const char* title;
    void (CloudSettings::*choice)();
    const char* event = nullptr;  // analytics event logged first
  };
  // An alert in its own window; every button has the default style.
  void showAlert(const char* title, const char* message, const std::vector<Button>& buttons);
  void runCompletion();

  std::shared_ptr<CloudManager> m_manager;
  std::weak_ptr<ProjectDelegate> m_projectDelegate;
  std::function<void()> m_completion;
};
