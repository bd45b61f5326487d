#include "Platform/ui/TextField.h"

#include <cctype>

namespace ui {

namespace {

constexpr double kClearButtonSize = 19;

bool isWordBreak(char c) { return c == ' ' || c == '\n' || c == '\t'; }

}  // namespace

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
          upper = i == 0 || new_line ||
                  ((context[i - 1] == '.' || context[i - 1] == '!' || context[i - 1] == '?') && i < context.size());
          break;
        }
        case AutocapitalizationType::None: break;
      }
      if (upper) c = char(std::toupper(u));
    }
    context.push_back(c);
  }
  return out;
}

TextField::TextField(Rect frame) : Control(frame) {}

bool TextField::clearButtonVisible() const {
  if (m_text.empty()) return false;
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

bool TextField::replace(TextRange range, std::string_view with) {
  if (range.location > m_text.size()) range.location = m_text.size();
  if (range.length > m_text.size() - range.location) range.length = m_text.size() - range.location;
  if (auto d = delegate(); d && !d->textField_shouldChangeCharactersInRange(*this, range, with)) return false;
  m_text.replace(range.location, range.length, with);
  textDidChange();
  return true;
}

void TextField::insertText(std::string_view text) {
  if (text.empty()) return;
  if (text == "\n") {
    returnKey();
    return;
  }
  const std::string typed = autocapitalize(m_traits.autocapitalizationType, m_text, text);
  replace({m_text.size(), 0}, typed);
}

void TextField::deleteBackward() {
  if (m_text.empty()) return;
  std::string shorter = m_text;
  utf8PopBack(shorter);
  replace({shorter.size(), m_text.size() - shorter.size()}, {});
}

void TextField::returnKey() {
  auto keep = weak_from_this().lock();
  if (auto d = delegate(); d && !d->textFieldShouldReturn(*this)) return;
  if (allControlEvents() & ControlEventEditingDidEndOnExit) {
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
    resignFirstResponder();
  }
}

void TextField::clear() {
  if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return;
  if (m_text.empty()) return;
  m_text.clear();
  textDidChange();
}

void TextField::textDidChange() {
  auto keep = weak_from_this().lock();
  sendActionsForControlEvents(ControlEventEditingChanged);
  detail::postTextDidChange(TextFieldTextDidChangeNotification, this);
}

bool TextField::canResignFirstResponder() const {
  if (Responder::forcingResign()) return true;
  auto d = delegate();
  return !d || d->textFieldShouldEndEditing(const_cast<TextField&>(*this));
}

bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
  return Control::becomeFirstResponder();
}

void TextField::didBecomeFirstResponder() {
  m_editing = true;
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
  if (clearButtonVisible() && clearButtonRect().insetBy(-5, -5).contains(touch.locationInView(this))) {
    clear();
    return;
  }
  if (!m_editing) becomeFirstResponder();
}

// Text view.

TextView::TextView(Rect frame) : View(frame) {}

void TextView::setEditable(bool e) {
  m_editable = e;
  if (!e && isFirstResponder()) {
    Responder::ForceResign force;
    resignFirstResponder();
  }
}

bool TextView::replace(TextRange range, std::string_view with) {
  if (range.location > m_text.size()) range.location = m_text.size();
  if (range.length > m_text.size() - range.location) range.length = m_text.size() - range.location;
  if (auto d = delegate(); d && !d->textView_shouldChangeTextInRange(*this, range, with)) return false;
  m_text.replace(range.location, range.length, with);
  auto keep = weak_from_this().lock();
  if (auto d = delegate()) d->textViewDidChange(*this);
  detail::postTextDidChange(TextViewTextDidChangeNotification, this);
  return true;
}

void TextView::insertText(std::string_view text) {
  if (text.empty() || !m_editable) return;
  replace({m_text.size(), 0}, autocapitalize(m_traits.autocapitalizationType, m_text, text));
}

void TextView::deleteBackward() {
  if (m_text.empty() || !m_editable) return;
  std::string shorter = m_text;
  utf8PopBack(shorter);
  replace({shorter.size(), m_text.size() - shorter.size()}, {});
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
  if (auto d = delegate()) d->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder() {
  m_editing = false;
  if (auto d = delegate()) d->textViewDidEndEditing(*this);
}

void TextView::touchesEnded(const TouchList& touches, const Event&) {
  if (touches.empty() || !bounds().contains(touches.front()->locationInView(this))) return;
  if (m_editable && !m_editing) becomeFirstResponder();
}

}  // namespace ui
