#pragma once
// The controller behind the context bar for one kind of selected object:
// it fills the bar, opens it beside the object, starts the matching editing
// mode in the presenter and carries out the bar's buttons on the plan model.
// A button that changes the plan leaves an undo step, and every recorded
// step is saved (the presenter has the plan's history see to it), so the
// buttons do not save one by one. The presenter makes
// one for each kind of selection (walls, rooms, furnishings and openings)
// and hands it every new selection of that kind.
//
// The selection is held through a link that lets go when the object is
// destroyed (merged away, removed, or rebuilt by an undo): a context never
// acts on an object that is gone.
#include <memory>

#include "Editor/Context/ContextDelegate.h"
#include "Editor/Operators/Screens.h"
#include "Editor/Presentation/PresenterScreens.h"
#include "Editor/Presentation/SelectionLink.h"
#include "Platform/ui/Geometry.h"

class ContextViewController;
class PresentationModel;
class Vault;

class HObjectContext : public ObjectContext,
                       public ContextDelegate,
                       public std::enable_shared_from_this<HObjectContext> {
 public:
  HObjectContext(Vault* vault, PresentationModel* presentation_model,
                 std::weak_ptr<ContextViewController> context_view_controller,
                 std::weak_ptr<ProjectScreen> project_view_controller);

  // None: the selection is forgotten and the bar closes (true). The object
  // already shown: false, nothing happens. Otherwise the bar opens for it.
  bool setSelection(Selection* selection, const ui::Rect& frame) override;
  void followSelection(Selection* selection) override { m_selection.reset(selection); }
  // Subclasses fill the bar first, then call this, which opens it.
  virtual void open(const ui::Rect& frame);

  std::shared_ptr<ContextViewController> contextViewController() const {
    return m_context_view_controller.lock();
  }
  void setContextViewController(std::weak_ptr<ContextViewController> bar) {
    m_context_view_controller = std::move(bar);
  }
  std::shared_ptr<ProjectScreen> projectViewController() const {
    return m_project_view_controller.lock();
  }
  void setProjectViewController(std::weak_ptr<ProjectScreen> screen) {
    m_project_view_controller = std::move(screen);
  }
  Selection* selection() const { return m_selection.get(); }
  const ui::Rect& selectionFrame() const { return m_selection_frame; }

 protected:
  void save_plan() const;

  PresentationModel* m_presentation_model;
  SelectionLink m_selection;
  ui::Rect m_selection_frame;
  Vault* m_vault_engine;
  std::weak_ptr<ContextViewController> m_context_view_controller;
  std::weak_ptr<ProjectScreen> m_project_view_controller;
};

// The context of a pick type (2 furnishing or opening, 3 wall, 4 room);
// null for any other type.
std::shared_ptr<HObjectContext> make_object_context(int pick_type, Vault& vault,
                                                    PresentationModel& presentation_model,
                                                    std::weak_ptr<ContextViewController> bar,
                                                    std::weak_ptr<ProjectScreen> projects);
// Has the presenter make these contexts for its selections.
void install_object_contexts(PresentationModel& presentation_model,
                             std::weak_ptr<ContextViewController> bar,
                             std::weak_ptr<ProjectScreen> projects);
