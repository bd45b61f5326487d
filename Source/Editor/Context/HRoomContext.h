#pragma once
// The context of a selected room: move it, rename it through the keyboard
// (the name is written into the room as it is typed, and the plan saved
// once the keyboard goes down, the rename one undo step), or remove it
// after the user confirms.
#include <memory>
#include <string>

#include <glm/vec2.hpp>

#include "Editor/Context/HObjectContext.h"

namespace ui {
class TextField;
}
namespace vault {
class HRoom;
}

class HRoomContext : public HObjectContext {
 public:
  using HObjectContext::HObjectContext;

  bool responds(Message message) const override;
  void open(const ui::Rect& frame) override;

  void move(ui::Button& button) override;
  void rename(UIButtonWithKeyboard& button) override;
  void remove() override;

  // From the keyboard button while the name is typed.
  void nameChange(const std::string& text);
  // Keeps the room above the keyboard (its frame in the root view).
  void changeCameraCenter(const ui::Rect& keyboard);
  // The keyboard came up (true) or went down (false).
  void switchRenaming(bool shown);
  // The caret or the selection moved in the name being typed.
  void selectionChange(const ui::TextField& field);
  bool placeCaret(const glm::vec2& plan_point) override;

 private:
  vault::HRoom* room() const;

  // The field the name is typed in, and the name before the typing began.
  std::weak_ptr<ui::TextField> m_name_field;
  std::string m_name_before;
};
