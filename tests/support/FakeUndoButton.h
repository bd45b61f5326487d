#pragma once
// An undo or redo button as the undo manager drives it: what it was last told.
#include "Model/History/UndoRedoButtons.h"

namespace testsupport {

class FakeUndoButton : public IUndoButton {
 public:
  void set_enabled(bool e) override { enabled = e; }
  void set_alpha(double a) override { alpha = a; }
  bool enabled = true;
  double alpha = -1.0;
};

}  // namespace testsupport
