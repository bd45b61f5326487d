#pragma once
// The main editing screen while the editor has none of its own: a view over
// the plan that hands its touches to the presenter (the pans the presenter
// declines move the camera), a button that starts and ends wall drawing,
// and undo and redo.
#include <memory>

#include "Editor/Presentation/PresenterScreens.h"

class PresentationModel;

namespace ui {
class Button;
class GestureRecognizer;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class TapGestureRecognizer;
class View;
}  // namespace ui

namespace app {

class PlanScreen : public EditingScreen, public std::enable_shared_from_this<PlanScreen> {
 public:
  // A view as large as `frame`, following its superview's size.
  explicit PlanScreen(ui::Rect frame);
  ~PlanScreen() override;

  // The presenter the touches and buttons go to; not owned.
  void setPresentationModel(PresentationModel* presenter);

  void update(int flag) override;
  std::shared_ptr<ui::View> view() const override { return m_view; }
  const std::shared_ptr<ui::Button>& wallButton() const { return m_wall_button; }

 private:
  void pan(ui::GestureRecognizer& recognizer);
  void tap(ui::GestureRecognizer& recognizer, int kind);
  void pinch(ui::GestureRecognizer& recognizer);
  void layout();

  PresentationModel* m_presenter = nullptr;
  std::shared_ptr<ui::View> m_view;
  std::shared_ptr<ui::Button> m_wall_button;
  std::shared_ptr<ui::Button> m_undo_button;
  std::shared_ptr<ui::Button> m_redo_button;
  std::shared_ptr<ui::PanGestureRecognizer> m_pan;
  std::shared_ptr<ui::TapGestureRecognizer> m_tap;
  std::shared_ptr<ui::TapGestureRecognizer> m_two_finger_tap;
  std::shared_ptr<ui::PinchGestureRecognizer> m_pinch;
};

}  // namespace app
