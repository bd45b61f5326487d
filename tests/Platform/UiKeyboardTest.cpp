// The keyboard stand-in and view animations.
#include <memory>

#include "Platform/foundation/NotificationCenter.h"
#include "Platform/ui/Keyboard.h"
#include "Platform/ui/TextField.h"
#include "UiFixture.h"
#include "support/VirtualMainLoop.h"

using namespace ui;

namespace {

// Fixture that records, in posting order, the name of each keyboard show, hide and frame-change
// notification, and the end frame of those that carry one.
class KeyboardTest : public UiTest {
 protected:
  // The base SetUp runs before the observers attach, so the base fixture is ready before any
  // notification can arrive.
  void SetUp() override {
    UiTest::SetUp();
    for (const char* name : {KeyboardWillShowNotification, KeyboardWillHideNotification,
                             KeyboardDidChangeFrameNotification}) {
      // Each observer is held in the observers vector for the fixture's lifetime, and its lambda
      // writes into this fixture's vectors.
      observers.emplace_back(platform::NotificationCenter::defaultCenter(), name,
                             [this](const platform::Notification& n) {
                               names.push_back(n.name);
                               // Only notifications that carry a Rect under the end-frame key add
                               // to ends, so ends can be shorter than names.
                               if (auto* r = n.info<Rect>(KeyboardFrameEndUserInfoKey)) ends.push_back(*r);
                             });
    }
  }
  std::vector<platform::ScopedObserver> observers;
  std::vector<std::string> names;
  std::vector<Rect> ends;
};

// A view that can become first responder but takes no text, used to show that focus alone doesn't
// bring the keyboard up.
struct Plain : View {
  using View::View;
  bool canBecomeFirstResponder() const override { return true; }
};

}  // namespace

TEST_F(KeyboardTest, FirstTextResponderShowsItAndResigningHidesIt) {
  auto name = std::make_shared<TextField>(Rect(0, 0, 200, 30));
  auto other = std::make_shared<TextField>(Rect(0, 40, 200, 30));
  window->addSubview(name);
  window->addSubview(other);

  ASSERT_TRUE(name->becomeFirstResponder());
  EXPECT_TRUE(Keyboard::isVisible());
  EXPECT_EQ(names, (std::vector<std::string>{KeyboardWillShowNotification, KeyboardDidChangeFrameNotification}));
  // A 352-point keyboard across the full 1024 width, resting on the bottom edge: its top is at 768
  // - 352 = 416.
  EXPECT_EQ(ends.back(), Rect(0, 768 - 352, 1024, 352));
  EXPECT_EQ(Keyboard::frame(), ends.back());

  names.clear();
  // Moving focus from one text field to another keeps the keyboard up, so nothing is posted, while
  // the first field stops editing.
  other->becomeFirstResponder();  // stays up
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(name->isEditing());

  other->resignFirstResponder();
  EXPECT_FALSE(Keyboard::isVisible());
  EXPECT_EQ(names, (std::vector<std::string>{KeyboardWillHideNotification, KeyboardDidChangeFrameNotification}));
  // Once hidden, the keyboard's end frame starts at y 768, just below the bottom edge used above.
  EXPECT_EQ(ends.back().y(), 768);

  // A responder that takes no text doesn't bring it up.
  names.clear();
  auto plain = std::make_shared<Plain>(Rect(0, 0, 10, 10));
  window->addSubview(plain);
  ASSERT_TRUE(plain->becomeFirstResponder());
  EXPECT_FALSE(Keyboard::isVisible());
  EXPECT_TRUE(names.empty());
}

TEST_F(KeyboardTest, FieldsThatRefuseToStopEditingKeepTheKeyboardUnlessForced) {
  struct Stubborn : TextFieldDelegate {
    // Refusing to end editing makes endEditing(false) fail and leaves the keyboard up, while
    // endEditing(true) ends the editing anyway.
    bool textFieldShouldEndEditing(TextField&) override { return false; }
  };
  auto delegate = std::make_shared<Stubborn>();
  auto field = std::make_shared<TextField>(Rect(0, 0, 200, 30));
  field->setDelegate(delegate);
  window->addSubview(field);
  field->becomeFirstResponder();
  EXPECT_FALSE(window->endEditing(false));
  EXPECT_TRUE(Keyboard::isVisible());
  EXPECT_TRUE(window->endEditing(true));
  EXPECT_FALSE(Keyboard::isVisible());
}

TEST(Animation, EndStateAtOnceCompletionAfterTheDuration) {
  testsupport::VirtualMainLoop loop;
  auto bar = std::make_shared<View>(Rect(0, 0, 116, 200));
  std::vector<bool> done;
  View::animate(0.4, [&] { bar->setFrame({200, 200, 116, 200}); }, [&](bool finished) { done.push_back(finished); });
  EXPECT_EQ(bar->frame(), Rect(200, 200, 116, 200));
  // Running the pending work without moving the virtual clock fires no completion, because the
  // completion waits for the duration.
  loop.runUntilIdle();
  EXPECT_TRUE(done.empty());
  loop.advance(0.39);
  EXPECT_TRUE(done.empty());
  // 0.39 + 0.02 = 0.41 passes the 0.4 duration, so the completion runs once, with true.
  loop.advance(0.02);
  EXPECT_EQ(done, std::vector<bool>{true});

  // With a 0.3 delay and a 0.5 duration this completes at 0.8. The 0.2 transition below completes
  // first, at 0.2. Both blocks run at once, so alpha ends at the transition's 1.
  View::animate(0.3, 0.5, AnimationAllowUserInteraction, [&] { bar->setAlpha(0.05); }, [&](bool) { done.push_back(true); });
  View::transition(*bar, 0.2, TransitionCrossDissolve, [&] { bar->setAlpha(1); }, [&](bool) { done.push_back(false); });
  EXPECT_DOUBLE_EQ(bar->alpha(), 1);
  loop.advance(0.25);
  // At 0.25 only the transition has finished: the one earlier entry plus its own.
  EXPECT_EQ(done.size(), 2u);
  loop.advance(0.6);
  // 0.25 + 0.6 = 0.85 passes 0.8, so the delayed animation's completion has now run too.
  EXPECT_EQ(done.size(), 3u);
}
