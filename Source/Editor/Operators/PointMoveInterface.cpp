/*
 * Drives the drag of a wall's end point through a point-motion tool that the vault creates.
 * accepts hands the tool the selected wall before a drag can begin. begin limits snapping to
 * magnet layer 3, shrinks the handle scale and starts the tool on the picked point. Each change
 * passes the tool the snapped finger position.
 */
#include "Editor/Operators/PointMoveInterface.h"

#include "Engine/scene/PickQuery.h"
#include "Engine/scene/Pickable.h"
#include "Model/Plan/HPoint.h"
#include "Model/Snapping/MagnetSnapper.h"
#include "Model/Tools/PointMotion.h"
#include "Model/Vault.h"
#include "Scene/Handles/HandleScaleService.h"

PointMoveInterface::PointMoveInterface(Vault& vault) : m_tool(vault.create_point_motion()) {}

PointMoveInterface::~PointMoveInterface() { cancel(); }

bool PointMoveInterface::accepts(const vistra::scene::SelectionPick& hit, Selection* selected) {
  vault::HWall* wall = Vault::wall_of(selected);
  if (!wall) return false;
  // The wall is set even when the hit is not a point, so the tool holds the last wall offered.
  m_tool->set_wall(wall);
  return hit.m_pick_type == vistra::scene::k_pick_point;
}

void PointMoveInterface::on_begin(const glm::vec3&, Selection* object) {
  MagnetSnapper& snapper = MagnetSnapper::instance();
  snapper.clear_active_layers();
  snapper.activate_layer(3);
  HandleScaleService::set_size(0.02f);
  m_tool->begin(dynamic_cast<vault::HPoint*>(object));
  fade_in();
}

bool PointMoveInterface::on_change(const glm::vec3& point) {
  m_tool->change(MagnetSnapper::instance().snap_point({point.x, point.y}));
  return true;
}

// The end path goes through finish, which ends the tool and then lets go.
void PointMoveInterface::on_end() { finish(); }

// A cancelled drag puts the plan back as it was and saves nothing.
void PointMoveInterface::on_cancel() {
  // Cancel skips finish but still runs let_go, so the bar, snapping layers and handle size are
  // restored either way.
  let_go(m_tool->cancel(catalogue()));
}

void PointMoveInterface::finish() { let_go(m_tool->end(&catalogue())); }

// The tool's result decides whether the context bar is updated or cleared.
void PointMoveInterface::let_go(bool wall_kept) {
  if (wall_kept)
    update_context();
  else
    remove_context_selection();
  HandleScaleService::reset_size();
  MagnetSnapper::instance().reset_active_layers();
  fade_out();
}
