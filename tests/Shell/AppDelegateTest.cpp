// The application delegate's own flows: the hand-over of a shared plan, the
// crash report of a run that did not end cleanly, and the values the build
// gives the outside services.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Library/ProjectDelegate.h"
#include "Platform/foundation/Localization.h"
#include "Platform/services/AnalyticsLog.h"
#include "Platform/services/ComposeSheets.h"
#include "Platform/settings/UserDefaultManager.h"
#include "Platform/ui/AlertController.h"
#include "Platform/ui/ViewController.h"
#include "Platform/ui/Window.h"
#include "ShellFixture.h"
#include "support/MailText.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::services::Journal;

// Counts preStartLoading calls and records every import path, so tests can see what the delegate
// handed to the projects screen.
class RecordingProjects : public ProjectDelegate {
 public:
  void preStartLoading() override { ++loads; }
  void setImportPlan(const fs::path& url) override { imports.push_back(url); }
  int loads = 0;
  std::vector<fs::path> imports;
};

int eventCount(const std::string& name) {
  int n = 0;
  // Matches names exactly; the comparison adds 0 or 1 per event.
  for (const auto& event : Journal::shared().events()) n += event.name == name;
  return n;
}

class AppDelegateTest : public shelltest::HomeTest {
 protected:
  // The journal is cleared before the delegate exists, so events logged by initialize and
  // everything after remain countable. The delegate keeps pointers to the fixture's services,
  // rating and journal members. Only documents() is given as a library folder, which decides
  // whether a crashed plan counts as inside the library.
  void SetUp() override {
    HomeTest::SetUp();
    Journal::shared().clear();
    delegate = std::make_shared<AppDelegate>(nullptr, &services, &rating, &journal);
    delegate->initialize();
    delegate->setProjectDelegate(projects);
    // The lambda captures this, so it stays valid only while the fixture lives.
    delegate->setLibraryFolders([this] { return std::vector<fs::path>{documents()}; });
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    delegate->setWindow(window);
  }
  void TearDown() override {
    // The window is hidden and the delegate dropped before the journal is cleared and the base
    // fixture tears down.
    window->setHidden(true);
    delegate.reset();
    Journal::shared().clear();
    HomeTest::TearDown();
  }
  static void write(const fs::path& file, const std::string& bytes = "x") {
    fs::create_directories(file.parent_path());
    // Binary mode writes the given bytes unchanged; parent folders are created first so any nested
    // path works.
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // The journal folder with the marker of a run that never ended.
  fs::path crashedRun() {
    const fs::path folder = home.path() / "journal";
    // The first line of this marker is the identifier that later shows up as the submitted
    // report's identifier and in the crash mail body.
    write(folder / Journal::kSessionFile, "0123ABCD\n");
    return folder;
  }
  std::shared_ptr<ui::AlertController> alert() { return ui::Application::shared().topAlert(); }
  // The mail sheet shown over the window, if any.
  std::shared_ptr<platform::services::MailComposeViewController> sheet() const {
    // dynamic_pointer_cast yields null when nothing is presented or the presented controller is
    // not a mail sheet, so sheet() also serves as an "is a mail sheet shown" check.
    return std::dynamic_pointer_cast<platform::services::MailComposeViewController>(root->presentedViewController());
  }
  // What the sheet shows under a caption.
  std::string shown(const char* captionKey) const {
    for (const auto& [caption, value] : sheet()->rows())
      if (caption == platform::localizedString(captionKey)) return value;
    // A missing row returns a placeholder naming the key, so an equality check fails readably
    // instead of matching an empty value; a present row with an empty value still returns "".
    return "(no " + std::string(captionKey) + ")";
  }
  void closeSheet() {
    ASSERT_TRUE(sheet());
    // Closing goes through the close button's touch-up action, as a user tap would.
    sheet()->closeButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  }
  // After a crash with the plan last open in the library, the crash mail
  // on its sheet: the question's "Ok" chosen.
  void offerCrashMail() {
    // The package lies under documents(), so it counts as inside the library and gets attached.
    const fs::path package = documents() / "Kitchen.tsy";
    write(package / "plan.data");
    UserDefaultManager::sharedInstance().setObject(platform::PlistValue("file://" + package.string()),
                                                   settings::kLastPlanOpenedURL);
    delegate->application_didFinishLaunchingWithOptions({}, crashedRun());
    // An ASSERT here ends only this helper, so a calling test keeps running after a failure here.
    ASSERT_TRUE(alert()->chooseActionWithTitle(platform::localizedString("Ok")));
  }
  // The messages written into the outbox.
  std::vector<std::string> mails() const {
    std::vector<std::string> found;
    std::error_code ec;
    // The error code makes a missing outbox yield an empty list instead of throwing; the Cancel
    // test relies on the outbox not existing.
    for (const auto& entry : fs::directory_iterator(outbox(), ec)) {
      std::ifstream in(entry.path());
      found.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return found;
  }

  shelltest::RecordingServices services;
  shell::RatingPrompt rating;
  Journal journal;
  std::shared_ptr<RecordingProjects> projects = std::make_shared<RecordingProjects>();
  std::shared_ptr<AppDelegate> delegate;
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
};

TEST_F(AppDelegateTest, OnlyAnExistingPlanFileIsImportedButEveryURLReachesTheServices) {
  const fs::path plan = home.path() / "Kitchen.tsy";
  write(plan);
  write(home.path() / "Other.TSY");
  fs::create_directories(home.path() / "Folder.tsy");
  const fs::path link = home.path() / "Link.tsy";
  fs::create_symlink(plan, link);
  ASSERT_EQ(::mkfifo((home.path() / "Fifo.tsy").c_str(), 0600), 0);
  // A link to a device must be refused although its name ends in .tsy.
  fs::create_symlink("/dev/null", home.path() / "Null.tsy");
  const std::vector<std::string> refused = {
      "file://" + (home.path() / "Other.TSY").string(),   // the extension differs in case
      "file://" + (home.path() / "Missing.tsy").string(), // no such file
      "file://" + (home.path() / "Folder.tsy").string(),  // not a regular file
      "file://" + (home.path() / "Fifo.tsy").string(),    // a FIFO
      "file://" + (home.path() / "Null.tsy").string(),    // a link to a device
      "https://example.org/Kitchen.tsy",                  // not a local file
      "tessary://open?plan=Kitchen.tsy",                  // a deep link
      "file://relative/Kitchen.tsy",                      // no absolute path
      (home.path() / "Kitchen.tsy").string(),             // no scheme
  };
  services.socialClaims = true;
  // With the claim set, every refused URL returns true, so the return value follows the recording
  // services, not whether a plan was imported.
  for (const std::string& url : refused) EXPECT_TRUE(delegate->application_openURL(url, {})) << url;
  EXPECT_TRUE(projects->imports.empty());
  EXPECT_EQ(eventCount("set imported Plan"), 0);

  // A link to a plan file is followed, as one to a package is.
  services.socialClaims = false;
  EXPECT_FALSE(delegate->application_openURL("file://" + plan.string(), {}));
  EXPECT_FALSE(delegate->application_openURL("file://" + link.string(), {}));
  // Imports are recorded under the path given, so the link is passed on as the link path.
  EXPECT_EQ(projects->imports, (std::vector<fs::path>{plan, link}));
  EXPECT_EQ(eventCount("set imported Plan"), 2);
  // Every URL, refused or imported, reaches both the deep-link and the social services, hence the
  // refused count plus the two imports.
  EXPECT_EQ(services.deepLinkURLs.size(), refused.size() + 2);
  EXPECT_EQ(services.socialURLs.size(), refused.size() + 2);

  // Before the projects screen exists nothing is imported.
  delegate->setProjectDelegate({});
  EXPECT_FALSE(delegate->application_openURL("file://" + plan.string(), {}));
  EXPECT_EQ(projects->imports.size(), 2u);
}

TEST_F(AppDelegateTest, TheBuildValuesAreSettingsWithDefaults) {
  // The journal folder here has no crash marker, so the launch only reports the build values.
  delegate->application_didFinishLaunchingWithOptions({}, home.path() / "journal");
  ASSERT_EQ(services.conversions.size(), 1u);
  EXPECT_EQ(services.conversions[0], std::string(shell::build_setting::kDefaultAdConversionId) + " " +
                                         shell::build_setting::kDefaultAdConversionLabel + " 3.36");
  // The stored setting overrides the default conversion id for delegates that launch after it is
  // set.
  UserDefaultManager::sharedInstance().setObject(platform::PlistValue("123456789"), shell::build_setting::kAdConversionId);
  AppDelegate other(nullptr, &services, &rating, &journal);
  // The session the first launch opened is ended before the second delegate launches on the same
  // journal folder.
  journal.endSession();
  auto second = std::make_shared<AppDelegate>(nullptr, &services, &rating, &journal);
  second->application_didFinishLaunchingWithOptions({}, home.path() / "journal");
  // rfind with position 0 is a prefix test: the conversion must start with the stored id.
  EXPECT_EQ(services.conversions.back().rfind("123456789 ", 0), 0u) << services.conversions.back();
}

TEST_F(AppDelegateTest, AfterACrashWithoutALastPlanTheReportIsSubmittedWithoutAQuestion) {
  // No last plan is stored, so no question is asked and the report goes once the loop is idle.
  delegate->application_didFinishLaunchingWithOptions({}, crashedRun());
  loop.runUntilIdle();
  EXPECT_EQ(eventCount("CrashHappened"), 1);
  EXPECT_EQ(alert(), nullptr);
  ASSERT_EQ(journal.submittedReports().size(), 1u);
  EXPECT_EQ(journal.submittedReports()[0].identifier, "0123ABCD");
}

TEST_F(AppDelegateTest, TheCrashMailShowsOnItsSheetWithOnlyAPlanOfTheLibraryAndItsZipGoesWhenItCloses) {
  const fs::path package = documents() / "Kitchen.tsy";
  // Each of the four package files holds its own name as content.
  for (const char* file : {"plan.data", "plan.metadata", "plan.screenshot2D", "plan.screenshot3D"})
    write(package / file, file);
  UserDefaultManager::sharedInstance().setObject(platform::PlistValue("file://" + package.string()),
                                                 settings::kLastPlanOpenedURL);
  delegate->application_didFinishLaunchingWithOptions({}, crashedRun());
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->alertTitle().value_or(""), platform::localizedString("CrashTitle"));
  loop.runUntilIdle();
  // The report is submitted before the question is answered, so the answer cannot stop it.
  EXPECT_EQ(journal.submittedReports().size(), 1u) << "submitted whatever the answer";
  ASSERT_TRUE(alert()->chooseActionWithTitle(platform::localizedString("Ok")));
  EXPECT_TRUE(delegate->isSendingCrashReport());
  EXPECT_EQ(eventCount("UserSendCrashReport"), 1);

  // The mail file is already in the outbox right after "Ok", before its sheet appears.
  ASSERT_EQ(mails().size(), 1u);
  const std::string mail = mails()[0];
  EXPECT_NE(mail.find("application/tsy"), std::string::npos);
  EXPECT_NE(mail.find("Kitchen.tsy"), std::string::npos);
  ASSERT_NE(delegate->mailComposer(), nullptr);
  const auto& message = delegate->mailComposer()->message();
  EXPECT_NE(message.body.find("\n0123ABCD\n"), std::string::npos) << message.body;
  EXPECT_EQ(message.recipients, std::vector<std::string>{shell::build_setting::kDefaultSupportMailAddress});

  // The mail shows on its sheet over the window until the user closes it.
  loop.runUntilIdle();
  ASSERT_TRUE(sheet()) << "the crash mail is on screen";
  EXPECT_EQ(shown("MailSheetTo"), shell::build_setting::kDefaultSupportMailAddress);
  EXPECT_EQ(shown("MailSheetSubject"), platform::localizedString("EmailCrashObject"));
  EXPECT_EQ(shown("MailSheetAttachments"), "Kitchen.tsy  (application/tsy)");
  // The body row ends with the report identifier, with no trailing blank lines.
  EXPECT_TRUE(shown("MailSheetBody").ends_with("\n0123ABCD")) << "no blank lines shown after the history";
  EXPECT_EQ(shown("MailSheetOutbox"), sheet()->writtenFile().string());
  EXPECT_TRUE(delegate->isSendingCrashReport());
  EXPECT_EQ(eventCount("UserDontSendCrashReport"), 0) << "not before it closes";
  std::error_code ec;
  // The error code keeps is_empty from throwing; the crash zip must still be in the cache while
  // the sheet is open.
  EXPECT_FALSE(fs::is_empty(home.path() / "cache" / "tessary", ec)) << "the zip stays while the mail is open";

  // Closed: kept as a draft, not sent; the zip goes with the sheet.
  closeSheet();
  EXPECT_FALSE(sheet());
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(delegate->mailComposer(), nullptr);
  EXPECT_FALSE(delegate->isSendingCrashReport());
  EXPECT_EQ(eventCount("UserDontSendCrashReport"), 1);
  EXPECT_TRUE(fs::is_empty(home.path() / "cache" / "tessary", ec)) << "the crash zip is removed";
}

TEST_F(AppDelegateTest, APlanOutsideTheLibraryIsNeverAttached) {
  // This plan lies outside documents(), so the mail is written without the plan attached.
  const fs::path outside = home.path() / "secrets" / "Private.tsy";
  write(outside / "plan.data");
  UserDefaultManager::sharedInstance().setObject(platform::PlistValue("file://" + outside.string()),
                                                 settings::kLastPlanOpenedURL);
  delegate->application_didFinishLaunchingWithOptions({}, crashedRun());
  ASSERT_NE(alert(), nullptr);
  ASSERT_TRUE(alert()->chooseActionWithTitle(platform::localizedString("Ok")));
  ASSERT_EQ(mails().size(), 1u);
  const std::string mail = mails()[0];
  EXPECT_EQ(mail.find("application/tsy"), std::string::npos);
  EXPECT_EQ(mail.find("Private.tsy"), std::string::npos);
}

TEST_F(AppDelegateTest, CancelInTheCrashQuestionIsLoggedAndTheReportStillGoes) {
  // The stored plan does not exist, yet the question is still asked.
  UserDefaultManager::sharedInstance().setObject(platform::PlistValue("file:///nowhere/Plan.tsy"),
                                                 settings::kLastPlanOpenedURL);
  delegate->application_didFinishLaunchingWithOptions({}, crashedRun());
  ASSERT_NE(alert(), nullptr);
  // Cancel logs a decline, the report is still submitted, and no outbox folder is ever created.
  ASSERT_TRUE(alert()->chooseActionWithTitle(platform::localizedString("Cancel")));
  loop.runUntilIdle();
  EXPECT_EQ(eventCount("UserDontSendCrashReport"), 1);
  EXPECT_EQ(journal.submittedReports().size(), 1u);
  EXPECT_FALSE(fs::exists(outbox()));
}

TEST_F(AppDelegateTest, OnlyAPhoneGivesTheNavigationBarsTheHeader) {
  for (const auto idiom : {ui::UserInterfaceIdiom::Pad, ui::UserInterfaceIdiom::Phone}) {
    const bool phone = idiom == ui::UserInterfaceIdiom::Phone;
    SCOPED_TRACE(phone ? "phone" : "pad");
    // Each pass resets the shared application and ends the session before the same delegate
    // launches again.
    ui::Application::shared().reset();
    ui::Application::shared().setUserInterfaceIdiom(idiom);
    journal.endSession();
    delegate->application_didFinishLaunchingWithOptions({}, home.path() / "journal");
    // A bar that comes on screen afterwards wears the look.
    auto navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    auto window = std::make_shared<ui::Window>();
    window->addSubview(navigation->view());
    window->makeKeyAndVisible();
    const auto& bar = *navigation->navigationBar();
    if (phone) {
      // On a phone the bar carries the header image with its cap insets and a fully transparent
      // background.
      EXPECT_EQ(bar.backgroundImage(), ui::Image::named("MP_header").resizableImageWithCapInsets({0, 27, 0, 27}));
      EXPECT_EQ(bar.backgroundColor().a, 0);
    } else {
      EXPECT_TRUE(bar.backgroundImage().empty());
      // On a pad the appearance proxy's background color is left unset.
      EXPECT_FALSE(ui::NavigationBar::appearance().backgroundColor);
    }
    window->setHidden(true);
  }
}

TEST_F(AppDelegateTest, BecomingActiveStartsLoadingOnlyAfterTheFirstLaunch) {
  delegate->applicationDidBecomeActive();
  // Before the first-time flag is set, becoming active starts no loading.
  EXPECT_EQ(projects->loads, 0);
  UserDefaultManager::sharedInstance().setBool(true, settings::kFirstTimeLaunch);
  delegate->applicationDidBecomeActive();
  EXPECT_EQ(projects->loads, 1);
  EXPECT_EQ(delegate->application_supportedInterfaceOrientationsForWindow(), 24u);
}

TEST_F(AppDelegateTest, NoInTheRatingQuestionLeadsToTheFeedbackQuestion) {
  // The call answers false while it presents its own "like" question.
  EXPECT_FALSE(delegate->ratingPromptShouldDisplay());
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->alertTitle().value_or(""), platform::localizedString("LikeQuestionTitle"));
  // "No" logs UserNotSatisfied and leads straight to the suggestion question; "Yes" there writes
  // the feedback mail to the outbox at once.
  ASSERT_TRUE(alert()->chooseActionWithTitle(platform::localizedString("No")));
  EXPECT_EQ(eventCount("UserNotSatisfied"), 1);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->alertTitle().value_or(""), platform::localizedString("SendSuggestionTitle"));
  ASSERT_TRUE(alert()->chooseActionWithTitle(platform::localizedString("Yes")));
  // The feedback mail goes to the feedback address, shown on its sheet.
  ASSERT_EQ(mails().size(), 1u);
  const std::string mail = mails()[0];
  EXPECT_NE(mail.find(shell::build_setting::kDefaultFeedbackMailAddress), std::string::npos);
  loop.runUntilIdle();
  ASSERT_TRUE(sheet()) << "the feedback mail is on screen";
  EXPECT_EQ(shown("MailSheetTo"), shell::build_setting::kDefaultFeedbackMailAddress);
  EXPECT_EQ(shown("MailSheetSubject"), platform::localizedString("EmailFeedbackObject"));
  // The attachments row exists but is empty, unlike the placeholder shown() returns for a missing
  // row.
  EXPECT_EQ(shown("MailSheetAttachments"), "");
  closeSheet();
  EXPECT_FALSE(sheet());
  EXPECT_EQ(eventCount("UserDontSendCrashReport"), 0) << "a feedback mail logs nothing";
}

TEST_F(AppDelegateTest, AFeedbackMailAfterACrashMailLogsNothingWhenItCloses) {
  // The crash mail is closed unsent, so one decline is logged.
  offerCrashMail();
  closeSheet();
  ASSERT_EQ(eventCount("UserDontSendCrashReport"), 1);
  // A feedback mail clears the crash flag, so closing it adds no second decline, and the outbox
  // then holds both mails.
  delegate->sendMail();
  ASSERT_TRUE(sheet());
  EXPECT_FALSE(delegate->isSendingCrashReport());
  closeSheet();
  EXPECT_EQ(eventCount("UserDontSendCrashReport"), 1);
  EXPECT_EQ(mails().size(), 2u);
}

TEST_F(AppDelegateTest, TheMailsCarryWhatTheUserWroteAndOnlyAnUnsentCrashMailCountsAsDeclined) {
  // The feedback mail: an empty page to write on; sent, it holds the text.
  delegate->sendMail();
  loop.runUntilIdle();
  ASSERT_TRUE(sheet());
  ASSERT_TRUE(sheet()->bodyView());
  EXPECT_EQ(sheet()->bodyView()->text(), "");
  // The body view must become first responder before insertText reaches it.
  ASSERT_TRUE(sheet()->bodyView()->becomeFirstResponder());
  sheet()->bodyView()->insertText("the share button is hard to find.\nthanks");
  sheet()->sendButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_FALSE(sheet());
  ASSERT_EQ(mails().size(), 1u);
  // The sent body starts each sentence with a capital: "the share…" becomes "The share…", and
  // "thanks" after the line break becomes "Thanks".
  EXPECT_EQ(testsupport::mailBodyText(mails()[0]), "The share button is hard to find.\nThanks");

  // The crash mail: its report prefilled, a line added, sent: not declined.
  offerCrashMail();
  loop.runUntilIdle();
  ASSERT_TRUE(sheet());
  const std::string report = sheet()->bodyView()->text();
  EXPECT_NE(report.find("0123ABCD"), std::string::npos) << report;
  sheet()->bodyView()->becomeFirstResponder();
  sheet()->bodyView()->insertText("\nIt stopped while I moved a wall.");
  sheet()->sendButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(eventCount("UserDontSendCrashReport"), 0) << "a sent crash mail is not declined";
  // Sending the crash mail leaves the flag set until the next feedback mail clears it.
  EXPECT_TRUE(delegate->isSendingCrashReport()) << "until the next feedback mail";
  std::string written;
  for (const std::string& mail : mails())
    if (mail.find("application/tsy") != std::string::npos) written = testsupport::mailBodyText(mail);
  // The user's line follows the report identifier line directly.
  EXPECT_TRUE(written.ends_with("\n0123ABCD\nIt stopped while I moved a wall.")) << written;
}

}  // namespace
