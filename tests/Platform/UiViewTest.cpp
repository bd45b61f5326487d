// View tree, hit testing, conversion, layout, controllers and windows.
#include <memory>

#include "Platform/ui/Control.h"
#include "Platform/ui/TextField.h"
#include "Platform/ui/ViewController.h"
#include "UiFixture.h"

using namespace ui;

namespace {

using ViewTest = UiTest;

// Takes a point only where an interactive subview takes it, like the
// overlays that let touches through to the plan.
class PassThroughView : public View {
 public:
  using View::View;
  // Reports the point inside only when some visible subview that takes touches contains it, after
  // converting the point into that subview's coordinates. Its own frame never counts, so elsewhere
  // the hit test passes on to the views below.
  bool pointInside(Point p, const Event* event) const override {
    for (auto& sub : subviews()) {
      if (!sub->isUserInteractionEnabled() || sub->isHidden()) continue;
      if (sub->pointInside(convertPointToView(p, sub.get()), event)) return true;
    }
    return false;
  }
};

// Records each life-cycle callback in the order it is called.
struct LifeCycle : ViewController {
  std::vector<std::string> calls;
  void viewDidLoad() override { calls.push_back("load"); }
  void viewWillAppear(bool) override { calls.push_back("willAppear"); }
  void viewDidAppear(bool) override { calls.push_back("didAppear"); }
  void viewWillDisappear(bool) override { calls.push_back("willDisappear"); }
  void viewDidDisappear(bool) override { calls.push_back("didDisappear"); }
};

}  // namespace

TEST_F(ViewTest, HitTestingSkipsHiddenTransparentAndInertViews) {
  auto back = addView({0, 0, 1024, 768});
  auto front = addView({100, 100, 200, 200}, back.get());
  EXPECT_EQ(TouchDispatcher::hitView({150, 150}), front);
  EXPECT_EQ(TouchDispatcher::hitView({50, 50}), back);
  EXPECT_EQ(TouchDispatcher::hitView({300, 150}), back);  // the far edge is outside

  front->setHidden(true);
  EXPECT_EQ(TouchDispatcher::hitView({150, 150}), back);
  front->setHidden(false);
  // Alpha 0.005 is low enough that the view is skipped as transparent.
  front->setAlpha(0.005);
  EXPECT_EQ(TouchDispatcher::hitView({150, 150}), back);
  front->setAlpha(1);
  front->setUserInteractionEnabled(false);
  EXPECT_EQ(TouchDispatcher::hitView({150, 150}), back);
}

TEST_F(ViewTest, PassThroughContainerTakesTouchesOnlyOnInteractiveSubviews) {
  auto plan = addView({0, 0, 1024, 768});
  auto overlay = std::make_shared<PassThroughView>(Rect(0, 0, 1024, 768));
  window->addSubview(overlay);
  auto pad = addView({800, 500, 200, 200}, overlay.get());
  auto picture = addView({10, 10, 100, 100}, overlay.get());
  picture->setUserInteractionEnabled(false);

  EXPECT_EQ(TouchDispatcher::hitView({900, 600}), pad);
  // Picture covers 10 to 110 but takes no touches, so the overlay reports the point outside and
  // the plan beneath is hit.
  EXPECT_EQ(TouchDispatcher::hitView({50, 50}), plan);   // on a subview that takes no touches
  EXPECT_EQ(TouchDispatcher::hitView({500, 300}), plan);  // on nothing
}

TEST_F(ViewTest, ConversionFollowsFramesAndScrolledBounds) {
  auto a = addView({100, 50, 500, 500});
  auto b = addView({20, 30, 200, 200}, a.get());
  Rect bounds = a->bounds();
  bounds.origin = {0, 40};  // `a` is scrolled down by 40
  a->setBounds(bounds);
  auto c = addView({600, 10, 50, 50});

  const Point in_b{5, 5};
  // Traced: (5,5) in b is (25,35) in a. a's bounds origin takes 40 off y and its frame adds
  // (100,50), giving (125,45) on screen. c, at (600,10), sees that point as (-475,35).
  const Point screen = b->convertPointToView(in_b, nullptr);
  EXPECT_EQ(screen, (Point{125, 45}));
  EXPECT_EQ(c->convertPointFromView(in_b, b.get()), (Point{-475, 35}));
  EXPECT_EQ(b->convertPointFromView(b->convertPointToView(in_b, c.get()), c.get()), in_b);
  EXPECT_EQ(a->frame(), Rect(100, 50, 500, 500));  // scrolling leaves the frame
}

// The scroller sits at 100,100. At offset 250 the row, 250 down in content, shows at the top where
// `top` would lie. The point (110,101) is content y 1 plus the offset, which never falls in top's
// 0 to 50.
TEST_F(ViewTest, HitTestingFindsWhatIsDrawnUnderThePointInScrolledContent) {
  auto scroller = addView({100, 100, 300, 200});
  auto top = addView({0, 0, 300, 50}, scroller.get());
  auto row = addView({0, 250, 300, 50}, scroller.get());
  auto button = addView({260, 10, 30, 30}, row.get());
  // Scrolled so far that the row shows where `top` lies unscrolled.
  for (double offset : {100.0, 230.0, 250.0}) {
    Rect bounds = scroller->bounds();
    bounds.origin = {0, offset};
    scroller->setBounds(bounds);
    EXPECT_EQ(TouchDispatcher::hitView(button->convertPointToView({15, 15}, nullptr)), button) << offset;
    EXPECT_EQ(TouchDispatcher::hitView(row->convertPointToView({100, 25}, nullptr)), row) << offset;
    EXPECT_NE(TouchDispatcher::hitView({110, 101}), top) << "scrolled away, `top` is not hit";
  }
}

TEST_F(ViewTest, AutoresizingFollowsTheSuperviewAndTheScreen) {
  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);
  auto parent = root->view();
  EXPECT_EQ(parent->frame(), Rect(0, 0, 1024, 768));
  auto filler = addView({10, 10, 1004, 748}, parent.get());
  filler->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  auto corner = addView({924, 668, 100, 100}, parent.get());
  corner->setAutoresizingMask(FlexibleLeftMargin | FlexibleTopMargin);
  auto fixed = addView({10, 10, 50, 50}, parent.get());

  // The filler has flexible width and height, so it keeps its 10-point margins: 1280 minus 20 wide
  // and 800 minus 20 high. The corner keeps its right and bottom edges, at 1280 minus 100 and 800
  // minus 100. The fixed view keeps its frame.
  Application::shared().setScreenBounds({0, 0, 1280, 800});
  EXPECT_EQ(window->frame(), Rect(0, 0, 1280, 800));
  EXPECT_EQ(parent->frame(), Rect(0, 0, 1280, 800));
  EXPECT_EQ(filler->frame(), Rect(10, 10, 1260, 780));
  EXPECT_EQ(corner->frame(), Rect(1180, 700, 100, 100));
  EXPECT_EQ(fixed->frame(), Rect(10, 10, 50, 50));
}

TEST_F(ViewTest, ControllerLoadsItsViewOnceAndAppearsWithItsWindow) {
  auto vc = std::make_shared<LifeCycle>();
  EXPECT_FALSE(vc->isViewLoaded());
  // view() loads only on its first call: the second call returns the same view and no second load
  // is recorded.
  auto v = vc->view();
  EXPECT_EQ(vc->view(), v);
  EXPECT_EQ(vc->calls, std::vector<std::string>{"load"});

  window->addSubview(v);
  v->removeFromSuperview();
  EXPECT_EQ(vc->calls, (std::vector<std::string>{"load", "willAppear", "didAppear", "willDisappear", "didDisappear"}));

  // Appearing with the window it is in.
  vc->calls.clear();
  auto other = std::make_shared<Window>();
  // The other window is not shown yet, so adding the view reports nothing until makeKeyAndVisible.
  // Hiding the window makes the controller disappear, and the key window is then `window` again.
  other->addSubview(v);
  EXPECT_TRUE(vc->calls.empty());
  other->makeKeyAndVisible();
  EXPECT_TRUE(vc->isAppeared());
  other->setHidden(true);
  EXPECT_FALSE(vc->isAppeared());
  EXPECT_EQ(Application::shared().keyWindow(), window);
}

TEST_F(ViewTest, StoryboardMakesControllersByIdentifier) {
  auto& board = Storyboard::main();
  board.clear();
  board.registerViewController("TouchPad", [] { return std::make_shared<LifeCycle>(); });
  // Each call runs the registered factory, so two calls give two controllers. An unknown
  // identifier gives null and writes its name to stderr. Clearing before and after keeps
  // registrations from leaking into other tests.
  auto vc = board.instantiateViewControllerWithIdentifier("TouchPad");
  ASSERT_TRUE(std::dynamic_pointer_cast<LifeCycle>(vc));
  EXPECT_EQ(vc->storyboardIdentifier(), "TouchPad");
  EXPECT_NE(board.instantiateViewControllerWithIdentifier("TouchPad"), vc);
  testing::internal::CaptureStderr();
  EXPECT_EQ(board.instantiateViewControllerWithIdentifier("Nowhere"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Nowhere"), std::string::npos);
  board.clear();
}

TEST_F(ViewTest, PresentingCoversTheWindowUntilDismissed) {
  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);
  auto shown = std::make_shared<LifeCycle>();
  bool completed = false;
  root->presentViewController(shown, true, [&] { completed = true; });
  // The completion has already run when the call returns, even though animation was asked for.
  EXPECT_TRUE(completed);
  EXPECT_EQ(root->presentedViewController(), shown);
  EXPECT_EQ(shown->presentingViewController(), root.get());
  EXPECT_TRUE(shown->isAppeared());
  EXPECT_EQ(TouchDispatcher::hitView({10, 10}), shown->view());

  // One at a time.
  testing::internal::CaptureStderr();
  // A second present while one is shown is refused with a message on stderr, and the first
  // controller stays presented.
  root->presentViewController(std::make_shared<ViewController>(), false);
  EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
  EXPECT_EQ(root->presentedViewController(), shown);

  shown->dismissViewControllerAnimated(true);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_FALSE(shown->isAppeared());
  EXPECT_EQ(TouchDispatcher::hitView({10, 10}), root->view());
}

TEST_F(ViewTest, EndEditingResignsTheFieldInsideAndRemovalStopsEditing) {
  auto form = addView({0, 0, 500, 500});
  auto field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
  form->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_TRUE(field->isEditing());
  // The small view does not contain the field, so endEditing returns true and the field stays
  // first responder.
  EXPECT_TRUE(addView({600, 0, 10, 10})->endEditing(true));  // not inside: nothing to do
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(form->endEditing(true));
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(Responder::firstResponder(), nullptr);

  field->becomeFirstResponder();
  // Taking the form out of the window also ends the field's status as first responder.
  form->removeFromSuperview();
  EXPECT_EQ(Responder::firstResponder(), nullptr);
}

TEST_F(ViewTest, TreeEditsKeepOrderAndRefuseCycles) {
  auto a = addView({0, 0, 10, 10});
  auto b = addView({0, 0, 10, 10}, a.get());
  auto c = addView({0, 0, 10, 10}, a.get());
  a->bringSubviewToFront(b.get());
  EXPECT_EQ(a->subviews().back(), b);
  a->sendSubviewToBack(b.get());
  EXPECT_EQ(a->subviews().front(), b);
  c->addSubview(b);  // moves
  EXPECT_EQ(b->superview(), c.get());
  EXPECT_EQ(a->subviews().size(), 1u);
  testing::internal::CaptureStderr();
  // a holds c, which now holds b, so adding a to b would make a cycle. The call is refused with a
  // message, and a stays in the window.
  b->addSubview(a);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(a->superview(), window.get());
  b->setTag(7);
  // viewWithTag searches below the direct subviews: b is two levels down, under a and then c.
  EXPECT_EQ(window->viewWithTag(7), b);
}
