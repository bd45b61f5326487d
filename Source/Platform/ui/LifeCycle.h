#pragma once
// The application's life cycle on the desktop. The window gaining and losing
// the keyboard focus, and being minimised and restored, become the calls a
// phone makes when the application is interrupted, sent to the background
// and brought back: each call comes once per change, in the platform's
// order (resign active before entering the background, entering the
// foreground before becoming active again).
#include <memory>

namespace ui {

// The life-cycle role of the application delegate.
class ApplicationLifeCycleDelegate {
 public:
  virtual ~ApplicationLifeCycleDelegate() = default;
  virtual void applicationDidBecomeActive() = 0;
  virtual void applicationWillResignActive() = 0;
  virtual void applicationDidEnterBackground() = 0;
  virtual void applicationWillEnterForeground() = 0;
};

enum class ApplicationState { Active, Inactive, Background };

class LifeCycle {
 public:
  // Active from the start: launching made the application active once.
  explicit LifeCycle(std::weak_ptr<ApplicationLifeCycleDelegate> delegate);

  ApplicationState state() const { return m_state; }

  void focusGained();
  void focusLost();
  // Minimised or hidden.
  void hidden();
  // Restored or shown again.
  void shown();
  // Brought to the front for a file or by another start of the program:
  // active anew, as after a trip to another application.
  void reopened();

 private:
  std::weak_ptr<ApplicationLifeCycleDelegate> m_delegate;
  ApplicationState m_state = ApplicationState::Active;
};

}  // namespace ui
