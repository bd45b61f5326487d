#pragma once
// The sheets of our mail composer and social compose stand-ins. Nothing
// leaves the machine, so a sheet shows what the message or the post holds
// and where it was written: the mail as a draft in the outbox, the post in
// the social journal. Each writes when its view is made, so it is filled in
// before it is shown, as the platform's sheets are.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/services/MailComposer.h"
#include "Platform/ui/Control.h"
#include "Platform/ui/Label.h"
#include "Platform/ui/TextField.h"
#include "Platform/ui/ViewController.h"

namespace platform::services {

// A title bar with a close button over rows of captions and values.
class ComposeSheet : public ui::ViewController {
 public:
  void loadView() override;
  const std::shared_ptr<ui::Button>& closeButton() const { return m_close; }
  // The button at the bar's left, when the sheet has one.
  const std::shared_ptr<ui::Button>& leadingButton() const { return m_leading; }
  const std::shared_ptr<ui::Label>& titleLabel() const { return m_title; }
  // The captions and values shown, in order, for tests and readers.
  std::vector<std::pair<std::string, std::string>> rows() const;
  // What the close button does.
  virtual void close() = 0;

 protected:
  // Called by loadView: writes, then adds the rows.
  virtual void fill() = 0;
  void setTitleText(const std::string& text);
  // A caption (a localised key) and its value over up to `lines` lines; the
  // value's label.
  std::shared_ptr<ui::Label> addRow(const char* captionKey, const std::string& value, int lines = 1);
  // A caption and a text the user edits, `lines` lines high.
  std::shared_ptr<ui::TextView> addEditableRow(const char* captionKey, const std::string& value, int lines);
  // A button (its title a localised key) at the bar's left that runs `action`.
  void setLeadingButton(const char* titleKey, std::function<void(ComposeSheet&)> action);
  // A caption beside room `height` high for other views; that room.
  ui::Rect addCaption(const char* captionKey, double height);
  // A phone's screen: smaller type, narrower captions.
  bool compact() const { return m_compact; }

 private:
  struct Metrics {
    double margin, captionWidth, fontSize, line, gap;
  };
  Metrics metrics() const;

  std::shared_ptr<ui::Button> barButton(const char* titleKey, ui::Rect frame, std::function<void(ComposeSheet&)> action);

  std::shared_ptr<ui::Label> m_title;
  std::shared_ptr<ui::Button> m_close;
  std::shared_ptr<ui::Button> m_leading;
  std::vector<std::shared_ptr<ui::Label>> m_captions;
  // A value is a label or, for what the user writes, a text view.
  std::vector<std::pair<std::shared_ptr<ui::Label>, std::shared_ptr<ui::View>>> m_rows;
  double m_next_y = 0;
  bool m_compact = false;
};

// The mail composer's sheet. Set the message up before the view is made:
// the sheet shows it, its body in a text the user writes, and writes it
// into the outbox at once. Send and Close write it again with what the user
// wrote.
class MailComposeViewController : public ComposeSheet {
 public:
  static bool canSendMail() { return MailComposer::canSendMail(); }

  MailMessage& message() { return m_composer.message(); }
  // Told once, when the sheet's Send or Close button is pressed: Sent (Send)
  // or Saved (Close, kept as a draft) when the mail is in the outbox,
  // Failed when it could not be written. The delegate takes the sheet away.
  void setFinished(MailComposer::Finished finished) { m_finished = std::move(finished); }
  // The mail in the outbox; empty until the view is made, or when it
  // could not be written.
  const std::filesystem::path& writtenFile() const { return m_composer.writtenFile(); }
  // Where the user writes the body; null until the view is made.
  const std::shared_ptr<ui::TextView>& bodyView() const { return m_body; }
  const std::shared_ptr<ui::Button>& sendButton() const { return leadingButton(); }
  void send();
  void close() override;
  // Presents the sheet, animated, from `presenter`, or over the sheet it
  // already presents; false when there is nothing to present it from.
  bool presentFrom(ui::ViewController* presenter);
  // Takes the sheet away from whoever presented it, animated.
  void dismiss();

 protected:
  void fill() override;

 private:
  // Takes what the user wrote into the message and writes it again.
  void finish(MailComposeResult done);

  MailComposer m_composer;
  MailComposer::Finished m_finished;
  std::shared_ptr<ui::TextView> m_body;
  std::string m_shown_body;  // the body as first shown
  std::string m_error;
  bool m_written = false;
};

// A social network's compose sheet; it takes itself away when closed.
class SocialComposeViewController : public ComposeSheet {
 public:
  // Null when the service is not offered.
  static std::shared_ptr<SocialComposeViewController> composeViewControllerForServiceType(const std::string& service);

  void setInitialText(std::string text) { m_post.text = std::move(text); }
  // JPEG bytes, shown and posted in the order given.
  void addImage(std::string jpeg) { m_post.jpegImages.push_back(std::move(jpeg)); }
  void addURL(std::string url) { m_post.url = std::move(url); }
  const SocialPost& post() const { return m_post; }
  // Whether the post went into the journal (once the view is made).
  bool posted() const { return m_posted; }
  void close() override;

 protected:
  void fill() override;

 private:
  explicit SocialComposeViewController(std::string service) { m_post.service = std::move(service); }
  SocialPost m_post;
  bool m_posted = false;
};

}  // namespace platform::services
