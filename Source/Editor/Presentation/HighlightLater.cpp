/*
 * Both functions post a callback to the main queue that holds the button only weakly, so a button
 * destroyed before the queue runs is simply skipped.
 */
#include "Editor/Presentation/HighlightLater.h"

#include <memory>

#include "Platform/foundation/RunLoop.h"
#include "Platform/ui/Control.h"

namespace {

template <class F>
void later(ui::Control& button, F&& apply) {
  std::weak_ptr<ui::View> weak = button.weak_from_this();
  platform::MainQueue::post([weak, apply] {
    // weak_from_this yields a View, and the object is the Control passed in, so the cast back is
    // to that same object.
    if (auto view = weak.lock()) apply(static_cast<ui::Control&>(*view));
  });
}

}  // namespace

void highlight_as_selected_later(ui::Control& button) {
  later(button, [](ui::Control& control) { control.setHighlighted(control.isSelected()); });
}

void highlight_later(ui::Control& button) {
  later(button, [](ui::Control& control) { control.setHighlighted(true); });
}
