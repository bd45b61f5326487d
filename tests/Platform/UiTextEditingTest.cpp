// The caret and the selection of fields and text views: the keys that move
// them in whole characters, typing and erasing where they are, Up and Down
// across lines, a tap that places the caret instead of ending the edit, and
// a tap on a button that ends the edit and presses the button.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/foundation/NotificationCenter.h"
#include "Platform/ui/Controls.h"
#include "Platform/ui/Keyboard.h"
#include "Platform/ui/TextField.h"
#include "UiFixture.h"

using namespace ui;

namespace {

// Delegate that records each change a text view proposes, as location, length and replacement. It
// approves every one, so the edit goes ahead.
class Ranges : public TextViewDelegate {
 public:
  bool textView_shouldChangeTextInRange(TextView&, TextRange range, std::string_view with) override {
    seen.push_back({range.location, range.length, std::string(with)});
    return true;
  }
  // Defaulted equality lets a test compare a whole recorded change in one expectation.
  struct Change {
    std::size_t location, length;
    std::string with;
    bool operator==(const Change&) const = default;
  };
  std::vector<Change> seen;
};

class TextEditingTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // 10 points a character at the size used here, lines 24 high.
    setTextMeasurer(std::make_shared<FixedWidthTextMeasurer>(0.5));
  }
  void TearDown() override {
    setTextMeasurer(nullptr);
    UiTest::TearDown();
  }
  // The input shown in `parent` (the window by default), being edited.
  template <class T>
  std::shared_ptr<T> edited(std::shared_ptr<T> input, std::string text, View* parent = nullptr) {
    (parent ? parent : window.get())->addSubview(input);
    // Size 20 with the fixed-width measurer's 0.5 gives 10 points a character, which the tap and
    // line tests below rely on. Autocapitalization is off so inserted text stays as typed.
    input->setFont(Font::helvetica(20));
    input->traits().autocapitalizationType = AutocapitalizationType::None;
    input->setText(std::move(text));
    EXPECT_TRUE(input->becomeFirstResponder());
    return input;
  }
  // A screen whose tap anywhere ends the editing, as the projects screens
  // do; `dismissed` counts those taps.
  std::shared_ptr<View> dismissingScreen(int& dismissed) {
    // The recognizer keeps `dismissed` by reference and the screen by raw pointer, so the counter
    // must outlive the screen. Each of its taps ends any editing inside the screen.
    auto screen = addView({0, 0, 1024, 768});
    auto dismiss = std::make_shared<TapGestureRecognizer>([&dismissed, s = screen.get()](GestureRecognizer&) {
      ++dismissed;
      s->endEditing(true);
    });
    screen->addGestureRecognizer(dismiss);
    return screen;
  }
};

}  // namespace

// Selections are byte offsets into the UTF-8 text: a is 0, é 1 to 2, 中 3 to 5, the emoji 6 to 9
// and b 10, so the text ends at 11. Left twice from 11 lands on 10 then 6. Backspace at 6 removes
// the three bytes of 中, leaving the caret at 3. Two shifted Lefts select 6 to 11, which "?"
// replaces, leaving the caret at 7.
TEST_F(TextEditingTest, TheCaretStepsOverWholeCharactersAndTypingAndErasingHappenAtIt) {
  // a (1 byte), é (2), 中 (3), 😀 (4), b (1).
  const std::string start = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80" "b";
  struct Case {
    const char* name;
    std::function<void(EditableText&)> keys;
    std::string text;
    TextRange selection;
  };
  const std::vector<Case> cases = {
      {"setting the text puts the caret at its end", [](EditableText&) {}, start, {11, 0}},
      {"left twice stops before the emoji, never inside it",
       [](EditableText& t) {
         t.moveCaret(CaretMove::Left, false);
         t.moveCaret(CaretMove::Left, false);
       },
       start, {6, 0}},
      {"typing goes in at the caret",
       [](EditableText& t) {
         t.moveCaret(CaretMove::Left, false);
         t.moveCaret(CaretMove::Left, false);
         t.insertText("x");
       },
       "a\xC3\xA9\xE4\xB8\xADx\xF0\x9F\x98\x80" "b", {7, 0}},
      {"backspace erases the whole character before the caret",
       [](EditableText& t) {
         t.moveCaret(CaretMove::Left, false);
         t.moveCaret(CaretMove::Left, false);
         t.deleteBackward();
       },
       "a\xC3\xA9\xF0\x9F\x98\x80" "b", {3, 0}},
      {"delete erases the whole character after it",
       [](EditableText& t) {
         t.moveCaret(CaretMove::LineStart, false);
         t.moveCaret(CaretMove::Right, false);
         t.deleteForward();
         t.deleteForward();
       },
       "a\xF0\x9F\x98\x80" "b", {1, 0}},
      {"nothing is erased before the start or after the end",
       [](EditableText& t) {
         // The caret starts at the end, so deleteForward has nothing after it, and at 0 neither
         // backspace nor Left goes further.
         t.deleteForward();
         t.moveCaret(CaretMove::LineStart, false);
         t.deleteBackward();
         t.moveCaret(CaretMove::Left, false);
       },
       start, {0, 0}},
      {"home and end, then right at the end stays",
       [](EditableText& t) {
         // Z goes in at 0, pushing the end to 12. Right at the end does nothing, so "!" lands at
         // 12 and the caret at 13.
         t.moveCaret(CaretMove::LineStart, false);
         t.insertText("Z");
         t.moveCaret(CaretMove::LineEnd, false);
         t.moveCaret(CaretMove::Right, false);
         t.insertText("!");
       },
       "Z" + start + "!", {13, 0}},
      {"shift selects characters, and typing replaces the selection",
       [](EditableText& t) {
         t.moveCaret(CaretMove::Left, true);
         t.moveCaret(CaretMove::Left, true);
         t.insertText("?");
       },
       "a\xC3\xA9\xE4\xB8\xAD?", {7, 0}},
      {"left gives up a selection at its start",
       [](EditableText& t) {
         // LineStart with shift selects 0 to 11. Right without shift collapses the selection to
         // its end at 11, and Left then steps back over b to 10.
         t.moveCaret(CaretMove::LineStart, true);
         t.moveCaret(CaretMove::Right, false);
         t.moveCaret(CaretMove::Left, false);
       },
       start, {10, 0}},
      {"select all, then backspace empties",
       [](EditableText& t) {
         t.selectAll();
         t.deleteBackward();
       },
       "", {0, 0}},
  };
  for (const Case& c : cases) {
    // Every case runs on a field and on a text view with the same expectations. `keep` holds the
    // input alive while `t` points at it, and removing it afterwards leaves only the next input in
    // the window.
    for (bool view : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (view ? " (text view)" : " (field)"));
      EditableText* t = nullptr;
      std::shared_ptr<View> keep;
      if (view) {
        auto v = edited(std::make_shared<TextView>(Rect(0, 0, 600, 100)), start);
        t = v.get(), keep = v;
      } else {
        auto f = edited(std::make_shared<TextField>(Rect(0, 0, 600, 30)), start);
        t = f.get(), keep = f;
      }
      c.keys(*t);
      EXPECT_EQ(t->text(), c.text);
      EXPECT_EQ(t->selectedRange().location, c.selection.location);
      EXPECT_EQ(t->selectedRange().length, c.selection.length);
      keep->removeFromSuperview();
    }
  }
}

// Select all covers the 16 bytes of the default text. With sentence capitalization turned on after
// setup, the delegate is asked once, for the whole range, with the already capitalized
// replacement.
TEST_F(TextEditingTest, TheDefaultCommentIsReplacedWholeAfterSelectAll) {
  auto comment = edited(std::make_shared<TextView>(Rect(0, 0, 400, 100)), "Plan description");
  comment->traits().autocapitalizationType = AutocapitalizationType::Sentences;
  auto ranges = std::make_shared<Ranges>();
  comment->setDelegate(ranges);
  comment->selectAll();
  EXPECT_EQ(comment->selectedRange().length, 16u);
  comment->insertText("kitchen first");
  EXPECT_EQ(comment->text(), "Kitchen first");
  ASSERT_EQ(ranges->seen.size(), 1u);
  EXPECT_EQ(ranges->seen[0], (Ranges::Change{0, 16, "Kitchen first"}));
}

TEST_F(TextEditingTest, UpAndDownKeepTheCaretsPlaceAcrossLinesAndHomeAndEndStayOnTheShownLine) {
  // 168 points of room between the margins: 16 characters a line.
  auto view = std::make_shared<TextView>(Rect(0, 0, 184, 200));
  // "first line" | "second line here" | "end"; the last paragraph wraps:
  // "aaaa bbbb cccc" | "dddd".
  edited(view, "first line\nsecond line here\nend\naaaa bbbb cccc dddd");
  const std::vector<TextLineSpan> lines = view->lineSpans();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3].end, 46u);
  EXPECT_EQ(lines[4].start, 47u);

  view->setSelectedRange({3, 0});  // fir|st
  // Column 3 is kept: 11 plus 3 is 14. "end" is only 3 long, so the caret goes to its end at 31.
  // Then 32 plus 3 is 35, and 47 plus 3 is 50.
  view->moveCaret(CaretMove::Down, false);
  EXPECT_EQ(view->caretOffset(), 14u);  // sec|ond
  view->moveCaret(CaretMove::Down, false);
  EXPECT_EQ(view->caretOffset(), 31u);  // end|
  view->moveCaret(CaretMove::Down, false);
  EXPECT_EQ(view->caretOffset(), 35u);  // aaa|a
  view->moveCaret(CaretMove::Down, false);
  EXPECT_EQ(view->caretOffset(), 50u);  // ddd|d
  view->moveCaret(CaretMove::LineStart, false);
  EXPECT_EQ(view->caretOffset(), 47u);
  view->moveCaret(CaretMove::LineEnd, false);
  EXPECT_EQ(view->caretOffset(), 51u);
  view->moveCaret(CaretMove::Down, false);
  EXPECT_EQ(view->caretOffset(), 51u) << "down on the last line goes to the end";
  // The caret is at column 4 of the last line (51 minus 47). Shifted Up finds column 4 on the line
  // starting at 32, so the selection runs from 36 to 51.
  view->moveCaret(CaretMove::Up, true);
  EXPECT_EQ(view->selectedRange().location, 36u);
  EXPECT_EQ(view->selectedRange().length, 15u);
  view->setSelectedRange({5, 0});
  view->moveCaret(CaretMove::Up, false);
  EXPECT_EQ(view->caretOffset(), 0u) << "up on the first line goes to the start";

  // A one-line field: up and down go to its ends.
  auto field = edited(std::make_shared<TextField>(Rect(0, 300, 300, 30)), "Salon");
  field->setSelectedRange({2, 0});
  // The field has one line, so Up goes to 0 and Down to 5, the length of "Salon".
  field->moveCaret(CaretMove::Up, false);
  EXPECT_EQ(field->caretOffset(), 0u);
  field->moveCaret(CaretMove::Down, false);
  EXPECT_EQ(field->caretOffset(), 5u);
}

TEST_F(TextEditingTest, ATapInTheTextPlacesTheCaretAndKeepsEditingWhereATapOutsideEndsIt) {
  for (bool view : {false, true}) {
    SCOPED_TRACE(view ? "text view" : "field");
    int dismissed = 0;
    auto screen = dismissingScreen(dismissed);
    std::shared_ptr<View> input;
    EditableText* text = nullptr;
    Point first;  // the first character's top left on screen
    if (view) {
      auto v = edited(std::make_shared<TextView>(Rect(100, 100, 400, 100)), "abcdef\nghij", screen.get());
      input = v, text = v.get(), first = {105, 108};
    } else {
      auto f = edited(std::make_shared<TextField>(Rect(100, 100, 400, 30)), "abcdef", screen.get());
      input = f, text = f.get(), first = {100, 105};
    }
    // At 10 points a character, x offset 23 falls in c (20 to 30) nearer its left, so the caret
    // goes before c, at 2.
    driver.tap({first.x + 23, first.y + 5});  // inside 'c', nearer its left
    EXPECT_EQ(dismissed, 0);
    ASSERT_TRUE(input->isFirstResponder()) << "a tap in the text keeps the editing";
    EXPECT_EQ(text->caretOffset(), 2u);
    text->insertText("X");
    EXPECT_EQ(text->text().substr(0, 4), "abXc");
    if (view) {
      // After inserting X the text is abXcdef, with the newline at 7 and g at 8. The tap is 24
      // lower, on the second line, and 16 across is past the middle of h, so the caret goes after
      // h, at 10.
      driver.tap({first.x + 16, first.y + 24 + 5});  // second line, inside 'h'
      EXPECT_EQ(text->caretOffset(), 10u);
    }
    // This tap misses the input, so the screen's recognizer runs once and ends the editing.
    driver.tap({700, 600});
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(input->isFirstResponder());
    screen->removeFromSuperview();
  }
}

TEST_F(TextEditingTest, ATapOnAButtonWhileATextIsTypedEndsTheTypingAndPressesTheButtonAtOnce) {
  for (bool view : {false, true}) {
    SCOPED_TRACE(view ? "text view" : "field");
    // Its button disabled while the keyboard is up, as on the projects
    // screens.
    int dismissed = 0;
    auto screen = dismissingScreen(dismissed);
    auto button = std::make_shared<Button>(Rect(600, 100, 100, 40));
    screen->addSubview(button);
    int pressed = 0;
    button->addTarget(ControlEventTouchUpInside, [&](Control&) { ++pressed; });
    auto& center = platform::NotificationCenter::defaultCenter();
    // The observers disable the button while the keyboard is shown and enable it when the keyboard
    // hides, so after `edited` the button starts disabled.
    platform::ScopedObserver shown(center, KeyboardWillShowNotification,
                                   [&](const platform::Notification&) { button->setEnabled(false); });
    platform::ScopedObserver hidden(center, KeyboardWillHideNotification,
                                    [&](const platform::Notification&) { button->setEnabled(true); });
    std::shared_ptr<View> input;
    if (view) input = edited(std::make_shared<TextView>(Rect(100, 100, 400, 100)), "Salon", screen.get());
    else input = edited(std::make_shared<TextField>(Rect(100, 100, 400, 30)), "Salon", screen.get());
    ASSERT_FALSE(button->isEnabled());

    // The point lies inside the button (600 to 700 across, 100 to 140 down). The test expects this
    // one tap to end the editing and press the disabled button, while the screen's recognizer
    // counts no dismissal.
    driver.tap({650, 120});
    EXPECT_FALSE(input->isFirstResponder());
    EXPECT_EQ(pressed, 1) << "one tap ends the typing and presses the button";
    EXPECT_EQ(dismissed, 0);
    screen->removeFromSuperview();
  }
}
