/*
 * Moves a pipeline camera between plan (orthographic, straight down), orbital and first-person
 * modes, in answer to pans, pinches, the touch pad and the joystick. It also frames cameras for
 * thumbnails. The mode in `m_camera_zoom_data` decides how `panDetected` reads a pan, while
 * `m_camera_focus` and `m_camera_distance` describe the orbit centre shared by every mode. A
 * transition first stores origin and target fields, then runs an `Animation` whose step member
 * blends between them. Gestures are disabled while it runs and re-enabled by
 * `onCameraTransitionEnd`. Animations are held weakly and cancelled in the destructor, and most
 * methods return at once when `m_camera` is null.
 */
#include "Editor/Camera/CameraController.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_access.hpp>
#include <glm/mat4x4.hpp>

#include "Editor/Camera/Animation.h"
#include "Editor/Camera/SinInterpolator.h"
#include "Editor/TouchPad/TouchPadViewController.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Geometry.h"
#include "Engine/scene/Pickable.h"
#include "Engine/scene/PickQuery.h"
#include "Engine/scene/PlanNodes.h"
#include "Engine/scene/SceneBounds.h"
#include "Engine/scene/SceneNode.h"
#include "Model/Plan/HFurnishing.h"
#include "Platform/ui/View.h"

using vistra::pipeline::Camera;
namespace pipeline = vistra::pipeline;
namespace scene = vistra::scene;

namespace {

constexpr float k_plan_pitch = -1.5707964f;  // straight down
constexpr float k_orbit_pitch = -0.7853982f;  // 45 degrees down
constexpr float k_pitch_limit = 1.553343f;    // 89 degrees
constexpr float k_default_fov = 60.0f;
// Radians per point of a one-finger pan in the 3D views.
constexpr float k_turn_per_point = 0.01f;
// Metres per point of the two-finger pan.
constexpr float k_slide_per_point = 0.03f;
// Touch pad: velocity (points per second) to metres per event.
constexpr float k_pad_speed = 0.03f * 0.02f;
// Joystick: largest step per frame.
constexpr float k_joystick_step = 0.1f;
constexpr float k_pinch_divisor = 1.8f;
constexpr float k_touch_pad_alpha_3d = 0.5f;
constexpr float k_wide = 1.3333334f;  // 4:3, the thumbnails' shape
constexpr float k_plan_margin = 0.5f;
constexpr float k_snapshot_reach = 1.5f;
constexpr float k_template_pitch = -0.27925268f;  // 16 degrees down
constexpr float k_template_fov = 70.0f;
constexpr float k_sin_template_half_fov = 0.5735764f;
constexpr float k_template_default_distance = 5.0f;
constexpr float k_template_max_distance = 50.0f;

// Where the pans and the touch pad may take the camera.
constexpr float k_plan_extent = 100.0f;
constexpr float k_height_extent = 99999.9f;

// Clamps each axis on its own; for example, (150, 3, -20) becomes (100, 3, -20).
glm::vec3 clamp_position(const glm::vec3& p) {
  return {std::clamp(p.x, -k_plan_extent, k_plan_extent), std::clamp(p.y, -k_height_extent, k_height_extent),
          std::clamp(p.z, -k_plan_extent, k_plan_extent)};
}

// The camera's backward axis from its view matrix (third row of its rotation).
glm::vec3 backward_axis(const glm::mat4& view) { return {view[0][2], view[1][2], view[2][2]}; }

// Unit vector along the horizontal part of `v`, or nothing when `v` is
// (nearly) vertical.
bool flat_unit(const glm::vec3& v, glm::vec3& out) {
  const glm::vec3 flat(v.x, 0.0f, v.z);
  const float length = glm::length(flat);
  // The negated test also rejects a NaN length.
  if (!(length > 1e-6f)) return false;
  out = flat / length;
  return true;
}

glm::vec3 ease_position(const glm::vec3& from, const glm::vec3& to, float p) {
  vistra::pipeline::SinInterpolator sine;
  // The sine interpolator reshapes `p` before the straight blend.
  return from + (to - from) * sine.interpolate(p);
}

glm::quat ease_rotation(const glm::quat& from, const glm::quat& to, float p) {
  // Squaring `p` makes the turn start slowly and finish fast; p = 0.5 has turned a quarter of the
  // way.
  return glm::slerp(from, to, p * p);
}

// Quadratic like the rotation: at p = 0.5 the field of view is a quarter of the way to its target.
float ease_fov(float from, float to, float p) { return from + p * p * (to - from); }

glm::quat euler(float pitch, float yaw, float roll) { return glm::quat(glm::vec3(pitch, yaw, roll)); }

}  // namespace

// This recogniser only takes exactly two fingers; with cancelsTouches off, the view still gets
// those touches.
CameraController::CameraController() : m_pan_2_fingers(std::make_shared<ui::PanGestureRecognizer>()) {
  m_pan_2_fingers->setMinimumNumberOfTouches(2);
  m_pan_2_fingers->setMaximumNumberOfTouches(2);
  m_pan_2_fingers->setCancelsTouchesInView(false);
  // The recogniser is ours and loses its target before we go.
  m_pan_2_fingers->addTarget([this](ui::GestureRecognizer& pan) { pan_2_fingers_detected(pan); });
  setEnabled(true);
}

CameraController::~CameraController() {
  // `cancel` rather than `dismiss`, so `onCameraTransitionEnd` never runs on a controller that is
  // going away.
  for (const std::weak_ptr<Animation>& weak : m_animations) {
    if (std::shared_ptr<Animation> animation = weak.lock()) animation->cancel();
  }
  m_pan_2_fingers->removeAllTargets();
  if (m_view) m_view->removeGestureRecognizer(m_pan_2_fingers.get());
}

// --- wiring ------------------------------------------------------------------

void CameraController::setView(std::shared_ptr<ui::View> view) {
  // Passing the same view again leaves the recogniser attached as it is.
  if (view == m_view) return;
  if (m_view) m_view->removeGestureRecognizer(m_pan_2_fingers.get());
  m_view = std::move(view);
  if (m_view) m_view->addGestureRecognizer(m_pan_2_fingers);
}

void CameraController::setTouchPadViewController(std::shared_ptr<TouchPadViewController> touchPad) {
  m_touch_pad = std::move(touchPad);
}

void CameraController::setEnabled(bool enabled) { m_pan_2_fingers->setEnabled(enabled); }

bool CameraController::isEnabled() const { return m_pan_2_fingers->isEnabled(); }

float CameraController::touchPadAlpha() const {
  // With no touch pad the alpha reads as 0, which `onCameraTransitionEnd` treats as hidden.
  if (!m_touch_pad) return 0.0f;
  return static_cast<float>(m_touch_pad->view()->alpha());
}

void CameraController::setTouchPadAlpha(float alpha) {
  if (m_touch_pad) m_touch_pad->view()->setAlpha(alpha);
}

void CameraController::setTouchPadHidden(bool hidden) {
  if (m_touch_pad) m_touch_pad->setHidden(hidden);
}

void CameraController::setClampedPosition(const glm::vec3& position) {
  // Callers check `m_camera` before this, since it is used without a check.
  m_camera->set_position(clamp_position(position));
}

// --- mode and zoom -------------------------------------------------------------

void CameraController::setControlMode(int mode) {
  // Other mode values are stored but leave the touch pad as it is.
  m_camera_zoom_data.m_camera_mode = mode;
  if (mode == k_mode_orbital || mode == k_mode_first_person) {
    setTouchPadAlpha(k_touch_pad_alpha_3d);
    setTouchPadHidden(false);
  } else if (mode == k_mode_aerial) {
    setTouchPadAlpha(0.0f);
    setTouchPadHidden(true);
  }
}

glm::vec3 CameraController::getDirection() const {
  if (!m_camera) return {0.0f, 0.0f, 1.0f};
  return backward_axis(m_camera->get_view_matrix());
}

CameraController::HeadingAxes CameraController::headingAxes(const Camera& camera) {
  const glm::mat4& view = camera.get_view_matrix();
  HeadingAxes axes;
  const glm::vec3 right(view[0][0], view[1][0], view[2][0]);
  const glm::vec3 up(view[0][1], view[1][1], view[2][1]);
  const glm::vec3 back = backward_axis(view);
  // Looking straight down, the backward axis is vertical: the screen's
  // downward direction is then "back" on the floor.
  if (!flat_unit(back, axes.back) && !flat_unit(-up, axes.back)) axes.back = {0.0f, 0.0f, 1.0f};
  // For example, back (0,0,1) gives right = (0,1,0) × (0,0,1) = (1,0,0).
  if (!flat_unit(right, axes.right)) axes.right = glm::normalize(glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), axes.back));
  return axes;
}

// --- transitions ---------------------------------------------------------------

void CameraController::startAnimation(void (CameraController::*step)(float), float duration) {
  // Ended animations are pruned here, so the list holds only ones that may still run.
  std::erase_if(m_animations, [](const std::weak_ptr<Animation>& weak) { return weak.expired(); });
  // The end is not run through the animation when this controller goes
  // first: the destructor cancels what still runs.
  std::weak_ptr<Animation> animation = Animation::animationWithSelector(
      [this, step](float p) { (this->*step)(p); }, duration, [this] { onCameraTransitionEnd(); });
  // The first tick runs inside `animationWithSelector`; an animation no longer held by anything
  // once the call returns is not kept.
  if (!animation.expired()) m_animations.push_back(std::move(animation));
}

void CameraController::saveTransitionOrigin() {
  m_camera_origin_transition = m_camera->get_position();
  m_camera_origin_rotation = m_camera->get_orientation();
  m_touch_pad_alpha_origin = touchPadAlpha();
  setTouchPadHidden(false);
  // The two-finger pan stays off until `onCameraTransitionEnd`.
  setEnabled(false);
}

bool CameraController::isInTransition() const {
  return std::any_of(m_animations.begin(), m_animations.end(),
                     [](const std::weak_ptr<Animation>& weak) {
                       const std::shared_ptr<Animation> animation = weak.lock();
                       return animation && animation->isRunning();
                     });
}

void CameraController::changeModeWithDuration(float duration) {
  // The projection is still a plan's until the blend's first step has gone
  // past 0: a second change then would start a second blend.
  if (!m_camera || isInTransition()) return;
  const int type = m_camera->get_projection_type();
  // Plan to orbit: the focus is eye height under the camera, and the target sits
  // `m_camera_distance` back along the 45-degree rotation.
  if (type == Camera::k_orthographic) {
    saveTransitionOrigin();
    m_camera_target_rotation = euler(k_orbit_pitch, 0.0f, 0.0f);
    const glm::vec3 position = m_camera->get_position();
    m_camera_focus = glm::vec3(position.x, k_eye_height, position.z);
    m_camera_target_position =
        m_camera_focus + m_camera_target_rotation * glm::vec3(0.0f, 0.0f, m_camera_zoom_data.m_camera_distance);
    // The stored angles jump to the target at once while the orientation blends, so a later orbit
    // pan starts from the final angles.
    m_camera->set_rotation_angles(glm::vec3(k_orbit_pitch, 0.0f, 0.0f));
    startAnimation(&CameraController::orthoToPerspective, duration);
  } else if (type == Camera::k_perspective) {
    saveTransitionOrigin();
    m_camera_target_rotation = euler(k_plan_pitch, 0.0f, 0.0f);
    // Distance is raised to at least `k_min_distance` before it becomes the plan height.
    m_camera_zoom_data.m_camera_distance = std::max(m_camera_zoom_data.m_camera_distance, k_min_distance);
    m_camera_target_position =
        glm::vec3(m_camera_focus.x, m_camera_zoom_data.m_camera_distance, m_camera_focus.z);
    m_camera_origin_FOV = m_camera->get_fov();
    m_camera_target_FOV = k_default_fov;
    m_camera->set_rotation_angles(glm::vec3(k_plan_pitch, 0.0f, 0.0f));
    // The focus becomes the floor under the target, as plan-mode pans and pinches expect.
    m_camera_focus = glm::vec3(m_camera_target_position.x, 0.0f, m_camera_target_position.z);
    startAnimation(&CameraController::perspectiveToOrtho, duration);
  }
}

void CameraController::orthoToPerspective(float p) {
  if (!m_camera) return;
  // r = p² is the share of perspective, 0 at the start and 1 at the end; p = 0.5 gives 0.25.
  // `m_in_transition` is false at both ends.
  const float r = p * p;
  m_camera->blend_projection(r);
  m_camera->m_perspective_ratio = r;
  m_camera->m_in_transition = r != 0.0f && r != 1.0f;
  m_camera->set_position(ease_position(m_camera_origin_transition, m_camera_target_position, p));
  m_camera->set_orientation(ease_rotation(m_camera_origin_rotation, m_camera_target_rotation, p));
  m_camera_zoom_data.m_camera_mode = k_mode_orbital;
  setTouchPadAlpha(m_touch_pad_alpha_origin + p * (k_touch_pad_alpha_3d - m_touch_pad_alpha_origin));
}

void CameraController::perspectiveToOrtho(float p) {
  if (!m_camera) return;
  // The mirror image: p = 0.5 leaves r = 0.25 perspective, and p = 1 leaves a pure orthographic
  // projection.
  const float r = (1.0f - p) * (1.0f - p);
  m_camera->blend_projection(r);
  m_camera->m_perspective_ratio = r;
  m_camera->m_in_transition = r != 0.0f && r != 1.0f;
  m_camera->set_fov(ease_fov(m_camera_origin_FOV, m_camera_target_FOV, p));
  m_camera->set_position(ease_position(m_camera_origin_transition, m_camera_target_position, p));
  m_camera->set_orientation(ease_rotation(m_camera_origin_rotation, m_camera_target_rotation, p));
  m_camera_zoom_data.m_camera_mode = k_mode_aerial;
  // The touch pad fades from its saved alpha to 0.
  setTouchPadAlpha(m_touch_pad_alpha_origin + p * (0.0f - m_touch_pad_alpha_origin));
}

void CameraController::orbitalToFPS() {
  if (!m_camera) return;
  const glm::vec3 angles = m_camera->get_rotation_angles();
  m_camera_rotation_angles_origin = angles;
  const glm::vec3 back = backward_axis(m_camera->get_view_matrix());
  // Looking straight down there is no heading of its own: the screen's
  // top gives it.
  glm::vec3 heading = headingAxes(*m_camera).back;
  // Overwrites the fallback heading only when the backward axis has a horizontal part.
  flat_unit(back, heading);
  // The focus lies one unit from the eye along the flat heading.
  m_camera_focus = m_camera->get_position() + heading;
  // The angle between the backward axis and its flat heading, clamped so rounding cannot push
  // `acos` out of range.
  const float elevation = std::acos(std::clamp(glm::dot(back, heading), -1.0f, 1.0f));
  const float pitch = angles.x, yaw = angles.y, roll = angles.z;
  m_camera_target_rotation = euler(-(elevation + pitch), -yaw, -roll);
  m_camera_origin_rotation = m_camera->get_orientation();
  m_camera_origin_FOV = m_camera->get_fov();
  m_camera_target_FOV = k_default_fov;
  setEnabled(false);
  startAnimation(&CameraController::animOrbitalToFPS, k_transition_seconds);
  // The first tick has already run inside `startAnimation`; `animOrbitalToFPS` reads only the
  // origin and target fields set above, so setting the angles afterwards does not change it.
  m_camera->set_rotation_angles(glm::vec3(elevation + pitch, yaw, roll));
  m_camera_zoom_data.m_camera_distance = k_min_distance;
}

void CameraController::animOrbitalToFPS(float p) {
  if (!m_camera) return;
  m_camera->set_fov(ease_fov(m_camera_origin_FOV, m_camera_target_FOV, p));
  m_camera->set_orientation(ease_rotation(m_camera_origin_rotation, m_camera_target_rotation, p));
}

void CameraController::FPSToOrbital() {
  if (!m_camera) return;
  const float yaw = m_camera->get_rotation_angles().y;
  m_camera_target_rotation = euler(k_orbit_pitch, -yaw, 0.0f);
  m_camera_focus = m_camera->get_position();
  m_camera_zoom_data.m_camera_distance = k_min_distance;
  // The orbit eye starts `k_min_distance` back from the current eye, along the 45-degree target
  // rotation.
  m_camera_target_position = m_camera_focus + m_camera_target_rotation * glm::vec3(0.0f, 0.0f, k_min_distance);
  m_camera->set_rotation_angles(glm::vec3(k_orbit_pitch, yaw, 0.0f));
  m_camera_origin_rotation = m_camera->get_orientation();
  m_camera_origin_transition = m_camera->get_position();
  m_camera_origin_FOV = m_camera->get_fov();
  m_camera_target_FOV = k_default_fov;
  setEnabled(false);
  startAnimation(&CameraController::animFPSToOrbital, k_transition_seconds);
}

void CameraController::animFPSToOrbital(float p) {
  if (!m_camera) return;
  m_camera->set_fov(ease_fov(m_camera_origin_FOV, m_camera_target_FOV, p));
  m_camera->set_orientation(ease_rotation(m_camera_origin_rotation, m_camera_target_rotation, p));
  m_camera->set_position(ease_position(m_camera_origin_transition, m_camera_target_position, p));
}

void CameraController::setCameraCenter(const glm::vec2& centre, const glm::vec2& keyboard, float policeSize) {
  if (!m_camera) return;
  const glm::vec3 position = m_camera->get_position();
  m_camera_origin_transition = position;
  const glm::vec3 ground = intersectSceneWithPosition(ui::Point{keyboard.x, keyboard.y}, true);
  // The offset between `centre` and the ground under the `keyboard` point moves the camera. For
  // example, position (0,10,0), ground (2,0,3), centre (5,4) and `policeSize` 6 give the target
  // (3,10,-1).
  m_camera_target_position = glm::vec3(position.x + centre.x - ground.x, position.y - ground.y,
                                       position.z + (policeSize - centre.y) - ground.z);
  setEnabled(false);
  startAnimation(&CameraController::animateSetCameraCenter, k_centring_seconds);
}

void CameraController::animateSetCameraCenter(float p) {
  if (!m_camera) return;
  m_camera->set_position(ease_position(m_camera_origin_transition, m_camera_target_position, p));
}

void CameraController::onCameraTransitionEnd() {
  setEnabled(true);
  // The touch pad stays visible only if its alpha ended above 0.
  setTouchPadHidden(!(touchPadAlpha() > 0.0f));
}

// --- gestures ------------------------------------------------------------------

CameraController::PanSample CameraController::sampleOf(ui::GestureRecognizer& pan) const {
  PanSample sample;
  sample.m_state = pan.state();
  sample.m_location = pan.locationInView(m_view.get());
  // Only pan recognisers report a translation; for others it keeps its default.
  if (auto* panRecognizer = dynamic_cast<ui::PanGestureRecognizer*>(&pan)) {
    sample.m_translation = panRecognizer->translationInView(m_view.get());
  }
  return sample;
}

void CameraController::panDetected(ui::GestureRecognizer& pan) { panDetected(sampleOf(pan)); }

void CameraController::panDetected(const PanSample& pan) {
  // An unknown mode ignores the pan.
  switch (m_camera_zoom_data.m_camera_mode) {
    case k_mode_aerial:
      cameraAerial(pan);
      break;
    case k_mode_orbital:
      cameraOrbital(pan);
      break;
    case k_mode_first_person:
      cameraFPS(pan);
      break;
    default:
      break;
  }
}

void CameraController::cameraAerial(const PanSample& pan) {
  if (!m_camera) return;
  // The translation adds up from Began, so each step sets the position from the origin instead of
  // adding to the current one.
  if (pan.m_state == ui::GestureState::Began) m_camera_origin = m_camera->get_position();
  const ui::Point& l = pan.m_location;
  const ui::Point& t = pan.m_translation;
  const glm::vec3 a = intersectSceneWithPosition(l, true);
  const glm::vec3 b = intersectSceneWithPosition(ui::Point{l.x - t.x, l.y - t.y}, true);
  // `l - t` is where the finger started; the floor offset between the two ground points, turned
  // into view axes with z negated, moves the camera.
  const glm::vec3 d = m_camera->rotate_by_view(glm::vec3(b.x - a.x, -(b.z - a.z), 0.0f));
  setClampedPosition(m_camera_origin + d);
  const glm::vec3 position = m_camera->get_position();
  m_camera_focus = glm::vec3(position.x, 0.0f, position.z);
}

void CameraController::cameraOrbital(const PanSample& pan) {
  if (!m_camera) return;
  if (pan.m_state == ui::GestureState::Began) m_camera_rotation_angles_origin = m_camera->get_rotation_angles();
  const glm::vec3& origin = m_camera_rotation_angles_origin;
  // 0.01 rad per point, kept between -89 and -1 degrees, so the orbit never looks level or
  // straight down. For example, pitch -0.785 with a 50-point drag down becomes -1.285.
  const float pitch = std::clamp(origin.x - static_cast<float>(pan.m_translation.y) * k_turn_per_point,
                                 -k_pitch_limit, -glm::pi<float>() / 180.0f);
  const float yaw = origin.y + static_cast<float>(pan.m_translation.x) * k_turn_per_point;

  // The focus is where the view's centre meets eye height, as seen before
  // this step.
  if (m_view) {
    const float w = static_cast<float>(m_view->frame().size.width);
    const float h = static_cast<float>(m_view->frame().size.height);
    // A zero-size view, or a ray that misses the plane, keeps the previous focus.
    if (w > 0.0f && h > 0.0f) {
      const pipeline::Ray ray = pipeline::screen_point_to_ray(w / 2.0f, h / 2.0f, w, h, *m_camera);
      glm::vec3 hit;
      if (pipeline::ray_plane_intersection(ray, glm::vec3(0.0f, 1.0f, 0.0f), k_eye_height, hit)) m_camera_focus = hit;
    }
  }
  const glm::quat orientation = euler(pitch, -yaw, 0.0f);
  m_camera->set_orientation(orientation);
  m_camera->set_rotation_angles(glm::vec3(pitch, yaw, origin.z));
  // The eye sits `m_camera_distance` behind the focus along the new orientation.
  m_camera->set_position(m_camera_focus + orientation * glm::vec3(0.0f, 0.0f, m_camera_zoom_data.m_camera_distance));
}

void CameraController::cameraFPS(const PanSample& pan) {
  if (!m_camera) return;
  if (pan.m_state == ui::GestureState::Began) m_camera_rotation_angles_origin = m_camera->get_rotation_angles();
  const glm::vec3& origin = m_camera_rotation_angles_origin;
  // First person allows ±89 degrees, and the sign is reversed: the orientation uses -pitch.
  const float pitch = std::clamp(origin.x + static_cast<float>(pan.m_translation.y) * k_turn_per_point,
                                 -k_pitch_limit, k_pitch_limit);
  const float yaw = origin.y + static_cast<float>(pan.m_translation.x) * k_turn_per_point;
  m_camera->set_orientation(euler(-pitch, -yaw, 0.0f));
  m_camera->set_rotation_angles(glm::vec3(pitch, yaw, origin.z));
}

void CameraController::pan_2_fingers_detected(ui::GestureRecognizer& pan) { pan_2_fingers_detected(sampleOf(pan)); }

void CameraController::pan_2_fingers_detected(const PanSample& pan) {
  if (!m_camera) return;
  // In plan view two fingers drag the floor like one finger does.
  if (m_camera_zoom_data.m_camera_mode == k_mode_aerial) {
    cameraAerial(pan);
    return;
  }
  if (pan.m_state == ui::GestureState::Began) m_camera_origin = m_camera->get_position();
  const HeadingAxes axes = headingAxes(*m_camera);
  // 0.03 m per point along the flat heading axes; a 100-point drag moves the camera 3 m.
  const glm::vec3 d = axes.back * (-static_cast<float>(pan.m_translation.y) * k_slide_per_point) +
                      axes.right * (-static_cast<float>(pan.m_translation.x) * k_slide_per_point);
  setClampedPosition(m_camera_origin + d);
  // The orbit centre follows once the fingers lift (a cancelled pan has
  // moved the camera just the same).
  if (pan.m_state == ui::GestureState::Ended || pan.m_state == ui::GestureState::Cancelled) m_camera_focus += d;
}

void CameraController::handlePinch(ui::GestureState state, const glm::vec2& centre, float scale) {
  if (!m_camera) return;
  const bool finished = state == ui::GestureState::Ended || state == ui::GestureState::Cancelled;
  if (state == ui::GestureState::Began) {
    m_pinch_focus = intersectSceneWithPosition(ui::Point{centre.x, centre.y}, true);
    m_camera_origin = m_camera->get_position();
    // The floor under the fingers and the eye are fixed for the whole gesture, and steps are
    // allowed again.
    m_pinch_enable = true;
  }
  const int mode = m_camera_zoom_data.m_camera_mode;
  if (mode == k_mode_first_person) {
    // Closing the fingers backs off into orbit, once per gesture.
    if (scale < 1.0f) {
      m_pinch_enable = false;
      m_camera_zoom_data.m_camera_mode = k_mode_orbital;
      FPSToOrbital();
    }
  } else if (m_pinch_enable) {
    // A lambda, so that a rejected step can `return` and still reach the reset below.
    [&] {
      // For example, scale 1.9 gives k = 0.5; with the eye 10 from the pinch focus, m = 5, so the
      // eye moves 5 along its view axis.
      const float k = (scale - 1.0f) / k_pinch_divisor;
      const float m = k * glm::length(m_camera_origin - m_pinch_focus);
      const bool plan = m_camera->get_projection_type() == Camera::k_orthographic;
      glm::vec3 v;
      if (plan) {
        const float height = m_camera_origin.y - m;
        // A height outside the allowed band rejects the step and leaves the camera where it was.
        if (height <= k_min_distance || height >= k_max_distance) return;
        v = glm::vec3(k * (m_pinch_focus.x - m_camera_origin.x), -k * (m_pinch_focus.z - m_camera_origin.z), -m);
      } else {
        v = glm::vec3(0.0f, 0.0f, -m);
        // Perspective steps that would take the eye too far from the orbit focus are rejected.
        if (glm::length(m_camera_origin + m_camera->rotate_by_view(v) - m_camera_focus) >= k_max_distance) return;
      }
      const glm::vec3 position = m_camera_origin + m_camera->rotate_by_view(v);
      m_camera->set_position(position);
      // In plan view the focus is the floor under the eye, so the distance
      // stays the eye height the handles and snapping are scaled by.
      if (plan) m_camera_focus = glm::vec3(position.x, 0.0f, position.z);
      m_camera_zoom_data.m_camera_distance = glm::length(position - m_camera_focus);
      // Zooming in on an orbit down to eye height snaps the eye to eye height and switches to
      // first person.
      if (position.y <= k_eye_height && scale > 1.0f && m_camera_zoom_data.m_camera_mode == k_mode_orbital) {
        m_camera->set_position(glm::vec3(position.x, k_eye_height, position.z));
        m_camera_zoom_data.m_camera_mode = k_mode_first_person;
        orbitalToFPS();
      }
    }();
  }
  if (finished) m_pinch_enable = true;
}

float CameraController::pinchScaleFor(float zoom, const glm::vec2& centre) const {
  // A zoom that is 0, negative or NaN gives 1, which means no change.
  if (!m_camera || !(zoom > 0.0f)) return 1.0f;
  const glm::vec3 eye = m_camera->get_position();
  // A pinch moves the eye k = (scale - 1) / 1.8 of its way to the floor
  // under the fingers; what that way is decides the scale.
  const float reach = glm::length(eye - intersectSceneWithPosition(ui::Point{centre.x, centre.y}, true));
  const bool plan = m_camera->get_projection_type() == Camera::k_orthographic;
  const float distance = plan ? eye.y : glm::length(eye - m_camera_focus);
  if (!(reach > 0.0f) || !(distance > 0.0f)) return 1.0f;
  // The inverse of the pinch step. For example, zoom 2, distance 10 and reach 10 give 1 + 1.8 ×
  // 0.5 = 1.9, so k = 0.5 and the eye ends 10 / 2 = 5 away.
  return 1.0f + k_pinch_divisor * (1.0f - 1.0f / zoom) * distance / reach;
}

void CameraController::moveCamera(ui::Point velocity, ui::GestureState) {
  if (!m_camera) return;
  const HeadingAxes axes = headingAxes(*m_camera);
  const glm::vec3 d =
      (axes.right * static_cast<float>(velocity.x) + axes.back * static_cast<float>(velocity.y)) * k_pad_speed;
  setClampedPosition(m_camera->get_position() + d);
}

void CameraController::moveCamera(const glm::vec2& direction, double) {
  if (!m_camera) return;
  const glm::vec3 position = m_camera->get_position();
  // The step shrinks below eye height and is capped at 0.1; at half eye height it is 0.05.
  const float s = std::min(position.y / k_eye_height * k_joystick_step, k_joystick_step);
  const HeadingAxes axes = headingAxes(*m_camera);
  setClampedPosition(position + s * (axes.right * direction.x + axes.back * direction.y));
}

glm::vec3 CameraController::intersectSceneWithPosition(ui::Point p, bool onlyGround) const {
  if (!m_camera || !m_view) return glm::vec3(0.0f);
  const float w = static_cast<float>(m_view->frame().size.width);
  const float h = static_cast<float>(m_view->frame().size.height);
  if (!(w > 0.0f && h > 0.0f)) return glm::vec3(0.0f);
  // The y of the view point is flipped, so the ray measures it from the bottom.
  const pipeline::Ray ray =
      pipeline::screen_point_to_ray(static_cast<float>(p.x), h - static_cast<float>(p.y), w, h, *m_camera);
  if (!onlyGround && m_scene) {
    scene::PointPickQuery query(ray, m_scene, false, false);
    // The first pick wins when scene objects may be hit; otherwise the floor is used.
    if (!query.get_picks().empty()) return query.get_picks().front().m_point;
  }
  glm::vec3 ground(0.0f);
  // A ray that misses the ground gives (0,0,0), as a missing camera or view does.
  if (!pipeline::ray_ground_intersection(ray, ground)) return glm::vec3(0.0f);
  return ground;
}

// --- thumbnail cameras ---------------------------------------------------------

void CameraController::captureSnapshot(const std::shared_ptr<Camera>& camera, bool is3D) {
  if (!camera) return;
  pipeline::AABox walls;
  const int wallCount = scene::compute_bounds(m_scene, walls, scene::k_bounds_walls_only, glm::vec3(0.0f), -1.0f);
  const glm::vec3 centre = wallCount > 0 ? walls.get_center() : glm::vec3(0.0f);
  // With no walls, the centre is the origin and the radius is -1.
  const float radius = wallCount > 0 ? glm::length(walls.get_size()) / 2.0f * k_snapshot_reach : -1.0f;

  if (is3D) {
    camera->set_orientation(euler(k_orbit_pitch, 0.7853982f, 0.0f));
    const glm::mat4 view = camera->get_view_matrix();
    const glm::vec3 back = backward_axis(view);
    pipeline::AABox eye;
    const int count = scene::compute_light_space_bounds(m_scene, eye, view, centre, radius);
    // Nothing in the view-space bounds puts the camera at a default spot above the origin.
    if (count <= 0) {
      camera->set_position(back * k_min_distance + glm::vec3(0.0f, k_eye_height, 0.0f));
    } else {
      const glm::vec3 size = eye.get_size();
      const float fov = camera->get_fov() * glm::pi<float>() / 180.0f;
      // A box wider than 4:3 is fitted by its width, using the field of view widened by `k_wide`;
      // otherwise it is fitted by its height.
      float distance = size.x / size.y >= k_wide ? (size.x / 2.0f) / std::tan(fov * k_wide / 2.0f)
                                                  : (size.y / 2.0f) / std::tan(fov / 2.0f);
      // Backing off half the depth keeps the box's near face inside the frame.
      distance += size.z / 2.0f;
      // The bounds are in view space; the inverse view matrix brings their centre back into the
      // world.
      const glm::vec3 middle = glm::vec3(glm::inverse(view) * glm::vec4(eye.get_center(), 1.0f));
      camera->set_position(middle + back * distance);
    }
    camera->m_perspective_ratio = 1.0f;
    camera->m_in_transition = false;
    return;
  }

  pipeline::AABox plan;
  const int count = scene::compute_bounds(m_scene, plan, 0, centre, radius);
  glm::vec3 position(0.0f, k_min_distance, 0.0f);
  if (count > 0) {
    const glm::vec3 size = plan.get_size();
    float height = size.x / size.z >= k_wide ? size.x / 2.0f / 0.6666667f : size.z;
    // The height gets the margin and is never below `k_min_distance`.
    height = std::max(height + k_plan_margin, k_min_distance);
    const glm::vec3 middle = plan.get_center();
    position = glm::vec3(middle.x, height, middle.z);
  }
  // Orientation first: the orthographic size follows the height when the
  // position is set with the orthographic type.
  camera->set_orientation(euler(k_plan_pitch, 0.0f, 0.0f));
  camera->set_projection_type(Camera::k_orthographic);
  camera->set_position(position);
  camera->m_perspective_ratio = 0.0f;
  camera->m_in_transition = false;
}

void CameraController::setFurnitureTemplateCamera(const std::shared_ptr<Camera>& camera,
                                                  scene::SceneNode* furniture) {
  if (!camera) return;
  pipeline::AABox box(glm::vec3(0.0f));
  if (auto* node = dynamic_cast<scene::IBoundedNode*>(furniture)) {
    const pipeline::AABox world = node->world_bounds();
    // Bounds with min.x above max.x count as empty, and the box then stays a point at the origin.
    if (world.get_min().x <= world.get_max().x) box = world;
  }
  // The node turns with its plan object.
  float angle = 0.0f;
  if (furniture) {
    if (auto* pickable = dynamic_cast<scene::SelectionPickable*>(furniture->get_pickable())) {
      if (auto* furnishing = dynamic_cast<vault::HFurnishing*>(pickable->m_selection)) angle = furnishing->angle();
    }
  }
  const glm::vec3 centre = box.get_center();
  // The furnishing's angle is in degrees here and is turned into radians.
  const float yaw = (angle + 5.0f) * glm::pi<float>() / 180.0f;
  camera->set_orientation(euler(k_template_pitch, yaw, 0.0f));
  const glm::vec3 back = backward_axis(camera->get_view_matrix());
  float reach = 0.0f;
  for (const glm::vec3& corner : box.get_corners()) reach = std::max(reach, glm::length(corner - centre));
  camera->set_fov(k_template_fov);
  // Reach divided by the sine of the half field of view, so the sphere around the box fits the
  // view; reach 1 gives about 1.74. A zero reach uses 5, and any distance is capped at 50.
  float distance = reach > 0.0f ? reach / k_sin_template_half_fov : k_template_default_distance;
  distance = std::min(distance, k_template_max_distance);
  camera->set_position(centre + back * distance);
  camera->m_perspective_ratio = 1.0f;
  camera->m_in_transition = false;
}
