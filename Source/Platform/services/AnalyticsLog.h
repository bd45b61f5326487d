#pragma once
// The one entry through which the library, editor and app report analytics
// events, crash-report custom keys and non-fatal errors. Each call forwards at
// once to the crash-reporter journal and returns nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/services/Journal.h"

class AnalyticsLog {
 public:
  using Value = platform::services::Value;
  using Attributes = platform::services::Attributes;
  using Error = platform::services::NonFatalError;

  static AnalyticsLog& Instance();

  // An event with no attribute dictionary at all.
  void LogEvent(std::string_view name);
  void LogEvent(std::string_view name, const Attributes& attributes);
  // nullopt (nil) clears the key.
  void SetObjectValue(std::optional<Value> value, std::string_view key);
  // A key whose value is long to make (a large plan's text): made on a
  // global queue, so the caller's thread does not wait. The last value asked
  // for a key wins, made later or set directly.
  void SetObjectValueLater(std::function<std::optional<Value>()> make, std::string_view key);
  void SetIntValue(std::int32_t value, std::string_view key);
  void SetBoolValue(bool value, std::string_view key);
  void SetFloatValue(float value, std::string_view key);
  void RecordError(const Error& error);

  AnalyticsLog(const AnalyticsLog&) = delete;
  AnalyticsLog& operator=(const AnalyticsLog&) = delete;

 private:
  AnalyticsLog() = default;
};

// What the system sends through AnalyticsLog.
namespace analytics {

namespace event {
// Rating prompt and rating question.
inline constexpr char kUserAttemptToRate[] = "UserAttemptToRate";
inline constexpr char kUserDeclineToRate[] = "UserDeclineToRate";
inline constexpr char kUserRequestReminderToRate[] = "UserRequestReminderToRate";
inline constexpr char kUserSatisfied[] = "UserSatisfied";
inline constexpr char kUserNotSatisfied[] = "UserNotSatisfied";
// Crash-report flow.
inline constexpr char kCrashHappened[] = "CrashHappened";
inline constexpr char kUserSendCrashReport[] = "UserSendCrashReport";
inline constexpr char kUserDontSendCrashReport[] = "UserDontSendCrashReport";
// A shared plan handed over by another application.
inline constexpr char kSetImportedPlan[] = "set imported Plan";
// Options screen.
inline constexpr char kJoystickTouchpadOn[] = "Joystick/Touchpad ON";
inline constexpr char kJoystickTouchpadOff[] = "Joystick/Touchpad OFF";
inline constexpr char kJoystickSelected[] = "Joystick Selected";
inline constexpr char kTouchpadSelected[] = "Touchpad Selected";
// Storage choice.
inline constexpr char kUseIcloudSelected[] = "Use Icloud selected";
inline constexpr char kUseLocalSelected[] = "Use Local selected";
// Plan sharing, each with kNbRoom.
inline constexpr char kShareFacebook[] = "Share Facebook";
inline constexpr char kShareTwitter[] = "Share Twitter";
inline constexpr char kTwitter[] = "Twitter";
inline constexpr char kShareSinaWeibo[] = "Share sina weibo";
inline constexpr char kSendMail[] = "Send Mail";
}  // namespace event

namespace attribute {
inline constexpr char kNbRoom[] = "nbRoom";  // number of measured rooms of the shared plan
}  // namespace attribute

namespace key {
inline constexpr char kCurrentlyLoaded[] = "currentlyLoaded";  // plan URL being loaded, or nil
inline constexpr char kPlanData[] = "planData";                // open plan in text form
inline constexpr char kNetwork[] = "Network";                  // one of the network values
inline constexpr char kNetworkBis[] = "NetworkBis";            // kConnectionRequired
inline constexpr char kIsCloudEnabled[] = "isCloudEnabled";    // boolean
inline constexpr char kIdentifier[] = "identifier";            // set on a crash report
}  // namespace key

namespace network {
inline constexpr char kWWAN[] = "WWAN";
inline constexpr char kNoInternet[] = "No internet";
inline constexpr char kWifi[] = "Wifi";
inline constexpr char kConnectionRequired[] = "Connection required";
}  // namespace network

namespace error {
inline constexpr char kMultipleFurnishingDomain[] = "MultipleFurnishing";
inline constexpr char kNbCreated[] = "nbCreated";
// The non-fatal error for `count` furnishings created in one go.
platform::services::NonFatalError multipleFurnishing(int count);
}  // namespace error

}  // namespace analytics
