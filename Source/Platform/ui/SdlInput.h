#pragma once
// Desktop input as touches. The left mouse button is one finger; a right
// drag or a Ctrl-drag is a two-finger pan; a middle click or a Shift-click a
// two-finger tap; the wheel scrolls the list under the cursor, else each
// notch is a pinch of its own at the cursor (which, like every touch of two
// fingers, presses no button: see TouchDispatcher);
// touch-screen fingers are fingers. Typed text, Backspace, Delete, Return,
// the arrows, Home and End (with Shift they select) and Ctrl+A go to the
// field being edited. The editing keys stand for the buttons and taps
// that already exist (KeyCommand): Ctrl+Z undo, Ctrl+Shift+Z and Ctrl+Y
// redo, Delete and Backspace (no field editing) the selection's Delete,
// Escape gives up a drag, else the typing of a text (giving its text back as
// it was), else cancels; Return confirms an alert's field. Where the
// layout's letter on a key is not Latin (Arabic, Hebrew, Cyrillic), a Ctrl
// chord takes the key's US letter; a Ctrl chord types nothing.
// A resized window resizes the screen and the windows on it; focus and
// minimising drive the life cycle. Times are
// SDL's event timestamps in seconds.
#include <cstdint>
#include <functional>
#include <map>

#include "Platform/ui/Geometry.h"

union SDL_Event;

namespace ui {

class LifeCycle;
class TouchDispatcher;

class SdlInput {
 public:
  // The application's touch dispatcher.
  SdlInput();
  explicit SdlInput(TouchDispatcher& dispatcher);

  // Told of the window's focus and minimising (not owned; may be null).
  void setLifeCycle(LifeCycle* lifeCycle) { m_life_cycle = lifeCycle; }

  // The scale a pinch at `at` (screen points) needs to bring the view
  // `zoom` times closer: the camera's own rule, which the application
  // gives. Unset, the scale is the zoom.
  using WheelPinchScale = std::function<double(double zoom, Point at)>;
  void setWheelPinchScale(WheelPinchScale scale) { m_wheel_pinch_scale = std::move(scale); }

  // True when the event was turned into input.
  bool handle(const SDL_Event& event);
  // Once per frame, with SDL's clock in seconds: lets the recognisers time
  // out.
  void tick(double now);

  // Distance between the two simulated fingers of a pan or tap.
  static constexpr double fingerSpacing = 40;
  // Distance between the fingers when a wheel pinch starts.
  static constexpr double pinchSpread = 300;
  // How many times closer one wheel notch away from the user brings the
  // view; a notch towards the user takes it as far back.
  static constexpr double wheelStep = 1.1;
  // The pinch scales a notch may ask for.
  static constexpr double leastWheelScale = 0.25;
  static constexpr double mostWheelScale = 4;
  // How far one notch scrolls a list (a table, a collection).
  static constexpr double wheelScrollStep = 40;
  // Parts of a notch (a fine wheel, a touchpad) add up to whole notches;
  // what is left this long after the last is dropped.
  static constexpr double wheelPause = 0.3;
  // Touch-screen fingers get identifiers from here on.
  static constexpr int firstScreenFinger = 100;

 private:
  enum class Mode { None, OneFinger, TwoFingerPan, TwoFingerTap };

  void begin(Mode mode, Point p, double t);
  void moveTo(Point p, double t);
  void end(double t);
  void cancel(double t);
  // One whole notch (+1 away from the user, -1 towards) as one pinch.
  void wheelNotch(int direction, Point at, double t);
  // Over a list the wheel scrolls it, as a drag would, and no finger
  // touches it; false when no list is there.
  bool wheelScroll(double notches, Point at);
  // A key pressed (the layout's SDL key code, the key's place as an SDL
  // scancode, and modifiers); true when it was used.
  bool key(std::int32_t layoutSym, int scancode, std::uint16_t mod, bool repeat, double t);
  bool ctrlHeld() const { return m_ctrl[0] || m_ctrl[1]; }
  int screenFinger(std::int64_t finger_id, bool create);

  TouchDispatcher& m_dispatcher;
  LifeCycle* m_life_cycle = nullptr;
  Mode m_mode = Mode::None;
  std::uint8_t m_button = 0;
  Point m_cursor;
  WheelPinchScale m_wheel_pinch_scale;
  double m_wheel_notches = 0;
  double m_last_wheel = 0;
  bool m_ctrl[2] = {false, false};
  bool m_shift[2] = {false, false};
  std::map<std::int64_t, int> m_fingers;
  int m_next_finger = firstScreenFinger;
};

}  // namespace ui
