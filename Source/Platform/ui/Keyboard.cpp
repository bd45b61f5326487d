/*
 * Models an on-screen keyboard that is shown whenever the first responder takes key input and
 * hidden otherwise, docked to the bottom of the screen bounds. Responder changes arrive through
 * detail::firstResponderChanged, which posts the will and did notifications together, with no wait
 * between them. Key commands go to the top alert, or else through the key window's views from
 * front to back until a screen target handles them. pressAsTapped fires a control's tap action
 * only when a hit test at its centre reaches it.
 */
#include "Platform/ui/Keyboard.h"

#include <algorithm>
#include <any>
#include <map>
#include <string>

#include "Platform/foundation/NotificationCenter.h"
#include "Platform/ui/AlertController.h"
#include "Platform/ui/Control.h"
#include "Platform/ui/Responder.h"
#include "Platform/ui/TextField.h"
#include "Platform/ui/Window.h"

namespace ui {

namespace {

// Plain values: they may be read while the program shuts down.
bool g_visible = false;
double g_height = -1;  // negative: from the screen

Rect shownFrame() {
  const Rect screen = Application::shared().screenBounds();
  // The shown frame covers the bottom of the screen bounds; the hidden frame sits just below them
  // with the same height.
  const double h = Keyboard::height();
  return {screen.x(), screen.maxY() - h, screen.width(), h};
}

Rect hiddenFrame() {
  const Rect screen = Application::shared().screenBounds();
  return {screen.x(), screen.maxY(), screen.width(), Keyboard::height()};
}

void post(const char* name, Rect begin, Rect end) {
  std::map<std::string, std::any> info{
      {KeyboardFrameBeginUserInfoKey, begin},
      {KeyboardFrameEndUserInfoKey, end},
      {KeyboardAnimationDurationUserInfoKey, Keyboard::animationDuration},
      {KeyboardAnimationCurveUserInfoKey, Keyboard::animationCurve},
  };
  platform::NotificationCenter::defaultCenter().post(name, nullptr, std::move(info));
}

}  // namespace

bool Keyboard::isVisible() { return g_visible; }

Rect Keyboard::frame() { return g_visible ? shownFrame() : hiddenFrame(); }

double Keyboard::height() {
  if (g_height >= 0) return g_height;
  // The landscape tablet keyboard, at most half the screen.
  return std::min(352.0, Application::shared().screenBounds().height() / 2);
}

void Keyboard::setHeight(double height) { g_height = height; }

namespace detail {

void firstResponderChanged(Responder* now) {
  const bool wanted = dynamic_cast<KeyInput*>(now) != nullptr;
  // Only a change of state posts, so moving focus from one key input to another posts nothing.
  if (wanted == g_visible) return;
  g_visible = wanted;
  if (wanted) {
    const Rect begin = hiddenFrame(), end = shownFrame();
    // All four notifications go out at once with the same frames, in will-then-did order.
    post(KeyboardWillShowNotification, begin, end);
    post(KeyboardWillChangeFrameNotification, begin, end);
    post(KeyboardDidChangeFrameNotification, begin, end);
    post(KeyboardDidShowNotification, begin, end);
  } else {
    const Rect begin = shownFrame(), end = hiddenFrame();
    post(KeyboardWillHideNotification, begin, end);
    post(KeyboardWillChangeFrameNotification, begin, end);
    post(KeyboardDidChangeFrameNotification, begin, end);
    post(KeyboardDidHideNotification, begin, end);
  }
}

// Clears the flag without posting any notification.
void firstResponderDestroyed() { g_visible = false; }

void postTextDidChange(const char* name, const void* object) {
  platform::NotificationCenter::defaultCenter().post(name, object);
}

}  // namespace detail

namespace {

// The screen a view is the root view of, when it answers keys.
KeyCommandTarget* targetOf(const View& view) {
  Responder* next = view.nextResponder();
  // A subview's next responder is its superview; a different one marks a root view whose owner may
  // take key commands.
  if (!next || next == view.superview()) return nullptr;
  return dynamic_cast<KeyCommandTarget*>(next);
}

// Front to back: a view's subviews lie in front of it, the last on top.
bool sendThroughShown(View& view, KeyCommand command) {
  // A hidden or nearly transparent view takes no commands, and neither do its subviews.
  if (view.isHidden() || view.alpha() < 0.01) return false;
  const auto subviews = view.subviews();
  // Subviews are tried last first, each one depth-first, before the view itself.
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
    if (sendThroughShown(**it, command)) return true;
  auto* target = targetOf(view);
  return target && target->performKeyCommand(command);
}

}  // namespace

bool sendKeyCommand(KeyCommand command) {
  Application& app = Application::shared();
  // An alert on top takes every command, and the command counts as handled whatever the alert does
  // with it.
  if (auto alert = app.topAlert()) {
    alert->performKeyCommand(command);
    return true;
  }
  auto window = app.keyWindow();
  // Without a key window, the last window in the list is used.
  if (!window && !app.windows().empty()) window = app.windows().back();
  return window && sendThroughShown(*window, command);
}

bool pressAsTapped(Control& control) {
  if (!control.isEnabled()) return false;
  Window* window = control.window();
  if (!window || !window->isVisible()) return false;
  const Point middle = control.convertPointToView(control.bounds().center(), nullptr);
  // The window at the control's centre must be the control's own, so a control covered by another
  // window is not pressed.
  if (Application::shared().windowAtPoint(middle).get() != window) return false;
  auto hit = window->hitTest(window->convertPointFromView(middle, nullptr), nullptr);
  // The hit view must be the control or one of its subviews; a control covered at its centre by
  // another view does not fire.
  for (const View* v = hit.get(); v; v = v->superview()) {
    if (v != &control) continue;
    control.sendActionsForControlEvents(ControlEventTouchUpInside);
    return true;
  }
  return false;
}

}  // namespace ui
