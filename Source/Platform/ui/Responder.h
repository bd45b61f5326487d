#pragma once
// The responder chain: touches a view does not handle go to its next
// responder, and one responder at a time is the first responder that
// receives typed text.
#include <string_view>

#include "Platform/ui/Touch.h"

namespace ui {

class Responder {
 public:
  Responder() = default;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  virtual ~Responder();

  virtual Responder* nextResponder() const { return nullptr; }

  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  // The current first responder resigns first; false when it refuses or
  // this responder can't become one.
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const { return s_first == this; }
  static Responder* firstResponder() { return s_first; }

  // Set while `View::endEditing(true)` makes a responder resign whatever its
  // delegate says.
  static bool forcingResign() { return s_forcing; }
  struct ForceResign {
    ForceResign() : m_was(s_forcing) { s_forcing = true; }
    ~ForceResign() { s_forcing = m_was; }
    bool m_was;
  };

  // Default: pass to the next responder.
  virtual void touchesBegan(const TouchList& touches, const Event& event);
  virtual void touchesMoved(const TouchList& touches, const Event& event);
  virtual void touchesEnded(const TouchList& touches, const Event& event);
  virtual void touchesCancelled(const TouchList& touches, const Event& event);

 protected:
  // Run once the first responder has changed, before the keyboard is told.
  virtual void didBecomeFirstResponder() {}
  virtual void didResignFirstResponder() {}

 private:
  static inline Responder* s_first = nullptr;
  static inline int s_changing = 0;
  static inline bool s_forcing = false;
};

namespace detail {
// Told of every change of the first responder (the keyboard stand-in).
void firstResponderChanged(Responder* now);
// The first responder is being destroyed: forget it without notifications.
void firstResponderDestroyed();
}  // namespace detail

// Where an arrow, Home or End key takes the caret.
enum class CaretMove { Left, Right, Up, Down, LineStart, LineEnd };

// A responder that takes typed text (text fields, text views).
class KeyInput {
 public:
  virtual ~KeyInput() = default;
  // Typing replaces the selection, or goes in at the caret.
  virtual void insertText(std::string_view text) = 0;
  // Erases the selection, or the character before / after the caret.
  virtual void deleteBackward() = 0;
  virtual void deleteForward() {}
  virtual bool hasText() const = 0;
  // The return key; text views insert a line break, fields ask their delegate.
  virtual void returnKey() { insertText("\n"); }
  // With `extend` the selection runs from where it began to the moved caret.
  virtual void moveCaret(CaretMove, bool /*extend*/) {}
  virtual void selectAll() {}
  // Escape: typing ends, and the text is given back as it was when it began.
  virtual void cancelEditing() {}
};

}  // namespace ui
