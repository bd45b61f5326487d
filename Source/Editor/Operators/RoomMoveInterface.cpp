/*
 * Moves the selected room step by step, measuring each step from m_last_point, the reference that
 * begin sets first. Each change asks the room-motion tool where the room's points would land and
 * snaps them onto magnet layer 3. It then applies the step plus the snap correction. end and
 * cancel then restore the handle size, the snapping layers and the context bar.
 */
#include "Editor/Operators/RoomMoveInterface.h"

#include <vector>

#include "Engine/scene/PickQuery.h"
#include "Engine/scene/Pickable.h"
#include "Model/Snapping/MagnetSnapper.h"
#include "Model/Tools/RoomMotion.h"
#include "Model/Vault.h"
#include "Scene/Handles/HandleScaleService.h"

RoomMoveInterface::RoomMoveInterface(Vault& vault) : m_tool(vault.create_room_motion()) {}

RoomMoveInterface::~RoomMoveInterface() { cancel(); }

bool RoomMoveInterface::accepts(const vistra::scene::SelectionPick& hit, Selection* selected) {
  return hit.m_pick_type == vistra::scene::k_pick_room && hit.m_selection &&
         hit.m_selection == selected;
}

void RoomMoveInterface::on_begin(const glm::vec3& point, Selection* object) {
  m_last_point = {point.x, point.y};
  MagnetSnapper& snapper = MagnetSnapper::instance();
  snapper.clear_active_layers();
  snapper.activate_layer(3);
  HandleScaleService::set_size(0.02f);
  m_tool->begin(Vault::room_of(object));
  fade_in();
}

bool RoomMoveInterface::on_change(const glm::vec3& point) {
  const glm::vec2 finger(point.x, point.y);
  const glm::vec2 drag = finger - m_last_point;
  glm::vec2 correction(0.0f);
  std::vector<glm::vec2> moved;
  // False means the tool refuses the step: nothing snaps, and correction stays zero. For example,
  // with the last point at (1, 1) and the finger at (2, 1), drag is (1, 0). A snap correction of
  // (0.05, 0) moves the room by (1.05, 0), and the next reference is (2.05, 1).
  if (m_tool->moved_points(drag, moved)) {
    MagnetSnapper::instance().snap_room(moved, correction);
    m_tool->change(drag + correction);
  }
  // A refused step still moves the reference: the next measures from here.
  m_last_point = finger + correction;
  return true;
}

void RoomMoveInterface::on_end() {
  m_tool->end();
  finish();
}

void RoomMoveInterface::on_cancel() {
  m_tool->cancel(catalogue());
  m_last_point = glm::vec2(0.0f);
  finish();
}

void RoomMoveInterface::finish() {
  HandleScaleService::reset_size();
  MagnetSnapper::instance().reset_active_layers();
  fade_out();
}
