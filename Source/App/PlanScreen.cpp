/*
 * Builds the plan's editing view, with three buttons along its bottom left and four gesture
 * recognizers, and passes what they report to the presenter given to setPresentationModel. Every
 * callback captures this. Each handler returns early while no presenter is set, so touches before
 * the presenter arrives, or after it is cleared, do nothing.
 */
#include "App/PlanScreen.h"

#include "Editor/Camera/CameraController.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Platform/foundation/Localization.h"
#include "Platform/ui/Control.h"
#include "Platform/ui/GestureRecognizer.h"
#include "Platform/ui/Label.h"
#include "Platform/ui/View.h"

namespace app {

namespace {

// Button size and the gap between buttons, in points; layout places the buttons left to right
// using these.
constexpr double k_button_width = 120;
constexpr double k_button_height = 44;
constexpr double k_margin = 12;

// The title colors follow the control state: white when normal, light blue when selected, as the
// wall button is while walls are drawn, and faint grey when disabled.
std::shared_ptr<ui::Button> makeButton(const char* key) {
  auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, k_button_width, k_button_height));
  button->setBackgroundColor({0.12f, 0.14f, 0.17f, 0.85f});
  button->layer().cornerRadius = 10;
  button->setTitle(platform::localizedString(key), ui::ControlStateNormal);
  button->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
  button->setTitleColor({0.45f, 0.8f, 1, 1}, ui::ControlStateSelected);
  button->setTitleColor(ui::Color::grey(1, 0.35f), ui::ControlStateDisabled);
  button->titleLabel()->setFont(ui::Font::boldSystemFont(15));
  return button;
}

}  // namespace

PlanScreen::PlanScreen(ui::Rect frame) {
  m_view = std::make_shared<ui::View>(frame);
  m_view->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  m_wall_button = makeButton("DrawWalls");
  m_undo_button = makeButton("Undo");
  m_redo_button = makeButton("Redo");
  for (const auto& b : {m_wall_button, m_undo_button, m_redo_button}) {
    // With a flexible top margin the buttons stay at the bottom as the view's height changes;
    // layout runs only once, here, with the first frame.
    b->setAutoresizingMask(ui::FlexibleTopMargin);
    m_view->addSubview(b);
  }
  layout();

  m_pan = std::make_shared<ui::PanGestureRecognizer>();
  // Only one-touch drags are pans here.
  m_pan->setMinimumNumberOfTouches(1);
  m_pan->setMaximumNumberOfTouches(1);
  m_pan->addTarget([this](ui::GestureRecognizer& g) { pan(g); });
  m_tap = std::make_shared<ui::TapGestureRecognizer>();
  m_tap->addTarget([this](ui::GestureRecognizer& g) { tap(g, PresentationModel::k_tap_one_finger); });
  m_two_finger_tap = std::make_shared<ui::TapGestureRecognizer>();
  m_two_finger_tap->setNumberOfTouchesRequired(2);
  m_two_finger_tap->addTarget([this](ui::GestureRecognizer& g) { tap(g, PresentationModel::k_tap_two_fingers); });
  m_pinch = std::make_shared<ui::PinchGestureRecognizer>();
  m_pinch->addTarget([this](ui::GestureRecognizer& g) { pinch(g); });
  for (const std::shared_ptr<ui::GestureRecognizer>& g :
       std::initializer_list<std::shared_ptr<ui::GestureRecognizer>>{m_tap, m_two_finger_tap, m_pan, m_pinch})
    m_view->addGestureRecognizer(g);
}

PlanScreen::~PlanScreen() = default;

// The x positions step by width plus margin: 12, 144, 276. For a height of 768 every button's y is
// 768 - 44 - 12 = 712.
void PlanScreen::layout() {
  const ui::Rect b = m_view->bounds();
  double x = k_margin;
  for (const auto& button : {m_wall_button, m_undo_button, m_redo_button}) {
    button->setFrame({x, b.height() - k_button_height - k_margin, k_button_width, k_button_height});
    x += k_button_width + k_margin;
  }
}

void PlanScreen::setPresentationModel(PresentationModel* presenter) {
  m_presenter = presenter;
  // Old targets are cleared first, so a repeated call never leaves buttons pointing at an earlier
  // presenter, and a null presenter leaves them dead.
  for (const auto& b : {m_wall_button, m_undo_button, m_redo_button}) b->removeAllTargets();
  if (!presenter) return;
  m_wall_button->addTarget(ui::ControlEventTouchUpInside,
                           [this](ui::Control& c) { m_presenter->toggle_wall_drawing(c); });
  // Any interaction in progress is reset before undo, and likewise before redo.
  m_undo_button->addTarget(ui::ControlEventTouchUpInside, [this](ui::Control& c) {
    m_presenter->reset_interaction();
    m_presenter->undo(c);
  });
  m_redo_button->addTarget(ui::ControlEventTouchUpInside, [this](ui::Control& c) {
    m_presenter->reset_interaction();
    m_presenter->redo(c);
  });
  presenter->set_undo_redo_buttons(m_undo_button, m_redo_button);
}

void PlanScreen::update(int flag) {
  // Only flag 0 has an effect, turning the wall button's selected look off; every other flag is
  // ignored.
  if (flag == 0) m_wall_button->setSelected(false);
}

void PlanScreen::pan(ui::GestureRecognizer& recognizer) {
  if (!m_presenter) return;
  int state = -1;
  // Gesture states other than these four leave state at -1, so the presenter is skipped and the
  // camera gets the gesture.
  switch (recognizer.state()) {
    case ui::GestureState::Began: state = PresentationModel::k_pan_began; break;
    case ui::GestureState::Changed: state = PresentationModel::k_pan_changed; break;
    case ui::GestureState::Ended: state = PresentationModel::k_pan_ended; break;
    case ui::GestureState::Cancelled: state = PresentationModel::k_pan_cancelled; break;
    default: break;
  }
  // Only m_pan has pan as its target, so the recognizer passed in is always that pan recognizer.
  const auto& pan = static_cast<const ui::PanGestureRecognizer&>(recognizer);
  // When the presenter takes the pan, the camera does not move; otherwise the camera controller,
  // if there is one, gets the pan.
  if (state >= 0 && m_presenter->handle_pan(state, PresentationModel::pan_point(pan, m_view.get()))) return;
  if (const auto& camera = m_presenter->camera_controller()) camera->panDetected(recognizer);
}

void PlanScreen::tap(ui::GestureRecognizer& recognizer, int kind) {
  if (!m_presenter) return;
  const ui::Point p = recognizer.locationInView(m_view.get());
  // A one-finger tap cancels any pan under way at the tap point before the tap itself is handled;
  // a two-finger tap cancels nothing.
  if (kind == PresentationModel::k_tap_one_finger) m_presenter->handle_pan(PresentationModel::k_pan_cancelled, p);
  m_presenter->handle_tap(p, kind);
}

void PlanScreen::pinch(ui::GestureRecognizer& recognizer) {
  if (!m_presenter) return;
  // The scale is read from m_pinch, which is the recognizer passed in, and is narrowed to float.
  m_presenter->handle_pinch(recognizer.state(), recognizer.locationInView(m_view.get()),
                            float(m_pinch->scale()));
}

}  // namespace app
