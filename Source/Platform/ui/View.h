#pragma once
// A rectangle of the interface in a tree of views: frame in the superview,
// bounds in its own coordinates, hit testing, coordinate conversion and the
// gesture recognisers attached to it. Views are held by shared pointers; the
// superview link is an observer pointer that a dying superview clears.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/ui/Geometry.h"
#include "Platform/ui/Responder.h"

namespace ui {

class GestureRecognizer;
class GraphicsContext;
class ViewController;
class Window;

enum AutoresizingMask : unsigned {
  AutoresizingNone = 0,
  FlexibleLeftMargin = 1u << 0,
  FlexibleWidth = 1u << 1,
  FlexibleRightMargin = 1u << 2,
  FlexibleTopMargin = 1u << 3,
  FlexibleHeight = 1u << 4,
  FlexibleBottomMargin = 1u << 5,
};

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right };

enum AnimationOptions : unsigned {
  AnimationNone = 0,
  AnimationAllowUserInteraction = 1u << 1,
  AnimationBeginFromCurrentState = 1u << 2,
  AnimationCurveEaseIn = 1u << 16,
  AnimationCurveEaseOut = 2u << 16,
  AnimationCurveLinear = 3u << 16,
  TransitionFlipFromLeft = 1u << 20,
  TransitionFlipFromRight = 2u << 20,
  TransitionCurlUp = 3u << 20,
  TransitionCurlDown = 4u << 20,
  TransitionCrossDissolve = 5u << 20,
};

// The look of a view's backing layer that screens set; drawn later.
struct Layer {
  double cornerRadius = 0;
  double borderWidth = 0;
  Color borderColor = Color::black();
  Color shadowColor = Color::black();
  float shadowOpacity = 0;
  double shadowRadius = 3;
  Size shadowOffset{0, -3};
  bool masksToBounds = false;
  bool shouldRasterize = false;
  // A rounded-rectangle mask (a shape layer's path).
  std::optional<Rect> maskRect;
  Size maskCornerRadii;
};

class View : public Responder, public std::enable_shared_from_this<View> {
 public:
  View();
  explicit View(Rect frame);
  ~View() override;

  Rect frame() const { return m_frame; }
  virtual void setFrame(Rect frame);
  Rect bounds() const { return m_bounds; }
  virtual void setBounds(Rect bounds);
  Point center() const { return m_frame.center(); }
  void setCenter(Point c);

  bool isHidden() const { return m_hidden; }
  virtual void setHidden(bool hidden) { m_hidden = hidden; }
  double alpha() const { return m_alpha; }
  void setAlpha(double a) { m_alpha = a < 0 ? 0 : (a > 1 ? 1 : a); }
  bool isUserInteractionEnabled() const { return m_user_interaction; }
  void setUserInteractionEnabled(bool on) { m_user_interaction = on; }
  bool isMultipleTouchEnabled() const { return m_multiple_touch; }
  void setMultipleTouchEnabled(bool on) { m_multiple_touch = on; }
  const Color& backgroundColor() const { return m_background; }
  void setBackgroundColor(Color c) { m_background = std::move(c); }
  int tag() const { return m_tag; }
  void setTag(int tag) { m_tag = tag; }
  bool clipsToBounds() const { return m_clips; }
  void setClipsToBounds(bool on) { m_clips = on; }
  ContentMode contentMode() const { return m_content_mode; }
  void setContentMode(ContentMode m) { m_content_mode = m; }
  unsigned autoresizingMask() const { return m_autoresizing; }
  void setAutoresizingMask(unsigned mask) { m_autoresizing = mask; }
  bool autoresizesSubviews() const { return m_autoresizes_subviews; }
  void setAutoresizesSubviews(bool on) { m_autoresizes_subviews = on; }
  Layer& layer() { return m_layer; }
  const Layer& layer() const { return m_layer; }
  // A view whose alpha masks this one (not part of the tree).
  const std::shared_ptr<View>& maskView() const { return m_mask; }
  void setMaskView(std::shared_ptr<View> mask) { m_mask = std::move(mask); }

  // Tree.
  View* superview() const { return m_superview; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
  void addSubview(std::shared_ptr<View> view);
  void insertSubview(std::shared_ptr<View> view, std::size_t index);
  void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
  void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
  void removeFromSuperview();
  void bringSubviewToFront(const View* view);
  void sendSubviewToBack(const View* view);
  bool isDescendantOfView(const View* view) const;
  // The window at the root of the tree, if any.
  Window* window() const;
  std::shared_ptr<View> viewWithTag(int tag);

  virtual void didAddSubview(View&) {}
  virtual void willRemoveSubview(View&) {}
  virtual void didMoveToSuperview() {}
  virtual void didMoveToWindow() {}

  // Layout: subviews follow their autoresizing masks when the size changes;
  // `layoutSubviews` runs from `layoutIfNeeded` after `setNeedsLayout`.
  virtual void layoutSubviews();
  void setNeedsLayout() { m_needs_layout = true; }
  bool needsLayout() const { return m_needs_layout; }
  void layoutIfNeeded();
  virtual Size sizeThatFits(Size size) const { return m_bounds.size.width || m_bounds.size.height ? m_bounds.size : size; }
  void sizeToFit();

  // Own drawing, over the background and under the subviews, in the view's
  // coordinates; `rect` is the part that needs it. The standard views draw
  // themselves; a view drawing its own content calls `setNeedsDisplay` when
  // that content changes, so that the painter draws it again.
  virtual void drawRect(GraphicsContext& context, Rect rect) {
    (void)context;
    (void)rect;
  }
  void setNeedsDisplay() { ++m_display_version; }
  std::uint64_t displayVersion() const { return m_display_version; }

  // Hit testing, in this view's coordinates.
  virtual bool pointInside(Point p, const Event* event) const;
  virtual std::shared_ptr<View> hitTest(Point p, const Event* event);

  // Conversion between this view and another view of the same screen; null
  // stands for screen coordinates.
  Point convertPointToView(Point p, const View* view) const;
  Point convertPointFromView(Point p, const View* view) const;
  Rect convertRectToView(Rect r, const View* view) const;
  Rect convertRectFromView(Rect r, const View* view) const;

  // Makes the first responder inside this view resign; `force` overrides
  // a delegate that refuses. True when nothing in the view is editing after.
  bool endEditing(bool force);

  void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
  void removeGestureRecognizer(const GestureRecognizer* recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_recognizers; }
  // Asked before a recogniser of an ancestor receives a touch that begins
  // on this view; controls keep their own taps this way.
  virtual bool gestureRecognizerShouldBegin(const GestureRecognizer&) const { return true; }

  Responder* nextResponder() const override;
  // The controller whose root view this is.
  ViewController* viewController() const { return m_controller; }

  // Animations: the end state is applied at once (the drawing does not
  // tween yet); the completion runs with true on the main run loop once
  // delay + duration have passed on its clock.
  static void animate(double duration, std::function<void()> animations,
                      std::function<void(bool)> completion = {});
  static void animate(double duration, double delay, unsigned options, std::function<void()> animations,
                      std::function<void(bool)> completion = {});
  static void transition(View& view, double duration, unsigned options, std::function<void()> animations,
                         std::function<void(bool)> completion = {});
  static void performWithoutAnimation(const std::function<void()>& actions);

 protected:
  // Applies the autoresizing masks of the subviews after a size change.
  void resizeSubviews(Size old_size);

 private:
  friend class ViewController;
  friend class Window;
  friend class Application;
  void detachChild(View* child);
  void insertChild(std::shared_ptr<View> view, std::size_t index);
  // Appearance of controllers and window hooks when the tree moves.
  static void windowChanged(View& root, Window* old_window, Window* new_window);

  Rect m_frame;
  Rect m_bounds;
  bool m_hidden = false;
  double m_alpha = 1;
  bool m_user_interaction = true;
  bool m_multiple_touch = false;
  Color m_background = Color::clear();
  int m_tag = 0;
  bool m_clips = false;
  ContentMode m_content_mode = ContentMode::ScaleToFill;
  unsigned m_autoresizing = AutoresizingNone;
  bool m_autoresizes_subviews = true;
  bool m_needs_layout = true;
  Layer m_layer;
  std::shared_ptr<View> m_mask;
  View* m_superview = nullptr;
  std::vector<std::shared_ptr<View>> m_subviews;
  std::vector<std::shared_ptr<GestureRecognizer>> m_recognizers;
  ViewController* m_controller = nullptr;
  std::uint64_t m_display_version = 0;
};

// Visible window of a view: its window when that window is shown.
Window* visibleWindowOf(const View& view);

}  // namespace ui
