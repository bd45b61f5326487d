#include "Platform/ui/SdlInput.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "Platform/ui/AlertController.h"
#include "Platform/ui/GestureRecognizer.h"
#include "Platform/ui/Keyboard.h"
#include "Platform/ui/LifeCycle.h"
#include "Platform/ui/Responder.h"
#include "Platform/ui/ScrollView.h"
#include "Platform/ui/TouchDispatcher.h"
#include "Platform/ui/Window.h"

namespace ui {

namespace {

constexpr int kFirst = 1;
constexpr int kSecond = 2;
// Notches of one event beyond these are dropped: no event keeps the loop
// pinching.
constexpr double kMostWheelNotches = 50;

double seconds(Uint32 ms) { return ms / 1000.0; }

KeyInput* typingTarget() { return dynamic_cast<KeyInput*>(Responder::firstResponder()); }

// A symbol a Latin-script layout puts on a key: ASCII, the Latin letters
// with marks (French, Turkish, Vietnamese...), or no character at all.
bool latinSymbol(SDL_Keycode sym) {
  if (sym & SDLK_SCANCODE_MASK) return true;
  return sym < 0x250 || (sym >= 0x1E00 && sym <= 0x1EFF);
}

// The key a Ctrl chord stands for. A Latin layout's own letter holds (Ctrl+Z
// on a French keyboard is the key labelled Z); a layout of another script
// (Arabic, Hebrew, Cyrillic) puts its own letters where the chords are, and
// there a letter key means what it does on a US keyboard, as in other
// desktop applications.
SDL_Keycode chordKey(SDL_Keycode sym, SDL_Scancode scancode) {
  if (latinSymbol(sym)) return sym;
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return SDLK_a + (scancode - SDL_SCANCODE_A);
  return sym;
}

}  // namespace

SdlInput::SdlInput() : SdlInput(Application::shared().touchDispatcher()) {}

SdlInput::SdlInput(TouchDispatcher& dispatcher) : m_dispatcher(dispatcher) {}

void SdlInput::begin(Mode mode, Point p, double t) {
  m_mode = mode;
  m_cursor = p;
  if (mode == Mode::OneFinger) {
    m_dispatcher.touchesBegan({{kFirst, p}}, t);
    return;
  }
  const double half = fingerSpacing / 2;
  m_dispatcher.touchesBegan({{kFirst, {p.x - half, p.y}, p}, {kSecond, {p.x + half, p.y}, p}}, t);
}

void SdlInput::moveTo(Point p, double t) {
  m_cursor = p;
  switch (m_mode) {
    case Mode::None: break;
    case Mode::OneFinger: m_dispatcher.touchesMoved({{kFirst, p}}, t); break;
    case Mode::TwoFingerPan:
    case Mode::TwoFingerTap: {
      const double half = fingerSpacing / 2;
      m_dispatcher.touchesMoved({{kFirst, {p.x - half, p.y}}, {kSecond, {p.x + half, p.y}}}, t);
      break;
    }
  }
}

void SdlInput::end(double t) {
  if (m_mode == Mode::None) return;
  if (m_mode == Mode::OneFinger) m_dispatcher.touchesEnded({kFirst}, t);
  else m_dispatcher.touchesEnded({kFirst, kSecond}, t);
  m_mode = Mode::None;
  m_button = 0;
}

void SdlInput::cancel(double t) {
  if (m_mode == Mode::None) return;
  if (m_mode == Mode::OneFinger) m_dispatcher.touchesCancelled({kFirst}, t);
  else m_dispatcher.touchesCancelled({kFirst, kSecond}, t);
  m_mode = Mode::None;
  m_button = 0;
}

void SdlInput::wheelNotch(int direction, Point at, double t) {
  // A pinch moves the view by a share of where it stood when the pinch
  // began, and a burst of notches in one pinch would compound one way
  // only: each notch is a whole pinch, with the scale that makes it one
  // step, so that notches in and as many out come back, however fast.
  const double zoom = direction > 0 ? wheelStep : 1 / wheelStep;
  double scale = m_wheel_pinch_scale ? m_wheel_pinch_scale(zoom, at) : zoom;
  if (!(scale > 0)) scale = 1;  // not a number, nor a pinch
  scale = std::clamp(scale, leastWheelScale, mostWheelScale);
  const double half = pinchSpread / 2;
  const double moved = half * scale;
  m_dispatcher.touchesBegan({{kFirst, {at.x - half, at.y}, at}, {kSecond, {at.x + half, at.y}, at}}, t);
  m_dispatcher.touchesMoved({{kFirst, {at.x - moved, at.y}}, {kSecond, {at.x + moved, at.y}}}, t);
  // Fingers that hardly moved are taken away, not lifted: lifted, they
  // would be a two-finger tap.
  if (std::abs(moved - half) > TapGestureRecognizer::allowableMovement) {
    m_dispatcher.touchesEnded({kFirst, kSecond}, t);
  } else {
    m_dispatcher.touchesCancelled({kFirst, kSecond}, t);
  }
}

bool SdlInput::wheelScroll(double notches, Point at) {
  const auto hit = TouchDispatcher::hitView(at);
  ScrollView* list = nullptr;
  for (View* v = hit.get(); v && !list; v = v->superview()) list = dynamic_cast<ScrollView*>(v);
  if (!list) return false;
  // Away from the user shows what lies before; a list that only scrolls
  // sideways takes the wheel sideways.
  const double by = -notches * wheelScrollStep;
  const bool sideways = list->canScrollHorizontally() && !list->canScrollVertically();
  list->scrollBy(sideways ? Point{by, 0} : Point{0, by});
  return true;
}

int SdlInput::screenFinger(std::int64_t finger_id, bool create) {
  auto it = m_fingers.find(finger_id);
  if (it != m_fingers.end()) return it->second;
  if (!create) return -1;
  const int id = m_next_finger++;
  if (m_next_finger > 1000000) m_next_finger = firstScreenFinger;
  m_fingers[finger_id] = id;
  return id;
}

void SdlInput::tick(double now) {
  if (now - m_last_wheel >= wheelPause) m_wheel_notches = 0;
  m_dispatcher.tick(now);
}

bool SdlInput::key(std::int32_t layoutSym, int scancode, std::uint16_t mod, bool repeat, double t) {
  auto* target = typingTarget();
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const SDL_Keycode sym = ctrl ? chordKey(layoutSym, SDL_Scancode(scancode)) : layoutSym;
  // The editing keys act once per press; undo and redo repeat while held.
  if (ctrl && (sym == SDLK_z || sym == SDLK_y)) {
    if (m_mode != Mode::None) return false;  // not while dragging
    return sendKeyCommand(sym == SDLK_z && !shift ? KeyCommand::Undo : KeyCommand::Redo);
  }
  if (target && ctrl && sym == SDLK_a) {
    target->selectAll();
    return true;
  }
  if (ctrl) return false;
  if (target) {
    // The keys that edit and move in a typed text repeat while held.
    switch (sym) {
      case SDLK_BACKSPACE: target->deleteBackward(); return true;
      case SDLK_DELETE: target->deleteForward(); return true;
      case SDLK_LEFT: target->moveCaret(CaretMove::Left, shift); return true;
      case SDLK_RIGHT: target->moveCaret(CaretMove::Right, shift); return true;
      case SDLK_UP: target->moveCaret(CaretMove::Up, shift); return true;
      case SDLK_DOWN: target->moveCaret(CaretMove::Down, shift); return true;
      case SDLK_HOME: target->moveCaret(CaretMove::LineStart, shift); return true;
      case SDLK_END: target->moveCaret(CaretMove::LineEnd, shift); return true;
      default: break;
    }
  }
  if (repeat) return false;
  switch (sym) {
    case SDLK_ESCAPE:
      if (m_mode != Mode::None) {
        // A drag in progress is given up, as when the fingers are taken
        // away by the system.
        cancel(t);
        return true;
      }
      // A typed text gives up its typing; an alert's field leaves Escape
      // to the alert's cancel.
      if (target && !Application::shared().topAlert()) {
        target->cancelEditing();
        return true;
      }
      return sendKeyCommand(KeyCommand::Cancel);
    case SDLK_BACKSPACE:
    case SDLK_DELETE:
      if (target || m_mode != Mode::None) return false;
      return sendKeyCommand(KeyCommand::Delete);
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      // An alert's field chooses the alert's action; any other field has
      // its own return key.
      if (target && !Application::shared().topAlert()) {
        target->returnKey();
        return true;
      }
      return sendKeyCommand(KeyCommand::Return);
    default: return false;
  }
}

bool SdlInput::handle(const SDL_Event& event) {
  const double t = seconds(event.common.timestamp);
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN: {
      const auto& b = event.button;
      if (b.which == SDL_TOUCH_MOUSEID) return false;  // the finger events carry it
      if (m_mode != Mode::None) return false;  // one button at a time
      const Point p{double(b.x), double(b.y)};
      const bool ctrl = ctrlHeld();
      const bool shift = m_shift[0] || m_shift[1];
      Mode mode = Mode::None;
      if (b.button == SDL_BUTTON_LEFT) mode = ctrl ? Mode::TwoFingerPan : shift ? Mode::TwoFingerTap : Mode::OneFinger;
      else if (b.button == SDL_BUTTON_RIGHT) mode = Mode::TwoFingerPan;
      else if (b.button == SDL_BUTTON_MIDDLE) mode = Mode::TwoFingerTap;
      if (mode == Mode::None) return false;
      m_button = b.button;
      begin(mode, p, t);
      return true;
    }
    case SDL_MOUSEMOTION: {
      const auto& m = event.motion;
      if (m.which == SDL_TOUCH_MOUSEID) return false;
      const Point p{double(m.x), double(m.y)};
      if (m_mode == Mode::None) {
        m_cursor = p;
        return false;
      }
      moveTo(p, t);
      return true;
    }
    case SDL_MOUSEBUTTONUP: {
      const auto& b = event.button;
      if (b.which == SDL_TOUCH_MOUSEID || m_mode == Mode::None || b.button != m_button)
        return false;
      moveTo({double(b.x), double(b.y)}, t);
      end(t);
      return true;
    }
    case SDL_MOUSEWHEEL: {
      const auto& w = event.wheel;
      if (w.which == SDL_TOUCH_MOUSEID) return false;
      if (m_mode != Mode::None) return false;  // not while dragging
      double notches = w.preciseY != 0 ? double(w.preciseY) : double(w.y);
      if (w.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (!(std::abs(notches) > 0) || !std::isfinite(notches)) return false;
      const Point at{double(w.mouseX), double(w.mouseY)};
      m_cursor = at;
      if (wheelScroll(notches, at)) return true;
      m_wheel_notches = std::clamp(m_wheel_notches + notches, -kMostWheelNotches, kMostWheelNotches);
      m_last_wheel = t;
      for (; m_wheel_notches >= 1; m_wheel_notches -= 1) wheelNotch(1, at, t);
      for (; m_wheel_notches <= -1; m_wheel_notches += 1) wheelNotch(-1, at, t);
      return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const auto& f = event.tfinger;
      if (f.touchId == SDL_MOUSE_TOUCHID) return false;  // made from the mouse
      const Rect screen = Application::shared().screenBounds();
      const Point p{screen.x() + double(f.x) * screen.width(), screen.y() + double(f.y) * screen.height()};
      const int id = screenFinger(f.fingerId, event.type == SDL_FINGERDOWN);
      if (id < 0) return false;
      if (event.type == SDL_FINGERDOWN) {
        m_dispatcher.touchesBegan({{id, p}}, t);
      } else if (event.type == SDL_FINGERMOTION) {
        m_dispatcher.touchesMoved({{id, p}}, t);
      } else {
        m_dispatcher.touchesMoved({{id, p}}, t);
        m_dispatcher.touchesEnded({id}, t);
        m_fingers.erase(f.fingerId);
      }
      return true;
    }
    case SDL_TEXTINPUT: {
      auto* target = typingTarget();
      // A Ctrl chord types nothing: a layout whose letters have no control
      // character (Arabic, Hebrew) still sends the key's letter as text.
      if (!target || ctrlHeld()) return false;
      target->insertText(std::string_view(event.text.text));
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = event.type == SDL_KEYDOWN;
      const auto& keysym = event.key.keysym;
      switch (keysym.sym) {
        case SDLK_LCTRL: m_ctrl[0] = down; return false;
        case SDLK_RCTRL: m_ctrl[1] = down; return false;
        case SDLK_LSHIFT: m_shift[0] = down; return false;
        case SDLK_RSHIFT: m_shift[1] = down; return false;
        default: break;
      }
      // Any other key tells which modifiers are held as it goes.
      m_ctrl[0] = (keysym.mod & KMOD_LCTRL) != 0;
      m_ctrl[1] = (keysym.mod & KMOD_RCTRL) != 0;
      m_shift[0] = (keysym.mod & KMOD_LSHIFT) != 0;
      m_shift[1] = (keysym.mod & KMOD_RSHIFT) != 0;
      if (!down) return false;
      return key(keysym.sym, keysym.scancode, keysym.mod, event.key.repeat != 0, t);
    }
    case SDL_WINDOWEVENT: {
      const auto& w = event.window;
      if (w.event == SDL_WINDOWEVENT_SIZE_CHANGED || w.event == SDL_WINDOWEVENT_RESIZED) {
        if (w.data1 <= 0 || w.data2 <= 0) return false;
        Application::shared().setScreenBounds({0, 0, double(w.data1), double(w.data2)});
        return true;
      }
      switch (w.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          // Keys and buttons released elsewhere never reach us.
          m_ctrl[0] = m_ctrl[1] = m_shift[0] = m_shift[1] = false;
          cancel(t);
          if (m_life_cycle) {
            if (w.event == SDL_WINDOWEVENT_FOCUS_LOST) m_life_cycle->focusLost();
            else m_life_cycle->hidden();
          }
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (m_life_cycle) m_life_cycle->focusGained();
          return true;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          if (m_life_cycle) m_life_cycle->shown();
          return true;
        default: return false;
      }
    }
    default: return false;
  }
}

}  // namespace ui
