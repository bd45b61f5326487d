#pragma once
// Editable text: a one-line field (a control) and a multi-line text view.
// Typed text reaches the first responder through `KeyInput`; user edits send
// editing changed and post the text-did-change notification, programmatic
// `setText` does not.
#include <memory>
#include <string>
#include <string_view>

#include "Platform/ui/Control.h"
#include "Platform/ui/Responder.h"

namespace ui {

class TextField;
class TextView;

// A byte range of the UTF-8 text.
struct TextRange {
  std::size_t location = 0;
  std::size_t length = 0;
};

enum class ReturnKeyType { Default, Go, Join, Next, Route, Search, Send, Done, EmergencyCall };
enum class AutocapitalizationType { None, Words, Sentences, AllCharacters };
enum class AutocorrectionType { Default, No, Yes };
enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, EmailAddress };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class TextBorderStyle { None, Line, Bezel, RoundedRect };

inline constexpr const char* TextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* TextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";

// The typing options both kinds share.
struct TextInputTraits {
  ReturnKeyType returnKeyType = ReturnKeyType::Default;
  AutocapitalizationType autocapitalizationType = AutocapitalizationType::Sentences;
  AutocorrectionType autocorrectionType = AutocorrectionType::Default;
  KeyboardType keyboardType = KeyboardType::Default;
  bool enablesReturnKeyAutomatically = false;
  bool secureTextEntry = false;
};

// Applies the capitalisation to text typed after `before`.
std::string autocapitalize(AutocapitalizationType type, std::string_view before, std::string_view typed);

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  virtual bool textFieldShouldEndEditing(TextField&) { return true; }
  virtual void textFieldDidEndEditing(TextField&) {}
  virtual bool textField_shouldChangeCharactersInRange(TextField&, TextRange, std::string_view) { return true; }
  virtual bool textFieldShouldClear(TextField&) { return true; }
  virtual bool textFieldShouldReturn(TextField&) { return true; }
};

class TextField : public Control, public KeyInput {
 public:
  explicit TextField(Rect frame = {});

  const std::string& text() const { return m_text; }
  void setText(std::string text) { m_text = std::move(text); }
  const std::string& placeholder() const { return m_placeholder; }
  void setPlaceholder(std::string p) { m_placeholder = std::move(p); }
  // Lighter than the text, yet readable on the field's white.
  const Color& placeholderColor() const { return m_placeholder_color; }
  void setPlaceholderColor(Color c) { m_placeholder_color = std::move(c); }
  const Font& font() const { return m_font; }
  void setFont(Font f) { m_font = std::move(f); }
  const Color& textColor() const { return m_color; }
  void setTextColor(Color c) { m_color = std::move(c); }
  TextAlignment textAlignment() const { return m_alignment; }
  void setTextAlignment(TextAlignment a) { m_alignment = a; }
  TextBorderStyle borderStyle() const { return m_border; }
  void setBorderStyle(TextBorderStyle s) { m_border = s; }
  const Image& background() const { return m_background; }
  void setBackground(Image i) { m_background = std::move(i); }
  TextFieldViewMode clearButtonMode() const { return m_clear_mode; }
  void setClearButtonMode(TextFieldViewMode m) { m_clear_mode = m; }
  TextInputTraits& traits() { return m_traits; }
  const TextInputTraits& traits() const { return m_traits; }
  std::shared_ptr<TextFieldDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(std::weak_ptr<TextFieldDelegate> d) { m_delegate = std::move(d); }
  bool isEditing() const { return m_editing; }

  // Where the text is drawn; subclasses indent it.
  virtual Rect textRectForBounds(Rect bounds) const { return bounds; }
  virtual Rect editingRectForBounds(Rect bounds) const { return textRectForBounds(bounds); }
  // Whether the clear button shows now, and where.
  bool clearButtonVisible() const;
  Rect clearButtonRect() const;

  // Typing, as the keyboard does it.
  void insertText(std::string_view text) override;
  void deleteBackward() override;
  bool hasText() const override { return !m_text.empty(); }
  void returnKey() override;
  // The clear button was pressed.
  void clear();

  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool canResignFirstResponder() const override;
  bool becomeFirstResponder() override;

 protected:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;
  void endTracking(const Touch& touch, const Event& event) override;
  // A user edit changed the text.
  void textDidChange();

 private:
  bool replace(TextRange range, std::string_view with);

  std::string m_text;
  std::string m_placeholder;
  Color m_placeholder_color = Color::grey(0.45f);
  Font m_font = Font::systemFont(17);
  Color m_color = Color::black();
  TextAlignment m_alignment = TextAlignment::Natural;
  TextBorderStyle m_border = TextBorderStyle::None;
  Image m_background;
  TextFieldViewMode m_clear_mode = TextFieldViewMode::Never;
  TextInputTraits m_traits;
  std::weak_ptr<TextFieldDelegate> m_delegate;
  bool m_editing = false;
};

class TextViewDelegate {
 public:
  virtual ~TextViewDelegate() = default;
  virtual bool textViewShouldBeginEditing(TextView&) { return true; }
  virtual void textViewDidBeginEditing(TextView&) {}
  virtual bool textViewShouldEndEditing(TextView&) { return true; }
  virtual void textViewDidEndEditing(TextView&) {}
  virtual bool textView_shouldChangeTextInRange(TextView&, TextRange, std::string_view) { return true; }
  virtual void textViewDidChange(TextView&) {}
};

class TextView : public View, public KeyInput {
 public:
  explicit TextView(Rect frame = {});

  const std::string& text() const { return m_text; }
  void setText(std::string text) { m_text = std::move(text); }
  const Font& font() const { return m_font; }
  void setFont(Font f) { m_font = std::move(f); }
  const Color& textColor() const { return m_color; }
  void setTextColor(Color c) { m_color = std::move(c); }
  bool isEditable() const { return m_editable; }
  void setEditable(bool e);
  EdgeInsets contentInset() const { return m_inset; }
  void setContentInset(EdgeInsets e) { m_inset = e; }
  TextInputTraits& traits() { return m_traits; }
  const TextInputTraits& traits() const { return m_traits; }
  std::shared_ptr<TextViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(std::weak_ptr<TextViewDelegate> d) { m_delegate = std::move(d); }
  bool isEditing() const { return m_editing; }

  void insertText(std::string_view text) override;
  void deleteBackward() override;
  bool hasText() const override { return !m_text.empty(); }

  bool canBecomeFirstResponder() const override { return m_editable; }
  bool canResignFirstResponder() const override;
  bool becomeFirstResponder() override;
  void touchesBegan(const TouchList&, const Event&) override {}
  void touchesEnded(const TouchList& touches, const Event& event) override;

 protected:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;

 private:
  bool replace(TextRange range, std::string_view with);

  std::string m_text;
  Font m_font = Font::systemFont(12);
  Color m_color = Color::black();
  bool m_editable = true;
  EdgeInsets m_inset;
  TextInputTraits m_traits;
  std::weak_ptr<TextViewDelegate> m_delegate;
  bool m_editing = false;
};

namespace detail {
// Posts a text-did-change notification for a field or a text view.
void postTextDidChange(const char* name, const void* object);
}  // namespace detail

}  // namespace ui
