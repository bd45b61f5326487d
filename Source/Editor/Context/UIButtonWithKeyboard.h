#pragma once
// A context-bar row that edits a text through the keyboard: it carries a
// hidden text field, and tells one target of the field's text changes, of
// the keyboard coming up or going down, and of the keyboard's frame. Only
// the keyboard brought up by its own field is reported, so that typing
// somewhere else (a plan's name in an alert) never reaches the target.
#include <functional>
#include <memory>
#include <string>

#include "Platform/ui/Control.h"
#include "Platform/ui/TextField.h"

class UIButtonWithKeyboard : public ui::Button, public ui::TextFieldDelegate {
 public:
  // Made through `create`: the field needs the button shared.
  static std::shared_ptr<UIButtonWithKeyboard> create(ui::Rect frame);
  explicit UIButtonWithKeyboard(ui::Rect frame);
  ~UIButtonWithKeyboard() override;

  // The target is kept alive by the button; a callback left empty is one the
  // target does not respond to.
  std::shared_ptr<void> onTextChangedTarget;
  std::function<void(const std::string& text)> onTextChangedSelector;
  // The keyboard's frame in the coordinates of the window's root view.
  std::function<void(ui::Rect frame)> onKeyboardChangeSelector;
  // true when the keyboard comes up, false when it goes down.
  std::function<void(bool shown)> onKeyboardShowHideSelector;
  // The caret or the selection moved in the field.
  std::function<void(const ui::TextField& field)> onSelectionChangedSelector;

  const std::shared_ptr<ui::TextField>& textField() const { return m_text_field; }

  void on_text_changed(ui::TextField& field);
  void keyboardWillShow();
  void keyboardWillHide();
  void keyboardDidChange(ui::Rect screen_frame);

  bool canBecomeFirstResponder() const override { return true; }

  // The return key closes the keyboard.
  bool textFieldShouldReturn(ui::TextField& field) override;
  bool textFieldShouldClear(ui::TextField&) override { return true; }
  void textFieldDidChangeSelection(ui::TextField& field) override;

 private:
  void setUp();

  std::shared_ptr<ui::TextField> m_text_field;
  // The keyboard on screen is the one our field brought up.
  bool m_own_keyboard = false;
};
