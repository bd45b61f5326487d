/*
 * Shows alerts and action sheets from DAAlertAction lists, turning each action into a
 * ui::AlertAction with a localised title and a mapped style. Alerts go through showAlert, which
 * skips one already on screen with the same localised title and message. When no presenter is
 * given, it opens an overlay window. For text fields, it ties their change notifications to a
 * shared AlertState that enables or disables the non-cancel buttons according to validate. Action
 * sheets need a presenter and are shown as popovers anchored to a view or a bar button item. The
 * overlay's root restores the status bar and hides its window when what it presented is dismissed.
 */
#include "Platform/ui/DAAlertController.h"

#include <cstdio>

#include "Platform/foundation/Localization.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/ui/Window.h"

namespace {

std::optional<std::string> localised(const std::optional<std::string>& key) {
  // An absent key stays absent rather than being localised.
  if (!key) return std::nullopt;
  return platform::localizedString(*key);
}

ui::AlertActionStyle platformStyle(std::int64_t style) {
  // Any unrecognised style becomes Default.
  switch (style) {
    case DAAlertActionStyleCancel: return ui::AlertActionStyle::Cancel;
    case DAAlertActionStyleDestructive: return ui::AlertActionStyle::Destructive;
    default: return ui::AlertActionStyle::Default;
  }
}

// What the buttons and text-field observers of one alert share.
struct AlertState {
  // In the order the fields were added; validate receives them in this order.
  DAAlertTextFields fields;
  // Held weakly because each button's handler holds this state strongly; strong references here
  // would form a cycle.
  std::vector<std::weak_ptr<ui::AlertAction>> disableable;
  // Removed by dropObservers, which also runs in the destructor.
  std::vector<platform::NotificationCenter::Token> observers;
  std::function<bool(const DAAlertTextFields&)> validate;

  void dropObservers() {
    for (auto token : observers) platform::NotificationCenter::defaultCenter().removeObserver(token);
    // Cleared so that a later call, such as the destructor's, removes nothing twice.
    observers.clear();
  }
  void applyValidation() {
    // Without validate, buttons keep whatever enabled state they have. One result is applied to
    // every disableable button still alive.
    if (!validate) return;
    const bool valid = validate(fields);
    for (auto& w : disableable)
      if (auto a = w.lock()) a->setEnabled(valid);
  }
  ~AlertState() { dropObservers(); }
};

}  // namespace

void AlertUIViewController::presentedViewControllerDidDismiss(ui::ViewController&) {
  auto* window = isViewLoaded() ? viewIfLoaded()->window() : nullptr;
  // Acts only when this controller is its window's root, as in an overlay from openOverlay.
  if (!window || window->rootViewController().get() != this) return;
  // Keeps this controller alive while hiding its window.
  auto keep = weak_from_this().lock();
  // Restores the status bar flag saved when the overlay opened.
  ui::Application::shared().setStatusBarHidden(m_status_bar_was_hidden);
  window->setHidden(true);
}

// A full-screen window above everything, whose root presents the alert.
ui::ViewController* DAAlertController::openOverlay() {
  auto& app = ui::Application::shared();
  // Covers the whole screen and sits one level above alert windows.
  auto window = std::make_shared<ui::Window>(app.screenBounds());
  auto root = std::make_shared<AlertUIViewController>();
  // Saved here and restored in presentedViewControllerDidDismiss.
  root->m_status_bar_was_hidden = app.isStatusBarHidden();
  window->setRootViewController(root);
  window->setWindowLevel(ui::WindowLevelAlert + 1.0);
  app.setStatusBarHidden(true);
  // The application keeps the shown window; nothing here does.
  window->makeKeyAndVisible();
  return root.get();
}


DAAlertController& DAAlertController::defaultAlertController() {
  // A single controller is shared across the program through this function-local static.
  static DAAlertController shared;
  return shared;
}

void DAAlertController::showAlertViewInViewController(ui::ViewController* presenter, std::optional<std::string> title,
                                                      std::optional<std::string> message,
                                                      const DAAlertActions& actions) {
  // No text fields, no configure and no validate.
  showAlertViewInViewController(presenter, std::move(title), std::move(message), actions, 0, nullptr, nullptr);
}

void DAAlertController::showAlertViewInViewController(ui::ViewController* presenter, std::optional<std::string> title,
                                                      std::optional<std::string> message,
                                                      const DAAlertActions& actions, unsigned numberOfTextFields,
                                                      std::function<void(const DAAlertTextFields&)> configure,
                                                      std::function<bool(const DAAlertTextFields&)> validate) {
  showAlert(presenter, std::move(title), std::move(message), actions, numberOfTextFields, std::move(configure),
            std::move(validate), false);
}

void DAAlertController::showAlertAboutOpenDocument(std::optional<std::string> title,
                                                   std::optional<std::string> message,
                                                   const DAAlertActions& actions) {
  // A null presenter makes showAlert open an overlay window.
  showAlert(nullptr, std::move(title), std::move(message), actions, 0, nullptr, nullptr, true);
}

void DAAlertController::showAlert(ui::ViewController* presenter, std::optional<std::string> title,
                                  std::optional<std::string> message, const DAAlertActions& actions,
                                  unsigned numberOfTextFields,
                                  std::function<void(const DAAlertTextFields&)> configure,
                                  std::function<bool(const DAAlertTextFields&)> validate, bool aboutOpenDocument) {
  // Localised first, so the duplicate check compares the strings actually shown.
  const std::optional<std::string> shownTitle = localised(title), shownMessage = localised(message);
  // The same alert is never stacked on itself: what several checks see is
  // one event, told once; once answered, it may be told again.
  for (const auto& shown : ui::Application::shared().presentedAlerts()) {
    // A match needs an on-screen alert-style controller with equal title and message, where two
    // absent values count as equal. Action sheets never match, and buttons are not compared.
    if (shown && shown->isOnScreen() && shown->preferredStyle() == ui::AlertControllerStyle::Alert &&
        shown->alertTitle() == shownTitle && shown->message() == shownMessage)
      return;
  }
  // The overlay controller presents the alert.
  if (!presenter) presenter = openOverlay();
  auto alert = ui::AlertController::alertControllerWithTitle(shownTitle, shownMessage, ui::AlertControllerStyle::Alert);
  alert->setAboutOpenDocument(aboutOpenDocument);
  auto state = std::make_shared<AlertState>();
  // validate is kept on its own as well, since it also chooses the disableable buttons below.
  state->validate = validate;

  for (const auto& action : actions) {
    // Null entries are skipped.
    if (!action) continue;
    // The handler holds the state strongly, so the state lives as long as a button does. Observers
    // are removed before the caller's handler runs.
    auto button = ui::AlertAction::actionWithTitle(
        platform::localizedString(action->title), platformStyle(action->style), [state, action](ui::AlertAction&) {
          // The first button chosen ends the validation of this alert.
          state->dropObservers();
          if (action->handler) action->handler();
        });
    // Only with validate; cancel buttons always stay enabled.
    if (validate && action->style != DAAlertActionStyleCancel) state->disableable.push_back(button);
    alert->addAction(button);
  }

  if (numberOfTextFields > 0) {
    // Observers hold the state weakly, so notifications after it is gone do nothing.
    std::weak_ptr<AlertState> weak = state;
    for (unsigned i = 0; i < numberOfTextFields; ++i) {
      alert->addTextFieldWithConfigurationHandler(nullptr);
      // The field just added is taken as the last one in textFields().
      auto field = alert->textFields().back();
      state->fields.push_back(field);
      auto run = [weak] {
        if (auto s = weak.lock()) s->applyValidation();
      };
      // Registered with the field as the object, so only that field's changes trigger validation.
      state->observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
          nullptr, ui::TextFieldTextDidChangeNotification, field.get(), [run](const platform::Notification&) {
            // Delivered on the main queue.
            if (platform::MainQueue::isMainThread()) run();
            else platform::MainQueue::post(run);
          }));
    }
    // configure runs once every field exists. Validation then runs once, so buttons start in the
    // right enabled state before any typing.
    if (configure) configure(state->fields);
    state->applyValidation();
  }
  presenter->presentViewController(alert, true);
}

void DAAlertController::showAlertOfStyle(std::int64_t style, ui::ViewController* presenter,
                                         std::optional<std::string> title, std::optional<std::string> message,
                                         const DAAlertActions& actions) {
  // 0 shows an action sheet anchored to the presenter's view, and 1 shows an alert; any other
  // value shows nothing.
  if (style == 0)
    showActionSheetInViewController_fromSourceView(presenter, nullptr, std::move(title), std::move(message), actions, 0);
  else if (style == 1)
    showAlertViewInViewController(presenter, std::move(title), std::move(message), actions);
}

void DAAlertController::showActionSheetInViewController_fromSourceView(
    ui::ViewController* presenter, std::shared_ptr<ui::View> sourceView, std::optional<std::string> title,
    std::optional<std::string> message, const DAAlertActions& actions, unsigned permittedArrowDirections) {
  // Without a presenter a warning is printed and nothing is shown.
  if (!presenter) {
    std::fprintf(stderr, "[WARNING] DAAlertController: an action sheet needs a presenting view controller\n");
    return;
  }
  // Style 0 is always accepted, so the sheet is never null.
  auto sheet = alertControllerWithTitle(std::move(title), std::move(message), 0, actions);
  sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
  auto& popover = sheet->popoverPresentationController();
  // With a source view, the sheet points at its bounds using the given arrow directions. Otherwise
  // it covers the presenter's whole view with directions 0.
  if (sourceView) {
    popover.sourceView = sourceView;
    popover.sourceRect = sourceView->bounds();
    popover.permittedArrowDirections = permittedArrowDirections;
  } else {
    auto view = presenter->view();
    popover.sourceView = view;
    popover.sourceRect = view->bounds();
    popover.permittedArrowDirections = 0;
  }
  presenter->presentViewController(sheet, true);
}

void DAAlertController::showActionSheetInViewController_fromBarButtonItem(
    ui::ViewController* presenter, std::shared_ptr<ui::BarButtonItem> item, std::optional<std::string> title,
    std::optional<std::string> message, const DAAlertActions& actions, unsigned permittedArrowDirections) {
  if (!presenter) {
    std::fprintf(stderr, "[WARNING] DAAlertController: an action sheet needs a presenting view controller\n");
    return;
  }
  // Same construction as above; the popover anchors to the bar button item instead of a view.
  auto sheet = alertControllerWithTitle(std::move(title), std::move(message), 0, actions);
  sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
  auto& popover = sheet->popoverPresentationController();
  popover.barButtonItem = item;
  popover.permittedArrowDirections = permittedArrowDirections;
  presenter->presentViewController(sheet, true);
}

std::shared_ptr<ui::AlertController> DAAlertController::alertControllerWithTitle(std::optional<std::string> title,
                                                                                 std::optional<std::string> message,
                                                                                 std::int64_t preferredStyle,
                                                                                 const DAAlertActions& actions) {
  // Any style other than 0 or 1 prints a warning and returns null.
  if (preferredStyle != 0 && preferredStyle != 1) {
    std::fprintf(stderr, "[WARNING] DAAlertController: unknown alert style %lld\n",
                 static_cast<long long>(preferredStyle));
    return nullptr;
  }
  auto alert = ui::AlertController::alertControllerWithTitle(
      localised(title), localised(message),
      preferredStyle == 0 ? ui::AlertControllerStyle::ActionSheet : ui::AlertControllerStyle::Alert);
  for (const auto& action : actions) {
    if (!action) continue;
    // These buttons only run the action's handler: no text fields, validation or duplicate check
    // here.
    alert->addAction(ui::AlertAction::actionWithTitle(platform::localizedString(action->title),
                                                      platformStyle(action->style),
                                                      [action](ui::AlertAction&) { handleActionSelection(*action); }));
  }
  return alert;
}

void DAAlertController::handleActionSelection(const DAAlertAction& action) {
  // An action with an empty handler does nothing.
  if (action.handler) action.handler();
}
