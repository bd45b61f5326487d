#pragma once
// The context of a selected wall: split, hide or show, remove, the width
// slider, and the switch between moving the wall along its normal and
// moving its end points (an oblique wall only moves by its end points).
#include "Editor/Context/HObjectContext.h"

namespace vault {
class HWall;
}

class HWallContext : public HObjectContext {
 public:
  using HObjectContext::HObjectContext;

  bool responds(Message message) const override;
  void open(const ui::Rect& frame) override;

  void edit(ui::Button& button) override;
  // Cuts the wall at its middle and keeps the bar on the second half; not
  // saved.
  void split() override;
  void hide() override;
  void remove() override;
  // One undo step for a whole slider drag; the plan is not saved.
  void startChangeWidth(ui::Slider& slider) override;
  void changeWidth(ui::Slider& slider) override;
  void endChangeWidth(ui::Slider& slider) override;
  double getWidth() override;
  // The value text in the current unit system.
  void displayWidth(double metres);
  bool isPartOfAnyHRoom() override;
  bool isVisible() override;
  void update() override;
  void removeSelection() override;

 private:
  vault::HWall* wall() const;
};
