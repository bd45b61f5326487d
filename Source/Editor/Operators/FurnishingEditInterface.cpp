#include "Editor/Operators/FurnishingEditInterface.h"

#include <array>
#include <cmath>
#include <glm/geometric.hpp>
#include <vector>

#include "Engine/pipeline/Camera.h"
#include "Engine/scene/PickQuery.h"
#include "Engine/scene/Pickable.h"
#include "Model/History/UndoRedo.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/HWall.h"
#include "Model/Snapping/MagnetSnapper.h"
#include "Model/Vault.h"
#include "Platform/ui/DAAlertController.h"
#include "Scene/Handles/HandleScaleService.h"

using namespace vistra::scene;

namespace {

constexpr int k_furnishing_layer = 2;

// Plan (x, y, height) to world (x, height, -y).
glm::vec3 to_world(const glm::vec3& plan) { return {plan.x, plan.z, -plan.y}; }

// A step that came out as no number (a handle on a flat model) changes
// nothing rather than blowing the scale up.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

bool project_on_line(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b, glm::vec2& out) {
  const glm::dvec2 da(a), d = glm::dvec2(b) - da;
  const double length = glm::length(d);
  if (!(length > 0.0)) return false;
  out = glm::vec2(da + d * (glm::dot(glm::dvec2(p) - da, d) / length) / length);
  return true;
}

FurnishingEditInterface::FurnishingEditInterface(Vault& vault)
    : m_vault(&vault), m_refusal(vault::OpeningFit::Fits) {}

FurnishingEditInterface::~FurnishingEditInterface() { cancel(); }

bool FurnishingEditInterface::accepts(const SelectionPick& hit, Selection* selected) {
  if (!hit.m_selection || hit.m_selection != selected) return false;
  auto* object = dynamic_cast<vault::HFurnishing*>(selected);
  if (!object) return false;
  const int type = hit.m_pick_type;
  if (type == k_pick_furnishing || type == k_pick_furnishing_marker) {
    m_object = object;
    m_mode = Mode::Move;
    return true;
  }
  if (type == k_pick_rotation_handle) {
    m_object = object;
    m_mode = Mode::Rotate;
    m_drag_plane = {{0.0f, 1.0f, 0.0f}, object->position().z + object->depth() / 2.0f};
    return true;
  }
  if (type >= k_pick_scale_x && type <= k_pick_scale_minus_z) {
    static constexpr std::array<glm::vec3, 6> k_axes = {glm::vec3(1, 0, 0),  glm::vec3(0, 1, 0),
                                                        glm::vec3(0, 0, 1),  glm::vec3(-1, 0, 0),
                                                        glm::vec3(0, -1, 0), glm::vec3(0, 0, -1)};
    m_object = object;
    m_mode = Mode::Scale;
    m_scale_axis = k_axes[static_cast<std::size_t>(type - k_pick_scale_x)];
    const float a = glm::radians(object->angle());
    const float c = std::cos(a), s = std::sin(a);
    const glm::vec3 turned(m_scale_axis.x * c - m_scale_axis.y * s,
                           m_scale_axis.x * s + m_scale_axis.y * c, m_scale_axis.z);
    m_drag_plane = plane_through_axis(turned);
    return true;
  }
  if (type == k_pick_move_handle || type == k_pick_move_handle2) {
    m_object = object;
    m_mode = Mode::Lift;
    m_drag_plane = plane_through_axis({0.0f, 0.0f, 1.0f});
    return true;
  }
  return false;
}

DragPlane FurnishingEditInterface::plane_through_axis(const glm::vec3& axis) const {
  const glm::vec3 a = to_world(axis);
  if (!m_camera) return {{0.0f, 1.0f, 0.0f}, 0.0f};
  const glm::mat4& view = m_camera->get_view_matrix();
  const glm::vec3 right(view[0][0], view[1][0], view[2][0]);
  const glm::vec3 up(view[0][1], view[1][1], view[2][1]);
  const glm::vec3 back(view[0][2], view[1][2], view[2][2]);
  const float along_up = glm::dot(a, up);
  if (along_up == 0.0f) return {-back, 0.0f};
  const glm::vec3 across = right + (-glm::dot(a, right) / along_up) * up;
  const glm::vec3 normal = -glm::normalize(glm::cross(a, across));
  return {normal, glm::dot(normal, to_world(m_object ? m_object->position() : glm::vec3(0.0f)))};
}

void FurnishingEditInterface::on_begin(const glm::vec3& point, Selection* selection) {
  auto* object = dynamic_cast<vault::HFurnishing*>(selection);
  m_object = object;
  if (!object) return;
  m_object_id = object->id();
  m_joined_edit = m_vault->edit_is_open();
  m_refusal = vault::OpeningFit::Fits;
  m_vault->begin_edit_with_ids({m_object_id}, vault::UndoRedo::kFurnishings);
  m_begin = {object->position(), object->angle(), object->scale(), nullptr};
  if (object->is_opening()) m_begin.wall = static_cast<vault::HOpening*>(object)->wall();
  HandleScaleService::set_size(0.02f);
  const glm::vec2 finger(point.x, point.y);
  switch (m_mode) {
    case Mode::Move: {
      MagnetSnapper& snapper = MagnetSnapper::instance();
      snapper.clear_active_layers();
      if (!object->is_opening()) snapper.activate_layer(k_furnishing_layer);
      // Its own magnets would hold it where it is.
      object->remove_magnet_layer(k_furnishing_layer);
      m_grab_offset = finger - object->plan_position();
      m_start_height = object->position().z;
      fade_in();
      break;
    }
    case Mode::Rotate:
      m_rotation_start_vector = finger - object->plan_position();
      m_rotation_start_angle = object->angle();
      fade_in();
      break;
    case Mode::Scale:
      m_scale_start_point = point;
      m_start_scale = object->scale();
      m_start_position = object->position();
      fade_in();
      break;
    case Mode::Lift:
      m_lift_start_point = point;
      m_start_position = object->position();
      break;
  }
}

bool FurnishingEditInterface::on_change(const glm::vec3& point) {
  if (!m_object) return false;
  switch (m_mode) {
    case Mode::Move:
      move_to(point);
      break;
    case Mode::Rotate:
      rotate_to(point);
      break;
    case Mode::Scale:
      scale_to(point);
      break;
    case Mode::Lift:
      lift_to(point);
      break;
  }
  return true;
}

void FurnishingEditInterface::move_to(const glm::vec3& point) {
  const glm::vec2 target = glm::vec2(point.x, point.y) - m_grab_offset;
  if (!m_object->is_opening()) {
    m_object->set_position({target, m_start_height});
    const auto corners = m_object->magnet_positions();
    glm::vec2 correction(0.0f);
    MagnetSnapper::instance().snap_furnishing({corners.begin(), corners.end()}, correction);
    m_object->set_position({target + correction, m_start_height});
    return;
  }
  // Where it can't go it stays at its last place. Pushed past an end of its
  // own wall or against a neighbour there, that place is where the drag
  // ends; over another wall or none, the drag remembers why in case it ends
  // there.
  auto* opening = static_cast<vault::HOpening*>(m_object);
  vault::HWall* wall = m_vault->nearest_wall(target, true);
  glm::vec2 on_axis;
  if (!wall || !project_on_line(target, wall->front_position(), wall->back_position(), on_axis)) {
    m_refusal = vault::OpeningFit::NoWall;
    return;
  }
  const glm::vec3 at(on_axis, opening->position().z);
  const vault::OpeningFit fit = opening->fit_on(at, wall);
  if (fit == vault::OpeningFit::Fits) opening->place_on_wall(at, wall);
  m_refusal = wall == opening->wall() ? vault::OpeningFit::Fits : fit;
}

void FurnishingEditInterface::rotate_to(const glm::vec3& point) {
  // An opening takes its wall's direction: it does not turn.
  if (m_object->is_opening()) return;
  const glm::vec2 v = glm::vec2(point.x, point.y) - m_object->plan_position();
  // Started on, or now over, the object's centre: no direction to turn to.
  if (glm::length(m_rotation_start_vector) == 0.0f || glm::length(v) == 0.0f) return;
  const float turn = signed_angle_deg(m_rotation_start_vector, v);
  if (!std::isfinite(turn)) return;
  m_object->set_angle(snap_angle_to_right_angle(m_rotation_start_angle + turn));
}

void FurnishingEditInterface::scale_to(const glm::vec3& point) {
  const float alpha = glm::radians(m_object->angle());
  const glm::vec3 d = point - m_scale_start_point;
  const float c = std::cos(alpha), s = std::sin(-alpha);
  const glm::vec3& a = m_scale_axis;
  const glm::vec3 extent = m_object->extent();
  const glm::vec3 step(finite_or_zero(a.x * (d.x * c - d.y * s) / extent.x),
                       finite_or_zero((d.y * c + d.x * s) * a.y / extent.y),
                       finite_or_zero(d.z * a.z / extent.z));
  const glm::vec3 kept = m_object->scale();
  if (!m_object->set_scale(m_start_scale + step)) return;
  // The opposite face stays: the centre moves half the growth along the axis.
  const float hx = a.x * step.x * extent.x / 2.0f;
  const float hy = a.y * step.y * extent.y / 2.0f;
  const float downwards = a.z < 0.0f ? 1.0f : 0.0f;
  const glm::vec3 position(m_start_position.x + c * hx - std::sin(alpha) * hy,
                           m_start_position.y + std::sin(alpha) * hx + c * hy,
                           m_start_position.z + a.z * step.z * extent.z * downwards);
  if (!m_object->is_opening()) {
    m_object->set_position(position);
    return;
  }
  auto* opening = static_cast<vault::HOpening*>(m_object);
  if (!opening->place_on_wall(position, opening->wall())) m_object->set_scale(kept);
}

void FurnishingEditInterface::lift_to(const glm::vec3& point) {
  glm::vec3 position = m_start_position;
  position.z += point.z - m_lift_start_point.z;
  if (m_object->is_opening()) {
    auto* opening = static_cast<vault::HOpening*>(m_object);
    opening->place_on_wall(position, opening->wall());
    return;
  }
  // A piece that stands on the floor stays there.
  if (m_object->height_from_ground() == 0.0f) return;
  m_object->set_position(position);
}

void FurnishingEditInterface::on_end() {
  // A hidden opening (its wall hidden, or dropped off every wall) goes below.
  if (m_object && m_object->is_visible() && m_refusal != vault::OpeningFit::Fits) {
    const bool dropped = m_joined_edit;
    refuse_placement();
    finish();
    // A drop's browser tells, knowing whether the drag was given up.
    if (!dropped) tell_opening_refused(m_refusal);
    return;
  }
  if (m_object) {
    // One step for the drag, none when the plan model refused every move.
    if (!remove_if_hidden(release())) m_vault->commit_or_cancel_edit();
  }
  finish();
}

void FurnishingEditInterface::on_cancel() {
  if (m_object) {
    if (m_joined_edit) {
      restore_start();
      // A drop given up: the piece stays where it was dropped (an opening
      // off every wall goes), and the drop is recorded.
      if (!remove_if_hidden(release())) m_vault->commit_or_cancel_edit();
    } else {
      put_back();
    }
  }
  finish();
}

void FurnishingEditInterface::put_back() {
  restore_start();
  release();
  // Not back to the byte (an opening's place on its wall): the plan is
  // rebuilt from the edit's begin.
  if (!m_vault->cancel_edit_if_unchanged()) m_vault->revert_edit(catalogue());
}

void FurnishingEditInterface::refuse_placement() {
  if (!m_joined_edit) {
    put_back();
    return;
  }
  // The drop's edit, holding the new opening, is completed with its removal
  // and so leaves no step.
  vault::HFurnishing* dropped = release();
  if (!m_vault->remove_furnishing(dropped)) m_vault->commit_or_cancel_edit();
}

void FurnishingEditInterface::restore_start() {
  if (m_object->scale() != m_begin.scale) m_object->set_scale(m_begin.scale);
  if (m_object->is_opening()) {
    auto* opening = static_cast<vault::HOpening*>(m_object);
    if (opening->position() != m_begin.position || opening->wall() != m_begin.wall)
      opening->place_on_wall(m_begin.position, m_begin.wall);
    return;
  }
  if (m_object->angle() != m_begin.angle) m_object->set_angle(m_begin.angle);
  if (m_object->position() != m_begin.position) m_object->set_position(m_begin.position);
}

vault::HFurnishing* FurnishingEditInterface::release() {
  vault::HFurnishing* object = m_object;
  if (object && !object->is_opening()) object->add_magnet_layer(k_furnishing_layer);
  m_object = nullptr;
  return object;
}

bool FurnishingEditInterface::remove_if_hidden(vault::HFurnishing* object) {
  if (!object || !object->is_opening() || object->is_visible()) return false;
  // The vault joins the removal to the drag's open edit and completes it.
  return m_vault->remove_furnishing(object);
}

void FurnishingEditInterface::finish() {
  release();
  m_grab_offset = glm::vec2(0.0f);
  m_start_height = 0.0f;
  m_scale_start_point = glm::vec3(0.0f);
  m_rotation_start_vector = glm::vec2(0.0f);
  m_rotation_start_angle = 0.0f;
  m_object_id.clear();
  m_joined_edit = false;
  m_mode = Mode::Move;
  HandleScaleService::reset_size();
  MagnetSnapper::instance().reset_active_layers();
  fade_out();
}

void tell_opening_refused(vault::OpeningFit why) {
  const char* title = "OpeningNeedsWallTitle";
  const char* message = "OpeningNeedsWallMessage";
  if (why == vault::OpeningFit::WallTooShort) {
    title = "OpeningWallTooShortTitle";
    message = "OpeningWallTooShortMessage";
  } else if (why == vault::OpeningFit::NoRoom) {
    title = "OpeningNoRoomTitle";
    message = "OpeningNoRoomMessage";
  }
  DAAlertController::showAlertViewInViewController(
      nullptr, std::string(title), std::string(message),
      {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault, nullptr)});
}
