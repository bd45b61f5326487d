/*
 * Edits text shared by a one-line field and a multi-line view. EditableText keeps the text with
 * anchor and caret byte offsets and sends each edit through replace. replace asks shouldReplace
 * first, then fires the selectionDidChange and didEdit hooks. TextField and TextView fill in those
 * hooks by asking their delegates and by sending control events or notifications. They turn taps
 * into byte offsets with the installed measurer and follow the editing state through
 * first-responder callbacks. Free helpers uppercase typed letters and find lines and offsets by x
 * position.
 */
#include "Platform/ui/TextField.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Platform/ui/GestureRecognizer.h"

namespace ui {

namespace {

// Side of the square clear button; clearButtonRect sets it 5 points in from the right edge and
// centres it vertically.
constexpr double kClearButtonSize = 19;

bool isWordBreak(char c) { return c == ' ' || c == '\n' || c == '\t'; }

}  // namespace

// context grows by each output character, so letters later in typed are judged by what was typed
// before them. For Words, before "new" and typed " york" give " York". Non-letters are never
// changed.
std::string autocapitalize(AutocapitalizationType type, std::string_view before, std::string_view typed) {
  std::string out(typed);
  if (type == AutocapitalizationType::None) return out;
  // The last non-blank character before each letter decides.
  std::string context(before);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      bool upper = false;
      switch (type) {
        case AutocapitalizationType::AllCharacters: upper = true; break;
        case AutocapitalizationType::Words: upper = context.empty() || isWordBreak(context.back()); break;
        case AutocapitalizationType::Sentences: {
          // At the start, on a new line, or after an end mark and a blank.
          std::size_t i = context.size();
          bool new_line = false;
          while (i > 0 && isWordBreak(context[i - 1])) new_line |= context[--i] == '\n';
          // The i < context.size() test requires at least one blank after the end mark. "Hi." then
          // "a" stays lowercase, while "Hi. " then "a" gives "A".
          upper = i == 0 || new_line ||
                  ((context[i - 1] == '.' || context[i - 1] == '!' || context[i - 1] == '?') && i < context.size());
          break;
        }
        case AutocapitalizationType::None: break;
      }
      if (upper) c = char(std::toupper(u));
    }
    // The possibly uppercased character becomes context for the next one.
    context.push_back(c);
  }
  return out;
}

std::size_t lineOfOffset(const std::vector<TextLineSpan>& lines, std::size_t offset) {
  std::size_t line = 0;
  while (line + 1 < lines.size() && lines[line + 1].start <= offset) ++line;
  return line;
}

std::size_t offsetAtX(std::string_view text, TextLineSpan line, double x, const Font& font) {
  // The measurer works on the line alone, so its offset is shifted by line.start back into the
  // whole text.
  return line.start + textMeasurer().offsetAtX(text.substr(line.start, line.end - line.start), x, font);
}

std::size_t offsetNearest(std::string_view text, TextLineSpan line, double x,
                          const std::function<double(std::size_t, std::size_t)>& width) {
  // Adds the width of each code point, and stops at the first boundary whose character middle lies
  // right of x. With 10-point characters and x = 14, the walk passes the first character (middle
  // 5) and stops before the second (middle 15), returning start + 1. A negative x gives
  // line.start, and an x past the end gives line.end.
  double left = 0;
  std::size_t at = line.start;
  while (at < line.end) {
    const std::size_t next = std::min(utf8Next(text, at), line.end);
    const double right = left + width(at, next);
    // Past the middle of a character the caret goes after it.
    if (x < (left + right) / 2) break;
    left = right;
    at = next;
  }
  return at;
}

// Editable text.

void EditableText::setText(std::string text) {
  // The caret goes to the end with nothing selected; setCaret is bypassed, so selectionDidChange
  // is not fired.
  m_text = std::move(text);
  m_anchor = m_caret = m_text.size();
}

void EditableText::setCaret(std::size_t anchor, std::size_t caret) {
  // Unchanged positions return early, so the hook fires only on a real move.
  if (anchor == m_anchor && caret == m_caret) return;
  m_anchor = anchor;
  m_caret = caret;
  selectionDidChange();
}

// The anchor may be after the caret; the range is always ordered.
TextRange EditableText::selectedRange() const {
  const std::size_t start = std::min(m_anchor, m_caret);
  return {start, std::max(m_anchor, m_caret) - start};
}

void EditableText::setSelectedRange(TextRange range) {
  const std::size_t anchor = utf8Floor(m_text, range.location);
  // The length is clamped to what follows the anchor, then the end is snapped. With 10 bytes, {8,
  // 5} ends at 8 + min(5, 2) = 10. A location past the end snaps to the size and gives an empty
  // range there.
  setCaret(anchor, utf8Floor(m_text, anchor + std::min(range.length, m_text.size() - anchor)));
}

bool EditableText::replace(TextRange range, std::string_view with) {
  range.location = utf8Floor(m_text, range.location);
  range.length = utf8Floor(m_text, range.location + std::min(range.length, m_text.size() - range.location)) -
                 range.location;
  // The delegate sees the range already snapped to code point boundaries; a veto leaves text and
  // caret unchanged.
  if (!shouldReplace(range, with)) return false;
  m_text.replace(range.location, range.length, with);
  // The caret collapses just after the inserted text.
  const std::size_t caret = std::min(range.location + with.size(), m_text.size());
  setCaret(caret, caret);
  didEdit();
  return true;
}

void EditableText::insertText(std::string_view text) {
  if (text.empty() || !acceptsTyping()) return;
  const TextRange range = selectedRange();
  // Typed text replaces the selection; autocapitalize sees only the text before the selection.
  replace(range, autocapitalize(autocapitalization(), std::string_view(m_text).substr(0, range.location), text));
}

void EditableText::erase(bool forward) {
  if (!acceptsTyping()) return;
  TextRange range = selectedRange();
  // With no selection, the code point next to the caret is removed; at either end of the text
  // there is none, and nothing happens.
  if (range.length == 0) {
    const std::size_t other = forward ? utf8Next(m_text, m_caret) : utf8Prev(m_text, m_caret);
    if (other == m_caret) return;
    range = {std::min(other, m_caret), std::max(other, m_caret) - std::min(other, m_caret)};
  }
  replace(range, {});
}

void EditableText::deleteBackward() { erase(false); }

void EditableText::deleteForward() { erase(true); }

void EditableText::selectAll() { setCaret(0, m_text.size()); }

// Acts only while this object is the first responder. It puts back the text saved by
// keepTextBeforeEditing, then resigns.
void EditableText::cancelEditing() {
  auto* responder = dynamic_cast<Responder*>(this);
  if (!responder || !responder->isFirstResponder()) return;
  if (m_text != m_before_editing) {
    // Told as an edit, so that whoever follows the typing follows this too.
    m_text = m_before_editing;
    setCaret(m_text.size(), m_text.size());
    didEdit();
  }
  // While force is alive, canResignFirstResponder returns true without asking the delegate, so
  // cancelling cannot be refused.
  Responder::ForceResign force;
  responder->resignFirstResponder();
}

void EditableText::moveCaret(CaretMove move, bool extend) {
  const TextRange selected = selectedRange();
  std::size_t to = m_caret;
  switch (move) {
    case CaretMove::Left:
      // A selection given up leaves the caret at its start.
      to = selected.length && !extend ? selected.location : utf8Prev(m_text, m_caret);
      break;
    case CaretMove::Right:
      to = selected.length && !extend ? selected.location + selected.length : utf8Next(m_text, m_caret);
      break;
    case CaretMove::Up:
    case CaretMove::Down:
    case CaretMove::LineStart:
    case CaretMove::LineEnd: {
      const std::vector<TextLineSpan> lines = caretLines();
      // Without visual lines the caret stays where it is.
      if (lines.empty()) break;
      const std::size_t line = lineOfOffset(lines, m_caret);
      const TextLineSpan& span = lines[line];
      if (move == CaretMove::LineStart) {
        to = span.start;
      } else if (move == CaretMove::LineEnd) {
        to = span.end;
      } else if (move == CaretMove::Up && line == 0) {
        to = 0;
      } else if (move == CaretMove::Down && line + 1 == lines.size()) {
        to = m_text.size();
      } else {
        // The same distance from the start of the line above or below.
        const std::size_t upto = std::clamp(m_caret, span.start, span.end);
        const double x = textMeasurer().caretX(std::string_view(m_text).substr(span.start, span.end - span.start),
                                               upto - span.start, caretFont());
        to = offsetAtX(m_text, lines[move == CaretMove::Up ? line - 1 : line + 1], x, caretFont());
      }
      break;
    }
  }
  // With extend the anchor stays, so the selection grows or shrinks from it.
  setCaret(extend ? m_anchor : to, to);
}

TextField::TextField(Rect frame) : Control(frame) {}

bool TextField::clearButtonVisible() const {
  // An empty field never shows the button, whatever the mode.
  if (text().empty()) return false;
  switch (m_clear_mode) {
    case TextFieldViewMode::Never: return false;
    case TextFieldViewMode::Always: return true;
    case TextFieldViewMode::WhileEditing: return m_editing;
    case TextFieldViewMode::UnlessEditing: return !m_editing;
  }
  return false;
}

Rect TextField::clearButtonRect() const {
  const Rect b = bounds();
  return {b.maxX() - kClearButtonSize - 5, b.midY() - kClearButtonSize / 2, kClearButtonSize, kClearButtonSize};
}

Rect TextField::drawnTextRect() const {
  double pad = 0;
  // A background image takes precedence over the border style for the padding.
  if (!m_background.empty()) {
    pad = 4;
  } else {
    switch (m_border) {
      case TextBorderStyle::RoundedRect: pad = 7; break;
      case TextBorderStyle::Line: pad = 2; break;
      case TextBorderStyle::Bezel: pad = 3; break;
      case TextBorderStyle::None: break;
    }
  }
  Rect text = textRectForBounds(Rect({0, 0}, bounds().size)).insetBy(pad, 0);
  // The text stops 4 points short of a visible clear button, and its width never goes below zero.
  if (clearButtonVisible()) text.size.width = std::max(0.0, clearButtonRect().x() - 4 - text.x());
  return text;
}

std::string TextField::shownText(std::string_view part) const {
  if (!m_traits.secureTextEntry) return std::string(part);
  std::string out;
  // Secure entry shows one bullet per code point, so widths and hit tests work on bullets rather
  // than on the text.
  for (std::size_t i = 0, n = utf8Length(part); i < n; ++i) out += "\xE2\x80\xA2";
  return out;
}

double TextField::caretAdvance(std::size_t offset) const {
  if (m_traits.secureTextEntry)
    return textMeasurer().widthOfText(shownText(std::string_view(text()).substr(0, offset)), m_font);
  return textMeasurer().caretX(text(), offset, m_font);
}

std::vector<std::pair<double, double>> TextField::selectionSpans() const {
  const TextRange selected = selectedRange();
  if (m_traits.secureTextEntry)
    return {{caretAdvance(selected.location), caretAdvance(selected.location + selected.length)}};
  return textMeasurer().spansOf(text(), selected.location, selected.location + selected.length, m_font);
}

double TextField::editingTextX() const {
  const Rect rect = drawnTextRect();
  const TextMeasurer& measure = textMeasurer();
  const double width = measure.widthOfText(shownText(text()), m_font);
  // When the shown text plus 2 points overflows, the text is shifted left so the caret stays 2
  // points inside the right edge. Alignment is then ignored. With x 0, width 100 and caret 150,
  // the start is min(0, 100 - 2 - 150) = -52. The min keeps the start from passing right of
  // rect.x.
  if (width + 2 > rect.width()) {
    // The caret at the right edge once it would pass it.
    const double caret = caretAdvance(caretOffset());
    return rect.x() + std::min(0.0, rect.width() - 2 - caret);
  }
  switch (m_alignment) {
    case TextAlignment::Center: return rect.midX() - width / 2;
    case TextAlignment::Right: return rect.maxX() - width;
    default: return rect.x();
  }
}

// Mirrors where the text is drawn, so a tap maps to what is on screen. While not editing,
// overflowing text stays left-aligned.
std::size_t TextField::offsetAtPoint(Point p) const {
  const Rect rect = drawnTextRect();
  const std::string shown = shownText(text());
  double x0 = rect.x();
  if (m_editing) {
    x0 = editingTextX();
  } else if (const double width = textMeasurer().widthOfText(shown, m_font); width <= rect.width()) {
    if (m_alignment == TextAlignment::Center) x0 = rect.midX() - width / 2;
    else if (m_alignment == TextAlignment::Right) x0 = rect.maxX() - width;
  }
  const std::size_t at = offsetAtX(shown, {0, shown.size()}, p.x - x0, m_font);
  if (!m_traits.secureTextEntry) return at;
  // As many characters of the text as bullets before the point.
  std::size_t offset = 0;
  // Steps through the real text by as many code points as there are bullets before the tap.
  for (std::size_t n = utf8Length(std::string_view(shown).substr(0, at)); n > 0; --n) offset = utf8Next(text(), offset);
  return offset;
}

bool TextField::shouldReplace(TextRange range, std::string_view with) {
  auto d = delegate();
  return !d || d->textField_shouldChangeCharactersInRange(*this, range, with);
}

void TextField::insertText(std::string_view text) {
  // Only a lone newline counts as the return key; a newline inside longer text is inserted.
  if (text == "\n") {
    returnKey();
    return;
  }
  EditableText::insertText(text);
}

void TextField::returnKey() {
  // The delegate or action targets may drop the last owner of the field, so a strong reference
  // holds it until the end.
  auto keep = weak_from_this().lock();
  if (auto d = delegate(); d && !d->textFieldShouldReturn(*this)) return;
  // The field resigns only when some target listens for EditingDidEndOnExit.
  if (allControlEvents() & ControlEventEditingDidEndOnExit) {
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
    resignFirstResponder();
  }
}

void TextField::clear() {
  if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return;
  if (text().empty()) return;
  // setText does not report an edit, so textDidChange sends the change events here.
  setText({});
  textDidChange();
}

void TextField::textDidChange() {
  auto keep = weak_from_this().lock();
  sendActionsForControlEvents(ControlEventEditingChanged);
  detail::postTextDidChange(TextFieldTextDidChangeNotification, this);
}

bool TextField::canResignFirstResponder() const {
  // A forced resign skips the delegate.
  if (Responder::forcingResign()) return true;
  auto d = delegate();
  return !d || d->textFieldShouldEndEditing(const_cast<TextField&>(*this));
}

bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  // Already editing returns true without asking the delegate again.
  if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
  return Control::becomeFirstResponder();
}

void TextField::selectionDidChange() {
  if (auto d = delegate()) d->textFieldDidChangeSelection(*this);
}

void TextField::didBecomeFirstResponder() {
  // m_editing is set and the text saved before the delegate hears of it, so cancelEditing can
  // restore it.
  m_editing = true;
  keepTextBeforeEditing();
  if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(ControlEventEditingDidBegin);
}

void TextField::didResignFirstResponder() {
  m_editing = false;
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(ControlEventEditingDidEnd);
}

void TextField::endTracking(const Touch& touch, const Event& event) {
  Control::endTracking(touch, event);
  if (!bounds().contains(touch.locationInView(this))) return;
  // The clear button's hit area is 5 points larger on each side than the button drawn.
  if (clearButtonVisible() && clearButtonRect().insetBy(-5, -5).contains(touch.locationInView(this))) {
    clear();
    return;
  }
  // The offset is taken before the field starts editing, because m_editing changes where
  // offsetAtPoint expects the text.
  const std::size_t at = offsetAtPoint(touch.locationInView(this));
  if (!m_editing) becomeFirstResponder();
  // A tap places the caret.
  if (m_editing) setSelectedRange({at, 0});
}

// Text view.

TextView::TextView(Rect frame) : View(frame) {}

void TextView::setEditable(bool e) {
  m_editable = e;
  // Turning editing off while editing resigns by force, so the delegate cannot keep it active.
  if (!e && isFirstResponder()) {
    Responder::ForceResign force;
    resignFirstResponder();
  }
}

bool TextView::shouldReplace(TextRange range, std::string_view with) {
  auto d = delegate();
  return !d || d->textView_shouldChangeTextInRange(*this, range, with);
}

void TextView::didEdit() {
  auto keep = weak_from_this().lock();
  if (auto d = delegate()) d->textViewDidChange(*this);
  detail::postTextDidChange(TextViewTextDidChangeNotification, this);
}

bool TextView::canResignFirstResponder() const {
  if (Responder::forcingResign()) return true;
  auto d = delegate();
  return !d || d->textViewShouldEndEditing(const_cast<TextView&>(*this));
}

bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  if (auto d = delegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
  return View::becomeFirstResponder();
}

void TextView::didBecomeFirstResponder() {
  m_editing = true;
  keepTextBeforeEditing();
  if (auto d = delegate()) d->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder() {
  m_editing = false;
  if (auto d = delegate()) d->textViewDidEndEditing(*this);
}

Rect TextView::textContainerRect() const {
  // The container is the bounds minus m_inset and a further fixed padding.
  return Rect({0, 0}, bounds().size).inset(m_inset).inset({8, 5, 8, 5});
}

std::vector<TextLineSpan> TextView::lineSpans() const {
  return layoutLineSpans(text(), m_font, textContainerRect().width());
}

std::size_t TextView::firstShownLine(const std::vector<TextLineSpan>& lines) const {
  if (!m_editing) return 0;
  const double line = textMeasurer().lineHeight(m_font);
  // At least one line counts as shown; the 0.5 lets a container a hair short of a whole line still
  // count it.
  const auto shown = static_cast<std::size_t>(
      std::max(1.0, line > 0 ? std::floor((textContainerRect().height() + 0.5) / line) : 1.0));
  const std::size_t caret = lineOfOffset(lines, caretOffset());
  return caret < shown ? 0 : caret + 1 - shown;
}

std::size_t TextView::offsetAtPoint(Point p) const {
  const std::vector<TextLineSpan> lines = lineSpans();
  const Rect rect = textContainerRect();
  const double height = textMeasurer().lineHeight(m_font);
  const double row = height > 0 ? std::floor((p.y - rect.y()) / height) : 0;
  const std::size_t line =
      firstShownLine(lines) + static_cast<std::size_t>(std::clamp(row, 0.0, double(lines.size())));
  return offsetAtX(text(), lines[std::min(line, lines.size() - 1)], p.x - rect.x(), m_font);
}

void TextView::touchesEnded(const TouchList& touches, const Event&) {
  // Taps on a view that is not editable are ignored.
  if (touches.empty() || !bounds().contains(touches.front()->locationInView(this)) || !m_editable) return;
  const std::size_t at = offsetAtPoint(touches.front()->locationInView(this));
  if (!m_editing) becomeFirstResponder();
  // A tap places the caret.
  if (m_editing) setSelectedRange({at, 0});
}

bool TextView::gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) const {
  // While editing, single-tap, single-finger recognizers on other views are refused, so taps reach
  // this view's touch handling; recognizers on this view always begin.
  if (!m_editing || recognizer.view() == this) return true;
  const auto* tap = dynamic_cast<const TapGestureRecognizer*>(&recognizer);
  return !(tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1);
}

}  // namespace ui
