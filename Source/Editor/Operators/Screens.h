#pragma once
// What the editing operators and the presenter ask of the screens around
// them. The projects
// screen and the context bar implement these; the application wires them in.
// Operators hold them weakly: a screen that went away is simply not told.

#include <memory>

class Vault;

// The projects screen, which saves the plan after every completed edit.
class ProjectScreen {
 public:
  virtual ~ProjectScreen() = default;
  // Renders fresh thumbnails and writes the open plan over its file on a
  // later frame; returns at once.
  virtual void save_plan() = 0;
};

// Has the screen save the plan after every edit the plan's history records,
// once per undo step: a gesture's end, a button of the context bar, a drop
// from a browser alike. The vault holds the screen weakly.
void save_recorded_edits(Vault& vault, std::weak_ptr<ProjectScreen> screen);

class ObjectContext;

namespace ui {
class Control;
}

// The floating bar of actions beside the selected object.
class ContextBar {
 public:
  virtual ~ContextBar() = default;
  // The context whose actions the bar's buttons run (held weakly by the bar).
  virtual void setDelegate(const std::shared_ptr<ObjectContext>& context) = 0;
  // Nearly transparent and deaf to touches while the object is dragged.
  virtual void fadeIn() = 0;
  // Opaque and touchable again.
  virtual void fadeOut() = 0;
  // Passed on to the bar's context: the drag ended on a valid object...
  virtual void update() = 0;
  // ... or the object is gone.
  virtual void removeSelection() = 0;
  // The row that removes the object, while the bar has one.
  virtual std::shared_ptr<ui::Control> removeButton() const { return nullptr; }
};
