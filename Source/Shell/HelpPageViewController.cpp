/*
 * Help pages shown in a page view controller. HelpPageViewController builds each page through
 * pageAt, from a storyboard id or as a plain HelpViewController, and gives it its index, weak
 * links back to the pager and the project controller, and the settings to use. Each page lays out
 * a picture, up to six captions, a text bubble and an exit button, then fills them with localized
 * texts for its number. The page control and swiping are kept in step by didFinishAnimating and
 * changePage. Exit hides the pager and, unless the first-launch flag is set, asks the project
 * controller to start loading.
 */
#include "Shell/HelpPageViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Library/ProjectDelegate.h"
#include "Platform/foundation/Localization.h"
#include "Platform/settings/UserDefaultManager.h"
#include "Platform/ui/Graphics.h"
#include "Platform/ui/Window.h"

namespace {

const ui::Color kIndicatorColour(0.227f, 0.698f, 0.831f, 1);
// The exit's white title reads on it.
const ui::Color kExitColour(0.1f, 0.42f, 0.55f, 1);
// How many caption labels each page has.
constexpr int kLabels[] = {6, 5, 4};

bool isPhone() { return ui::Application::shared().userInterfaceIdiom() == ui::UserInterfaceIdiom::Phone; }

// The message goes to standard error.
void systemLog(const char* line) { std::fprintf(stderr, "%s\n", line); }

}  // namespace

// ---- one page ----

void HelpViewController::loadView() {
  // The page starts at the screen's size; layoutPage fits it to what actually shows.
  const ui::Rect screen = ui::Application::shared().screenBounds();
  auto page = std::make_shared<ui::View>(ui::Rect(0, 0, screen.width(), screen.height()));
  page->setBackgroundColor(ui::Color(0.13f, 0.15f, 0.18f, 1));
  page->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  pageImage = std::make_shared<ui::ImageView>();
  pageImage->setContentMode(ui::ContentMode::ScaleAspectFit);
  page->addSubview(pageImage);
  // Six labels are made, the most any page uses.
  for (int i = 0; i < 6; ++i) {
    auto label = std::make_shared<ui::Label>();
    label->setTextColor(ui::Color::white());
    label->setFont(ui::Font::helvetica(isPhone() ? 11 : 18));
    // Two lines on the tablet; on the phone one, shrunk to the width.
    label->setNumberOfLines(isPhone() ? 1 : 2);
    label->setAdjustsFontSizeToFitWidth(true);
    page->addSubview(label);
    pageLabels.push_back(label);
  }
  // This container holds the text; loadPage inserts its bubble background behind the text.
  pageViewForText1 = std::make_shared<ui::View>();
  pageText1 = std::make_shared<ui::TextView>();
  pageText1->setEditable(false);
  pageText1->setBackgroundColor(ui::Color::clear());
  pageViewForText1->addSubview(pageText1);
  page->addSubview(pageViewForText1);
  btnExit = std::make_shared<ui::Button>();
  btnExit->setTitle(platform::localizedString("HelpExit"), ui::ControlStateNormal);
  btnExit->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
  btnExit->setBackgroundColor(kExitColour);
  btnExit->layer().cornerRadius = 8;
  page->addSubview(btnExit);
  // layoutPage reads view(), so it runs only after the view is set.
  setView(page);
  layoutPage();
}

void HelpViewController::viewDidLayoutSubviews() {
  ui::ViewController::viewDidLayoutSubviews();
  // Every layout pass recomputes all frames from the page's current size.
  layoutPage();
}

void HelpViewController::layoutPage() {
  ui::View& page = *view();
  // What shows of the page: its container reaches below the screen.
  double h = page.bounds().height();
  // For example, a page 805 points high in a 768-point window is laid out on 768.
  if (const ui::Window* window = page.window()) h = std::min(h, window->bounds().height());
  const double w = page.bounds().width();
  const bool phone = isPhone();
  // The picture on the left, the captions on the right, the bubble below
  // them and the exit at the bottom right corner.
  // On the phone a picture of the page's own covers it.
  const bool full_page = phone && !pageImage->image().empty();
  // Otherwise the picture takes 6% from the left, 12% from the top, 38% of the width and 76% of
  // the height. For a 1024×768 page that is (61.44, 92.16, 389.12, 583.68).
  pageImage->setFrame(full_page ? ui::Rect(0, 0, w, h) : ui::Rect(w * 0.06, h * 0.12, w * 0.38, h * 0.76));
  // The captions keep beside what the picture shows, so that they read on
  // the page's dark ground.
  double x = w * 0.5;
  // imageRect gives the part of the frame the aspect-fit image actually covers, and the captions
  // start 12 points to its right.
  if (full_page) x = std::max(x, imageRect(pageImage->image().size(), pageImage->frame(), pageImage->contentMode()).maxX() + 12);
  // The column is 44% of the width, narrowed to what remains before a 12-point right margin, and
  // never negative. For example, w 568 with x 300 gives 249.92.
  const double column = std::max(0.0, std::min(w * 0.44, w - 12 - x));
  const double step = phone ? h * 0.075 : 44, top = phone ? h * 0.1 : h * 0.14;
  for (std::size_t i = 0; i < pageLabels.size(); ++i)
    pageLabels[i]->setFrame({x, top + static_cast<double>(i) * step, column, phone ? step : 40});
  const ui::Rect bubble{x, h * (phone ? 0.58 : 0.62), column, h * (phone ? 0.2 : 0.16)};
  pageViewForText1->setFrame(bubble);
  const ui::EdgeInsets text = phone ? ui::EdgeInsets{6, 8, 8, 8} : ui::EdgeInsets{14, 24, 6, 14};
  // The text sits inside the bubble's insets, clamped to zero when the bubble is too small.
  pageText1->setFrame({text.left, text.top, std::max(0.0, bubble.width() - text.left - text.right),
                       std::max(0.0, bubble.height() - text.top - text.bottom)});
  for (const auto& part : pageViewForText1->subviews())
    if (part != pageText1) part->setFrame(pageViewForText1->bounds());
  // The exit button is pinned to the bottom right corner, sized per device.
  btnExit->setFrame(phone ? ui::Rect(w - 124, h - 48, 108, 36) : ui::Rect(w - 150, h - 80, 130, 50));
}

void HelpViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  btnExit->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
    if (auto self = std::static_pointer_cast<HelpViewController>(weak.lock())) self->onTouch();
  });
  // An index other than 0, 1 or 2 is logged and leaves the page without texts or picture.
  switch (m_index) {
    case 0: loadPage1(); break;
    case 1: loadPage2(); break;
    case 2: loadPage3(); break;
    default: systemLog("Invalid page index"); break;
  }
}

void HelpViewController::loadPage1() { loadPage(1, kLabels[0]); }
void HelpViewController::loadPage2() { loadPage(2, kLabels[1]); }
void HelpViewController::loadPage3() { loadPage(3, kLabels[2]); }

void HelpViewController::loadPage(int number, int labels) {
  const std::string page = "HelpPage" + std::to_string(number);
  for (int i = 0; i < static_cast<int>(pageLabels.size()); ++i) {
    // Caption keys count from 1: the page's prefix, then "Label", then the caption's number.
    if (i < labels) pageLabels[i]->setText(platform::localizedString(page + "Label" + std::to_string(i + 1)));
    pageLabels[i]->setHidden(i >= labels);
  }
  pageText1->setText(platform::localizedString(page + "Text1"));
  auto bubble = std::make_shared<ui::ImageView>(pageViewForText1->bounds());
  bubble->setImage(ui::Image::named("help_adress_TEXT").resizableImageWithCapInsets({14, 24, 0, 14}));
  // Index 0 puts the bubble behind the text view.
  pageViewForText1->insertSubview(bubble, 0);
  view()->bringSubviewToFront(pageViewForText1.get());
  pageViewForText1->bringSubviewToFront(pageText1.get());
  const std::string picture = "help_0" + std::to_string(number);
  if (isPhone()) {
    const double height = ui::Application::shared().screenBounds().height();
    // A phone screen exactly 568 points high gets the picture with the "-568h" suffix.
    const bool tall = std::fabs(height - 568) <= std::numeric_limits<double>::epsilon();
    pageImage->setImage(ui::Image::named(tall ? picture + "-568h" : picture));
    // full_page depends on the image just set, so the layout is redone.
    layoutPage();
  } else {
    // The layout's own picture.
    pageImage->setImage(ui::Image::named(picture));
  }
}

void HelpViewController::onTouch() {
  // The pager is hidden only if its view has loaded.
  if (auto pages = help_page_view_controller.lock(); pages && pages->isViewLoaded()) pages->view()->setHidden(true);
  // Settings injected through pageAt take precedence over the shared store.
  UserDefaultManager& store = settings ? *settings : UserDefaultManager::sharedInstance();
  // While the first-launch flag is set, exiting only hides the help.
  if (store.boolForKey(settings::kFirstTimeLaunch)) return;
  if (auto project = project_view_controller.lock()) project->preStartLoading();
}

bool HelpViewController::performKeyCommand(ui::KeyCommand command) {
  // Return acts as a press of the exit button, and counts as handled only when the press went
  // through.
  return command == ui::KeyCommand::Return && btnExit && ui::pressAsTapped(*btnExit);
}

// ---- the pages ----

UserDefaultManager& HelpPageViewController::settings() const {
  // Same precedence as the pages' settings, so the pager and its pages read one store.
  return m_settings ? *m_settings : UserDefaultManager::sharedInstance();
}

std::shared_ptr<HelpViewController> HelpPageViewController::pageAt(std::uint64_t index) {
  // Indexes past the last page give no page, which ends swiping at either end.
  if (index >= tab_help_pages.size()) return nullptr;
  auto page = std::dynamic_pointer_cast<HelpViewController>(
      ui::Storyboard::main().instantiateViewControllerWithIdentifier(tab_help_pages[index]));
  // A plain page is built when the storyboard has no HelpViewController for the id.
  if (!page) page = std::make_shared<HelpViewController>();
  page->help_page_view_controller = std::static_pointer_cast<ui::PageViewController>(shared_from_this());
  page->m_index = index;
  page->project_view_controller = project_view_controller;
  page->settings = m_settings;
  return page;
}

void HelpPageViewController::viewDidLoad() {
  ui::PageViewController::viewDidLoad();
  // The ids must be set before pageAt(0) below, since pageAt indexes them.
  tab_help_pages = {"Help01", "Help02", "Help03"};
  auto self = std::static_pointer_cast<HelpPageViewController>(shared_from_this());
  setDataSource(self);
  setDelegate(self);
  setViewControllers({pageAt(0)}, ui::PageViewControllerNavigationDirection::Forward, false);
  const ui::Rect root = mainView.lock() ? mainView.lock()->bounds() : ui::Application::shared().screenBounds();
  // The extra 37 points match the page control's height, set below.
  view()->setFrame({0, 0, root.width(), root.height() + 37});
  view()->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  view()->setBackgroundColor(ui::Color::black());
  pageControl = std::make_shared<ui::PageControl>(ui::Rect(0, 0, 120, 37));
  // presentationCount later resets this from tab_help_pages.
  pageControl->setNumberOfPages(3);
  pageControl->setBackgroundColor(ui::Color::clear());
  pageControl->setPageIndicatorTintColor(ui::Color::grey(0.5f));
  pageControl->setCurrentPageIndicatorTintColor({0.227f, 0.698f, 0.831f, 1.0f});
  placePageControl();
  std::weak_ptr<ui::ViewController> weak = self;
  pageControl->addTarget(ui::ControlEventValueChanged, [weak](ui::Control& sender) {
    if (auto s = std::static_pointer_cast<HelpPageViewController>(weak.lock())) s->changePage(&sender);
  });
  view()->addSubview(pageControl);
  view()->bringSubviewToFront(pageControl.get());
  // While the first-launch flag is set, the help starts hidden; openHelpMenu shows it.
  if (settings().boolForKey(settings::kFirstTimeLaunch)) view()->setHidden(true);
}

void HelpPageViewController::viewDidLayoutSubviews() {
  ui::PageViewController::viewDidLayoutSubviews();
  placePageControl();
}

void HelpPageViewController::placePageControl() {
  if (!pageControl) return;
  const auto root = mainView.lock();
  const double width = root ? root->bounds().width() : view()->bounds().width();
  // The control is centred on the main view's width. For example, width 1024 and control width 120
  // give floor(512 − 60 + 1) = 453.
  const double x = std::floor(width * 0.5 - static_cast<long>(pageControl->frame().width()) / 2 + 1);
  pageControl->setFrame({x, 0, std::floor(pageControl->frame().width()), std::floor(pageControl->frame().height())});
}

static std::uint64_t indexOf(ui::ViewController& page) {
  auto* help = dynamic_cast<HelpViewController*>(&page);
  // Pages that are not HelpViewControllers count as not found.
  return help ? help->m_index : HelpViewController::k_not_found;
}

std::shared_ptr<ui::ViewController> HelpPageViewController::pageViewController_viewControllerBeforeViewController(
    ui::PageViewController&, ui::ViewController& current) {
  const std::uint64_t index = indexOf(current);
  // The first page and unknown pages have no page before them.
  if (index == 0 || index == HelpViewController::k_not_found) return nullptr;
  return pageAt(index - 1);
}

std::shared_ptr<ui::ViewController> HelpPageViewController::pageViewController_viewControllerAfterViewController(
    ui::PageViewController&, ui::ViewController& current) {
  const std::uint64_t index = indexOf(current);
  // The last page and unknown pages have no page after them.
  if (index == HelpViewController::k_not_found || index + 1 == tab_help_pages.size()) return nullptr;
  return pageAt(index + 1);
}

std::optional<int> HelpPageViewController::presentationCountForPageViewController(ui::PageViewController&) {
  const int count = static_cast<int>(tab_help_pages.size());
  // The count is also pushed to the page control, so its dots match the pages.
  if (pageControl) pageControl->setNumberOfPages(count);
  return count;
}

void HelpPageViewController::pageViewController_didFinishAnimating(
    ui::PageViewController&, bool, const std::vector<std::shared_ptr<ui::ViewController>>&, bool completed) {
  // Only completed transitions move the dot; the front controller is the page now shown.
  if (!completed || viewControllers().empty() || !pageControl) return;
  pageControl->setCurrentPage(static_cast<int>(indexOf(*viewControllers().front())));
}

void HelpPageViewController::changePage(ui::Control* sender) {
  auto* indicator = dynamic_cast<ui::PageControl*>(sender);
  if (!indicator) {
    systemLog("sender null");
    return;
  }
  const int page = indicator->currentPage();
  // Jumps go forward without animation, whichever way the dot moved.
  setViewControllers({pageAt(static_cast<std::uint64_t>(page))}, ui::PageViewControllerNavigationDirection::Forward,
                     false);
  indicator->setCurrentPage(page);
}

void HelpPageViewController::openHelpMenu() {
  // Help always reopens at its first page, with the dot reset to match.
  setViewControllers({pageAt(0)}, ui::PageViewControllerNavigationDirection::Forward, false);
  view()->setHidden(false);
  if (pageControl) pageControl->setCurrentPage(0);
}
