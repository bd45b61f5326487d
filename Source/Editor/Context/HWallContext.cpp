/*
 * Drives the context bar for a selected wall and applies its commands to the plan through the
 * vault engine. Each command reads the current wall through `wall()`, which can be null, so every
 * query falls back to false or zero. `open` sets up the bar from the camera mode and the wall's
 * alignment before handing over to the base context. A width drag is one bracketed edit:
 * `startChangeWidth` opens it, each `changeWidth` writes into it, and `endChangeWidth` closes it.
 * The methods that may replace or drop the selection hold a shared reference to the context until
 * they return.
 */
#include "Editor/Context/HWallContext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Editor/Camera/CameraController.h"
#include "Editor/Context/ContextViewController.h"
#include "Editor/Presentation/HighlightLater.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Model/Plan/HWall.h"
#include "Model/Units/UnitSystem.h"
#include "Model/Vault.h"

namespace {
// The value of `axis_alignment()` that this context treats as oblique; it disables the edit button
// and forces end-point moves.
constexpr int k_oblique = 2;
}

// Callers treat a null result as no wall selected.
vault::HWall* HWallContext::wall() const { return Vault::wall_of(m_selection.get()); }

// Only the messages listed below are claimed; any other message returns false.
bool HWallContext::responds(Message message) const {
  switch (message) {
    case Message::edit:
    case Message::split:
    case Message::hide:
    case Message::startChangeWidth:
    case Message::changeWidth:
    case Message::endChangeWidth:
    case Message::getWidth:
    case Message::isPartOfAnyHRoom:
    case Message::isVisible:
    case Message::update:
    case Message::removeSelection:
      return true;
    default:
      return false;
  }
}

// The bar is optional: with no bar, only the move mode is chosen and the base context is opened.
void HWallContext::open(const ui::Rect& frame) {
  auto bar = contextViewController();
  if (bar) {
    // The aerial camera mode picks the plan-view bar; every other mode gets the 3D bar.
    const bool plan_view = m_presentation_model->camera_controller()->getCameraMode() ==
                           CameraController::k_mode_aerial;
    bar->setContextType(plan_view ? ContextViewController::k_wall
                                   : ContextViewController::k_wall_3d);
    if (const auto& slider = bar->widthSlider()) slider->setValue(getWidth());
  }
  const vault::HWall* selected = wall();
  const auto edit_button = bar ? bar->editButton() : nullptr;
  if (selected && selected->axis_alignment() == k_oblique) {
    // Only the end points of an oblique wall can be dragged.
    if (edit_button) {
      edit_button->setUserInteractionEnabled(false);
      highlight_later(*edit_button);
    }
    m_presentation_model->start_point_move();
  } else {
    if (edit_button) edit_button->setUserInteractionEnabled(true);
    m_presentation_model->start_wall_edit();
  }
  HObjectContext::open(frame);
}

void HWallContext::edit(ui::Button& button) {
  const bool points = !button.isSelected();
  button.setSelected(points);
  highlight_as_selected_later(button);
  // The button's new state picks the mode: unselected becomes selected and starts point moves;
  // selected becomes unselected and returns to moving the whole wall.
  if (points)
    m_presentation_model->start_point_move();
  else
    m_presentation_model->start_wall_edit();
}

void HWallContext::split() {
  // Holds this context alive while `setSelection` replaces the selection it belongs to.
  auto keep = shared_from_this();
  Selection* second_half = m_vault_engine->split_wall(m_selection.get());
  // The presenter and this context both move to the second half, keeping the same bar frame.
  m_presentation_model->set_selected(second_half);
  setSelection(second_half, m_selection_frame);
}

// Split, hide, remove and width leave their undo step, which the plan's
// history has saved: none of them saves by itself.

void HWallContext::hide() { m_vault_engine->toggle_wall_visibility(m_selection.get()); }

void HWallContext::remove() {
  // Holds this context alive through `removeSelection`, which clears the selection it belongs to.
  auto keep = shared_from_this();
  if (m_vault_engine->remove_wall(m_selection.get()))
    removeSelection();
  else
    save_plan();  // a refused removal is saved all the same
}

// Opens the edit that each `changeWidth` writes into and that `endChangeWidth` closes.
void HWallContext::startChangeWidth(ui::Slider&) { m_vault_engine->begin_edit(nullptr); }

void HWallContext::changeWidth(ui::Slider& slider) {
  // Widths are kept to the centimetre.
  char text[32];
  // For example, a slider value of 0.12345 prints as "0.12" and is stored as 0.12f. The label
  // below still shows the slider's unrounded value.
  std::snprintf(text, sizeof text, "%.2f", slider.value());
  m_vault_engine->set_wall_width(m_selection.get(), std::strtof(text, nullptr));
  displayWidth(slider.value());
}

void HWallContext::endChangeWidth(ui::Slider&) {
  // A touch that left the width as it was leaves no empty undo step.
  m_vault_engine->commit_or_cancel_edit();
}

double HWallContext::getWidth() {
  const vault::HWall* selected = wall();
  // With no wall selected, the label shows 0 and 0 is returned.
  const double width = selected ? selected->width() : 0.0;
  displayWidth(width);
  return width;
}

void HWallContext::displayWidth(double metres) {
  auto bar = contextViewController();
  if (!bar || !bar->valueLabel()) return;
  ui::Label& label = *bar->valueLabel();
  const std::string text = UnitSystem::format_length_value(true, static_cast<float>(metres));
  if (auto styled = label.attributedText()) {
    styled->text = text;
    label.setAttributedText(styled);
  } else {
    label.setText(text);
  }
  // Feet and inches are wider than the metres the label was made for.
  const ui::Rect frame = label.frame();
  const double width = std::ceil(label.textWidth());
  const double right = frame.maxX();
  label.setFrame({right - width, frame.y(), width, frame.height()});
}

bool HWallContext::isPartOfAnyHRoom() {
  const vault::HWall* selected = wall();
  // True only for a wall that belongs to at least one room.
  return selected && !selected->rooms().empty();
}

bool HWallContext::isVisible() {
  const vault::HWall* selected = wall();
  return selected && selected->is_visible();
}

void HWallContext::update() {
  const vault::HWall* selected = wall();
  // With no wall selected, the edit button keeps its current state.
  if (!selected) return;
  if (auto bar = contextViewController())
    if (auto button = bar->editButton())
      button->setUserInteractionEnabled(selected->axis_alignment() != k_oblique);
}

void HWallContext::removeSelection() {
  auto keep = shared_from_this();
  setSelection(nullptr, ui::Rect());
  m_presentation_model->clear_selected();
}
