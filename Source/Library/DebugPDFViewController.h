#pragma once
// The developer screen that shows an exported PDF of the plan and can mail
// it; the view that stands in for the PDF viewer; and the phone's mail
// composer, which rises from the bottom of the screen.
#include <memory>
#include <string>

#include "Platform/services/ComposeSheets.h"
#include "Platform/services/MailComposer.h"
#include "Platform/ui/Controls.h"
#include "Platform/ui/Label.h"
#include "Platform/ui/ViewController.h"

// Shows a PDF file's first page scaled to fit, with the file's name and
// page count above it.
class PdfPreviewView : public ui::View {
 public:
  explicit PdfPreviewView(ui::Rect frame);
  void load(const std::string& path);
  const std::string& path() const { return m_path; }
  const std::shared_ptr<ui::Label>& label() const { return m_label; }
  const std::shared_ptr<ui::ImageView>& page() const { return m_page; }
  int pageCount() const { return m_page_count; }

 private:
  std::string m_path;
  int m_page_count = 0;
  std::shared_ptr<ui::Label> m_label;
  std::shared_ptr<ui::ImageView> m_page;
};

class DebugPDFViewController : public ui::ViewController {
 public:
  static constexpr const char* kStoryboardIdentifier = "DebugPDFMenu";
  void loadView() override;

  void show(const std::string& path);
  void close();
  // Shows the mail of the PDF on its sheet over the window.
  void sendMail();
  // The sheet closed: it goes.
  void mailComposeController_didFinish(platform::services::MailComposeResult result);

  const std::string& path() const { return m_path; }
  const std::shared_ptr<PdfPreviewView>& webView() const { return m_web_view; }
  // The composer of the last mail, until it closes.
  const std::shared_ptr<platform::services::MailComposeViewController>& composer() const { return m_composer; }

 private:
  std::string m_path;
  std::shared_ptr<PdfPreviewView> m_web_view;
  std::shared_ptr<ui::Button> m_close_button, m_mail_button;
  std::shared_ptr<platform::services::MailComposeViewController> m_composer;
};

// The phone's composer: its view slides up from below the screen once shown.
class MailCompose : public platform::services::MailComposeViewController {
 public:
  bool shouldAutorotate() const override { return true; }
  unsigned supportedInterfaceOrientations() const override { return ui::OrientationLandscape; }
  // Landscape left.
  static constexpr int preferredInterfaceOrientationForPresentation() { return 4; }
  static constexpr bool shouldAutomaticallyForwardRotationMethods() { return true; }
  void viewDidAppear(bool animated) override;
};
