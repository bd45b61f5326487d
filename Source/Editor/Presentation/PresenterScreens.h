#pragma once
// What the presenter asks of the screens it serves, besides the projects
// screen and the context bar of the operators. The main editing screen and
// the object contexts implement these.
#include <memory>

#include <glm/vec2.hpp>

#include "Platform/ui/Geometry.h"

class Selection;

namespace ui {
class View;
}

// The main editing screen, which lies over the 3D view and hands the
// presenter every touch of the plan.
class EditingScreen {
 public:
  virtual ~EditingScreen() = default;
  // 0: the wall-drawing button is unselected.
  virtual void update(int flag) = 0;
  // The view whose points touches are given in.
  virtual std::shared_ptr<ui::View> view() const = 0;
  // Closes the options menu once the camera-mode buttons have swapped.
  virtual void closeOptionMenu() {}
};

// The controller behind the context bar for one kind of object (walls,
// rooms, furnishings).
class ObjectContext {
 public:
  virtual ~ObjectContext() = default;
  // Fills and opens the bar beside the frame; none closes it. False, with
  // nothing done, for the selection already shown.
  virtual bool setSelection(Selection* selection, const ui::Rect& frame) = 0;
  // The object shown stands again, where it was, as a new object (a drag
  // given up rebuilt it): the bar stays as it is and acts on that one.
  virtual void followSelection(Selection* /*selection*/) {}
  // A tap at a plan point while the object's name is typed: true when it
  // fell in the name's label and put the caret there (typing goes on).
  virtual bool placeCaret(const glm::vec2& /*plan_point*/) { return false; }
};
