#pragma once
// What the window shows and edits: the application delegate and the root
// screen, which builds the central object with its plan worlds and every
// screen over the plan view. Start-up follows the platform's order: the
// root screen is made, the application finishes launching, the root view
// loads and wires the menus, then the application becomes active.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "App/Options.h"
#include "Platform/foundation/DispatchQueue.h"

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
  // A plan given on the command line or handed over by another start (empty
  // for none) is imported after those received before it. A package is
  // zipped off the main thread first.
  void receivePlan(const std::string& planFile);
  // The application ends and takes no more plans: those received and not
  // imported yet are unpacked into the library, to be listed next time.
  void finishReceiving();
  // A plan the hand-over refused: the user is told.
  void refusePlan(const std::string& planFile, const std::string& why);
  // The loop has ended: work on other threads (a mail being made) gives up
  // and is waited for, before anything it uses goes.
  void endBackgroundWork();
  // On the main thread, work the loop waits for looks there for a close the
  // loop has not seen yet (and gives up).
  void watchForClose(std::function<bool()> watch);
  // The window's close button: `answer` is told, on the main loop, whether
  // the window may go (all written, or the user chose to close without
  // saving) or stays open.
  void closeWindow(std::function<void(bool close)> answer);
  // Writes the open plan if an edit is still unsaved, waiting for the file
  // and for every document's file access; draws nothing.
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
  // The URL a received plan is imported from: a package is zipped first,
  // as another application would share it. Nothing, with `error`, for what
  // is no plan. On the hand-over queue.
  std::optional<std::string> handOverURL(const std::string& planFile, std::string* error);

  VistraViewController& m_renderer;
  Options m_options;
  std::shared_ptr<AppDelegate> m_app_delegate;
  std::shared_ptr<ViewController> m_root;
  std::shared_ptr<ui::Window> m_interface;
  std::mutex m_hand_over_mutex;
  std::vector<std::filesystem::path> m_hand_over_folders;
  // Gone first: work on the queue finds the workspace gone.
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
  // Received plans are made ready here, in the order received.
  platform::SerialQueue m_hand_over_queue{"hand-over"};
};

}  // namespace app
