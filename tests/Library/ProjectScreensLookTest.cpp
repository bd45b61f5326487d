// What the projects screens draw: every button's title reads against what
// is behind it and lies inside its button, and every button inside the
// screen, on the tablet and on the phone, at the start size and after the
// window grew or shrank.
#include <cmath>
#include <sstream>

#include "Library/ProjectCells.h"
#include "Library/iPadProjectViewController.h"
#include "Library/iPhoneProjectDetailViewController.h"
#include "Library/iPhoneProjectViewController.h"
#include "Platform/text/TextMeasurer.h"
#include "Platform/ui/Painter.h"
#include "ProjectFixture.h"
#include "support/Noncharacters.h"

namespace {

// Relative luminance of an RGBA pixel from its first three bytes. Each channel is linearised with
// the sRGB curve and weighted by the Rec. 709 coefficients, so white gives 1 and black 0. The
// alpha byte is not read. Example: a channel of 10 gives c≈0.039, which is under 0.04045, so it
// stays on the linear branch as c/12.92≈0.003.
double luminance(const std::uint8_t* p) {
  auto linear = [](std::uint8_t v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(p[0]) + 0.7152 * linear(p[1]) + 0.0722 * linear(p[2]);
}

// Containment with half a point of slack on every side, so frames converted between views with
// fractional results still pass. For example, an inner maxX of 100.4 counts as inside an outer
// maxX of 100.
bool inside(const ui::Rect& outer, const ui::Rect& inner) {
  return inner.minX() >= outer.minX() - 0.5 && inner.maxX() <= outer.maxX() + 0.5 &&
         inner.minY() >= outer.minY() - 0.5 && inner.maxY() <= outer.maxY() + 0.5;
}

// Intersection of two rects. When they don't overlap, the width or height is clamped to 0 rather
// than going negative, so the pixel loops over the result run zero times. Example: {0,0,10,10} and
// {20,0,10,10} give x0=20 and x1=10, hence a width of 0.
ui::Rect common(const ui::Rect& a, const ui::Rect& b) {
  const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
  const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
  return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

// WCAG contrast ratio of two luminances, independent of argument order. It runs from 1 for equal
// luminances up to 21 for white on black (1.05/0.05). The probe requires at least 4.5.
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// Depth-first walk that collects buttons with a non-empty title. A hidden view, or one with alpha
// below 0.01, is skipped together with its whole subtree, so buttons inside a hidden panel are
// never judged. A collected button's own subviews are still walked.
void collectButtons(const std::shared_ptr<ui::View>& view, std::vector<std::shared_ptr<ui::Button>>& out) {
  if (view->isHidden() || view->alpha() < 0.01) return;
  if (auto button = std::dynamic_pointer_cast<ui::Button>(view); button && button->titleLabel() &&
                                                                   !button->titleLabel()->text().empty())
    out.push_back(button);
  for (const auto& child : view->subviews()) collectButtons(child, out);
}

// Paints the window with and without each button's title: the title's
// pixels are those that changed, its colour the one that changed most.
class LabelProbe {
 public:
  // Installs the platform text measurer, which widthOfText below relies on. The destructor sets
  // the global measurer back to null, so any code measuring text after the probe is gone must
  // install one again.
  explicit LabelProbe(std::shared_ptr<ui::Window> window) : m_window(std::move(window)) {
    platform::text::installTextMeasurer();
  }
  ~LabelProbe() { ui::setTextMeasurer(nullptr); }

  // One line per fault; empty when every title reads and fits.
  // A button that starts on a `card` stays on it.
  std::string faults(const std::shared_ptr<ui::View>& screen, bool highlighted,
                     const std::shared_ptr<ui::View>& card = nullptr) {
    std::ostringstream out;
    const ui::Rect area = m_window->bounds();
    // The painter's canvas matches the window bounds, truncated to whole pixels, so pixel indices
    // computed from window coordinates address the image directly.
    m_painter.setSize(int(area.width()), int(area.height()));
    std::vector<std::shared_ptr<ui::Button>> buttons;
    collectButtons(screen, buttons);
    if (buttons.empty()) out << "no button drawn\n";
    // Every button's state is set before the single layout pass and the first paint, so the shared
    // "with" image shows all titles in the state being judged.
    for (const auto& button : buttons) {
      // Disabled titles are dimmed on purpose; the colours are what's judged.
      button->setEnabled(true);
      button->setHighlighted(highlighted);
    }
    // Layout runs after the state change because highlighting can change the title's colour and
    // shadow, as the button template test below shows.
    ui::Application::shared().layoutIfNeeded();
    // The screen's rect in window coordinates, clipped to the window. A screen partly slid out of
    // the window therefore leaves its buttons less room to count as inside.
    const ui::Rect visible = common(screen->convertRectToView(screen->bounds(), m_window.get()), area);
    // Painted once with all titles visible and reused for every button; only the "without" image
    // is repainted per button.
    const platform::Image with = paint();
    for (const auto& button : buttons) {
      const auto& label = button->titleLabel();
      const std::string name = "\"" + label->text() + "\"" + (highlighted ? " (highlighted)" : "");
      const ui::Rect frame = button->convertRectToView(button->bounds(), m_window.get());
      if (!inside(visible, frame)) out << name << " lies outside the screen\n";
      if (card) {
        const ui::Rect board = card->convertRectToView(card->bounds(), m_window.get());
        // The card rule applies only to buttons whose origin lies on the card, so buttons
        // elsewhere on the screen are not held to the card's edges.
        if (board.contains(frame.origin) && !inside(board, frame)) out << name << " sticks out of its card\n";
      }
      // The label's frame is in the button's coordinates, which is why it is compared with
      // button->bounds(). The measured width uses the effective font size, so a title already
      // shrunk to fit is measured as drawn. A width more than half a point beyond the frame
      // reports a title that does not fit.
      const ui::Rect text = label->frame();
      const double width = ui::textMeasurer().widthOfText(label->text(), label->font().withSize(label->effectiveFontSize()));
      if (!inside(button->bounds(), text) || width > text.width() + 0.5)
        out << name << " does not fit its button\n";

      // Only this label is hidden, and it is shown again before the next button. Each "without"
      // image therefore differs from "with" by this one title alone.
      label->setHidden(true);
      const platform::Image without = paint();
      label->setHidden(false);
      // Clipped to the window, so the pixel loops stay inside the image.
      const ui::Rect box = common(label->convertRectToView(label->bounds(), m_window.get()), area);
      // Glyph cores: changed pixels nearest the title's colour (a shadow
      // changes pixels too, in another colour).
      const ui::Color ink = label->textColor();
      // nearest starts huge so the first changed pixel always replaces it. If no pixel changes,
      // nearest stays 1e9 and ratio 0, and both the colour fault and a contrast of 0 are reported.
      double nearest = 1e9, ratio = 0;
      bool seeThrough = false;
      for (int y = int(box.minY()); y < int(box.maxY()); ++y)
        for (int x = int(box.minX()); x < int(box.maxX()); ++x) {
          // Byte offset of an RGBA pixel: four bytes per pixel, with rows as wide as the image.
          const std::size_t at = (std::size_t(y) * std::size_t(with.width) + std::size_t(x)) * 4;
          const std::uint8_t* p = &with.pixels[at];
          const std::uint8_t* q = &without.pixels[at];
          // A pixel belongs to the title only if its summed RGB change is at least 24, which
          // ignores faint anti-aliasing. The byte differences promote to int, so they cannot wrap.
          if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) < 24) continue;
          // Manhattan distance, in 0–255 units, from the title colour, whose components are scaled
          // up from 0–1. Only the closest changed pixel sets ratio and seeThrough, so contrast is
          // judged at a glyph core rather than at an edge or a shadow pixel.
          const double d = std::abs(p[0] - ink.r * 255) + std::abs(p[1] - ink.g * 255) + std::abs(p[2] - ink.b * 255);
          if (d >= nearest) continue;
          nearest = d;
          // Compares the pixel with the title against the same pixel without it, that is, the ink
          // against whatever is drawn behind it.
          ratio = contrast(luminance(p), luminance(q));
          // An alpha below 250 in the "without" picture means no opaque ground lies under the
          // glyph.
          seeThrough = q[3] < 250;
        }
      // A limit of 60 allows about 20 per channel of drift from blending before the colour counts
      // as wrong.
      if (nearest > 60) out << name << " is not drawn in its colour\n";
      if (ratio < 4.5) out << name << " contrast " << ratio << ":1\n";
      if (seeThrough) out << name << " is drawn over nothing\n";
    }
    // Only the highlight is put back; the buttons stay enabled after the probe.
    for (const auto& button : buttons) button->setHighlighted(false);
    return out.str();
  }

 private:
  // The painter is invalidated before every paint, so a label hidden or shown since the previous
  // paint is reflected in the returned image.
  platform::Image paint() {
    m_painter.invalidate();
    m_painter.paint({m_window});
    return m_painter.image();
  }
  std::shared_ptr<ui::Window> m_window;
  ui::Painter m_painter;
};

// Fixture for either device screen. It creates two plans, plus any extraPlans, and sets the
// first-launch flag before launch. The screen's view is then added to a 1024x768 key window.
template <class Screen>
class ScreenLookTest : public librarytest::ProjectTestOf<Screen> {
 protected:
  void SetUp() override {
    librarytest::ProjectTestOf<Screen>::SetUp();
    this->defaults().setBool(true, settings::kFirstTimeLaunch);
    this->makePlan(this->documents.path(), "Kitchen", 1);
    this->makePlan(this->documents.path(), "A plan with a rather long name", 1);
    // extraPlans must be filled before this SetUp runs, as the noncharacter fixture does.
    for (const std::string& name : extraPlans) this->makePlan(this->documents.path(), name, 1);
    this->launch();
    window->addSubview(this->screen->view());
    window->makeKeyAndVisible();
  }
  // The window takes a new size, as the desktop window did.
  void resize(double width, double height) {
    // Screen bounds, window frame and root view frame all take the same size before one layout
    // pass, so the screen lays out once at the new size.
    ui::Application::shared().setScreenBounds({0, 0, width, height});
    window->setFrame({0, 0, width, height});
    this->screen->view()->setFrame({0, 0, width, height});
    ui::Application::shared().layoutIfNeeded();
  }
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect{0, 0, 1024, 768});
  std::vector<std::string> extraPlans;
};

using PadLookTest = ScreenLookTest<iPadProjectViewController>;
using PhoneLookTest = ScreenLookTest<iPhoneProjectViewController>;

// Plans from outside named with noncharacters.
class NoncharacterNamesLookTest : public PadLookTest {
 protected:
  void SetUp() override {
    // The names are queued before the base SetUp because that SetUp creates the plans and
    // launches.
    for (const auto& name : testsupport::noncharacterNames()) extraPlans.push_back(name.stored);
    PadLookTest::SetUp();
  }
};

TEST_F(PadLookTest, ButtonTitlesReadAndFitAtEverySize) {
  LabelProbe probe(window);
  // The start size, a larger one and a smaller one. Each is judged with titles normal and then
  // highlighted.
  for (const ui::Size size : {ui::Size{1024, 768}, ui::Size{1280, 900}, ui::Size{800, 600}}) {
    SCOPED_TRACE(std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
    resize(size.width, size.height);
    ASSERT_FALSE(screen->shouldShowMenu()) << "nothing loaded: the panel is open";
    EXPECT_EQ(screen->view()->frame().size.width, size.width);
    // The grid's bottom must meet the window's bottom, and the show/hide button's right edge the
    // window's right edge.
    EXPECT_EQ(screen->collectionView->frame().maxY(), size.height) << "the grid reaches the bottom";
    EXPECT_EQ(screen->show_hide_button->frame().maxX(), size.width);
    EXPECT_EQ(probe.faults(screen->view(), false, screen->testInfoPaperBoardView), "");
    EXPECT_EQ(probe.faults(screen->view(), true, screen->testInfoPaperBoardView), "");
  }
}

// Each plan named with a noncharacter, chosen: the panel draws its details
// and every button after its name.
TEST_F(NoncharacterNamesLookTest, ThePanelOfAPlanNamedWithANoncharacterIsWhole) {
  LabelProbe probe(window);
  for (const auto& name : testsupport::noncharacterNames()) {
    SCOPED_TRACE(name.drawn);
    const std::int64_t index = indexOf(name.stored);
    // indexOf gives a negative value when the name is not listed; the ASSERT stops the test before
    // it is used as a selection.
    ASSERT_GE(index, 0);
    screen->setSelectedPlan(index);
    settle();
    EXPECT_EQ(screen->getSelectedPlanDocument()->name(), name.stored) << "the name keeps its bytes";
    EXPECT_EQ(probe.faults(screen->view(), false, screen->testInfoPaperBoardView), "");
  }
}

// A tile's name, its tile selected or not, lies wholly on the card's light
// ground: its descenders (the dots under Arabic letters, a Latin "gy")
// never on the frame, where they would not read.
TEST(ProjectTileLook, TheNameLiesOnTheCardNeverOnItsFrame) {
  // This test does not use LabelProbe, so it installs the measurer here and clears it again at the
  // end.
  platform::text::installTextMeasurer();
  auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 400, 300});
  window->makeKeyAndVisible();
  auto cell = std::make_shared<ProjectBrowseCell>();
  // The cell is drawn at its own size, offset by 10 points inside a 400x300 window.
  cell->setFrame({{10, 10}, ProjectBrowseCell::cellSize()});
  window->addSubview(cell);
  ui::Painter painter;
  painter.setSize(400, 300);
  const auto paint = [&] {
    ui::Application::shared().layoutIfNeeded();
    painter.invalidate();
    painter.paint({window});
    return painter.image();
  };
  const std::string names[] = {"\xD8\xA8\xD9\x8A\xD8\xAA \xD8\xAC\xD8\xAF\xD9\x8A\xD8\xAF",  // "بيت جديد"
                               "\xD7\x97\xD7\x93\xD7\xA8 \xD7\xA9\xD7\x99\xD7\xA0\xD7\x94",  // "חדר שינה"
                               "Gypsy's yard"};
  for (const std::string& name : names) {
    for (const bool selected : {false, true}) {
      SCOPED_TRACE(name + (selected ? " (selected)" : ""));
      // Selection is set before the text, so the layout inside paint sees both the name and the
      // selection state.
      cell->setSelected(selected, false);
      cell->projectTitleLabel->setText(name);
      const platform::Image with = paint();
      cell->projectTitleLabel->setHidden(true);
      const platform::Image without = paint();
      cell->projectTitleLabel->setHidden(false);
      int inked = 0, offCard = 0;
      // The whole image is scanned over all four channels, so a name drawn over transparency also
      // counts as changed.
      for (std::size_t at = 0; at < with.pixels.size(); at += 4) {
        const std::uint8_t* p = &with.pixels[at];
        const std::uint8_t* q = &without.pixels[at];
        int change = 0;
        for (int k = 0; k < 4; ++k) change += std::abs(p[k] - q[k]);
        if (change < 24) continue;
        ++inked;
        // A changed pixel counts as off the card unless the pixel under it, with the name hidden,
        // is opaque and brighter than 225 in every channel. Pixels over a darker frame, or over
        // nothing, count against the name.
        offCard += !(q[3] == 255 && q[0] > 225 && q[1] > 225 && q[2] > 225);
      }
      // Requiring more than 50 inked pixels stops an undrawn name from passing the off-card check
      // with a count of zero.
      EXPECT_GT(inked, 50) << "the name is not drawn";
      EXPECT_EQ(offCard, 0) << "of " << inked << " pixels of the name lie off the card's light ground";
    }
  }
  ui::setTextMeasurer(nullptr);
}

// Kitchen is chosen and the panel is closed; the window then grows. Only a strip as wide as the
// show/hide button stays in view, so the view's maxX equals that button's width. Reopening the
// panel fills the whole window.
TEST_F(PadLookTest, TheClosedPanelKeepsItsStripWhenTheWindowChanges) {
  screen->setSelectedPlan(indexOf("Kitchen"));
  screen->show_hide_menu();
  settle();
  ASSERT_TRUE(screen->shouldShowMenu());
  resize(1280, 900);
  EXPECT_EQ(screen->view()->frame().maxX(), screen->show_hide_button->frame().width());
  EXPECT_EQ(screen->view()->frame().height(), 900);
  screen->show_hide_menu();
  settle();
  EXPECT_EQ(screen->view()->frame(), (ui::Rect{0, 0, 1280, 900}));
}

TEST_F(PhoneLookTest, ListAndDetailTitlesReadAndFitAtEverySize) {
  LabelProbe probe(window);
  // For each size, the list is judged first, then Kitchen's detail. back() at the end returns to
  // the list for the next size.
  for (const ui::Size size : {ui::Size{568, 320}, ui::Size{800, 600}}) {
    SCOPED_TRACE(std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
    resize(size.width, size.height);
    EXPECT_EQ(probe.faults(screen->view(), false), "");
    EXPECT_EQ(probe.faults(screen->view(), true), "");
    screen->showPlanDetail(indexOf("Kitchen"));
    auto detail = screen->detail();
    ASSERT_TRUE(detail);
    // viewWillAppear is called by hand before layout, so the detail is laid out as it would be
    // when it appears.
    detail->viewWillAppear(false);
    ui::Application::shared().layoutIfNeeded();
    EXPECT_EQ(detail->view()->frame().size.width, size.width);
    EXPECT_EQ(probe.faults(screen->view(), false), "");
    EXPECT_EQ(probe.faults(screen->view(), true), "");
    detail->back();
  }
}

// With the menu closed, a wider window moves the view left by its full new width, giving an origin
// of -800.
TEST_F(PhoneLookTest, TheHiddenMenuLeavesTheWiderWindowEntirely) {
  screen->setSelectedPlan(indexOf("Kitchen"));
  screen->close_project_menu();
  settle();
  resize(800, 600);
  EXPECT_EQ(screen->view()->frame(), (ui::Rect{-800, 0, 800, 600}));
}

// The template switches a left-aligned button to centred, so the title's midX lands at 100 in a
// 200-wide button. Highlighting flips the shadow from below to above and sets the pressed colour;
// unhighlighting restores the shadow.
TEST(ButtonTemplateTest, TitleCentredAndItsShadowTurnsOverWhenPressed) {
  ui::Button button(ui::Rect{0, 0, 200, 40});
  button.setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
  ProjectViewController::applyButtonTemplate("Open", button, ui::ControlStateNormal, 2, 0);
  EXPECT_EQ(button.contentHorizontalAlignment(), ui::ContentHorizontalAlignment::Center);
  button.layoutSubviews();
  const auto& label = *button.titleLabel();
  EXPECT_NEAR(label.frame().midX(), 100, 1);
  ASSERT_TRUE(label.shadowColor());
  EXPECT_EQ(label.shadowOffset(), (ui::Size{0, 1}));
  button.setHighlighted(true);
  EXPECT_EQ(label.shadowOffset(), (ui::Size{0, -1}));
  EXPECT_NEAR(label.textColor().b, 0.90f, 1e-6) << "the pressed colour";
  button.setHighlighted(false);
  EXPECT_EQ(label.shadowOffset(), (ui::Size{0, 1}));
}

}  // namespace
