#pragma once
// Sharing a plan by mail (its zipped package, its PDF drawing and its two
// screenshots) or to the social networks (a default message, the
// screenshots and the product's address). One sharer serves each screen
// that shares: the large screen shares its selected plan, the phone's
// detail the plan it shows.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Library/PlanDocument.h"
#include "Platform/services/MailComposer.h"

class ProjectViewController;

enum class ShareIdiom { Pad, Phone };

class PlanSharing {
 public:
  using DocumentPtr = std::shared_ptr<PlanDocument>;

  PlanSharing(std::weak_ptr<ProjectViewController> screen, ShareIdiom idiom)
      : m_screen(std::move(screen)), m_idiom(idiom) {}
  // Runs the pending composer's close, so the sharer may go first.
  ~PlanSharing();

  // The wheel shows while the PDF is drawn on a global queue; the mail is
  // then built on the main queue. A null or unloaded document does nothing.
  void share_mail(const DocumentPtr& document);
  void do_share_mail(const DocumentPtr& document, const std::string& pdfPath);
  // The composer closed: the archive and its folder go, the PDF stays.
  void mailComposeController_didFinish();
  void share_facebook(const DocumentPtr& document);
  void share_twitter(const DocumentPtr& document);
  void share_sina_weibo(const DocumentPtr& document);

  // The archive of the mail being composed; empty once it closed.
  const std::optional<std::filesystem::path>& zipUrl() const { return m_zip_url; }
  // The outbox file of the last mail.
  const std::filesystem::path& lastMail() const { return m_last_mail; }
  bool isSharing() const { return m_sharing; }

  // The address posted with the screenshots; a build setting.
  static std::string productWebAddress();
  static void setProductWebAddress(std::optional<std::string> address);

 private:
  void social(const DocumentPtr& document, const char* service, const char* event, const char* messageKey,
              bool with2D);

  std::weak_ptr<ProjectViewController> m_screen;
  ShareIdiom m_idiom;
  std::optional<std::filesystem::path> m_zip_url;
  std::filesystem::path m_last_mail;
  bool m_sharing = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
