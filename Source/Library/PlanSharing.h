#pragma once
// Sharing a plan by mail (its zipped package, its PDF drawing and its two
// screenshots) or to the social networks (a default message, the
// screenshots and the product's address). One sharer serves each screen
// that shares: the large screen shares its selected plan, the phone's
// detail the plan it shows.
//
// The mail and the posts show on their sheets: the large screen presents
// them over its window; the phone lays its mail composer over the projects
// screen, rising from below, and slides it down again when it closes.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Library/PlanDocument.h"
#include "Platform/services/ComposeSheets.h"

class MailCompose;
class ProjectViewController;

enum class ShareIdiom { Pad, Phone };

class PlanSharing {
 public:
  using DocumentPtr = std::shared_ptr<PlanDocument>;

  PlanSharing(std::weak_ptr<ProjectViewController> screen, ShareIdiom idiom)
      : m_screen(std::move(screen)), m_idiom(idiom) {}
  // Removes what an open mail still holds, so the sharer may go first.
  ~PlanSharing();

  // The wheel shows while the PDF is drawn on a global queue; the mail is
  // then built on the main queue. A null or unloaded document does nothing.
  void share_mail(const DocumentPtr& document);
  void do_share_mail(const DocumentPtr& document, const std::string& pdfPath);
  // The composer closed: it goes, with the archive and the PDF made for it.
  void mailComposeController_didFinish();
  void share_facebook(const DocumentPtr& document);
  void share_twitter(const DocumentPtr& document);
  void share_sina_weibo(const DocumentPtr& document);

  // The archive of the mail being composed; empty once it closed.
  const std::optional<std::filesystem::path>& zipUrl() const { return m_zip_url; }
  // The PDF made for the mail being composed; empty once it closed.
  const std::optional<std::filesystem::path>& pdfUrl() const { return m_pdf_url; }
  // The composer on screen, until it closes.
  const std::shared_ptr<platform::services::MailComposeViewController>& composer() const { return m_composer; }
  // The phone's composer: made at each share and again after each close.
  const std::shared_ptr<MailCompose>& mailController() const { return m_mail_controller; }
  // The sheet of the last post, while it lives.
  std::shared_ptr<platform::services::SocialComposeViewController> socialSheet() const { return m_sheet.lock(); }
  // The outbox file of the last mail.
  const std::filesystem::path& lastMail() const { return m_last_mail; }
  bool isSharing() const { return m_sharing; }

  // The address posted with the screenshots; a build setting.
  static std::string productWebAddress();
  static void setProductWebAddress(std::optional<std::string> address);

 private:
  void social(const DocumentPtr& document, const char* service, const char* event, const char* messageKey,
              bool with2D);
  // Where the sheets show: the root of the screen's window (the screen
  // itself while it is on no window).
  std::shared_ptr<ui::ViewController> presenter() const;
  void removeShareFiles();
  // The shared plan archive, written into a folder of its own (zipUrl);
  // nullopt, with the reason logged, when it can't be made or read back.
  std::optional<std::string> zipForMail(const DocumentPtr& document);

  std::weak_ptr<ProjectViewController> m_screen;
  ShareIdiom m_idiom;
  std::optional<std::filesystem::path> m_zip_url;
  std::optional<std::filesystem::path> m_pdf_url;
  std::shared_ptr<platform::services::MailComposeViewController> m_composer;
  std::shared_ptr<MailCompose> m_mail_controller;
  std::weak_ptr<platform::services::SocialComposeViewController> m_sheet;
  std::filesystem::path m_last_mail;
  bool m_sharing = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
