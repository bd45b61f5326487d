/*
 * Passes the undo manager's enable and disable requests to two buttons, setting each button's
 * enabled flag and its opacity together: full when enabled, dimmed when not. Interface controls
 * are wrapped in an adapter, so both factory overloads give the same pair type. A null control or
 * button makes every request for that side do nothing.
 */
#include "Model/History/UndoRedoButtons.h"

#include "Platform/ui/Control.h"

namespace {

class ControlButton : public IUndoButton {
 public:
  explicit ControlButton(std::shared_ptr<ui::Control> control) : m_control(std::move(control)) {}
  void set_enabled(bool enabled) override { m_control->setEnabled(enabled); }
  void set_alpha(double alpha) override { m_control->setAlpha(alpha); }

 private:
  std::shared_ptr<ui::Control> m_control;
};

// A null button is skipped, so a pair with one button or none still takes both calls.
void apply(IUndoButton* button, bool enabled) {
  if (!button) return;
  button->set_enabled(enabled);
  button->set_alpha(enabled ? UndoRedoButtons::kEnabledAlpha : UndoRedoButtons::kDisabledAlpha);
}

}  // namespace

UndoRedoButtons::UndoRedoButtons(std::shared_ptr<IUndoButton> undo,
                                 std::shared_ptr<IUndoButton> redo)
    : m_undo(std::move(undo)), m_redo(std::move(redo)) {}

void UndoRedoButtons::set_undo_enabled(bool enabled) { apply(m_undo.get(), enabled); }

void UndoRedoButtons::set_redo_enabled(bool enabled) { apply(m_redo.get(), enabled); }

std::unique_ptr<UndoRedoButtons> make_undo_redo_buttons(std::shared_ptr<IUndoButton> undo,
                                                        std::shared_ptr<IUndoButton> redo) {
  return std::make_unique<UndoRedoButtons>(std::move(undo), std::move(redo));
}

std::unique_ptr<UndoRedoButtons> make_undo_redo_buttons(std::shared_ptr<ui::Control> undo,
                                                        std::shared_ptr<ui::Control> redo) {
  // A null control stays null instead of being wrapped, so the pair treats that side as having no
  // button.
  auto adapt = [](std::shared_ptr<ui::Control> control) -> std::shared_ptr<IUndoButton> {
    if (!control) return nullptr;
    return std::make_shared<ControlButton>(std::move(control));
  };
  return make_undo_redo_buttons(adapt(std::move(undo)), adapt(std::move(redo)));
}

// Taking the pair by value ends its life here, and with it the pair's hold on both buttons.
void destroy_undo_redo_buttons(std::unique_ptr<UndoRedoButtons> buttons) { buttons.reset(); }
