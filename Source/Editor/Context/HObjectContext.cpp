/*
 * Base of the per-kind contexts, and the factory that makes them. setSelection is the entry point:
 * a new object replaces the link and runs the virtual open. Subclass versions of open set up the
 * bar, then call down here to place it. Null instead closes the bar. The bar and the project
 * screen are held weakly, so every use locks them and does nothing once they are gone.
 */
#include "Editor/Context/HObjectContext.h"

#include "Editor/Context/ContextViewController.h"
#include "Editor/Context/HFurnishingContext.h"
#include "Editor/Context/HRoomContext.h"
#include "Editor/Context/HWallContext.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Engine/scene/Pickable.h"

HObjectContext::HObjectContext(Vault* vault, PresentationModel* presentation_model,
                               std::weak_ptr<ContextViewController> context_view_controller,
                               std::weak_ptr<ProjectScreen> project_view_controller)
    : m_presentation_model(presentation_model),
      m_vault_engine(vault),
      m_context_view_controller(std::move(context_view_controller)),
      m_project_view_controller(std::move(project_view_controller)) {}

bool HObjectContext::setSelection(Selection* selection, const ui::Rect& frame) {
  if (!selection) {
    m_selection.reset();
    if (auto bar = contextViewController()) bar->close();
    return true;
  }
  // Raw pointers are compared, so reselecting the shown object neither reopens nor moves the bar,
  // even when the frame differs.
  if (selection == m_selection.get()) return false;
  m_selection.reset(selection);
  // open runs before the frame is stored. While it runs, selectionFrame still holds the previous
  // frame, and the new one arrives only as open's argument.
  open(frame);
  m_selection_frame = frame;
  selection->print_debug();
  return true;
}

void HObjectContext::open(const ui::Rect& frame) {
  if (auto bar = contextViewController()) bar->open(frame);
}

// Does nothing once the project screen is gone.
void HObjectContext::save_plan() const {
  if (auto screen = projectViewController()) screen->save_plan();
}

// Each call makes a fresh context. All of them share the same bar and screen links.
std::shared_ptr<HObjectContext> make_object_context(int pick_type, Vault& vault,
                                                    PresentationModel& presentation_model,
                                                    std::weak_ptr<ContextViewController> bar,
                                                    std::weak_ptr<ProjectScreen> projects) {
  switch (pick_type) {
    case vistra::scene::k_pick_wall:
      return std::make_shared<HWallContext>(&vault, &presentation_model, std::move(bar),
                                            std::move(projects));
    case vistra::scene::k_pick_room:
      return std::make_shared<HRoomContext>(&vault, &presentation_model, std::move(bar),
                                            std::move(projects));
    case vistra::scene::k_pick_furnishing:
      return std::make_shared<HFurnishingContext>(&vault, &presentation_model, std::move(bar),
                                                  std::move(projects));
    // Any other pick type gives null, so that selection gets no context.
    default:
      return nullptr;
  }
}

void install_object_contexts(PresentationModel& presentation_model,
                             std::weak_ptr<ContextViewController> bar,
                             std::weak_ptr<ProjectScreen> projects) {
  // Captures the presenter by raw pointer and reads its vault on each call instead of capturing
  // the vault.
  PresentationModel* presenter = &presentation_model;
  presentation_model.set_context_factory(
      [presenter, bar = std::move(bar), projects = std::move(projects)](int pick_type) {
        // The HObjectContext pointer converts to the ObjectContext that the factory returns.
        return std::shared_ptr<ObjectContext>(
            make_object_context(pick_type, presenter->vault(), *presenter, bar, projects));
      });
}
