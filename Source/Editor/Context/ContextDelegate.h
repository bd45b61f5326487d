#pragma once
// What the context bar asks of the object context behind it. Only `remove`
// is required; the bar sends every other message only when the delegate
// says it responds to it, and a query it does not answer reads as NO.
namespace ui {
class Button;
class Slider;
}  // namespace ui

class UIButtonWithKeyboard;

class ContextDelegate {
 public:
  enum class Message {
    move,
    edit,
    split,
    rename,
    resize,
    startChangeWidth,
    changeWidth,
    endChangeWidth,
    getWidth,
    isPartOfAnyHRoom,
    isVisible,
    update,
    hide,
    reverse,
    orientation,
    scale_state,
    reset,
    removeSelection,
    favorite,
  };

  virtual ~ContextDelegate() = default;
  virtual bool responds(Message message) const {
    (void)message;
    return false;
  }

  virtual void remove() = 0;
  virtual void move(ui::Button&) {}
  virtual void edit(ui::Button&) {}
  virtual void split() {}
  virtual void rename(UIButtonWithKeyboard&) {}
  virtual void resize() {}
  virtual void startChangeWidth(ui::Slider&) {}
  virtual void changeWidth(ui::Slider&) {}
  virtual void endChangeWidth(ui::Slider&) {}
  // Asked without checking whenever wall rows are built: a wall's delegate
  // must answer it.
  virtual double getWidth() { return 0.0; }
  virtual bool isPartOfAnyHRoom() { return false; }
  virtual bool isVisible() { return false; }
  virtual void update() {}
  virtual void hide() {}
  virtual void reverse(ui::Button&) {}
  virtual void orientation(ui::Button&) {}
  virtual void scale_state(ui::Button&) {}
  virtual void reset(ui::Button&) {}
  virtual void removeSelection() {}
  virtual void favorite() {}
};
