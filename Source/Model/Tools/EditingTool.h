#pragma once
// Common base of the touch-driven editing tools: the plan graph engine they
// edit and the undo record of the gesture in progress. A gesture opens one
// undo edit at its begin; one that changed the plan records it, one that
// changed nothing leaves no open edit behind. A tool must not outlive its
// engine.
#include "Model/Plan/LandSurveyor.h"

namespace vault {

class EditingTool {
 public:
  explicit EditingTool(LandSurveyor& surveyor) : m_surveyor(&surveyor) {}
  EditingTool(const EditingTool&) = delete;
  EditingTool& operator=(const EditingTool&) = delete;

  LandSurveyor& surveyor() const { return *m_surveyor; }
  // The last gesture left an undo step.
  bool recorded() const { return m_recorded; }

 protected:
  ~EditingTool() = default;

  // Opens the gesture's undo edit. An edit already open (left by someone
  // else) is joined instead, as the undo manager does.
  void open_edit(const HObject* object) {
    m_recorded = false;
    m_joined_edit = m_surveyor->edit_is_open();
    m_surveyor->begin_edit(object);
    m_edit_pending = true;
  }
  // The gesture changed nothing: its own edit goes; a joined one is left to
  // its owner.
  void drop_edit() {
    if (!m_edit_pending) return;
    m_edit_pending = false;
    if (!m_joined_edit) m_surveyor->cancel_edit();
  }
  // The gesture is over: recorded when the plan changed, else dropped.
  void close_edit() {
    if (!m_edit_pending) return;
    m_edit_pending = false;
    m_recorded = m_surveyor->commit_or_cancel_edit();
  }
  // The gesture is given up: the plan goes back to what it was at the begin
  // and the edit goes, the history as it was before the gesture. Only for an
  // edit of its own: a joined one holds its owner's changes too.
  void revert_edit(const Object3DCollector& catalogue) {
    if (!can_revert()) return;
    m_edit_pending = false;
    m_surveyor->revert_edit(catalogue);
  }
  bool can_revert() const { return m_edit_pending && !m_joined_edit; }
  bool edit_pending() const { return m_edit_pending; }

  LandSurveyor* m_surveyor;

 private:
  bool m_edit_pending = false;
  bool m_joined_edit = false;
  bool m_recorded = false;
};

}  // namespace vault
