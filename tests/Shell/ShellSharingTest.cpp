// Sharing from the projects screen as the application builds it, through
// the real renderer: the PDF of a mail share is drawn from a global queue,
// while the GL context belongs to the main thread.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "Library/PlanSharing.h"
#include "Library/iPadProjectViewController.h"
#include "Scene/PdfTestTools.h"
#include "ShellFixture.h"

namespace {

namespace fs = std::filesystem;

// The test's GL context, noting every thread that makes it current.
class ThreadNotingContext : public platform::gl::Context {
 public:
  // Every call is forwarded to the fixture's context; only makeCurrent also records the calling
  // thread.
  explicit ThreadNotingContext(platform::gl::Context& context) : m_context(context) {}
  bool makeCurrent() override {
    {
      // The lock is needed because makeCurrent may be called from a queue thread while the test
      // reads threads().
      std::lock_guard lock(m_mutex);
      m_threads.insert(std::this_thread::get_id());
    }
    return m_context.makeCurrent();
  }
  std::shared_ptr<platform::gl::Drawable> drawable() override { return m_context.drawable(); }
  bool probeES3() override { return m_context.probeES3(); }
  // Returns a copy taken under the lock, so the caller gets a set no other thread is changing.
  std::set<std::thread::id> threads() const {
    std::lock_guard lock(m_mutex);
    return m_threads;
  }

 private:
  platform::gl::Context& m_context;
  mutable std::mutex m_mutex;
  std::set<std::thread::id> m_threads;
};

class Services : public shelltest::RecordingServices {
 public:
  void deepLinkUserCompletedAction(const std::string& action) override { completedActions.push_back(action); }
  std::vector<std::string> completedActions;
};

class ShellSharingTest : public shelltest::ShellTest {
 protected:
  // After the base SetUp, the renderer it built is replaced by one over the noting context with
  // the same small sizes, so every makeCurrent of the renderer the application uses gets recorded.
  void SetUp() override {
    ShellTest::SetUp();
    if (HasFatalFailure()) return;
    vistra::pipeline::PipelineSizes sizes;
    sizes.m_preview_width = 64;
    sizes.m_preview_height = 48;
    sizes.m_shadow_size = 64;
    noting = std::make_unique<ThreadNotingContext>(*gl);
    renderer = std::make_unique<VistraViewController>(*noting, sizes);
    renderer->viewDidLoad();
    shell::OutsideServices::setShared(outside);
  }
  // The shared services stay set until ShellTest::TearDown has released the delegate, root and
  // renderer.
  void TearDown() override {
    ShellTest::TearDown();
    shell::OutsideServices::setShared(nullptr);
  }
  std::shared_ptr<iPadProjectViewController> pad() const {
    // Null when the projects controller is not the large-screen kind; each test asserts on it
    // first.
    return std::dynamic_pointer_cast<iPadProjectViewController>(root->project_view_controller);
  }

  std::unique_ptr<ThreadNotingContext> noting;
  std::shared_ptr<Services> outside = std::make_shared<Services>();
};

TEST_F(ShellSharingTest, TheMailSharesPdfIsDrawnOnTheMainThreadAndItsFilesGoWhenTheMailCloses) {
  launchOnDemoPlan("Kitchen.tsy");
  ASSERT_TRUE(pad());
  PlanSharing& sharing = *pad()->sharing();
  sharing.share_mail(pad()->getSelectedPlanDocument());
  // The main loop runs while the export waits for it.
  while (sharing.isSharing()) {
    // Waits at most 5 ms, so isSharing is checked again even when no work arrives.
    platform::RunLoop::main().waitForWork(std::chrono::milliseconds(5));
    loop.runUntilIdle();
  }
  // The set must hold exactly one id: the test's own thread.
  EXPECT_EQ(noting->threads(), std::set<std::thread::id>{std::this_thread::get_id()})
      << "the GL context was made current off the main thread";

  ASSERT_TRUE(sharing.pdfUrl());
  const fs::path pdf = *sharing.pdfUrl();
  // With "-" pdftotext writes the text to standard output; the quotes keep a temp path with spaces
  // whole.
  const std::string text = pdftest::run("pdftotext -layout '" + pdf.string() + "' -");
  EXPECT_NE(text.find("Room 1"), std::string::npos) << "the renderer drew the plan\n" << text;
  ASSERT_TRUE(sharing.composer());
  EXPECT_EQ(sharing.composer()->presentingViewController(), root.get()) << "over the whole window";
  paint("mail_sheet");

  // Closing the mail is expected to dismiss it and remove the PDF and its folder.
  sharing.composer()->closeButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_FALSE(root->presentedViewController());
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_FALSE(fs::exists(pdf.parent_path()));
}

TEST_F(ShellSharingTest, TheLargeScreensFacebookShareIsReportedToTheDeepLinkService) {
  launchOnDemoPlan("Kitchen.tsy");
  ASSERT_TRUE(pad());
  // The Twitter sheet is opened and closed first, so the empty list shows that only Facebook
  // reports a completed action.
  pad()->share_twitter();
  ASSERT_TRUE(pad()->sharing()->socialSheet());
  pad()->sharing()->socialSheet()->close();
  EXPECT_TRUE(outside->completedActions.empty());
  pad()->share_facebook();
  EXPECT_EQ(outside->completedActions, (std::vector<std::string>{"Facebook sharing"}));
  ASSERT_TRUE(pad()->sharing()->socialSheet());
  EXPECT_EQ(pad()->sharing()->socialSheet()->presentingViewController(), root.get());
  paint("post_sheet");
}

}  // namespace
