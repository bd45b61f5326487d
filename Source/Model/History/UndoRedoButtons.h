#pragma once
// The undo and redo buttons of the editing screen as the undo manager sees
// them: enabled at full opacity, disabled at 0.2.
#include <memory>

namespace ui {
class Control;
}

// What the undo manager needs of a button.
class IUndoButton {
 public:
  virtual ~IUndoButton() = default;
  virtual void set_enabled(bool enabled) = 0;
  virtual void set_alpha(double alpha) = 0;
};

class UndoRedoButtons {
 public:
  static constexpr double kEnabledAlpha = 1.0;
  static constexpr double kDisabledAlpha = 0.2;

  // Both buttons are kept alive for as long as the pair lives; either may be
  // null.
  UndoRedoButtons(std::shared_ptr<IUndoButton> undo, std::shared_ptr<IUndoButton> redo);
  UndoRedoButtons(const UndoRedoButtons&) = delete;
  UndoRedoButtons& operator=(const UndoRedoButtons&) = delete;

  void set_undo_enabled(bool enabled);
  void set_redo_enabled(bool enabled);

  IUndoButton* undo_button() const { return m_undo.get(); }
  IUndoButton* redo_button() const { return m_redo.get(); }

 private:
  std::shared_ptr<IUndoButton> m_undo;
  std::shared_ptr<IUndoButton> m_redo;
};

std::unique_ptr<UndoRedoButtons> make_undo_redo_buttons(std::shared_ptr<IUndoButton> undo,
                                                        std::shared_ptr<IUndoButton> redo);
// The interface's own buttons (any control), adapted.
std::unique_ptr<UndoRedoButtons> make_undo_redo_buttons(std::shared_ptr<ui::Control> undo,
                                                        std::shared_ptr<ui::Control> redo);
void destroy_undo_redo_buttons(std::unique_ptr<UndoRedoButtons> buttons);
