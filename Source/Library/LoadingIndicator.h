#pragma once
// The modal "Loading" indicator: a window of its own above the alerts, so
// that it covers everything and takes every touch, with a label that can
// show a percentage.
#include <memory>
#include <string>

#include "Platform/ui/Label.h"
#include "Platform/ui/ViewController.h"
#include "Platform/ui/Window.h"

// The indicator window's root: an empty screen without status bar.
class LoadingUIViewController : public ui::ViewController {
 public:
  bool prefersStatusBarHidden() const override { return true; }
};

class LoadingIndicator {
 public:
  // Shows a new window (one shown before goes) with the localised "Loading".
  void showLoadingWheel();
  // "Loading : 42%"; nothing when hidden.
  void updateLoadingWheel(int percent);
  // Removes the indicator however many times it was shown.
  void hideLoadingWheel();

  const std::shared_ptr<ui::Window>& loadingWindow() const { return m_loading_window; }
  bool isShown() const { return m_loading_window != nullptr; }
  // The label's text, empty when hidden.
  std::string text() const;

 private:
  std::shared_ptr<ui::Window> m_loading_window;
  std::shared_ptr<ui::Label> m_label;
};
