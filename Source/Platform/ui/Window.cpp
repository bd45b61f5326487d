/*
 * Windows are views whose showing, hiding and key status go through the single Application object.
 * The application keeps the shown windows stably sorted by level, holds the key window only
 * weakly, and tells every view through View::windowChanged when its window comes onto or leaves
 * the screen. Window::setHidden and makeKeyAndVisible call into the private show, hide and
 * makeKey, so the application's list and each window's m_visible change together. The application
 * also keeps the alerts on screen, the screen bounds and the touch dispatcher, and reset puts all
 * of these back for tests.
 */
#include "Platform/ui/Window.h"

#include <algorithm>

#include "Platform/foundation/NotificationCenter.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/ui/AlertController.h"
#include "Platform/ui/Controls.h"
#include "Platform/ui/TouchDispatcher.h"
#include "Platform/ui/ViewController.h"

namespace ui {

// The frame is the screen bounds at construction; later screen changes move the window only
// through setScreenBounds.
Window::Window() : Window(Application::shared().screenBounds()) {}

Window::Window(Rect frame) : View(frame) {}

Window::~Window() = default;

void Window::setWindowLevel(double level) {
  m_level = level;
  if (m_visible) Application::shared().sortWindows();
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  // Setting the same controller again does nothing, so its view is not taken out and put back.
  if (m_root == controller) return;
  // Only a loaded view is removed, so an old controller's view is never loaded just to be taken
  // away.
  if (m_root && m_root->isViewLoaded()) m_root->view()->removeFromSuperview();
  m_root = std::move(controller);
  if (!m_root) return;
  auto view = m_root->view();
  view->setFrame(bounds());
  view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  // Index 0 puts the root view behind every other subview of the window.
  insertSubview(view, 0);
}

void Window::makeKeyAndVisible() {
  // shared_from_this needs the window to be held by a shared_ptr already.
  auto self = std::static_pointer_cast<Window>(shared_from_this());
  Application::shared().show(self);
  Application::shared().makeKey(self);
}

void Window::makeKeyWindow() {
  // A window that is not shown never becomes key.
  if (m_visible) Application::shared().makeKey(std::static_pointer_cast<Window>(shared_from_this()));
}

// False when there is no key window or it has gone.
bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

void Window::setHidden(bool hidden) {
  // The application may hold the last reference.
  auto keep = shared_from_this();
  View::setHidden(hidden);
  // hide erases the application's shared_ptr, which `keep` stands in for until this method
  // returns.
  if (hidden) Application::shared().hide(this);
  else Application::shared().show(std::static_pointer_cast<Window>(shared_from_this()));
}

Application& Application::shared() {
  static Application app;
  return app;
}

Application::Application() : m_dispatcher(std::make_unique<TouchDispatcher>()) {
  // Made first so they outlive the windows: views and alerts still talk to
  // them while the application goes away at exit.
  platform::NotificationCenter::defaultCenter();
  platform::RunLoop::main();
}

Application::~Application() = default;

void Application::show(const std::shared_ptr<Window>& window) {
  // A shown window is not added again, so the list never holds duplicates.
  if (window->m_visible) return;
  // The View base is called directly: Window::setHidden would call back into show.
  window->View::setHidden(false);
  window->m_visible = true;
  m_windows.push_back(window);
  // The stable sort keeps equal levels in the order shown, so the newest window is frontmost among
  // its level.
  sortWindows();
  View::windowChanged(*window, nullptr, window.get());
}

void Application::hide(Window* window) {
  // Found by address; a window that is not shown is ignored.
  auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](auto& w) { return w.get() == window; });
  if (it == m_windows.end()) return;
  auto keep = *it;
  // A field being edited in the window stops editing.
  keep->endEditing(true);
  m_windows.erase(it);
  keep->m_visible = false;
  View::windowChanged(*keep, keep.get(), nullptr);
  // A key window that is hidden hands key status to the frontmost one left (the last, highest
  // level); with none left there is no key window.
  if (m_key.lock() == keep) {
    m_key.reset();
    if (!m_windows.empty()) m_key = m_windows.back();
  }
}

// A weak pointer: being key never keeps a window alive.
void Application::makeKey(const std::shared_ptr<Window>& window) { m_key = window; }

void Application::sortWindows() {
  std::stable_sort(m_windows.begin(), m_windows.end(),
                   [](auto& a, auto& b) { return a->windowLevel() < b->windowLevel(); });
}

std::shared_ptr<Window> Application::windowAtPoint(Point p) const {
  // Walks front to back, so the first match is the topmost window.
  for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
    const auto& w = *it;
    // Windows that take no touches or are nearly transparent let the touch through to those below.
    if (!w->isUserInteractionEnabled() || w->alpha() < 0.01) continue;
    if (w->frame().contains(p)) return w;
  }
  return nullptr;
}

void Application::setScreenBounds(Rect bounds) {
  const Rect old = m_screen;
  m_screen = bounds;
  // Iterates a copy so the list may change while frames are set. Only windows exactly as large as
  // the old screen follow: with a 1024 x 768 screen, a full-screen window takes the new bounds and
  // a 320 x 200 one stays.
  for (auto& w : std::vector<std::shared_ptr<Window>>(m_windows))
    if (w->frame() == old) w->setFrame(bounds);
}

std::shared_ptr<AlertController> Application::topAlert() const {
  return m_alerts.empty() ? nullptr : m_alerts.back();
}

void Application::alertPresented(std::shared_ptr<AlertController> alert) {
  // An alert presented twice is kept once.
  if (std::find(m_alerts.begin(), m_alerts.end(), alert) == m_alerts.end()) m_alerts.push_back(std::move(alert));
}

void Application::alertDismissed(const AlertController* alert) {
  auto it = std::find_if(m_alerts.begin(), m_alerts.end(), [&](auto& a) { return a.get() == alert; });
  if (it != m_alerts.end()) m_alerts.erase(it);
}

void Application::layoutIfNeeded() {
  for (auto& w : std::vector<std::shared_ptr<Window>>(m_windows)) w->layoutIfNeeded();
}

void Application::reset() {
  if (auto* fr = Responder::firstResponder()) {
    Responder::ForceResign force;
    fr->resignFirstResponder();
  }
  m_dispatcher->reset();
  // The lists are moved out and emptied before the windows are told, so during those calls no
  // window is listed; the locals keep windows and alerts alive until reset returns.
  auto alerts = std::move(m_alerts);
  m_alerts.clear();
  auto windows = std::move(m_windows);
  m_windows.clear();
  m_key.reset();
  for (auto& w : windows) {
    w->m_visible = false;
    View::windowChanged(*w, w.get(), nullptr);
  }
  m_screen = {0, 0, 1024, 768};
  Switch::appearance() = {};
  NavigationBar::appearance() = {};
  m_idiom = UserInterfaceIdiom::Pad;
  m_scale = 1;
  m_status_bar_hidden = false;
}

}  // namespace ui
