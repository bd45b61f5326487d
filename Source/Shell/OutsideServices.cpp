/*
 * Implements the process-wide outside services and the rating prompt. Each service call only
 * writes one line to the platform journal and returns a fixed answer. The rating prompt keeps its
 * counters and version marks in a settings store. appLaunched and userDidSignificantEvent each add
 * to a counter through count, which first resets every counter when the stored version differs
 * from the prompt's own. askDelegate then checks the thresholds, lets a live delegate veto, and
 * shows a three-button alert whose choices land in rate, decline or remindLater; each of these
 * records the outcome in the store before telling the delegate.
 */
#include "Shell/OutsideServices.h"

#include <chrono>
#include <mutex>

#include "Platform/services/Journal.h"
#include "Platform/settings/UserDefaultManager.h"
#include "Platform/ui/DAAlertController.h"

namespace shell {

namespace build_setting {
// An empty stored string counts as absent, so a blanked setting also falls back: stored "" gives
// the fallback, stored "x" gives "x".
std::string value(const UserDefaultManager& settings, const char* key, const char* fallback) {
  const auto stored = settings.stringForKey(key);
  return stored && !stored->empty() ? *stored : std::string(fallback);
}
}  // namespace build_setting

namespace {

// Guards g_shared in shared and setShared; shared returns a reference to whichever object is
// installed when it runs.
std::mutex g_shared_mutex;
std::shared_ptr<OutsideServices> g_shared;

// Lists options in key order, as the map keeps them: {b:2, a:1} gives "{a=1, b=2}", and no options
// give "{}". The size test is true only after the first pair, because before it the text is just
// "{".
std::string describe(const LaunchOptions& options) {
  std::string text = "{";
  for (const auto& [key, value] : options) {
    if (text.size() > 1) text += ", ";
    text += key + "=" + value;
  }
  return text + "}";
}

// Settings of the rating prompt.
constexpr char kUses[] = "ratingPromptUses";
constexpr char kEvents[] = "ratingPromptSignificantEvents";
// Seconds since the epoch when counting began for the tracked version; a stored 0 is treated as
// unset and filled in by count.
constexpr char kFirstUse[] = "ratingPromptFirstUseDate";
// The version the counters belong to; any other version resets them in count.
constexpr char kTrackedVersion[] = "ratingPromptVersion";
// A declined or rated version equal to the current one stops the prompt until the version changes.
constexpr char kDeclinedVersion[] = "ratingPromptDeclinedVersion";
constexpr char kRatedVersion[] = "ratingPromptRatedVersion";

// Wall-clock seconds as a double, so ratingConditionsMet can compare elapsed time with days times
// 86400.
double now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// Created on first use; after setShared(nullptr) the next call creates a fresh default instance.
OutsideServices& OutsideServices::shared() {
  std::lock_guard lock(g_shared_mutex);
  if (!g_shared) g_shared = std::make_shared<OutsideServices>();
  return *g_shared;
}

void OutsideServices::setShared(std::shared_ptr<OutsideServices> services) {
  std::lock_guard lock(g_shared_mutex);
  g_shared = std::move(services);
}

void OutsideServices::journal(const std::string& line) { platform::services::Journal::shared().log(line); }

void OutsideServices::reportConversion(const std::string& conversionId, const std::string& label,
                                       const std::string& value, bool repeatable) {
  journal("[ad conversion] id " + conversionId + " label " + label + " value " + value +
          (repeatable ? " repeatable" : " not repeatable"));
}

// Always reports a successful launch, while the URL and activity calls below answer false,
// claiming nothing.
bool OutsideServices::socialLaunch(const LaunchOptions& options) {
  journal("[social] launch " + describe(options));
  return true;
}

bool OutsideServices::socialOpenURL(const std::string& url, const std::string& sourceApplication,
                                    const std::string& annotation) {
  journal("[social] open url " + url + " from " + sourceApplication + " annotation " + annotation);
  return false;
}

void OutsideServices::socialActivateApp() { journal("[social] app activated"); }

void OutsideServices::deepLinkStart(const LaunchOptions& options, DeepLinkHandler handler) {
  journal("[deep link] start " + describe(options));
  // Kept for derived classes; nothing in this file calls it.
  m_deep_link_handler = std::move(handler);
}

bool OutsideServices::deepLinkOpenURL(const std::string& url, const LaunchOptions& options) {
  journal("[deep link] open url " + url + " " + describe(options));
  return false;
}

bool OutsideServices::deepLinkContinueUserActivity(const std::string& activity) {
  journal("[deep link] continue user activity " + activity);
  return false;
}

void OutsideServices::deepLinkSetIdentity(const std::string& identity) {
  journal("[deep link] identity " + identity);
}

void OutsideServices::deepLinkUserCompletedAction(const std::string& action) {
  journal("[deep link] completed action " + action);
}

// ---- rating prompt ----

RatingPrompt& RatingPrompt::shared() {
  static RatingPrompt prompt;
  return prompt;
}

UserDefaultManager& RatingPrompt::store() const {
  return m_settings ? *m_settings : UserDefaultManager::sharedInstance();
}

int RatingPrompt::uses() const { return static_cast<int>(store().integerForKey(kUses)); }
int RatingPrompt::significantEvents() const { return static_cast<int>(store().integerForKey(kEvents)); }

// Example: stored version "1", m_version "2". The counters drop to 0, first use becomes now, the
// declined and rated marks go when promptAgainForEachNewVersion is set, and only then does the
// counted key go from 0 to 1.
void RatingPrompt::count(const char* key) {
  UserDefaultManager& settings = store();
  // A new version starts counting again.
  if (settings.stringForKey(kTrackedVersion).value_or("") != m_version) {
    settings.setObject(platform::PlistValue(m_version), kTrackedVersion);
    settings.setInteger(0, kUses);
    settings.setInteger(0, kEvents);
    settings.setDouble(now(), kFirstUse);
    if (m_config.promptAgainForEachNewVersion) {
      settings.removeObjectForKey(kDeclinedVersion);
      settings.removeObjectForKey(kRatedVersion);
    }
  }
  // Covers a matching version whose first-use time was never written, so the day threshold starts
  // from this counted use.
  if (settings.doubleForKey(kFirstUse) == 0) settings.setDouble(now(), kFirstUse);
  settings.setInteger(settings.integerForKey(key) + 1, key);
}

bool RatingPrompt::ratingConditionsMet() const {
  const UserDefaultManager& settings = store();
  // Debug skips every check, even a decline or rating of this version.
  if (m_config.debug) return true;
  if (settings.stringForKey(kDeclinedVersion).value_or("") == m_version) return false;
  if (settings.stringForKey(kRatedVersion).value_or("") == m_version) return false;
  // With daysUntilPrompt 2 the prompt waits 172800 seconds after first use; the default 0 lets any
  // past first use pass.
  if (now() - settings.doubleForKey(kFirstUse) < m_config.daysUntilPrompt * 86400) return false;
  // With the defaults, both the tenth use and the third significant event are needed, reached in
  // either order.
  return uses() >= m_config.usesUntilPrompt && significantEvents() >= m_config.significantEventsUntilPrompt;
}

void RatingPrompt::askDelegate() {
  // An unset or expired delegate does not block the prompt; only a live delegate answering false
  // does.
  if (!ratingConditionsMet()) return;
  auto delegate = m_delegate.lock();
  if (delegate && !delegate->ratingPromptShouldDisplay()) return;
  showPrompt();
}

void RatingPrompt::appLaunched() {
  count(kUses);
  // By default launches only count, so only significant events can raise the prompt.
  if (m_config.appLaunchedShouldPrompt) askDelegate();
}

void RatingPrompt::userDidSignificantEvent() {
  count(kEvents);
  askDelegate();
}

void RatingPrompt::showPrompt() {
  DAAlertController::showAlertViewInViewController(
      nullptr, std::string("RatePromptTitle"), std::string("RatePromptMessage"),
      {DAAlertAction::actionWithTitle("RatePromptRate", DAAlertActionStyleDefault, [this] { rate(); }),
       DAAlertAction::actionWithTitle("RatePromptDecline", DAAlertActionStyleCancel, [this] { decline(); }),
       DAAlertAction::actionWithTitle("RatePromptRemind", DAAlertActionStyleDefault, [this] { remindLater(); })});
}

void RatingPrompt::declineThisVersion() {
  store().setObject(platform::PlistValue(m_version), kDeclinedVersion);
}

void RatingPrompt::rate() {
  // Goes through whatever OutsideServices is installed, and its answer is ignored, so the version
  // is marked rated either way.
  OutsideServices::shared().deepLinkOpenURL("rating:" + m_version, {});
  store().setObject(platform::PlistValue(m_version), kRatedVersion);
  if (auto delegate = m_delegate.lock()) delegate->ratingPromptDidOptToRate();
}

void RatingPrompt::decline() {
  declineThisVersion();
  if (auto delegate = m_delegate.lock()) delegate->ratingPromptDidDeclineToRate();
}

void RatingPrompt::remindLater() {
  // Counting starts again.
  store().setInteger(0, kUses);
  store().setInteger(0, kEvents);
  // Unlike a version change, the tracked version and the declined and rated marks stay, so every
  // threshold, days included, must be met again.
  store().setDouble(now(), kFirstUse);
  if (auto delegate = m_delegate.lock()) delegate->ratingPromptDidOptToRemindLater();
}

}  // namespace shell
