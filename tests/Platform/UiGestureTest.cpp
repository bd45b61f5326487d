// Gesture recognisers driven through the touch dispatcher.
#include <functional>
#include <memory>

#include "Platform/ui/Control.h"
#include "Platform/ui/TableView.h"
#include "UiFixture.h"

using namespace ui;

namespace {

// Lets chosen recognisers act together, like the editing screen's delegate.
struct Simultaneous : GestureRecognizerDelegate {
  // When true, only a pair of two pans may run together; tests set it to false to let any pair of
  // recognisers run side by side.
  bool pans_only = true;
  bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer& a,
                                                                            GestureRecognizer& b) override {
    if (!pans_only) return true;
    // dynamic_cast gives null for any recogniser that is not a pan, so a pan paired with a pinch
    // or a tap answers false.
    return dynamic_cast<PanGestureRecognizer*>(&a) && dynamic_cast<PanGestureRecognizer*>(&b);
  }
};

// Keeps touches on buttons away from the recognisers.
struct NotOnButtons : GestureRecognizerDelegate {
  bool gestureRecognizer_shouldReceiveTouch(GestureRecognizer&, const Touch& touch) override {
    // The touch's view is tested by type, so a touch on any Button, subclasses included, is kept
    // from the recogniser while touches on other views pass.
    return !std::dynamic_pointer_cast<Button>(touch.view());
  }
};

using GestureTest = UiTest;

}  // namespace

TEST_F(GestureTest, PanReportsBeganChangedEndedWithTranslationFromTouchDown) {
  auto plan = addView({0, 0, 1024, 768});
  auto pan = std::make_shared<PanGestureRecognizer>();
  GestureLog log;
  log.attach(*pan);
  plan->addGestureRecognizer(pan);

  // The finger goes from x 512 to 819.2 in 12 steps, so the last translation is 819.2 - 512 =
  // 307.2 along x and 0 along y, measured from the touch-down point rather than from the previous
  // step.
  driver.pan({512, 384}, {819.2, 384}, 12);

  // Began, at least one Changed and Ended are needed before the indexed checks below can run.
  ASSERT_GE(log.states.size(), 3u);
  EXPECT_EQ(log.states.front(), GestureState::Began);
  EXPECT_EQ(log.states[1], GestureState::Changed);
  EXPECT_EQ(log.states.back(), GestureState::Ended);
  // Every state between the first and the last must be Changed, so Began and Ended are each
  // reported once.
  for (std::size_t i = 1; i + 1 < log.states.size(); ++i) EXPECT_EQ(log.states[i], GestureState::Changed);
  EXPECT_DOUBLE_EQ(log.translations.back().x, 307.2);
  EXPECT_DOUBLE_EQ(log.translations.back().y, 0.0);
  EXPECT_DOUBLE_EQ(log.locations.back().x, 819.2);
  // The recogniser is ready for the next gesture.
  EXPECT_EQ(pan->state(), GestureState::Possible);
}

TEST_F(GestureTest, PanVelocityAndTranslationInAnOffsetView) {
  // The holder's origin is (100, 50), so screen points are read in its coordinates by taking that
  // origin away.
  auto holder = addView({100, 50, 800, 600});
  auto pan = std::make_shared<PanGestureRecognizer>();
  Point velocity, location;
  pan->addTarget([&](GestureRecognizer& g) {
    if (g.state() != GestureState::Changed) return;
    // Velocity and location are sampled only in Changed, so the values kept come from the last
    // move before Ended.
    velocity = pan->velocityInView(holder.get());
    // The last screen point (100, 300) minus the origin (100, 50) gives (0, 250) in the holder.
    location = pan->locationInView(holder.get());
  });
  holder->addGestureRecognizer(pan);
  // 60 points per 1/60 s step: 3600 points per second to the left.
  driver.pan({700, 300}, {100, 300}, 10);
  EXPECT_NEAR(velocity.x, -3600, 1e-6);
  EXPECT_NEAR(velocity.y, 0, 1e-6);
  EXPECT_DOUBLE_EQ(location.x, 0);  // (100, 300) on the screen
  EXPECT_DOUBLE_EQ(location.y, 250);
}

TEST_F(GestureTest, TapOnButtonFiresTouchUpInsideAndNoRecogniser) {
  auto plan = addView({0, 0, 1024, 768});
  auto tap = std::make_shared<TapGestureRecognizer>();
  auto pan = std::make_shared<PanGestureRecognizer>();
  GestureLog taps, pans;
  taps.attach(*tap);
  pans.attach(*pan);
  plan->addGestureRecognizer(tap);
  plan->addGestureRecognizer(pan);
  auto button = std::make_shared<Button>(Rect(10, 10, 100, 44));
  plan->addSubview(button);
  int up_inside = 0;
  button->addTarget(ControlEventTouchUpInside, [&](Control&) { ++up_inside; });

  // The tap lands inside the button's frame, so the button handles it and neither recogniser on
  // the plan records any state.
  driver.tap({50, 30});
  EXPECT_EQ(up_inside, 1);
  EXPECT_TRUE(taps.states.empty());
  EXPECT_TRUE(pans.states.empty());
  // The highlight set on touch-down must be cleared again after touch-up.
  EXPECT_FALSE(button->isHighlighted());

  // The same tap beside the button is the plan's.
  driver.tap({500, 300});
  // A tap recogniser reports only Ended, with no Began or Changed before it.
  EXPECT_EQ(taps.states, std::vector<GestureState>{GestureState::Ended});
  // The count stays at 1, since a tap beside the button never reaches its target.
  EXPECT_EQ(up_inside, 1);
}

TEST_F(GestureTest, DelegateCanKeepTouchesOnButtonsFromRecognisers) {
  auto plan = addView({0, 0, 1024, 768});
  auto delegate = std::make_shared<NotOnButtons>();
  auto pan = std::make_shared<PanGestureRecognizer>();
  pan->setDelegate(delegate);
  GestureLog pans;
  pans.attach(*pan);
  plan->addGestureRecognizer(pan);
  auto button = std::make_shared<Button>(Rect(10, 10, 100, 44));
  plan->addSubview(button);
  int events = 0;
  button->addTarget(ControlEventTouchUpInside | ControlEventTouchUpOutside, [&](Control&) { ++events; });

  // The drag starts on the button; the delegate refuses the touch to the pan, so the button keeps
  // tracking it as it leaves the frame at x 400.
  driver.pan({50, 30}, {400, 30});
  EXPECT_TRUE(pans.states.empty());
  EXPECT_EQ(events, 1);  // up outside: the button kept the touch
}

TEST_F(GestureTest, PanStartingOnButtonTakesTheTouchFromIt) {
  auto plan = addView({0, 0, 1024, 768});
  auto pan = std::make_shared<PanGestureRecognizer>();
  GestureLog pans;
  pans.attach(*pan);
  plan->addGestureRecognizer(pan);
  auto button = std::make_shared<Button>(Rect(10, 10, 100, 44));
  plan->addSubview(button);
  int cancelled = 0, up = 0;
  button->addTarget(ControlEventTouchCancel, [&](Control&) { ++cancelled; });
  button->addTarget(ControlEventTouchUpInside | ControlEventTouchUpOutside, [&](Control&) { ++up; });

  // With no delegate the pan starting on the button recognises and takes the touch, so the button
  // gets one TouchCancel and neither up event.
  driver.pan({50, 30}, {300, 300});
  EXPECT_TRUE(pans.began());
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(up, 0);
  EXPECT_FALSE(button->isHighlighted());
}

TEST_F(GestureTest, TapAndPanAreToldApartByTenPoints) {
  struct Case {
    double move;
    bool tap;
    bool pan;
  };
  // Each case moves the finger by `move` points over 3 steps; moves of 4 and 9 stay taps while 11
  // and 40 become pans, putting the threshold between 9 and 11.
  for (const Case c : {Case{4, true, false}, Case{9, true, false}, Case{11, false, true}, Case{40, false, true}}) {
    // The fixture's SetUp runs again for each case, before its views and recognisers are added.
    SetUp();
    auto plan = addView({0, 0, 1024, 768});
    auto tap = std::make_shared<TapGestureRecognizer>();
    auto pan = std::make_shared<PanGestureRecognizer>();
    GestureLog taps, pans;
    taps.attach(*tap);
    pans.attach(*pan);
    plan->addGestureRecognizer(tap);
    plan->addGestureRecognizer(pan);
    driver.pan({300, 300}, {300 + c.move, 300}, 3);
    // Streaming `c.move` names the failing case in the output.
    EXPECT_EQ(!taps.states.empty(), c.tap) << c.move;
    EXPECT_EQ(pans.began(), c.pan) << c.move;
  }
}

TEST_F(GestureTest, TwoPansRecogniseTogetherOnlyWhenTheDelegateAllows) {
  for (bool allow : {false, true}) {
    SetUp();
    auto plan = addView({0, 0, 1024, 768});
    auto delegate = std::make_shared<Simultaneous>();
    auto one = std::make_shared<PanGestureRecognizer>();
    auto two = std::make_shared<PanGestureRecognizer>();
    // Only `one` gets the delegate; the assertions below require that this alone lets both pans
    // recognise together.
    if (allow) one->setDelegate(delegate);
    GestureLog a, b;
    a.attach(*one);
    b.attach(*two);
    plan->addGestureRecognizer(one);
    plan->addGestureRecognizer(two);
    driver.pan({100, 100}, {400, 100});
    // Either way at least one pan recognises; both do only when the delegate allows it.
    EXPECT_TRUE(a.began() || b.began());
    EXPECT_EQ(a.began() && b.began(), allow);
  }
}

TEST_F(GestureTest, PanAndPinchDoNotRecogniseTogether) {
  auto plan = addView({0, 0, 1024, 768});
  auto delegate = std::make_shared<Simultaneous>();  // allows pans with pans only
  auto pan = std::make_shared<PanGestureRecognizer>();
  auto pinch = std::make_shared<PinchGestureRecognizer>();
  pan->setDelegate(delegate);
  pinch->setDelegate(delegate);
  GestureLog pans, pinches;
  pans.attach(*pan);
  pinches.attach(*pinch);
  plan->addGestureRecognizer(pan);
  plan->addGestureRecognizer(pinch);

  // Two fingers slide together (the pan starts), then spread apart.
  driver.down(1, {400, 400});
  driver.down(2, {440, 400});
  for (int i = 1; i <= 5; ++i) {
    driver.advance(TouchDriver::step);
    // Each step moves both fingers 5 points right and keeps them 40 apart, so this part is a pan
    // with no change of spread.
    ui::Application::shared().touchDispatcher().touchesMoved({{1, {400.0 + 5 * i, 400}}, {2, {440.0 + 5 * i, 400}}},
                                                             driver.now());
  }
  for (int i = 1; i <= 5; ++i) {
    driver.advance(TouchDriver::step);
    // From 425 and 465 the fingers spread 20 points a step, from 40 apart to 140 apart, but the
    // pan already holds them and the delegate refuses the pinch beside it.
    ui::Application::shared().touchDispatcher().touchesMoved({{1, {425.0 - 10 * i, 400}}, {2, {465.0 + 10 * i, 400}}},
                                                             driver.now());
  }
  driver.up(1);
  driver.up(2);
  EXPECT_TRUE(pans.began());
  EXPECT_FALSE(pinches.began());

  // Once the delegate allows everything both run.
  delegate->pans_only = false;
  driver.advance(1);
  // This two-finger pan runs with everything allowed; the logs are then emptied so only the pinch
  // that follows is checked.
  driver.pan({400, 400}, {500, 400}, 5, 2);
  pans = {};
  pinches = {};
  driver.pinch({512, 384}, 100, 300);
  EXPECT_TRUE(pinches.began());
}

TEST_F(GestureTest, PinchScaleAndCentre) {
  auto plan = addView({0, 0, 1024, 768});
  auto pinch = std::make_shared<PinchGestureRecognizer>();
  std::vector<double> scales;
  Point centre;
  pinch->addTarget([&](GestureRecognizer& g) {
    scales.push_back(pinch->scale());
    centre = g.locationInView(plan.get());
  });
  plan->addGestureRecognizer(pinch);
  // The fingers start 100 apart and end 250 apart around (300, 200), so the final scale is 250 /
  // 100 = 2.5 and the centre stays at (300, 200).
  driver.pinch({300, 200}, 100, 250);
  ASSERT_FALSE(scales.empty());
  // After the gesture ends the recogniser is back in Possible, ready for the next one.
  EXPECT_EQ(pinch->state(), GestureState::Possible);
  EXPECT_DOUBLE_EQ(scales.back(), 2.5);
  // Scales must already exceed 1 at the first report on the way to 2.5.
  EXPECT_GT(scales.front(), 1.0);
  EXPECT_DOUBLE_EQ(centre.x, 300);
  EXPECT_DOUBLE_EQ(centre.y, 200);
}

TEST_F(GestureTest, LongPressWaitsForItsDurationAndAllowedMovement) {
  auto plan = addView({0, 0, 1024, 768});
  auto press = std::make_shared<LongPressGestureRecognizer>();
  GestureLog log;
  log.attach(*press);
  plan->addGestureRecognizer(press);

  driver.down(1, {100, 100});
  // 0.3 s is short of the press duration, so nothing is reported yet.
  driver.advance(0.3);
  EXPECT_TRUE(log.states.empty());
  driver.advance(0.3);  // the tick after 0.5 s begins it
  EXPECT_EQ(log.states, std::vector<GestureState>{GestureState::Began});
  driver.move(1, {400, 100});  // after beginning it may go anywhere
  driver.up(1);
  // Lifting after the move gives Changed then Ended.
  EXPECT_EQ(log.states,
            (std::vector<GestureState>{GestureState::Began, GestureState::Changed, GestureState::Ended}));

  // Moving too far before the duration fails it; so does lifting early.
  log = {};
  driver.down(1, {100, 100});
  driver.advance(0.1);
  // A 20-point move 0.1 s after touch-down goes past the allowed movement before the duration, so
  // the press fails and reports nothing.
  driver.move(1, {120, 100});
  driver.advance(1);
  driver.up(1);
  // A press of 0.2 s lifts before the duration and fails as well.
  driver.longPress({100, 100}, 0.2);
  EXPECT_TRUE(log.states.empty());
}

TEST_F(GestureTest, ImmediateLongPressFollowsAnyDrag) {
  // The joystick: no duration, any movement.
  auto pad = addView({0, 0, 300, 300});
  auto press = std::make_shared<LongPressGestureRecognizer>();
  // A zero duration begins the press at touch-down itself, as the next check shows with no time
  // advanced.
  press->setMinimumPressDuration(0);
  // 1000 points is more than the 300-point pad, so no drag across it can fail the press.
  press->setAllowableMovement(1000);
  GestureLog log;
  log.attach(*press);
  pad->addGestureRecognizer(press);
  driver.down(1, {150, 150});
  EXPECT_EQ(log.states, std::vector<GestureState>{GestureState::Began});
  driver.move(1, {280, 20});
  EXPECT_EQ(log.states.back(), GestureState::Changed);
  // The location follows the finger to (280, 20); the pad sits at the origin, so its coordinates
  // match the screen's.
  EXPECT_DOUBLE_EQ(log.locations.back().x, 280);
  driver.up(1);
  EXPECT_EQ(log.states.back(), GestureState::Ended);
}

TEST_F(GestureTest, TapsCountTouchesAndRepeats) {
  auto plan = addView({0, 0, 1024, 768});
  auto one = std::make_shared<TapGestureRecognizer>();
  auto two_fingers = std::make_shared<TapGestureRecognizer>();
  two_fingers->setNumberOfTouchesRequired(2);
  auto double_tap = std::make_shared<TapGestureRecognizer>();
  double_tap->setNumberOfTapsRequired(2);
  auto delegate = std::make_shared<Simultaneous>();
  delegate->pans_only = false;
  // With pans_only false the delegate lets all three taps recognise alongside each other.
  for (auto* r : {one.get(), two_fingers.get(), double_tap.get()}) r->setDelegate(delegate);
  GestureLog a, b, c;
  a.attach(*one);
  b.attach(*two_fingers);
  c.attach(*double_tap);
  for (auto& r : {one, two_fingers, double_tap}) plan->addGestureRecognizer(r);

  // A two-finger tap: only two_fingers fires, and the one-touch recogniser records nothing.
  driver.tap({200, 200}, 2);
  EXPECT_TRUE(a.states.empty());
  EXPECT_EQ(b.states.size(), 1u);

  // One finger tapped twice: `one` fires for each tap and double_tap fires once.
  driver.tap({200, 200}, 1, 2);
  EXPECT_EQ(a.states.size(), 2u);
  EXPECT_EQ(c.states.size(), 1u);

  // Too slow for a double tap.
  driver.tap({200, 200});
  driver.advance(1);
  driver.tap({200, 200});
  // Still 1 from the earlier double tap.
  EXPECT_EQ(c.states.size(), 1u);
}

TEST_F(GestureTest, RecognisersOfAncestorsOnlyAndDisabledOnesAreSkipped) {
  auto outer = addView({0, 0, 1024, 768});
  auto inner = addView({100, 100, 200, 200}, outer.get());
  auto sibling = addView({500, 100, 200, 200}, outer.get());
  auto outer_tap = std::make_shared<TapGestureRecognizer>();
  auto sibling_tap = std::make_shared<TapGestureRecognizer>();
  GestureLog o, s;
  o.attach(*outer_tap);
  s.attach(*sibling_tap);
  outer->addGestureRecognizer(outer_tap);
  sibling->addGestureRecognizer(sibling_tap);
  driver.tap({150, 150});  // on `inner`
  EXPECT_EQ(o.states.size(), 1u);
  // The sibling is neither under the touch nor an ancestor of inner, so its recogniser gets
  // nothing.
  EXPECT_TRUE(s.states.empty());
  outer_tap->setEnabled(false);
  driver.tap({150, 150});
  // A disabled recogniser records nothing; the count stays 1 from the first tap.
  EXPECT_EQ(o.states.size(), 1u);
  (void)inner;
}

TEST_F(GestureTest, ARecogniserTurnedOffDuringATouchSitsItOutAndTakesTheNext) {
  // As the editing screen does: a drag turns the two-finger pan off while it
  // runs and on again as it ends or is given up, with frames in between.
  for (bool lifted : {true, false}) {
    SetUp();
    auto plan = addView({0, 0, 1024, 768});
    auto delegate = std::make_shared<Simultaneous>();
    auto drag = std::make_shared<PanGestureRecognizer>();
    auto two = std::make_shared<PanGestureRecognizer>();
    // drag takes one touch at most and two needs at least two, so a one-finger drag can only be
    // drag's.
    drag->setMaximumNumberOfTouches(1);
    drag->setDelegate(delegate);
    two->setMinimumNumberOfTouches(2);
    // While drag is Began or Changed, two is disabled; any other state, such as Ended or
    // Cancelled, enables it again.
    drag->addTarget([&two](GestureRecognizer& g) {
      two->setEnabled(g.state() != GestureState::Began && g.state() != GestureState::Changed);
    });
    GestureLog twos;
    twos.attach(*two);
    plan->addGestureRecognizer(drag);
    plan->addGestureRecognizer(two);

    driver.down(1, {300, 300});
    for (int i = 1; i <= 5; ++i) {
      driver.advance(TouchDriver::step);
      driver.move(1, {300.0 + 20 * i, 300});
    }
    // Both endings are tried: lifting the finger, and cancelling it through the dispatcher.
    if (lifted) driver.up(1);
    else ui::Application::shared().touchDispatcher().touchesCancelled({1}, driver.now());
    // drag's last callback, on Ended or Cancelled, must have enabled two again.
    EXPECT_TRUE(two->isEnabled());
    // two records nothing during the one-finger drag.
    EXPECT_TRUE(twos.states.empty()) << lifted;

    driver.advance(1);
    // A later two-finger pan must begin, so turning two off and on in the middle of a touch left
    // it ready for new touches.
    driver.pan({300, 400}, {500, 400}, 10, 2);
    EXPECT_TRUE(twos.began()) << lifted;
  }
}

TEST_F(GestureTest, ATouchThatBecameSeveralFingersPressesNoButtonAndTapsNoRow) {
  // Over a button and a list's row; the plan beside them pinches, and
  // leaves touches on buttons to them, as the editing screen does.
  auto plan = addView({0, 0, 1024, 768});
  // The delegate refuses the plan's pinch only touches on Button views; the list is not one.
  auto delegate = std::make_shared<NotOnButtons>();
  auto pinch = std::make_shared<PinchGestureRecognizer>();
  pinch->setDelegate(delegate);
  GestureLog pinches;
  pinches.attach(*pinch);
  plan->addGestureRecognizer(pinch);
  auto button = std::make_shared<Button>(Rect(100, 100, 200, 44));
  plan->addSubview(button);
  int pressed = 0;
  button->addTarget(ControlEventTouchUpInside, [&](Control&) { ++pressed; });
  // Rows is both data source and delegate: three rows of fresh cells, with selected counting
  // selection callbacks.
  struct Rows : TableViewDataSource, TableViewDelegate {
    int selected = 0;
    int tableView_numberOfRowsInSection(TableView&, int) override { return 3; }
    std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView&, IndexPath) override {
      return std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
    }
    void tableView_didSelectRowAtIndexPath(TableView&, IndexPath) override { ++selected; }
  };
  auto rows = std::make_shared<Rows>();
  auto list = std::make_shared<TableView>(Rect(500, 100, 300, 132));
  list->setDataSource(rows);
  list->setTableDelegate(rows);
  plan->addSubview(list);
  list->reloadData();

  struct Sequence {
    const char* name;
    // The fingers on a control at `at`, with the plan's empty ground at `away`.
    std::function<void(TouchDriver&, Point at, Point away)> run;
  };
  const Sequence sequences[] = {
      {"both on it, spreading",
       [](TouchDriver& d, Point at, Point) {
         // Both fingers start on the control and spread from 20 to 80 apart.
         d.pinch(at, 20, 80);
       }},
      {"the second beside it, lifted first",
       [](TouchDriver& d, Point at, Point away) {
         d.down(1, at);
         d.advance(TouchDriver::step);
         // The second finger lands on the plan's empty ground, so the touch on the control has
         // become two fingers.
         d.down(2, away);
         d.advance(TouchDriver::step);
         // The second lifts before the first, leaving one finger on the control that was once one
         // of two.
         d.up(2);
         d.advance(TouchDriver::step);
         d.up(1);
       }},
      {"another put down while the first is still there",
       [](TouchDriver& d, Point at, Point away) {
         d.down(1, at);
         d.advance(TouchDriver::step);
         d.down(2, away);
         d.advance(TouchDriver::step);
         d.up(2);
         d.advance(TouchDriver::step);
         // A third finger comes down on the control after the second has gone; neither it nor the
         // first may press or select.
         d.down(3, at);
         d.advance(TouchDriver::step);
         d.up(3);
         d.advance(TouchDriver::step);
         d.up(1);
       }},
  };
  // (500, 500) lies outside both the button and the list.
  const Point away{500, 500};
  for (const Sequence& s : sequences) {
    SCOPED_TRACE(s.name);
    // Each sequence is run over the button at (200, 122) and over the list at (650, 122).
    for (const Point at : {Point{200, 122}, Point{650, 122}}) {
      s.run(driver, at, away);
      driver.advance(1.0);
      // No run may press, highlight or select anything.
      EXPECT_EQ(pressed, 0);
      EXPECT_FALSE(button->isHighlighted());
      EXPECT_EQ(rows->selected, 0);
      EXPECT_TRUE(list->selectedIndexPaths().empty());
    }
  }
  // The pinch on empty ground still begins, so the refusals above apply only over the controls.
  driver.pinch(away, 20, 80);
  EXPECT_TRUE(pinches.began()) << "the plan still pinches";
  // A tap still presses and selects.
  driver.tap({200, 122});
  driver.advance(1.0);
  driver.tap({650, 122});
  // A plain one-finger tap still presses the button once and selects one row.
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(rows->selected, 1);
}
