// The context bar's own rules: where it opens, how its header text shrinks,
// what an empty kind leaves, and that buttons reach only a delegate that
// answers them.
#include <gtest/gtest.h>

#include "Editor/Context/ContextViewController.h"
#include "Editor/Presentation/PresenterScreens.h"
#include "Platform/ui/Window.h"
#include "support/VirtualMainLoop.h"

namespace {

class ContextBarTest : public ::testing::Test {
 protected:
  ContextBarTest() {
    ui::Application::shared().reset();
    parent = std::make_shared<ui::View>(ui::Rect(0, 0, 1024, 768));
    parent->addSubview(bar->view());
    bar->setVerticalPadding(69);
  }
  ~ContextBarTest() override { ui::Application::shared().reset(); }

  testsupport::VirtualMainLoop loop;
  std::shared_ptr<ContextViewController> bar = std::make_shared<ContextViewController>();
  std::shared_ptr<ui::View> parent;
};

// A room-like delegate that answers move but not rename, and counts.
class CountingDelegate : public ObjectContext, public ContextDelegate {
 public:
  bool setSelection(Selection*, const ui::Rect&) override { return true; }
  bool responds(Message m) const override { return m == Message::move; }
  void remove() override { ++removes; }
  void move(ui::Button&) override { ++moves; }
  void rename(UIButtonWithKeyboard&) override { ++renames; }
  int removes = 0, moves = 0, renames = 0;
};

}  // namespace

TEST_F(ContextBarTest, OpensBesideTheSelectionAndStaysInsideItsParent) {
  const ui::Rect bar_size(0, 0, 160, 231);
  struct Case {
    const char* name;
    ui::Rect selection;
    ui::Point expected;
  } cases[] = {
      {"beside", {100.7, 100.9, 50.5, 40.2}, {180, 170}},
      {"right edge", {900, 100, 80, 40}, {1024 - 160 - 30, 170}},
      {"bottom edge", {100, 600, 50, 50}, {180, 768 - 231 - 69}},
      {"above the top padding", {100, -200, 50, 50}, {180, 69}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ui::Rect placed = bar->openNextToFrame(c.selection, bar_size);
    EXPECT_EQ(placed.origin, c.expected);
    EXPECT_EQ(placed.size, bar_size.size);
  }
}

TEST_F(ContextBarTest, OnAPhoneATallBarStaysInTheWindowBesideTheButtons) {
  // A phone's window, with its buttons: two columns of 64 points at the
  // left (undo and redo at the bottom) and at the right, the options tab.
  parent->setFrame({0, 0, 568, 320});
  std::vector<std::shared_ptr<ui::View>> buttons;
  for (const ui::Rect frame :
       {ui::Rect{12, 12, 64, 64}, ui::Rect{12, 88, 64, 64}, ui::Rect{12, 244, 64, 64},
        ui::Rect{88, 244, 64, 64}, ui::Rect{492, 12, 64, 64}, ui::Rect{492, 88, 64, 64},
        ui::Rect{532, 170, 36, 64}}) {
    buttons.push_back(std::make_shared<ui::View>(frame));
    parent->addSubview(buttons.back());
  }
  // A hidden button and one faded out (the paint button in plan view) are
  // not kept clear of.
  auto hidden = std::make_shared<ui::View>(ui::Rect{200, 0, 64, 64});
  hidden->setHidden(true);
  auto faded = std::make_shared<ui::View>(ui::Rect{200, 0, 64, 64});
  faded->setAlpha(0);
  for (const auto& v : {hidden, faded}) parent->addSubview(v);
  buttons.push_back(hidden);
  buttons.push_back(faded);
  bar->setViewsToKeepClear({buttons.begin(), buttons.end()});

  struct Case {
    const char* name;
    ui::Rect selection;
    ui::Size size;
    ui::Point expected;
  } cases[] = {
      // A piece's bar (a header and five rows) is taller than the room
      // between the paddings: it rises to the window's top, no further.
      {"low in the middle", {160, 238, 66, 17}, {160, 264}, {256, 0}},
      // At the right it would cover the top buttons: it stands left of them.
      {"under the top buttons", {330, 75, 70, 85}, {160, 264}, {492 - 5 - 160, 0}},
      // Taller than the window: its header shows.
      {"taller than the window", {160, 100, 20, 20}, {160, 400}, {210, 0}},
      // A short bar beside an object keeps the usual place.
      {"short", {200, 100, 20, 20}, {160, 100}, {250, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ui::Rect placed = bar->openNextToFrame(c.selection, {{0, 0}, c.size});
    EXPECT_EQ(placed.origin, c.expected);
    for (const auto& button : buttons) {
      if (!button->isHidden() && button->alpha() > 0) {
        EXPECT_FALSE(placed.intersects(button->frame()));
      }
    }
  }
}

TEST_F(ContextBarTest, HeaderTextShrinksOnePointAtATimeDownToFive) {
  EXPECT_EQ(ContextViewController::headerTextSize("Wall", 160), 24);
  const double fitted = ContextViewController::headerTextSize("Corner sofa bed", 160);
  EXPECT_LT(fitted, 24);
  EXPECT_LE(ui::textMeasurer().widthOfText("Corner sofa bed", ui::Font::helvetica(fitted)) + 30, 160);
  EXPECT_GT(ui::textMeasurer().widthOfText("Corner sofa bed", ui::Font::helvetica(fitted + 1)) + 30,
            160);
  EXPECT_EQ(ContextViewController::headerTextSize(std::string(200, 'W'), 160), 5);
}

TEST_F(ContextBarTest, EmptyKindsLeaveOnlyTheHeaderAndOpeningAndClosingShowAndHide) {
  bar->setContextType(ContextViewController::k_room);
  ASSERT_EQ(bar->buttonStack().size(), 3u);
  for (int kind : {5, 9}) {
    bar->setContextType(kind);
    EXPECT_TRUE(bar->buttonStack().empty());
    EXPECT_EQ(bar->view()->frame().height(), ContextViewController::k_header_height);
    EXPECT_EQ(bar->insetViewPosition(), int(ContextViewController::k_header_height));
    // The header alone is left in the panel.
    ASSERT_EQ(bar->backgroundView()->subviews().size(), 1u);
    EXPECT_EQ(bar->backgroundView()->subviews().front(), bar->headerView());
  }

  bar->setContextType(ContextViewController::k_room);
  EXPECT_TRUE(bar->view()->isHidden());
  bar->open({100, 100, 50, 50});
  EXPECT_FALSE(bar->view()->isHidden());
  EXPECT_EQ(bar->view()->frame(), ui::Rect(180, 180, 160, 44 * 4));
  bar->fadeIn();
  EXPECT_FALSE(bar->view()->isUserInteractionEnabled());
  EXPECT_NEAR(bar->view()->alpha(), 0.05, 1e-9);
  bar->fadeOut();
  EXPECT_TRUE(bar->view()->isUserInteractionEnabled());
  EXPECT_EQ(bar->view()->alpha(), 1.0);
  bar->close();
  EXPECT_TRUE(bar->view()->isHidden());
  EXPECT_EQ(bar->view()->frame().height(), 0);
}

TEST_F(ContextBarTest, ButtonsReachOnlyTheMessagesTheDelegateAnswers) {
  auto delegate = std::make_shared<CountingDelegate>();
  bar->setDelegate(delegate);
  bar->setContextType(ContextViewController::k_room);
  for (const auto& row : bar->buttonStack())
    static_cast<ui::Control&>(*row).sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(delegate->moves, 1);
  EXPECT_EQ(delegate->renames, 0);
  EXPECT_EQ(delegate->removes, 1);
  // A delegate that went away is not reached.
  delegate.reset();
  for (const auto& row : bar->buttonStack())
    static_cast<ui::Control&>(*row).sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  // Queries read NO without an answer: a wall content without one has no hide row.
  bar->setContextType(ContextViewController::k_wall);
  EXPECT_EQ(bar->hideButton(), nullptr);
  EXPECT_EQ(bar->buttonStack().size(), 4u);
}
