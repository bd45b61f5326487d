// Only a click or a tap presses a button: a wheel notch, which the desktop
// turns into a pinch at the cursor, and a pinch of two screen fingers press
// nothing, neither the editing screen's buttons nor a question's, on a
// tablet's screen or a phone's. Both come through the desktop input as a
// person's wheel and fingers do.
#include <SDL2/SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "EditingScreenFixture.h"
#include "Platform/ui/AlertController.h"
#include "Platform/ui/SdlInput.h"

using namespace editortest;

namespace {

class WheelButtonsTest : public EditingScreenTest {
 protected:
  WheelButtonsTest() {
    input.setWheelPinchScale([this](double zoom, ui::Point at) { return main->pinchScaleFor(zoom, at); });
  }

  // One notch away from the user (+1) or towards (-1) at a window point.
  void notch(int direction, ui::Point at) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.common.timestamp = later();
    e.wheel.y = direction;
    e.wheel.preciseY = static_cast<float>(direction);
    e.wheel.mouseX = static_cast<Sint32>(at.x);
    e.wheel.mouseY = static_cast<Sint32>(at.y);
    ASSERT_TRUE(input.handle(e));
    pause();
  }

  // Two fingers of a touch screen either side of `at`, `from` points apart,
  // moved in a few steps until they are `to` apart, then lifted.
  void pinch(ui::Point at, double from, double to) {
    const ui::Rect screen = ui::Application::shared().screenBounds();
    auto finger = [&](Uint32 type, SDL_FingerID id, double spread) {
      SDL_Event e{};
      e.type = type;
      e.common.timestamp = later();
      e.tfinger.touchId = 1;
      e.tfinger.fingerId = id;
      const double x = at.x + (id == 1 ? -spread : spread) / 2;
      e.tfinger.x = static_cast<float>((x - screen.x()) / screen.width());
      e.tfinger.y = static_cast<float>((at.y - screen.y()) / screen.height());
      input.handle(e);
    };
    finger(SDL_FINGERDOWN, 1, from);
    finger(SDL_FINGERDOWN, 2, from);
    for (int i = 1; i <= 5; ++i) {
      const double spread = from + (to - from) * i / 5;
      finger(SDL_FINGERMOTION, 1, spread);
      finger(SDL_FINGERMOTION, 2, spread);
    }
    finger(SDL_FINGERUP, 1, to);
    finger(SDL_FINGERUP, 2, to);
    pause();
  }

  // The desktop's events keep to the clock of the fixture's taps.
  Uint32 later() {
    driver.advance(ui::TouchDriver::step);
    return static_cast<Uint32>(driver.now() * 1000);
  }
  // The user pauses: the next gesture is one of its own.
  void pause() {
    driver.advance(1.0);
    input.tick(driver.now());
    loop.runUntilIdle();
  }

  static ui::Point centre(const ui::View& view) {
    return view.convertPointToView({view.bounds().midX(), view.bounds().midY()}, nullptr);
  }

  // The room's question, raised by its bar's Delete.
  std::shared_ptr<ui::AlertController> askToDeleteTheRoom() {
    touch_tap({2, 2});
    touch_view(*row(2));
    auto alert = ui::Application::shared().topAlert();
    if (alert) alert->view()->layoutIfNeeded();
    return alert;
  }

  ui::SdlInput input;
};

}  // namespace

TEST_F(WheelButtonsTest, NoWheelNotchAndNoPinchPressesAButton) {
  struct Gesture {
    const char* name;
    std::function<void(ui::Point)> run;
  };
  const Gesture gestures[] = {
      {"a notch away", [this](ui::Point at) { notch(1, at); }},
      {"a notch towards", [this](ui::Point at) { notch(-1, at); }},
      {"fingers spreading", [this](ui::Point at) { pinch(at, 20, 80); }},
      {"fingers closing", [this](ui::Point at) { pinch(at, 40, 10); }},
  };

  std::shared_ptr<ui::AlertController> question;
  struct Case {
    const char* name;
    ui::UserInterfaceIdiom idiom;
    ui::Size screen;
    // The button, once what shows it is open.
    std::function<std::shared_ptr<ui::Button>()> button;
  };
  auto answer = [&](std::size_t index) {
    return [&, index] {
      question = askToDeleteTheRoom();
      return question ? question->buttonForAction(*question->actions().at(index)) : nullptr;
    };
  };
  auto tool = [](const std::shared_ptr<ui::Button>& button) { return [button] { return button; }; };
  const ui::Size pad{1024, 768}, phone{568, 320};
  const Case cases[] = {
      {"the question's Ok", ui::UserInterfaceIdiom::Pad, pad, answer(0)},
      {"the question's Cancel", ui::UserInterfaceIdiom::Pad, pad, answer(1)},
      {"the question's Ok on a phone", ui::UserInterfaceIdiom::Phone, phone, answer(0)},
      {"the question's Cancel on a phone", ui::UserInterfaceIdiom::Phone, phone, answer(1)},
      {"the wall button", ui::UserInterfaceIdiom::Pad, pad, tool(main->wallCreationButton())},
      {"the camera button", ui::UserInterfaceIdiom::Pad, pad, tool(main->cameraModeFrontButton())},
      {"the projects button", ui::UserInterfaceIdiom::Pad, pad, tool(main->projectMenuButton())},
      {"the furniture button", ui::UserInterfaceIdiom::Pad, pad, tool(main->browserMenuButton())},
      {"the room bar's Delete",
       ui::UserInterfaceIdiom::Pad,
       pad,
       [&] {
         touch_tap({2, 2});
         return row(2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    question.reset();
    if (engine().rooms().empty()) draw_square();  // the room, again if a case before took it
    ui::Application::shared().setUserInterfaceIdiom(c.idiom);
    const std::shared_ptr<ui::Button> button = c.button();
    // The editing screen is laid out for a tablet; a phone's question is
    // the same card in the middle of a smaller screen.
    ui::Application::shared().setScreenBounds({{0, 0}, c.screen});
    ui::Application::shared().layoutIfNeeded();
    // An enabled button, and the wheel and the fingers over it.
    const auto hit = button ? ui::TouchDispatcher::hitView(centre(*button)) : nullptr;
    const bool over = hit && (hit == button || hit->isDescendantOfView(button.get()));
    EXPECT_TRUE(over && button->isEnabled());
    if (!over) continue;
    const ui::Point at = centre(*button);
    int presses = 0;
    button->addTarget(ui::ControlEventTouchUpInside, [&](ui::Control&) { ++presses; });
    const glm::vec3 eye = camera.get_position();

    for (const Gesture& gesture : gestures) {
      SCOPED_TRACE(gesture.name);
      gesture.run(at);
      EXPECT_EQ(presses, 0);
      EXPECT_EQ(engine().rooms().size(), 1u);
      EXPECT_EQ(ui::Application::shared().touchDispatcher().touchCount(), 0u);
      if (question) {
        // Nothing happens behind a question.
        EXPECT_EQ(camera.get_position(), eye);
        EXPECT_TRUE(question->isOnScreen()) << "the question stays";
        if (!question->isOnScreen()) break;
      }
    }
    if (question) question->chooseAction(*question->cancelAction());
    ui::Application::shared().setScreenBounds({{0, 0}, pad});
    ui::Application::shared().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    touch_tap({-5, -4});  // empty ground: the bar closes
  }
}
