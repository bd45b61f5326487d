/*
 * Carries out the context bar's buttons for a selected furnishing or opening. Each call casts the
 * selection again, so a missing or other-typed object turns the action into a no-op. Toggle rows
 * flip their own button, then write the matching flag inside one begin_edit and commit_edit pair
 * on the vault. update copies the flags back onto the bar's mirror and side buttons.
 */
#include "Editor/Context/HFurnishingContext.h"

#include "Editor/Context/ContextViewController.h"
#include "Editor/Presentation/HighlightLater.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Vault.h"

// Null when the selection is gone or is not a furnishing.
vault::HFurnishing* HFurnishingContext::furnishing() const {
  return dynamic_cast<vault::HFurnishing*>(m_selection.get());
}

// Orientation casts the piece to an opening, so both casts can succeed for one selection. This one
// is null for ordinary furnishings.
vault::HOpening* HFurnishingContext::opening() const {
  return dynamic_cast<vault::HOpening*>(m_selection.get());
}

// Only these messages are answered. Rename or split, for example, get false.
bool HFurnishingContext::responds(Message message) const {
  switch (message) {
    case Message::move:
    case Message::reset:
    case Message::scale_state:
    case Message::reverse:
    case Message::orientation:
    case Message::favorite:
    case Message::update:
      return true;
    default:
      return false;
  }
}

// Fills the bar before the base open places it. The row kind follows from whether the selection is
// an opening, and the header takes the piece's name. update runs after the rows are rebuilt, so
// the new buttons show the flags.
void HFurnishingContext::open(const ui::Rect& frame) {
  if (auto bar = contextViewController()) {
    const vault::HFurnishing* piece = furnishing();
    bar->setContextType(opening() ? ContextViewController::k_opening
                                  : ContextViewController::k_furnishing,
                        piece ? piece->name() : std::string());
  }
  update();
  HObjectContext::open(frame);
  m_presentation_model->set_furnishing_edit(true);
}

// Back to the catalogue scale as one undo step.
void HFurnishingContext::reset(ui::Button&) {
  vault::HFurnishing* piece = furnishing();
  if (!piece) return;
  m_vault_engine->begin_edit(piece);
  piece->reset_scale();
  m_vault_engine->commit_edit();
}

void HFurnishingContext::scale_state(ui::Button& button) {
  m_presentation_model->toggle_scale_mode(button);
}

template <class F>
void HFurnishingContext::toggle(ui::Button& button, F&& apply) {
  // The button flips before the piece is checked.
  button.setSelected(!button.isSelected());
  highlight_as_selected_later(button);
  vault::HFurnishing* piece = furnishing();
  if (!piece) return;
  m_vault_engine->begin_edit(piece);
  // The button's new selected state becomes the flag's value.
  apply(*piece, button.isSelected());
  m_vault_engine->commit_edit();
}

void HFurnishingContext::reverse(ui::Button& button) {
  toggle(button, [](vault::HFurnishing& piece, bool on) { piece.set_reversed(on); });
}

void HFurnishingContext::orientation(ui::Button& button) {
  // Plain furnishings stop here. The static_cast below relies on this check.
  if (!opening()) return;
  toggle(button, [](vault::HFurnishing& piece, bool on) {
    static_cast<vault::HOpening&>(piece).set_orientation(on);
  });
}

void HFurnishingContext::remove() {
  // Holds this context alive until the method returns.
  auto keep = shared_from_this();
  // A drag still running ends first.
  m_presentation_model->end_furnishing_drop();
  if (!m_vault_engine->remove_furnishing(furnishing())) return;
  // Forgets the selection and closes the bar, then clears the presenter's selection.
  setSelection(nullptr, ui::Rect());
  m_presentation_model->clear_selected();
}

void HFurnishingContext::favorite() {
  if (vault::HFurnishing* piece = furnishing()) m_presentation_model->add_favourite(*piece);
}

void HFurnishingContext::update() {
  auto bar = contextViewController();
  const vault::HFurnishing* piece = furnishing();
  if (!bar || !piece) return;
  // Weak links give null for buttons the bar did not build.
  if (auto mirror = bar->mirrorButton()) {
    mirror->setSelected(piece->is_reversed());
    highlight_as_selected_later(*mirror);
  }
  if (const vault::HOpening* door = opening())
    if (auto side = bar->orientationButton()) {
      side->setSelected(door->orientation());
      highlight_as_selected_later(*side);
    }
}
