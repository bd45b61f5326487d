/*
 * Implements a slider, an on/off switch and a page indicator by overriding Control's tracking
 * hooks. The slider maps the touch's x onto its value range across the thumb's travel. It sends
 * value changed either on each change or once when the touch ends. The switch toggles, and the
 * page control steps one page, when a touch ends within the slop area. Slider and switch refuse
 * pan and tap recognizers while enabled, so their own tracking receives those touches.
 */
#include "Platform/ui/Controls.h"

#include <algorithm>

#include "Platform/ui/GestureRecognizer.h"

namespace ui {

namespace {

// Exact state first, then Normal, then an empty image.
Image stateImage(const std::map<unsigned, Image>& images, unsigned state) {
  if (auto it = images.find(state); it != images.end()) return it->second;
  if (auto it = images.find(ControlStateNormal); it != images.end()) return it->second;
  return {};
}

// Thumb of a slider without an image.
constexpr Size kDefaultThumb{28, 28};

}  // namespace

Slider::Slider(Rect frame) : Control(frame) {}

// The upper bound max(min, max) keeps the clamp range ordered; with range 0–1, a value of 3
// becomes 1. The animated flag is ignored.
void Slider::setValue(double value, bool) { m_value = std::clamp(value, m_min, std::max(m_min, m_max)); }

void Slider::setMinimumValue(double v) {
  // Raising the minimum above the maximum pulls the maximum up with it, then the value is clamped
  // again.
  m_min = v;
  if (m_max < m_min) m_max = m_min;
  setValue(m_value);
}

void Slider::setMaximumValue(double v) {
  m_max = v;
  if (m_min > m_max) m_min = m_max;
  setValue(m_value);
}

Image Slider::thumbImageForState(unsigned state) const { return stateImage(m_thumbs, state); }
Image Slider::minimumTrackImageForState(unsigned state) const { return stateImage(m_min_tracks, state); }
Image Slider::maximumTrackImageForState(unsigned state) const { return stateImage(m_max_tracks, state); }

Size Slider::thumbSize() const {
  const Image thumb = thumbImageForState(state());
  const Size s = thumb.size();
  // An image with no width or height falls back to the 28×28 default.
  return s.width > 0 && s.height > 0 ? s : kDefaultThumb;
}

Rect Slider::thumbRect() const {
  const Size t = thumbSize();
  const Rect b = bounds();
  // Travel is the width left after the thumb: width 228 with a 28-wide thumb, range 0–10 and value
  // 5 gives travel 200, fraction 0.5, and the thumb at b.x() + 100. An empty range puts the thumb
  // at the start.
  const double travel = std::max(0.0, b.width() - t.width);
  const double f = m_max > m_min ? (m_value - m_min) / (m_max - m_min) : 0;
  return {b.x() + travel * f, b.midY() - t.height / 2, t.width, t.height};
}

double Slider::valueAtX(double x) const {
  const Size t = thumbSize();
  const Rect b = bounds();
  const double travel = b.width() - t.width;
  if (travel <= 0) return m_min;
  // The inverse of thumbRect, measured at the thumb's centre: on the same slider x = 114 gives
  // (114 − 14) / 200 = 0.5, so the value is 5. Points beyond either end clamp to min or max.
  const double f = std::clamp((x - b.x() - t.width / 2) / travel, 0.0, 1.0);
  return m_min + f * (m_max - m_min);
}

void Slider::moveTo(double x) {
  const double v = valueAtX(x);
  // An equal value sends nothing and leaves m_changed as it was.
  if (v == m_value) return;
  m_value = v;
  m_changed = true;
  // A non-continuous slider only records the change for endTracking.
  if (m_continuous) sendActionsForControlEvents(ControlEventValueChanged);
}

bool Slider::beginTracking(const Touch& touch, const Event& event) {
  // Reset for each touch. The base sends TouchDown, then the value jumps to where the finger
  // landed.
  m_changed = false;
  Control::beginTracking(touch, event);
  moveTo(touch.locationInView(this).x);
  return true;
}

bool Slider::continueTracking(const Touch& touch, const Event& event) {
  Control::continueTracking(touch, event);
  // The base ties highlighting to the slop test; the slider stays highlighted outside it, and its
  // value keeps following x, clamped.
  setHighlighted(true);
  moveTo(touch.locationInView(this).x);
  return true;
}

void Slider::endTracking(const Touch& touch, const Event& event) {
  Control::endTracking(touch, event);
  // A non-continuous slider sends one ValueChanged per touch, and only if the value moved. A
  // cancelled touch sends none.
  if (!m_continuous && m_changed) sendActionsForControlEvents(ControlEventValueChanged);
}

bool Slider::gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) const {
  // The slider keeps its drags and taps.
  if (isEnabled() && (dynamic_cast<const PanGestureRecognizer*>(&recognizer) ||
                      dynamic_cast<const TapGestureRecognizer*>(&recognizer)))
    return false;
  return true;
}

// An empty frame becomes 51×31 at the given origin. The look is copied from appearance() here, so
// later changes to appearance() leave existing switches alone.
Switch::Switch(Rect frame) : Control(frame.isEmpty() ? Rect(frame.origin, {51, 31}) : frame), m_look(appearance()) {}

Switch::Look& Switch::appearance() {
  // One look for the whole class, editable through the returned reference.
  static Look look;
  return look;
}

// The animated flag is ignored and no action is sent.
void Switch::setOn(bool on, bool) { m_on = on; }

void Switch::endTracking(const Touch& touch, const Event& event) {
  Control::endTracking(touch, event);
  // Only a release within the slop area toggles; each toggle sends ValueChanged.
  if (!touchInside(touch)) return;
  m_on = !m_on;
  sendActionsForControlEvents(ControlEventValueChanged);
}

bool Switch::gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) const {
  if (isEnabled() && (dynamic_cast<const PanGestureRecognizer*>(&recognizer) ||
                      dynamic_cast<const TapGestureRecognizer*>(&recognizer)))
    return false;
  return true;
}

PageControl::PageControl(Rect frame) : Control(frame) {}

void PageControl::setNumberOfPages(int n) {
  // A negative count becomes 0, and the current page is clamped again to the new count.
  m_pages = std::max(0, n);
  setCurrentPage(m_current);
}

// With no pages the current page stays 0.
void PageControl::setCurrentPage(int page) { m_current = std::clamp(page, 0, std::max(0, m_pages - 1)); }

void PageControl::endTracking(const Touch& touch, const Event& event) {
  Control::endTracking(touch, event);
  if (!touchInside(touch)) return;
  const int before = m_current;
  // A tap at or right of the middle adds 1, otherwise subtracts 1, then clamps: with 5 pages on
  // page 4, a right-half tap stays on 4 and sends nothing.
  setCurrentPage(m_current + (touch.locationInView(this).x >= bounds().midX() ? 1 : -1));
  if (m_current != before) sendActionsForControlEvents(ControlEventValueChanged);
}

}  // namespace ui
