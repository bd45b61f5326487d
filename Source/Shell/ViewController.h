#pragma once
// The root screen, where the whole interface is put together. Made first,
// it creates the main editing screen, takes the renderer's view controller
// and creates the central object; when its view loads it makes every menu
// screen by its layout identifier, stacks their views over the 3D view and
// hands each the presenter, cameras, scenes, plan inventory, catalogues and
// sibling screens it needs. Afterwards it forwards the main screen's menu
// buttons to the menus.
#include <memory>

#include "Editor/Main/MainMenus.h"
#include "Platform/ui/ViewController.h"

class AppDelegate;
class BrowserViewController;
class ContextViewController;
class DebugPDFViewController;
class HelpPageViewController;
class MainViewController;
class OptionViewController;
class ProjectViewController;
class Tessary;
class TextureBrowserViewController;
class TouchPadViewController;
class VistraViewController;

namespace platform {
class Bundle;
}

namespace shell {
class NeighboursAdapter;
class PresenterAdapter;
class ProjectScreenAdapter;
class RendererAdapter;
// Makes every screen by its layout identifier ("OptionMenu", "Help01", ...).
void registerStoryboard();
}  // namespace shell

class ViewController : public ui::ViewController, public MainMenus {
 public:
  // The renderer outlives the screen; the delegate learns who the projects
  // screen is. Builds the main editing screen and the central object (which
  // reads the catalogue of the bundle).
  ViewController(VistraViewController& renderer, std::weak_ptr<AppDelegate> appDelegate,
                 const platform::Bundle& bundle);
  // The central object goes before the renderer it draws with.
  ~ViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  bool shouldAutorotate() const override { return true; }
  unsigned supportedInterfaceOrientations() const override { return ui::OrientationLandscape; }
  bool prefersStatusBarHidden() const override { return true; }

  // ---- menus ----
  void openOptionMenuiPhone(ui::View& sender);
  void openProjectMenuiPhone(ui::View& sender) override;
  void openBrowserMenu(ui::View& sender) override;
  void openTextureBrowserMenu(ui::View& sender) override;
  void closeOptionMenu() override;
  void openHelpMenu();
  void resetUI();

  // The view changed size (a resized window): the camera follows.
  void viewDidResize();
  // Writes the open plan, waiting for the file (the application ends).
  // False when a save of it failed.
  bool saveOpenPlan();

  std::shared_ptr<MainViewController> main_view_controller;
  VistraViewController& vistra_view_controller;
  std::unique_ptr<Tessary> tessary;
  std::shared_ptr<OptionViewController> option_view_controller;
  std::shared_ptr<BrowserViewController> browser_view_controller;
  std::shared_ptr<TextureBrowserViewController> texture_browser_view_controller;
  std::shared_ptr<ProjectViewController> project_view_controller;
  std::shared_ptr<ContextViewController> context_view_controller;
  std::shared_ptr<HelpPageViewController> help_page_view_controller;
  std::shared_ptr<TouchPadViewController> touch_pad_view_controller;
  std::shared_ptr<DebugPDFViewController> debug_PDF_view_controller;

 private:
  std::weak_ptr<AppDelegate> m_app_delegate;
  std::shared_ptr<shell::RendererAdapter> m_renderer_adapter;
  std::shared_ptr<shell::PresenterAdapter> m_presenter_adapter;
  std::shared_ptr<shell::NeighboursAdapter> m_neighbours;
  std::shared_ptr<shell::ProjectScreenAdapter> m_project_screen;
};
