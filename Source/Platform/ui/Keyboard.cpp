#include "Platform/ui/Keyboard.h"

#include <algorithm>
#include <any>
#include <map>
#include <string>

#include "Platform/foundation/NotificationCenter.h"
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
  if (wanted == g_visible) return;
  g_visible = wanted;
  if (wanted) {
    const Rect begin = hiddenFrame(), end = shownFrame();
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

void firstResponderDestroyed() { g_visible = false; }

void postTextDidChange(const char* name, const void* object) {
  platform::NotificationCenter::defaultCenter().post(name, object);
}

}  // namespace detail

}  // namespace ui
