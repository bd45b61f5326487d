#pragma once
// What the window shows and edits: the central object with its plan worlds,
// the interface's window over the plan view with the main editing screen,
// the touch pad and the context bar, and the open plan.
#include <memory>
#include <string>

class ContextViewController;
class MainViewController;
class Tessary;
class TouchPadViewController;
class VistraViewController;

namespace ui {
class View;
class Window;
}  // namespace ui

namespace app {

class PlanSession;
class NoMenus;

class Workspace {
 public:
  // Builds the central object (it reads the catalogue) and the interface;
  // the renderer draws its main world from now on.
  explicit Workspace(VistraViewController& renderer);
  // The central object goes before the renderer it draws with.
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // The plan opened last, or a new one.
  bool openPlan(std::string* error);
  bool savePlan(std::string* error);
  // The screen changed size: the main view and the camera follow.
  void screenDidResize();

  Tessary& tessary() { return *m_tessary; }
  const std::shared_ptr<ui::Window>& interfaceWindow() const { return m_interface; }
  const std::shared_ptr<MainViewController>& mainScreen() const { return m_screen; }

 private:
  VistraViewController& m_renderer;
  std::unique_ptr<Tessary> m_tessary;
  std::shared_ptr<PlanSession> m_session;
  std::shared_ptr<ui::Window> m_interface;
  std::shared_ptr<NoMenus> m_menus;
  std::shared_ptr<MainViewController> m_screen;
  std::shared_ptr<TouchPadViewController> m_touch_pad;
  std::shared_ptr<ContextViewController> m_context;
};

}  // namespace app
