/*
 * Declares Control, the base for touch-driven controls, and Button built on it. Control's public
 * touch handlers drive protected tracking hooks that subclasses refine. Target registrations are
 * kept with a token and an optional owner address used for bulk removal. state() packs the three
 * flags into a ControlState mask, which Button uses as the key of its per-state maps.
 */
#pragma once
// Controls: views that track their own touches and send actions for control
// events, with enabled, selected and highlighted states.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ui/Image.h"
#include "Platform/ui/Text.h"
#include "Platform/ui/View.h"

namespace ui {

class Label;
class ImageView;

// Bit flags meant to be OR-ed. Touch events use bits 0–11, so AllTouchEvents (0xFFF) leaves out
// ValueChanged at bit 12. Editing events use bits 16–19, and AllEvents sets every bit.
enum ControlEvents : unsigned {
  ControlEventTouchDown = 1u << 0,
  ControlEventTouchDownRepeat = 1u << 1,
  ControlEventTouchDragInside = 1u << 2,
  ControlEventTouchDragOutside = 1u << 3,
  ControlEventTouchDragEnter = 1u << 4,
  ControlEventTouchDragExit = 1u << 5,
  ControlEventTouchUpInside = 1u << 6,
  ControlEventTouchUpOutside = 1u << 7,
  ControlEventTouchCancel = 1u << 8,
  ControlEventValueChanged = 1u << 12,
  ControlEventEditingDidBegin = 1u << 16,
  ControlEventEditingChanged = 1u << 17,
  ControlEventEditingDidEnd = 1u << 18,
  ControlEventEditingDidEndOnExit = 1u << 19,
  ControlEventAllTouchEvents = 0x00000FFFu,
  ControlEventAllEditingEvents = 0x000F0000u,
  ControlEventAllEvents = 0xFFFFFFFFu,
};

// Normal is 0, with no bit of its own; states combine, so Highlighted|Selected is 5.
enum ControlState : unsigned {
  ControlStateNormal = 0,
  ControlStateHighlighted = 1u << 0,
  ControlStateDisabled = 1u << 1,
  ControlStateSelected = 1u << 2,
};

// Button treats Fill as Left.
enum class ContentHorizontalAlignment { Center, Left, Right, Fill };

class Control : public View {
 public:
  using Action = std::function<void(Control&)>;

  using View::View;

  bool isEnabled() const { return m_enabled; }
  // Virtual so that Button can refresh after each change.
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return m_selected; }
  virtual void setSelected(bool selected) { m_selected = selected; }
  bool isHighlighted() const { return m_highlighted; }
  virtual void setHighlighted(bool highlighted) { m_highlighted = highlighted; }
  // True from touchesBegan until the touch ends or is cancelled, a tracking hook refuses it, or
  // the control is disabled.
  bool isTracking() const { return m_tracking != nullptr; }
  // The last inside-or-outside result, measured with touchSlop.
  bool isTouchInside() const { return m_touch_inside; }
  // The state mask: disabled, highlighted, selected.
  unsigned state() const;
  ContentHorizontalAlignment contentHorizontalAlignment() const { return m_alignment; }
  void setContentHorizontalAlignment(ContentHorizontalAlignment a) { m_alignment = a; }

  // Target-actions. The token identifies the registration for removal.
  int addTarget(unsigned events, Action action);
  // A member of an object held by a shared pointer; dropped once it dies.
  template <class T>
  int addTarget(const std::shared_ptr<T>& target, void (T::*action)(Control&), unsigned events) {
    // The action holds the target weakly, so registering does not keep it alive; once it dies the
    // call does nothing. target.get() is recorded as the owner, so removeTargetsOf(target.get())
    // removes it.
    std::weak_ptr<T> weak = target;
    return addTarget(events, [weak, action](Control& c) {
      if (auto t = weak.lock()) ((*t).*action)(c);
    }, target.get());
  }
  void removeTarget(int token);
  // Every registration of a target object (for all events when 0).
  void removeTargetsOf(const void* target, unsigned events = 0);
  void removeAllTargets() { m_targets.clear(); }
  unsigned allControlEvents() const;
  // Runs the matching actions synchronously, in registration order.
  void sendActionsForControlEvents(unsigned events);

  // Touch tracking; subclasses refine the tracking calls.
  void touchesBegan(const TouchList& touches, const Event& event) override;
  void touchesMoved(const TouchList& touches, const Event& event) override;
  void touchesEnded(const TouchList& touches, const Event& event) override;
  void touchesCancelled(const TouchList& touches, const Event& event) override;

  // Controls keep single taps from the tap recognisers of their ancestors.
  bool gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) const override;

  // A finger lifted this far outside the bounds still counts as inside.
  static constexpr double touchSlop = 70;

 protected:
  // Hooks: a false return from beginTracking refuses the touch, and one from continueTracking ends
  // tracking. The base versions always return true.
  virtual bool beginTracking(const Touch& touch, const Event& event);
  virtual bool continueTracking(const Touch& touch, const Event& event);
  virtual void endTracking(const Touch& touch, const Event& event);
  virtual void cancelTracking(const Event& event);
  bool touchInside(const Touch& touch) const;
  // owner is only compared by address in removeTargetsOf, never dereferenced; the public overload
  // passes nullptr.
  int addTarget(unsigned events, Action action, const void* owner);

 private:
  struct Target {
    int token;
    unsigned events;
    Action action;
    const void* owner;
  };
  bool m_enabled = true;
  bool m_selected = false;
  bool m_highlighted = false;
  bool m_touch_inside = false;
  ContentHorizontalAlignment m_alignment = ContentHorizontalAlignment::Center;
  // Compared by pointer identity against the entries of each TouchList.
  std::shared_ptr<Touch> m_tracking;
  std::vector<Target> m_targets;
  // Starts at 1 so that 0 can signal a failed registration.
  int m_next_token = 1;
};

enum class ButtonType { Custom, System, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

class Button : public Control {
 public:
  explicit Button(Rect frame = {}, ButtonType type = ButtonType::Custom);
  static std::shared_ptr<Button> buttonWithType(ButtonType type);

  ButtonType buttonType() const { return m_type; }

  // Values per state; a state without its own value shows the normal one.
  void setTitle(std::string title, unsigned state);
  std::string titleForState(unsigned state) const;
  void setAttributedTitle(std::optional<AttributedText> title, unsigned state);
  std::optional<AttributedText> attributedTitleForState(unsigned state) const;
  void setTitleColor(Color color, unsigned state);
  Color titleColorForState(unsigned state) const;
  void setImage(Image image, unsigned state);
  Image imageForState(unsigned state) const;
  void setBackgroundImage(Image image, unsigned state);
  Image backgroundImageForState(unsigned state) const;

  // What the button shows in its current state.
  std::string currentTitle() const { return titleForState(state()); }
  std::optional<AttributedText> currentAttributedTitle() const { return attributedTitleForState(state()); }
  Image currentImage() const { return imageForState(state()); }
  Image currentBackgroundImage() const { return backgroundImageForState(state()); }

  // Both are subviews added by the constructor; refresh overwrites their text, colour, shadow and
  // frames.
  const std::shared_ptr<Label>& titleLabel() const { return m_title_label; }
  const std::shared_ptr<ImageView>& imageView() const { return m_image_view; }
  EdgeInsets contentEdgeInsets() const { return m_content_insets; }
  // Insets and the shadow flag do not refresh by themselves; they take effect at the next
  // layoutSubviews or state change.
  void setContentEdgeInsets(EdgeInsets e) { m_content_insets = e; }
  EdgeInsets titleEdgeInsets() const { return m_title_insets; }
  void setTitleEdgeInsets(EdgeInsets e) { m_title_insets = e; }
  // A highlighted button draws its title's shadow on the other side.
  bool reversesTitleShadowWhenHighlighted() const { return m_reverses_shadow; }
  void setReversesTitleShadowWhenHighlighted(bool on) { m_reverses_shadow = on; }

  void setEnabled(bool enabled) override;
  void setSelected(bool selected) override;
  void setHighlighted(bool highlighted) override;
  Size sizeThatFits(Size size) const override;
  // Layout re-runs the whole refresh, content included.
  void layoutSubviews() override { refresh(); }

 private:
  void refresh();
  template <class T>
  static T lookup(const std::map<unsigned, T>& values, unsigned state, T fallback);

  ButtonType m_type;
  // Each map is keyed by the full state mask, so a value set for one mask is never found under a
  // combined one.
  std::map<unsigned, std::string> m_titles;
  std::map<unsigned, AttributedText> m_attributed;
  std::map<unsigned, Color> m_title_colors;
  std::map<unsigned, Image> m_images;
  std::map<unsigned, Image> m_backgrounds;
  std::shared_ptr<Label> m_title_label;
  std::shared_ptr<ImageView> m_image_view;
  EdgeInsets m_content_insets;
  EdgeInsets m_title_insets;
  bool m_reverses_shadow = false;
};

}  // namespace ui
