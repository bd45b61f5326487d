#pragma once
// Stand-ins for the outside services the application starts at launch: the
// ad-conversion tracker, the social-network SDK, the deep-link service and
// the app-rating prompt. Nothing leaves the machine: every call is written
// to the crash reporter's journal, as analytics are. Tests derive from it
// to answer as a real service would (a claimed URL, a deep link).
#include <functional>
#include <map>
#include <memory>
#include <string>

class UserDefaultManager;

namespace shell {

// What the platform hands over with a launch or an opened URL.
using LaunchOptions = std::map<std::string, std::string>;
inline constexpr char kOpenURLSourceApplication[] = "UIApplicationOpenURLOptionsSourceApplicationKey";
inline constexpr char kOpenURLAnnotation[] = "UIApplicationOpenURLOptionsAnnotationKey";

// Values the build gives the services, kept as settings so that a build
// (or a user) can change them; each has its default.
namespace build_setting {
inline constexpr char kFeedbackMailAddress[] = "feedbackMailAddress";
inline constexpr char kSupportMailAddress[] = "supportMailAddress";
inline constexpr char kAdConversionId[] = "adConversionId";
inline constexpr char kAdConversionLabel[] = "adConversionLabel";
inline constexpr char kDefaultFeedbackMailAddress[] = "feedback@tessary.example";
inline constexpr char kDefaultSupportMailAddress[] = "support@tessary.example";
inline constexpr char kDefaultAdConversionId[] = "964810375";
inline constexpr char kDefaultAdConversionLabel[] = "TsRv5kQp2LmZx-8WnYb";
// The setting, or its default when it is absent or empty.
std::string value(const UserDefaultManager& settings, const char* key, const char* fallback);
}  // namespace build_setting

class OutsideServices {
 public:
  using DeepLinkHandler = std::function<void(const std::map<std::string, std::string>* params, const std::string* error)>;

  // The process-wide services; replaceable for tests (null restores them).
  static OutsideServices& shared();
  static void setShared(std::shared_ptr<OutsideServices> services);

  virtual ~OutsideServices() = default;

  // Ad-conversion tracker.
  virtual void reportConversion(const std::string& conversionId, const std::string& label, const std::string& value,
                                bool repeatable);
  // Social-network SDK.
  virtual bool socialLaunch(const LaunchOptions& options);
  // True when the SDK claims the URL.
  virtual bool socialOpenURL(const std::string& url, const std::string& sourceApplication,
                             const std::string& annotation);
  virtual void socialActivateApp();
  // Deep-link service.
  virtual void deepLinkStart(const LaunchOptions& options, DeepLinkHandler handler);
  virtual bool deepLinkOpenURL(const std::string& url, const LaunchOptions& options);
  virtual bool deepLinkContinueUserActivity(const std::string& activity);
  virtual void deepLinkSetIdentity(const std::string& identity);
  // An action the user completed, counted for referrals.
  virtual void deepLinkUserCompletedAction(const std::string& action);

 protected:
  static void journal(const std::string& line);
  DeepLinkHandler m_deep_link_handler;
};

// The rating prompt: counts uses and significant events (kept in the
// settings) and, once enough of both, asks its delegate whether it may
// prompt; the delegate may show its own question first.
class RatingPromptDelegate {
 public:
  virtual ~RatingPromptDelegate() = default;
  // False: the delegate shows its own question instead.
  virtual bool ratingPromptShouldDisplay() { return true; }
  virtual void ratingPromptDidOptToRate() {}
  virtual void ratingPromptDidDeclineToRate() {}
  virtual void ratingPromptDidOptToRemindLater() {}
};

class RatingPrompt {
 public:
  struct Settings {
    double daysUntilPrompt = 0;
    int usesUntilPrompt = 10;
    int significantEventsUntilPrompt = 3;
    bool promptAgainForEachNewVersion = true;
    bool appLaunchedShouldPrompt = false;
    bool debug = false;
  };

  static RatingPrompt& shared();
  // Not owned; the process-wide settings store when null.
  explicit RatingPrompt(UserDefaultManager* settings = nullptr) : m_settings(settings) {}

  void configure(const Settings& settings) { m_config = settings; }
  const Settings& settings() const { return m_config; }
  void setDelegate(std::weak_ptr<RatingPromptDelegate> delegate) { m_delegate = std::move(delegate); }
  void setVersion(std::string version) { m_version = std::move(version); }

  // One use of the application (a launch).
  void appLaunched();
  void userDidSignificantEvent();
  // The prompt itself: rate, decline or remind later.
  void showPrompt();
  // No more prompts until a new version.
  void declineThisVersion();
  // What the user chose in the prompt.
  void rate();
  void decline();
  void remindLater();

  int uses() const;
  int significantEvents() const;

 private:
  UserDefaultManager& store() const;
  void count(const char* key);
  bool ratingConditionsMet() const;
  void askDelegate();

  UserDefaultManager* m_settings;
  Settings m_config;
  std::weak_ptr<RatingPromptDelegate> m_delegate;
  std::string m_version = "1";
};

}  // namespace shell
