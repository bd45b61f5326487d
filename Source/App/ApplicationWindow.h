#pragma once
// The application on the desktop: its SDL window with the OpenGL ES context,
// the renderer drawing the plan off screen, the interface painted over it,
// input turned into touches, and the display link. Built in one stated
// order and torn down in the reverse one.
#include <chrono>
#include <memory>
#include <string>

#include "App/Options.h"

namespace platform::gl {
class OffscreenDrawable;
class WindowContext;
class WindowLoop;
}  // namespace platform::gl

namespace ui {
class LifeCycle;
class Painter;
class SdlInput;
class Window;
}  // namespace ui

class VistraViewController;

namespace app {

class Compositor;
class HandOverServer;
class Workspace;
class FrameLoop;
class SceneContext;

class ApplicationWindow {
 public:
  // Exit statuses of the program.
  static constexpr int k_exit_ok = 0;
  static constexpr int k_exit_failed = 1;
  static constexpr int k_exit_no_display = 2;

  explicit ApplicationWindow(Options options);
  ~ApplicationWindow();
  ApplicationWindow(const ApplicationWindow&) = delete;
  ApplicationWindow& operator=(const ApplicationWindow&) = delete;

  // Where later starts of the program hand their plans over (before start);
  // they are answered once the window is open.
  void setHandOver(std::unique_ptr<HandOverServer> server);
  // Opens the window and builds everything in it. On failure the exit
  // status, with one line for the user in `message`.
  int start(std::string& message);
  // Runs until the window is closed or quit is requested, then saves the
  // open plan and flushes the settings. The exit status.
  int run();

  // Ends the loop at its next turn. Safe from a signal handler.
  static void requestQuit();

 private:
  void handleEvent(const void* event);
  void followDrawableSize();
  void followTextInput();
  // The title names the open plan.
  void followPlanName();
  bool quitRequested() const;
  // Asked between the steps of long work on this thread that the loop waits
  // for (a large plan's PDF): the window system is looked at now and then
  // for a close the loop has not seen yet.
  bool closeRequestedDuringWork();
  // A later start handed a plan over (or none): it goes the way of one on
  // the command line, and the window comes to the front, active anew.
  void receiveHandOver(const std::string& planFile, bool refused);

  Options m_options;
  std::unique_ptr<HandOverServer> m_hand_over;
  // The loop has ended: plans still arriving are only kept.
  bool m_ending = false;
  std::unique_ptr<platform::gl::WindowContext> m_window;
  std::shared_ptr<platform::gl::OffscreenDrawable> m_scene_drawable;
  std::unique_ptr<SceneContext> m_scene_context;
  std::unique_ptr<VistraViewController> m_renderer;
  std::unique_ptr<Compositor> m_compositor;
  std::unique_ptr<ui::Painter> m_painter;
  std::unique_ptr<Workspace> m_workspace;
  std::unique_ptr<ui::LifeCycle> m_life_cycle;
  std::unique_ptr<ui::SdlInput> m_input;
  std::unique_ptr<FrameLoop> m_frames;
  std::unique_ptr<platform::gl::WindowLoop> m_loop;
  bool m_text_input = false;
  std::string m_title;
  bool m_closed = false;
  std::chrono::steady_clock::time_point m_last_close_look{};
};

}  // namespace app
