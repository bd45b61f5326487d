/*
 * Room actions behind the context bar, chiefly renaming through a keyboard button. rename wires
 * the button's callbacks back to this context, seeds the text field with the room name and raises
 * the keyboard. From then on, each keystroke is written straight into the room, and caret moves
 * are copied into it. Keyboard frame changes re-centre the camera. When the keyboard goes down,
 * switchRenaming turns the whole typing into one undo step from the name saved when it came up.
 * remove asks the user first, then acts on the room asked about.
 */
#include "Editor/Context/HRoomContext.h"

#include "Editor/Context/ContextViewController.h"
#include "Editor/Context/UIButtonWithKeyboard.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Model/Plan/HRoom.h"
#include "Model/Vault.h"
#include "Platform/services/CrashLogger.h"
#include "Platform/ui/DAAlertController.h"
#include "Scene/Annotations/AnnotationQueue.h"

// Null when the selection has no room. Every method checks this.
vault::HRoom* HRoomContext::room() const { return Vault::room_of(m_selection.get()); }

bool HRoomContext::responds(Message message) const {
  return message == Message::move || message == Message::rename;
}

void HRoomContext::open(const ui::Rect& frame) {
  if (auto bar = contextViewController()) bar->setContextType(ContextViewController::k_room);
  HObjectContext::open(frame);
}

void HRoomContext::move(ui::Button& button) { m_presentation_model->toggle_room_move(button); }

void HRoomContext::rename(UIButtonWithKeyboard& button) {
  // A weak pointer, so the callbacks below do nothing once the context is gone.
  std::weak_ptr<HRoomContext> weak = std::static_pointer_cast<HRoomContext>(shared_from_this());
  button.onTextChangedTarget = shared_from_this();
  button.onTextChangedSelector = [weak](const std::string& text) {
    if (auto context = weak.lock()) context->nameChange(text);
  };
  button.onKeyboardChangeSelector = [weak](ui::Rect frame) {
    if (auto context = weak.lock()) context->changeCameraCenter(frame);
  };
  button.onKeyboardShowHideSelector = [weak](bool shown) {
    if (auto context = weak.lock()) context->switchRenaming(shown);
  };
  button.onSelectionChangedSelector = [weak](const ui::TextField& field) {
    if (auto context = weak.lock()) context->selectionChange(field);
  };
  // Kept for placeCaret, which also requires the field to still be first responder.
  m_name_field = button.textField();
  const vault::HRoom* selected = room();
  button.textField()->setText(selected ? selected->name() : std::string());
  // Copies the initial caret into the room before the keyboard shows.
  selectionChange(*button.textField());
  button.textField()->becomeFirstResponder();
}

void HRoomContext::selectionChange(const ui::TextField& field) {
  vault::HRoom* selected = room();
  if (!selected) return;
  const ui::TextRange range = field.selectedRange();
  const std::size_t caret = field.caretOffset();
  // The anchor is the end of the range the caret is not at. A range at 2 of length 3 with the
  // caret at 2 gives anchor 5. With the caret at 5, the anchor is 2.
  const std::size_t anchor = caret == range.location ? range.location + range.length : range.location;
  selected->set_name_caret({anchor, caret});
}

bool HRoomContext::placeCaret(const glm::vec2& plan_point) {
  vault::HRoom* selected = room();
  auto field = m_name_field.lock();
  AnnotationQueue* queue = AnnotationQueue::instance();
  // Returns false unless the room is being renamed, its field has the keyboard, and room names are
  // drawn.
  if (!selected || !selected->is_renaming() || !field || !field->isFirstResponder() || !queue ||
      !queue->room_names_visible())
    return false;
  // The label lies centred on the room's centroid, read from above.
  const std::string& name = selected->name();
  const glm::vec2 size = queue->measure_text(name);
  const glm::vec2 from = selected->centroid() - size / 2.0f;
  // The tap is measured from the label's corner. A 40 by 10 label centred at (100, 50) spans (80,
  // 45) to (120, 55), so a tap at (90, 48) lands at (10, 3). The caret then goes to the offset
  // found for an advance of 10.
  const glm::vec2 at = plan_point - from;
  if (at.x < 0.0f || at.y < 0.0f || at.x > size.x || at.y > size.y) return false;
  // Zero length: the caret moves there with nothing selected.
  field->setSelectedRange({queue->offset_at_advance(name, at.x), 0});
  return true;
}

void HRoomContext::nameChange(const std::string& text) {
  vault::HRoom* selected = room();
  // With no room left, editing ends on the bar's view instead of writing the text.
  if (!selected) {
    if (auto bar = contextViewController(); bar && bar->isViewLoaded())
      bar->viewIfLoaded()->endEditing(true);
    return;
  }
  CrashLogger::instance().log("%s line %d $ nameChange : %s", "-[HRoomContext nameChange:]", 62,
                              text.c_str());
  CrashLogger::instance().log("%s line %d $ m_selection : %lx", "-[HRoomContext nameChange:]", 65,
                              static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(
                                  m_selection.get())));
  // Written without an edit step. switchRenaming records the whole rename later.
  selected->set_name(text);
}

void HRoomContext::changeCameraCenter(const ui::Rect& keyboard) {
  vault::HRoom* selected = room();
  if (!selected || !selected->is_renaming()) return;
  // A keyboard that takes no room on screen (a physical one) hides nothing:
  // the room stays where the user was looking.
  if (!(keyboard.height() > 0)) return;
  // Refreshes the shape, so the centroid is read from the current outline.
  selected->update_shape();
  const glm::vec2 centre = selected->centroid();
  float label_height = 0.0f;
  if (AnnotationQueue* queue = AnnotationQueue::instance())
    label_height = queue->measure_text(selected->name()).y;
  // The centroid goes to the keyboard's horizontal middle, at its top edge. A 1024-wide keyboard
  // at y 400 gives (512, 400).
  m_presentation_model->set_camera_center(
      centre, {static_cast<float>(keyboard.width() / 2), static_cast<float>(keyboard.y())},
      label_height);
}

void HRoomContext::switchRenaming(bool shown) {
  // Keeps this context alive through clear_selected below.
  auto keep = shared_from_this();
  vault::HRoom* selected = room();
  if (selected) selected->set_renaming(shown);
  if (shown) {
    // This starting name becomes the undo step's old value.
    m_name_before = selected ? selected->name() : std::string();
    return;
  }
  const bool renamed = selected && selected->name() != m_name_before;
  if (renamed) {
    // Written as it was typed; recorded once, as one step from the name
    // the typing began with (and so saved).
    const std::string typed = selected->name();
    // Set back first, so the step recorded between begin_edit and commit_edit goes from the old
    // name to the typed one.
    selected->set_name(m_name_before);
    m_vault_engine->begin_edit(nullptr);
    selected->set_name(typed);
    m_vault_engine->commit_edit();
  }
  m_presentation_model->reset_interaction();
  m_presentation_model->clear_selected();
  // A recorded step is saved already, so only an unchanged name saves here.
  if (!renamed) save_plan();
}

void HRoomContext::remove() {
  // The room the user is asked about; it may be gone by the answer.
  auto asked = std::make_shared<SelectionLink>(m_selection.get());
  std::weak_ptr<HObjectContext> weak = shared_from_this();
  auto confirmed = [weak, asked] {
    auto context = weak.lock();
    if (!context) return;
    auto& self = static_cast<HRoomContext&>(*context);
    // Nothing more happens when the vault does not remove the room.
    if (!self.m_vault_engine->remove_room(asked->get())) return;
    self.setSelection(nullptr, ui::Rect());
    self.m_presentation_model->clear_selected();
  };
  // A plan that takes this one's place ends the question, as its Cancel.
  DAAlertController::showAlertAboutOpenDocument(
      std::string("RoomDeletion"), std::string("ConfirmRoomDeletion"),
      {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDestructive, confirmed),
       DAAlertAction::actionWithTitle("Cancel", DAAlertActionStyleDefault, nullptr)});
}
