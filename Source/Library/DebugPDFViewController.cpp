/*
 * Builds the developer PDF screen and its preview. loadView makes a hidden root that holds the
 * preview under a 44-point bar with the Ok and Mail buttons; show reveals it and renders the
 * file's first page, and close hides it again. sendMail attaches the file's bytes to a mail
 * composer, which is kept in m_composer until mailComposeController_didFinish dismisses it. The
 * buttons and the composer reach the controller only through weak pointers. MailCompose slides its
 * own view up from below the screen each time it appears.
 */
#include "Library/DebugPDFViewController.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/Localization.h"
#include "Platform/pdf/PdfPageImage.h"
#include "Platform/ui/DAAlertController.h"
#include "Platform/ui/Window.h"

// The label takes a 22-point strip at the top and the page image takes the rest, with 10-point
// margins. Both widen with the view, and the image also grows in height.
PdfPreviewView::PdfPreviewView(ui::Rect frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::grey(0.85f));
  m_label = std::make_shared<ui::Label>(ui::Rect{10, 4, frame.size.width - 20, 22});
  m_label->setAutoresizingMask(ui::FlexibleWidth);
  m_page = std::make_shared<ui::ImageView>(ui::Rect{10, 30, frame.size.width - 20, frame.size.height - 40});
  m_page->setContentMode(ui::ContentMode::ScaleAspectFit);
  m_page->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  addSubview(m_label);
  addSubview(m_page);
}

void PdfPreviewView::load(const std::string& path) {
  m_path = path;
  // Drawn at twice the room it has, so that it stays sharp when the window grows.
  const double scale = 2 * ui::Application::shared().screenScale();
  const ui::Size room = m_page->bounds().size;
  std::string error;
  // Page 0 is drawn at the image view's size in pixels, with each side at least 1. For example, a
  // 300x400 view on a 2x screen gives a scale of 4 and asks for 1200x1600.
  auto page = platform::pdf::renderPdfPage(path, 0, int(std::max(1.0, room.width * scale)),
                                           int(std::max(1.0, room.height * scale)), &error);
  const std::string name = std::filesystem::path(path).filename().string();
  // On failure the count goes back to 0 and the old image is cleared, so no stale page is left
  // beside the error text.
  if (!page) {
    m_page_count = 0;
    m_page->setImage({});
    m_label->setText(name + ": " + error);
    return;
  }
  m_page_count = page->pageCount;
  m_page->setImage(ui::Image::withPixels(std::make_shared<platform::Image>(std::move(page->image))));
  // Singular only for exactly one page: 1 gives "(1 page)", 3 gives "(3 pages)".
  m_label->setText(name + " (" + std::to_string(m_page_count) + (m_page_count == 1 ? " page)" : " pages)"));
}

void DebugPDFViewController::loadView() {
  auto root = std::make_shared<ui::View>(ui::Application::shared().screenBounds());
  m_web_view = std::make_shared<PdfPreviewView>(ui::Rect{0, 44, root->bounds().size.width, root->bounds().size.height - 44});
  m_web_view->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  m_close_button = std::make_shared<ui::Button>(ui::Rect{10, 4, 90, 36});
  m_close_button->setTitle(platform::localizedString("Ok"), ui::ControlStateNormal);
  m_mail_button = std::make_shared<ui::Button>(ui::Rect{110, 4, 90, 36});
  m_mail_button->setTitle("Mail", ui::ControlStateNormal);
  // The buttons capture only a weak pointer and cast the locked ViewController back to this class,
  // so a tap after the controller is gone does nothing.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  m_close_button->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
    if (auto s = std::static_pointer_cast<DebugPDFViewController>(weak.lock())) s->close();
  });
  m_mail_button->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
    if (auto s = std::static_pointer_cast<DebugPDFViewController>(weak.lock())) s->sendMail();
  });
  root->setBackgroundColor(ui::Color::grey(0.9f));
  root->addSubview(m_web_view);
  root->addSubview(m_close_button);
  root->addSubview(m_mail_button);
  // Starts hidden; only show makes it visible.
  root->setHidden(true);
  setView(root);
}

void DebugPDFViewController::show(const std::string& path) {
  // The path is kept so that sendMail can read the file again.
  m_path = path;
  view()->setHidden(false);
  m_web_view->load(path);
}

void DebugPDFViewController::close() { view()->setHidden(true); }

void DebugPDFViewController::sendMail() {
  using platform::services::MailComposeViewController;
  // Without a mail account an alert says so, and no composer is made.
  if (!MailComposeViewController::canSendMail()) {
    DAAlertController::showAlertViewInViewController(
        nullptr, std::string("MailAccount"), std::string("CantSendMail"),
        {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault, nullptr)});
    return;
  }
  // A composer still open from an earlier tap is dismissed first, as if cancelled, so at most one
  // is ever held.
  if (m_composer) mailComposeController_didFinish(platform::services::MailComposeResult::Cancelled);
  auto composer = std::make_shared<MailComposeViewController>();
  const std::string name = std::filesystem::path(m_path).filename().string();
  composer->message().subject = name;
  std::error_code ec;
  // If the file can't be read, the mail still opens with its subject but no attachment.
  if (auto bytes = platform::files::readFile(m_path, ec))
    composer->message().attachments.push_back({std::move(*bytes), "application/pdf", name});
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  composer->setFinished([weak](platform::services::MailComposeResult result, const std::string&) {
    if (auto s = std::static_pointer_cast<DebugPDFViewController>(weak.lock())) s->mailComposeController_didFinish(result);
  });
  m_composer = composer;
  // From the root of the window this screen lies on; from the screen itself
  // while it is on none.
  ui::Window* window = view()->window();
  ui::ViewController* root = window && window->rootViewController() ? window->rootViewController().get() : this;
  composer->presentFrom(root);
}

void DebugPDFViewController::mailComposeController_didFinish(platform::services::MailComposeResult) {
  // exchange clears the member before dismissing, so a second call, or one with no open sheet,
  // does nothing.
  if (const auto composer = std::exchange(m_composer, nullptr)) composer->dismiss();
}

// Once shown, the view is moved down by its own height and then animated over 0.6 s to y 0, so it
// seems to rise from below the screen.
void MailCompose::viewDidAppear(bool animated) {
  platform::services::MailComposeViewController::viewDidAppear(animated);
  auto v = view();
  const ui::Rect frame = v->frame();
  v->setFrame({frame.origin.x, frame.origin.y + frame.size.height, frame.size.width, frame.size.height});
  std::weak_ptr<ui::View> weak = v;
  ui::View::animate(0.6, 0, ui::AnimationNone, [weak, frame] {
    if (auto view = weak.lock()) view->setFrame({frame.origin.x, 0, frame.size.width, frame.size.height});
  });
}
