#pragma once
// The options panel that slides in from the right edge over the plan: the
// user's editing preferences, stored the moment they change and applied at
// once (snapping, dimension lines, room names, units, the width of new
// walls, the level height of the open plan) and, on a second page offered
// in the 3D views only, the touch pad and its kind.
#include <memory>
#include <optional>

#include "Platform/foundation/NotificationCenter.h"
#include "Platform/ui/Controls.h"
#include "Platform/ui/Label.h"
#include "Platform/ui/ViewController.h"
#include "Shell/PassThroughView.h"

class PlanInventory;
class PresentationModel;
class ProjectViewController;
class TouchPadViewController;
class UserDefaultManager;
class VistraViewController;

class BrowserViewController;
class TextureBrowserViewController;

// Touches outside the controls fall through to the plan below.
class OptionView : public PassThroughView {
 public:
  using PassThroughView::PassThroughView;
};

// Answers a touch inside its bounds whatever its state.
class OptionButton : public ui::Button {
 public:
  using ui::Button::Button;
  std::shared_ptr<ui::View> hitTest(ui::Point p, const ui::Event* event) override;
};

class OptionViewController : public ui::ViewController {
 public:
  // The panel's own layout (points).
  static constexpr double k_tab_width = 44;
  static constexpr double k_tab_height = 64;
  // Below the main screen's buttons of the right edge.
  static constexpr double k_tab_top = 170;
  static constexpr double k_page_width = 250;
  // The pages' height, or the screen's when it is smaller.
  static constexpr double k_page_height = 400;
  static constexpr double k_wall_width_min = 0.1;
  static constexpr double k_wall_width_max = 0.4;
  static constexpr double k_default_wall_width = 0.25;

  // Not owned; the process-wide store when null.
  explicit OptionViewController(UserDefaultManager* settings = nullptr);
  ~OptionViewController() override;

  void awakeFromNib();
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void initPage2();
  bool shouldAutorotate() const override { return true; }
  unsigned supportedInterfaceOrientations() const override { return ui::OrientationLandscape; }

  // ---- wiring ----
  void setPresentationModel(PresentationModel* model);
  void setPlanInventory(PlanInventory* inventory) { m_plan_inventory = inventory; }
  void setRootView(std::weak_ptr<ui::View> view) { m_root_view = std::move(view); }
  void setProjectViewController(std::weak_ptr<ProjectViewController> screen) { m_project = std::move(screen); }
  void setBrowserViewController(std::weak_ptr<BrowserViewController> b) { m_browser = std::move(b); }
  void setTextureBrowserViewController(std::weak_ptr<TextureBrowserViewController> b) {
    m_texture_browser = std::move(b);
  }
  void setTouchPadViewController(std::weak_ptr<TouchPadViewController> pad) { m_touch_pad = std::move(pad); }
  void setVistraViewController(VistraViewController* renderer) { m_renderer = renderer; }
  void setDefaultWallHeight(double metres);

  // ---- control changes ----
  void furnishingMagnetChange(ui::Control& sender);
  void wallMagnetChange(ui::Control& sender);
  void unitChange(ui::Control& sender);
  void cotationsChange(ui::Control& sender);
  void roomsNameChange(ui::Control& sender);
  void padOnOffChange(ui::Control& sender);
  void changeWallDefaultWidth(ui::Control& sender);
  // A move of the level slider, from touch to release, is one undo step of
  // the plan (none when the height ends where it began).
  void changeLevelDefaultHeightBegan(ui::Control& sender);
  void changeLevelDefaultHeight(ui::Control& sender);
  void changeLevelDefaultHeightEnded(ui::Control& sender);
  void padTypeChange(ui::Control& sender);
  void updateLocale();
  void updateWallHeightLabel();

  // ---- panel ----
  void show_hide_menu(ui::Control* sender);
  void show_page_2(ui::Control& sender);
  void hide_menu();
  void hideViewNotification();
  void full_hide_menu(bool hide);
  // The dimension-line, room-name and level-height choices reach the
  // annotation queue once it exists (it is made by the first frame).
  void applyToAnnotationQueue();
  static void setupLabelTextTemplate(const std::string& text, ui::Label& label, double textSize,
                                     ui::Color textColor, ui::Color shadowColor, ui::Size shadowOffset);

  // ---- state and parts ----
  bool shouldShowMenu() const { return m_should_show_menu; }
  bool padOnOffSwitchIsOn() const { return padOnOffSwitch ? padOnOffSwitch->isOn() : initPadOnOffSwitch; }
  int currentPage() const { return m_current_page; }
  bool initFurnishingMagnetSwitch = true, initWallMagnetSwitch = true, initUseMetric = true,
       initCotationsSwitch = true, initRoomsNamesSwitch = true, initPadOnOffSwitch = true,
       initPadTypeSwitch = false;
  double initWallWidth = k_default_wall_width;
  double initLevelHeight = 2.5;
  double defaultWallHeight = 2.5;
  double showHideButtonOffsetY = 0;
  std::shared_ptr<OptionButton> show_hide_button, show_option2_button;
  std::shared_ptr<ui::View> optionBookView, optionBookView2;
  std::shared_ptr<ui::Switch> furnishingMagnetSwitch, wallMagnetSwitch, cotationsSwitch, unitSwitch, roomsNameSwitch,
      padOnOffSwitch;
  std::shared_ptr<ui::Button> padTypeButton;
  std::shared_ptr<ui::Slider> wallWitdhDefaultSlider, levelHeightDefaultSlider;
  std::shared_ptr<ui::Label> wallThicknessValueLabel, levelheightValueLabel;

 private:
  UserDefaultManager& settings() const;
  void store(std::string_view key, bool on);
  ui::Rect panelFrame(double x) const;
  double rootWidth() const;
  double rootHeight() const;
  double pageHeight() const;
  void layoutPage(ui::View& page, ui::ImageView& paper) const;
  double openPosition() const;
  double closedPosition() const;
  void decoratePage(ui::View& page);
  std::shared_ptr<ui::Switch> addSwitchRow(ui::View& page, double y, const char* title, bool on,
                                           void (OptionViewController::*action)(ui::Control&));
  bool isCamera3D() const;

  UserDefaultManager* m_settings;
  PresentationModel* m_presentation_model = nullptr;
  PlanInventory* m_plan_inventory = nullptr;
  VistraViewController* m_renderer = nullptr;
  std::weak_ptr<ui::View> m_root_view;
  std::weak_ptr<ProjectViewController> m_project;
  std::weak_ptr<BrowserViewController> m_browser;
  std::weak_ptr<TextureBrowserViewController> m_texture_browser;
  std::weak_ptr<TouchPadViewController> m_touch_pad;
  bool m_should_show_menu = true;
  // A move of the level slider has its undo step open.
  bool m_level_edit_open = false;
  int m_current_page = 0;
  bool m_pages_built = false;
  bool m_awake = false;
  std::vector<platform::NotificationCenter::Token> m_observers;
  // The paper of page 1 and of page 2.
  std::vector<std::shared_ptr<ui::ImageView>> m_papers;
};
