#pragma once
// Editable text: a one-line field (a control) and a multi-line text view.
// Typed text reaches the first responder through `KeyInput`; user edits send
// editing changed and post the text-did-change notification, programmatic
// `setText` does not. Both keep a caret and a selection that the keys and a
// tap move, in whole characters (code points).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ui/Control.h"
#include "Platform/ui/Graphics.h"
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

// The line (of lines laid out over the text) that shows the caret at
// `offset`: the last one starting at or before it.
std::size_t lineOfOffset(const std::vector<TextLineSpan>& lines, std::size_t offset);
// The character boundary of the line nearest to `x` points from its start.
std::size_t offsetAtX(std::string_view text, TextLineSpan line, double x, const Font& font);
// The character boundary of the line nearest to `x`, a distance from its
// start, where `width(from, to)` is how wide the text between two of its
// boundaries is drawn.
std::size_t offsetNearest(std::string_view text, TextLineSpan line, double x,
                          const std::function<double(std::size_t, std::size_t)>& width);

// The text, caret and selection that fields and text views share, and the
// editing keys. Offsets are bytes of the UTF-8 text, always on character
// boundaries.
class EditableText : public KeyInput {
 public:
  const std::string& text() const { return m_text; }
  // Not an edit: nothing is told; the caret goes to the end.
  void setText(std::string text);
  // The selection; its length is 0 when it is only the caret.
  TextRange selectedRange() const;
  // Clamped to the text and its characters; the caret at its end.
  void setSelectedRange(TextRange range);
  std::size_t caretOffset() const { return m_caret; }

  void insertText(std::string_view text) override;
  void deleteBackward() override;
  void deleteForward() override;
  bool hasText() const override { return !m_text.empty(); }
  void moveCaret(CaretMove move, bool extend) override;
  void selectAll() override;
  void cancelEditing() override;

 protected:
  // Editing began: the text it may be given back.
  void keepTextBeforeEditing() { m_before_editing = m_text; }
  virtual bool acceptsTyping() const { return true; }
  virtual AutocapitalizationType autocapitalization() const = 0;
  // The delegate's say before a user edit, and the news after it.
  virtual bool shouldReplace(TextRange range, std::string_view with) = 0;
  virtual void didEdit() = 0;
  // The lines the text is shown on and their font, for Up, Down, Home and End.
  virtual std::vector<TextLineSpan> caretLines() const { return {{0, m_text.size()}}; }
  virtual const Font& caretFont() const = 0;
  // The caret or the selection moved, or the text changed under them.
  virtual void selectionDidChange() {}

 private:
  void setCaret(std::size_t anchor, std::size_t caret);
  // Replaces the range and puts the caret after what went in.
  bool replace(TextRange range, std::string_view with);
  void erase(bool forward);

  std::string m_text;
  std::string m_before_editing;
  std::size_t m_anchor = 0;
  std::size_t m_caret = 0;
};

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
  virtual void textFieldDidChangeSelection(TextField&) {}
};

class TextField : public Control, public EditableText {
 public:
  explicit TextField(Rect frame = {});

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
  // Where the text is drawn within the background or border and left of the
  // clear button.
  Rect drawnTextRect() const;
  // What is drawn for a part of the text: bullets for secure entry.
  std::string shownText(std::string_view part) const;
  // While editing, where the shown text starts: it scrolls to keep the
  // caret in sight when it is wider than the field.
  double editingTextX() const;
  // From the shown text's start: the caret before the byte `offset`, and
  // the stretches that show the selection (apart where right-to-left text
  // reorders it).
  double caretAdvance(std::size_t offset) const;
  std::vector<std::pair<double, double>> selectionSpans() const;
  // The character boundary nearest to a point in the field.
  std::size_t offsetAtPoint(Point p) const;

  // A line break typed is the return key.
  void insertText(std::string_view text) override;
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
  AutocapitalizationType autocapitalization() const override { return m_traits.autocapitalizationType; }
  bool shouldReplace(TextRange range, std::string_view with) override;
  void didEdit() override { textDidChange(); }
  const Font& caretFont() const override { return m_font; }
  void selectionDidChange() override;

 private:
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

class TextView : public View, public EditableText {
 public:
  explicit TextView(Rect frame = {});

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

  // Where the lines are drawn, and the lines the text wraps into there.
  Rect textContainerRect() const;
  std::vector<TextLineSpan> lineSpans() const;
  // The first line drawn: while editing, the text scrolls so that the
  // caret's line stays in sight.
  std::size_t firstShownLine(const std::vector<TextLineSpan>& lines) const;
  // The character boundary nearest to a point in the view.
  std::size_t offsetAtPoint(Point p) const;

  bool canBecomeFirstResponder() const override { return m_editable; }
  bool canResignFirstResponder() const override;
  bool becomeFirstResponder() override;
  void touchesBegan(const TouchList&, const Event&) override {}
  void touchesEnded(const TouchList& touches, const Event& event) override;
  // While editing it keeps its taps from the tap recognisers of its
  // ancestors: a tap in the text places the caret.
  bool gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) const override;

 protected:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;
  bool acceptsTyping() const override { return m_editable; }
  AutocapitalizationType autocapitalization() const override { return m_traits.autocapitalizationType; }
  bool shouldReplace(TextRange range, std::string_view with) override;
  void didEdit() override;
  std::vector<TextLineSpan> caretLines() const override { return lineSpans(); }
  const Font& caretFont() const override { return m_font; }

 private:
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
