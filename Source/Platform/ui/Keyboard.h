#pragma once
// The software keyboard stand-in. It comes up when a text input becomes the
// first responder and goes down when none is: the platform's keyboard
// notifications are posted (synchronously, with no sender) on the default
// notification centre, their user info holding the keyboard's frames (ui::Rect,
// screen coordinates), the animation duration (double) and curve (int).
#include "Platform/ui/Geometry.h"

namespace ui {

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

}  // namespace ui
