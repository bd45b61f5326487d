// The readability check that the screens' tests run over the painter's
// output: what it finds and what it lets pass.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Platform/text/TextMeasurer.h"
#include "Platform/ui/Control.h"
#include "Platform/ui/Label.h"
#include "Platform/ui/Painter.h"
#include "Platform/ui/TextField.h"
#include "UiFixture.h"
#include "support/ReadableText.h"

using namespace ui;

namespace {

// Installs the platform text measurer before each test so text widths can be measured, and gives
// the painter a 1024 by 768 size. TearDown clears the measurer before the base teardown, so no
// later test inherits it.
class ReadableTextTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    platform::text::installTextMeasurer();
    painter.setSize(1024, 768);
  }
  void TearDown() override {
    ui::setTextMeasurer(nullptr);
    UiTest::TearDown();
  }
  Painter painter;
};

// Expected values: 21 for black on white, 1 for a colour on itself, about 3.98 for mid grey on
// white, and the same ratio whichever colour is passed first.
TEST(ContrastRatio, RunsFromOneToTwentyOne) {
  const float black[3] = {0, 0, 0}, white[3] = {1, 1, 1}, grey[3] = {0.5f, 0.5f, 0.5f};
  EXPECT_NEAR(testsupport::contrastRatio(black, white), 21.0, 0.01);
  EXPECT_NEAR(testsupport::contrastRatio(white, white), 1.0, 0.01);
  EXPECT_NEAR(testsupport::contrastRatio(grey, white), 3.98, 0.02);
  EXPECT_DOUBLE_EQ(testsupport::contrastRatio(grey, black), testsupport::contrastRatio(black, grey));
}

TEST_F(ReadableTextTest, FindsFaintTextTextBeyondItsControlCutTextAndTextOverThePlan) {
  // Each case builds its views into a fresh window. `found` is a piece of the one problem
  // description expected, and null means the check must report nothing.
  struct Case {
    const char* name;
    std::function<void(View&)> build;
    const char* found;  // null: nothing
  };
  // A white card the texts lie on.
  auto card = [](View& root) {
    // The card spans 100,100 to 500,300 with a white background, so the labels placed in it are
    // judged against white.
    auto v = std::make_shared<View>(Rect(100, 100, 400, 200));
    v->setBackgroundColor(Color::white());
    root.addSubview(v);
    return v;
  };
  auto label = [](View& parent, Rect frame, const char* text, Color colour) {
    auto l = std::make_shared<Label>(frame);
    l->setText(text);
    l->setFont(Font::helvetica(15));
    l->setTextColor(colour);
    parent.addSubview(l);
    return l;
  };
  const std::vector<Case> cases = {
      {"dark text on white", [&](View& root) { label(*card(root), {10, 10, 200, 30}, "Snap walls", Color::grey(0.3f)); },
       nullptr},
      {"light grey on white", [&](View& root) { label(*card(root), {10, 10, 200, 30}, "Snap walls", Color::grey(0.7f)); },
       "contrast"},
      {"a label longer than its width", [&](View& root) { label(*card(root), {10, 10, 40, 30}, "Snap walls", Color::black()); },
       "cut short"},
      {"a title running past its tab",
       [&](View& root) {
         auto holder = card(root);
         // The tab is 40 wide and holds a label 90 wide, so the title runs 50 points past the
         // control that frames it.
         auto tab = std::make_shared<Button>(Rect(10, 10, 40, 30));
         tab->setBackgroundColor(Color::white());
         holder->addSubview(tab);
         label(*tab, {0, 8, 90, 16}, "Options", Color::black());
       },
       "beyond its control"},
      {"white text straight over the plan",
       [&](View& root) { label(root, {10, 10, 200, 30}, "Snap walls", Color::white()); },
       "over the plan"},
      {"a disabled button's faint title is let pass",
       [&](View& root) {
         auto button = std::make_shared<Button>(Rect(10, 10, 120, 30));
         button->setTitle("Delete", ControlStateNormal);
         button->setTitleColor(Color::grey(0.8f), ControlStateNormal);
         // The title is lighter than the 0.7 grey that fails above, so this case expects being
         // disabled to be what lets it through.
         button->setEnabled(false);
         card(root)->addSubview(button);
       },
       nullptr},
      {"a placeholder lighter than the field's own",
       [&](View& root) {
         auto field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
         field->setPlaceholder("Search");
         field->setPlaceholderColor(Color::grey(0.75f));
         card(root)->addSubview(field);
       },
       "contrast"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting the shared application and making a new key window drops the previous case's
    // views, so each case is judged alone.
    ui::Application::shared().reset();
    window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    c.build(*window);
    const auto problems = testsupport::unreadableTexts(painter);
    if (!c.found) {
      EXPECT_TRUE(problems.empty()) << testsupport::describe(problems);
      continue;
    }
    // Exactly one problem is required, and ASSERT ends this case before front() could read an
    // empty list.
    ASSERT_EQ(problems.size(), 1u) << testsupport::describe(problems);
    EXPECT_NE(problems.front().what.find(c.found), std::string::npos) << problems.front().what;
  }
}

}  // namespace
