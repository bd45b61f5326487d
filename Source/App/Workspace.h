#pragma once
// What the window shows and edits: the application delegate and the root
// screen, which builds the central object with its plan worlds and every
// screen over the plan view. Start-up follows the platform's order: the
// root screen is made, the application finishes launching, the root view
// loads and wires the menus, then the application becomes active.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/Options.h"

class AppDelegate;
class Tessary;
class ViewController;
class VistraViewController;

namespace ui {
class Window;
}

namespace app {

class Workspace {
 public:
  // Builds everything; the renderer draws the main world from now on.
  Workspace(VistraViewController& renderer, const Options& options = {});
  // The central object goes before the renderer it draws with.
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // The application becomes active: the library loads (or the help shows
  // on a first launch) and a plan given on the command line is handed over.
  bool openPlan(std::string* error);
  // A plan another start of the program handed over (an absolute path;
  // empty for none) goes the way of one on the command line.
  void receivePlan(const std::string& planFile);
  // Writes the open plan if an edit is still unsaved, waiting for the file.
  bool savePlan(std::string* error);
  // The application ends: the settings are written and the run is marked
  // as ended cleanly.
  void terminate();
  // The screen changed size: the main view and the camera follow.
  void screenDidResize();

  Tessary& tessary();
  const std::shared_ptr<AppDelegate>& appDelegate() const { return m_app_delegate; }
  const std::shared_ptr<ViewController>& rootViewController() const { return m_root; }
  const std::shared_ptr<ui::Window>& interfaceWindow() const { return m_interface; }

 private:
  // The URL the command line's plan is handed over as: a package is zipped
  // first, as another application would share it.
  std::optional<std::string> handOverURL(const std::string& planFile, std::string* error);

  VistraViewController& m_renderer;
  Options m_options;
  std::shared_ptr<AppDelegate> m_app_delegate;
  std::shared_ptr<ViewController> m_root;
  std::shared_ptr<ui::Window> m_interface;
  std::vector<std::filesystem::path> m_hand_over_folders;
};

}  // namespace app
