#pragma once
// The context of a selected room: move it, rename it through the keyboard
// (the name is written into the room as it is typed, and the plan saved
// once the keyboard goes down), or remove it after the user confirms.
#include <string>

#include "Editor/Context/HObjectContext.h"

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

 private:
  vault::HRoom* room() const;
};
