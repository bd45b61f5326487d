#pragma once
// Windows and the application object that keeps the shown ones, the key
// window, the screen size, the status bar and the alerts on screen.
#include <memory>
#include <vector>

#include "Platform/ui/View.h"

namespace ui {

class AlertController;
class TouchDispatcher;
class ViewController;

inline constexpr double WindowLevelNormal = 0;
inline constexpr double WindowLevelStatusBar = 1000;
inline constexpr double WindowLevelAlert = 2000;

// The kind of device the screens lay themselves out for: the tablet (1024 x
// 768 points) or the phone (568 x 320 points).
enum class UserInterfaceIdiom { Phone, Pad };

class Window : public View {
 public:
  // A window as large as the screen.
  Window();
  explicit Window(Rect frame);
  ~Window() override;

  double windowLevel() const { return m_level; }
  void setWindowLevel(double level);

  const std::shared_ptr<ViewController>& rootViewController() const { return m_root; }
  // The controller's view fills the window and follows its size.
  void setRootViewController(std::shared_ptr<ViewController> controller);

  // Shows the window and makes it the one that receives typed keys.
  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;
  // Shown by the application and not hidden.
  bool isVisible() const { return m_visible; }
  // Hiding a window takes it off the screen (the application lets it go).
  void setHidden(bool hidden) override;

 private:
  friend class Application;
  double m_level = WindowLevelNormal;
  std::shared_ptr<ViewController> m_root;
  bool m_visible = false;
};

class Application {
 public:
  static Application& shared();
  ~Application();

  Rect screenBounds() const { return m_screen; }
  // The desktop window was resized: windows that covered the screen follow.
  void setScreenBounds(Rect bounds);

  // Shown windows, back to front (by level, then by the order shown).
  const std::vector<std::shared_ptr<Window>>& windows() const { return m_windows; }
  std::shared_ptr<Window> keyWindow() const { return m_key.lock(); }
  // The window a touch at a screen point goes to: the frontmost shown one
  // that contains it and takes touches.
  std::shared_ptr<Window> windowAtPoint(Point p) const;

  UserInterfaceIdiom userInterfaceIdiom() const { return m_idiom; }
  void setUserInterfaceIdiom(UserInterfaceIdiom idiom) { m_idiom = idiom; }
  // Pixels per point of the screen (2 on a high-density display).
  double screenScale() const { return m_scale; }
  void setScreenScale(double scale) { m_scale = scale > 0 ? scale : 1; }

  bool isStatusBarHidden() const { return m_status_bar_hidden; }
  void setStatusBarHidden(bool hidden) { m_status_bar_hidden = hidden; }

  TouchDispatcher& touchDispatcher() { return *m_dispatcher; }

  // Alerts on screen, oldest first; the top one is the last.
  const std::vector<std::shared_ptr<AlertController>>& presentedAlerts() const { return m_alerts; }
  std::shared_ptr<AlertController> topAlert() const;
  void alertPresented(std::shared_ptr<AlertController> alert);
  void alertDismissed(const AlertController* alert);

  // Lays out every shown window (before drawing or reading frames).
  void layoutIfNeeded();

  // Back to a fresh application: no windows, alerts, touches or first
  // responder, standard switches, a 1024 x 768 tablet screen. For tests.
  void reset();

 private:
  Application();
  friend class Window;
  void show(const std::shared_ptr<Window>& window);
  void hide(Window* window);
  void makeKey(const std::shared_ptr<Window>& window);
  void sortWindows();

  Rect m_screen{0, 0, 1024, 768};
  UserInterfaceIdiom m_idiom = UserInterfaceIdiom::Pad;
  double m_scale = 1;
  std::vector<std::shared_ptr<Window>> m_windows;
  std::weak_ptr<Window> m_key;
  bool m_status_bar_hidden = false;
  std::unique_ptr<TouchDispatcher> m_dispatcher;
  std::vector<std::shared_ptr<AlertController>> m_alerts;
};

}  // namespace ui
