/*
 * Builds and drives a side panel of options at the right edge of the root view: two tabs that stay
 * visible, and two stacked pages of switches, sliders and a pad-type button that slide in when the
 * panel opens. The constructor reads the starting values from the settings store,
 * setPresentationModel pushes them into the model, viewDidLoad registers the observers and tab
 * targets, and the first viewWillAppear builds both pages. Each control change writes back to the
 * store and forwards the value to the presentation model, the annotation queue, UnitSystem or the
 * touch pad. show_hide_menu animates between closed, open and back-to-page-1, with
 * m_should_show_menu, m_current_page and showHideButtonOffsetY as the state every panel method
 * shares.
 */
#include "Shell/OptionViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Editor/Presentation/PresentationModel.h"
#include "Editor/TouchPad/TouchPadViewController.h"
#include "Engine/view/VistraViewController.h"
#include "Library/ProjectViewController.h"
#include "Model/Units/UnitSystem.h"
#include "Model/Vault.h"
#include "Platform/foundation/Localization.h"
#include "Platform/foundation/NumberText.h"
#include "Platform/services/AnalyticsLog.h"
#include "Platform/settings/UserDefaultManager.h"
#include "Platform/ui/Window.h"
#include "Scene/Annotations/AnnotationQueue.h"
#include "Shell/BrowserViewController.h"
#include "Shell/TextureBrowserViewController.h"

namespace {

// Any post with this name reaches hideViewNotification, which closes an open panel unless the
// project is animating.
constexpr char kHideViewNotification[] = "HideViewNotification";
const ui::Color kLabelColor(0.3f, 0.3f, 0.3f, 1);

// Every idiom other than phone takes the pad layout: a larger top margin, wider slider spacing and
// the decorative rings.
bool isPad() { return ui::Application::shared().userInterfaceIdiom() != ui::UserInterfaceIdiom::Phone; }
// The y of the first switch row on each page; later rows are placed relative to it.
double pageTop() { return isPad() ? 42 : 5; }

// The one look for every label on the panel: size 15, gray text, a white shadow one point down and
// no blur.
void styleLabel(const std::string& text, ui::Label& label) {
  OptionViewController::setupLabelTextTemplate(text, label, 15, kLabelColor, ui::Color::white(), {0, 1});
}

}  // namespace

// Answers only for points inside the button's own bounds, so touches beside a tab go to whatever
// lies under it.
std::shared_ptr<ui::View> OptionButton::hitTest(ui::Point p, const ui::Event*) {
  return bounds().contains(p) ? shared_from_this() : nullptr;
}

// Calling awakeFromNib here reads the starting values when the object is built, before any view
// exists, so setPresentationModel has them to push.
OptionViewController::OptionViewController(UserDefaultManager* settings) : m_settings(settings) { awakeFromNib(); }

// Removes each token collected in viewDidLoad; the unit listener has no token and is not removed
// here.
OptionViewController::~OptionViewController() {
  for (auto token : m_observers) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

// A null injected store falls back to the process-wide instance on every call.
UserDefaultManager& OptionViewController::settings() const {
  return m_settings ? *m_settings : UserDefaultManager::sharedInstance();
}

// Booleans are written as the strings YES or NO.
void OptionViewController::store(std::string_view key, bool on) {
  settings().setObject(platform::PlistValue(on ? "YES" : "NO"), key);
}

void OptionViewController::awakeFromNib() {
  // True means the panel is closed and the next tap on the main tab opens it.
  m_should_show_menu = true;
  UserDefaultManager& store = settings();
  initFurnishingMagnetSwitch = store.isSettingOn(settings::kUserFurnishingMagnetBool);
  initWallMagnetSwitch = store.isSettingOn(settings::kUserWallMagnetBool);
  initCotationsSwitch = store.isSettingOn(settings::kUserCotationsBool);
  initRoomsNamesSwitch = store.isSettingOn(settings::kUserRoomsNameBool);
  initUseMetric = store.isSettingOn(settings::kUseMetricSystem);
  initPadTypeSwitch = store.isSettingOn(settings::kUserPadTypeChoice);
  // A stored width is read whatever the locale, and one outside the
  // slider's range (an edited settings file) is brought back into it.
  const double width = store.decimalSetting(settings::kUserWallWidthValue);
  // A non-finite read falls back to k_default_wall_width; a finite one above k_wall_width_max
  // becomes k_wall_width_max, the same range the slider is built with.
  initWallWidth = std::isfinite(width) ? std::clamp(width, k_wall_width_min, k_wall_width_max) : k_default_wall_width;
  // Not read from the store; setDefaultWallHeight replaces it later.
  initLevelHeight = 2.5;
  // A missing or empty entry counts as never set: the pad starts on and YES is written so later
  // reads see a value.
  if (store.stringForKey(settings::kUserPadOnOffChoice).value_or("").empty()) {
    initPadOnOffSwitch = true;
    store.setObject(platform::PlistValue("YES"), settings::kUserPadOnOffChoice);
  } else {
    initPadOnOffSwitch = store.isSettingOn(settings::kUserPadOnOffChoice);
  }
}

// The model may be null, which leaves the change handlers that need it doing nothing; otherwise it
// receives the values read at construction, not the current control values.
void OptionViewController::setPresentationModel(PresentationModel* model) {
  m_presentation_model = model;
  if (!model) return;
  model->set_wall_magnet(initWallMagnetSwitch);
  model->set_furnishing_magnet(initFurnishingMagnetSwitch);
  model->set_default_wall_width(static_cast<float>(initWallWidth));
  model->set_level_height(static_cast<float>(initLevelHeight));
}

// Falls back to the screen width when the root view was never set or is gone.
double OptionViewController::rootWidth() const {
  if (auto root = m_root_view.lock()) return root->bounds().width();
  return ui::Application::shared().screenBounds().width();
}
// Open puts the right edge of the page at the root's right edge; closed leaves only the tab column
// visible. With a 1024-wide root, k_tab_width 40 and k_page_width 250, open is 734 and closed 984.
double OptionViewController::openPosition() const { return rootWidth() - (k_tab_width + k_page_width); }
double OptionViewController::closedPosition() const { return rootWidth() - k_tab_width; }

// Same fallback as rootWidth, with the screen height.
double OptionViewController::rootHeight() const {
  if (auto root = m_root_view.lock()) return root->bounds().height();
  return ui::Application::shared().screenBounds().height();
}

// As high as the root view (touches beside the controls pass through): the
// pages keep to their height, or to the screen's on a small one.
ui::Rect OptionViewController::panelFrame(double x) const {
  // The frame always starts at the top and spans tabs plus one page in width.
  return {x, 0, k_tab_width + k_page_width, rootHeight()};
}

// Before the view is loaded the root height stands in for it, so a short screen shrinks the pages
// as well.
double OptionViewController::pageHeight() const {
  return std::min(k_page_height, isViewLoaded() ? viewIfLoaded()->bounds().height() : rootHeight());
}

void OptionViewController::loadView() {
  // Built in the closed position; the flexible left margin keeps it pinned to the right edge and
  // the flexible height keeps it as tall as the root when the root resizes.
  auto panel = std::make_shared<OptionView>(panelFrame(closedPosition()));
  panel->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleHeight);
  // The pages beside the tabs; the tabs stay on screen when the panel is closed.
  optionBookView = std::make_shared<ui::View>(ui::Rect(k_tab_width, 0, k_page_width, k_page_height));
  // Both pages share one frame; initPage2 hides the second, so only one shows at a time.
  optionBookView2 = std::make_shared<ui::View>(ui::Rect(k_tab_width, 0, k_page_width, k_page_height));
  panel->addSubview(optionBookView);
  panel->addSubview(optionBookView2);
  // Builds one tab at the given y in the tab column, adds it to the panel and returns it.
  auto makeTab = [&](double y, const char* title) {
    auto tab = std::make_shared<OptionButton>(ui::Rect(0, y, k_tab_width, k_tab_height));
    tab->setBackgroundColor(ui::Color(0.91f, 0.88f, 0.82f, 1));
    tab->layer().cornerRadius = 6;
    tab->layer().shadowOpacity = 0.4f;
    tab->layer().shadowRadius = 2;
    tab->layer().shadowOffset = {-1, 1};
    tab->setTitle(platform::localizedString(title), ui::ControlStateNormal);
    tab->setTitleColor(kLabelColor, ui::ControlStateNormal);
    // The selected title color marks which page's tab is active; show_hide_menu and show_page_2
    // swap the selection.
    tab->setTitleColor(ui::Color(0.19f, 0.42f, 0.52f, 1), ui::ControlStateSelected);
    if (tab->titleLabel()) {
      tab->titleLabel()->setFont(ui::Font::boldSystemFont(11));
      tab->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    }
    tab->setContentEdgeInsets({0, 2, 0, 2});
    panel->addSubview(tab);
    return tab;
  };
  // Below the main screen's buttons at the right edge, on either device.
  show_hide_button = makeTab(k_tab_top, "OptionTab");
  // Starts 8 points below the main tab; initPage2 later moves it up beneath the main tab.
  show_option2_button = makeTab(k_tab_top + k_tab_height + 8, "OptionTab2");
  setView(panel);
}

void OptionViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  // Weak captures keep the notification, the unit listener and the main tab's target from holding
  // the controller alive.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  m_observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
      this, kHideViewNotification, nullptr, [weak](const platform::Notification&) {
        if (auto self = std::static_pointer_cast<OptionViewController>(weak.lock())) self->hideViewNotification();
      }));
  // Reformats both value labels whenever the unit system announces a change; no token is kept for
  // this listener.
  UnitSystem::add_listener([weak] {
    if (auto self = std::static_pointer_cast<OptionViewController>(weak.lock())) self->updateLocale();
  });
  auto self = std::static_pointer_cast<OptionViewController>(shared_from_this());
  show_hide_button->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control& sender) {
    if (auto s = std::static_pointer_cast<OptionViewController>(weak.lock())) s->show_hide_menu(&sender);
  });
  show_option2_button->addTarget(self, &OptionViewController::show_page_2, ui::ControlEventTouchUpInside);
}

void OptionViewController::setupLabelTextTemplate(const std::string& text, ui::Label& label, double textSize,
                                                  ui::Color textColor, ui::Color shadowColor,
                                                  ui::Size shadowOffset) {
  // Labels take no touches, so touches on them go to the views beneath.
  label.setUserInteractionEnabled(false);
  ui::AttributedText styled;
  styled.text = text;
  styled.font = ui::Font::helvetica(textSize);
  styled.color = textColor;
  styled.shadowColor = shadowColor;
  styled.shadowOffset = shadowOffset;
  styled.shadowBlur = 0;
  label.setAttributedText(styled);
  label.setBackgroundColor(ui::Color::clear());
}

// Inserted at index 0 so the paper sits behind every control added later; kept in m_papers so
// viewDidLayoutSubviews can resize it. Called once per page, so m_papers holds two entries once
// initPage2 has run.
void OptionViewController::decoratePage(ui::View& page) {
  auto paper = std::make_shared<ui::ImageView>();
  paper->setImage(ui::Image::named("TEX_carton"));
  paper->setBackgroundColor(ui::Color(0.93f, 0.9f, 0.84f, 1));
  paper->layer().maskCornerRadii = {10, 10};
  paper->setUserInteractionEnabled(false);
  page.insertSubview(paper, 0);
  m_papers.push_back(paper);
  layoutPage(page, *paper);
  page.layer().shadowColor = ui::Color::black();
  page.layer().shadowOpacity = 0.4f;
  page.layer().shadowRadius = 2;
  page.layer().shadowOffset = {-1, 1};
  // Not clipping lets the page's shadow draw outside its frame.
  page.setClipsToBounds(false);
}

// Places a label at x 15 and a switch at x 153 on the same row, and routes the switch's value
// changes to the given handler on this controller.
std::shared_ptr<ui::Switch> OptionViewController::addSwitchRow(ui::View& page, double y, const char* title, bool on,
                                                              void (OptionViewController::*action)(ui::Control&)) {
  auto label = std::make_shared<ui::Label>(ui::Rect(15, y, 150, 30));
  styleLabel(platform::localizedString(title), *label);
  page.addSubview(label);
  auto control = std::make_shared<ui::Switch>(ui::Rect(153, y, 76, 35));
  control->addTarget(std::static_pointer_cast<OptionViewController>(shared_from_this()), action,
                     ui::ControlEventValueChanged);
  control->setOn(on, false);
  page.addSubview(control);
  return control;
}

void OptionViewController::layoutPage(ui::View& page, ui::ImageView& paper) const {
  // Height follows pageHeight, so a shorter root shortens the page; the paper and its corner mask
  // follow the new bounds.
  page.setFrame({k_tab_width, 0, k_page_width, pageHeight()});
  paper.setFrame(page.bounds());
  paper.layer().maskRect = page.bounds();
}

void OptionViewController::viewDidLayoutSubviews() {
  ui::ViewController::viewDidLayoutSubviews();
  // Before both pages are decorated there is nothing to resize; this also keeps the two-index
  // access below from reading past the end.
  if (m_papers.size() != 2) return;
  layoutPage(*optionBookView, *m_papers[0]);
  layoutPage(*optionBookView2, *m_papers[1]);
}

void OptionViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  // Builds the pages only once; later appearances only run the base implementation.
  if (m_pages_built) return;
  m_pages_built = true;
  m_current_page = 0;
  // Always starts closed, matching m_should_show_menu from awakeFromNib.
  view()->setFrame(panelFrame(closedPosition()));
  decoratePage(*optionBookView);
  const double top = pageTop();
  furnishingMagnetSwitch = addSwitchRow(*optionBookView, top, "OptionFurnishingMagnet", initFurnishingMagnetSwitch,
                                        &OptionViewController::furnishingMagnetChange);
  wallMagnetSwitch = addSwitchRow(*optionBookView, top + 44, "OptionWallMagnet", initWallMagnetSwitch,
                                  &OptionViewController::wallMagnetChange);
  cotationsSwitch = addSwitchRow(*optionBookView, top + 88, "OptionCotations", initCotationsSwitch,
                                 &OptionViewController::cotationsChange);
  unitSwitch = addSwitchRow(*optionBookView, top + 132, "OptionMeters/Feet", initUseMetric,
                            &OptionViewController::unitChange);
  {
    ui::Switch::Look look = unitSwitch->look();
    look.track = ui::Image::named("GUI_SW_track_meter_inch");
    unitSwitch->setLook(look);
  }
  roomsNameSwitch = addSwitchRow(*optionBookView, top + 176, "OptionRoomnames", initRoomsNamesSwitch,
                                 &OptionViewController::roomsNameChange);
  // Set before the value labels below are formatted, so they use the stored unit.
  UnitSystem::set_metric(initUseMetric);
  // The sliders do not exist yet, so the level height comes from initLevelHeight through the
  // fallbacks in applyToAnnotationQueue.
  applyToAnnotationQueue();

  // b is the y of the wall-width label and s the step between rows; on a pad the four rows sit at
  // 270, 300, 330 and 360.
  const double b = isPad() ? 270 : 215, s = isPad() ? 30 : 25, w = k_page_width;
  auto self = std::static_pointer_cast<OptionViewController>(shared_from_this());
  auto addLabel = [&](ui::Rect frame, const std::string& text) {
    auto label = std::make_shared<ui::Label>(frame);
    styleLabel(text, *label);
    optionBookView->addSubview(label);
    return label;
  };
  auto addSlider = [&](ui::Rect frame, double min, double max, double value) {
    auto slider = std::make_shared<ui::Slider>(frame);
    slider->setMinimumValue(min);
    slider->setMaximumValue(max);
    slider->setValue(value);
    slider->setThumbImage(ui::Image::named("GUI_SLD_button"), ui::ControlStateNormal);
    slider->setThumbImage(ui::Image::named("GUI_SLD_button_PRSD"), ui::ControlStateHighlighted);
    slider->setMinimumTrackImage(ui::Image::named("GUI_SLD_active").resizableImageWithCapInsets({0, 6, 0, 0}),
                                 ui::ControlStateNormal);
    slider->setMaximumTrackImage(ui::Image::named("GUI_SLD_inactive").resizableImageWithCapInsets({0, 0, 0, 6}),
                                 ui::ControlStateNormal);
    optionBookView->addSubview(slider);
    return slider;
  };
  addLabel({15, b, 150, 30}, platform::localizedString("OptionWallWidth"));
  // The value label sits near the right edge of the page, 50 points in from it.
  wallThicknessValueLabel = addLabel({w - 50, b, 70, 30}, UnitSystem::format_length(true, float(initWallWidth)));
  // Built with the same range awakeFromNib clamps to, so the starting value is always inside it.
  wallWitdhDefaultSlider = addSlider({15, b + s, w - 30, 20}, k_wall_width_min, k_wall_width_max, initWallWidth);
  wallWitdhDefaultSlider->addTarget(self, &OptionViewController::changeWallDefaultWidth, ui::ControlEventValueChanged);
  addLabel({15, b + 2 * s, 150, 30}, platform::localizedString("OptionLevelHeight"));
  levelheightValueLabel = addLabel({w - 50, b + 2 * s, 70, 30}, UnitSystem::format_length(false, float(initLevelHeight)));
  // Level height runs from 1.0 to 3.0, starting at initLevelHeight.
  levelHeightDefaultSlider = addSlider({15, b + 3 * s, w - 30, 20}, 1.0, 3.0, initLevelHeight);
  // Touch-down opens one history step; value changes and releases below keep it open and then
  // close it.
  levelHeightDefaultSlider->addTarget(self, &OptionViewController::changeLevelDefaultHeightBegan,
                                      ui::ControlEventTouchDown);
  levelHeightDefaultSlider->addTarget(self, &OptionViewController::changeLevelDefaultHeight,
                                      ui::ControlEventValueChanged);
  // A drag the system cancels ends like a release, so its step is closed.
  levelHeightDefaultSlider->addTarget(
      self, &OptionViewController::changeLevelDefaultHeightEnded,
      ui::ControlEventTouchUpInside | ui::ControlEventTouchUpOutside | ui::ControlEventTouchCancel);
  if (isPad()) {
    auto ring = std::make_shared<ui::ImageView>(ui::Rect(25, 15, w - 48, 20));
    ring->setImage(ui::Image::named("TEX_recoration_double_rond"));
    optionBookView->addSubview(ring);
    auto rule = std::make_shared<ui::ImageView>(ui::Rect(25, 263, w - 48, 4));
    rule->setImage(ui::Image::named("TEX_recoration_rond"));
    optionBookView->addSubview(rule);
  }
  // Page 1 is the one showing, so its tab starts selected and in front.
  show_hide_button->setSelected(true);
  view()->bringSubviewToFront(show_hide_button.get());
  // Must run last: it measures and moves tabs built in loadView and relies on the panel being in
  // its closed frame.
  initPage2();
}

void OptionViewController::initPage2() {
  decoratePage(*optionBookView2);
  const double top = pageTop(), w = k_page_width;
  padOnOffSwitch = addSwitchRow(*optionBookView2, top, "OptionPadOnOff", initPadOnOffSwitch,
                                &OptionViewController::padOnOffChange);
  auto rule = std::make_shared<ui::ImageView>(ui::Rect(25, top + 44, w - 48, 4));
  rule->setImage(ui::Image::named("TEX_recoration_rond"));
  optionBookView2->addSubview(rule);
  padTypeButton = std::make_shared<ui::Button>(ui::Rect(15, top + 69, 207, 86));
  padTypeButton->setImage(ui::Image::named("GUI_BTN_controller_PAD"), ui::ControlStateNormal);
  padTypeButton->setImage(ui::Image::named("GUI_BTN_controller_PAD"), ui::ControlStateHighlighted);
  padTypeButton->setImage(ui::Image::named("GUI_BTN_controller_JOY"), ui::ControlStateSelected);
  padTypeButton->setImage(ui::Image::named("GUI_BTN_controller_JOY"),
                          ui::ControlStateSelected | ui::ControlStateHighlighted);
  padTypeButton->setImage(ui::Image::named("GUI_BTN_controller_NON"), ui::ControlStateDisabled);
  padTypeButton->setImage(ui::Image::named("GUI_BTN_controller_NON"),
                          ui::ControlStateDisabled | ui::ControlStateSelected);
  padTypeButton->addTarget(std::static_pointer_cast<OptionViewController>(shared_from_this()),
                           &OptionViewController::padTypeChange, ui::ControlEventTouchUpInside);
  // Selected shows the joystick images and means joystick, matching padTypeChange.
  padTypeButton->setSelected(initPadTypeSwitch);
  optionBookView2->addSubview(padTypeButton);
  // Page 2 and its tab stay hidden until the panel opens with a 3D camera.
  optionBookView2->setHidden(true);
  show_option2_button->setHidden(true);
  show_option2_button->setEnabled(false);
  // Closed, the page-2 tab lies under the main tab.
  showHideButtonOffsetY = show_option2_button->frame().y() - show_hide_button->frame().y();
  ui::Rect tab2 = show_option2_button->frame();
  tab2.origin.y -= showHideButtonOffsetY;
  show_option2_button->setFrame(tab2);
  // Sent behind so the main tab covers it while the panel is closed.
  view()->sendSubviewToBack(show_option2_button.get());
  if (isPad()) {
    auto ring = std::make_shared<ui::ImageView>(ui::Rect(25, 15, w - 48, 20));
    ring->setImage(ui::Image::named("TEX_recoration_double_rond"));
    optionBookView2->addSubview(ring);
  }
  // The type button works only while the pad is on; padOnOffChange keeps the two in step.
  padTypeButton->setEnabled(padOnOffSwitch->isOn());
}

// Before the controls exist each value comes from the one read at construction.
void OptionViewController::applyToAnnotationQueue() {
  AnnotationQueue* queue = AnnotationQueue::instance();
  if (!queue) return;
  queue->set_cotations_visible(cotationsSwitch ? cotationsSwitch->isOn() : initCotationsSwitch);
  queue->set_room_names_visible(roomsNameSwitch ? roomsNameSwitch->isOn() : initRoomsNamesSwitch);
  queue->m_level_height = static_cast<float>(levelHeightDefaultSlider ? levelHeightDefaultSlider->value() : initLevelHeight);
}

// Moves the slider without the history step that changeLevelDefaultHeight opens, and does not
// touch the presentation model; only the stored value, the queue and the label follow.
void OptionViewController::setDefaultWallHeight(double metres) {
  defaultWallHeight = metres;
  if (levelHeightDefaultSlider) levelHeightDefaultSlider->setValue(metres);
  if (AnnotationQueue* queue = AnnotationQueue::instance()) queue->m_level_height = static_cast<float>(metres);
  updateWallHeightLabel();
}

// ---- changes ----

void OptionViewController::furnishingMagnetChange(ui::Control& sender) {
  // The cast relies on this handler being registered only on switches, which addSwitchRow does.
  const bool on = static_cast<ui::Switch&>(sender).isOn();
  if (m_presentation_model) m_presentation_model->set_furnishing_magnet(on);
  store(settings::kUserFurnishingMagnetBool, on);
}

void OptionViewController::wallMagnetChange(ui::Control& sender) {
  const bool on = static_cast<ui::Switch&>(sender).isOn();
  if (m_presentation_model) m_presentation_model->set_wall_magnet(on);
  store(settings::kUserWallMagnetBool, on);
}

void OptionViewController::unitChange(ui::Control& sender) {
  const bool on = static_cast<ui::Switch&>(sender).isOn();
  UnitSystem::set_metric(on);
  store(settings::kUseMetricSystem, on);
}

// The choice is stored first, then shown or hidden at once in the queue when one exists.
void OptionViewController::cotationsChange(ui::Control& sender) {
  const bool on = static_cast<ui::Switch&>(sender).isOn();
  store(settings::kUserCotationsBool, on);
  if (AnnotationQueue* queue = AnnotationQueue::instance()) queue->set_cotations_visible(on);
}

void OptionViewController::roomsNameChange(ui::Control& sender) {
  const bool on = static_cast<ui::Switch&>(sender).isOn();
  store(settings::kUserRoomsNameBool, on);
  if (AnnotationQueue* queue = AnnotationQueue::instance()) queue->set_room_names_visible(on);
}

// With no model nothing is stored or applied. The value goes through two-decimal text so store and
// model agree, for example 0.2346 gives 0.23 for both, while the label formats the slider's own
// value.
void OptionViewController::changeWallDefaultWidth(ui::Control& sender) {
  if (!m_presentation_model) return;
  const double value = static_cast<ui::Slider&>(sender).value();
  const std::string text = platform::formatFixed(value, 2);
  settings().setObject(platform::PlistValue(text), settings::kUserWallWidthValue);
  m_presentation_model->set_default_wall_width(static_cast<float>(platform::parseDouble(text).value_or(value)));
  if (wallThicknessValueLabel) styleLabel(UnitSystem::format_length(true, float(value)), *wallThicknessValueLabel);
}

// The flag makes repeated calls open only one step, so value changes can call this and still open
// one when the touch-down was missed.
void OptionViewController::changeLevelDefaultHeightBegan(ui::Control&) {
  // The height is the plan's, saved with it: its change goes into the
  // history like any edit of the walls, so undo and redo move the walls,
  // the slider and the saved height together.
  if (!m_presentation_model || m_level_edit_open) return;
  m_presentation_model->vault().begin_edit(nullptr);
  m_level_edit_open = true;
}

void OptionViewController::changeLevelDefaultHeight(ui::Control& sender) {
  if (!m_presentation_model) return;
  changeLevelDefaultHeightBegan(sender);
  auto& slider = static_cast<ui::Slider&>(sender);
  // Rounds to one decimal through text, for example 2.46 gives 2.5; setting the slider back to it
  // makes the thumb move in 0.1 steps.
  const double rounded = platform::parseDouble(platform::formatFixed(slider.value(), 1)).value_or(slider.value());
  m_presentation_model->set_level_height(static_cast<float>(rounded));
  slider.setValue(rounded);
  if (levelheightValueLabel) styleLabel(UnitSystem::format_length(false, float(rounded)), *levelheightValueLabel);
  if (AnnotationQueue* queue = AnnotationQueue::instance()) queue->m_level_height = static_cast<float>(rounded);
}

void OptionViewController::changeLevelDefaultHeightEnded(ui::Control&) {
  // Closes the open step if there is one; the flag is cleared even without a model, and the plan
  // is saved after every release.
  if (m_level_edit_open && m_presentation_model) m_presentation_model->vault().commit_or_cancel_edit();
  m_level_edit_open = false;
  if (auto project = m_project.lock()) project->save_plan();
}

void OptionViewController::padOnOffChange(ui::Control& sender) {
  const bool on = static_cast<ui::Switch&>(sender).isOn();
  if (padTypeButton) padTypeButton->setEnabled(on);
  store(settings::kUserPadOnOffChoice, on);
  // The touch pad follows the switch at once, when it still exists.
  if (auto pad = m_touch_pad.lock()) pad->setHidden(!on);
  AnalyticsLog::Instance().LogEvent(on ? analytics::event::kJoystickTouchpadOn : analytics::event::kJoystickTouchpadOff);
}

void OptionViewController::padTypeChange(ui::Control& sender) {
  // The button toggles its own selection; selected means joystick.
  sender.setSelected(!sender.isSelected());
  const bool joystick = sender.isSelected();
  store(settings::kUserPadTypeChoice, joystick);
  if (auto pad = m_touch_pad.lock()) pad->setJoystickEnabled(joystick);
  AnalyticsLog::Instance().LogEvent(joystick ? analytics::event::kJoystickSelected : analytics::event::kTouchpadSelected);
}

// Registered as the unit listener, so both labels are reformatted from the slider values when the
// unit system changes.
void OptionViewController::updateLocale() {
  if (wallThicknessValueLabel && wallWitdhDefaultSlider)
    styleLabel(UnitSystem::format_length(true, float(wallWitdhDefaultSlider->value())), *wallThicknessValueLabel);
  updateWallHeightLabel();
}

void OptionViewController::updateWallHeightLabel() {
  if (levelheightValueLabel && levelHeightDefaultSlider)
    styleLabel(UnitSystem::format_length(false, float(levelHeightDefaultSlider->value())), *levelheightValueLabel);
}

// ---- panel ----

bool OptionViewController::isCamera3D() const { return m_renderer && m_renderer->isCamera3D(); }

// Three cases: closed opens the panel; open on page 2 with a tab tap returns to page 1 and stays
// open; anything else closes. A null sender, as from hide_menu, always takes the open or close
// path, never the page switch. The project's view takes no touches until the completion block
// runs.
void OptionViewController::show_hide_menu(ui::Control* sender) {
  auto project = m_project.lock();
  if (project && project->isViewLoaded()) project->view()->setUserInteractionEnabled(false);
  if (auto root = m_root_view.lock()) root->endEditing(true);
  if (m_presentation_model) m_presentation_model->reset_interaction();
  show_hide_button->setHighlighted(false);
  show_option2_button->setHighlighted(false);
  show_hide_button->setSelected(true);
  show_option2_button->setSelected(false);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto self = std::static_pointer_cast<OptionViewController>(shared_from_this());
  ui::View::animate(
      0.4, 0, ui::AnimationAllowUserInteraction,
      [self, sender] {
        ui::Rect tab2 = self->show_option2_button->frame();
        if (self->m_should_show_menu) {
          // The renderer is paused for the slide, and setPaused(false) in the completion block
          // resumes it.
          if (self->m_renderer) self->m_renderer->setPauseNextFrame();
          self->view()->setFrame(self->panelFrame(self->openPosition()));
          self->m_should_show_menu = false;
          // Opening the options closes both browser panels, so their menus do not stay open beside
          // this one.
          if (auto browser = self->m_browser.lock()) browser->hide_menu(nullptr);
          if (auto textures = self->m_texture_browser.lock()) textures->hide_menu(nullptr);
          // The page-2 tab shows only with a 3D camera, and it slides out from under the main tab
          // by the measured offset.
          if (self->isCamera3D()) self->show_option2_button->setHidden(false);
          tab2.origin.y += self->showHideButtonOffsetY;
          self->show_option2_button->setFrame(tab2);
        } else if (self->m_current_page != 0 && sender) {
          self->optionBookView2->setHidden(true);
          self->optionBookView->setHidden(false);
          self->m_current_page = 0;
          self->view()->sendSubviewToBack(self->show_option2_button.get());
          self->view()->bringSubviewToFront(self->show_hide_button.get());
        } else {
          if (self->m_renderer) self->m_renderer->setPauseNextFrame();
          // Closing slides back to the tab column, tucks the page-2 tab under the main tab and
          // disables it.
          self->view()->setFrame(self->panelFrame(self->closedPosition()));
          self->m_should_show_menu = true;
          tab2.origin.y -= self->showHideButtonOffsetY;
          self->show_option2_button->setFrame(tab2);
          self->view()->bringSubviewToFront(self->show_hide_button.get());
          self->show_option2_button->setEnabled(false);
        }
      },
      [weak, sender](bool) {
        // The weak capture lets the completion do nothing if the controller went away during the
        // animation.
        auto self = std::static_pointer_cast<OptionViewController>(weak.lock());
        if (!self) return;
        self->show_hide_button->setHighlighted(false);
        self->show_option2_button->setHighlighted(false);
        // After a close: from page 2, page 1 is shown again for the next opening; from page 1 the
        // page-2 tab is hidden, and a close without a sender hides it in any case.
        if (self->m_should_show_menu) {
          if (self->m_current_page != 0) {
            self->optionBookView2->setHidden(true);
            self->optionBookView->setHidden(false);
          } else {
            self->show_option2_button->setHidden(true);
          }
          if (!sender) self->show_option2_button->setHidden(true);
        } else if (self->isCamera3D()) {
          // After an open, the page-2 tab becomes tappable only with a 3D camera.
          self->show_option2_button->setEnabled(true);
        }
        if (auto project = self->m_project.lock(); project && project->isViewLoaded())
          project->view()->setUserInteractionEnabled(true);
        if (self->m_renderer) self->m_renderer->setPaused(false);
      });
}

// Swaps pages without moving the panel; the z-order puts the active tab in front of the other.
void OptionViewController::show_page_2(ui::Control&) {
  optionBookView->setHidden(true);
  optionBookView2->setHidden(false);
  m_current_page = 1;
  show_hide_button->setHighlighted(false);
  show_option2_button->setHighlighted(false);
  show_hide_button->setSelected(false);
  show_option2_button->setSelected(true);
  view()->sendSubviewToBack(show_hide_button.get());
  view()->bringSubviewToFront(show_option2_button.get());
}

// Acts only while open; the null sender makes it close even from page 2.
void OptionViewController::hide_menu() {
  if (!m_should_show_menu) show_hide_menu(nullptr);
}

// The panel closes on the notification unless the project is mid-animation.
void OptionViewController::hideViewNotification() {
  auto project = m_project.lock();
  if (!m_should_show_menu && !(project && project->isAnimating())) show_hide_menu(nullptr);
}

void OptionViewController::full_hide_menu(bool hide) {
  // Nothing to move before the view exists.
  if (!isViewLoaded()) return;
  if (hide) {
    // If it was open, the page-2 tab is tucked back and the main tab selected first, so showing it
    // later starts from the closed arrangement.
    if (!m_should_show_menu) {
      ui::Rect tab2 = show_option2_button->frame();
      tab2.origin.y -= showHideButtonOffsetY;
      show_option2_button->setFrame(tab2);
      show_hide_button->setSelected(true);
      show_option2_button->setSelected(false);
      show_option2_button->setEnabled(false);
      view()->bringSubviewToFront(show_hide_button.get());
    }
    // Moves the panel fully past the right edge, tabs included; m_should_show_menu is false until
    // a call with hide false.
    view()->setFrame(panelFrame(rootWidth()));
    m_should_show_menu = false;
  } else {
    // Restores the closed panel on page 1 with the page-2 tab hidden.
    show_option2_button->setHidden(true);
    show_hide_button->setEnabled(true);
    optionBookView->setHidden(false);
    optionBookView2->setHidden(true);
    view()->setFrame(panelFrame(closedPosition()));
    m_should_show_menu = true;
  }
}
