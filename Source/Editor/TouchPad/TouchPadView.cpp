#include "Editor/TouchPad/TouchPadView.h"

bool TouchPadView::pointInside(ui::Point p, const ui::Event* event) const {
  for (const std::shared_ptr<ui::View>& subview : subviews()) {
    // A hidden picture (the pad in joystick mode) is not there to touch.
    if (subview->isHidden() || !subview->isUserInteractionEnabled()) continue;
    if (subview->pointInside(convertPointToView(p, subview.get()), event)) return true;
  }
  return false;
}
