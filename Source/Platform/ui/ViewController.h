#pragma once
// Screens: a controller with a lazily made view, the appearance calls,
// containment, modal presentation, and the factory that makes screens by
// their storyboard identifier (the layouts themselves are code).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ui/Image.h"
#include "Platform/ui/View.h"

namespace ui {

class ImageView;
class Label;
class NavigationController;

enum InterfaceOrientationMask : unsigned {
  OrientationPortrait = 1u << 1,
  OrientationPortraitUpsideDown = 1u << 2,
  OrientationLandscapeRight = 1u << 3,
  OrientationLandscapeLeft = 1u << 4,
  OrientationLandscape = OrientationLandscapeLeft | OrientationLandscapeRight,  // 24
  OrientationAll = 30,
};

enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext, Custom, OverFullScreen, Popover };

enum PopoverArrowDirection : unsigned {
  PopoverArrowUp = 1u << 0,
  PopoverArrowDown = 1u << 1,
  PopoverArrowLeft = 1u << 2,
  PopoverArrowRight = 1u << 3,
  PopoverArrowAny = 15,
};

// A button of a navigation bar or tool bar.
class BarButtonItem {
 public:
  using Action = std::function<void(BarButtonItem&)>;
  BarButtonItem() = default;
  BarButtonItem(std::string title, Action action) : m_title(std::move(title)), m_action(std::move(action)) {}
  static std::shared_ptr<BarButtonItem> fixedSpace(double width);
  static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);

  const std::string& title() const { return m_title; }
  void setTitle(std::string t) { m_title = std::move(t); }
  const Image& image() const { return m_image; }
  void setImage(Image i) { m_image = std::move(i); }
  double width() const { return m_width; }
  void setWidth(double w) { m_width = w; }
  bool isFixedSpace() const { return m_fixed_space; }
  const std::shared_ptr<View>& customView() const { return m_custom; }
  bool isEnabled() const { return m_enabled; }
  void setEnabled(bool e) { m_enabled = e; }
  void setAction(Action a) { m_action = std::move(a); }
  // The item was pressed.
  void press();

 private:
  std::string m_title;
  Image m_image;
  double m_width = 0;
  bool m_fixed_space = false;
  bool m_enabled = true;
  std::shared_ptr<View> m_custom;
  Action m_action;
};

struct NavigationItem {
  std::string title;
  std::vector<std::shared_ptr<BarButtonItem>> leftBarButtonItems;
  std::vector<std::shared_ptr<BarButtonItem>> rightBarButtonItems;
};

// Where a popover points.
struct PopoverPresentation {
  std::weak_ptr<View> sourceView;
  Rect sourceRect;
  std::weak_ptr<BarButtonItem> barButtonItem;
  unsigned permittedArrowDirections = PopoverArrowAny;
};

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
 public:
  ViewController() = default;
  ~ViewController() override;

  // Loads the view on first use (`loadView`, then `viewDidLoad`).
  std::shared_ptr<View> view();
  const std::shared_ptr<View>& viewIfLoaded() const { return m_view; }
  bool isViewLoaded() const { return m_view != nullptr; }
  void setView(std::shared_ptr<View> view);

  // Makes the view; the default is an empty view as large as the screen.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) { (void)animated; }
  virtual void viewDidAppear(bool animated) { (void)animated; }
  virtual void viewWillDisappear(bool animated) { (void)animated; }
  virtual void viewDidDisappear(bool animated) { (void)animated; }
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  // Whether the view is on a shown window (between did-appear and will-disappear).
  bool isAppeared() const { return m_appeared; }

  // Manual appearance for a view shown by other means than a window.
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();

  // Containment.
  void addChildViewController(std::shared_ptr<ViewController> child);
  void removeFromParentViewController();
  ViewController* parentViewController() const { return m_parent; }
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return m_children; }
  virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
  virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }

  // Modal presentation: the presented view covers the presenter's window.
  // A presenter already presenting refuses (a line on standard error).
  void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                             std::function<void()> completion = {});
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
  ViewController* presentingViewController() const { return m_presenting; }
  const std::shared_ptr<ViewController>& presentedViewController() const { return m_presented; }
  ModalPresentationStyle modalPresentationStyle() const { return m_modal_style; }
  void setModalPresentationStyle(ModalPresentationStyle s) { m_modal_style = s; }
  PopoverPresentation& popoverPresentationController() { return m_popover; }

  virtual bool prefersStatusBarHidden() const { return false; }
  virtual bool shouldAutorotate() const { return true; }
  virtual unsigned supportedInterfaceOrientations() const { return OrientationAll; }

  const std::string& title() const { return m_title; }
  void setTitle(std::string t) { m_title = std::move(t); }
  const std::string& storyboardIdentifier() const { return m_storyboard_id; }
  NavigationItem& navigationItem() { return m_navigation_item; }
  // The navigation controller among the ancestors.
  NavigationController* navigationController() const;

  Responder* nextResponder() const override;

 protected:
  // The presented controller has gone (after its view left the screen).
  virtual void presentedViewControllerDidDismiss(ViewController& presented) { (void)presented; }
  // This controller was presented (true) or dismissed (false).
  virtual void presentationChanged(bool presented) { (void)presented; }

 private:
  friend class View;
  friend class Storyboard;
  void appear();
  void disappear();

  std::shared_ptr<View> m_view;
  bool m_loading = false;
  bool m_appeared = false;
  int m_transition = 0;  // +1 appearing, -1 disappearing, 0 none
  ViewController* m_parent = nullptr;
  std::vector<std::shared_ptr<ViewController>> m_children;
  ViewController* m_presenting = nullptr;
  std::shared_ptr<ViewController> m_presented;
  ModalPresentationStyle m_modal_style = ModalPresentationStyle::FullScreen;
  PopoverPresentation m_popover;
  std::string m_title;
  std::string m_storyboard_id;
  NavigationItem m_navigation_item;
};

// The bar of a navigation controller: the top screen's bar items at its
// ends (the first right item outermost) and its title between them, over
// its background image.
class NavigationBar : public View {
 public:
  struct Look {
    Image backgroundImage;
    std::optional<Color> backgroundColor;
  };
  // The look every bar takes when it comes onto a window (none: a plain bar).
  static Look& appearance();

  explicit NavigationBar(Rect frame);
  const Image& backgroundImage() const;
  void show(const NavigationItem& item);
  void layoutSubviews() override;
  void didMoveToWindow() override;

 private:
  NavigationItem m_item;
  std::vector<std::shared_ptr<View>> m_placed;
  std::shared_ptr<ImageView> m_background;
  std::shared_ptr<Label> m_title;
};

// A stack of screens with a navigation bar.
class NavigationController : public ViewController {
 public:
  NavigationController() = default;
  explicit NavigationController(std::shared_ptr<ViewController> root);

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
  std::shared_ptr<ViewController> topViewController() const;
  void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
  std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
  const std::shared_ptr<NavigationBar>& navigationBar();
  // Shows the top screen's navigation item (its title and bar items) again.
  void updateNavigationBar();

  static constexpr double barHeight = 44;

  void loadView() override;

 private:
  void showTop();
  std::shared_ptr<NavigationBar> m_bar;
};

// Screens by storyboard identifier. The application registers a maker for
// each identifier at start; unknown identifiers give null and a line on
// standard error.
class Storyboard {
 public:
  using Maker = std::function<std::shared_ptr<ViewController>()>;
  static Storyboard& main();

  void registerViewController(std::string identifier, Maker maker);
  bool hasIdentifier(std::string_view identifier) const;
  std::shared_ptr<ViewController> instantiateViewControllerWithIdentifier(std::string_view identifier) const;
  void clear() { m_makers.clear(); }

 private:
  std::map<std::string, Maker, std::less<>> m_makers;
};

}  // namespace ui
