/*
 * Registers a vault listener that saves the plan through a still-living projects screen.
 */
#include "Editor/Operators/Screens.h"

#include "Model/Vault.h"

void save_recorded_edits(Vault& vault, std::weak_ptr<ProjectScreen> screen) {
  vault.set_recorded_listener([screen = std::move(screen)] {
    if (auto projects = screen.lock()) projects->save_plan();
  });
}
