#pragma once
// The overlay that walks the camera over the floor in the 3D views: a touch
// pad, where the finger's speed pushes the camera, or a joystick, whose knob
// keeps the camera moving every frame while it is held away from the centre.
// The user settings choose which, and whether the overlay may show at all.
#include <memory>

#include <glm/vec2.hpp>

#include "Engine/view/ViewDelegates.h"
#include "Platform/ui/GestureRecognizer.h"
#include "Platform/ui/ViewController.h"

class CameraController;

namespace ui {
class ImageView;
}

class TouchPadViewController : public ui::ViewController, public TouchPadRepeating {
 public:
  TouchPadViewController();
  ~TouchPadViewController() override;

  // The controller the motion goes to, which learns of this pad once its
  // view is loaded. Not owned.
  void setCameraController(std::weak_ptr<CameraController> cameraController);
  // The container whose frame the overlay takes.
  void setViewForSize(std::shared_ptr<ui::View> view) { m_view = std::move(view); }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Shown only when the user allowed the overlay; hiding it stops the
  // joystick at once.
  void setHidden(bool hidden);
  void setJoystickEnabled(bool enabled);
  bool isJoystick() const { return m_isJoystick; }

  void panDetected(ui::GestureRecognizer& pan);
  void longPressDetected(ui::GestureRecognizer& press);
  // Once per frame: the held joystick moves the camera.
  void repeat() override;

  const std::shared_ptr<ui::PanGestureRecognizer>& pan() const { return m_pan; }
  const std::shared_ptr<ui::LongPressGestureRecognizer>& longPress() const { return m_longPress; }
  const glm::vec2& direction() const { return m_direction; }
  bool isKnobHeld() const { return m_shouldUpdate; }
  bool isKnobFollowing() const { return m_shouldJoystickMove; }
  const std::shared_ptr<ui::ImageView>& touchPadImageView() const { return m_touchPadImageView; }
  const std::shared_ptr<ui::ImageView>& joystickBackgroundImageView() const { return m_joystickBackgroundImageView; }
  const std::shared_ptr<ui::ImageView>& joystickImageView() const { return m_joystickImageView; }
  const std::shared_ptr<ui::ImageView>& joystickShadowImageView() const { return m_joystickShadowImageView; }
  const std::shared_ptr<ui::ImageView>& maskImageView() const { return m_maskImageView; }

 private:
  std::shared_ptr<CameraController> cameraController() const { return m_camera_controller.lock(); }
  void registerWithCameraController();
  void releaseKnob();
  void placeKnob(double distance);
  double knobReach() const;
  ui::Point padCentre() const;
  double now() const;

  std::weak_ptr<CameraController> m_camera_controller;
  std::shared_ptr<ui::View> m_view;
  glm::vec2 m_direction{0.0f};
  bool m_isJoystick = false;
  std::shared_ptr<ui::LongPressGestureRecognizer> m_longPress;
  std::shared_ptr<ui::PanGestureRecognizer> m_pan;
  double currentTime = 0;
  bool m_shouldUpdate = false;
  std::shared_ptr<ui::ImageView> m_touchPadImageView;
  std::shared_ptr<ui::ImageView> m_joystickBackgroundImageView;
  std::shared_ptr<ui::ImageView> m_joystickShadowImageView;
  std::shared_ptr<ui::ImageView> m_joystickImageView;
  std::shared_ptr<ui::ImageView> m_maskImageView;
  bool m_shouldJoystickMove = false;
};
