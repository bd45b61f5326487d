#include "Library/PlanSharing.h"

#include <iostream>
#include <system_error>

#include "Library/ProjectViewController.h"
#include "Library/SharedPlanArchive.h"
#include "Platform/foundation/DispatchQueue.h"
#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/Localization.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/services/AnalyticsLog.h"
#include "Platform/services/CrashLogger.h"
#include "Platform/ui/DAAlertController.h"

namespace fs = std::filesystem;
using platform::services::MailComposer;

namespace {

#ifndef TESSARY_PRODUCT_URL
#define TESSARY_PRODUCT_URL "https://tessary.app/"
#endif

std::optional<std::string>& addressOverride() {
  static std::optional<std::string> address;
  return address;
}

std::string jpegOf(const ImagePtr& image) {
  return image && image->valid() ? platform::encodeJpeg(*image, 1.0f) : std::string();
}

AnalyticsLog::Attributes roomCount(const PlanSharing::DocumentPtr& document) {
  const auto& rooms = document->metadata()->measuredArray();
  return {{analytics::attribute::kNbRoom, static_cast<std::int64_t>(rooms ? rooms->size() : 0)}};
}

// A document that can be shared: on disk with a plan.
bool shareable(const PlanSharing::DocumentPtr& document) {
  std::error_code ec;
  return document && fs::is_directory(document->fileURL(), ec) && document->plan();
}

}  // namespace

PlanSharing::~PlanSharing() {
  *m_alive = false;
  if (m_zip_url) mailComposeController_didFinish();
}

std::string PlanSharing::productWebAddress() { return addressOverride().value_or(TESSARY_PRODUCT_URL); }

void PlanSharing::setProductWebAddress(std::optional<std::string> address) { addressOverride() = std::move(address); }

void PlanSharing::share_mail(const DocumentPtr& document) {
  auto screen = m_screen.lock();
  if (!screen || !shareable(document) || m_sharing) return;
  m_sharing = true;
  screen->showLoadingWheel();
  std::weak_ptr<ProjectViewController> weakScreen = screen;
  std::weak_ptr<bool> alive = m_alive;
  platform::GlobalQueue::shared().async([this, weakScreen, alive, document] {
    std::string path;
    if (auto s = weakScreen.lock()) path = s->exportPDF(document, false);
    platform::MainQueue::sync([this, weakScreen, alive, document, path] {
      if (!alive.lock() || !*alive.lock()) return;
      m_sharing = false;
      if (auto s = weakScreen.lock()) s->hideLoadingWheel();
      do_share_mail(document, path);
    });
  });
}

void PlanSharing::do_share_mail(const DocumentPtr& document, const std::string& pdfPath) {
  if (!shareable(document)) return;
  AnalyticsLog::Instance().LogEvent(analytics::event::kSendMail, roomCount(document));
  if (!MailComposer::canSendMail()) {
    DAAlertController::showAlertViewInViewController(
        nullptr, std::string("MailAccount"), std::string("CantSendMail"),
        {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault, nullptr)});
    return;
  }
  // A share still open (its composer never closed) gives way to this one.
  if (m_zip_url) mailComposeController_didFinish();

  auto composer = std::make_shared<MailComposer>();
  auto& message = composer->message();
  message.subject = platform::localizedString("EmailSharingWithTessary3D");
  if (std::string shot = jpegOf(document->screenShot2D()); !shot.empty())
    message.attachments.push_back({std::move(shot), "image/jpeg", "ScreenShot2D.jpg"});
  if (std::string shot = jpegOf(document->screenShot3D()); !shot.empty())
    message.attachments.push_back({std::move(shot), "image/jpeg", "ScreenShot3D.jpg"});
  std::error_code ec;
  if (!pdfPath.empty()) {
    if (auto pdf = platform::files::readFile(pdfPath, ec)) {
      const std::string name = m_idiom == ShareIdiom::Phone ? "plan.pdf" : fs::path(pdfPath).filename().string();
      message.attachments.push_back({std::move(*pdf), "application/pdf", name});
    }
  }

  std::optional<fs::path> folder;
  if (auto screen = m_screen.lock()) folder = screen->temporaryFolder("share");
  if (!folder) {
    CrashLogger::instance().log("%s line %d $ share_mail URLForDirectory error : %s", __func__, __LINE__,
                                "no temporary folder");
  } else {
    m_zip_url = *folder / document->fileURL().filename();
    std::string error;
    std::optional<std::string> archive;
    if (library::zipPackage(document->fileURL(), *m_zip_url, error)) archive = platform::files::readFile(*m_zip_url, ec);
    if (!archive) {
      std::cerr << "ERROR : " << (error.empty() ? ec.message() : error) << '\n';
      std::error_code ignored;
      fs::remove_all(*folder, ignored);
      m_zip_url.reset();
    } else {
      message.attachments.push_back(
          {std::move(*archive), std::string(PlanDocument::kMimeType), m_zip_url->filename().string()});
    }
  }
  message.body = platform::localizedString("SocialMailDefaultMessage");
  message.bodyIsHTML = true;

  std::weak_ptr<bool> alive = m_alive;
  composer->setFinished([this, alive](platform::services::MailComposeResult, const std::string&) {
    if (auto live = alive.lock(); live && *live) mailComposeController_didFinish();
  });
  m_last_mail = composer->present();
}

void PlanSharing::mailComposeController_didFinish() {
  if (!m_zip_url) return;
  // The archive's folder was made for this share alone.
  std::error_code ignored;
  fs::remove_all(m_zip_url->parent_path(), ignored);
  m_zip_url.reset();
}

void PlanSharing::social(const DocumentPtr& document, const char* service, const char* event,
                         const char* messageKey, bool with2D) {
  if (!shareable(document)) return;
  AnalyticsLog::Instance().LogEvent(event, roomCount(document));
  if (!platform::services::SocialComposer::isAvailableForServiceType(service)) return;
  platform::services::SocialPost post;
  post.service = service;
  post.text = platform::localizedString(messageKey);
  post.url = productWebAddress();
  if (with2D)
    if (std::string shot = jpegOf(document->screenShot2D()); !shot.empty()) post.jpegImages.push_back(std::move(shot));
  if (std::string shot = jpegOf(document->screenShot3D()); !shot.empty()) post.jpegImages.push_back(std::move(shot));
  std::string error;
  if (!platform::services::SocialComposer::post(post, &error))
    CrashLogger::instance().log("%s line %d $ %s post failed: %s", __func__, __LINE__, service, error.c_str());
}

void PlanSharing::share_facebook(const DocumentPtr& document) {
  const bool pad = m_idiom == ShareIdiom::Pad;
  social(document, "Facebook", analytics::event::kShareFacebook,
         pad ? "SocialFacebookDefaultMessage" : "SocialDefaultMessage", true);
}

void PlanSharing::share_twitter(const DocumentPtr& document) {
  social(document, "Twitter", m_idiom == ShareIdiom::Pad ? analytics::event::kTwitter : analytics::event::kShareTwitter,
         "SocialDefaultMessage", false);
}

void PlanSharing::share_sina_weibo(const DocumentPtr& document) {
  social(document, "SinaWeibo", analytics::event::kShareSinaWeibo, "SocialDefaultMessage", true);
}
