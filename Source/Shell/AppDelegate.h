#pragma once
// The application delegate: starts the outside services at launch, answers
// the application's life-cycle events, and owns the flows that belong to no
// screen: the rating question, the feedback mail, the crash-report mail
// offered after a run that did not end cleanly, and the hand-over of a
// shared plan file opened with this application.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/services/ComposeSheets.h"
#include "Platform/services/Journal.h"
#include "Platform/services/MailComposer.h"
#include "Platform/ui/LifeCycle.h"
#include "Shell/OutsideServices.h"

class ProjectDelegate;
class UserDefaultManager;

namespace ui {
class Window;
}

class AppDelegate : public shell::RatingPromptDelegate,
                    public ui::ApplicationLifeCycleDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
 public:
  // Not owned; the process-wide ones when null.
  explicit AppDelegate(UserDefaultManager* settings = nullptr, shell::OutsideServices* services = nullptr,
                       shell::RatingPrompt* ratingPrompt = nullptr,
                       platform::services::Journal* journal = nullptr);
  ~AppDelegate() override;

  // The rating prompt's settings, before anything else of the class runs.
  void initialize();

  // ---- platform callbacks ----
  // Starts the services; the journal's folder (the state folder when empty)
  // receives the crash reporter's files. Always true.
  bool application_didFinishLaunchingWithOptions(const shell::LaunchOptions& options,
                                                 const std::filesystem::path& journalFolder = {});
  // Every time the application becomes active after the first launch has
  // been completed, the library is loaded again.
  void applicationDidBecomeActive() override;
  void applicationWillResignActive() override {}
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override {}
  void applicationWillTerminate();
  unsigned application_supportedInterfaceOrientationsForWindow() const { return 24; }
  // The services see every URL; a local plan file is also imported.
  bool application_openURL(const std::string& url, const shell::LaunchOptions& options);
  bool application_continueUserActivity(const std::string& activity);
  void mailComposeController_didFinishWithResult(platform::services::MailComposeResult result,
                                                 const std::string& error);

  // ---- own operations ----
  // On a phone, every navigation bar shown from now on wears the header.
  void customizeAppearance();
  void askSendMail();
  void sendMail();
  // The crash reporter found the report of the previous run.
  void crashReporterDidFindReport(const std::shared_ptr<platform::services::CrashReport>& report,
                                  std::function<void(bool submit)> completion);

  // ---- rating prompt ----
  bool ratingPromptShouldDisplay() override;
  void ratingPromptDidOptToRate() override;
  void ratingPromptDidDeclineToRate() override;
  void ratingPromptDidOptToRemindLater() override;

  // ---- accessors ----
  const std::shared_ptr<ui::Window>& window() const { return m_window; }
  void setWindow(std::shared_ptr<ui::Window> window) { m_window = std::move(window); }
  std::shared_ptr<ProjectDelegate> projectDelegate() const { return m_project_delegate.lock(); }
  void setProjectDelegate(std::weak_ptr<ProjectDelegate> delegate) { m_project_delegate = std::move(delegate); }
  bool isSendingCrashReport() const { return m_is_sending_crash_report; }
  // Folders whose plan packages a crash mail may attach; the local
  // documents and synced folders unless set.
  void setLibraryFolders(std::function<std::vector<std::filesystem::path>()> folders) {
    m_library_folders = std::move(folders);
  }
  // The mail's sheet on screen, if any.
  const std::shared_ptr<platform::services::MailComposeViewController>& mailComposer() const { return m_composer; }

  // The plan package a "file:" URL string names, when it names an existing
  // regular file with the plan extension; nothing otherwise.
  static std::optional<std::filesystem::path> importablePlanFile(const std::string& url);
  // The package the last-opened URL names, when it lies inside one of the
  // folders; nothing otherwise.
  static std::optional<std::filesystem::path> libraryPackage(const std::string& url,
                                                           const std::vector<std::filesystem::path>& folders);

 private:
  UserDefaultManager& settings() const;
  shell::OutsideServices& services() const;
  shell::RatingPrompt& ratingPrompt() const;
  platform::services::Journal& journal() const;
  void showCantSendMail();
  void sendCrashMail(const std::shared_ptr<platform::services::CrashReport>& report,
                     std::optional<std::string> planURL);
  // The zip of the crash mail goes when the composer closes.
  void removeCrashZip();
  // Shows the mail on its sheet over the window; false (and finished at
  // once) when there is no window to show it on.
  bool present(std::shared_ptr<platform::services::MailComposeViewController> composer);

  UserDefaultManager* m_settings;
  shell::OutsideServices* m_services;
  shell::RatingPrompt* m_rating_prompt;
  platform::services::Journal* m_journal;
  bool m_is_sending_crash_report = false;
  std::shared_ptr<ui::Window> m_window;
  std::weak_ptr<ProjectDelegate> m_project_delegate;
  std::function<std::vector<std::filesystem::path>()> m_library_folders;
  std::shared_ptr<platform::services::MailComposeViewController> m_composer;
  std::optional<std::filesystem::path> m_crash_zip_folder;
};
