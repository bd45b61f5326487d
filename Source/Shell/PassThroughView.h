#pragma once
// A panel over the plan that takes only the touches its controls take:
// a point lies inside it only over one of its touchable, shown subviews,
// so touches elsewhere fall through to the plan behind.
#include "Platform/ui/View.h"

class PassThroughView : public ui::View {
 public:
  using ui::View::View;
  bool pointInside(ui::Point p, const ui::Event* event) const override {
    for (const auto& subview : subviews()) {
      if (!subview->isUserInteractionEnabled() || subview->isHidden()) continue;
      if (subview->pointInside(convertPointToView(p, subview.get()), event)) return true;
    }
    return false;
  }
};
