// Controls, labels and text input.
#include <memory>

#include "Platform/foundation/NotificationCenter.h"
#include "Platform/ui/Controls.h"
#include "Platform/ui/Label.h"
#include "Platform/ui/TextField.h"
#include "UiFixture.h"

using namespace ui;

namespace {

using ControlTest = UiTest;

// Collects every control event bit fired, in order, so tests can check both sequence and counts.
struct Recorder {
  std::vector<unsigned> events;
  void watch(Control& c, unsigned mask) {
    // Adds one target per set bit of the mask. For example, mask 0b101 adds targets for 1 and 4.
    // The loop also stops when the bit shifts out to zero.
    for (unsigned bit = 1; bit && bit <= mask; bit <<= 1)
      if (mask & bit) c.addTarget(bit, [this, bit](Control&) { events.push_back(bit); });
  }
  int count(unsigned e) const { return int(std::count(events.begin(), events.end(), e)); }
};

}  // namespace

TEST_F(ControlTest, ButtonStateValuesFallBackToNormal) {
  auto b = std::make_shared<Button>(Rect(0, 0, 116, 44));
  b->setTitle("Hide", ControlStateNormal);
  b->setTitle("Off", ControlStateDisabled);
  b->setTitleColor(Color(0.3f, 0.3f, 0.3f), ControlStateNormal);
  // The highlighted state has no title of its own, so the normal title is used.
  EXPECT_EQ(b->currentTitle(), "Hide");
  b->setHighlighted(true);
  EXPECT_EQ(b->currentTitle(), "Hide");
  b->setHighlighted(false);
  b->setEnabled(false);
  EXPECT_EQ(b->currentTitle(), "Off");
  EXPECT_EQ(b->titleLabel()->text(), "Off");
  // No title colour was set for the disabled state, so the normal state's colour is returned.
  EXPECT_EQ(b->titleColorForState(ControlStateDisabled), Color(0.3f, 0.3f, 0.3f));
  // After highlighting is cleared, the state is exactly the disabled bit.
  EXPECT_EQ(b->state(), unsigned(ControlStateDisabled));
}

TEST_F(ControlTest, ButtonTouchesGiveDownUpInsideOrOutside) {
  auto b = std::make_shared<Button>(Rect(100, 100, 100, 40));
  window->addSubview(b);
  Recorder r;
  r.watch(*b, ControlEventAllTouchEvents);
  driver.tap({150, 120});
  // A tap without movement fires only touch-down and touch-up-inside, with no drag events.
  EXPECT_EQ(r.events, (std::vector<unsigned>{ControlEventTouchDown, ControlEventTouchUpInside}));

  r.events.clear();
  driver.down(1, {150, 120});
  EXPECT_TRUE(b->isHighlighted());
  // y = 400 is well outside the button's 100 to 140 span, so the button is unhighlighted and fires
  // drag-exit.
  driver.move(1, {150, 400});  // far outside
  EXPECT_FALSE(b->isHighlighted());
  driver.up(1);
  EXPECT_EQ(r.count(ControlEventTouchUpOutside), 1);
  EXPECT_EQ(r.count(ControlEventTouchUpInside), 0);
  EXPECT_EQ(r.count(ControlEventTouchDragExit), 1);

  // Disabled buttons track nothing.
  r.events.clear();
  b->setEnabled(false);
  driver.tap({150, 120});
  // A disabled button receives the touches but sends no events.
  EXPECT_TRUE(r.events.empty());
}

TEST_F(ControlTest, TargetsOfADeadObjectAreDropped) {
  struct Owner {
    int hits = 0;
    void pressed(Control&) { ++hits; }
  };
  auto b = std::make_shared<Button>(Rect(0, 0, 10, 10));
  auto owner = std::make_shared<Owner>();
  // The target is held through its shared pointer, so after the owner is released, sending events
  // must skip it rather than call into freed memory.
  b->addTarget(owner, &Owner::pressed, ControlEventTouchUpInside);
  b->sendActionsForControlEvents(ControlEventTouchUpInside);
  EXPECT_EQ(owner->hits, 1);
  owner.reset();
  b->sendActionsForControlEvents(ControlEventTouchUpInside);  // no dangling call
  auto other = std::make_shared<Owner>();
  b->addTarget(other, &Owner::pressed, ControlEventTouchUpInside);
  // Removing all targets of an object stops its action from running.
  b->removeTargetsOf(other.get());
  b->sendActionsForControlEvents(ControlEventTouchUpInside);
  EXPECT_EQ(other->hits, 0);
}

TEST_F(ControlTest, SliderDragSendsStartChangesAndEnd) {
  // The wall width slider: 0.1 to 0.4 over 150 points.
  auto s = std::make_shared<Slider>(Rect(5, 12, 150, 55));
  s->setMinimumValue(0.1);
  s->setMaximumValue(0.4);
  s->setValue(0.2);
  window->addSubview(s);
  Recorder r;
  r.watch(*s, ControlEventTouchDown | ControlEventValueChanged | ControlEventTouchUpInside | ControlEventTouchUpOutside);

  const Rect thumb = s->convertRectToView(s->thumbRect(), nullptr);
  // Drags in 5 steps to x = 1000, past the track's end. The touch ends outside the slider, so it
  // fires touch-up-outside.
  driver.pan(thumb.center(), {1000, thumb.midY()}, 5);
  EXPECT_EQ(r.events.front(), unsigned(ControlEventTouchDown));
  EXPECT_GT(r.count(ControlEventValueChanged), 0);
  EXPECT_EQ(r.count(ControlEventTouchUpOutside), 1);
  EXPECT_DOUBLE_EQ(s->value(), 0.4);  // clamped at the end of the track

  // A value below the minimum is clamped to 0.1.
  s->setValue(-3);
  EXPECT_DOUBLE_EQ(s->value(), 0.1);
}

// A drag on the slider is kept by the slider; a pan recognizer on an ancestor does not take it.
TEST_F(ControlTest, SliderKeepsItsDragFromAncestorPans) {
  auto plan = addView({0, 0, 1024, 768});
  auto pan = std::make_shared<PanGestureRecognizer>();
  GestureLog log;
  log.attach(*pan);
  plan->addGestureRecognizer(pan);
  auto s = std::make_shared<Slider>(Rect(100, 100, 300, 40));
  plan->addSubview(s);
  driver.pan({120, 120}, {380, 120});
  // The ancestor's pan recognizer never changed state.
  EXPECT_TRUE(log.states.empty());
  // The drag ends at window x = 380, which is x = 280 in the slider's own coordinates because the
  // slider starts at x = 100.
  EXPECT_DOUBLE_EQ(s->value(), s->valueAtX(280));
}

TEST_F(ControlTest, SwitchAndPageControlTaps) {
  auto sw = std::make_shared<Switch>(Rect(10, 10, 51, 31));
  window->addSubview(sw);
  int changes = 0;
  sw->addTarget(ControlEventValueChanged, [&](Control&) { ++changes; });
  // Each tap toggles the switch and fires value-changed, giving two changes in all.
  driver.tap({30, 25});
  EXPECT_TRUE(sw->isOn());
  driver.advance(1);
  driver.tap({30, 25});
  EXPECT_FALSE(sw->isOn());
  EXPECT_EQ(changes, 2);

  auto pages = std::make_shared<PageControl>(Rect(100, 100, 200, 30));
  pages->setNumberOfPages(3);
  window->addSubview(pages);
  driver.advance(1);
  // x = 250 is right of the control's centre at 200, so each tap moves one page forward. The three
  // taps from page 0 stop at the last page, 2.
  driver.tap({250, 110});
  driver.advance(1);
  driver.tap({250, 110});
  driver.advance(1);
  driver.tap({250, 110});
  EXPECT_EQ(pages->currentPage(), 2);
  driver.advance(1);
  // x = 110 is left of centre, so the tap moves back one page.
  driver.tap({110, 110});
  EXPECT_EQ(pages->currentPage(), 1);
}

TEST_F(ControlTest, LabelMeasuresThroughTheInstalledMeasurerAndShrinks) {
  // This measurer makes each character half the font size wide, so 24-point Helvetica gives 12
  // points per character.
  setTextMeasurer(std::make_shared<FixedWidthTextMeasurer>(0.5));
  Label header(Rect(0, 0, 100, 30));
  header.setFont(Font::helvetica(24));
  header.setText("HeaderCode");  // 10 characters of 12 points
  EXPECT_DOUBLE_EQ(header.textWidth(), 120);
  header.setText("Pièce");  // counted in characters, not bytes
  // "Pièce" is 5 characters, giving 60, even though "è" takes two bytes in UTF-8.
  EXPECT_DOUBLE_EQ(header.textWidth(), 60);
  header.setText("HeaderCode");
  header.setAdjustsFontSizeToFitWidth(true);
  // Shrinking to fit 100 points over 10 characters at 0.5 gives a 20-point font.
  EXPECT_DOUBLE_EQ(header.effectiveFontSize(), 20);
  header.setMinimumScaleFactor(0.9);
  // The minimum scale 0.9 stops the size at 21.6, even though the text then overflows.
  EXPECT_DOUBLE_EQ(header.effectiveFontSize(), 24 * 0.9);
  // Reinstalls the default measurer so later tests measure normally.
  setTextMeasurer(nullptr);
}

namespace {

struct FieldDelegate : TextFieldDelegate {
  std::vector<std::string> calls;
  bool allow_change = true;
  // Records each proposed insertion; returning false rejects it.
  bool textField_shouldChangeCharactersInRange(TextField&, TextRange, std::string_view text) override {
    calls.push_back("change:" + std::string(text));
    return allow_change;
  }
  void textFieldDidBeginEditing(TextField&) override { calls.push_back("begin"); }
  void textFieldDidEndEditing(TextField&) override { calls.push_back("end"); }
  // Resigning first responder here is what ends editing, and that triggers the "end" call.
  bool textFieldShouldReturn(TextField& f) override {
    calls.push_back("return");
    f.resignFirstResponder();
    return true;
  }
};

}  // namespace

TEST_F(ControlTest, TypingGoesThroughTheDelegateAndNotifies) {
  auto field = std::make_shared<TextField>(Rect(10, 10, 300, 30));
  window->addSubview(field);
  auto delegate = std::make_shared<FieldDelegate>();
  field->setDelegate(delegate);
  field->traits().autocapitalizationType = AutocapitalizationType::Words;
  int edits = 0, notes = 0;
  field->addTarget(ControlEventEditingChanged, [&](Control&) { ++edits; });
  // Counts only the text-change notifications posted for this field, and only while the observer
  // is in scope.
  platform::ScopedObserver observer(platform::NotificationCenter::defaultCenter(), TextFieldTextDidChangeNotification,
                                    [&](const platform::Notification&) { ++notes; }, field.get());

  driver.tap({50, 20});  // a tap starts editing
  ASSERT_TRUE(field->isEditing());
  field->insertText("living room");
  // Word capitalization raises the first letter of each word.
  EXPECT_EQ(field->text(), "Living Room");
  field->insertText("é");
  // Removes the two-byte "é" in one step.
  field->deleteBackward();  // a whole character
  EXPECT_EQ(field->text(), "Living Room");
  delegate->allow_change = false;
  field->insertText("x");
  EXPECT_EQ(field->text(), "Living Room");
  // The count of 3 covers the two inserts and the deletion. The rejected "x" fires neither an
  // event nor a notification.
  EXPECT_EQ(edits, 3);
  EXPECT_EQ(notes, 3);

  field->setText("set from code");  // not an edit
  EXPECT_EQ(edits, 3);

  // The return key goes to the delegate, which resigns first responder and so ends editing.
  field->returnKey();
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(delegate->calls.front(), "begin");
  EXPECT_EQ(delegate->calls.back(), "end");
}

TEST_F(ControlTest, TextViewInsertsLineBreaksAndStopsEditingWhenReadOnly) {
  auto text = std::make_shared<TextView>(Rect(0, 0, 300, 100));
  window->addSubview(text);
  // Even with a Next return key, a text view inserts a line break.
  text->traits().returnKeyType = ReturnKeyType::Next;
  ASSERT_TRUE(text->becomeFirstResponder());
  text->insertText("first");
  text->returnKey();
  text->insertText("second");
  // Both lines start capitalized, so the text after a line break is treated as a new sentence.
  EXPECT_EQ(text->text(), "First\nSecond");
  text->setEditable(false);
  // Making the view read-only ends editing, and it cannot become first responder again.
  EXPECT_FALSE(text->isFirstResponder());
  EXPECT_FALSE(text->becomeFirstResponder());
}

TEST(Autocapitalize, Rules) {
  // The arguments are the rule, the text already present and the inserted text. Sentence mode
  // capitalizes the start and the word after ". ".
  EXPECT_EQ(autocapitalize(AutocapitalizationType::Sentences, "", "hi. there"), "Hi. There");
  // After "one." with no following space, "x" stays lowercase.
  EXPECT_EQ(autocapitalize(AutocapitalizationType::Sentences, "one.", "x"), "x");
  EXPECT_EQ(autocapitalize(AutocapitalizationType::AllCharacters, "", "ab c"), "AB C");
  EXPECT_EQ(autocapitalize(AutocapitalizationType::None, "", "ab"), "ab");
}
