#pragma once
// The platform's alert controller: a title, a message, buttons (actions) and
// optional text fields, shown as an alert or an action sheet. Presented
// alerts are recorded on the application's alert stack; choosing a button
// dismisses the alert, then runs the action's handler once.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ui/Control.h"
#include "Platform/ui/Keyboard.h"
#include "Platform/ui/Label.h"
#include "Platform/ui/TextField.h"
#include "Platform/ui/ViewController.h"

namespace ui {

class AlertController;

enum class AlertControllerStyle { ActionSheet = 0, Alert = 1 };
enum class AlertActionStyle { Default = 0, Cancel = 1, Destructive = 2 };

class AlertAction {
 public:
  using Handler = std::function<void(AlertAction&)>;

  AlertAction(std::string title, AlertActionStyle style, Handler handler)
      : m_title(std::move(title)), m_style(style), m_handler(std::move(handler)) {}
  static std::shared_ptr<AlertAction> actionWithTitle(std::string title, AlertActionStyle style, Handler handler) {
    return std::make_shared<AlertAction>(std::move(title), style, std::move(handler));
  }

  const std::string& title() const { return m_title; }
  AlertActionStyle style() const { return m_style; }
  bool isEnabled() const { return m_enabled; }
  void setEnabled(bool enabled);

 private:
  friend class AlertController;
  std::string m_title;
  AlertActionStyle m_style;
  Handler m_handler;
  bool m_enabled = true;
  std::weak_ptr<Button> m_button;
};

class AlertController : public ViewController, public KeyCommandTarget {
 public:
  AlertController(std::optional<std::string> title, std::optional<std::string> message, AlertControllerStyle style)
      : m_title(std::move(title)), m_message(std::move(message)), m_style(style) {}
  static std::shared_ptr<AlertController> alertControllerWithTitle(std::optional<std::string> title,
                                                                   std::optional<std::string> message,
                                                                   AlertControllerStyle style) {
    return std::make_shared<AlertController>(std::move(title), std::move(message), style);
  }

  const std::optional<std::string>& alertTitle() const { return m_title; }
  const std::optional<std::string>& message() const { return m_message; }
  AlertControllerStyle preferredStyle() const { return m_style; }

  // A second cancel-style action is refused (a line on standard error).
  void addAction(std::shared_ptr<AlertAction> action);
  const std::vector<std::shared_ptr<AlertAction>>& actions() const { return m_actions; }
  // Text fields exist only in alerts; the handler configures the new field.
  void addTextFieldWithConfigurationHandler(const std::function<void(TextField&)>& configure);
  const std::vector<std::shared_ptr<TextField>>& textFields() const { return m_fields; }

  // The user chose a button: false when the action is disabled, not one of
  // this alert's, or a button was already chosen.
  bool chooseAction(const AlertAction& action);
  bool chooseActionWithTitle(std::string_view title);
  std::shared_ptr<AlertAction> actionWithTitle(std::string_view title) const;
  bool isOnScreen() const { return m_on_screen; }
  // The cancel-style action, else the one titled Cancel, if there is one.
  std::shared_ptr<AlertAction> cancelAction() const;
  // The action the return key chooses in an alert with text fields: its
  // first default-style one.
  std::shared_ptr<AlertAction> preferredAction() const;
  // Escape chooses the cancel action; Return, in an alert with text
  // fields, the preferred one; in a message with a single button, both
  // choose it. Each only as its button would (not while disabled).
  bool performKeyCommand(KeyCommand command) override;

  // A question about something of the open document (an object of the
  // plan in the editor): once that document is replaced it has nothing left
  // to answer for, and whoever replaces it ends it with `cancel`.
  void setAboutOpenDocument(bool about) { m_about_open_document = about; }
  bool isAboutOpenDocument() const { return m_about_open_document; }
  // Ends the alert as its Cancel would; one without a Cancel closes
  // unanswered. False when a button was already chosen.
  bool cancel();

  // The button view of an action (once the view is loaded).
  std::shared_ptr<Button> buttonForAction(const AlertAction& action) const { return action.m_button.lock(); }

  void loadView() override;
  void viewDidLayoutSubviews() override { layoutCard(); }
  // The first text field starts editing (the keyboard comes up).
  void viewDidAppear(bool animated) override;

 protected:
  void presentationChanged(bool presented) override;

 private:
  void build();
  void layoutCard();

  std::optional<std::string> m_title;
  std::optional<std::string> m_message;
  AlertControllerStyle m_style;
  std::vector<std::shared_ptr<AlertAction>> m_actions;
  std::vector<std::shared_ptr<TextField>> m_fields;
  // Takes the alert off the screen, once.
  bool close();

  bool m_chosen = false;
  bool m_on_screen = false;
  bool m_about_open_document = false;
  std::shared_ptr<View> m_card;
  std::shared_ptr<Label> m_title_label;
  std::shared_ptr<Label> m_message_label;
  std::vector<std::shared_ptr<Button>> m_buttons;
};

}  // namespace ui
