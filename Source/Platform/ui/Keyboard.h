#pragma once
// The software keyboard stand-in. It comes up when a text input becomes the
// first responder and goes down when none is: the platform's keyboard
// notifications are posted (synchronously, with no sender) on the default
// notification centre, their user info holding the keyboard's frames (ui::Rect,
// screen coordinates), the animation duration (double) and curve (int).
#include "Platform/ui/Geometry.h"

namespace ui {

class Control;

inline constexpr const char* KeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* KeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* KeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* KeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* KeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* KeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";
inline constexpr const char* KeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* KeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* KeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* KeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

class Keyboard {
 public:
  static bool isVisible();
  // Where the keyboard is (shown) or would be (hidden, just below the screen).
  static Rect frame();
  static double height();
  static void setHeight(double height);

  static constexpr double animationDuration = 0.25;
  static constexpr int animationCurve = 7;
};

// What a desktop key stands for. SdlInput decides which key means which;
// the screens answer them with the actions their buttons and taps already
// have.
enum class KeyCommand { Undo, Redo, Delete, Cancel, Return };

// A screen (view controller) that answers key commands while it is shown.
class KeyCommandTarget {
 public:
  virtual ~KeyCommandTarget() = default;
  // True when the screen took the command.
  virtual bool performKeyCommand(KeyCommand command) = 0;
};

// Hands a command to the screens as a tap would find them: an alert on
// screen takes every command (nothing behind it can be reached); otherwise
// the shown screens of the key window, front to back, until one takes it.
bool sendKeyCommand(KeyCommand command);

// Presses the control as a tap at its middle would: only while it is
// enabled and such a tap reaches it (shown, touchable, not covered). True
// when it was pressed.
bool pressAsTapped(Control& control);

}  // namespace ui
