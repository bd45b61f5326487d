#pragma once
// The context of a selected furnishing or opening: scale handles, mirror,
// opening side (openings only), back to the catalogue size, remove, and
// keeping it as a favourite.
#include "Editor/Context/HObjectContext.h"

namespace vault {
class HFurnishing;
class HOpening;
}  // namespace vault

class HFurnishingContext : public HObjectContext {
 public:
  using HObjectContext::HObjectContext;

  bool responds(Message message) const override;
  void open(const ui::Rect& frame) override;

  void move(ui::Button&) override {}
  void reset(ui::Button& button) override;
  void scale_state(ui::Button& button) override;
  void reverse(ui::Button& button) override;
  void orientation(ui::Button& button) override;
  void remove() override;
  void favorite() override;
  // The mirror and opening-side buttons show the object's flags.
  void update() override;

 private:
  vault::HFurnishing* furnishing() const;
  vault::HOpening* opening() const;
  // One undo step around a flag set from a toggle button; saved.
  template <class F>
  void toggle(ui::Button& button, F&& apply);
};
