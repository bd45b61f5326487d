/*
 * Handles the application's lifecycle events and connects them to outside services, the rating
 * prompt, the crash journal and the feedback and crash mails. Each service is either injected or
 * falls back to a shared instance. Callbacks hold only a weak pointer to the delegate, so an alert
 * action that fires after the delegate is gone does nothing, and the crash handler then completes
 * with true. At most one mail composer is held at a time. A crash mail may attach a zip of the
 * last opened library plan; the zip is built in a temporary caches folder that is removed when the
 * mail finishes or the delegate is destroyed.
 */
#include "Shell/AppDelegate.h"

#include <ctime>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <system_error>
#include <utility>

#include "Library/CloudManager.h"
#include "Library/LibraryFiles.h"
#include "Library/ProjectDelegate.h"
#include "Library/SharedPlanArchive.h"
#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/Localization.h"
#include "Platform/foundation/Paths.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/foundation/UserDefaults.h"
#include "Platform/services/AnalyticsLog.h"
#include "Platform/services/CrashLogger.h"
#include "Platform/settings/UserDefaultManager.h"
#include "Platform/ui/DAAlertController.h"
#include "Platform/ui/ViewController.h"
#include "Platform/ui/Window.h"

namespace fs = std::filesystem;
using platform::services::MailComposeResult;
using platform::services::MailComposeViewController;

namespace {

// Only URLs with this prefix are considered, both for import and as a crash attachment.
constexpr std::string_view kFileScheme = "file://";
constexpr char kPlanExtension[] = ".tsy";
constexpr char kPlanMimeType[] = "application/tsy";

// The system log of this platform: standard error.
void systemLog(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// Long date and long time of the user's locale.
std::string longDateTime(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  // localtime_r writes into local rather than into a shared static buffer.
  localtime_r(&t, &local);
  std::ostringstream out;
  out << std::put_time(&local, "%B %e, %Y at %H:%M:%S %Z");
  return out.str();
}

// Reads the file whole in binary form. If it cannot be opened, the result is empty and error is
// set; a failure partway sets error but keeps the bytes already read. error is written only on
// failure, so a caller passes it empty and tests whether it is still empty.
std::string readWhole(const fs::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read " + file.string();
    return {};
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in.good() && !in.eof()) error = "cannot read " + file.string();
  return bytes.str();
}

}  // namespace

// Any pointer may be null; the accessors below then use the shared instance.
AppDelegate::AppDelegate(UserDefaultManager* settings, shell::OutsideServices* services,
                         shell::RatingPrompt* ratingPrompt, platform::services::Journal* journal)
    : m_settings(settings), m_services(services), m_rating_prompt(ratingPrompt), m_journal(journal) {}

// A crash zip folder still on disk is deleted along with the delegate.
AppDelegate::~AppDelegate() { removeCrashZip(); }

UserDefaultManager& AppDelegate::settings() const {
  // The injected object when one was given, the shared instance otherwise; the next three
  // accessors follow the same rule.
  return m_settings ? *m_settings : UserDefaultManager::sharedInstance();
}
shell::OutsideServices& AppDelegate::services() const {
  return m_services ? *m_services : shell::OutsideServices::shared();
}
shell::RatingPrompt& AppDelegate::ratingPrompt() const {
  return m_rating_prompt ? *m_rating_prompt : shell::RatingPrompt::shared();
}
platform::services::Journal& AppDelegate::journal() const {
  return m_journal ? *m_journal : platform::services::Journal::shared();
}

void AppDelegate::initialize() {
  shell::RatingPrompt::Settings rating;
  // No waiting days, 10 uses and 3 significant events before prompting. The count starts again
  // with each new version, and the launch itself never prompts.
  rating.daysUntilPrompt = 0;
  rating.usesUntilPrompt = 10;
  rating.significantEventsUntilPrompt = 3;
  rating.promptAgainForEachNewVersion = true;
  rating.appLaunchedShouldPrompt = false;
  rating.debug = false;
  ratingPrompt().configure(rating);
}

bool AppDelegate::application_didFinishLaunchingWithOptions(const shell::LaunchOptions& options,
                                                            const fs::path& journalFolder) {
  // Reset at launch, so no crash-mail state carries over.
  m_is_sending_crash_report = false;
  // The crash reporter calls back from its own start when the previous run
  // left a report.
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  // Registered before start, so a report found during start has a handler. If the delegate is gone
  // by then, the report is completed as handled.
  journal().setReportHandler([weak](std::shared_ptr<platform::services::CrashReport> report,
                                    std::function<void(bool)> completion) {
    auto self = weak.lock();
    if (!self) {
      completion(true);
      return;
    }
    self->crashReporterDidFindReport(report, std::move(completion));
  });
  journal().start(journalFolder);

  services().reportConversion(
      shell::build_setting::value(settings(), shell::build_setting::kAdConversionId,
                                  shell::build_setting::kDefaultAdConversionId),
      shell::build_setting::value(settings(), shell::build_setting::kAdConversionLabel,
                                  shell::build_setting::kDefaultAdConversionLabel),
      "3.36", false);
  services().socialLaunch(options);
  // Deep-link parameters are logged as pairs joined by commas, for example "params: {a = 1, b =
  // 2}". An error or missing parameters log nothing.
  services().deepLinkStart(options, [](const std::map<std::string, std::string>* params, const std::string* error) {
    if (!params || error) return;
    std::string text;
    for (const auto& [key, value] : *params) text += (text.empty() ? "" : ", ") + key + " = " + value;
    systemLog("params: {" + text + "}");
  });
  // The prompt gets the delegate before appLaunched, so any callback it makes has somewhere to go;
  // it holds only a weak pointer.
  ratingPrompt().setDelegate(weak);
  ratingPrompt().appLaunched();
  customizeAppearance();
  return true;
}

void AppDelegate::customizeAppearance() {
  // Only the phone idiom gets the custom navigation bar.
  if (ui::Application::shared().userInterfaceIdiom() != ui::UserInterfaceIdiom::Phone) return;
  ui::NavigationBar::Look& look = ui::NavigationBar::appearance();
  // The insets keep 27 points at the left and right of the header image from stretching.
  look.backgroundImage = ui::Image::named("MP_header", "png").resizableImageWithCapInsets({0, 27, 0, 27});
  look.backgroundColor = ui::Color::clear();
}

void AppDelegate::applicationDidBecomeActive() {
  services().socialActivateApp();
  // Preloading runs only while the first-time-launch flag reads true.
  if (!settings().boolForKey(settings::kFirstTimeLaunch)) return;
  if (auto delegate = projectDelegate()) delegate->preStartLoading();
}

// Settings are flushed to storage both here and on termination.
void AppDelegate::applicationDidEnterBackground() { platform::UserDefaults::standard().synchronize(); }

void AppDelegate::applicationWillTerminate() {
  platform::UserDefaults::standard().synchronize();
  // A clean end: the next start finds no report.
  journal().endSession();
}

std::optional<fs::path> AppDelegate::importablePlanFile(const std::string& url) {
  if (url.compare(0, kFileScheme.size(), kFileScheme) != 0) return std::nullopt;
  std::string path = url.substr(kFileScheme.size());
  // "file://localhost/..." names the same file.
  if (path.compare(0, 9, "localhost") == 0) path.erase(0, 9);
  // The path must begin with a slash, which also rules out a host name other than localhost.
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  const fs::path file(path);
  if (file.extension() != kPlanExtension) return std::nullopt;
  std::error_code ec;
  // A link is followed, as it is to a package; a FIFO or a device is no file.
  if (!fs::is_regular_file(fs::status(file, ec))) return std::nullopt;
  return file;
}

bool AppDelegate::application_openURL(const std::string& url, const shell::LaunchOptions& options) {
  // The deep-link service sees every URL first. The social service's answer alone is the return
  // value; importing does not change it.
  services().deepLinkOpenURL(url, options);
  // A missing option reads as an empty string.
  auto option = [&](const char* key) {
    auto found = options.find(key);
    return found == options.end() ? std::string() : found->second;
  };
  const bool claimed =
      services().socialOpenURL(url, option(shell::kOpenURLSourceApplication), option(shell::kOpenURLAnnotation));
  // Only a shared plan file on this machine is imported; anything else is
  // the services' alone.
  if (const auto file = importablePlanFile(url)) {
    AnalyticsLog::Instance().LogEvent(analytics::event::kSetImportedPlan);
    if (auto delegate = projectDelegate()) delegate->setImportPlan(*file);
  }
  return claimed;
}

bool AppDelegate::application_continueUserActivity(const std::string& activity) {
  return services().deepLinkContinueUserActivity(activity);
}

// ---- rating ----

bool AppDelegate::ratingPromptShouldDisplay() {
  // Returns false so the prompt's own dialog is not shown. A yes/no question comes first: Yes
  // shows the rating prompt, while No declines this version and offers a feedback mail.
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  DAAlertController::showAlertViewInViewController(
      nullptr, std::string("LikeQuestionTitle"), std::string("LikeQuestionMessage"),
      {DAAlertAction::actionWithTitle("Yes", DAAlertActionStyleDefault,
                                      [weak] {
                                        auto self = weak.lock();
                                        if (!self) return;
                                        AnalyticsLog::Instance().LogEvent(analytics::event::kUserSatisfied);
                                        self->ratingPrompt().showPrompt();
                                      }),
       DAAlertAction::actionWithTitle("No", DAAlertActionStyleDefault, [weak] {
         auto self = weak.lock();
         if (!self) return;
         AnalyticsLog::Instance().LogEvent(analytics::event::kUserNotSatisfied);
         self->ratingPrompt().declineThisVersion();
         self->askSendMail();
       })});
  return false;
}

void AppDelegate::ratingPromptDidOptToRate() { AnalyticsLog::Instance().LogEvent(analytics::event::kUserAttemptToRate); }
void AppDelegate::ratingPromptDidDeclineToRate() {
  AnalyticsLog::Instance().LogEvent(analytics::event::kUserDeclineToRate);
}
void AppDelegate::ratingPromptDidOptToRemindLater() {
  AnalyticsLog::Instance().LogEvent(analytics::event::kUserRequestReminderToRate);
}

// ---- feedback mail ----

void AppDelegate::askSendMail() {
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  DAAlertController::showAlertViewInViewController(
      nullptr, std::string("SendSuggestionTitle"), std::string("SendSuggestionMessage"),
      {DAAlertAction::actionWithTitle("Yes", DAAlertActionStyleDefault,
                                      [weak] {
                                        if (auto self = weak.lock()) self->sendMail();
                                      }),
       DAAlertAction::actionWithTitle("No", DAAlertActionStyleDefault, nullptr)});
}

void AppDelegate::showCantSendMail() {
  DAAlertController::showAlertViewInViewController(
      nullptr, std::string("MailAccount"), std::string("CantSendMail"),
      {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault, nullptr)});
}

// The composer becomes the current one before it is shown. Its finished callback acts only while
// it is still current, so a late callback from a replaced mail is ignored. A failed presentation
// finishes the mail as Failed, which clears it and the crash zip, and returns false.
bool AppDelegate::present(std::shared_ptr<MailComposeViewController> composer) {
  // One mail at a time: one still open closes first.
  if (m_composer) mailComposeController_didFinishWithResult(MailComposeResult::Cancelled, {});
  m_composer = composer;
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  std::weak_ptr<MailComposeViewController> shown = composer;
  composer->setFinished([weak, shown](MailComposeResult result, const std::string& error) {
    auto self = weak.lock();
    if (self && self->m_composer && self->m_composer == shown.lock())
      self->mailComposeController_didFinishWithResult(result, error);
  });
  // Without a window, a null controller is handed to presentFrom.
  const auto& root = m_window ? m_window->rootViewController() : nullptr;
  if (composer->presentFrom(root.get())) return true;
  mailComposeController_didFinishWithResult(MailComposeResult::Failed, "no window to show the mail on");
  return false;
}

void AppDelegate::sendMail() {
  if (!MailComposeViewController::canSendMail()) {
    showCantSendMail();
    return;
  }
  // A feedback mail is no crash report, so closing it logs no crash event.
  m_is_sending_crash_report = false;
  auto composer = std::make_shared<MailComposeViewController>();
  composer->message().subject = platform::localizedString("EmailFeedbackObject");
  composer->message().recipients = {shell::build_setting::value(
      settings(), shell::build_setting::kFeedbackMailAddress, shell::build_setting::kDefaultFeedbackMailAddress)};
  present(std::move(composer));
}

void AppDelegate::mailComposeController_didFinishWithResult(MailComposeResult result, const std::string& error) {
  (void)error;
  // Any result other than Sent on a crash mail counts as the report not sent. The flag is reset,
  // so the event is logged once.
  if (result != MailComposeResult::Sent && m_is_sending_crash_report) {
    AnalyticsLog::Instance().LogEvent(analytics::event::kUserDontSendCrashReport);
    m_is_sending_crash_report = false;
  }
  // exchange empties the member before dismiss runs, so a finished callback fired by dismiss finds
  // no composer and does nothing.
  if (const auto composer = std::exchange(m_composer, nullptr)) composer->dismiss();
  // The zip is deleted whatever the result, since its bytes were already copied into the message.
  removeCrashZip();
}

// ---- crash report ----

std::optional<fs::path> AppDelegate::libraryPackage(const std::string& url, const std::vector<fs::path>& folders) {
  if (url.compare(0, kFileScheme.size(), kFileScheme) != 0) return std::nullopt;
  std::error_code ec;
  // weakly_canonical removes dot segments and resolves links, so the parent comparison below sees
  // the real location.
  const fs::path package = fs::weakly_canonical(library::urlFromString(url), ec);
  // symlink_status does not follow a final link, so a link to a directory is refused.
  if (ec || package.extension() != kPlanExtension || !fs::is_directory(fs::symlink_status(package, ec)))
    return std::nullopt;
  for (const fs::path& folder : folders) {
    const fs::path root = fs::weakly_canonical(folder, ec);
    // A folder that cannot be resolved is skipped.
    if (ec || root.empty()) continue;
    // Directly inside the library folder, as every listed plan is.
    if (package.parent_path() == root) return package;
  }
  return std::nullopt;
}

void AppDelegate::crashReporterDidFindReport(const std::shared_ptr<platform::services::CrashReport>& report,
                                             std::function<void(bool)> completion) {
  AnalyticsLog::Instance().LogEvent(analytics::event::kCrashHappened);
  // The report is tagged with its own identifier under the analytics key.
  if (report) report->keys[analytics::key::kIdentifier] = report->identifier;
  const std::string last = settings().stringForKey(settings::kLastPlanOpenedURL).value_or("");
  // The completion always runs later on the main queue with true, whether or not the user answers
  // the alert; the answer only decides whether a mail is composed.
  auto submit = [completion = std::move(completion)] {
    platform::MainQueue::post([completion] {
      if (completion) completion(true);
    });
  };
  // Without a last opened plan, no alert is shown.
  if (last.empty()) {
    submit();
    return;
  }
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  DAAlertController::showAlertViewInViewController(
      nullptr, std::string("CrashTitle"), std::string("CrashMessage"),
      {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault,
                                      [weak, report, last] {
                                        if (auto self = weak.lock()) self->sendCrashMail(report, last);
                                      }),
       DAAlertAction::actionWithTitle("Cancel", DAAlertActionStyleCancel, [] {
         AnalyticsLog::Instance().LogEvent(analytics::event::kUserDontSendCrashReport);
       })});
  submit();
}

// The body is the report's date, its identifier and the stored history, each on its own line and
// empty when absent.
void AppDelegate::sendCrashMail(const std::shared_ptr<platform::services::CrashReport>& report,
                                std::optional<std::string> planURL) {
  if (!MailComposeViewController::canSendMail()) {
    showCantSendMail();
    return;
  }
  // The mail of a crash still open gives way, with its zip, before this
  // one makes its own.
  if (m_composer) mailComposeController_didFinishWithResult(MailComposeResult::Cancelled, {});
  auto composer = std::make_shared<MailComposeViewController>();
  auto& message = composer->message();
  message.subject = platform::localizedString("EmailCrashObject");
  message.recipients = {shell::build_setting::value(settings(), shell::build_setting::kSupportMailAddress,
                                                    shell::build_setting::kDefaultSupportMailAddress)};
  const std::string when = report ? longDateTime(report->creationDate) : std::string();
  const std::string identifier = report ? report->identifier : std::string();
  message.body = when + "\n" + identifier + "\n" + settings().stringForKey(settings::kVaultHistory).value_or("") +
                 "\n\n";

  // Only a plan package of the library goes out with the mail.
  std::vector<fs::path> folders;
  // The injected folder list when one is set; otherwise the documents folder, plus the cloud
  // documents folder when there is one.
  if (m_library_folders) {
    folders = m_library_folders();
  } else {
    folders.push_back(platform::paths::documentsDirectory());
    if (auto cloud = CloudManager::sharedManager().documentsDirectoryURL()) folders.push_back(*cloud);
  }
  // No URL means no attachment and no error line. A URL outside the library logs an error, but the
  // mail is still composed.
  const auto package = planURL ? libraryPackage(*planURL, folders) : std::nullopt;
  if (planURL && !package) systemLog("ERROR : " + *planURL + " is not a plan of the library");
  if (package) {
    // An earlier zip folder is removed before a new one is made, so at most one exists.
    removeCrashZip();
    const fs::path caches = platform::paths::cachesDirectory();
    std::error_code ec;
    fs::create_directories(caches, ec);
    std::string error;
    if (auto folder = platform::files::makeTemporaryFolder("crash", caches)) {
      m_crash_zip_folder = *folder;
      const fs::path zip = *folder / package->filename();
      std::string data;
      // The zip is read back whole. An error from zipping or reading leaves the mail without an
      // attachment, but it is still shown.
      if (library::zipPackage(*package, zip, error)) data = readWhole(zip, error);
      if (error.empty()) {
        // The attachment keeps the package's name, so package plan.tsy is attached as plan.tsy.
        message.attachments.push_back({std::move(data), kPlanMimeType, zip.filename().string()});
      }
    } else {
      error = "no temporary folder in " + caches.string();
    }
    if (!error.empty()) systemLog("ERROR : " + error);
  }
  // Set just before presenting, so a failure inside present counts as a crash report not sent.
  m_is_sending_crash_report = true;
  // The send event is logged only when the composer was actually shown.
  if (present(std::move(composer))) AnalyticsLog::Instance().LogEvent(analytics::event::kUserSendCrashReport);
}

void AppDelegate::removeCrashZip() {
  if (!m_crash_zip_folder) return;
  std::error_code ec;
  // Removal errors are ignored, and the folder is forgotten either way.
  fs::remove_all(*m_crash_zip_folder, ec);
  m_crash_zip_folder.reset();
}
