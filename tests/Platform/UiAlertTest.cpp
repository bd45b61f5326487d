// Alerts shown through DAAlertController.
#include <memory>

#include "Platform/foundation/Localization.h"
#include "Platform/ui/DAAlertController.h"
#include "UiFixture.h"
#include "support/VirtualMainLoop.h"

using namespace ui;

namespace {

class AlertTest : public UiTest {
 protected:
  // Tests call this right after showing an alert and expect the alert they just showed, so the
  // newest presented alert is the one returned.
  std::shared_ptr<AlertController> top() const { return Application::shared().topAlert(); }
  std::size_t alerts() const { return Application::shared().presentedAlerts().size(); }
  std::size_t windows() const { return Application::shared().windows().size(); }
  // Titles and messages are passed as keys such as "NewPlanMessage", and the controller shows the
  // looked-up string. Assertions therefore compare against this lookup, not against the key.
  static std::string text(const char* key) { return platform::localizedString(key); }
  testsupport::VirtualMainLoop loop;
};

}  // namespace

// A validation callback decides whether the Ok button is enabled. It runs once when the alert is
// shown and again after each edit of a field.
TEST_F(AlertTest, ValidatedTextFieldEnablesOkAndChoosingItClosesTheOverlay) {
  int ok_runs = 0, cancel_runs = 0, validations = 0;
  // The arguments are: no presenter, a title key, no message, two actions, one text field, no
  // configuration callback, and a validation callback.
  DAAlertController::showAlertViewInViewController(
      nullptr, "NewPlanMessage", std::nullopt,
      {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault, [&] { ++ok_runs; }),
       DAAlertAction::actionWithTitle("Cancel", DAAlertActionStyleCancel, [&] { ++cancel_runs; })},
      1, nullptr, [&](const DAAlertTextFields& fields) {
        ++validations;
        // Ok is enabled only while the first field is non-empty.
        return !fields.front()->text().empty();
      });

  ASSERT_EQ(alerts(), 1u);
  // There are two windows: the fixture's window plus the overlay window that carries the alert.
  ASSERT_EQ(windows(), 2u);
  auto alert = top();
  EXPECT_EQ(alert->alertTitle(), text("NewPlanMessage"));
  EXPECT_EQ(alert->message(), std::nullopt);
  ASSERT_EQ(alert->actions().size(), 2u);
  auto ok = alert->actions()[0];
  auto cancel = alert->actions()[1];
  EXPECT_EQ(ok->title(), text("Ok"));
  // The single validation at show time saw an empty field, so Ok starts disabled while Cancel does
  // not.
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_TRUE(cancel->isEnabled());
  // Choosing a disabled action returns false and runs no handler.
  EXPECT_FALSE(alert->chooseAction(*ok));  // disabled
  EXPECT_EQ(validations, 1);

  ASSERT_EQ(alert->textFields().size(), 1u);
  // The only field becomes first responder when the alert appears.
  EXPECT_TRUE(alert->textFields()[0]->isFirstResponder());  // ready for typing
  alert->textFields()[0]->insertText("Kitchen");
  EXPECT_TRUE(ok->isEnabled());
  alert->textFields()[0]->deleteBackward();
  // "Kitchen" minus its last character, plus "n", gives "Kitchen" again, so the field is never
  // empty and Ok stays enabled.
  alert->textFields()[0]->insertText("n");
  EXPECT_TRUE(ok->isEnabled());
  // One validation at show plus three edits (insert, delete, insert) gives 4.
  EXPECT_EQ(validations, 4);

  EXPECT_TRUE(alert->chooseAction(*ok));
  // After the first successful choice the alert is closed, so later choices of any action return
  // false and run nothing. Each handler runs at most once.
  EXPECT_FALSE(alert->chooseAction(*ok));
  EXPECT_FALSE(alert->chooseAction(*cancel));
  EXPECT_EQ(ok_runs, 1);
  EXPECT_EQ(cancel_runs, 0);
  EXPECT_EQ(alerts(), 0u);
  // Closing the last alert removes the overlay and gives the key window back to the fixture's
  // window with no first responder.
  EXPECT_EQ(windows(), 1u);
  EXPECT_EQ(Application::shared().keyWindow(), window);
  EXPECT_EQ(Responder::firstResponder(), nullptr);

  // The observers went with the first button: edits no longer validate.
  alert->textFields()[0]->insertText("x");
  EXPECT_EQ(validations, 4);
}

// With zero text fields neither the configuration nor the validation callback is called, even
// though both are given.
TEST_F(AlertTest, WithoutTextFieldsNoCallbackRunsAndNothingIsDisabled) {
  bool configured = false, validated = false;
  DAAlertController::showAlertViewInViewController(
      nullptr, "PlanDeletion", "ExplainDeletionChoice",
      {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDestructive, nullptr),
       DAAlertAction::actionWithTitle("Cancel", DAAlertActionStyleCancel, nullptr)},
      0, [&](const DAAlertTextFields&) { configured = true; },
      [&](const DAAlertTextFields&) {
        validated = true;
        return false;
      });
  auto alert = top();
  ASSERT_TRUE(alert);
  EXPECT_FALSE(configured);
  EXPECT_FALSE(validated);
  EXPECT_EQ(alert->message(), text("ExplainDeletionChoice"));
  EXPECT_EQ(alert->actions()[0]->style(), AlertActionStyle::Destructive);
  // The validation would return false, but it never runs, so every action stays enabled.
  for (auto& a : alert->actions()) EXPECT_TRUE(a->isEnabled());
  // The action is found by its displayed, looked-up title. A null handler only closes the alert.
  EXPECT_TRUE(alert->chooseActionWithTitle(text("Cancel")));  // no handler: only closes
  EXPECT_EQ(windows(), 1u);
}

// The configuration callback receives the fields after they are already in the alert, in the
// alert's order, and may set their text.
TEST_F(AlertTest, ConfigurationSeesEveryFieldInOrderAlreadyInTheAlert) {
  std::vector<TextField*> seen;
  DAAlertController::showAlertViewInViewController(
      nullptr, "NewPlanMessage", std::nullopt, {DAAlertAction::actionWithTitle("OK", DAAlertActionStyleDefault, nullptr)}, 2,
      [&](const DAAlertTextFields& fields) {
        for (auto& f : fields) seen.push_back(f.get());
        fields[0]->setText("plan");
      },
      nullptr);
  auto alert = top();
  ASSERT_EQ(alert->textFields().size(), 2u);
  // The pointers are the same objects the alert holds, in the same order.
  EXPECT_EQ(seen, (std::vector<TextField*>{alert->textFields()[0].get(), alert->textFields()[1].get()}));
  EXPECT_EQ(alert->actions()[0]->title(), "OK");  // not a key: shown as it is
  // No validation callback was given, so the single action is enabled.
  EXPECT_TRUE(alert->actions()[0]->isEnabled());
}

// The alert's overlay window sits above every other window, including one at alert level, and
// receives the touches.
TEST_F(AlertTest, OverlayLiesAboveEveryWindowAndTakesTheTouches) {
  auto plan = addView({0, 0, 1024, 768});
  auto menu = std::make_shared<Window>();
  // This window at WindowLevelAlert is made key, so the overlay must outrank it.
  menu->setWindowLevel(WindowLevelAlert);
  menu->makeKeyAndVisible();
  int yes = 0;
  DAAlertController::showAlertViewInViewController(
      nullptr, "LikeQuestionTitle", "LikeQuestionMessage",
      {DAAlertAction::actionWithTitle("Yes", DAAlertActionStyleDefault, [&] { ++yes; }),
       DAAlertAction::actionWithTitle("No", DAAlertActionStyleDefault, nullptr)});
  auto overlay = Application::shared().windows().back();
  // The overlay is one level above WindowLevelAlert.
  EXPECT_EQ(overlay->windowLevel(), WindowLevelAlert + 1);
  EXPECT_TRUE(overlay->isKeyWindow());
  EXPECT_TRUE(Application::shared().isStatusBarHidden());
  EXPECT_TRUE(overlay->rootViewController()->prefersStatusBarHidden());
  // A touch at (5, 5), inside the fixture's window, hits the overlay instead.
  EXPECT_NE(TouchDispatcher::hitView({5, 5})->window(), window.get());

  // Pressing the button itself.
  auto alert = top();
  // Layout runs first so the button's frame is valid before it is converted to window coordinates.
  alert->view()->layoutIfNeeded();
  auto button = alert->buttonForAction(*alert->actions()[0]);
  ASSERT_TRUE(button);
  // Converting to nullptr gives window coordinates, which is what the driver taps in.
  driver.tap(button->convertRectToView(button->bounds(), nullptr).center());
  EXPECT_EQ(yes, 1);
  // The two windows left are the fixture's and the menu; the overlay is gone.
  EXPECT_EQ(windows(), 2u);
  // The status bar hidden while the alert showed is visible again.
  EXPECT_FALSE(Application::shared().isStatusBarHidden());
  menu->setHidden(true);
  // Once the menu is hidden, the touch reaches the plan view again.
  EXPECT_EQ(TouchDispatcher::hitView({5, 5}), plan);
}

// A second alert shown while one is open stacks on top of it, and closing the top one shows the
// one beneath.
TEST_F(AlertTest, AlertsStackAndCloseIndependently) {
  DAAlertController::showAlertViewInViewController(nullptr, "MailAccount", "CantSendMail",
                                                   {DAAlertAction::actionWithTitle("Ok", 0, nullptr)});
  DAAlertController::showAlertViewInViewController(nullptr, "CrashTitle", "CrashMessage",
                                                   {DAAlertAction::actionWithTitle("Ok", 0, nullptr)});
  ASSERT_EQ(alerts(), 2u);
  EXPECT_EQ(top()->alertTitle(), text("CrashTitle"));
  top()->chooseAction(*top()->actions()[0]);
  EXPECT_EQ(top()->alertTitle(), text("MailAccount"));
  // With one alert still open, an overlay window remains next to the fixture's window.
  EXPECT_EQ(windows(), 2u);
  top()->chooseAction(*top()->actions()[0]);
  // The overlay goes only when the last alert closes.
  EXPECT_EQ(windows(), 1u);
}

// One event seen by several checks is told once: while an alert shows, the
// same one (title and message) is not shown again; another is, and once
// answered the same may come again for a new event.
TEST_F(AlertTest, TheSameAlertIsNeverStackedOnItself) {
  int answers = 0;
  auto show = [&](const char* title, const char* message) {
    DAAlertController::showAlertViewInViewController(
        nullptr, title, message, {DAAlertAction::actionWithTitle("Ok", 0, [&] { ++answers; })});
  };
  show("ICloudNoAvailable", "DocumentStoreLocal");
  // This call repeats the same title and message while the first is still shown, so it is ignored.
  show("ICloudNoAvailable", "DocumentStoreLocal");
  EXPECT_EQ(alerts(), 1u);
  EXPECT_EQ(windows(), 2u) << "no overlay is left for the alert not shown";

  struct Other {
    const char* title;
    const char* message;
  };
  // Each pair matches the shown alert in one half only, so each counts as a different alert and
  // stacks on top.
  for (const Other& other : {Other{"ICloudNoAvailable", "CantSendMail"}, Other{"MailAccount", "DocumentStoreLocal"}}) {
    SCOPED_TRACE(std::string(other.title) + " / " + other.message);
    show(other.title, other.message);
    ASSERT_EQ(alerts(), 2u);
    EXPECT_EQ(top()->message(), text(other.message));
    // Answering the stacked alert leaves the original one open for the next pair.
    EXPECT_TRUE(top()->chooseActionWithTitle(text("Ok")));
  }
  ASSERT_EQ(alerts(), 1u);
  EXPECT_TRUE(top()->chooseActionWithTitle(text("Ok")));
  // The count of 3 is the two other alerts plus the original.
  EXPECT_EQ(answers, 3);
  EXPECT_EQ(alerts(), 0u);
  EXPECT_EQ(windows(), 1u);

  // Once answered, the same title and message may be shown again.
  show("ICloudNoAvailable", "DocumentStoreLocal");
  EXPECT_EQ(alerts(), 1u) << "answered, it is told again for a new event";
  EXPECT_TRUE(top()->chooseActionWithTitle(text("Ok")));
}

TEST_F(AlertTest, StylesAndActionSheets) {
  const DAAlertActions actions{DAAlertAction::actionWithTitle("Ok", 0, nullptr)};
  // Styles 2 and -1 present nothing and add no window.
  DAAlertController::showAlertOfStyle(2, nullptr, "title", "message", actions);
  DAAlertController::showAlertOfStyle(-1, nullptr, "title", "message", actions);
  EXPECT_EQ(alerts(), 0u);
  EXPECT_EQ(windows(), 1u);

  // Action sheets need a presenter.
  testing::internal::CaptureStderr();
  // Style 0 with no presenter writes to stderr and presents nothing.
  DAAlertController::showAlertOfStyle(0, nullptr, "title", "message", actions);
  EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
  EXPECT_EQ(alerts(), 0u);

  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);
  // Style 0 with a presenter gives an action sheet shown as a popover from that controller.
  DAAlertController::showAlertOfStyle(0, root.get(), "title", std::nullopt, actions);
  auto sheet = top();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->preferredStyle(), AlertControllerStyle::ActionSheet);
  EXPECT_EQ(sheet->modalPresentationStyle(), ModalPresentationStyle::Popover);
  // Without a source view, the popover is anchored to the presenter's whole view, with no arrow
  // direction allowed (0).
  EXPECT_EQ(sheet->popoverPresentationController().sourceView.lock(), root->view());
  EXPECT_EQ(sheet->popoverPresentationController().sourceRect, root->view()->bounds());
  EXPECT_EQ(sheet->popoverPresentationController().permittedArrowDirections, 0u);
  EXPECT_EQ(windows(), 1u);  // no overlay for sheets
  sheet->chooseAction(*sheet->actions()[0]);
  // Choosing the sheet's action dismisses it from the presenter.
  EXPECT_EQ(root->presentedViewController(), nullptr);

  auto anchor = addView({10, 20, 30, 40});
  DAAlertController::showActionSheetInViewController_fromSourceView(root.get(), anchor, std::nullopt, std::nullopt,
                                                                     actions, PopoverArrowUp);
  // The source rect is the anchor's bounds (0, 0, 30, 40) in its own coordinates, not its frame
  // (10, 20, 30, 40).
  EXPECT_EQ(top()->popoverPresentationController().sourceRect, Rect(0, 0, 30, 40));
  EXPECT_EQ(top()->popoverPresentationController().permittedArrowDirections, unsigned(PopoverArrowUp));
  top()->chooseAction(*top()->actions()[0]);

  auto item = std::make_shared<BarButtonItem>();
  DAAlertController::showActionSheetInViewController_fromBarButtonItem(root.get(), item, "t", "m", actions,
                                                                        PopoverArrowAny);
  // A sheet from a bar button item keeps a weak reference to that item as its anchor.
  EXPECT_EQ(top()->popoverPresentationController().barButtonItem.lock(), item);
}

TEST_F(AlertTest, PlatformControllerAndActions) {
  int runs = 0;
  auto action = DAAlertAction::actionWithTitle("Yes", DAAlertActionStyleDefault, [&] { ++runs; });
  // The copy keeps the title, the style and the handler.
  auto copy = action->copy();
  EXPECT_EQ(copy->title, "Yes");
  EXPECT_EQ(copy->style, DAAlertActionStyleDefault);
  copy->handler();
  EXPECT_EQ(runs, 1);

  // Style 1 builds an alert-style controller without presenting it.
  auto alert = DAAlertController::alertControllerWithTitle("DeleteTemplateTitle", "DeleteTemplateMessage", 1,
                                                          {action, DAAlertAction::actionWithTitle("No", 0, nullptr)});
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->preferredStyle(), AlertControllerStyle::Alert);
  EXPECT_EQ(alerts(), 0u);  // nothing presented
  // Choosing an action on an unpresented alert still returns true and runs its handler, so runs
  // reaches 2.
  EXPECT_TRUE(alert->chooseAction(*alert->actions()[0]));
  EXPECT_EQ(runs, 2);
  testing::internal::CaptureStderr();
  // Style 7 yields nullptr and writes to stderr. The capture keeps that message out of the test
  // output.
  EXPECT_EQ(DAAlertController::alertControllerWithTitle("t", "m", 7, {}), nullptr);
  testing::internal::GetCapturedStderr();
  // Selecting an action that has no handler does nothing observable.
  DAAlertController::handleActionSelection(*DAAlertAction::actionWithTitle("No", 0, nullptr));  // no handler
  // Each call returns the same instance.
  EXPECT_EQ(&DAAlertController::defaultAlertController(), &DAAlertController::defaultAlertController());
}

// Long texts wrap instead of being cut, and each extra line moves the first button down.
TEST_F(AlertTest, LongTitleAndMessageWrapAndPushTheButtonsDown) {
  // Where the first button sits, and whether the title shows whole.
  struct Shown {
    double button_top;
    bool title_whole;
  };
  // Shows an alert, measures it, then closes it. Closing matters, because the same title and
  // message would otherwise be refused as a duplicate, and top() must be the new alert.
  auto show = [&](const std::string& title, const std::string& message) {
    DAAlertController::showAlertViewInViewController(
        nullptr, title, message, {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault, nullptr)});
    auto alert = top();
    Shown shown{alert->buttonForAction(*alert->actions()[0])->frame().minY(), false};
    // The title label is the card's first label: all its lines fit its frame.
    for (const auto& view : alert->view()->subviews().back()->subviews()) {
      auto* label = dynamic_cast<Label*>(view.get());
      if (!label || label->text() != title) continue;
      // The title is whole if it may use any number of lines and its fitted height at its own
      // width is within its bounds, allowing 0.5 for rounding.
      shown.title_whole = label->numberOfLines() == 0 &&
                          label->sizeThatFits({label->bounds().width(), 0}).height <= label->bounds().height() + 0.5;
    }
    alert->chooseAction(*alert->actions()[0]);
    return shown;
  };
  // Line heights come from the installed measurer, using the bold 17-point title font and the
  // 13-point message font.
  const double title_line = textMeasurer().lineHeight(Font::boldSystemFont(17));
  const double line = textMeasurer().lineHeight(Font::systemFont(13));
  const Shown plain = show("Title", "Sure?");
  std::string long_text;
  // Thirty copies of a 26-character sentence give 780 characters, far more than one line.
  for (int i = 0; i < 30; ++i) long_text += "The room will be removed. ";
  const Shown long_message = show("Title", long_text);
  // The long message must push the button down by more than three message lines.
  EXPECT_GT(long_message.button_top, plain.button_top + 3 * line);
  const Shown long_title = show("The synced folder is not available on this computer just now", "Sure?");
  EXPECT_TRUE(long_title.title_whole);
  // The long title must wrap onto at least one more line; the factor of 0.9 allows for rounding.
  EXPECT_GT(long_title.button_top, plain.button_top + title_line * 0.9);
}

// Cancelling a question about the open document runs the handler of the action titled Cancel,
// whatever its style. With no such action the alert simply closes without running a handler.
TEST_F(AlertTest, AQuestionAboutTheOpenDocumentIsCancelledAsItsCancelWouldOrClosedUnanswered) {
  struct Case {
    const char* name;
    std::int64_t cancelStyle;  // of the second button; -1: there is none
    bool cancelRuns;
  };
  const Case cases[] = {{"cancel style", DAAlertActionStyleCancel, true},
                        {"a default-style Cancel", DAAlertActionStyleDefault, true},
                        {"no Cancel", -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int ok = 0, cancelled = 0;
    // The Ok action is never chosen, so its handler must not run in any case.
    DAAlertActions actions{DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDestructive, [&] { ++ok; })};
    if (c.cancelStyle >= 0) actions.push_back(DAAlertAction::actionWithTitle("Cancel", c.cancelStyle, [&] { ++cancelled; }));
    // The window count is taken before showing so the overlay's removal can be checked.
    const std::size_t windowsBefore = windows();
    DAAlertController::showAlertAboutOpenDocument("RoomDeletion", "ConfirmRoomDeletion", actions);
    ASSERT_EQ(alerts(), 1u);
    auto question = top();
    EXPECT_TRUE(question->isAboutOpenDocument());
    // The first cancel returns true and closes the alert.
    EXPECT_TRUE(question->cancel());
    EXPECT_FALSE(question->cancel()) << "once";
    EXPECT_EQ(alerts(), 0u);
    EXPECT_EQ(windows(), windowsBefore) << "the overlay goes with it";
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(cancelled, c.cancelRuns ? 1 : 0);
  }
  // Other alerts are about no document.
  DAAlertController::showAlertViewInViewController(nullptr, "MailAccount", "CantSendMail",
                                                   {DAAlertAction::actionWithTitle("Ok", 0, nullptr)});
  // An alert shown the usual way is not flagged as being about the open document.
  EXPECT_FALSE(top()->isAboutOpenDocument());
}
