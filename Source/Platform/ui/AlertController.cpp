/*
 * Runs an alert: actions and text fields are collected, loadView makes a dimmed full-screen view,
 * and build lays a card of wrapped title, message, fields and buttons into it, rebuilding whenever
 * an action or field is added after loading. Buttons, key commands and cancel all end in
 * chooseAction, which closes the alert once and only then runs the action's handler. close
 * dismisses through the presenter, or else reports the alert gone; presentationChanged keeps the
 * application's alert records in step with what is on screen.
 */
#include "Platform/ui/AlertController.h"

#include <algorithm>
#include <cstdio>

#include "Platform/foundation/Localization.h"
#include "Platform/ui/Window.h"

namespace ui {

namespace {
constexpr double kAlertWidth = 270;
constexpr double kSheetWidth = 304;
constexpr double kButtonHeight = 44;
constexpr double kFieldHeight = 24;
constexpr double kMargin = 16;
}  // namespace

// The button is held weakly: before the view is built this only records the state, which build
// later copies onto the new button.
void AlertAction::setEnabled(bool enabled) {
  m_enabled = enabled;
  if (auto b = m_button.lock()) b->setEnabled(enabled);
}

void AlertController::addAction(std::shared_ptr<AlertAction> action) {
  if (!action) return;
  // A second cancel-style action is dropped, not added.
  if (action->style() == AlertActionStyle::Cancel &&
      std::any_of(m_actions.begin(), m_actions.end(), [](auto& a) { return a->style() == AlertActionStyle::Cancel; })) {
    std::fprintf(stderr, "[WARNING] AlertController: an alert can have only one cancel-style action\n");
    return;
  }
  m_actions.push_back(std::move(action));
  // A rebuild puts the new button on the card that is already shown.
  if (isViewLoaded()) build();
}

void AlertController::addTextFieldWithConfigurationHandler(const std::function<void(TextField&)>& configure) {
  if (m_style != AlertControllerStyle::Alert) {
    std::fprintf(stderr, "[WARNING] AlertController: text fields can only be added to alerts\n");
    return;
  }
  // The frame only sets the width inside the alert's margins; build places the field.
  auto field = std::make_shared<TextField>(Rect(0, 0, kAlertWidth - 2 * kMargin, kFieldHeight));
  field->setBorderStyle(TextBorderStyle::Line);
  m_fields.push_back(field);
  if (configure) configure(*field);
  if (isViewLoaded()) build();
}

std::shared_ptr<AlertAction> AlertController::actionWithTitle(std::string_view title) const {
  for (auto& a : m_actions)
    if (a->title() == title) return a;
  return nullptr;
}

std::shared_ptr<AlertAction> AlertController::cancelAction() const {
  for (auto& a : m_actions)
    if (a->style() == AlertActionStyle::Cancel) return a;
  // Some questions keep their Cancel in the default look (the room's
  // deletion), or ask Yes or No (a favourite's deletion): that Cancel, or
  // the No, is still the way out a user reaches for with Escape.
  if (auto a = actionWithTitle(platform::localizedString("Cancel"))) return a;
  return actionWithTitle(platform::localizedString("No"));
}

std::shared_ptr<AlertAction> AlertController::preferredAction() const {
  // Without fields, or in a sheet, Return chooses nothing, except in the single-button case of
  // performKeyCommand.
  if (m_fields.empty() || m_style != AlertControllerStyle::Alert) return nullptr;
  for (auto& a : m_actions)
    if (a->style() == AlertActionStyle::Default) return a;
  return nullptr;
}

bool AlertController::performKeyCommand(KeyCommand command) {
  if (command != KeyCommand::Cancel && command != KeyCommand::Return) return false;
  // A message with one button: whether the user confirms or dismisses it,
  // that button is the way out.
  if (m_actions.size() == 1 && m_fields.empty()) return chooseAction(*m_actions.front());
  const std::shared_ptr<AlertAction> action =
      command == KeyCommand::Cancel ? cancelAction() : preferredAction();
  return action && chooseAction(*action);
}

bool AlertController::chooseActionWithTitle(std::string_view title) {
  auto a = actionWithTitle(title);
  return a && chooseAction(*a);
}

bool AlertController::chooseAction(const AlertAction& action) {
  // m_chosen makes every later choice fail, so a handler runs at most once per alert.
  if (m_chosen || !action.isEnabled()) return false;
  // Matched by address: an action with the same title that belongs to another alert is refused.
  auto it = std::find_if(m_actions.begin(), m_actions.end(), [&](auto& a) { return a.get() == &action; });
  if (it == m_actions.end()) return false;
  // Closing may drop the presenter's last reference to this alert; these strong references keep it
  // and the action alive until the handler has returned.
  auto keep_self = weak_from_this().lock();
  auto keep_action = *it;
  // Dismissal comes first, so the handler runs with the alert already marked as chosen.
  close();
  if (keep_action->m_handler) keep_action->m_handler(*keep_action);
  return true;
}

bool AlertController::close() {
  if (m_chosen) return false;
  m_chosen = true;
  // An alert shown without a presenting controller only needs its on-screen record cleared.
  if (presentingViewController()) dismissViewControllerAnimated(true);
  else if (m_on_screen) presentationChanged(false);
  return true;
}

bool AlertController::cancel() {
  if (m_chosen) return false;
  // A disabled cancel action is not chosen, and the alert then closes without running any handler.
  if (auto action = cancelAction(); action && chooseAction(*action)) return true;
  auto keep_self = weak_from_this().lock();
  return close();
}

void AlertController::presentationChanged(bool presented) {
  m_on_screen = presented;
  // The application records the presented alert; on dismissal it is identified by its address
  // alone.
  if (presented) Application::shared().alertPresented(std::static_pointer_cast<AlertController>(shared_from_this()));
  else Application::shared().alertDismissed(this);
}

void AlertController::viewDidAppear(bool) {
  if (!m_fields.empty()) m_fields.front()->becomeFirstResponder();
}

void AlertController::loadView() {
  auto v = std::make_shared<View>(Application::shared().screenBounds());
  // An alert dims what lies beneath more than a sheet does.
  v->setBackgroundColor(Color::black().withAlpha(m_style == AlertControllerStyle::Alert ? 0.4f : 0.2f));
  setView(v);
  build();
}

void AlertController::build() {
  auto root = viewIfLoaded();
  if (!root) return;
  // The old card and its buttons are dropped, which lets the actions' weak button pointers expire
  // until new buttons are set.
  if (m_card) m_card->removeFromSuperview();
  m_buttons.clear();
  const double width = m_style == AlertControllerStyle::Alert ? kAlertWidth : kSheetWidth;
  m_card = std::make_shared<View>(Rect(0, 0, width, 0));
  m_card->setBackgroundColor(Color::grey(0.97f));
  m_card->layer().cornerRadius = 13;
  double y = kMargin;
  // The title and the message wrap onto as many lines as they need; the
  // card grows to hold them.
  const double text_width = width - 2 * kMargin;
  // A label is made even for a missing text, so both label members always exist, but only present
  // text is added and moves y; its height is at least one line, e.g. a title wrapping to 60 points
  // takes 60 and moves y by 64.
  auto wrapped = [&](const std::optional<std::string>& text, Font font, double line) {
    auto label = std::make_shared<Label>(Rect(kMargin, y, text_width, line));
    label->setFont(std::move(font));
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setText(text.value_or(""));
    if (text) {
      const double height = std::max(line, label->sizeThatFits({text_width, 0}).height);
      label->setFrame({kMargin, y, text_width, height});
      m_card->addSubview(label);
      y += height + 4;
    }
    return label;
  };
  m_title_label = wrapped(m_title, Font::boldSystemFont(17), 22);
  m_message_label = wrapped(m_message, Font::systemFont(13), 18);
  for (auto& field : m_fields) {
    // Each field sits 4 points below y and takes 32 points in all.
    field->setFrame({kMargin, y + 4, width - 2 * kMargin, kFieldHeight});
    m_card->addSubview(field);
    y += kFieldHeight + 8;
  }
  y += kMargin / 2;
  // Weak so that the button closures, which the card holds, do not keep the alert alive.
  std::weak_ptr<AlertController> weak = std::static_pointer_cast<AlertController>(weak_from_this().lock());
  for (auto& action : m_actions) {
    auto button = std::make_shared<Button>(Rect(0, y, width, kButtonHeight), ButtonType::System);
    button->setTitle(action->title(), ControlStateNormal);
    // An action that destroys something reads in red.
    if (action->style() == AlertActionStyle::Destructive)
      button->setTitleColor({0.8f, 0.1f, 0.1f, 1.0f}, ControlStateNormal);
    button->setEnabled(action->isEnabled());
    std::weak_ptr<AlertAction> weak_action = action;
    button->addTarget(ControlEventTouchUpInside, [weak, weak_action](Control&) {
      auto self = weak.lock();
      auto a = weak_action.lock();
      if (self && a) self->chooseAction(*a);
    });
    // This lets setEnabled and buttonForAction reach the new button.
    action->m_button = button;
    m_card->addSubview(button);
    m_buttons.push_back(button);
    y += kButtonHeight;
  }
  // The card is as tall as its content: a one-line title, no message, no fields and two buttons
  // give 16 + 26 + 8 + 88 = 138.
  m_card->setFrame({0, 0, width, y});
  root->addSubview(m_card);
  layoutCard();
}

void AlertController::layoutCard() {
  auto root = viewIfLoaded();
  if (!root || !m_card) return;
  const Rect b = root->bounds();
  const Rect c = m_card->frame();
  // An alert is centred; a sheet sits at the bottom with an 8-point gap.
  if (m_style == AlertControllerStyle::Alert) m_card->setFrame({b.midX() - c.width() / 2, b.midY() - c.height() / 2, c.width(), c.height()});
  else m_card->setFrame({b.midX() - c.width() / 2, b.maxY() - c.height() - 8, c.width(), c.height()});
}

}  // namespace ui
