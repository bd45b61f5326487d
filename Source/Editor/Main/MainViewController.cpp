/*
 * Builds the editing screen's buttons in `loadView` and its gesture recognizers in `viewDidLoad`,
 * then forwards every action, key and gesture to the presenter. The presenter is a raw, unowned
 * pointer that may be null; every handler checks it and does nothing without it. Menu buttons go
 * to the root screen, which is held weakly and may be gone. The undo and redo buttons reach the
 * presenter through `handUndoRedoButtons`. It runs from both `setPresentation_model` and
 * `viewDidLoad`, so the buttons are handed over whichever of the two comes last. Buttons target
 * `self()`, so the controller must already be owned by a shared pointer when the view loads.
 */
#include "Editor/Main/MainViewController.h"

#include "Editor/Camera/CameraController.h"
#include "Editor/Main/MainMenus.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Platform/foundation/Localization.h"
#include "Platform/ui/TextField.h"
#include "Platform/ui/Window.h"

namespace {

// Autoresizing masks that pin a view to one corner: the margins on the opposite sides stretch when
// the root view resizes. For example, `k_left_top` makes the right and bottom margins flexible.
constexpr unsigned k_left_top = ui::FlexibleRightMargin | ui::FlexibleBottomMargin;
constexpr unsigned k_left_bottom = ui::FlexibleRightMargin | ui::FlexibleTopMargin;
constexpr unsigned k_right_top = ui::FlexibleLeftMargin | ui::FlexibleBottomMargin;
constexpr unsigned k_right_bottom = ui::FlexibleLeftMargin | ui::FlexibleTopMargin;

// Maps a pan state onto the presenter's constants. Any other state gives -1, and the caller then
// sends the gesture straight to the camera.
int pan_state(ui::GestureState state) {
  switch (state) {
    case ui::GestureState::Began:
      return PresentationModel::k_pan_began;
    case ui::GestureState::Changed:
      return PresentationModel::k_pan_changed;
    case ui::GestureState::Ended:
      return PresentationModel::k_pan_ended;
    case ui::GestureState::Cancelled:
      return PresentationModel::k_pan_cancelled;
    default:
      return -1;
  }
}

}  // namespace

MainViewController::MainViewController() = default;
MainViewController::~MainViewController() = default;

std::shared_ptr<MainViewController> MainViewController::self() {
  return std::static_pointer_cast<MainViewController>(shared_from_this());
}

std::shared_ptr<ui::View> MainViewController::view() const {
  // The base `view()` is non-const (it may load the view), hence the cast.
  return const_cast<MainViewController*>(this)->ui::ViewController::view();
}

void MainViewController::setPresentation_model(PresentationModel* presentation_model) {
  m_presentation_model = presentation_model;
  // Before the view loads the buttons don't exist yet; `viewDidLoad` hands them over instead.
  if (isViewLoaded()) handUndoRedoButtons();
}

void MainViewController::handUndoRedoButtons() {
  // Does nothing until the presenter and both buttons exist.
  if (m_presentation_model && m_undo_button && m_redo_button)
    m_presentation_model->set_undo_redo_buttons(m_undo_button, m_redo_button);
}

// ---- layout ----

std::shared_ptr<ui::Button> MainViewController::addButton(
    ui::View& parent, ui::Rect frame, const char* image, const char* selected_image,
    unsigned autoresizing, void (MainViewController::*action)(ui::Control&)) {
  auto button = std::make_shared<ui::Button>(frame);
  button->setImage(ui::Image::named(image), ui::ControlStateNormal);
  if (selected_image) {
    // A selected toggle is also shown highlighted.
    button->setImage(ui::Image::named(selected_image), ui::ControlStateSelected);
    button->setImage(ui::Image::named(selected_image),
                     ui::ControlStateSelected | ui::ControlStateHighlighted);
  }
  button->setAutoresizingMask(autoresizing);
  // `self()` needs shared ownership of the controller, which is why buttons are only made once the
  // view loads.
  button->addTarget(self(), action, ui::ControlEventTouchUpInside);
  parent.addSubview(button);
  return button;
}

std::shared_ptr<ui::Button> MainViewController::addDeveloperButton(
    ui::View& parent, ui::Rect frame, const char* title,
    void (MainViewController::*action)(ui::Control&)) {
  auto button = std::make_shared<ui::Button>(frame);
  button->setTitle(title, ui::ControlStateNormal);
  button->setBackgroundColor(ui::Color::grey(0.2f, 0.8f));
  button->setAutoresizingMask(k_right_top);
  button->addTarget(self(), action, ui::ControlEventTouchUpInside);
  parent.addSubview(button);
  return button;
}

void MainViewController::loadView() {
  const ui::Rect screen = ui::Application::shared().screenBounds();
  // The root view takes the screen size; with a 1024 by 768 screen, the undo button sits at (12,
  // 692) and the redo button at (88, 692).
  auto root = std::make_shared<ui::View>(ui::Rect(0, 0, screen.width(), screen.height()));
  root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  root->setMultipleTouchEnabled(true);
  setView(root);
  const double w = screen.width(), h = screen.height();
  const double side = k_button_side, m = k_margin;

  // Left: wall drawing (plan view) or paint (3D views) in one place, the
  // camera-mode buttons below; undo and redo at the bottom.
  m_wall_creation_button = addButton(*root, {m, m, side, side}, "GUI_BTN_wall", "GUI_BTN_wall_SEL",
                                     k_left_top, &MainViewController::draw_wall);
  // The paint button shares the wall button's frame and starts invisible. The presenter's
  // `change_camera_mode` and `reset_ui` receive both buttons.
  m_paint_button = addButton(*root, {m, m, side, side}, "GUI_BTN_paint", nullptr, k_left_top,
                             &MainViewController::open_texture_browser_menu);
  m_paint_button->setAlpha(0);
  // Placed one button and one margin lower: y = 2 * 12 + 64 = 88.
  m_flip_view_container = std::make_shared<ui::View>(ui::Rect(m, 2 * m + side, side, side));
  m_flip_view_container->setAutoresizingMask(k_left_top);
  root->addSubview(m_flip_view_container);
  m_camera_mode_back_button = addButton(*m_flip_view_container, {0, 0, side, side}, "GUI_BTN_2D",
                                        nullptr, ui::AutoresizingNone,
                                        &MainViewController::change_camera_mode);
  // The two camera-mode buttons overlap inside the flip container; only the front one starts
  // visible.
  m_camera_mode_back_button->setAlpha(0);
  m_camera_mode_front_button = addButton(*m_flip_view_container, {0, 0, side, side}, "GUI_BTN_3D",
                                         nullptr, ui::AutoresizingNone,
                                         &MainViewController::change_camera_mode);
  m_undo_button = addButton(*root, {m, h - m - side, side, side}, "GUI_BTN_undo", nullptr,
                            k_left_bottom, &MainViewController::undo);
  m_redo_button = addButton(*root, {2 * m + side, h - m - side, side, side}, "GUI_BTN_redo", nullptr,
                            k_left_bottom, &MainViewController::redo);

  // Right: the projects and the furniture catalogue.
  m_project_menu_button = addButton(*root, {w - m - side, m, side, side}, "GUI_BTN_projects",
                                    nullptr, k_right_top, &MainViewController::open_project_menu);
  m_browser_menu_button = addButton(*root, {w - m - side, 2 * m + side, side, side},
                                    "GUI_BTN_furniture", nullptr, k_right_top,
                                    &MainViewController::open_browser_menu);

  // The touch pad's place in the 3D views; touches on it still reach the
  // plan. On the phone, whose right half the open options cover, it is
  // smaller and stands beside the undo and redo buttons.
  if (ui::Application::shared().userInterfaceIdiom() == ui::UserInterfaceIdiom::Phone) {
    const double pad = k_phone_touch_pad_side;
    // At x = 3 * 12 + 2 * 64 = 164 the pad starts one margin after the redo button, which ends at
    // 152.
    m_touch_pad_view = std::make_shared<ui::View>(ui::Rect(3 * m + 2 * side, h - m - pad, pad, pad));
    m_touch_pad_view->setAutoresizingMask(k_left_bottom);
  } else {
    const double pad = k_touch_pad_side;
    m_touch_pad_view = std::make_shared<ui::View>(ui::Rect(w - m - pad, h - m - pad, pad, pad));
    m_touch_pad_view->setAutoresizingMask(k_right_bottom);
  }
  // Without interaction the pad view takes no touches itself, so they fall through to the root
  // view's recognizers.
  m_touch_pad_view->setUserInteractionEnabled(false);
  root->addSubview(m_touch_pad_view);

  // The developer column ends one margin before the right-hand buttons; with a width of 1024 it
  // starts at x = 1024 - 24 - 64 - 128 = 808. Its rows are 44 points apart.
  const double dev_width = 128, dev_height = 36, dev_x = w - 2 * m - side - dev_width;
  m_create_database_button =
      addDeveloperButton(*root, {dev_x, m, dev_width, dev_height},
                         platform::localizedString("DeveloperDatabase").c_str(),
                         &MainViewController::build_database_info);
  m_clear_scene_button = addDeveloperButton(*root, {dev_x, m + 44, dev_width, dev_height},
                                            platform::localizedString("DeveloperClear").c_str(),
                                            &MainViewController::clear_test_scene);
  m_list_furnishing_button =
      addDeveloperButton(*root, {dev_x, m + 88, dev_width, dev_height},
                         platform::localizedString("DeveloperFurnishings").c_str(),
                         &MainViewController::list_furnishings);
  m_list_wall_button = addDeveloperButton(*root, {dev_x, m + 132, dev_width, dev_height},
                                          platform::localizedString("DeveloperWalls").c_str(),
                                          &MainViewController::list_walls);
}

void MainViewController::viewDidLoad() {
  ui::View& root = *view();
  auto me = self();
  // An aliasing pointer into the shared controller, held weakly by each recognizer.
  std::weak_ptr<ui::GestureRecognizerDelegate> delegate =
      std::shared_ptr<ui::GestureRecognizerDelegate>(me, me.get());

  m_single_tap = std::make_shared<ui::TapGestureRecognizer>();
  m_single_tap->setNumberOfTouchesRequired(1);
  m_single_tap->addTarget(me, &MainViewController::handle_single_touch_single_tap_gesture);
  m_single_tap->setDelegate(delegate);
  root.addGestureRecognizer(m_single_tap);

  m_double_touch_tap = std::make_shared<ui::TapGestureRecognizer>();
  m_double_touch_tap->setNumberOfTouchesRequired(2);
  m_double_touch_tap->addTarget(me, &MainViewController::handle_double_touch_single_tap_gesture);
  m_double_touch_tap->setDelegate(delegate);
  root.addGestureRecognizer(m_double_touch_tap);

  m_pan = std::make_shared<ui::PanGestureRecognizer>();
  m_pan->setMinimumNumberOfTouches(1);
  m_pan->setMaximumNumberOfTouches(1);
  m_pan->addTarget(me, &MainViewController::handle_single_touch_single_pan_gesture);
  m_pan->setDelegate(delegate);
  root.addGestureRecognizer(m_pan);

  handUndoRedoButtons();

  m_pinch = std::make_shared<ui::PinchGestureRecognizer>();
  // Touches keep reaching the view during a pinch.
  m_pinch->setCancelsTouchesInView(false);
  m_pinch->addTarget(me, &MainViewController::handle_pinch);
  m_pinch->setDelegate(delegate);
  root.addGestureRecognizer(m_pinch);

  // The developer buttons are built but start hidden; nothing here shows them.
  for (const auto* button : {&m_create_database_button, &m_clear_scene_button,
                             &m_list_furnishing_button, &m_list_wall_button})
    (*button)->setHidden(true);
}

void MainViewController::cacheKeyboard() {
  const auto& windows = ui::Application::shared().windows();
  if (windows.empty()) return;
  // The field goes into the last window; with no windows, nothing happens.
  auto field = std::make_shared<ui::TextField>();
  windows.back()->addSubview(field);
  field->becomeFirstResponder();
  field->resignFirstResponder();
  field->removeFromSuperview();
}

// ---- actions ----

void MainViewController::draw_wall(ui::Control& sender) {
  if (m_presentation_model) m_presentation_model->toggle_wall_drawing(sender);
}

void MainViewController::undo(ui::Control& sender) {
  if (!m_presentation_model) return;
  // The presenter's interaction is reset before every undo or redo.
  m_presentation_model->reset_interaction();
  m_presentation_model->undo(sender);
}

void MainViewController::redo(ui::Control& sender) {
  if (!m_presentation_model) return;
  m_presentation_model->reset_interaction();
  m_presentation_model->redo(sender);
}

void MainViewController::change_camera_mode(ui::Control& sender) {
  if (!m_presentation_model) return;
  // The other button is whichever one was not tapped: a tap on the back button passes the front
  // one as `other`, and a tap on the front one passes the back one.
  ui::View& other = &sender == m_camera_mode_back_button.get() ? *m_camera_mode_front_button
                                                               : *m_camera_mode_back_button;
  m_presentation_model->change_camera_mode(sender, *m_wall_creation_button, *m_paint_button,
                                           *m_flip_view_container, other,
                                           *m_camera_mode_front_button);
}

void MainViewController::open_project_menu(ui::Control& sender) {
  if (auto menus = mainView()) menus->openProjectMenuiPhone(sender);
}

void MainViewController::open_browser_menu(ui::Control& sender) {
  if (auto menus = mainView()) menus->openBrowserMenu(sender);
}

void MainViewController::open_texture_browser_menu(ui::Control& sender) {
  if (auto menus = mainView()) menus->openTextureBrowserMenu(sender);
}

void MainViewController::clear_test_scene(ui::Control&) {
  if (m_presentation_model) m_presentation_model->clear_test_scene();
}

void MainViewController::build_database_info(ui::Control&) {
  if (m_presentation_model) m_presentation_model->build_database_info();
}

void MainViewController::list_furnishings(ui::Control&) {
  if (m_presentation_model) m_presentation_model->list_scene_items(1);
}

void MainViewController::list_walls(ui::Control&) {
  if (m_presentation_model) m_presentation_model->list_scene_items(0);
}

// ---- keys ----

bool MainViewController::performKeyCommand(ui::KeyCommand command) {
  // While a panel lies over the editor it takes no touches, nor keys.
  if (!m_presentation_model || !isViewLoaded() || !view()->isUserInteractionEnabled()) return false;
  // Each key goes through `pressAsTapped` on the matching button, so it takes the same path as a
  // tap, and a missing or refused button returns false.
  PresentationModel& presenter = *m_presentation_model;
  switch (command) {
    case ui::KeyCommand::Undo: return ui::pressAsTapped(*m_undo_button);
    case ui::KeyCommand::Redo: return ui::pressAsTapped(*m_redo_button);
    case ui::KeyCommand::Delete: {
      const auto bar = presenter.context_bar();
      const auto remove = bar ? bar->removeButton() : nullptr;
      // With no context bar or no Delete row, the key is not handled.
      return remove && ui::pressAsTapped(*remove);
    }
    case ui::KeyCommand::Cancel:
      // A selection or any open context is dismissed as if the user had tapped empty ground.
      // Otherwise, Escape only acts while walls are being drawn, by pressing the wall button that
      // ends drawing.
      if (presenter.selected() || !presenter.contexts().empty()) {
        presenter.tap_empty_ground();
        return true;
      }
      return presenter.is_drawing() && ui::pressAsTapped(*m_wall_creation_button);
    // Return is never handled here, so it is left for other key targets.
    case ui::KeyCommand::Return: return false;
  }
  return false;
}

// ---- messages ----

void MainViewController::update(int flag) {
  // Every other flag is ignored.
  if (flag == 0) reset();
}

void MainViewController::reset() {
  if (m_wall_creation_button) m_wall_creation_button->setSelected(false);
}

void MainViewController::resetUI() {
  if (!m_presentation_model) return;
  // Touching `view()` loads it if needed, so the buttons dereferenced below exist.
  view();
  m_presentation_model->reset_ui(*m_wall_creation_button, *m_paint_button, *m_flip_view_container,
                                 *m_camera_mode_back_button, *m_camera_mode_front_button);
}

void MainViewController::closeOptionMenu() {
  if (auto menus = mainView()) menus->closeOptionMenu();
}

// ---- gestures ----

void MainViewController::handle_single_touch_single_tap_gesture(ui::GestureRecognizer& tap) {
  // Only a recognized tap is forwarded; every other state is ignored.
  if (!m_presentation_model || tap.state() != ui::GestureRecognized) return;
  const ui::Point point = tap.locationInView(view().get());
  // A drag in progress is given up first.
  m_presentation_model->handle_pan(PresentationModel::k_pan_cancelled, point);
  m_presentation_model->handle_tap(point, PresentationModel::k_tap_one_finger);
}

void MainViewController::handle_double_touch_single_tap_gesture(ui::GestureRecognizer& tap) {
  if (!m_presentation_model || tap.state() != ui::GestureRecognized) return;
  // A two-finger tap sends the presenter no pan cancel first.
  m_presentation_model->handle_tap(tap.locationInView(view().get()),
                                   PresentationModel::k_tap_two_fingers);
}

void MainViewController::handle_single_touch_single_pan_gesture(ui::GestureRecognizer& recognizer) {
  if (!m_presentation_model) return;
  const int state = pan_state(recognizer.state());
  if (state >= 0) {
    const auto& pan = static_cast<ui::PanGestureRecognizer&>(recognizer);
    // A pan the presenter accepts (handle_pan returns true) stops here. A declined pan, or one in
    // an unmapped state, goes on to move the camera.
    if (m_presentation_model->handle_pan(state, PresentationModel::pan_point(pan, view().get())))
      return;
  }
  m_presentation_model->camera_controller()->panDetected(recognizer);
}

void MainViewController::handle_pinch(ui::GestureRecognizer& recognizer) {
  if (!m_presentation_model) return;
  const auto& pinch = static_cast<ui::PinchGestureRecognizer&>(recognizer);
  // The state is passed as is; the scale is narrowed to float.
  m_presentation_model->handle_pinch(recognizer.state(), recognizer.locationInView(view().get()),
                                     static_cast<float>(pinch.scale()));
}

double MainViewController::pinchScaleFor(double zoom, ui::Point screenPoint) {
  // Without a presenter or camera, the zoom is returned unchanged as the scale.
  if (!m_presentation_model || !m_presentation_model->camera_controller()) return zoom;
  // The point is converted from the coordinates given by a null view into this view's coordinates
  // before the camera uses it.
  const ui::Point at = view()->convertPointFromView(screenPoint, nullptr);
  return m_presentation_model->camera_controller()->pinchScaleFor(static_cast<float>(zoom),
                                                                  glm::vec2(at.x, at.y));
}

bool MainViewController::gestureRecognizer_shouldReceiveTouch(ui::GestureRecognizer&,
                                                              const ui::Touch& touch) {
  // Buttons keep their touches.
  return dynamic_cast<ui::Button*>(touch.view().get()) == nullptr;
}

bool MainViewController::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
    ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) {
  // True only when both recognizers are pans; any pair that includes a tap or the pinch returns
  // false.
  return dynamic_cast<ui::PanGestureRecognizer*>(&recognizer) &&
         dynamic_cast<ui::PanGestureRecognizer*>(&other);
}
