/*
 * Drives the movement overlay: it builds the pad and joystick picture views, lays them out to the
 * container's frame and turns touches into camera motion. In pad mode a one-finger pan hands its
 * velocity and state to the camera controller at once. In joystick mode a zero-delay long press
 * tracks the finger, sets a unit direction and places the knob, and repeat, called each frame,
 * moves the camera along that direction by the time since its last call. The camera controller
 * learns of this pad only once it has been set and the view has loaded, whichever comes last.
 */
#include "Editor/TouchPad/TouchPadViewController.h"

#include <algorithm>

#include "Editor/Camera/CameraController.h"
#include "Editor/TouchPad/TouchPadView.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/settings/UserDefaultManager.h"
#include "Platform/ui/Label.h"

namespace {

// Farther than any drag: the press lasts as long as the finger rests.
constexpr double k_long_press_movement = 1000;

// A missing key counts as no, so both the overlay and the joystick stay off until the setting
// holds YES.
bool settingIsYes(std::string_view key) {
  const std::optional<std::string> value = UserDefaultManager::sharedInstance().stringForKey(key);
  return value && *value == "YES";
}

// Image size times the scale, placed at the origin; callers centre the view afterwards.
ui::Rect scaledFrame(const ui::Image& image, double scale) {
  return {0, 0, image.size().width * scale, image.size().height * scale};
}

}  // namespace

TouchPadViewController::TouchPadViewController() = default;

TouchPadViewController::~TouchPadViewController() {
  // The view may outlive us in the view tree: its recognisers must not call
  // back into a gone controller.
  if (m_pan) m_pan->removeAllTargets();
  if (m_longPress) m_longPress->removeAllTargets();
}

// Before the view loads only the pointer is kept and viewDidLoad registers later, so these two may
// come in either order.
void TouchPadViewController::setCameraController(std::weak_ptr<CameraController> cameraController) {
  m_camera_controller = std::move(cameraController);
  if (isViewLoaded()) registerWithCameraController();
}

void TouchPadViewController::registerWithCameraController() {
  if (std::shared_ptr<CameraController> camera = cameraController()) {
    // shared_from_this gives the base type, hence the cast down to this class.
    camera->setTouchPadViewController(std::static_pointer_cast<TouchPadViewController>(shared_from_this()));
  }
}

// Only creates the views; their sizes and places wait for viewWillAppear, which needs the
// container's frame.
void TouchPadViewController::loadView() {
  setView(std::make_shared<TouchPadView>());
  m_touchPadImageView = std::make_shared<ui::ImageView>(ui::Image::named("GUI_touchpad"));
  m_joystickBackgroundImageView = std::make_shared<ui::ImageView>(ui::Image::named("GUI_JOYSTICK_BG"));
  m_joystickShadowImageView = std::make_shared<ui::ImageView>(ui::Image::named("GUI_JOYSTICK_ombre"));
  m_maskImageView = std::make_shared<ui::ImageView>(ui::Image::named("GUI_JOYSTICK_mask"));
  m_joystickImageView = std::make_shared<ui::ImageView>(ui::Image::named("GUI_JOYSTICK_BTN"));
  // The pad and the joystick's base take touches; the pictures on top of
  // the base only show the knob.
  m_touchPadImageView->setUserInteractionEnabled(true);
  m_joystickBackgroundImageView->setUserInteractionEnabled(true);
}

void TouchPadViewController::viewDidLoad() {
  m_pan = std::make_shared<ui::PanGestureRecognizer>();
  // One finger only, so the velocity is that of a single drag.
  m_pan->setMinimumNumberOfTouches(1);
  m_pan->setMaximumNumberOfTouches(1);
  m_pan->addTarget([this](ui::GestureRecognizer& pan) { panDetected(pan); });

  m_longPress = std::make_shared<ui::LongPressGestureRecognizer>();
  // No delay and a movement allowance beyond any drag make the press follow the held finger: it
  // begins at touch-down and does not fail when the finger moves.
  m_longPress->setAllowableMovement(k_long_press_movement);
  m_longPress->setMinimumPressDuration(0);
  m_longPress->addTarget([this](ui::GestureRecognizer& press) { longPressDetected(press); });
  view()->addGestureRecognizer(m_longPress);

  // No knob is held until a press begins, so repeat does nothing before then.
  m_shouldUpdate = false;
  registerWithCameraController();
}

void TouchPadViewController::viewWillAppear(bool) {
  const std::shared_ptr<ui::View>& root = view();
  // The frame comes from the container given to setViewForSize, else from the view's own frame.
  const ui::Rect frame = m_view ? m_view->frame() : root->frame();
  const double w = frame.width(), h = frame.height();
  const ui::Point centre{w / 2, h / 2};
  root->setFrame(frame);
  root->setAlpha(0);
  root->setHidden(true);

  m_touchPadImageView->setFrame({0, 0, w, h});
  m_touchPadImageView->setCenter(centre);
  root->addSubview(m_touchPadImageView);

  // Everything of the joystick scales with the base to the pad's height.
  const double baseHeight = m_joystickBackgroundImageView->image().size().height;
  // Example: a base image 100 high on a pad 150 high gives scale 1.5 for the base, shadow, mask
  // and knob alike; an image with no height keeps scale 1 rather than dividing by zero.
  const double scale = baseHeight > 0 ? h / baseHeight : 1.0;
  ui::Rect base = scaledFrame(m_joystickBackgroundImageView->image(), scale);
  base.origin = m_joystickBackgroundImageView->frame().origin;
  m_joystickBackgroundImageView->setFrame(base);
  m_joystickBackgroundImageView->setCenter(centre);
  root->addSubview(m_joystickBackgroundImageView);

  m_joystickShadowImageView->setFrame(scaledFrame(m_joystickShadowImageView->image(), scale));
  m_joystickShadowImageView->setCenter(centre);
  root->addSubview(m_joystickShadowImageView);
  m_maskImageView->setFrame(scaledFrame(m_maskImageView->image(), scale));
  m_joystickShadowImageView->setMaskView(m_maskImageView);

  m_joystickImageView->setFrame(scaledFrame(m_joystickImageView->image(), scale));
  m_joystickImageView->setCenter(centre);
  root->addSubview(m_joystickImageView);
  // A zero distance puts the knob, its shadow and the mask at the centre.
  placeKnob(0);

  const std::optional<std::string> type = UserDefaultManager::sharedInstance().stringForKey(settings::kUserPadTypeChoice);
  // YES chooses the joystick; any other value, or none, chooses the pad.
  setJoystickEnabled(type && *type == "YES");
}

void TouchPadViewController::setHidden(bool hidden) {
  const bool shown = !hidden && settingIsYes(settings::kUserPadOnOffChoice);
  view()->setHidden(!shown);
  // A pad nobody can see moves nothing.
  if (!shown) releaseKnob();
}

void TouchPadViewController::setJoystickEnabled(bool enabled) {
  m_isJoystick = enabled;
  const std::shared_ptr<ui::View>& root = view();
  m_joystickBackgroundImageView->setHidden(!enabled);
  m_joystickImageView->setHidden(!enabled);
  m_joystickShadowImageView->setHidden(!enabled);
  m_touchPadImageView->setHidden(enabled);
  // Exactly one recogniser is attached per mode, the long press for the joystick and the pan for
  // the pad; the other mode's pictures are hidden, and TouchPadView skips hidden subviews when
  // deciding whether to take a touch.
  if (enabled) {
    root->removeGestureRecognizer(m_pan.get());
    root->addGestureRecognizer(m_longPress);
  } else {
    root->removeGestureRecognizer(m_longPress.get());
    root->addGestureRecognizer(m_pan);
    // Leaving joystick mode drops any held direction, so repeat stops moving the camera.
    releaseKnob();
  }
}

void TouchPadViewController::panDetected(ui::GestureRecognizer& recognizer) {
  if (m_isJoystick) return;
  auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&recognizer);
  std::shared_ptr<CameraController> camera = cameraController();
  if (!pan || !camera) return;
  // The finger's velocity in the overlay's coordinates goes to the camera with the gesture's
  // state; pad mode never sets m_shouldUpdate, so repeat adds nothing.
  camera->moveCamera(pan->velocityInView(view().get()), pan->state());
}

double TouchPadViewController::now() const {
  // Seconds on the main run loop's clock; only differences between two readings are used.
  return platform::durationToSeconds(platform::RunLoop::main().clock().now());
}

ui::Point TouchPadViewController::padCentre() const {
  // Centre in the overlay's own coordinates, where the knob views sit as subviews.
  const ui::Rect frame = viewIfLoaded()->frame();
  return {frame.width() / 2, frame.height() / 2};
}

// Example: a knob image 80 high gives a reach of 20, the farthest the knob leaves the centre.
double TouchPadViewController::knobReach() const { return m_joystickImageView->frame().height() / 4; }

void TouchPadViewController::longPressDetected(ui::GestureRecognizer& press) {
  if (!m_isJoystick) return;
  const ui::Point offset = press.locationInView(view().get()) - padCentre();
  const double distance = offset.length();
  const double reach = knobReach();
  // Unit vector from the centre to the finger; a finger exactly on the centre gives no direction
  // instead of a division by zero.
  m_direction = distance > 0 ? glm::vec2(offset.x / distance, offset.y / distance) : glm::vec2(0.0f);

  switch (press.state()) {
    case ui::GestureState::Began:
      // Starts the clock, so repeat's first dt counts from touch-down.
      currentTime = now();
      m_shouldUpdate = true;
      // A touch near the centre rests: the knob waits for a clear pull.
      if (distance < reach / 4) {
        m_shouldJoystickMove = false;
        m_direction = glm::vec2(0.0f);
        return;
      }
      m_shouldJoystickMove = true;
      break;
    case ui::GestureState::Changed:
      if (!m_shouldJoystickMove) {
        // Starting takes a larger pull than resting: with reach 20 a touch rests inside 5 points
        // at Began and only starts the knob past about 6.7, so a finger trembling near one
        // threshold does not flip the state.
        if (distance < reach / 3) {
          m_direction = glm::vec2(0.0f);
          return;
        }
        m_shouldJoystickMove = true;
      }
      break;
    default:
      // Ended, and also cancelled or failed: the camera stops either way.
      releaseKnob();
      return;
  }
  // The knob follows the finger up to the reach, but repeat passes only the unit direction, never
  // the distance.
  placeKnob(distance);
}

void TouchPadViewController::releaseKnob() {
  // Clears all joystick state, so repeat stops and the next press starts from rest.
  m_direction = glm::vec2(0.0f);
  m_shouldUpdate = false;
  m_shouldJoystickMove = false;
  if (m_joystickImageView && viewIfLoaded()) placeKnob(0);
}

void TouchPadViewController::placeKnob(double distance) {
  const double r = std::min(distance, knobReach());
  const ui::Point centre = padCentre();
  const ui::Point knob{centre.x + m_direction.x * r, centre.y + m_direction.y * r};
  m_joystickImageView->setCenter(knob);
  m_joystickShadowImageView->setCenter(knob);
  // The mask stays put, so the shadow is cut where the base lies.
  const ui::Rect shadow = m_joystickShadowImageView->frame();
  // The mask is placed in the shadow's coordinates: with pad centre (100,100) and shadow origin
  // (80,60) its centre is (20,40), which is the pad centre on screen.
  m_maskImageView->setCenter({centre.x - shadow.x(), centre.y - shadow.y()});
}

void TouchPadViewController::repeat() {
  // Nothing moves while no knob is held, or while the overlay is hidden or not loaded.
  if (!m_shouldUpdate) return;
  const std::shared_ptr<ui::View>& root = viewIfLoaded();
  if (!root || root->isHidden()) return;
  const double t = now();
  // dt is the time since the previous step, or since Began for the first one; at 60 frames per
  // second it is about 0.0167.
  const double dt = t - currentTime;
  currentTime = t;
  if (std::shared_ptr<CameraController> camera = cameraController()) camera->moveCamera(m_direction, dt);
}
