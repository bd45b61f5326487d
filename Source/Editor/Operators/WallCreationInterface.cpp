/*
 * Lets a wall be drawn anywhere, since accepts takes every pick. on_begin narrows the magnet
 * snapper to the axis layer and starts the vault's wall creation tool at the snapped point. Each
 * on_change adds the start layer and feeds the tool the next snapped point. on_end or on_cancel
 * closes the tool, then finish restores the handle size and the snapper's layers. The destructor
 * calls cancel.
 */
#include "Editor/Operators/WallCreationInterface.h"

#include "Model/Snapping/MagnetSnapper.h"
#include "Model/Tools/WallCreation.h"
#include "Model/Vault.h"
#include "Platform/ui/DAAlertController.h"
#include "Scene/Handles/HandleScaleService.h"

namespace {
// Layers of the magnets a drawn wall snaps to: wall axes and points, and,
// once the drawing has begun, the guides through its own start.
constexpr int k_axis_layer = 3;
constexpr int k_start_layer = 0;
}  // namespace

WallCreationInterface::WallCreationInterface(Vault& vault) : m_tool(vault.create_wall_creation()) {}

WallCreationInterface::~WallCreationInterface() { cancel(); }

bool WallCreationInterface::accepts(const vistra::scene::SelectionPick&, Selection*) {
  // Every pick is accepted, so in drawing mode a drag may start on any object or on empty ground.
  return true;
}

void WallCreationInterface::on_begin(const glm::vec3& point, Selection*) {
  MagnetSnapper& snapper = MagnetSnapper::instance();
  // Layers left active by another operator are cleared first, so they cannot pull the first point.
  snapper.clear_active_layers();
  snapper.activate_layer(k_axis_layer);
  HandleScaleService::set_size(0.08f);
  m_tool->begin(snapper.snap_point({point.x, point.y}));
}

bool WallCreationInterface::on_change(const glm::vec3& point) {
  MagnetSnapper& snapper = MagnetSnapper::instance();
  snapper.activate_layer(k_start_layer);
  m_tool->change(snapper.snap_point({point.x, point.y}));
  return true;
}

void WallCreationInterface::on_end() {
  // A false end means the tool made no wall. The alert is given no view controller, and its one
  // button has no action.
  if (!m_tool->end()) {
    DAAlertController::showAlertViewInViewController(
        nullptr, "InvalidCreation", "ExplainInvalidCreation",
        {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault, nullptr)});
  }
  // finish runs after both outcomes, so the handle size and snapper layers come back either way.
  finish();
}

void WallCreationInterface::on_cancel() {
  m_tool->cancel();
  finish();
}

void WallCreationInterface::finish() {
  HandleScaleService::reset_size();
  MagnetSnapper::instance().reset_active_layers();
}
