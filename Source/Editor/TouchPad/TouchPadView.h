#pragma once
// The touch pad's area over the plan: it claims a touch only where one of
// its interactive subviews (the pad or the joystick) lies and lets every
// other touch through to the plan below.
#include "Platform/ui/View.h"

class TouchPadView : public ui::View {
 public:
  using ui::View::View;
  bool pointInside(ui::Point p, const ui::Event* event) const override;
};
