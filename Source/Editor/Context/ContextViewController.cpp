/*
 * Runs the floating context bar for a selected wall, room, opening or furnishing. setContextType
 * clears the old rows, then builds a header, icon buttons and, for walls, a width slider, stacked
 * by insetViewPosition. Row actions reach the delegate through forward, which sends a message only
 * when the delegate says it responds. open grows the panel from the selection's centre into a
 * frame beside it, kept inside the parent and slid off keep-clear views. The view must be loaded
 * and setContextType run before open, because open takes the panel's size from m_old_frame.
 */
#include "Editor/Context/ContextViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Editor/Context/UIButtonWithKeyboard.h"
#include "Editor/Presentation/PresenterScreens.h"
#include "Platform/foundation/Localization.h"
#include "Platform/ui/Window.h"

namespace {

const ui::Color k_row_text{0.3f, 0.3f, 0.3f, 1.0f};
const ui::Color k_row_text_disabled{0.6f, 0.6f, 0.6f, 1.0f};
const ui::Color k_row_shadow_disabled{0.9f, 0.9f, 0.9f, 1.0f};
const ui::Color k_header_shadow{0.25f, 0.25f, 0.25f, 0.5f};
constexpr ui::Size k_text_shadow_offset{0.5, 0.8};
constexpr double k_row_text_size = 18;
constexpr double k_header_text_size = 24;
constexpr double k_smallest_header_text = 5;
constexpr double k_icon_side = 44;
// Row titles start right of the icon.
constexpr double k_title_inset = k_icon_side + 10;
// Range of the wall width slider built in addSlider.
constexpr double k_slider_min = 0.1;
constexpr double k_slider_max = 0.4;
constexpr double k_open_seconds = 0.4;
constexpr double k_close_seconds = 0.1;
constexpr double k_fade_seconds = 0.2;
// Alpha that fadeIn dims the panel to while its touches are off.
constexpr double k_faded_alpha = 0.05;

// Two decimals for the value label: 0.1 shows as "0.10" and 0.25 as "0.25".
std::string width_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Whole points toward zero. A box partly behind a 3D camera projects to huge
// or undefined coordinates: those are held to the screen's neighbourhood.
double whole(double v) {
  // Worked values: NaN gives 0, -3.7 gives -3, and 2e7 is held to 1e6.
  if (!std::isfinite(v)) return 0;
  return std::trunc(std::clamp(v, -1e6, 1e6));
}

// The hide row offers showing a hidden wall.
std::string hideTitle(bool hidden) {
  return hidden ? platform::localizedString("ContextDisplay")
                : platform::localizedString("ContextHide");
}

double text_width(const std::string& text, const ui::Font& font) {
  return ui::textMeasurer().widthOfText(text, font);
}

}  // namespace

ContextViewController::ContextViewController() = default;
ContextViewController::~ContextViewController() = default;

// Needs the controller to be owned by a shared_ptr already; buttons, sliders and animations all
// receive it through this.
std::shared_ptr<ContextViewController> ContextViewController::self() {
  return std::static_pointer_cast<ContextViewController>(shared_from_this());
}

void ContextViewController::loadView() {
  // The panel starts hidden with only the header's height; setContextType sizes it and open shows
  // it.
  auto view = std::make_shared<ui::View>(ui::Rect(200, 200, k_width, k_header_height));
  view->setHidden(true);
  setView(view);
  m_header_view = std::make_shared<ui::Button>(ui::Rect(0, 0, k_width, k_header_height));
  // The title row shows its disabled look and takes no touches.
  m_header_view->setEnabled(false);
}

void ContextViewController::viewDidLoad() {
  // Back to no context and no rows, so a reloaded view starts empty.
  m_button_stack.clear();
  m_context_type = k_none;
  m_background_view = std::make_shared<ui::ImageView>();
  // Half-transparent black backing that holds every row. Its frame is also set by hand in
  // setContextType and open, whenever the panel's height changes.
  m_background_view->setBackgroundColor(ui::Color::black().withAlpha(0.5f));
  m_background_view->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  m_background_view->setUserInteractionEnabled(true);

  // The panel's dress.
  ui::View& panel = *view();
  ui::Layer& layer = panel.layer();
  layer.shadowColor = ui::Color::black();
  layer.shadowOpacity = 0.8f;
  layer.shadowRadius = 2;
  layer.shadowOffset = {1, 1};
  layer.masksToBounds = false;
  m_background_view->setFrame({0, 0, panel.frame().width(), panel.frame().height()});
  m_background_view->layer().cornerRadius = 5;
  m_background_view->layer().borderColor = ui::Color::black();
  m_background_view->layer().masksToBounds = true;
  panel.addSubview(m_background_view);
  // Placeholder title until setContextType sets the real header.
  setupHeaderWithString("HeaderCode");
}

// ---- text styles ----

ui::AttributedText ContextViewController::menuText(const std::string& text, double size,
                                                   const ui::Color& colour, const ui::Color& shadow,
                                                   ui::Size shadow_offset) {
  // No blur, so the shadow is a sharp copy shifted by shadow_offset.
  ui::AttributedText styled;
  styled.text = text;
  styled.font = ui::Font::helvetica(size);
  styled.color = colour;
  styled.shadowColor = shadow;
  styled.shadowOffset = shadow_offset;
  styled.shadowBlur = 0;
  return styled;
}

void ContextViewController::setupMenuTextTemplate(const std::string& text, ui::Button& button,
                                                  unsigned state, double size,
                                                  const ui::Color& colour, const ui::Color& shadow,
                                                  ui::Size shadow_offset) {
  button.setAttributedTitle(menuText(text, size, colour, shadow, shadow_offset), state);
}

void ContextViewController::setupMenuTextTemplate(const std::string& text, ui::Label& label,
                                                  double size, const ui::Color& colour,
                                                  const ui::Color& shadow, ui::Size shadow_offset) {
  label.setAttributedText(menuText(text, size, colour, shadow, shadow_offset));
  label.setBackgroundColor(ui::Color::clear());
}

void ContextViewController::setRowTitle(ui::Button& button, const std::string& text) {
  setupMenuTextTemplate(text, button, ui::ControlStateNormal, k_row_text_size, k_row_text,
                        ui::Color::white(), k_text_shadow_offset);
}

// Steps down one point at a time from 24 until the text plus 30 points of margin fits. Text 250
// wide at 24 points in a 260-wide header gives 280 > 260, so 23 is tried next. The loop stops at
// 5, so very long text can still overflow.
double ContextViewController::headerTextSize(const std::string& text, double header_width) {
  double size = k_header_text_size;
  while (size > k_smallest_header_text &&
         text_width(text, ui::Font::helvetica(size)) + 30 > header_width)
    size -= 1;
  return size;
}

void ContextViewController::setupHeaderWithString(const std::string& text) {
  // view() loads the view and, through loadView, creates the header, so a call before loading
  // still has a header to dress.
  if (!m_header_view) view();
  ui::Button& header = *m_header_view;
  header.setBackgroundImage(
      ui::Image::named("CB_TEX_header").resizableImageWithCapInsets({0, 5, 0, 5}),
      ui::ControlStateDisabled);
  header.titleLabel()->setNumberOfLines(1);
  setupMenuTextTemplate(text, header, ui::ControlStateDisabled,
                        headerTextSize(text, header.frame().width()), ui::Color::white(),
                        k_header_shadow, k_text_shadow_offset);
  // The header is added once. setContextType keeps it when it clears the other subviews, so it
  // stays at the top while rows come and go.
  if (m_background_view && header.superview() != m_background_view.get())
    m_background_view->addSubview(m_header_view);
}

// ---- rows ----

int ContextViewController::insetViewPosition() const {
  // The header height plus every stacked row's height. This is both the y of the next row and the
  // panel's full height, truncated to whole points. A header of height h with three rows of height
  // r gives h + 3r.
  double y = m_header_view ? m_header_view->frame().height() : 0;
  for (const auto& row : m_button_stack) y += row->frame().height();
  return static_cast<int>(y);
}

std::shared_ptr<ui::Button> ContextViewController::addSimpleButton(
    const std::string& label, const std::string& icon,
    void (ContextViewController::*action)(ui::Control&), bool withKeyboard) {
  // Taken before this row joins the stack, so the row lands under the rows already built.
  const double y = insetViewPosition();
  const ui::Rect frame(0, y, k_width, k_row_height);
  std::shared_ptr<ui::Button> button;
  // rename only acts on a UIButtonWithKeyboard sender, so the rename row must be built with
  // withKeyboard.
  if (withKeyboard)
    button = UIButtonWithKeyboard::create(frame);
  else
    button = std::make_shared<ui::Button>(frame);
  button->addTarget(self(), action, ui::ControlEventTouchUpInside);
  button->setBackgroundImage(
      ui::Image::named("CB_TEX_button").resizableImageWithCapInsets({1, 1, 1, 1}),
      ui::ControlStateNormal);
  button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
  // k_title_inset is the icon side plus 10, so the title starts clear of the icon.
  button->setContentEdgeInsets({0, k_title_inset, 0, 0});
  setRowTitle(*button, label);
  // The disabled state gets lighter grey text with a near-white shadow.
  setupMenuTextTemplate(label, *button, ui::ControlStateDisabled, k_row_text_size,
                        k_row_text_disabled, k_row_shadow_disabled, k_text_shadow_offset);
  // The stack drives insetViewPosition and resetState. The icon below is not stacked; it is only a
  // subview of the background, and the subview sweep in setContextType removes it.
  m_button_stack.push_back(button);
  m_background_view->addSubview(button);

  // A missing image leaves the icon's place empty.
  auto image = std::make_shared<ui::ImageView>(ui::Rect(0, y, k_icon_side, k_icon_side));
  image->setImage(ui::Image::named(icon));
  image->setContentMode(ui::ContentMode::ScaleAspectFit);
  m_background_view->addSubview(image);
  return button;
}

void ContextViewController::addSlider(const std::string& label,
                                      void (ContextViewController::*change)(ui::Control&),
                                      void (ContextViewController::*start)(ui::Control&),
                                      void (ContextViewController::*end)(ui::Control&),
                                      double value) {
  const double y = insetViewPosition();
  // A plain View rather than a Button, so resetState's cast skips the slider row.
  auto row = std::make_shared<ui::View>(ui::Rect(0, y, k_width, k_slider_row_height));
  auto background = std::make_shared<ui::ImageView>(ui::Rect(0, 0, k_width, k_slider_row_height));
  background->setImage(ui::Image::named("CB_TEX_button").resizableImageWithCapInsets({1, 1, 1, 1}));
  row->addSubview(background);
  m_button_stack.push_back(row);

  auto name = std::make_shared<ui::Label>(ui::Rect(5, 3, 100, 25));
  setupMenuTextTemplate(label + " : ", *name, k_row_text_size, k_row_text, ui::Color::white(),
                        k_text_shadow_offset);
  row->addSubview(name);

  // Right-aligned, 5 points from the right edge, with a width of its text rounded up. Text 36.4
  // wide gives width 37 and x = k_width - 42.
  m_value_label = std::make_shared<ui::Label>();
  setupMenuTextTemplate(width_text(value), *m_value_label, k_row_text_size, k_row_text,
                        ui::Color::white(), k_text_shadow_offset);
  const double width = std::ceil(m_value_label->textWidth());
  m_value_label->setFrame({k_width - (width + 5), 3, width, 25});
  m_value_label->setTextAlignment(ui::TextAlignment::Right);
  row->addSubview(m_value_label);

  // The slider and the value label are members that each addSlider replaces, so a context holds at
  // most one slider row.
  m_width_slider = std::make_shared<ui::Slider>(ui::Rect(5, 12, 150, 55));
  m_width_slider->setMinimumValue(k_slider_min);
  m_width_slider->setMaximumValue(k_slider_max);
  m_width_slider->setValue(value);
  m_width_slider->setThumbImage(ui::Image::named("GUI_SLD_button"), ui::ControlStateNormal);
  m_width_slider->setThumbImage(ui::Image::named("GUI_SLD_button_PRSD"),
                                ui::ControlStateHighlighted);
  m_width_slider->setMinimumTrackImage(
      ui::Image::named("GUI_SLD_active").resizableImageWithCapInsets({0, 6, 0, 0}),
      ui::ControlStateNormal);
  m_width_slider->setMaximumTrackImage(
      ui::Image::named("GUI_SLD_inactive").resizableImageWithCapInsets({0, 0, 0, 6}),
      ui::ControlStateNormal);
  auto me = self();
  m_width_slider->addTarget(me, change, ui::ControlEventValueChanged);
  // The delegate sees startChangeWidth on touch-down, changeWidth for each value change, then
  // endChangeWidth.
  m_width_slider->addTarget(me, start, ui::ControlEventTouchDown);
  // A drag the system cancels ends like a release, so its edit is closed.
  m_width_slider->addTarget(
      me, end,
      ui::ControlEventTouchUpInside | ui::ControlEventTouchUpOutside | ui::ControlEventTouchCancel);
  row->addSubview(m_width_slider);
  m_background_view->addSubview(row);
}

// Clears highlight and selection on every button row except the sender; nullptr clears them all.
// Rows that aren't buttons are skipped.
void ContextViewController::resetState(const ui::Control* sender) {
  for (const auto& row : m_button_stack) {
    auto* button = dynamic_cast<ui::Button*>(row.get());
    if (!button || button == sender) continue;
    button->setHighlighted(false);
    button->setSelected(false);
  }
}

void ContextViewController::setContextType(int kind) { setContextType(kind, std::string()); }

void ContextViewController::setContextType(int kind, const std::string& name) {
  ui::View& panel = *view();
  // Cleared while the old rows are still in the stack, so every one of them is reached.
  resetState(nullptr);
  m_object_name = name;
  for (const auto& row : m_button_stack) row->removeFromSuperview();
  m_button_stack.clear();
  // Dropped so a context without a slider keeps no stale slider or label.
  m_value_label.reset();
  m_width_slider.reset();

  m_context_type = kind;
  // A copy, because removeFromSuperview changes the background's list while the loop walks it. It
  // sweeps away icons and slider rows that the stack pass didn't remove.
  const auto subviews = m_background_view->subviews();
  for (const auto& subview : subviews)
    if (subview != m_header_view) subview->removeFromSuperview();
  // An unknown kind, k_none among them, leaves only the header, with the panel as tall as that
  // header.
  switch (kind) {
    case k_wall:
    case k_wall_3d:
      // Only the plan view k_wall gets the edit-points row.
      buildWall(kind == k_wall);
      break;
    case k_room:
      buildRoom();
      break;
    case k_opening:
    case k_furnishing:
      // Only k_opening gets the orientation row.
      buildPiece(kind == k_opening);
      break;
    default:
      break;
  }

  const ui::Rect frame = panel.frame();
  // Keeps the panel's position but takes its height from the rows just built. open reads this
  // size.
  m_old_frame = {frame.x(), frame.y(), frame.width(), double(insetViewPosition())};
  panel.setFrame(m_old_frame);
  m_background_view->setFrame({0, 0, m_old_frame.width(), m_old_frame.height()});
  // Undoes the dimming a fadeIn may have left.
  panel.setAlpha(1);
}

namespace {
using Bar = ContextViewController;
using Message = ContextDelegate::Message;
// Each relay instantiation is a bar member taking ui::Control&, matching what addSimpleButton and
// addSlider accept. It passes the sender on as the type the delegate's method takes.
constexpr auto k_change_width = &Bar::relay<Message::changeWidth, &ContextDelegate::changeWidth>;
constexpr auto k_start_change_width =
    &Bar::relay<Message::startChangeWidth, &ContextDelegate::startChangeWidth>;
constexpr auto k_end_change_width =
    &Bar::relay<Message::endChangeWidth, &ContextDelegate::endChangeWidth>;
constexpr auto k_scale = &Bar::relay<Message::scale_state, &ContextDelegate::scale_state>;
constexpr auto k_reset = &Bar::relay<Message::reset, &ContextDelegate::reset>;
constexpr auto k_reverse = &Bar::relay<Message::reverse, &ContextDelegate::reverse>;
constexpr auto k_orientation = &Bar::relay<Message::orientation, &ContextDelegate::orientation>;

using platform::localizedString;
}  // namespace

void ContextViewController::buildWall(bool plan_view) {
  setupHeaderWithString(localizedString("WALL"));
  if (plan_view)
    m_edit_button = addSimpleButton(localizedString("ContextPoint"), "CB_edit_wall", &Bar::edit);
  addSimpleButton(localizedString("ContextSplit"), "CB_split", &Bar::split);
  // The hide row exists only for a wall in a room. Its title comes from !isVisible(), so a visible
  // wall shows "ContextHide".
  if (isPartOfAnyHRoom())
    m_hide_button = addSimpleButton(hideTitle(!isVisible()), "CB_hide", &Bar::hide);
  m_remove_button = addSimpleButton(localizedString("ContextRemove"), "CB_delete", &Bar::remove);
  // getWidth is asked without a responds check; with no delegate the slider starts at 0.
  const auto wall = delegate();
  addSlider(localizedString("ContextWidth"), k_change_width, k_start_change_width,
            k_end_change_width, wall ? wall->getWidth() : 0.0);
}

void ContextViewController::buildRoom() {
  setupHeaderWithString(localizedString("ROOM"));
  addSimpleButton(localizedString("ContextMove"), "CB_move", &Bar::move);
  addSimpleButton(localizedString("ContextRename"), "CB_text", &Bar::rename, true);
  m_remove_button = addSimpleButton(localizedString("ContextRemove"), "CB_delete", &Bar::remove);
}

// Furnishings and openings: an opening also has its opening side.
void ContextViewController::buildPiece(bool opening) {
  // The header is the name given to setContextType, which is empty when the one-argument overload
  // was used.
  setupHeaderWithString(m_object_name);
  addSimpleButton(localizedString("ContextScale"), "CB_edit", k_scale);
  if (opening)
    m_orientation_button = addSimpleButton(localizedString("ContextOpeningOrientation"),
                                           "CB_orientation", k_orientation);
  m_mirror_button =
      addSimpleButton(localizedString("ContextOpeningReverse"), "CB_mirror", k_reverse);
  addSimpleButton(localizedString("ContextReset"), "CB_reset", k_reset);
  m_remove_button = addSimpleButton(localizedString("ContextRemove"), "CB_delete", &Bar::remove);
  addSimpleButton(localizedString("ContextFavorite"), "CB_favorite", &Bar::favorite);
}

// ---- placement ----

ui::Rect ContextViewController::openNextToFrame(const ui::Rect& selection,
                                                const ui::Rect& bar) const {
  // Bounds come from the panel's superview when it has one, otherwise from the screen.
  ui::Rect area = ui::Application::shared().screenBounds();
  if (isViewLoaded())
    if (const ui::View* parent = viewIfLoaded()->superview()) area = parent->bounds();
  const double w = area.width(), h = area.height();
  const int p = m_vertical_padding;
  // Right of the selection. With w 1024, a bar 200 wide and a selection spanning 900 to 1000, x
  // would be 1000 + k_gap and overflow, so it becomes 824 - k_gap.
  double x = whole(selection.x()) + whole(selection.width()) + k_gap;
  if (x + bar.width() + k_gap > w) x = w - bar.width() - k_gap;
  // Below the selection, but never above the top padding. If the bar's bottom would pass h - p, it
  // is raised to end there.
  double y = whole(selection.y()) + whole(selection.height()) + k_gap;
  y = std::max(y, double(p));
  if (p + bar.height() + y > h) y = h - bar.height() - p;
  // A bar taller than the room between the paddings still stays in the
  // window, its header first.
  x = std::max(0.0, std::min(x, w - bar.width()));
  y = std::max(0.0, std::min(y, h - bar.height()));
  // Only x is slid to clear keep-clear views; y stays put.
  return {keepClearAlong(x, y, bar.size, w), y, bar.width(), bar.height()};
}

// Only live views count, and none while the panel has no superview. A view counts only if it and
// every ancestor are not hidden and have alpha above 0.01. Rects are converted into the parent's
// coordinates, the space openNextToFrame places in.
std::vector<ui::Rect> ContextViewController::keepClearRects() const {
  std::vector<ui::Rect> rects;
  const ui::View* parent = isViewLoaded() ? viewIfLoaded()->superview() : nullptr;
  for (const std::weak_ptr<ui::View>& weak : m_keep_clear) {
    const std::shared_ptr<ui::View> view = weak.lock();
    if (!view || !parent) continue;
    bool shown = true;
    for (const ui::View* v = view.get(); v && shown; v = v->superview())
      shown = !v->isHidden() && v->alpha() > 0.01;
    if (shown) rects.push_back(view->convertRectToView(view->bounds(), parent));
  }
  return rects;
}

double ContextViewController::keepClearAlong(double x, double y, ui::Size size,
                                             double width) const {
  const std::vector<ui::Rect> rects = keepClearRects();
  // A spot is clear when the bar fits inside 0…width and meets no keep-clear rect.
  auto clear = [&](double at) {
    const ui::Rect bar{at, y, size.width, size.height};
    return at >= 0 && at + size.width <= width &&
           std::none_of(rects.begin(), rects.end(),
                        [&](const ui::Rect& r) { return r.intersects(bar); });
  };
  if (clear(x)) return x;
  // Slid sideways just past a button, as little as it takes.
  std::vector<double> places;
  // Each rect offers two spots: just left of it and just right of it, each k_keep_clear_margin
  // away.
  for (const ui::Rect& r : rects) {
    places.push_back(r.minX() - k_keep_clear_margin - size.width);
    places.push_back(r.maxX() + k_keep_clear_margin);
  }
  // Nearest spot to x first; the stable sort keeps insertion order on ties. Take x 300, a rect
  // from 280 to 340, a bar 100 wide and margin m. The spots are 180 - m and 340 + m, so the right
  // one, 40 + m away, is tried first.
  std::stable_sort(places.begin(), places.end(),
                   [x](double a, double b) { return std::abs(a - x) < std::abs(b - x); });
  for (double at : places)
    if (clear(at)) return at;
  // When no spot is clear, the bar stays at x even if it overlaps.
  return x;
}

void ContextViewController::open(const ui::Rect& selection) {
  ui::View& panel = *view();
  // Collapsed to a zero-size point at the selection's centre, so the animation grows it from
  // there.
  panel.setFrame({whole(selection.x() + selection.width() / 2),
                  whole(selection.y() + selection.height() / 2), 0, 0});
  // A weak pointer, so a pending animation doesn't keep the bar alive; if the bar is gone, the
  // block does nothing.
  std::weak_ptr<ContextViewController> weak = self();
  ui::View::animate(k_open_seconds, [weak, selection] {
    auto me = weak.lock();
    if (!me) return;
    ui::View& v = *me->viewIfLoaded();
    v.setHidden(false);
    // openNextToFrame reads only the bar's size, here m_old_frame's; the current origin plays no
    // part in where the bar goes.
    v.setFrame(me->openNextToFrame(selection, {v.frame().origin, me->m_old_frame.size}));
    me->m_background_view->setFrame({0, 0, v.frame().width(), v.frame().height()});
  });
}

void ContextViewController::close() {
  std::weak_ptr<ContextViewController> weak = self();
  ui::View::animate(k_close_seconds, [weak] {
    auto me = weak.lock();
    if (!me || !me->isViewLoaded()) return;
    ui::View& v = *me->viewIfLoaded();
    const ui::Rect frame = v.frame();
    v.setFrame({frame.x(), frame.y(), frame.width(), 0});
    v.setHidden(true);
  });
}

void ContextViewController::fadeIn() {
  ui::View& panel = *view();
  // fadeIn dims the panel and blocks its touches; fadeOut restores full alpha and touches.
  panel.setUserInteractionEnabled(false);
  ui::View::transition(panel, k_fade_seconds, ui::TransitionCrossDissolve,
                       [&panel] { panel.setAlpha(k_faded_alpha); });
}

void ContextViewController::fadeOut() {
  ui::View& panel = *view();
  panel.setUserInteractionEnabled(true);
  ui::View::transition(panel, k_fade_seconds, ui::TransitionCrossDissolve,
                       [&panel] { panel.setAlpha(1); });
}

// ---- the delegate ----

void ContextViewController::setDelegate(const std::shared_ptr<ObjectContext>& context) {
  // A context that isn't a ContextDelegate leaves the bar with no delegate, and every forward then
  // does nothing.
  m_delegate = std::dynamic_pointer_cast<ContextDelegate>(context);
}

template <class F>
void ContextViewController::forward(ContextDelegate::Message message, F&& send) {
  // Held while it runs: an action may make the presenter let go of it.
  if (auto target = delegate(); target && target->responds(message)) send(*target);
}

template <class Sender>
void ContextViewController::send(ContextDelegate::Message message,
                                 void (ContextDelegate::*action)(Sender&), ui::Control& sender) {
  forward(message, [&](ContextDelegate& d) { (d.*action)(static_cast<Sender&>(sender)); });
}

// Turns a message and delegate member pair into a bar action taking ui::Control&, which the k_
// constants above take the address of.
template <ContextDelegate::Message message, auto action>
void ContextViewController::relay(ui::Control& sender) {
  send(message, action, sender);
}

void ContextViewController::update() {
  forward(ContextDelegate::Message::update, [](ContextDelegate& d) { d.update(); });
}

void ContextViewController::removeSelection() {
  forward(ContextDelegate::Message::removeSelection,
          [](ContextDelegate& d) { d.removeSelection(); });
}

void ContextViewController::move(ui::Control& sender) {
  // Other rows lose their highlight before the delegate acts on this one.
  resetState(&sender);
  send(ContextDelegate::Message::move, &ContextDelegate::move, sender);
}

void ContextViewController::edit(ui::Control& sender) {
  resetState(&sender);
  send(ContextDelegate::Message::edit, &ContextDelegate::edit, sender);
}

void ContextViewController::split(ui::Control& sender) {
  resetState(&sender);
  forward(ContextDelegate::Message::split, [](ContextDelegate& d) { d.split(); });
}

void ContextViewController::hide(ui::Control&) {
  // The title is computed from the state before the delegate toggles it. A visible wall's row
  // becomes "ContextDisplay", which matches the wall once it is hidden.
  if (auto button = hideButton()) setRowTitle(*button, hideTitle(isVisible()));
  forward(ContextDelegate::Message::hide, [](ContextDelegate& d) { d.hide(); });
}

void ContextViewController::remove(ui::Control&) {
  // remove is the delegate's one required method, so it is called without a responds check.
  if (auto target = delegate()) target->remove();
}

void ContextViewController::rename(ui::Control& sender) {
  // Only a keyboard button can be renamed from; any other sender is ignored.
  auto* button = dynamic_cast<UIButtonWithKeyboard*>(&sender);
  if (!button) return;
  forward(ContextDelegate::Message::rename, [&](ContextDelegate& d) { d.rename(*button); });
}

void ContextViewController::favorite(ui::Control&) {
  forward(ContextDelegate::Message::favorite, [](ContextDelegate& d) { d.favorite(); });
}

bool ContextViewController::isPartOfAnyHRoom() {
  // Stays false without a delegate, or when the delegate doesn't respond to the message.
  bool answer = false;
  forward(ContextDelegate::Message::isPartOfAnyHRoom,
          [&](ContextDelegate& d) { answer = d.isPartOfAnyHRoom(); });
  return answer;
}

bool ContextViewController::isVisible() {
  bool answer = false;
  forward(ContextDelegate::Message::isVisible, [&](ContextDelegate& d) { answer = d.isVisible(); });
  return answer;
}
