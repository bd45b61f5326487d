// SDL events as touches, typed text and window sizes.
#include <SDL2/SDL.h>

#include <memory>

#include "Platform/ui/SdlInput.h"
#include "Platform/ui/TableView.h"
#include "Platform/ui/TextField.h"
#include "Platform/ui/ViewController.h"
#include "UiFixture.h"

using namespace ui;

namespace {

class InputTest : public UiTest {
 protected:
  // SDL keeps motion and button positions in different members of the event union, so the event
  // type decides which one is filled.
  SDL_Event mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    // Every event is stamped from tick, 16 ms after the one before.
    e.common.timestamp = tick();
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.x = x;
      e.button.y = y;
      e.button.button = button;
    }
    return e;
  }
  SDL_Event key(Uint32 type, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = type;
    e.common.timestamp = tick();
    e.key.keysym.sym = sym;
    return e;
  }
  SDL_Event wheel(float notches, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.common.timestamp = tick();
    // wheel.y takes the whole notches only, so 0.4 becomes 0, while preciseY keeps the fraction.
    e.wheel.y = static_cast<Sint32>(notches);
    e.wheel.preciseY = notches;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    return e;
  }
  // A press, a drag in a few steps and a release.
  void drag(Uint8 button, int x0, int y0, int x1, int y1) {
    input.handle(mouse(SDL_MOUSEBUTTONDOWN, x0, y0, button));
    // Integer steps: from 512 to 819 the fifth lands on 512 + 307 * 5 / 5 = 819 exactly.
    for (int i = 1; i <= 5; ++i) input.handle(mouse(SDL_MOUSEMOTION, x0 + (x1 - x0) * i / 5, y0 + (y1 - y0) * i / 5));
    input.handle(mouse(SDL_MOUSEBUTTONUP, x1, y1, button));
  }
  void click(Uint8 button, int x, int y) {
    input.handle(mouse(SDL_MOUSEBUTTONDOWN, x, y, button));
    input.handle(mouse(SDL_MOUSEBUTTONUP, x, y, button));
    m_ms += 1000;  // the next click is no repeat
  }
  // Each call moves the test's SDL clock on by 16 ms and returns the new value, so the first event
  // is stamped 5016.
  Uint32 tick() { return m_ms += 16; }

  SdlInput input;
  // Milliseconds of the test's SDL clock, starting at 5000.
  Uint32 m_ms = 5000;
};

// The editing screen's recognisers.
struct Screen {
  std::shared_ptr<PanGestureRecognizer> one = std::make_shared<PanGestureRecognizer>();
  std::shared_ptr<PanGestureRecognizer> two = std::make_shared<PanGestureRecognizer>();
  std::shared_ptr<TapGestureRecognizer> tap = std::make_shared<TapGestureRecognizer>();
  std::shared_ptr<TapGestureRecognizer> two_tap = std::make_shared<TapGestureRecognizer>();
  std::shared_ptr<PinchGestureRecognizer> pinch = std::make_shared<PinchGestureRecognizer>();
  GestureLog ones, twos, taps, two_taps, pinches;
  std::vector<double> scales;

  // one takes single-finger drags, two exactly two fingers and two_tap two-finger taps; tap and
  // pinch keep their defaults.
  explicit Screen(View& view) {
    one->setMaximumNumberOfTouches(1);
    two->setMinimumNumberOfTouches(2);
    two->setMaximumNumberOfTouches(2);
    two_tap->setNumberOfTouchesRequired(2);
    ones.attach(*one);
    twos.attach(*two);
    taps.attach(*tap);
    two_taps.attach(*two_tap);
    pinches.attach(*pinch);
    // Records the scale at every pinch callback, Began and Ended included.
    pinch->addTarget([this](GestureRecognizer&) { scales.push_back(pinch->scale()); });
    // static_pointer_cast gives the initializer list a single element type.
    for (std::shared_ptr<GestureRecognizer> r : {std::static_pointer_cast<GestureRecognizer>(one),
                                                 std::static_pointer_cast<GestureRecognizer>(two),
                                                 std::static_pointer_cast<GestureRecognizer>(tap),
                                                 std::static_pointer_cast<GestureRecognizer>(two_tap),
                                                 std::static_pointer_cast<GestureRecognizer>(pinch)})
      view.addGestureRecognizer(r);
  }
};

// Rows and tiles that note every selection.
struct Items : TableViewDataSource, TableViewDelegate, CollectionViewDataSource, CollectionViewDelegate {
  // count gives both the number of rows and the number of tiles.
  int count = 0;
  std::vector<IndexPath> selected;
  explicit Items(int n) : count(n) {}
  int tableView_numberOfRowsInSection(TableView&, int) override { return count; }
  std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView&, IndexPath) override {
    return std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
  }
  // Rows and tiles alike push their index path onto selected.
  void tableView_didSelectRowAtIndexPath(TableView&, IndexPath p) override { selected.push_back(p); }
  int collectionView_numberOfItemsInSection(CollectionView&, int) override { return count; }
  std::shared_ptr<CollectionViewCell> collectionView_cellForItemAtIndexPath(CollectionView& c, IndexPath p) override {
    // Tiles come from the reuse queue under "tile", which the strip registers before loading.
    return c.dequeueReusableCellWithReuseIdentifier("tile", p);
  }
  void collectionView_didSelectItemAtIndexPath(CollectionView&, IndexPath p) override { selected.push_back(p); }
};

}  // namespace

TEST_F(InputTest, MouseButtonsBecomeOneOrTwoFingers) {
  auto plan = addView({0, 0, 1024, 768});
  Screen s(*plan);

  // The left button drags as one finger: 819 - 512 = 307 of translation along x.
  drag(SDL_BUTTON_LEFT, 512, 384, 819, 384);
  EXPECT_TRUE(s.ones.began());
  EXPECT_DOUBLE_EQ(s.ones.translations.back().x, 307);
  EXPECT_FALSE(s.twos.began());

  s.ones = {};
  // The right button drags as two fingers, so two begins, with 500 - 300 = 200 along y.
  drag(SDL_BUTTON_RIGHT, 500, 300, 500, 500);
  EXPECT_TRUE(s.twos.began());
  EXPECT_DOUBLE_EQ(s.twos.translations.back().y, 200);
  EXPECT_FALSE(s.ones.began());

  s.twos = {};
  // Holding left Ctrl turns a left drag into two fingers as well.
  input.handle(key(SDL_KEYDOWN, SDLK_LCTRL));
  drag(SDL_BUTTON_LEFT, 500, 300, 700, 300);
  input.handle(key(SDL_KEYUP, SDLK_LCTRL));
  EXPECT_TRUE(s.twos.began());
  EXPECT_FALSE(s.ones.began());
  EXPECT_FALSE(s.pinches.began());  // the fingers keep their distance

  // A middle click and a Shift+left click each give one two-finger tap.
  click(SDL_BUTTON_MIDDLE, 200, 200);
  input.handle(key(SDL_KEYDOWN, SDLK_RSHIFT));
  click(SDL_BUTTON_LEFT, 200, 200);
  input.handle(key(SDL_KEYUP, SDLK_RSHIFT));
  EXPECT_EQ(s.two_taps.states.size(), 2u);
  EXPECT_TRUE(s.taps.states.empty());
  click(SDL_BUTTON_LEFT, 200, 200);
  // Once Shift is released, a left click is a one-finger tap again.
  EXPECT_EQ(s.taps.states.size(), 1u);
}

TEST_F(InputTest, EachWheelNotchIsAPinchOfItsOwnAtTheCursor) {
  auto plan = addView({0, 0, 1024, 768});
  Screen s(*plan);
  std::vector<std::pair<double, Point>> asked;
  // The callback gets the zoom and the cursor once per notch, and what it returns becomes the
  // pinch's scale.
  input.setWheelPinchScale([&](double zoom, Point at) {
    asked.emplace_back(zoom, at);
    return zoom > 1 ? 1.5 : 0.6;
  });
  const std::vector<GestureState> pinch{GestureState::Began, GestureState::Ended};
  input.handle(wheel(2, 300, 200));
  // Two notches give two separate Began/Ended pinches, each scaled 1.5 by the callback and
  // recorded at both states.
  EXPECT_EQ(s.pinches.states, (std::vector<GestureState>{pinch[0], pinch[1], pinch[0], pinch[1]}));
  EXPECT_EQ(s.scales, (std::vector<double>{1.5, 1.5, 1.5, 1.5}));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_DOUBLE_EQ(asked[0].first, SdlInput::wheelStep);
  EXPECT_DOUBLE_EQ(asked[0].second.x, 300);
  EXPECT_DOUBLE_EQ(asked[0].second.y, 200);
  EXPECT_DOUBLE_EQ(s.pinches.locations.back().x, 300);
  EXPECT_DOUBLE_EQ(s.pinches.locations.back().y, 200);
  EXPECT_EQ(Application::shared().touchDispatcher().touchCount(), 0u) << "no finger stays down";

  // Towards the user: the fingers come together.
  s.pinches = {};
  s.scales.clear();
  input.handle(wheel(-1, 600, 400));
  EXPECT_EQ(s.pinches.states, pinch);
  EXPECT_EQ(s.scales.back(), 0.6);
  // A notch back asks for the inverse zoom, 1 / wheelStep, and the callback's 0.6 becomes the
  // scale.
  EXPECT_DOUBLE_EQ(asked.back().first, 1 / SdlInput::wheelStep);
  EXPECT_FALSE(s.twos.began());
  EXPECT_TRUE(s.two_taps.states.empty());
}

TEST_F(InputTest, WheelPartsAddUpToNotchesAndFingersThatHardlyMoveAreNoTap) {
  auto plan = addView({0, 0, 1024, 768});
  Screen s(*plan);
  // Without a camera's rule the scale is the zoom itself.
  input.handle(wheel(0.4f, 500, 300));
  // 0.4 + 0.4 = 0.8 is under a notch, so no pinch yet.
  input.handle(wheel(0.4f, 500, 300));
  EXPECT_TRUE(s.pinches.states.empty());
  // The third part brings 1.2: one whole notch fires one pinch and 0.2 is left over.
  input.handle(wheel(0.4f, 500, 300));
  ASSERT_EQ(s.pinches.states.size(), 2u);
  EXPECT_NEAR(s.scales.back(), SdlInput::wheelStep, 1e-9);
  // What is left of a notch goes with a pause.
  input.tick((m_ms + 1000) / 1000.0);
  m_ms += 1000;
  // After the pause the 0.2 left over is gone, so 0.8 alone is under a notch and no pinch follows.
  input.handle(wheel(0.8f, 500, 300));
  EXPECT_EQ(s.pinches.states.size(), 2u);

  // A rule that hardly moves the fingers: no pinch, and no two-finger tap.
  input.setWheelPinchScale([](double, Point) { return 1.01; });
  // Three notches back with a scale of 1.01 add no pinch, no two-finger tap and leave no touch
  // down.
  input.handle(wheel(-3, 500, 300));
  EXPECT_EQ(s.pinches.states.size(), 2u);
  EXPECT_TRUE(s.two_taps.states.empty());
  EXPECT_EQ(Application::shared().touchDispatcher().touchCount(), 0u);
}

TEST_F(InputTest, TheWheelOverAListScrollsItAndTapsNothing) {
  auto plan = addView({0, 0, 1024, 768});
  Screen s(*plan);
  auto table = [&](Rect frame, const std::shared_ptr<Items>& items) {
    auto t = std::make_shared<TableView>(frame);
    t->setDataSource(items);
    t->setTableDelegate(items);
    window->addSubview(t);
    t->reloadData();
    return t;
  };
  auto rows = std::make_shared<Items>(20), few = std::make_shared<Items>(3), tiles = std::make_shared<Items>(40);
  auto long_list = table({100, 100, 300, 440}, rows);  // rows of 44: 440 to scroll
  auto short_list = table({500, 100, 300, 440}, few);
  CollectionViewFlowLayout layout;
  layout.scrollDirection = ScrollDirection::Horizontal;
  layout.itemSize = {100, 120};
  auto strip = std::make_shared<CollectionView>(Rect(0, 600, 1024, 130), layout);
  strip->registerCell("tile", [] { return std::make_shared<CollectionViewCell>(); });
  strip->setDataSource(tiles);
  strip->setCollectionDelegate(tiles);
  window->addSubview(strip);
  strip->reloadData();

  const double step = SdlInput::wheelScrollStep;
  struct Case {
    const char* what;
    ScrollView* list;
    Point at;
    float notches;
    Point offset;
  };
  // Cases run in order on the same lists, so each offset builds on the one before: -1 gives step,
  // -0.5 adds half a step for 1.5 step, -100 stops at 440, and +2 comes back to 440 - 2 step; the
  // strip scrolls along x since its layout is horizontal.
  const Case cases[] = {
      {"towards the user: later rows", long_list.get(), {250, 200}, -1, {0, step}},
      {"part of a notch: part of the step", long_list.get(), {250, 200}, -0.5f, {0, 1.5 * step}},
      {"no further than the last row", long_list.get(), {250, 500}, -100, {0, 440}},
      {"away from the user: earlier rows", long_list.get(), {250, 300}, 2, {0, 440 - 2 * step}},
      {"rows that all fit stay", short_list.get(), {650, 150}, -1, {0, 0}},
      {"a strip takes the wheel sideways", strip.get(), {300, 660}, -1, {step, 0}},
  };
  for (const auto& c : cases) {
    // handle reports each wheel over a list as handled, and no touch is left down.
    EXPECT_TRUE(input.handle(wheel(c.notches, int(c.at.x), int(c.at.y)))) << c.what;
    EXPECT_DOUBLE_EQ(c.list->contentOffset().x, c.offset.x) << c.what;
    EXPECT_DOUBLE_EQ(c.list->contentOffset().y, c.offset.y) << c.what;
    EXPECT_EQ(Application::shared().touchDispatcher().touchCount(), 0u) << c.what;
    // Cases are spaced a second apart on the test's clock.
    m_ms += 1000;
  }
  // Scrolling by wheel selects no row or tile.
  EXPECT_TRUE(rows->selected.empty());
  EXPECT_TRUE(few->selected.empty());
  EXPECT_TRUE(tiles->selected.empty());
  EXPECT_TRUE(long_list->selectedIndexPaths().empty());
  EXPECT_TRUE(s.pinches.states.empty()) << "the view behind the lists is not zoomed";

  // Beside the lists the wheel still zooms.
  input.handle(wheel(1, 900, 50));
  EXPECT_TRUE(s.pinches.began());
}

TEST_F(InputTest, ScreenFingersAreTouchesAndMouseCopiesOfThemAreIgnored) {
  auto plan = addView({0, 0, 1024, 768});
  Screen s(*plan);
  auto finger = [&](Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.common.timestamp = tick();
    // Finger coordinates are fractions of the window, so 0.5 is its middle.
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
  };
  EXPECT_TRUE(input.handle(finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f)));
  // SDL_TOUCH_MOUSEID marks a mouse event SDL made from a touch; handle returns false for it.
  auto copy = mouse(SDL_MOUSEBUTTONDOWN, 512, 384);
  copy.button.which = SDL_TOUCH_MOUSEID;
  EXPECT_FALSE(input.handle(copy));
  for (int i = 1; i <= 5; ++i) input.handle(finger(SDL_FINGERMOTION, 77, 0.5f, 0.5f + 0.05f * i));
  input.handle(finger(SDL_FINGERUP, 77, 0.5f, 0.75f));
  EXPECT_TRUE(s.ones.began());
  // From y 0.5 to 0.75 is a quarter of the 768-point height: 192 points.
  EXPECT_DOUBLE_EQ(s.ones.translations.back().y, 768 * 0.25);
  EXPECT_FALSE(input.handle(finger(SDL_FINGERMOTION, 77, 0.1f, 0.1f)));  // already lifted
}

TEST_F(InputTest, TypingGoesToTheFirstResponder) {
  auto field = std::make_shared<TextField>(Rect(0, 0, 300, 30));
  window->addSubview(field);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // snprintf stays within SDL's fixed text buffer.
  std::snprintf(text.text.text, sizeof text.text.text, "%s", "Salon");
  EXPECT_FALSE(input.handle(text));  // nobody is editing
  field->becomeFirstResponder();
  int returns = 0;
  field->addTarget(ControlEventEditingDidEndOnExit, [&](Control&) { ++returns; });
  EXPECT_TRUE(input.handle(text));
  // Backspace drops the last character of the typed text.
  EXPECT_TRUE(input.handle(key(SDL_KEYDOWN, SDLK_BACKSPACE)));
  EXPECT_EQ(field->text(), "Salo");
  EXPECT_TRUE(input.handle(key(SDL_KEYDOWN, SDLK_RETURN)));
  EXPECT_EQ(returns, 1);
  // Return fires EditingDidEndOnExit once and ends the field's first-responder status.
  EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(InputTest, WindowResizeChangesTheRootFrame) {
  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = 1280;
  e.window.data2 = 720;
  // A size change sets both the screen bounds and the root view's frame to 1280 by 720.
  EXPECT_TRUE(input.handle(e));
  EXPECT_EQ(Application::shared().screenBounds(), Rect(0, 0, 1280, 720));
  EXPECT_EQ(root->view()->frame(), Rect(0, 0, 1280, 720));
  // A zero width is refused: handle returns false and the frame stays as it was.
  e.window.data1 = 0;
  EXPECT_FALSE(input.handle(e));
  EXPECT_EQ(root->view()->frame(), Rect(0, 0, 1280, 720));
}

TEST_F(InputTest, LosingFocusCancelsTheDrag) {
  auto plan = addView({0, 0, 1024, 768});
  Screen s(*plan);
  input.handle(mouse(SDL_MOUSEBUTTONDOWN, 100, 100));
  input.handle(mouse(SDL_MOUSEMOTION, 200, 100));
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  // Losing focus with the button still down cancels the pan and lifts the touch.
  input.handle(e);
  EXPECT_EQ(s.ones.states.back(), GestureState::Cancelled);
  EXPECT_EQ(Application::shared().touchDispatcher().touchCount(), 0u);
}

TEST_F(InputTest, AWheelNotchOverAButtonWhileTypingPressesNothingAndLeavesTheTyping) {
  auto field = std::make_shared<TextField>(Rect(100, 100, 300, 30));
  window->addSubview(field);
  auto button = std::make_shared<Button>(Rect(100, 300, 270, 44));
  window->addSubview(button);
  int presses = 0;
  button->addTarget(ControlEventTouchUpInside, [&](Control&) { ++presses; });
  field->becomeFirstResponder();
  // One notch forward and one back over the button, a second apart.
  for (float notches : {1.0f, -1.0f}) {
    input.handle(wheel(notches, 235, 322));
    m_ms += 1000;
  }
  // The wheel's pinches press no button and leave the field editing.
  EXPECT_EQ(presses, 0);
  EXPECT_TRUE(field->isFirstResponder());
  // A click ends the typing and presses the button.
  click(SDL_BUTTON_LEFT, 235, 322);
  EXPECT_EQ(presses, 1);
  EXPECT_FALSE(field->isFirstResponder());
}
