#pragma once
// The sheets of our mail composer and social compose stand-ins. Nothing
// leaves the machine, so a sheet shows what the message or the post holds
// and where it was written: the mail as a draft in the outbox, the post in
// the social journal. Each writes when its view is made, so it is filled in
// before it is shown, as the platform's sheets are.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/services/MailComposer.h"
#include "Platform/ui/Control.h"
#include "Platform/ui/Label.h"
#include "Platform/ui/ViewController.h"

namespace platform::services {

// A title bar with a close button over rows of captions and values.
class ComposeSheet : public ui::ViewController {
 public:
  void loadView() override;
  const std::shared_ptr<ui::Button>& closeButton() const { return m_close; }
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
  // A caption beside room `height` high for other views; that room.
  ui::Rect addCaption(const char* captionKey, double height);
  // A phone's screen: smaller type, narrower captions.
  bool compact() const { return m_compact; }

 private:
  struct Metrics {
    double margin, captionWidth, fontSize, line, gap;
  };
  Metrics metrics() const;

  std::shared_ptr<ui::Label> m_title;
  std::shared_ptr<ui::Button> m_close;
  std::vector<std::shared_ptr<ui::Label>> m_captions;
  std::vector<std::pair<std::shared_ptr<ui::Label>, std::shared_ptr<ui::Label>>> m_rows;
  double m_next_y = 0;
  bool m_compact = false;
};

// The mail composer's sheet. Set the message up before the view is made.
class MailComposeViewController : public ComposeSheet {
 public:
  static bool canSendMail() { return MailComposer::canSendMail(); }

  MailMessage& message() { return m_composer.message(); }
  // Told once, when the sheet's close button is pressed: Saved when the
  // draft is in the outbox, Failed when it could not be written. The
  // delegate takes the sheet away.
  void setFinished(MailComposer::Finished finished) { m_finished = std::move(finished); }
  // The draft in the outbox; empty until the view is made, or when it
  // could not be written.
  const std::filesystem::path& writtenFile() const { return m_composer.writtenFile(); }
  void close() override;
  // Presents the sheet, animated, from `presenter`, or over the sheet it
  // already presents; false when there is nothing to present it from.
  bool presentFrom(ui::ViewController* presenter);
  // Takes the sheet away from whoever presented it, animated.
  void dismiss();

 protected:
  void fill() override;

 private:
  MailComposer m_composer;
  MailComposer::Finished m_finished;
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
