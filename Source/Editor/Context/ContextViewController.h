#pragma once
// The context bar: the small floating panel that opens beside the selected
// object with the actions for it. It builds its rows anew for each kind of
// object (a header, then one row per action, and the width slider of a
// wall), places itself next to the selection, opens and closes with a short
// animation, fades while the object is dragged, and hands every button to
// its delegate, the object context of the selection.
#include <memory>
#include <string>
#include <vector>

#include "Editor/Context/ContextDelegate.h"
#include "Editor/Operators/Screens.h"
#include "Platform/ui/Controls.h"
#include "Platform/ui/Label.h"
#include "Platform/ui/Text.h"
#include "Platform/ui/ViewController.h"

class UIButtonWithKeyboard;

class ContextViewController : public ui::ViewController, public ContextBar {
 public:
  // Content kinds.
  enum Kind : int {
    k_wall = 0,
    k_room = 1,
    k_opening = 2,
    k_furnishing = 3,
    k_wall_3d = 4,
    k_none = 5,
  };

  // The panel's width, and the heights of its header and rows.
  static constexpr double k_width = 160;
  static constexpr double k_header_height = 44;
  static constexpr double k_row_height = 44;
  static constexpr double k_slider_row_height = 55;
  // Distance kept from the selection and from the right edge.
  static constexpr int k_gap = 30;
  // Room left between the bar and a button it stands beside.
  static constexpr int k_keep_clear_margin = 5;

  ContextViewController();
  ~ContextViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  bool shouldAutorotate() const override { return true; }
  unsigned supportedInterfaceOrientations() const override { return ui::OrientationLandscape; }

  // ---- content and placement ----
  void setContextType(int kind);
  void setContextType(int kind, const std::string& name);
  // Opens next to the selection (a rectangle in the bar's superview).
  void open(const ui::Rect& selection);
  void close();
  void fadeIn() override;
  void fadeOut() override;
  void update() override;
  void removeSelection() override;
  // The header text, shrunk until it fits.
  void setupHeaderWithString(const std::string& text);
  std::shared_ptr<ui::Button> addSimpleButton(const std::string& label, const std::string& icon,
                                              void (ContextViewController::*action)(ui::Control&),
                                              bool withKeyboard = false);
  void addSlider(const std::string& label, void (ContextViewController::*change)(ui::Control&),
                 void (ContextViewController::*start)(ui::Control&),
                 void (ContextViewController::*end)(ui::Control&), double value);
  // Header and rows: where the next row goes, and the bar's height.
  int insetViewPosition() const;
  // Every row button but the sender loses highlighted and selected.
  void resetState(const ui::Control* sender);
  // Where a bar of the given size goes beside the selection: inside the
  // parent, and beside rather than over the views to keep clear of.
  ui::Rect openNextToFrame(const ui::Rect& selection, const ui::Rect& bar) const;
  // The screen's buttons, which the bar leaves uncovered where it can.
  void setViewsToKeepClear(std::vector<std::weak_ptr<ui::View>> views) {
    m_keep_clear = std::move(views);
  }

  // Text sizes the header tries for a text and a header width: 24 first,
  // then one point smaller at a time, never below 5.
  static double headerTextSize(const std::string& text, double header_width);
  static ui::AttributedText menuText(const std::string& text, double size, const ui::Color& colour,
                                     const ui::Color& shadow, ui::Size shadow_offset);
  static void setupMenuTextTemplate(const std::string& text, ui::Button& button, unsigned state,
                                    double size, const ui::Color& colour, const ui::Color& shadow,
                                    ui::Size shadow_offset);
  static void setupMenuTextTemplate(const std::string& text, ui::Label& label, double size,
                                    const ui::Color& colour, const ui::Color& shadow,
                                    ui::Size shadow_offset);
  // The look of a row's title in the normal state.
  static void setRowTitle(ui::Button& button, const std::string& text);

  // ---- row actions ----
  void move(ui::Control& sender);
  void edit(ui::Control& sender);
  void split(ui::Control& sender);
  void hide(ui::Control& sender);
  void remove(ui::Control& sender);
  void rename(ui::Control& sender);
  void favorite(ui::Control& sender);
  // The rows that only hand their control on (width slider, resize, reset,
  // mirror, opening side): the delegate's action, when it answers it.
  template <ContextDelegate::Message message, auto action>
  void relay(ui::Control& sender);
  bool isPartOfAnyHRoom();
  bool isVisible();

  // ---- state ----
  void setDelegate(const std::shared_ptr<ObjectContext>& context) override;
  std::shared_ptr<ContextDelegate> delegate() const { return m_delegate.lock(); }
  ui::Rect oldFrame() const { return m_old_frame; }
  const std::string& objectName() const { return m_object_name; }
  const std::shared_ptr<ui::Label>& valueLabel() const { return m_value_label; }
  const std::shared_ptr<ui::Slider>& widthSlider() const { return m_width_slider; }
  std::shared_ptr<ui::Button> editButton() const { return m_edit_button.lock(); }
  std::shared_ptr<ui::Button> hideButton() const { return m_hide_button.lock(); }
  std::shared_ptr<ui::Button> mirrorButton() const { return m_mirror_button.lock(); }
  std::shared_ptr<ui::Button> orientationButton() const { return m_orientation_button.lock(); }
  std::shared_ptr<ui::Control> removeButton() const override { return m_remove_button.lock(); }
  int horizontalPadding() const { return m_horizontal_padding; }
  void setHorizontalPadding(int padding) { m_horizontal_padding = padding; }
  int verticalPadding() const { return m_vertical_padding; }
  void setVerticalPadding(int padding) { m_vertical_padding = padding; }
  std::shared_ptr<ui::Button> headerView() const { return m_header_view; }
  int contextType() const { return m_context_type; }
  const std::vector<std::shared_ptr<ui::View>>& buttonStack() const { return m_button_stack; }
  const std::shared_ptr<ui::ImageView>& backgroundView() const { return m_background_view; }

 private:
  std::shared_ptr<ContextViewController> self();
  // The shown views to keep clear of, in the parent's coordinates.
  std::vector<ui::Rect> keepClearRects() const;
  // The place nearest `x` along the row at `y` where the bar covers none.
  double keepClearAlong(double x, double y, ui::Size size, double width) const;
  void buildWall(bool plan_view);
  void buildRoom();
  void buildPiece(bool opening);
  template <class F>
  void forward(ContextDelegate::Message message, F&& send);
  // A row's control handed on as what it is.
  template <class Sender>
  void send(ContextDelegate::Message message, void (ContextDelegate::*action)(Sender&),
            ui::Control& sender);

  ui::Rect m_old_frame;
  std::string m_object_name;
  std::shared_ptr<ui::Label> m_value_label;
  std::shared_ptr<ui::Slider> m_width_slider;
  std::weak_ptr<ui::Button> m_edit_button;
  std::weak_ptr<ui::Button> m_hide_button;
  std::weak_ptr<ui::Button> m_mirror_button;
  std::weak_ptr<ui::Button> m_orientation_button;
  std::weak_ptr<ui::Button> m_remove_button;
  int m_horizontal_padding = 0;
  int m_vertical_padding = 0;
  std::vector<std::weak_ptr<ui::View>> m_keep_clear;
  std::weak_ptr<ContextDelegate> m_delegate;
  std::shared_ptr<ui::Button> m_header_view;
  int m_context_type = k_none;
  std::vector<std::shared_ptr<ui::View>> m_button_stack;
  std::shared_ptr<ui::ImageView> m_background_view;
};
