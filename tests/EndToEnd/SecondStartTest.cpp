// A second start of the program while it runs for the same user, as the
// file manager makes one when a received plan is opened: the plan goes to
// the running window, which imports it, opens it and comes to the front;
// without a plan the window only comes forward. The second start opens no
// window of its own and takes nobody for crashed; what is no plan (a file
// or a folder) is refused to the start that handed it, and the window says
// so; plans opened together are all imported, whether a
// copy runs or not; facing a copy that does not answer the second start
// ends; a copy that died leaves nothing in the way; a start that cannot
// reach its display ends saying so, and takes no plan from the next ones.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "EndToEnd/SessionTest.h"
#include "support/SocketQueue.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SecondStartEndToEnd : public e2e::SessionTest {
 protected:
  static fs::path state(const e2e::Application& app) { return app.home() / "state" / "tessary"; }
  static fs::path marker(const e2e::Application& app) { return state(app) / "crash-reporter.session"; }

  // Starts a second copy for the same user and waits for it to end; its
  // exit status (nothing when it did not end).
  std::optional<int> secondStart(e2e::Application& app, const std::vector<std::string>& arguments,
                                 const std::string& name) {
    e2e::Process copy;
    const fs::path log = app.home() / (name + ".log");
    if (!app.startAnother(copy, arguments, log)) return std::nullopt;
    const auto status = copy.wait(90s);
    m_second_log = testsupport::readFile(log);
    return status;
  }

  // Nothing of the running copy was taken for a crash: its marker is as it
  // was, its crash keys in place, no crash mail, no crash event.
  void expectNoCrashTaken(const e2e::Application& app, const std::string& markerBefore) {
    EXPECT_EQ(testsupport::readFile(marker(app)), markerBefore);
    EXPECT_FALSE(fs::exists(state(app) / "crash-reporter.keys.json.1"));
    std::error_code ec;
    EXPECT_TRUE(!fs::exists(state(app) / "Outbox", ec) || fs::is_empty(state(app) / "Outbox", ec))
        << "a crash mail was written";
    EXPECT_EQ(testsupport::readFile(state(app) / "analytics.jsonl").find("CrashHappened"), std::string::npos);
  }

  bool waitForTitle(e2e::Application& app, const std::string& title) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (app.title() != title && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(100ms);
    return app.title() == title;
  }

  // Plans received by mail, as copies of a demo plan under their names.
  static std::vector<std::string> receivedPlans(const fs::path& folder, const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) {
      const fs::path plan = folder / (name + ".tsy");
      fs::copy(testsupport::sourceResources() / "Data" / "PlanDemo" / "Kitchen.tsy", plan,
               fs::copy_options::recursive);
      paths.push_back(plan.string());
    }
    return paths;
  }

  // Every plan is in the library and the window names one of them as open;
  // the panel is closed over it. The plans are imported one after the other
  // and each may open as it comes, so the wait is for all of them, not for
  // the first one named.
  void expectAllImportedOneOpen(e2e::Application& app, const std::vector<std::string>& names) {
    const auto end = std::chrono::steady_clock::now() + 120s;
    auto opened = [&] {
      for (const std::string& name : names)
        if (app.title() == name + " \u2014 Tessary") return true;
      return false;
    };
    auto imported = [&] {
      for (const std::string& name : names)
        if (!fs::exists(app.documents() / (name + ".tsy") / "plan.data")) return false;
      return true;
    };
    while (!(opened() && imported()) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(100ms);
    waitForSettled(app, e2e::kProjectsPanelOpen, "received_plans_panel_closed", false);
    EXPECT_TRUE(opened()) << app.title() << "\n" << app.log();
    for (const std::string& name : names)
      EXPECT_TRUE(fs::exists(app.documents() / (name + ".tsy") / "plan.data")) << name << "\n" << app.log();
  }

  // A display number no server holds, as a stale session leaves DISPLAY
  // (Xvfb numbers its displays from 0 up).
  static std::string staleDisplay() {
    for (int number = 1000;; ++number) {
      const std::string n = std::to_string(number);
      if (!fs::exists(fs::symlink_status("/tmp/.X11-unix/X" + n)) && !fs::exists("/tmp/.X" + n + "-lock"))
        return ":" + n;
    }
  }

  std::string m_second_log;
};

TEST_F(SecondStartEndToEnd, APlanOpenedWhileTheApplicationRunsIsImportedAndOpenedInItsWindow) {
  e2e::Application app(display);
  firstLaunch(app);
  // A wall in the open plan: the edit in progress.
  ASSERT_TRUE(click(app, 88, 44));
  waitForSettled(app, e2e::kDrawing, "edit_drawing");
  ASSERT_TRUE(app.drag(300, 400, 600, 400));
  ASSERT_TRUE(click(app, 88, 44));
  waitForSettled(app, e2e::kDrawing, "edit_drawn", false);
  const std::string markerBefore = testsupport::readFile(marker(app));
  ASSERT_FALSE(markerBefore.empty());

  // A plan received by mail, opened from the file manager.
  testsupport::TempDir received("tessary-received");
  const fs::path loft = received / "Loft.tsy";
  fs::copy(testsupport::sourceResources() / "Data" / "PlanDemo" / "Kitchen.tsy", loft, fs::copy_options::recursive);
  const auto status = secondStart(app, {loft.string()}, "second_start_with_plan");
  ASSERT_TRUE(status.has_value()) << "the second start does not end";
  EXPECT_EQ(*status, 0) << m_second_log;

  // Handed to the editor, it opens there: the projects panel stays closed.
  EXPECT_TRUE(waitForTitle(app, "Loft \u2014 Tessary")) << app.title() << "\n" << app.log();
  EXPECT_TRUE(fs::exists(app.documents() / "Loft.tsy" / "plan.data"));
  waitForPlan(app, "hand_over_opened");
  waitFor(app, e2e::kProjectsPanelOpen, "hand_over_panel_closed", false);
  expectNoCrashTaken(app, markerBefore);

  quit(app);
  // The edit before the hand-over is kept.
  const auto plan = e2e::savedPlan(app.documents() / "New plan.tsy");
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->hwalls_size(), 1);
  EXPECT_FALSE(fs::exists(marker(app)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(state(app) / "tessary.socket")));
}

TEST_F(SecondStartEndToEnd, ASecondStartWithoutAPlanBringsTheWindowBackAndEnds) {
  e2e::Application app(display);
  firstLaunch(app);
  const std::string markerBefore = testsupport::readFile(marker(app));
  // Out of sight, as when minimised or behind other windows.
  ASSERT_TRUE(app.xdotool({"windowunmap", "--sync", std::to_string(app.window())}));
  ASSERT_EQ(e2e::findWindow(display.name(), "Tessary", 1s), 0ul);

  const auto status = secondStart(app, {}, "second_start_bare");
  ASSERT_TRUE(status.has_value()) << "the second start does not end";
  EXPECT_EQ(*status, 0) << m_second_log;
  EXPECT_EQ(e2e::findWindow(display.name(), "Tessary", 30s), app.window()) << "the window did not come back";
  waitForPlan(app, "bare_second_start");

  // One that is not there is not handed over at all.
  testsupport::TempDir received("tessary-received");
  const auto missing = secondStart(app, {(received / "Missing.tsy").string()}, "second_start_missing_plan");
  ASSERT_TRUE(missing.has_value()) << "the second start does not end";
  EXPECT_NE(*missing, 0);
  EXPECT_NE(m_second_log.find("no such plan"), std::string::npos) << m_second_log;
  expectNoCrashTaken(app, markerBefore);

  // The first copy's end is clean: nothing to report next time.
  quit(app);
  EXPECT_FALSE(fs::exists(marker(app)));
}

TEST_F(SecondStartEndToEnd, PlansOpenedTogetherWhileACopyRunsAreAllImportedAndOneOfThemOpened) {
  e2e::Application app(display);
  firstLaunch(app);
  testsupport::TempDir received("tessary-received");
  const std::vector<std::string> names = {"Attic", "Barn"};
  const auto plans = receivedPlans(received.path(), names);
  // As the desktop entry does for two files chosen together. The running
  // copy is held still until both wait at its socket, so that both plans
  // reach it at once.
  app.process().signal(SIGSTOP);
  e2e::Process copies[2];
  for (std::size_t i = 0; i < 2; ++i)
    ASSERT_TRUE(app.startAnother(copies[i], {plans[i]}, app.home() / ("together_" + names[i] + ".log")));
  const bool bothWaiting = testsupport::waitForQueuedSenders(state(app) / "tessary.socket", 2, 60s);
  app.process().signal(SIGCONT);
  EXPECT_TRUE(bothWaiting);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto status = copies[i].wait(90s);
    ASSERT_TRUE(status.has_value()) << names[i] << " does not end";
    EXPECT_EQ(*status, 0) << testsupport::readFile(app.home() / ("together_" + names[i] + ".log"));
  }
  expectAllImportedOneOpen(app, names);
  quit(app);
}

TEST_F(SecondStartEndToEnd, PlansOpenedTogetherWithNothingRunningAreAllImportedByTheCopyThatRuns) {
  e2e::Application app(display);
  testsupport::TempDir received("tessary-received");
  const std::vector<std::string> names = {"Attic", "Barn"};
  const auto plans = receivedPlans(received.path(), names);
  e2e::Process other;
  ASSERT_TRUE(app.start({plans[0]}));
  ASSERT_TRUE(app.startAnother(other, {plans[1]}, app.home() / "together_other.log"));
  // Whichever of the two runs shows the first launch; the other hands over.
  ASSERT_TRUE(app.waitForWindow()) << app.log();
  waitForSettled(app, e2e::kHelpExit, "together_first_launch_help");
  ASSERT_TRUE(click(app, e2e::kHelpExitX, e2e::kHelpExitY));
  waitForSettled(app, e2e::kAlertBox, "together_storage_choice");
  ASSERT_TRUE(click(app, 511, 417));
  expectAllImportedOneOpen(app, names);

  ASSERT_TRUE(app.close());
  for (e2e::Process* copy : {&app.process(), &other}) {
    const auto status = copy->wait(90s);
    ASSERT_TRUE(status.has_value()) << "still running after the close request\n" << app.log();
    EXPECT_EQ(*status, 0) << app.log() << testsupport::readFile(app.home() / "together_other.log");
  }
}

TEST_F(SecondStartEndToEnd, WhatIsNoPlanFileIsRefusedToTheStartThatHandedItAndTheWindowSaysSo) {
  e2e::Application app(display);
  firstLaunch(app);
  testsupport::TempDir received("tessary-received");
  const fs::path fifo = received / "Pipe.tsy";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(received / "Films");
  testsupport::writeFile(received / "Films" / "film.mkv", std::string(1 << 20, 'x'));
  // Files named as plans that are none: text, nothing, noise, a shared plan
  // cut short.
  testsupport::writeFile(received / "Text.tsy", "text\n");
  testsupport::writeFile(received / "Empty.tsy", "");
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) % 251);
  testsupport::writeFile(received / "Noise.tsy", noise);
  // A stored plan.data of 100 bytes, cut off halfway and before the
  // archive's directory, as a download stopped short leaves it.
  const char header[] = "PK\x03\x04\x14\0\0\0\0\0\0\0\0\0\0\0\0\0d\0\0\0d\0\0\0\x09\0\0\0plan.data";
  testsupport::writeFile(received / "Cut.tsy", std::string(header, sizeof header - 1) + std::string(50, 'p'));
  const fs::path refused[] = {fifo,
                              received / "Films",
                              received / "Text.tsy",
                              received / "Empty.tsy",
                              received / "Noise.tsy",
                              received / "Cut.tsy"};
  for (const fs::path& path : refused) {
    SCOPED_TRACE(path.filename().string());
    const auto status = secondStart(app, {path.string()}, "second_start_" + path.filename().string());
    ASSERT_TRUE(status.has_value()) << "the second start does not end";
    EXPECT_NE(*status, 0) << m_second_log;
    EXPECT_NE(m_second_log.find("refused the plan " + path.string() + ": it is not a plan"), std::string::npos)
        << m_second_log;
    // The window tells the user ("Plan not received"), and answers: Return
    // closes the message.
    waitForSettled(app, e2e::kAlertBox, "refused_" + path.filename().string());
    EXPECT_NE(app.log().find(path.string() + " is not a plan"), std::string::npos) << app.log();
    ASSERT_TRUE(app.xdotool({"key", "--window", std::to_string(app.window()), "Return"}));
    waitForSettled(app, e2e::kAlertBox, "refused_closed_" + path.filename().string(), false);
  }
  EXPECT_EQ(app.title(), "New plan \u2014 Tessary");
  quit(app);
}

TEST_F(SecondStartEndToEnd, ACopyThatDoesNotAnswerEndsTheSecondStartAndOneThatDiedLeavesNothingInTheWay) {
  e2e::Application app(display);
  firstLaunch(app);
  const std::string markerBefore = testsupport::readFile(marker(app));
  app.process().signal(SIGSTOP);
  const auto status = secondStart(app, {}, "second_start_unanswered");
  ASSERT_TRUE(status.has_value()) << "the second start hangs";
  EXPECT_NE(*status, 0);
  EXPECT_NE(m_second_log.find("does not answer"), std::string::npos) << m_second_log;
  expectNoCrashTaken(app, markerBefore);

  // Killed: its marker and its socket stay behind.
  app.process().signal(SIGKILL);
  ASSERT_TRUE(app.waitForExit(30s).has_value());
  ASSERT_TRUE(fs::exists(fs::symlink_status(state(app) / "tessary.socket")));
  // The next start runs, reports the killed run, and serves later starts.
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitForWindow()) << app.log();
  waitFor(app, e2e::kAlertBox, "crash_question_after_the_kill");
  const auto later = secondStart(app, {}, "second_start_after_the_kill");
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(*later, 0) << m_second_log;
  quit(app);
}

// Two plans opened together while nothing runs, and the first copy's window
// takes long to come up (its display answers late): the other starts wait
// for it, longer than they would wait for a copy that does not answer, and
// both plans arrive, in order.
TEST_F(SecondStartEndToEnd, PlansOpenedWhileTheFirstWindowIsSlowToComeUpWaitForItAndArriveInOrder) {
  e2e::VirtualDisplay slow;
  ASSERT_TRUE(slow.ok()) << slow.error();
  e2e::Application app(slow);
  testsupport::TempDir received("tessary-received");
  const std::vector<std::string> names = {"Attic", "Barn"};
  const auto plans = receivedPlans(received.path(), names);
  slow.server().signal(SIGSTOP);
  ASSERT_TRUE(app.start());
  // It holds the session and listens, its window not yet up.
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(fs::symlink_status(state(app) / "tessary.socket")) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(fs::symlink_status(state(app) / "tessary.socket"))) << app.log();
  std::vector<std::unique_ptr<e2e::Process>> later;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    later.push_back(std::make_unique<e2e::Process>());
    ASSERT_TRUE(app.startAnother(*later.back(), {plans[i]}, app.home() / (names[i] + ".log")));
    ASSERT_TRUE(testsupport::waitForQueuedSenders(state(app) / "tessary.socket", static_cast<int>(i + 1), 60s));
  }
  // Longer than a start waits for a copy that does not answer: still waiting.
  EXPECT_FALSE(later.front()->wait(15s).has_value())
      << testsupport::readFile(app.home() / (names[0] + ".log"));

  slow.server().signal(SIGCONT);
  ASSERT_TRUE(app.waitForWindow()) << app.log();
  for (std::size_t i = 0; i < later.size(); ++i) {
    const auto status = later[i]->wait(90s);
    ASSERT_TRUE(status.has_value()) << names[i];
    EXPECT_EQ(*status, 0) << testsupport::readFile(app.home() / (names[i] + ".log"));
  }
  waitForSettled(app, e2e::kHelpExit, "slow_start_help");
  ASSERT_TRUE(click(app, e2e::kHelpExitX, e2e::kHelpExitY));
  waitForSettled(app, e2e::kAlertBox, "slow_start_storage_choice");
  ASSERT_TRUE(click(app, 511, 417));
  expectAllImportedOneOpen(app, names);
  EXPECT_TRUE(waitForTitle(app, "Barn \u2014 Tessary")) << "the last one opened\n" << app.log();
  quit(app);
}

TEST_F(SecondStartEndToEnd, AStartThatCannotReachItsDisplayEndsSayingSoAndThePlansOfLaterStartsReachTheWindow) {
  e2e::Application app(display);
  testsupport::TempDir received("tessary-received");
  const std::vector<std::string> names = {"Attic", "Barn"};
  const auto plans = receivedPlans(received.path(), names);
  const std::string stale = staleDisplay();
  e2e::Process lost;
  const fs::path lostLog = app.home() / "stale_display.log";
  ASSERT_TRUE(app.startAnother(lost, {}, lostLog, {{"DISPLAY", stale}, {"WAYLAND_DISPLAY", ""}}));
  // A plan opened from the file manager while that start holds the
  // session, or once it has ended.
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(fs::symlink_status(state(app) / "tessary.socket")) && lost.running() &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(app.start({plans[0]}));

  const auto status = lost.wait(60s);
  ASSERT_TRUE(status.has_value()) << "a start without its display runs on, showing nothing";
  const std::string said = testsupport::readFile(lostLog);
  EXPECT_EQ(*status, 2) << said;
  EXPECT_NE(said.find("tessary: cannot open a window (the display " + stale + " does not answer)"), std::string::npos)
      << said;

  // The plan went to the start that shows its window, not to the lost one.
  ASSERT_TRUE(app.waitForWindow()) << app.log();
  waitForSettled(app, e2e::kHelpExit, "after_lost_start_help");
  ASSERT_TRUE(click(app, e2e::kHelpExitX, e2e::kHelpExitY));
  waitForSettled(app, e2e::kAlertBox, "after_lost_start_storage_choice");
  ASSERT_TRUE(click(app, 511, 417));
  expectAllImportedOneOpen(app, {names[0]});
  // And so does the next one.
  const auto later = secondStart(app, {plans[1]}, "after_lost_start_second");
  ASSERT_TRUE(later.has_value()) << "the second start does not end";
  EXPECT_EQ(*later, 0) << m_second_log;
  EXPECT_TRUE(waitForTitle(app, "Barn \u2014 Tessary")) << app.title() << "\n" << app.log();
  EXPECT_TRUE(fs::exists(app.documents() / "Barn.tsy" / "plan.data"));
  quit(app);
}

}  // namespace
