/*
 * Moves the selected wall. accepts takes only a wall or wall-arrow pick on the object that is
 * already selected. on_begin records the finger, narrows snapping to layer 3, starts the vault's
 * wall motion tool on that wall and fades in. Each on_change asks the tool for the ends moved by
 * the finger's step, snaps them and commits them. m_last_point carries the finger position of the
 * last accepted step from one change to the next. on_end and on_cancel close the tool, and finish
 * restores the layers, handle size and fade.
 */
#include "Editor/Operators/WallMoveInterface.h"

#include "Engine/scene/PickQuery.h"
#include "Engine/scene/Pickable.h"
#include "Model/Snapping/MagnetSnapper.h"
#include "Model/Tools/WallMotion.h"
#include "Model/Vault.h"
#include "Scene/Handles/HandleScaleService.h"

WallMoveInterface::WallMoveInterface(Vault& vault) : m_tool(vault.create_wall_motion()) {}

WallMoveInterface::~WallMoveInterface() { cancel(); }

bool WallMoveInterface::accepts(const vistra::scene::SelectionPick& hit, Selection* selected) {
  // The pick must be the very object already selected: a tap selects the wall first, and only then
  // does a drag move it.
  return hit.m_selection && hit.m_selection == selected &&
         (hit.m_pick_type == vistra::scene::k_pick_wall ||
          hit.m_pick_type == vistra::scene::k_pick_wall_arrow);
}

void WallMoveInterface::on_begin(const glm::vec3& point, Selection* object) {
  m_last_point = {point.x, point.y};
  HandleScaleService::set_size(0.01f);
  MagnetSnapper& snapper = MagnetSnapper::instance();
  snapper.clear_active_layers();
  snapper.activate_layer(3);
  m_tool->begin(Vault::wall_of(object));
  fade_in();
}

bool WallMoveInterface::on_change(const glm::vec3& point) {
  const glm::vec2 finger(point.x, point.y);
  glm::vec2 front, back;
  // A refused drag keeps the last point: the next step measures from it.
  if (!m_tool->translated_ends(finger - m_last_point, front, back)) return true;
  const glm::vec2 correction = MagnetSnapper::instance().snap_wall(front, back);
  // The snap correction is applied only across the wall. Axis 1 shifts x and axis 0 shifts y, and
  // any other axis value leaves the ends unsnapped. For example, with axis 1 a correction of
  // (0.05, 0.02) moves both ends 0.05 in x only.
  if (m_tool->axis() == 1) {
    front.x += correction.x;
    back.x += correction.x;
  } else if (m_tool->axis() == 0) {
    front.y += correction.y;
    back.y += correction.y;
  }
  // The stored point adds the whole correction vector to the finger. A change the tool refuses
  // leaves it untouched, as a refused translation does.
  if (m_tool->change(front, back)) m_last_point = finger + correction;
  return true;
}

void WallMoveInterface::on_end() {
  const bool whole = m_tool->end();
  finish();
  // The wall collapsed and was erased: the bar has nothing left to show.
  if (!whole) remove_context_selection();
}

void WallMoveInterface::on_cancel() {
  m_tool->cancel(catalogue());
  // Zeroed so no stale point survives. on_begin sets it again before the next step.
  m_last_point = glm::vec2(0.0f);
  finish();
}

void WallMoveInterface::finish() {
  MagnetSnapper::instance().reset_active_layers();
  HandleScaleService::reset_size();
  fade_out();
}
