/*
 * Handles touch tracking and target-action dispatch for controls, and implements a button that
 * shows a title, image and colour chosen by its current state. A control follows one touch at a
 * time. touchesBegan stores the touch in m_tracking and calls beginTracking, and touchesMoved
 * calls continueTracking. touchesEnded and touchesCancelled clear m_tracking before calling
 * endTracking or cancelTracking; subclasses override those four hooks. Touch phases are turned
 * into event bits, and sendActionsForControlEvents runs every registered action whose mask shares
 * a bit. Button overrides the enabled, selected and highlighted setters so that each change
 * re-runs refresh, which picks the state's content and lays out image and title.
 */
#include "Platform/ui/Control.h"

#include <algorithm>

#include "Platform/ui/GestureRecognizer.h"
#include "Platform/ui/Label.h"

namespace ui {

// Disabling mid-touch drops the tracked touch and removes the highlight, so later moves, ends or
// cancels of that touch are ignored and no touch-up event is sent for it.
void Control::setEnabled(bool enabled) {
  m_enabled = enabled;
  if (!enabled && m_tracking) {
    m_tracking.reset();
    setHighlighted(false);
  }
}

// Bits combine: a disabled, selected control gives 2|4 = 6, and with nothing set the result is
// ControlStateNormal, 0. Button uses this whole mask as its map key.
unsigned Control::state() const {
  unsigned s = ControlStateNormal;
  if (!m_enabled) s |= ControlStateDisabled;
  if (m_highlighted) s |= ControlStateHighlighted;
  if (m_selected) s |= ControlStateSelected;
  return s;
}

int Control::addTarget(unsigned events, Action action) { return addTarget(events, std::move(action), nullptr); }

// An empty action or a zero mask registers nothing and returns 0. Tokens start at 1 and only grow,
// so 0 never names a registration and tokens are not reused.
int Control::addTarget(unsigned events, Action action, const void* owner) {
  if (!action || events == 0) return 0;
  const int token = m_next_token++;
  m_targets.push_back({token, events, std::move(action), owner});
  return token;
}

void Control::removeTarget(int token) {
  // An unknown token removes nothing.
  std::erase_if(m_targets, [&](auto& t) { return t.token == token; });
}

void Control::removeTargetsOf(const void* target, unsigned events) {
  // With a nonzero mask, a registration goes if it shares any bit, not only if fully covered: one
  // made for TouchDown|TouchUpInside is removed whole by events = TouchDown.
  std::erase_if(m_targets, [&](auto& t) { return t.owner == target && (events == 0 || (t.events & events)); });
}

// The union of every registered mask, 0 when nothing is registered.
unsigned Control::allControlEvents() const {
  unsigned all = 0;
  for (auto& t : m_targets) all |= t.events;
  return all;
}

void Control::sendActionsForControlEvents(unsigned events) {
  // When the control is owned by a shared pointer, this keeps it alive while an action releases
  // the other owners.
  auto keep = weak_from_this().lock();
  // Copied: an action may add or remove targets.
  std::vector<Action> actions;
  // Actions run in registration order, each matching registration once per call even when several
  // of its bits match.
  for (auto& t : m_targets)
    if (t.events & events) actions.push_back(t.action);
  for (auto& a : actions) a(*this);
}

bool Control::touchInside(const Touch& touch) const {
  // The negative inset grows the bounds by touchSlop on every side: a 100×40 control counts points
  // from about -70 to 170 across and -70 to 110 down as inside.
  return bounds().insetBy(-touchSlop, -touchSlop).contains(touch.locationInView(this));
}

bool Control::beginTracking(const Touch& touch, const Event&) {
  setHighlighted(true);
  // A second or later tap of a multi-tap sends TouchDown|TouchDownRepeat in a single dispatch, so
  // a target registered for both runs once.
  sendActionsForControlEvents(ControlEventTouchDown | (touch.tapCount() > 1 ? ControlEventTouchDownRepeat : 0u));
  return true;
}

bool Control::continueTracking(const Touch& touch, const Event&) {
  const bool inside = touchInside(touch);
  // Every move sends Inside or Outside, and Enter or Exit only on the move that crosses the slop
  // edge: leaving gives Outside|Exit once, then Outside alone. The highlight follows the same
  // test.
  unsigned events = inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
  if (inside != m_touch_inside) events |= inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
  m_touch_inside = inside;
  setHighlighted(inside);
  sendActionsForControlEvents(events);
  return true;
}

// The base only clears the highlight; touchesEnded sends the touch-up event after this returns.
void Control::endTracking(const Touch&, const Event&) { setHighlighted(false); }

void Control::cancelTracking(const Event&) {
  setHighlighted(false);
  sendActionsForControlEvents(ControlEventTouchCancel);
}

void Control::touchesBegan(const TouchList& touches, const Event& event) {
  // Only the first touch of the first batch is tracked; touches arriving while one is tracked are
  // ignored. m_touch_inside starts true because the touch began on the control.
  if (!m_enabled || m_tracking || touches.empty()) return;
  auto keep = weak_from_this().lock();
  m_tracking = touches.front();
  m_touch_inside = true;
  // A refusal from beginTracking drops the touch, so its later phases are ignored.
  if (!beginTracking(*m_tracking, event)) m_tracking.reset();
}

void Control::touchesMoved(const TouchList& touches, const Event& event) {
  // Touches are matched by shared-pointer identity; batches without the tracked touch are ignored.
  if (!m_tracking || std::find(touches.begin(), touches.end(), m_tracking) == touches.end()) return;
  auto keep = weak_from_this().lock();
  // The local copy keeps the touch alive if a hook or an action resets m_tracking.
  auto touch = m_tracking;
  // A refusal ends tracking without any touch-up event.
  if (!continueTracking(*touch, event)) {
    endTracking(*touch, event);
    m_tracking.reset();
  }
}

void Control::touchesEnded(const TouchList& touches, const Event& event) {
  if (!m_tracking || std::find(touches.begin(), touches.end(), m_tracking) == touches.end()) return;
  auto keep = weak_from_this().lock();
  auto touch = m_tracking;
  // Cleared before endTracking and the actions run, so isTracking already reports false inside
  // them.
  m_tracking.reset();
  // The same slop test decides TouchUpInside against TouchUpOutside.
  const bool inside = touchInside(*touch);
  m_touch_inside = inside;
  endTracking(*touch, event);
  sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

void Control::touchesCancelled(const TouchList& touches, const Event& event) {
  if (!m_tracking || std::find(touches.begin(), touches.end(), m_tracking) == touches.end()) return;
  auto keep = weak_from_this().lock();
  // Cleared first, so isTracking is false inside cancelTracking and its TouchCancel actions.
  m_tracking.reset();
  cancelTracking(event);
}

bool Control::gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) const {
  // A disabled control lets every recognizer begin.
  if (!m_enabled) return true;
  if (auto* tap = dynamic_cast<const TapGestureRecognizer*>(&recognizer))
    return !(tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1);
  return true;
}

// Button.

Button::Button(Rect frame, ButtonType type) : Control(frame), m_type(type) {
  m_image_view = std::make_shared<ImageView>();
  m_title_label = std::make_shared<Label>();
  m_title_label->setFont(Font::systemFont(15));
  // A system button's blue reads on the light grounds it sits on.
  m_title_label->setTextColor(type == ButtonType::Custom ? Color::white() : Color{0, 0.4f, 0.85f, 1});
  addSubview(m_image_view);
  addSubview(m_title_label);
}

// The button starts with a zero frame.
std::shared_ptr<Button> Button::buttonWithType(ButtonType type) { return std::make_shared<Button>(Rect{}, type); }

template <class T>
T Button::lookup(const std::map<unsigned, T>& values, unsigned state, T fallback) {
  // Exact state first, then Normal, then the fallback. With only a Normal title set, state
  // Highlighted|Selected (5) shows the Normal title; combined states never fall back to a
  // single-bit entry.
  if (auto it = values.find(state); it != values.end()) return it->second;
  if (auto it = values.find(ControlStateNormal); it != values.end()) return it->second;
  return fallback;
}

void Button::setTitle(std::string title, unsigned state) {
  m_titles[state] = std::move(title);
  refresh();
}

std::string Button::titleForState(unsigned state) const { return lookup(m_titles, state, std::string()); }

void Button::setAttributedTitle(std::optional<AttributedText> title, unsigned state) {
  // nullopt removes this state's styled title, so the plain title shows for it again unless Normal
  // has a styled one.
  if (title) m_attributed[state] = std::move(*title);
  else m_attributed.erase(state);
  refresh();
}

std::optional<AttributedText> Button::attributedTitleForState(unsigned state) const {
  // Same exact-then-Normal order as lookup, with no value meaning no styled title.
  if (auto it = m_attributed.find(state); it != m_attributed.end()) return it->second;
  if (auto it = m_attributed.find(ControlStateNormal); it != m_attributed.end()) return it->second;
  return std::nullopt;
}

void Button::setTitleColor(Color color, unsigned state) {
  m_title_colors[state] = std::move(color);
  refresh();
}

Color Button::titleColorForState(unsigned state) const {
  // The fallback is the label's present colour, which an earlier refresh may have set from another
  // state.
  return lookup(m_title_colors, state, m_title_label->textColor());
}

void Button::setImage(Image image, unsigned state) {
  m_images[state] = std::move(image);
  refresh();
}

Image Button::imageForState(unsigned state) const { return lookup(m_images, state, Image()); }

void Button::setBackgroundImage(Image image, unsigned state) {
  m_backgrounds[state] = std::move(image);
  refresh();
}

Image Button::backgroundImageForState(unsigned state) const { return lookup(m_backgrounds, state, Image()); }

void Button::setEnabled(bool enabled) {
  // Base setter first, then refresh, so state() already reflects the change when content is
  // chosen.
  Control::setEnabled(enabled);
  refresh();
}

void Button::setSelected(bool selected) {
  Control::setSelected(selected);
  refresh();
}

void Button::setHighlighted(bool highlighted) {
  Control::setHighlighted(highlighted);
  refresh();
}

void Button::refresh() {
  // A styled title wins over the plain one; on the plain path the colour changes only when this
  // state or Normal has one, otherwise the label keeps its previous colour.
  const unsigned s = state();
  if (auto attributed = attributedTitleForState(s)) {
    // The styled title brings its shadow along.
    if (attributed->shadowColor) {
      Size offset = attributed->shadowOffset;
      // An offset of (1, 2) is drawn at (-1, -2) while highlighted.
      if (m_reverses_shadow && isHighlighted()) offset = {-offset.width, -offset.height};
      m_title_label->setShadowColor(attributed->shadowColor);
      m_title_label->setShadowOffset(offset);
    } else {
      m_title_label->setShadowColor(std::nullopt);
    }
    m_title_label->setAttributedText(std::move(attributed));
  } else {
    m_title_label->setText(titleForState(s));
    if (auto it = m_title_colors.find(s); it != m_title_colors.end()) m_title_label->setTextColor(it->second);
    else if (auto n = m_title_colors.find(ControlStateNormal); n != m_title_colors.end())
      m_title_label->setTextColor(n->second);
  }
  // The image view's image is read back below to size the layout.
  m_image_view->setImage(currentImage());
  // Image then title, left to right, inside the content insets.
  const Rect content = bounds().inset(m_content_insets);
  const Size image = m_image_view->image().size();
  Size title = m_title_label->sizeThatFits({});
  // The title keeps within the button: a longer one shrinks when its label
  // may, or is cut short.
  title.width = std::min(title.width, std::max(0.0, content.width() - image.width - m_title_insets.left));
  // The total leaves out the title inset, so alignment centres image and title alone.
  const double total = image.width + title.width;
  double x = content.x();
  switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Left:
    // Fill lays out like Left.
    case ContentHorizontalAlignment::Fill: break;
    case ContentHorizontalAlignment::Right: x = content.maxX() - total; break;
    // Content at x 0, width 100 and total 60 gives x = 20.
    case ContentHorizontalAlignment::Center: x = content.x() + (content.width() - total) / 2; break;
  }
  m_image_view->setFrame({x, content.midY() - image.height / 2, image.width, image.height});
  // The left inset separates title from image; the top inset shifts the title down from centre.
  const Rect t{x + image.width + m_title_insets.left, content.midY() - title.height / 2 + m_title_insets.top,
               title.width, title.height};
  m_title_label->setFrame(t);
}

// The proposed size is ignored. Width is image + title + left and right content insets, and height
// is the taller of image and title + top and bottom; each is at least the background image's. A
// 20×20 image, a 60×18 title and insets of 4 give 88×28.
Size Button::sizeThatFits(Size) const {
  const Size image = currentImage().size();
  const Size title = m_title_label->sizeThatFits({});
  const Size bg = currentBackgroundImage().size();
  Size s{image.width + title.width + m_content_insets.left + m_content_insets.right,
         std::max(image.height, title.height) + m_content_insets.top + m_content_insets.bottom};
  s.width = std::max(s.width, bg.width);
  s.height = std::max(s.height, bg.height);
  return s;
}

}  // namespace ui
