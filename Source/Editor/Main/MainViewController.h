#pragma once
// The main editing screen: it lies over the 3D view, hands the presenter the
// user's taps, pans and pinches on the plan, and hosts the editing buttons
// (wall drawing, paint, undo, redo, the two camera-mode buttons) and the
// buttons that open the menus of the root screen. It keeps no editing logic
// of its own: what a gesture or a button does is the presenter's.
#include <memory>

#include "Editor/Presentation/PresenterScreens.h"
#include "Platform/ui/Controls.h"
#include "Platform/ui/GestureRecognizer.h"
#include "Platform/ui/Keyboard.h"
#include "Platform/ui/ViewController.h"

class MainMenus;
class PresentationModel;

class MainViewController : public ui::ViewController,
                           public EditingScreen,
                           public ui::GestureRecognizerDelegate,
                           public ui::KeyCommandTarget {
 public:
  // Layout of the buttons (points).
  static constexpr double k_button_side = 64;
  static constexpr double k_margin = 12;
  static constexpr double k_touch_pad_side = 200;
  static constexpr double k_phone_touch_pad_side = 104;

  MainViewController();
  ~MainViewController() override;

  // The presenter may come before or after the view loads.
  void setPresentation_model(PresentationModel* presentation_model);
  PresentationModel* presentation_model() const { return m_presentation_model; }
  // The root screen that opens the menus (held weakly).
  void setMainView(std::weak_ptr<MainMenus> menus) { m_main_view = std::move(menus); }
  std::shared_ptr<MainMenus> mainView() const { return m_main_view.lock(); }

  using ui::ViewController::view;
  std::shared_ptr<ui::View> view() const override;
  void loadView() override;
  void viewDidLoad() override;
  bool shouldAutorotate() const override { return true; }
  unsigned supportedInterfaceOrientations() const override { return ui::OrientationLandscape; }

  // ---- actions ----
  void draw_wall(ui::Control& sender);
  void undo(ui::Control& sender);
  void redo(ui::Control& sender);
  void change_camera_mode(ui::Control& sender);
  void open_project_menu(ui::Control& sender);
  void open_browser_menu(ui::Control& sender);
  void open_texture_browser_menu(ui::Control& sender);
  void clear_test_scene(ui::Control& sender);
  void build_database_info(ui::Control& sender);
  void list_furnishings(ui::Control& sender);
  void list_walls(ui::Control& sender);

  // ---- keys ----
  // Each key presses what a finger would: undo and redo their buttons, Delete
  // the context bar's Delete row; Escape taps empty ground while something
  // is selected, else ends wall drawing with its button.
  bool performKeyCommand(ui::KeyCommand command) override;

  // ---- messages from the presenter and the root screen ----
  // 0 unselects the wall-drawing button.
  void update(int flag) override;
  void reset();
  void resetUI();
  void closeOptionMenu() override;

  // ---- gestures ----
  void handle_single_touch_single_tap_gesture(ui::GestureRecognizer& tap);
  void handle_double_touch_single_tap_gesture(ui::GestureRecognizer& tap);
  void handle_single_touch_single_pan_gesture(ui::GestureRecognizer& pan);
  void handle_pinch(ui::GestureRecognizer& pinch);
  // The scale of a pinch at a screen point that brings the view `zoom`
  // times closer (the desktop wheel's notches).
  double pinchScaleFor(double zoom, ui::Point screenPoint);
  bool gestureRecognizer_shouldReceiveTouch(ui::GestureRecognizer& recognizer,
                                            const ui::Touch& touch) override;
  bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
      ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) override;

  // Brings the keyboard in once so that its first real use has no delay.
  static void cacheKeyboard();

  // ---- parts ----
  bool is_drawing = false;
  const std::shared_ptr<ui::Button>& wallCreationButton() const { return m_wall_creation_button; }
  const std::shared_ptr<ui::Button>& paintButton() const { return m_paint_button; }
  const std::shared_ptr<ui::View>& flipViewContainer() const { return m_flip_view_container; }
  const std::shared_ptr<ui::Button>& cameraModeBackButton() const { return m_camera_mode_back_button; }
  const std::shared_ptr<ui::Button>& cameraModeFrontButton() const { return m_camera_mode_front_button; }
  const std::shared_ptr<ui::Button>& projectMenuButton() const { return m_project_menu_button; }
  const std::shared_ptr<ui::Button>& browserMenuButton() const { return m_browser_menu_button; }
  const std::shared_ptr<ui::Button>& createDataBaseButton() const { return m_create_database_button; }
  const std::shared_ptr<ui::Button>& clearSceneButton() const { return m_clear_scene_button; }
  const std::shared_ptr<ui::Button>& listFurnishingButton() const { return m_list_furnishing_button; }
  const std::shared_ptr<ui::Button>& listWallButton() const { return m_list_wall_button; }
  const std::shared_ptr<ui::Button>& undoButton() const { return m_undo_button; }
  const std::shared_ptr<ui::Button>& redoButton() const { return m_redo_button; }
  // The area the touch pad takes in the 3D views.
  const std::shared_ptr<ui::View>& touchPadView() const { return m_touch_pad_view; }
  const std::shared_ptr<ui::TapGestureRecognizer>& singleTap() const { return m_single_tap; }
  const std::shared_ptr<ui::TapGestureRecognizer>& doubleTouchTap() const { return m_double_touch_tap; }
  const std::shared_ptr<ui::PanGestureRecognizer>& pan() const { return m_pan; }
  const std::shared_ptr<ui::PinchGestureRecognizer>& pinch() const { return m_pinch; }

 private:
  std::shared_ptr<MainViewController> self();
  std::shared_ptr<ui::Button> addButton(ui::View& parent, ui::Rect frame, const char* image,
                                        const char* selected_image, unsigned autoresizing,
                                        void (MainViewController::*action)(ui::Control&));
  std::shared_ptr<ui::Button> addDeveloperButton(ui::View& parent, ui::Rect frame, const char* title,
                                                 void (MainViewController::*action)(ui::Control&));
  void handUndoRedoButtons();

  PresentationModel* m_presentation_model = nullptr;
  std::weak_ptr<MainMenus> m_main_view;
  std::shared_ptr<ui::Button> m_wall_creation_button;
  std::shared_ptr<ui::Button> m_paint_button;
  std::shared_ptr<ui::View> m_flip_view_container;
  std::shared_ptr<ui::Button> m_camera_mode_back_button;
  std::shared_ptr<ui::Button> m_camera_mode_front_button;
  std::shared_ptr<ui::Button> m_project_menu_button;
  std::shared_ptr<ui::Button> m_browser_menu_button;
  std::shared_ptr<ui::Button> m_create_database_button;
  std::shared_ptr<ui::Button> m_clear_scene_button;
  std::shared_ptr<ui::Button> m_list_furnishing_button;
  std::shared_ptr<ui::Button> m_list_wall_button;
  std::shared_ptr<ui::Button> m_undo_button;
  std::shared_ptr<ui::Button> m_redo_button;
  std::shared_ptr<ui::View> m_touch_pad_view;
  std::shared_ptr<ui::TapGestureRecognizer> m_single_tap;
  std::shared_ptr<ui::TapGestureRecognizer> m_double_touch_tap;
  std::shared_ptr<ui::PanGestureRecognizer> m_pan;
  std::shared_ptr<ui::PinchGestureRecognizer> m_pinch;
};
