#pragma once
// Drives the main camera in its three navigation modes: aerial (the plan seen
// straight down, orthographic), orbital (perspective, turning round a focus)
// and first person (perspective at eye height, turning on the spot), with the
// animated changes between them, the gestures that move it, the scene
// intersection under a finger, and the cameras of the plan and favourite
// thumbnails. It owns no camera: it moves the one it is given.
#include <memory>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "Engine/view/ViewDelegates.h"
#include "Platform/ui/GestureRecognizer.h"
#include "Scene/CameraZoomData.h"

class Animation;
class TouchPadViewController;

namespace ui {
class View;
}

namespace vistra::pipeline {
class Camera;
}

namespace vistra::scene {
class Scene;
}

class CameraController : public CameraFramingDelegate {
 public:
  enum Mode : int { k_mode_aerial = 0, k_mode_orbital = 1, k_mode_first_person = 2 };

  // Plan camera heights and the largest orbit radius.
  static constexpr float k_min_distance = 3.2f;
  static constexpr float k_max_distance = 50.0f;
  // Eye height of the 3D views; the pinch hands over to first person there.
  static constexpr float k_eye_height = 1.7f;
  static constexpr float k_transition_seconds = 1.0f;
  static constexpr float k_centring_seconds = 0.5f;

  // What a pan gesture says at one event, in points of the controller's view
  // (y downwards); the translation is measured from where it began.
  struct PanSample {
    ui::GestureState m_state = ui::GestureState::Possible;
    ui::Point m_location;
    ui::Point m_translation;
  };

  CameraController();
  // Stops its animations and takes its recogniser off the view.
  ~CameraController() override;
  CameraController(const CameraController&) = delete;
  CameraController& operator=(const CameraController&) = delete;

  // --- wiring ---
  // Moves the two-finger recogniser onto the view; touches are measured in it.
  void setView(std::shared_ptr<ui::View> view);
  const std::shared_ptr<ui::View>& view() const { return m_view; }
  void setCamera(vistra::pipeline::Camera* camera) { m_camera = camera; }
  vistra::pipeline::Camera* getCamera() const { return m_camera; }
  vistra::pipeline::Camera* getCameraPtr() const { return m_camera; }
  void setScene(vistra::scene::Scene* scene) { m_scene = scene; }
  vistra::scene::Scene* scene() const { return m_scene; }
  void setTouchPadViewController(std::shared_ptr<TouchPadViewController> touchPad);
  const std::shared_ptr<TouchPadViewController>& touchPadViewController() const { return m_touch_pad; }
  // The two-finger pan: off while an editing operator drags and while a
  // transition runs.
  void setEnabled(bool enabled);
  bool isEnabled() const;
  const std::shared_ptr<ui::PanGestureRecognizer>& pan2Fingers() const { return m_pan_2_fingers; }

  // --- mode and zoom ---
  // Stores the mode without moving the camera; shows the touch pad in the 3D
  // modes and hides it in plan view.
  void setControlMode(int mode);
  int getCameraMode() const { return m_camera_zoom_data.m_camera_mode; }
  void setCameraDistance(float distance) override { m_camera_zoom_data.m_camera_distance = distance; }
  float getCameraDistance() const { return m_camera_zoom_data.m_camera_distance; }
  // The live record the handle scale reads.
  CameraZoomData* getCameraZoomInfo() { return &m_camera_zoom_data; }
  // The camera's backward axis (the opposite of where it looks).
  glm::vec3 getDirection() const;
  const glm::vec3& cameraFocus() const { return m_camera_focus; }

  // --- transitions ---
  // Plan to orbital, or any 3D view to plan; ignored while a transition
  // runs.
  void changeModeWithDuration(float duration);
  // An animated move of the camera is under way.
  bool isInTransition() const;
  void orbitalToFPS();
  void FPSToOrbital();
  // Puts the plan point `centre`, a label height further, above the screen
  // point `keyboard` (view points): the room being renamed stays in sight.
  void setCameraCenter(const glm::vec2& centre, const glm::vec2& keyboard, float policeSize);
  void onCameraTransitionEnd();
  void orthoToPerspective(float p);
  void perspectiveToOrtho(float p);
  void animOrbitalToFPS(float p);
  void animFPSToOrbital(float p);
  void animateSetCameraCenter(float p);

  // --- gestures ---
  // A one-finger pan the presenter did not take, by mode.
  void panDetected(ui::GestureRecognizer& pan);
  void panDetected(const PanSample& pan);
  void cameraAerial(const PanSample& pan);
  void cameraOrbital(const PanSample& pan);
  void cameraFPS(const PanSample& pan);
  void pan_2_fingers_detected(ui::GestureRecognizer& pan);
  void pan_2_fingers_detected(const PanSample& pan);
  // `scale` is the pinch's scale since it began; `centre` in view points.
  void handlePinch(ui::GestureState state, const glm::vec2& centre, float scale);
  // The scale of a pinch beginning now at `centre` that brings the view
  // `zoom` times closer: the plan camera that much lower, or the 3D camera
  // that much nearer its focus. A wheel's notches are such pinches.
  float pinchScaleFor(float zoom, const glm::vec2& centre) const;
  // Touch pad: the finger's velocity in points per second.
  void moveCamera(ui::Point velocity, ui::GestureState state);
  // Joystick: the knob's direction (unit or zero), once per frame.
  void moveCamera(const glm::vec2& direction, double dt);

  // The world point under a view point: the nearest surface, or the floor
  // only; (0, 0, 0) when the ray misses the floor (or there is no view).
  glm::vec3 intersectSceneWithPosition(ui::Point p, bool onlyGround) const;

  // --- thumbnail cameras ---
  void captureSnapshot(const std::shared_ptr<vistra::pipeline::Camera>& camera, bool is3D) override;
  void setFurnitureTemplateCamera(const std::shared_ptr<vistra::pipeline::Camera>& camera,
                                  vistra::scene::SceneNode* furniture) override;

  // The camera's right and backward axes laid flat on the floor, unit
  // length; moves along them keep the camera's height.
  struct HeadingAxes {
    glm::vec3 right{1.0f, 0.0f, 0.0f};
    glm::vec3 back{0.0f, 0.0f, 1.0f};
  };
  static HeadingAxes headingAxes(const vistra::pipeline::Camera& camera);

 private:
  PanSample sampleOf(ui::GestureRecognizer& pan) const;
  void startAnimation(void (CameraController::*step)(float), float duration);
  void saveTransitionOrigin();
  void setTouchPadAlpha(float alpha);
  float touchPadAlpha() const;
  void setTouchPadHidden(bool hidden);
  void setClampedPosition(const glm::vec3& position);

  glm::vec3 m_camera_origin{0.0f};
  glm::vec3 m_camera_focus{0.0f};
  glm::vec3 m_camera_rotation_angles_origin{0.0f};
  CameraZoomData m_camera_zoom_data;
  bool m_pinch_enable = false;
  vistra::pipeline::Camera* m_camera = nullptr;
  std::shared_ptr<ui::PanGestureRecognizer> m_pan_2_fingers;
  glm::vec3 m_pinch_focus{0.0f};
  std::shared_ptr<ui::View> m_view;
  vistra::scene::Scene* m_scene = nullptr;
  glm::vec3 m_camera_origin_transition{0.0f};
  glm::quat m_camera_origin_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  float m_camera_origin_FOV = 60.0f;
  glm::quat m_camera_target_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 m_camera_target_position{0.0f};
  float m_camera_target_FOV = 60.0f;
  float m_touch_pad_alpha_origin = 0.0f;
  std::shared_ptr<TouchPadViewController> m_touch_pad;
  // Running animations step this controller: stopped when it goes.
  std::vector<std::weak_ptr<Animation>> m_animations;
};
