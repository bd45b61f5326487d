/*
 * Shares a saved plan document by mail or through a social compose sheet. A mail share exports the
 * PDF on a background queue, then on the main queue zips the package into a temporary folder,
 * reads both files and fills the composer with screenshots, PDF and archive; m_sharing keeps a
 * second share from starting while the export runs. The temporary zip and PDF live while a
 * composer is open and are removed when it closes, when a share fails, or on destruction.
 * Callbacks that may outlast the object hold a weak pointer to m_alive and do nothing once the
 * destructor has set it false.
 */
#include "Library/PlanSharing.h"

#include <iostream>
#include <system_error>
#include <utility>

#include "Library/DebugPDFViewController.h"
#include "Library/ProjectViewController.h"
#include "Library/SharedPlanArchive.h"
#include "Platform/foundation/DispatchQueue.h"
#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/Localization.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/services/AnalyticsLog.h"
#include "Platform/services/CrashLogger.h"
#include "Platform/ui/DAAlertController.h"
#include "Platform/ui/Window.h"

namespace fs = std::filesystem;

namespace {

#ifndef TESSARY_PRODUCT_URL
#define TESSARY_PRODUCT_URL "https://tessary.example/"
#endif

constexpr char kFacebook[] = "Facebook";
constexpr char kTwitter[] = "Twitter";
constexpr char kSinaWeibo[] = "SinaWeibo";

// A function-local static, so an address set through setProductWebAddress applies to every
// instance until reset with nullopt.
std::optional<std::string>& addressOverride() {
  static std::optional<std::string> address;
  return address;
}

std::string jpegOf(const ImagePtr& image) {
  return image && image->valid() ? platform::encodeJpeg(*image, 1.0f) : std::string();
}

// A plan with no room list counts as 0 rooms.
AnalyticsLog::Attributes roomCount(const PlanSharing::DocumentPtr& document) {
  const auto& rooms = document->metadata()->measuredArray();
  return {{analytics::attribute::kNbRoom, static_cast<std::int64_t>(rooms ? rooms->size() : 0)}};
}

// A PDF made for a share, and the folder made for it when nothing else is in it.
void removeExport(const fs::path& pdf) {
  std::error_code ignored;
  fs::remove(pdf, ignored);
  // fs::remove only deletes an empty directory, so a folder still holding other files is kept.
  fs::remove(pdf.parent_path(), ignored);
}

// No mail was written: the user is told why.
void tellShareFailed(const char* messageKey) {
  DAAlertController::showAlertViewInViewController(
      nullptr, std::string("ShareFailedTitle"), std::string(messageKey),
      {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault, nullptr)});
}

// A document that can be shared: on disk with a plan.
bool shareable(const PlanSharing::DocumentPtr& document) {
  std::error_code ec;
  return document && fs::is_directory(document->fileURL(), ec) && document->plan();
}

}  // namespace

// Clears the alive flag first, so animation and composer callbacks still pending find it false and
// leave this object alone.
PlanSharing::~PlanSharing() {
  *m_alive = false;
  // A sheet left on screen could never close.
  if (m_composer) {
    if (auto* from = m_composer->presentingViewController()) from->dismissViewControllerAnimated(false);
    if (auto view = m_composer->viewIfLoaded()) view->removeFromSuperview();
  }
  removeShareFiles();
}

std::string PlanSharing::productWebAddress() { return addressOverride().value_or(TESSARY_PRODUCT_URL); }

void PlanSharing::setProductWebAddress(std::optional<std::string> address) { addressOverride() = std::move(address); }

// Null once the screen is gone; otherwise the window's root controller, or the screen itself when
// its view has no window or root.
std::shared_ptr<ui::ViewController> PlanSharing::presenter() const {
  auto screen = m_screen.lock();
  if (!screen) return nullptr;
  if (ui::Window* window = screen->view()->window(); window && window->rootViewController())
    return window->rootViewController();
  return screen;
}

void PlanSharing::share_mail(const DocumentPtr& document) {
  auto screen = m_screen.lock();
  // A missing screen, an unsaved or planless document, or a share already under way ends the call
  // with nothing shown.
  if (!screen || !shareable(document) || m_sharing) return;
  m_sharing = true;
  screen->showLoadingWheel();
  std::weak_ptr<ProjectViewController> weakScreen = screen;
  std::weak_ptr<bool> alive = m_alive;
  // The end of the application waits for this work and has it give up.
  std::shared_ptr<ProjectViewController::BackgroundJobs> jobs = screen->backgroundJobs();
  jobs->begin();
  // Only weak and shared handles go to the background, so this thread never keeps the screen
  // alive.
  screen.reset();
  platform::GlobalQueue::shared().async([this, weakScreen, alive, document = document, jobs]() mutable {
    std::string path;
    // An empty path, when the app is closing, the screen is gone or the export fails, keeps
    // do_share_mail from writing a mail.
    if (auto s = weakScreen.lock(); s && !jobs->isClosing()) path = s->exportPDF(document, false);
    bool handed = false;
    // Synchronous, so `handed` is settled before the PDF is cleaned up on this thread.
    platform::MainQueue::sync([&] {
      if (jobs->isClosing()) return;
      if (auto live = alive.lock(); !live || !*live) return;
      handed = true;
      m_sharing = false;
      if (auto s = weakScreen.lock()) s->hideLoadingWheel();
      // A mail still open gives way to this one.
      if (m_composer) mailComposeController_didFinish();
      // Recorded so removeShareFiles, on close or failure, deletes the export.
      if (!path.empty()) m_pdf_url = path;
      do_share_mail(document, path);
      // Without a mail on screen nothing needs the PDF any more.
      if (!m_composer) removeShareFiles();
    });
    // Nothing on the main side took the PDF, so it is deleted here.
    if (!handed && !path.empty()) removeExport(path);
    // Nothing of the screen's is let go on this thread once the main one
    // goes on.
    document.reset();
    jobs->end();
  });
}

void PlanSharing::do_share_mail(const DocumentPtr& document, const std::string& pdfPath) {
  using platform::services::MailComposeViewController;
  if (!shareable(document)) return;
  // Logged before the account check, so the event counts attempts that stop at the alert.
  AnalyticsLog::Instance().LogEvent(analytics::event::kSendMail, roomCount(document));
  if (!MailComposeViewController::canSendMail()) {
    DAAlertController::showAlertViewInViewController(
        nullptr, std::string("MailAccount"), std::string("CantSendMail"),
        {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault, nullptr)});
    return;
  }
  // Closing a composer still open also deletes its temporary files.
  if (m_composer) mailComposeController_didFinish();

  // The plan first: a mail whose text asks to open the attached plan is
  // never written without it.
  std::optional<std::string> archive = zipForMail(document);
  if (!archive) {
    tellShareFailed("ShareFailedMessage");
    return;
  }
  // Nor without the drawing it announces, or with one that failed half way
  // (the export hands back no path then).
  std::error_code pdfError;
  std::optional<std::string> pdf = pdfPath.empty() ? std::nullopt : platform::files::readFile(pdfPath, pdfError);
  if (!pdf) {
    // Deletes the zip just made along with any partial export.
    removeShareFiles();
    tellShareFailed("SharePdfFailedMessage");
    return;
  }

  std::shared_ptr<MailComposeViewController> composer;
  // On a phone the composer is kept in m_mail_controller as well, which the close animation
  // renews; on a pad a fresh plain composer is used each time.
  if (m_idiom == ShareIdiom::Phone) {
    m_mail_controller = std::make_shared<MailCompose>();
    composer = m_mail_controller;
  } else {
    composer = std::make_shared<MailComposeViewController>();
  }
  auto& message = composer->message();
  message.subject = platform::localizedString("EmailSharingWithTessary3D");
  if (std::string shot = jpegOf(document->screenShot2D()); !shot.empty())
    message.attachments.push_back({std::move(shot), "image/jpeg", "ScreenShot2D.jpg"});
  if (std::string shot = jpegOf(document->screenShot3D()); !shot.empty())
    message.attachments.push_back({std::move(shot), "image/jpeg", "ScreenShot3D.jpg"});
  // A phone attachment is always named plan.pdf; a pad keeps the export's own file name.
  const std::string pdfName = m_idiom == ShareIdiom::Phone ? "plan.pdf" : fs::path(pdfPath).filename().string();
  message.attachments.push_back({std::move(*pdf), "application/pdf", pdfName});
  // m_zip_url was set by zipForMail above, so the archive is named after the package folder.
  message.attachments.push_back(
      {std::move(*archive), std::string(PlanDocument::kMimeType), m_zip_url->filename().string()});
  message.body = platform::localizedString("SocialMailDefaultMessage");
  message.bodyIsHTML = true;

  std::weak_ptr<bool> alive = m_alive;
  std::weak_ptr<MailComposeViewController> shown = composer;
  // Acts only while this object is alive and the finished composer is still the current one, so a
  // late callback from a replaced composer can't close the new mail.
  composer->setFinished([this, alive, shown](platform::services::MailComposeResult, const std::string&) {
    auto live = alive.lock();
    if (live && *live && m_composer && m_composer == shown.lock()) mailComposeController_didFinish();
  });
  m_composer = composer;
  if (m_idiom == ShareIdiom::Pad) {
    composer->presentFrom(presenter().get());
  } else if (auto screen = m_screen.lock()) {
    // Just below the screen's bottom edge; the composer rises once shown.
    const ui::Rect bounds = screen->view()->bounds();
    // E.g. for bounds 320 x 568 the frame is (0, 568, 320, 568): one full height below the top,
    // just out of sight.
    composer->view()->setFrame({0, bounds.height(), bounds.width(), bounds.height()});
    screen->view()->addSubview(composer->view());
  }
  // Treated as closed so the files are removed and m_composer is cleared.
  if (!composer->isViewLoaded()) {
    // Nowhere to show it: as if closed.
    mailComposeController_didFinish();
    return;
  }
  m_last_mail = composer->writtenFile();
}

std::optional<std::string> PlanSharing::zipForMail(const DocumentPtr& document) {
  std::optional<fs::path> folder;
  if (auto screen = m_screen.lock()) folder = screen->temporaryFolder("share");
  if (!folder) {
    CrashLogger::instance().log("%s line %d $ share_mail URLForDirectory error : %s", __func__, __LINE__,
                                "no temporary folder");
    return std::nullopt;
  }
  // The zip goes into the temporary folder under the package folder's name.
  m_zip_url = *folder / document->fileURL().filename();
  std::string error;
  std::error_code ec;
  std::optional<std::string> archive;
  if (library::zipPackage(document->fileURL(), *m_zip_url, error)) archive = platform::files::readFile(*m_zip_url, ec);
  if (!archive) {
    // The zipper's message is preferred; the read error shows only when zipping reported none.
    std::cerr << "ERROR : " << (error.empty() ? ec.message() : error) << '\n';
    std::error_code ignored;
    // The whole temporary folder goes, along with the path, so removeShareFiles later finds
    // nothing of it.
    fs::remove_all(*folder, ignored);
    m_zip_url.reset();
  }
  return archive;
}

void PlanSharing::mailComposeController_didFinish() {
  // Cleared before closing, so a call made while it closes finds no composer and does nothing
  // twice.
  const auto composer = std::exchange(m_composer, nullptr);
  if (composer && m_idiom == ShareIdiom::Pad) {
    composer->dismiss();
  } else if (composer && composer->viewIfLoaded()) {
    const auto view = composer->viewIfLoaded();
    const ui::Rect from = view->frame();
    std::weak_ptr<bool> alive = m_alive;
    std::weak_ptr<platform::services::MailComposeViewController> closed = composer;
    // Slides the view down by its own height over half a second, then takes it off screen; the
    // files are removed at once below, not after the animation.
    ui::View::animate(
        0.5, 0, ui::AnimationAllowUserInteraction,
        [view, from] { view->setFrame({from.x(), from.y() + from.height(), from.width(), from.height()}); },
        [this, alive, closed, view](bool) {
          view->removeFromSuperview();
          // A share begun meanwhile keeps its own composer.
          auto live = alive.lock();
          // Only the phone controller that just closed is replaced with a fresh one.
          if (live && *live && m_mail_controller && m_mail_controller == closed.lock())
            m_mail_controller = std::make_shared<MailCompose>();
        });
  }
  removeShareFiles();
}

void PlanSharing::removeShareFiles() {
  std::error_code ignored;
  // The archive's folder was made for this share alone.
  if (m_zip_url) fs::remove_all(m_zip_url->parent_path(), ignored);
  m_zip_url.reset();
  if (m_pdf_url) removeExport(*m_pdf_url);
  m_pdf_url.reset();
}

void PlanSharing::social(const DocumentPtr& document, const char* service, const char* event,
                         const char* messageKey, bool with2D) {
  using platform::services::SocialComposeViewController;
  if (!shareable(document)) return;
  AnalyticsLog::Instance().LogEvent(event, roomCount(document));
  const std::string name = service;
  // On a phone, an unavailable kSinaWeibo service ends the share silently, after the event was
  // already logged.
  if (m_idiom == ShareIdiom::Phone && name == kSinaWeibo &&
      !platform::services::SocialComposer::isAvailableForServiceType(name))
    return;
  auto sheet = SocialComposeViewController::composeViewControllerForServiceType(name);
  // A service with no compose sheet shows nothing.
  if (!sheet) return;
  sheet->setInitialText(platform::localizedString(messageKey));
  if (with2D)
    if (std::string shot = jpegOf(document->screenShot2D()); !shot.empty()) sheet->addImage(std::move(shot));
  if (std::string shot = jpegOf(document->screenShot3D()); !shot.empty()) sheet->addImage(std::move(shot));
  sheet->addURL(productWebAddress());
  // The neighbours hook is told only for the kFacebook share on a pad.
  if (m_idiom == ShareIdiom::Pad && name == kFacebook)
    if (auto screen = m_screen.lock(); screen && screen->neighbours())
      screen->neighbours()->userCompletedAction("Facebook sharing");
  if (auto from = presenter()) from->presentViewController(sheet, true);
  if (sheet->isViewLoaded() && !sheet->posted())
    CrashLogger::instance().log("%s line %d $ %s post failed", __func__, __LINE__, service);
  m_sheet = sheet;
}

void PlanSharing::share_facebook(const DocumentPtr& document) {
  const bool pad = m_idiom == ShareIdiom::Pad;
  // The pad uses a service-specific message key, the phone the shared default.
  social(document, kFacebook, analytics::event::kShareFacebook,
         pad ? "SocialFacebookDefaultMessage" : "SocialDefaultMessage", true);
}

void PlanSharing::share_twitter(const DocumentPtr& document) {
  // The analytics event differs between pad and phone; no 2D screenshot is attached.
  social(document, kTwitter, m_idiom == ShareIdiom::Pad ? analytics::event::kTwitter : analytics::event::kShareTwitter,
         "SocialDefaultMessage", false);
}

void PlanSharing::share_sina_weibo(const DocumentPtr& document) {
  social(document, kSinaWeibo, analytics::event::kShareSinaWeibo, "SocialDefaultMessage", true);
}
