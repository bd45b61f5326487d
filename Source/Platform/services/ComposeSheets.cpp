/*
 * Builds compose sheets that show a message's fields as caption and value rows under a title bar.
 * loadView makes the full-screen root view and the bar, which holds a centred title, a close
 * button and a hairline. It then calls the subclass's fill(), which stacks rows downward by moving
 * m_next_y through addCaption. Each caption and value pair goes into m_rows, which rows() reads
 * back as text. The mail sheet writes its draft when filled and writes again with the user's edits
 * on Send or Close. The social sheet posts when filled and shows the text, link, JPEG thumbnails
 * and journal path.
 */
#include "Platform/services/ComposeSheets.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Platform/foundation/Localization.h"
#include "Platform/image/Image.h"
#include "Platform/ui/Controls.h"
#include "Platform/ui/Graphics.h"
#include "Platform/ui/Window.h"

namespace platform::services {

namespace {

// Height of the title bar. Rows start below it, and the bar's rule lies on its last point, at
// kBarHeight - 1.
constexpr double kBarHeight = 44;

// What a reader of the body sees: the text without its markup, paragraphs
// on lines of their own.
std::string plainText(const std::string& html) {
  // Copies characters outside tags and skips from each '<' to the next '>'. A "/p", "br" or "br/"
  // tag adds one newline unless the output is empty or already ends in one, so "<p>a</p><p>b</p>"
  // gives "a\nb" once trailing newlines are trimmed. An unclosed '<' ends the text there, and
  // entities such as &amp; stay as written.
  std::string out;
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] != '<') {
      out += html[i++];
      continue;
    }
    const std::size_t end = html.find('>', i);
    if (end == std::string::npos) break;
    const std::string tag = html.substr(i + 1, end - i - 1);
    if ((tag == "/p" || tag == "br" || tag == "br/") && !out.empty() && out.back() != '\n') out += '\n';
    i = end + 1;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Text the user wrote, for an HTML body: marks escaped, lines kept.
std::string htmlOf(const std::string& text) {
  // Does the reverse of plainText for text the user edits. "a<b\nc" becomes "a&lt;b<br>c", and
  // plainText turns that <br> back into a newline but leaves the entities as they are.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "<br>"; break;
      default: out += c;
    }
  }
  return out;
}

// Only this one service key gets a spaced display name; any other service string is shown as
// given.
std::string serviceTitle(const std::string& service) { return service == "SinaWeibo" ? "Sina Weibo" : service; }

}  // namespace

// ---- the sheet ----

void ComposeSheet::loadView() {
  const ui::Rect screen = ui::Application::shared().screenBounds();
  const double w = screen.width();
  // Screens narrower than 700 points count as compact. metrics(), the title font and the line
  // counts the subclasses pass all read this flag, so it must be set before fill() runs.
  m_compact = w < 700;
  auto root = std::make_shared<ui::View>(ui::Rect{0, 0, w, screen.height()});
  root->setBackgroundColor(ui::Color::grey(0.95f));

  auto bar = std::make_shared<ui::View>(ui::Rect{0, 0, w, kBarHeight});
  bar->setBackgroundColor(ui::Color::grey(0.99f));
  bar->setAutoresizingMask(ui::FlexibleWidth);
  auto rule = std::make_shared<ui::View>(ui::Rect{0, kBarHeight - 1, w, 1});
  rule->setBackgroundColor(ui::Color::grey(0.75f));
  rule->setAutoresizingMask(ui::FlexibleWidth);
  bar->addSubview(rule);
  // The title leaves 100 points on each side for the leading and close buttons, which are 92 wide
  // at x 8 and x w - 100. It shrinks its font to 60% before cutting the text.
  m_title = std::make_shared<ui::Label>(ui::Rect{100, 0, w - 200, kBarHeight});
  m_title->setFont(ui::Font::boldSystemFont(m_compact ? 15 : 17));
  m_title->setTextAlignment(ui::TextAlignment::Center);
  m_title->setAdjustsFontSizeToFitWidth(true);
  m_title->setMinimumScaleFactor(0.6);
  bar->addSubview(m_title);
  // The action takes the sheet by reference and calls the virtual close(), so the subclass's
  // override runs.
  m_close = barButton("SheetClose", {w - 100, 4, 92, 36}, [](ComposeSheet& sheet) { sheet.close(); });
  m_close->setAutoresizingMask(ui::FlexibleLeftMargin);
  bar->addSubview(m_close);
  root->addSubview(bar);
  setView(root);

  // Rows begin 4 points below the bar when compact and 12 points otherwise. Each addCaption call
  // then moves m_next_y down.
  m_next_y = kBarHeight + (m_compact ? 4 : 12);
  // fill() runs only after setView, because the row helpers take their widths from
  // view()->bounds().
  fill();
}

std::shared_ptr<ui::Button> ComposeSheet::barButton(const char* titleKey, ui::Rect frame,
                                                    std::function<void(ComposeSheet&)> action) {
  auto button = std::make_shared<ui::Button>(frame);
  button->setTitle(platform::localizedString(titleKey), ui::ControlStateNormal);
  button->setTitleColor(ui::Color{0.0f, 0.44f, 0.9f, 1}, ui::ControlStateNormal);
  // weak_from_this is empty unless the sheet is owned by a shared_ptr. The closure holds only this
  // weak reference, so a press after the sheet is gone finds nothing to lock and does nothing.
  // static_pointer_cast holds because only ComposeSheet makes these buttons.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  button->addTarget(ui::ControlEventTouchUpInside, [weak, action = std::move(action)](ui::Control&) {
    if (auto self = std::static_pointer_cast<ComposeSheet>(weak.lock())) action(*self);
  });
  return button;
}

void ComposeSheet::setLeadingButton(const char* titleKey, std::function<void(ComposeSheet&)> action) {
  // The earlier leading button is removed from the bar first, so calling this twice leaves a
  // single button.
  if (m_leading) m_leading->removeFromSuperview();
  m_leading = barButton(titleKey, {8, 4, 92, 36}, std::move(action));
  // The new button goes into the close button's superview, which is the bar. Before loadView has
  // built the bar, the button is only stored.
  if (m_close && m_close->superview()) m_close->superview()->addSubview(m_leading);
}

void ComposeSheet::setTitleText(const std::string& text) {
  // Before the view is loaded, m_title is null and the text is dropped.
  if (m_title) m_title->setText(text);
}

ComposeSheet::Metrics ComposeSheet::metrics() const {
  Metrics m;
  m.margin = m_compact ? 10 : 24;
  m.captionWidth = m_compact ? 128 : 190;
  m.fontSize = m_compact ? 12 : 15;
  // Line height is the font size times 1.3, rounded. 12-point compact type gives 15.6, rounded to
  // 16; 15-point type gives 19.5, rounded to 20.
  m.line = std::round(m.fontSize * 1.3);
  m.gap = m_compact ? 6 : 12;
  return m;
}

ui::Rect ComposeSheet::addCaption(const char* captionKey, double height) {
  const Metrics m = metrics();
  const double w = view()->bounds().width();
  // The caption is one line high at the top of its row and 8 points narrower than its column,
  // leaving space before the value.
  auto caption = std::make_shared<ui::Label>(ui::Rect{m.margin, m_next_y, m.captionWidth - 8, m.line});
  caption->setFont(ui::Font::systemFont(m.fontSize));
  caption->setTextColor(ui::Color::grey(0.42f));
  caption->setText(platform::localizedString(captionKey));
  caption->setAdjustsFontSizeToFitWidth(true);
  caption->setMinimumScaleFactor(0.7);
  view()->addSubview(caption);
  // A hairline lies half a gap below the row's room and runs from the margin to the view's right
  // edge. With regular metrics it sits at m_next_y + height + 6.
  auto rule = std::make_shared<ui::View>(ui::Rect{m.margin, m_next_y + height + m.gap / 2, w - m.margin, 1});
  rule->setBackgroundColor(ui::Color::grey(0.85f));
  view()->addSubview(rule);
  m_captions.push_back(caption);
  // The room starts after the caption column and ends one margin before the right edge. A
  // 1024-wide view with regular metrics gives x 214 and width 1024 - 48 - 190 = 786.
  const ui::Rect value{m.margin + m.captionWidth, m_next_y, w - 2 * m.margin - m.captionWidth, height};
  // The next row starts one gap below this room, so rows never overlap as long as they are added
  // in order.
  m_next_y += height + m.gap;
  return value;
}

std::shared_ptr<ui::Label> ComposeSheet::addRow(const char* captionKey, const std::string& value, int lines) {
  const Metrics m = metrics();
  const ui::Font font = ui::Font::systemFont(m.fontSize);
  const double width = view()->bounds().width() - 2 * m.margin - m.captionWidth;
  // As high as the text it shows, so its first line lies level with the caption.
  const int shown = std::clamp(static_cast<int>(ui::layoutLines(value, font, width, lines).size()), 1, std::max(1, lines));
  // The row is m.line * shown high. shown is the number of lines layoutLines wraps the text into,
  // clamped to 1 through lines. An empty value still gets one line, and a five-line value with
  // lines = 2 gets two, with the rest cut by setNumberOfLines.
  auto text = std::make_shared<ui::Label>(addCaption(captionKey, m.line * shown));
  text->setFont(font);
  text->setNumberOfLines(shown);
  text->setText(value);
  view()->addSubview(text);
  // m_captions.back() is the caption that addCaption has just pushed, so this value is paired with
  // it for rows().
  m_rows.emplace_back(m_captions.back(), text);
  return text;
}

std::shared_ptr<ui::TextView> ComposeSheet::addEditableRow(const char* captionKey, const std::string& value,
                                                           int lines) {
  const Metrics m = metrics();
  // A white page to write on around the value's room, so that its text
  // lines up with the other values and its first line with the caption.
  const ui::Rect room = addCaption(captionKey, m.line * std::max(1, lines));
  // The height is always lines line heights, whatever the body's length, unlike addRow, which fits
  // its text. The frame grows 8 points left and 5 up but keeps its right and bottom edges.
  auto text = std::make_shared<ui::TextView>(ui::Rect{room.x() - 8, room.y() - 5, room.width() + 8, room.height() + 5});
  text->setFont(ui::Font::systemFont(m.fontSize));
  text->setText(value);
  text->setBackgroundColor(ui::Color::white());
  text->layer().borderWidth = 1;
  text->layer().borderColor = ui::Color::grey(0.8f);
  view()->addSubview(text);
  m_rows.emplace_back(m_captions.back(), text);
  return text;
}

std::vector<std::pair<std::string, std::string>> ComposeSheet::rows() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [caption, value] : m_rows) {
    // Reads each value's current text, so an edited body shows as edited. A value that is neither
    // a Label nor a TextView is skipped.
    if (const auto* label = dynamic_cast<const ui::Label*>(value.get())) out.emplace_back(caption->text(), label->text());
    else if (const auto* text = dynamic_cast<const ui::TextView*>(value.get())) out.emplace_back(caption->text(), text->text());
  }
  return out;
}

// ---- mail ----

void MailComposeViewController::fill() {
  // The draft is written before any row is built, so writtenFile() and the last row reflect this
  // first write. m_written is true when write's result is non-empty.
  m_written = !m_composer.write(&m_error).empty();
  const MailMessage& message = m_composer.message();
  setTitleText(message.subject);

  std::string to;
  // Recipients are joined with ", " and no leading separator, so {"a","b"} gives "a, b".
  for (const std::string& recipient : message.recipients) to += (to.empty() ? "" : ", ") + recipient;
  addRow("MailSheetTo", to);
  addRow("MailSheetSubject", message.subject);
  std::string attachments;
  for (const MailAttachment& a : message.attachments)
    attachments += (attachments.empty() ? "" : "\n") + a.fileName + "  (" + a.mimeType + ")";
  // One line per attachment. With no attachments the value is empty, and addRow still gives the
  // row one line.
  addRow("MailSheetAttachments", attachments, static_cast<int>(message.attachments.size()));
  std::string body = message.bodyIsHTML ? plainText(message.body) : message.body;
  // Blank lines at the end would only take the room of the lines shown.
  while (!body.empty() && (body.back() == '\n' || body.back() == ' ')) body.pop_back();
  // The body exactly as it is put in the editor. finish compares the editor's text against it, so
  // an untouched HTML body is never replaced by its plain-text form.
  m_shown_body = body;
  m_body = addEditableRow("MailSheetBody", body, compact() ? 3 : 10);
  // The cast holds because this action is attached only to a MailComposeViewController.
  setLeadingButton("MailSheetSend", [](ComposeSheet& sheet) { static_cast<MailComposeViewController&>(sheet).send(); });
  // The last row shows the written file, or the outbox folder followed by the error when the write
  // failed.
  if (m_written)
    addRow("MailSheetOutbox", m_composer.writtenFile().string(), 2);
  else
    addRow("MailSheetNotWritten", MailComposer::outboxFolder().string() + ": " + m_error, 2);
}

void MailComposeViewController::send() { finish(MailComposeResult::Sent); }

void MailComposeViewController::close() { finish(MailComposeResult::Saved); }

void MailComposeViewController::finish(MailComposeResult done) {
  // Told once.
  const auto finished = std::exchange(m_finished, nullptr);
  // std::exchange empties m_finished before anything else, so a second press of Send or Close
  // returns here. With no callback set, nothing is written at all.
  if (!finished) return;
  MailMessage& message = m_composer.message();
  // Only an edited body is taken back into the message, through htmlOf when the body is HTML, and
  // then written again. An unedited draft is rewritten only if the earlier write failed.
  if (m_body && m_body->text() != m_shown_body) {
    message.body = message.bodyIsHTML ? htmlOf(m_body->text()) : m_body->text();
    m_written = !m_composer.write(&m_error).empty();
  } else if (!m_written) {
    m_written = !m_composer.write(&m_error).empty();
  }
  // Failed replaces the chosen result whenever the last write did not succeed, and m_error carries
  // that write's message.
  finished(m_written ? done : MailComposeResult::Failed, m_error);
}

bool MailComposeViewController::presentFrom(ui::ViewController* presenter) {
  if (!presenter) return false;
  while (presenter->presentedViewController()) presenter = presenter->presentedViewController().get();
  presenter->presentViewController(shared_from_this(), true);
  // Success means presenting actually set a presenting controller.
  return presentingViewController() != nullptr;
}

void MailComposeViewController::dismiss() {
  // Does nothing when the sheet is not presented.
  if (auto* from = presentingViewController()) from->dismissViewControllerAnimated(true);
}

// ---- social ----

std::shared_ptr<SocialComposeViewController> SocialComposeViewController::composeViewControllerForServiceType(
    const std::string& service) {
  // Returns null when the service is not offered. The constructor is private, so instances come
  // from this factory under a shared_ptr.
  if (!SocialComposer::isAvailableForServiceType(service)) return nullptr;
  return std::shared_ptr<SocialComposeViewController>(new SocialComposeViewController(service));
}

void SocialComposeViewController::fill() {
  std::string error;
  // Posts before building any row, so posted() means something only once the view is loaded. error
  // carries the reason shown in the last row.
  m_posted = SocialComposer::post(m_post, &error);
  setTitleText(serviceTitle(m_post.service));
  addRow("PostSheetText", m_post.text, compact() ? 2 : 3);
  addRow("PostSheetLink", m_post.url);
  if (!m_post.jpegImages.empty()) {
    const ui::Rect strip = addCaption("PostSheetImages", compact() ? 72 : 150);
    double x = strip.x();
    for (const std::string& jpeg : m_post.jpegImages) {
      auto image = platform::decodeJpeg(jpeg);
      // An image that fails to decode or reports a non-positive height is skipped without leaving
      // a gap.
      if (!image || image->height <= 0) continue;
      const double height = strip.height();
      // Each thumbnail fills the strip's height and keeps its aspect, so a 1600×1200 image in a
      // 150-point strip becomes 200 wide. Thumbnails are laid left to right, 10 points apart, and
      // may run past the strip's width.
      const double width = std::round(height * image->width / image->height);
      auto shown = std::make_shared<ui::ImageView>(ui::Rect{x, strip.y(), width, height});
      shown->setImage(ui::Image::withPixels(std::make_shared<const platform::Image>(std::move(*image))));
      shown->setContentMode(ui::ContentMode::ScaleAspectFit);
      shown->layer().borderWidth = 1;
      shown->layer().borderColor = ui::Color::grey(0.7f);
      view()->addSubview(shown);
      x += width + 10;
    }
  }
  const std::filesystem::path journal = SocialComposer::journalFolder() / SocialComposer::kJournalFile;
  if (m_posted)
    addRow("PostSheetJournal", journal.string(), 2);
  else
    addRow("PostSheetNotWritten", journal.string() + ": " + error, 2);
}

void SocialComposeViewController::close() {
  // Dismisses the sheet when it was presented. Otherwise, if its view is loaded, it removes that
  // view from its superview; with no loaded view it does nothing.
  if (presentingViewController()) {
    dismissViewControllerAnimated(true);
  } else if (auto v = viewIfLoaded()) {
    v->removeFromSuperview();
  }
}

}  // namespace platform::services
