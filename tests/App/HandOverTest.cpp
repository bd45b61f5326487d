// The hand-over between two starts of the program for one user: the
// running copy's socket, what it takes and refuses, a sender facing nobody
// or a copy that never answers, and how a start settles between running
// and handing over.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "App/HandOver.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/foundation/UniqueFd.h"
#include "Platform/services/Journal.h"
#include "support/SocketQueue.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app::HandOverReply;
using app::StartRole;
using platform::UniqueFd;
using platform::services::Journal;

// Generous: the machine may be busy; only a fault makes a test wait it out.
constexpr auto kWait = 30s;

UniqueFd unixSocket() { return UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

sockaddr_un addressOf(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// A socket bound at `path`, listening when asked; its file stays when it goes.
UniqueFd bound(const fs::path& path, bool listening) {
  UniqueFd fd = unixSocket();
  const sockaddr_un address = addressOf(path);
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  if (listening) {
    EXPECT_EQ(::listen(fd.get(), 4), 0);
  }
  return fd;
}

UniqueFd connected(const fs::path& path) {
  UniqueFd fd = unixSocket();
  const sockaddr_un address = addressOf(path);
  EXPECT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// One line of answer, read within the wait.
std::string lineFrom(int fd) {
  pollfd ready{fd, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kWait).count())) <= 0) return "no answer";
  char line[16] = {};
  const ssize_t n = ::recv(fd, line, sizeof line - 1, 0);
  return n > 0 ? std::string(line, static_cast<std::size_t>(n)) : "closed";
}

// Pumps the loop until `done` holds.
template <typename Done>
bool pumpUntil(platform::RunLoop& loop, Done done) {
  const auto end = std::chrono::steady_clock::now() + kWait;
  while (!done() && std::chrono::steady_clock::now() < end) {
    loop.runUntilIdle();
    std::this_thread::sleep_for(5ms);
  }
  loop.runUntilIdle();
  return done();
}

class HandOverTest : public ::testing::Test {
 protected:
  void listen(const fs::path& folder, app::HandOverServer::Check check = {}) {
    std::string error;
    server = app::HandOverServer::listen(folder / std::string(app::k_hand_over_socket), &error, &loop,
                                         std::move(check));
    ASSERT_TRUE(server) << error;
    server->start();
    server->setReceiver([this](const std::string& message, bool refused) {
      (refused ? refusals : received).push_back(message);
    });
  }
  fs::path socket() const { return dir / std::string(app::k_hand_over_socket); }

  testsupport::TempDir dir{"tessary-hand-over"};
  platform::RunLoop loop;
  std::unique_ptr<app::HandOverServer> server;
  std::vector<std::string> received;
  std::vector<std::string> refusals;
};

TEST_F(HandOverTest, AMessageReachesTheRunningCopysLoopAndTheSenderHearsItWasTaken) {
  // Messages that come before the window is ready wait for it.
  std::string error;
  server = app::HandOverServer::listen(socket(), &error, &loop);
  ASSERT_TRUE(server) << error;
  server->start();
  const std::vector<std::string> messages = {"", "/home/someone/Family house.tsy", "/tmp/odd\nname \xc3\xa9.tsy"};
  for (const std::string& message : messages)
    EXPECT_EQ(app::sendHandOver(socket(), message, kWait), HandOverReply::Taken) << message;
  loop.runUntilIdle();
  server->setReceiver([this](const std::string& message, bool refused) {
      (refused ? refusals : received).push_back(message);
    });
  EXPECT_TRUE(pumpUntil(loop, [&] { return received.size() == messages.size(); }));
  EXPECT_EQ(received, messages);

  // Gone with the server: nothing listens any more, nothing is left behind.
  server.reset();
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket())));
  EXPECT_EQ(app::sendHandOver(socket(), "", kWait), HandOverReply::NoListener);
}

TEST_F(HandOverTest, SendersWaitInTheQueueInTheirOrderUntilTheCopyAnswersAndHearNobodyListensIfItNeverDoes) {
  // Listening, not answering yet: the copy's window system is starting.
  std::string error;
  server = app::HandOverServer::listen(socket(), &error, &loop);
  ASSERT_TRUE(server) << error;
  const std::vector<std::string> messages = {"/tmp/Attic.tsy", "/tmp/Barn.tsy"};
  std::vector<UniqueFd> senders;
  for (const std::string& message : messages) {
    senders.push_back(connected(socket()));
    const std::string data = std::to_string(message.size()) + "\n" + message;
    ASSERT_EQ(::send(senders.back().get(), data.data(), data.size(), MSG_NOSIGNAL), ssize_t(data.size()));
  }
  pollfd unanswered{senders.front().get(), POLLIN, 0};
  EXPECT_EQ(::poll(&unanswered, 1, 0), 0);
  server->start();
  for (UniqueFd& sender : senders) {
    EXPECT_EQ(lineFrom(sender.get()), "ok\n");
    ASSERT_EQ(::send(sender.get(), "yes\n", 4, MSG_NOSIGNAL), 4);
  }
  server->setReceiver([this](const std::string& message, bool) { received.push_back(message); });
  EXPECT_TRUE(pumpUntil(loop, [&] { return received.size() == messages.size(); }));
  EXPECT_EQ(received, messages);

  // A copy whose start fails never answers: its socket goes, and a sender
  // waiting hears that nobody listens, so it can run itself.
  server.reset();
  server = app::HandOverServer::listen(socket(), &error, &loop);
  ASSERT_TRUE(server) << error;
  auto waiting = std::async(std::launch::async, [&] { return app::sendHandOver(socket(), "/tmp/Loft.tsy", kWait); });
  ASSERT_TRUE(testsupport::waitForQueuedSenders(socket(), 1, kWait));
  server.reset();
  EXPECT_EQ(waiting.get(), HandOverReply::NoListener);
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket())));
}

TEST_F(HandOverTest, WhatIsNoPathOrTooLongIsRefusedAndASilentSenderHoldsNobodyUp) {
  listen(dir.path());
  const std::vector<std::string> refused = {
      "Family house.tsy",                                   // not absolute
      std::string("/tmp/a\0b.tsy", 12),                     // no path holds a NUL
      "/" + std::string(app::k_hand_over_limit, 'a'),       // longer than any path
  };
  for (const std::string& message : refused)
    EXPECT_EQ(app::sendHandOver(socket(), message, kWait), HandOverReply::Refused) << message.size();

  // A sender that never stops sending is cut off once past the limit.
  UniqueFd flood = connected(socket());
  const std::string chunk(64 << 10, '/');
  auto flooding = std::async(std::launch::async, [&] {
    for (int i = 0; i < 64; ++i)
      if (::send(flood.get(), chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) break;
    ::shutdown(flood.get(), SHUT_WR);
  });
  // A sender that connects and says nothing: the next one is still served.
  UniqueFd silent = connected(socket());
  EXPECT_EQ(app::sendHandOver(socket(), "/tmp/Loft.tsy", kWait), HandOverReply::Taken);
  ASSERT_EQ(flooding.wait_for(kWait), std::future_status::ready);
  EXPECT_TRUE(pumpUntil(loop, [&] { return !received.empty(); }));
  EXPECT_EQ(received, std::vector<std::string>{"/tmp/Loft.tsy"});
}

TEST_F(HandOverTest, ASenderThatGaveUpBeforeTheAnswerHasNothingTakenWhenTheCopyCatchesUp) {
  listen(dir.path());
  // The copy is held up by a sender that says nothing; the next one says
  // its plan and gives up meanwhile.
  UniqueFd silent = connected(socket());
  {
    UniqueFd withdrawn = connected(socket());
    const std::string data = "18\n/tmp/Withdrawn.tsy";
    ASSERT_EQ(::send(withdrawn.get(), data.data(), data.size(), MSG_NOSIGNAL), ssize_t(data.size()));
  }
  // Once free, it serves the next one, and only that one.
  EXPECT_EQ(app::sendHandOver(socket(), "/tmp/Loft.tsy", kWait), HandOverReply::Taken);
  EXPECT_TRUE(pumpUntil(loop, [&] { return !received.empty(); }));
  EXPECT_EQ(received, std::vector<std::string>{"/tmp/Loft.tsy"});
}

TEST_F(HandOverTest, APathTheCheckRefusesIsRefusedToItsSenderAndToldToTheWindow) {
  listen(dir.path(), [](const std::string& path) { return path.find("Loft") != std::string::npos; });
  EXPECT_EQ(app::sendHandOver(socket(), "/tmp/fifo.tsy", kWait), HandOverReply::Refused);
  EXPECT_EQ(app::sendHandOver(socket(), "/tmp/Loft.tsy", kWait), HandOverReply::Taken);
  // Bringing the window forward needs no check.
  EXPECT_EQ(app::sendHandOver(socket(), "", kWait), HandOverReply::Taken);
  EXPECT_TRUE(pumpUntil(loop, [&] { return received.size() == 2 && refusals.size() == 1; }));
  EXPECT_EQ(received, (std::vector<std::string>{"/tmp/Loft.tsy", ""}));
  EXPECT_EQ(refusals, std::vector<std::string>{"/tmp/fifo.tsy"});
}

TEST_F(HandOverTest, ACopyThatStopsListeningTakesNothingMoreButDeliversWhatItTook) {
  listen(dir.path());
  EXPECT_EQ(app::sendHandOver(socket(), "/tmp/Loft.tsy", kWait), HandOverReply::Taken);
  server->stop();
  EXPECT_EQ(app::sendHandOver(socket(), "/tmp/Late.tsy", kWait), HandOverReply::NoListener);
  EXPECT_TRUE(pumpUntil(loop, [&] { return !received.empty(); }));
  EXPECT_EQ(received, std::vector<std::string>{"/tmp/Loft.tsy"});
}

TEST_F(HandOverTest, NobodyListeningAndAListenerThatNeverAnswersAreToldApart) {
  // No socket at all, and one a copy that died left behind.
  EXPECT_EQ(app::sendHandOver(socket(), "/tmp/Loft.tsy", kWait), HandOverReply::NoListener);
  { UniqueFd dead = bound(socket(), false); }
  ASSERT_TRUE(fs::exists(fs::symlink_status(socket())));
  EXPECT_EQ(app::sendHandOver(socket(), "/tmp/Loft.tsy", kWait), HandOverReply::NoListener);
  fs::remove(socket());
  // A copy that takes the connection but never reads it (stopped, hung).
  UniqueFd hung = bound(socket(), true);
  EXPECT_EQ(app::sendHandOver(socket(), "/tmp/Loft.tsy", 200ms), HandOverReply::NoAnswer);
}

TEST_F(HandOverTest, AStateFolderTooDeepForASocketAddressStillServes) {
  fs::path deep = dir.path();
  while (deep.string().size() < 2 * sizeof(sockaddr_un{}.sun_path)) deep /= "a-rather-long-folder-name";
  fs::create_directories(deep);
  listen(deep);
  const fs::path there = deep / std::string(app::k_hand_over_socket);
  EXPECT_TRUE(fs::is_socket(there));
  EXPECT_EQ(app::sendHandOver(there, "/tmp/Loft.tsy", kWait), HandOverReply::Taken);
  EXPECT_TRUE(pumpUntil(loop, [&] { return received.size() == 1; }));
}

// Two starts on one state folder, each with its own journal as two
// processes would have.
class SettleStartTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::RunLoop::main().discardAll(); }
  StartRole settle(Journal& journal, const std::string& message, std::chrono::milliseconds timeout = kWait) {
    return app::settleStart(journal, dir.path(), message, timeout);
  }
  fs::path socket() const { return dir / std::string(app::k_hand_over_socket); }

  testsupport::TempDir dir{"tessary-settle"};
};

TEST_F(SettleStartTest, ALaterStartHandsItsPlanToTheRunningCopyAndRunsItselfOnceThatCopyHasEnded) {
  Journal running;
  StartRole first = settle(running, "");
  ASSERT_EQ(first.kind, StartRole::Kind::Run);
  ASSERT_TRUE(first.server);
  ASSERT_TRUE(running.holdsSession());
  first.server->start();
  std::vector<std::string> received;
  first.server->setReceiver([&](const std::string& message, bool) { received.push_back(message); });

  for (const std::string& message : {std::string("/tmp/Family house.tsy"), std::string()}) {
    Journal later;
    const StartRole second = settle(later, message);
    EXPECT_EQ(second.kind, StartRole::Kind::HandedOver);
    EXPECT_FALSE(second.server);
    EXPECT_FALSE(later.holdsSession());
  }
  EXPECT_TRUE(pumpUntil(platform::RunLoop::main(), [&] { return received.size() == 2; }));
  EXPECT_EQ(received, (std::vector<std::string>{"/tmp/Family house.tsy", ""}));

  // The running copy ends: the next start is the running one.
  first.server.reset();
  running.endSession();
  Journal next;
  const StartRole third = settle(next, "/tmp/Loft.tsy");
  EXPECT_EQ(third.kind, StartRole::Kind::Run);
  EXPECT_TRUE(third.server);
  EXPECT_TRUE(next.holdsSession());
}

// The running copy's window may take far longer to come up than a later
// start's wait: while it lives and starts, the later starts wait for it,
// and their plans arrive in the order they came.
TEST_F(SettleStartTest, LaterStartsWaitForACopyThatIsStillStartingHoweverLongItTakes) {
  Journal running;
  StartRole first = settle(running, "");
  ASSERT_EQ(first.kind, StartRole::Kind::Run);
  ASSERT_TRUE(first.server);
  const std::vector<std::string> plans = {"/tmp/Attic.tsy", "/tmp/Barn.tsy"};
  std::vector<std::future<StartRole::Kind>> later;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    later.push_back(std::async(std::launch::async, [this, plan = plans[i]] {
      Journal journal;
      return settle(journal, plan, 100ms).kind;
    }));
    ASSERT_TRUE(testsupport::waitForQueuedSenders(socket(), static_cast<int>(i + 1), kWait));
  }
  // Many times their own wait, and they still wait.
  for (auto& start : later) EXPECT_EQ(start.wait_for(2s), std::future_status::timeout);

  first.server->start();  // the window is up
  std::vector<std::string> received;
  first.server->setReceiver([&](const std::string& message, bool) { received.push_back(message); });
  for (auto& start : later) EXPECT_EQ(start.get(), StartRole::Kind::HandedOver);
  EXPECT_TRUE(pumpUntil(platform::RunLoop::main(), [&] { return received.size() == plans.size(); }));
  EXPECT_EQ(received, plans);
}

// A copy answers later starts one at a time, each as slowly as a busy
// machine may: those queued behind wait for their turn, however short their
// own wait, and every plan arrives, in the order they came.
TEST_F(SettleStartTest, LaterStartsQueuedBehindASlowCopyAllGetThrough) {
  constexpr auto wait = 50ms;
  std::promise<void> queued;
  const std::shared_future<void> allQueued = queued.get_future().share();
  Journal running;
  StartRole first = app::settleStart(running, dir.path(), "", kWait, [allQueued, wait](const std::string&) {
    allQueued.wait();
    std::this_thread::sleep_for(4 * wait);  // each plan read slowly
    return true;
  });
  ASSERT_EQ(first.kind, StartRole::Kind::Run);
  ASSERT_TRUE(first.server);
  first.server->start();
  std::vector<std::string> received;
  first.server->setReceiver([&](const std::string& message, bool) { received.push_back(message); });
  std::vector<std::future<StartRole::Kind>> later;
  // Released whatever happens, before the later starts are waited for.
  struct Release {
    std::promise<void>& promise;
    bool done = false;
    void now() {
      if (!std::exchange(done, true)) promise.set_value();
    }
    ~Release() { now(); }
  } release{queued};

  const std::vector<std::string> plans = {"/tmp/Attic.tsy", "/tmp/Barn.tsy", "/tmp/Cellar.tsy", "/tmp/Den.tsy",
                                          "/tmp/Loft.tsy"};
  for (std::size_t i = 0; i < plans.size(); ++i) {
    later.push_back(std::async(std::launch::async, [this, plan = plans[i], wait] {
      Journal journal;
      return settle(journal, plan, wait).kind;
    }));
    // The first is taken up and held; the others queue behind it.
    ASSERT_TRUE(testsupport::waitForQueuedSenders(socket(), static_cast<int>(i + 1), kWait));
  }
  release.now();
  for (auto& start : later) EXPECT_EQ(start.get(), StartRole::Kind::HandedOver);
  EXPECT_TRUE(pumpUntil(platform::RunLoop::main(), [&] { return received.size() == plans.size(); }));
  EXPECT_EQ(received, plans);
}

// One message as a sender puts it, read within the wait.
std::string messageFrom(int fd) {
  std::string data;
  for (;;) {
    const std::size_t header = data.find('\n');
    if (header != std::string::npos && data.size() >= header + 1 + std::stoul(data.substr(0, header)))
      return data.substr(header + 1);
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kWait).count())) <= 0) return "no message";
    char buffer[256];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return "closed";
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

// The next sender at a listening socket, taken within the wait.
UniqueFd acceptedFrom(int listener) {
  pollfd ready{listener, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kWait).count())) <= 0) return UniqueFd();
  return UniqueFd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

// A later start slowed down on a busy machine may find its own wait over
// before it reaches the running copy, or be cut off by the copy for saying
// nothing in time: as long as the copy serves, it hands its plan over.
TEST_F(SettleStartTest, ALaterStartLateToAskOrCutOffByTheCopyStillHandsItsPlanOver) {
  Journal running;
  StartRole first = settle(running, "");
  ASSERT_EQ(first.kind, StartRole::Kind::Run);
  ASSERT_TRUE(first.server);
  first.server->start();
  std::vector<std::string> received;
  first.server->setReceiver([&](const std::string& message, bool) { received.push_back(message); });
  {
    Journal late;
    EXPECT_EQ(settle(late, "/tmp/Attic.tsy", 0ms).kind, StartRole::Kind::HandedOver);
  }
  EXPECT_TRUE(pumpUntil(platform::RunLoop::main(), [&] { return received.size() == 1; }));
  EXPECT_EQ(received, std::vector<std::string>{"/tmp/Attic.tsy"});

  // The copy, played here, hears the first connection out and closes it
  // unanswered, as it does a sender that took too long to speak.
  first.server.reset();
  UniqueFd copy = bound(socket(), true);
  {
    fs::path marker = socket();
    marker += ".pid";
    std::ofstream(marker) << ::getpid() << '\n';
  }
  auto later = std::async(std::launch::async, [this] {
    Journal journal;
    return settle(journal, "/tmp/Loft.tsy", 0ms).kind;
  });
  {
    UniqueFd cut = acceptedFrom(copy.get());
    ASSERT_GE(cut.get(), 0);
    EXPECT_EQ(messageFrom(cut.get()), "/tmp/Loft.tsy");
  }
  UniqueFd served = acceptedFrom(copy.get());
  ASSERT_GE(served.get(), 0);
  EXPECT_EQ(messageFrom(served.get()), "/tmp/Loft.tsy");
  ASSERT_EQ(::send(served.get(), "ok\n", 3, MSG_NOSIGNAL), 3);
  EXPECT_EQ(lineFrom(served.get()), "yes\n");
  EXPECT_EQ(later.get(), StartRole::Kind::HandedOver);
}

TEST_F(SettleStartTest, TheSocketOfACopyThatDiedIsReplacedAndACopyThatNeverAnswersEndsTheLaterStart) {
  // A copy that died: its marker unheld, its socket left.
  {
    Journal died;
    ASSERT_EQ(died.claimSession(dir.path()), platform::services::SessionClaim::Claimed);
    UniqueFd dead = bound(socket(), false);
  }
  Journal running;
  StartRole first = settle(running, "");
  ASSERT_EQ(first.kind, StartRole::Kind::Run);
  ASSERT_TRUE(first.server);
  first.server->start();
  {
    Journal later;
    EXPECT_EQ(settle(later, "").kind, StartRole::Kind::HandedOver);
  }

  // The running copy stops answering (its socket taken by one that never
  // reads): a later start gives up, and does not run.
  first.server.reset();
  UniqueFd hung = bound(socket(), true);
  Journal later;
  const StartRole second = settle(later, "/tmp/Loft.tsy", 300ms);
  EXPECT_EQ(second.kind, StartRole::Kind::NoAnswer);
  EXPECT_FALSE(later.holdsSession());
  EXPECT_TRUE(running.holdsSession());
}

}  // namespace
