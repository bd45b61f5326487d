#pragma once
// The one way the system asks the user a question or tells a message: a
// title, a message and buttons handed to a class operation. Alerts shown
// without a presenter get a full-screen overlay window of their own, one
// level above the platform's alerts, closed again when a button is chosen.
// Titles, messages and button titles are localised string keys (text that
// is no key is shown as it is).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ui/AlertController.h"
#include "Platform/ui/ViewController.h"

enum DAAlertActionStyle : std::int64_t {
  DAAlertActionStyleDefault = 0,
  DAAlertActionStyleCancel = 1,
  DAAlertActionStyleDestructive = 2,
};

class DAAlertAction {
 public:
  using Handler = std::function<void()>;

  DAAlertAction(std::string title, std::int64_t style, Handler handler)
      : title(std::move(title)), style(style), handler(std::move(handler)) {}
  virtual ~DAAlertAction() = default;
  static std::shared_ptr<DAAlertAction> actionWithTitle(std::string title, std::int64_t style, Handler handler) {
    return std::make_shared<DAAlertAction>(std::move(title), style, std::move(handler));
  }
  // A new action of the same class with the same title, style and handler.
  virtual std::shared_ptr<DAAlertAction> copy() const { return std::make_shared<DAAlertAction>(*this); }

  std::string title;
  std::int64_t style;
  Handler handler;  // may be empty
};

using DAAlertActions = std::vector<std::shared_ptr<DAAlertAction>>;
using DAAlertTextFields = std::vector<std::shared_ptr<ui::TextField>>;

// The root of an overlay window: an empty screen without status bar. When
// its alert is dismissed it takes its window off the screen.
class AlertUIViewController : public ui::ViewController {
 public:
  bool prefersStatusBarHidden() const override { return true; }

 protected:
  void presentedViewControllerDidDismiss(ui::ViewController& presented) override;

 private:
  friend class DAAlertController;
  bool m_status_bar_was_hidden = false;
};

class DAAlertController {
 public:
  // The shared instance (made once); nothing needs it on this platform.
  static DAAlertController& defaultAlertController();

  // An alert without text fields.
  static void showAlertViewInViewController(ui::ViewController* presenter, std::optional<std::string> title,
                                            std::optional<std::string> message, const DAAlertActions& actions);
  // An alert with `numberOfTextFields` fields, handed to `configure` once all
  // are in the alert. With `validate`, every non-cancel button is enabled
  // only while it answers true, checked at once and on every edit until a
  // button is chosen.
  static void showAlertViewInViewController(ui::ViewController* presenter, std::optional<std::string> title,
                                            std::optional<std::string> message, const DAAlertActions& actions,
                                            unsigned numberOfTextFields,
                                            std::function<void(const DAAlertTextFields&)> configure,
                                            std::function<bool(const DAAlertTextFields&)> validate);
  // An alert without text fields and without presenter, asking about
  // something of the open document: it ends as its Cancel would when that
  // document is replaced (ui::AlertController::setAboutOpenDocument).
  static void showAlertAboutOpenDocument(std::optional<std::string> title, std::optional<std::string> message,
                                         const DAAlertActions& actions);
  // Style 0: an action sheet on the presenter's view; 1: an alert; any
  // other style shows nothing.
  static void showAlertOfStyle(std::int64_t style, ui::ViewController* presenter, std::optional<std::string> title,
                               std::optional<std::string> message, const DAAlertActions& actions);
  // Action sheets need a presenter; without one nothing is shown.
  static void showActionSheetInViewController_fromSourceView(ui::ViewController* presenter,
                                                             std::shared_ptr<ui::View> sourceView,
                                                             std::optional<std::string> title,
                                                             std::optional<std::string> message,
                                                             const DAAlertActions& actions,
                                                             unsigned permittedArrowDirections);
  static void showActionSheetInViewController_fromBarButtonItem(ui::ViewController* presenter,
                                                                std::shared_ptr<ui::BarButtonItem> item,
                                                                std::optional<std::string> title,
                                                                std::optional<std::string> message,
                                                                const DAAlertActions& actions,
                                                                unsigned permittedArrowDirections);
  // A platform alert controller with one button per action (choosing it runs
  // `handleActionSelection`); nothing is presented. Null for a style other
  // than 0 (action sheet) or 1 (alert).
  static std::shared_ptr<ui::AlertController> alertControllerWithTitle(std::optional<std::string> title,
                                                                       std::optional<std::string> message,
                                                                       std::int64_t preferredStyle,
                                                                       const DAAlertActions& actions);
  static void handleActionSelection(const DAAlertAction& action);

 private:
  DAAlertController() = default;
  // A full-screen window above everything; its root presents the alert.
  static ui::ViewController* openOverlay();
  static void showAlert(ui::ViewController* presenter, std::optional<std::string> title,
                        std::optional<std::string> message, const DAAlertActions& actions,
                        unsigned numberOfTextFields, std::function<void(const DAAlertTextFields&)> configure,
                        std::function<bool(const DAAlertTextFields&)> validate, bool aboutOpenDocument);
};
