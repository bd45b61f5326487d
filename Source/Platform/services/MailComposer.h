#pragma once
// Our stand-ins for the mail composer and the social compose sheets. A mail
// is written as a complete MIME message (an unsent draft) into the outbox
// folder, which any mail program opens; a social post is journaled with its
// text, link and images.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::services {

struct MailAttachment {
  std::string data;
  std::string mimeType;
  std::string fileName;
};

struct MailMessage {
  std::string subject;
  std::string body;
  bool bodyIsHTML = false;
  std::vector<std::string> recipients;
  std::vector<MailAttachment> attachments;
};

// The message as RFC 5322 text: headers, the body and each attachment in
// base64, in a multipart/mixed message marked as a draft.
std::string mimeText(const MailMessage& message);

enum class MailComposeResult { Cancelled, Saved, Sent, Failed };

class MailComposer {
 public:
  using Finished = std::function<void(MailComposeResult result, const std::string& error)>;

  // Whether a mail account is set up; on this platform, whether the outbox
  // folder can be written (tests can say no).
  static bool canSendMail();
  static void setMailAccountAvailable(std::optional<bool> available);
  // $XDG_STATE_HOME/tessary/Outbox unless set.
  static std::filesystem::path outboxFolder();
  static void setOutboxFolder(std::optional<std::filesystem::path> folder);

  MailMessage& message() { return m_message; }
  const MailMessage& message() const { return m_message; }
  // Writes the message into the outbox, nothing more: a new file the first
  // time, the same one again later. The path written, or empty with the
  // reason in `error`. The sheet that shows it is `MailComposeViewController`.
  std::filesystem::path write(std::string* error = nullptr);
  const std::filesystem::path& writtenFile() const { return m_written; }

 private:
  MailMessage m_message;
  std::filesystem::path m_written;
};

struct SocialPost {
  std::string service;  // "Facebook", "Twitter", "SinaWeibo"
  std::string text;
  std::string url;
  std::vector<std::string> jpegImages;
};

class SocialComposer {
 public:
  static constexpr const char* kJournalFile = "posts.jsonl";
  // $XDG_STATE_HOME/tessary/Social unless set.
  static std::filesystem::path journalFolder();
  static void setJournalFolder(std::optional<std::filesystem::path> folder);
  // Whether the service is offered (all are, unless a test says otherwise).
  static bool isAvailableForServiceType(const std::string& service);
  static void setAvailable(const std::string& service, bool available);
  // Appends the post to the journal file with its images saved beside it.
  static bool post(const SocialPost& post, std::string* error = nullptr);
};

}  // namespace platform::services
