/*
 * Shows a "Loading" box in a window of its own above alerts, updates its text with a percentage,
 * and takes it away again. The window and label are held only between show and hide, and update,
 * hide and text each check for them, so any order of calls is allowed.
 */
#include "Library/LoadingIndicator.h"

#include <cstdio>

#include "Platform/foundation/Localization.h"

namespace {
constexpr double kOverlayWidth = 220;
constexpr double kOverlayHeight = 90;
}  // namespace

void LoadingIndicator::showLoadingWheel() {
  // A second show first removes the earlier window, so only one is up at a time.
  hideLoadingWheel();
  auto& app = ui::Application::shared();
  auto window = std::make_shared<ui::Window>(app.screenBounds());
  auto root = std::make_shared<LoadingUIViewController>();
  window->setRootViewController(root);
  // One level above alerts, so it covers them too.
  window->setWindowLevel(ui::WindowLevelAlert + 1);
  app.setStatusBarHidden(true);
  window->makeKeyAndVisible();

  // The overlay: a dark rounded box centred on the screen with its label.
  const ui::Rect bounds = root->view()->bounds();
  auto overlay = std::make_shared<ui::View>(ui::Rect{(bounds.size.width - kOverlayWidth) / 2,
                                                     (bounds.size.height - kOverlayHeight) / 2, kOverlayWidth,
                                                     kOverlayHeight});
  overlay->setBackgroundColor(ui::Color{0, 0, 0, 0.8f});
  overlay->layer().cornerRadius = 10;
  // Flexible margins keep the box centred when the screen size changes.
  overlay->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin |
                               ui::FlexibleBottomMargin);
  auto label = std::make_shared<ui::Label>(ui::Rect{10, 0, kOverlayWidth - 20, kOverlayHeight});
  label->setTextColor(ui::Color::white());
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setText(platform::localizedString("Loading"));
  overlay->addSubview(label);
  root->view()->addSubview(overlay);

  m_loading_window = std::move(window);
  m_label = std::move(label);
}

void LoadingIndicator::updateLoadingWheel(int percent) {
  if (!m_loading_window || !m_label) return;
  char number[16];
  // For example, 42 gives "42%", and the label then reads the localised Loading text, " : " and
  // that number.
  std::snprintf(number, sizeof number, "%i%%", percent);
  m_label->setText(platform::localizedString("Loading") + " : " + number);
}

void LoadingIndicator::hideLoadingWheel() {
  if (!m_loading_window) return;
  m_loading_window->setHidden(true);
  m_loading_window.reset();
  m_label.reset();
}

std::string LoadingIndicator::text() const { return m_label ? m_label->text() : std::string(); }
