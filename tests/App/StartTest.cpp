// The application's start in this process, on SDL's offscreen driver (asked
// for by name, so it stands for a window system): no thread of the start's
// own runs while the window system comes up (its start may fork, and a
// child forked beside another thread can stop for good on a lock that
// thread held), a later start waiting meanwhile is answered once the window
// is open, and what killed copies left in the caches is cleared.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "App/ApplicationWindow.h"
#include "App/HandOver.h"
#include "Platform/foundation/Bundle.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/foundation/UniqueFd.h"
#include "Platform/services/Journal.h"
#include "support/GlHeadless.h"
#include "support/LeftFolder.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The process's threads by id, with their names.
std::map<std::string, std::string> threads() {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::string name = testsupport::readFile(task.path() / "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    out[task.path().filename().string()] = name;
  }
  return out;
}

// The threads when the window system's start began, once it has.
std::optional<std::map<std::string, std::string>> g_threads_at_video;

}  // namespace

// Stands in for SDL's own for the application's code linked here: notes the
// threads, then starts what was asked.
extern "C" int SDL_InitSubSystem(Uint32 flags) {
  if ((flags & SDL_INIT_VIDEO) && !g_threads_at_video) g_threads_at_video = threads();
  using Real = int (*)(Uint32);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_InitSubSystem"));
  return real(flags);
}

namespace {

class StartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps Mesa's driver loaded past SDL's end, for the leak checker.
    std::string error;
    ASSERT_NE(testsupport::headlessGlContext(&error), nullptr) << error;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                             "SDL_VIDEODRIVER"}) {
      const char* value = std::getenv(name);
      m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    m_bundle_root = platform::Bundle::main().root();
    platform::Bundle::main().setRoot(testsupport::sourceResources());
    g_threads_at_video.reset();
  }
  void TearDown() override {
    platform::RunLoop::main().discardAll();
    platform::Bundle::main().setRoot(m_bundle_root);
    for (const auto& [name, value] : m_saved) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

  fs::path state() const { return home / "state" / "tessary"; }
  fs::path caches() const { return home / "cache" / "tessary"; }

  testsupport::TempDir home{"tessary-start"};
  testsupport::TempSettings settings;

 private:
  std::map<std::string, std::optional<std::string>> m_saved;
  fs::path m_bundle_root;
};

// Says `message` at the socket as a later start does, without waiting.
platform::UniqueFd sendWithoutWaiting(const fs::path& socket, const std::string& message) {
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const std::string data = std::to_string(message.size()) + "\n" + message;
  EXPECT_EQ(::send(fd.get(), data.data(), data.size(), MSG_NOSIGNAL), static_cast<ssize_t>(data.size()));
  return fd;
}

std::string answerTo(int fd) {
  pollfd ready{fd, POLLIN, 0};
  if (::poll(&ready, 1, 30000) <= 0) return "no answer";
  char line[16] = {};
  const ssize_t n = ::recv(fd, line, sizeof line - 1, 0);
  return n > 0 ? std::string(line, static_cast<std::size_t>(n)) : "closed";
}

TEST_F(StartTest, NoThreadOfTheStartRunsWhileTheWindowSystemComesUpAndALaterStartWaitingMeanwhileIsAnswered) {
  const auto before = threads();
  platform::services::Journal journal;
  app::StartRole role = app::settleStart(journal, state(), "", 10s);
  ASSERT_EQ(role.kind, app::StartRole::Kind::Run);
  ASSERT_TRUE(role.server);
  // A later start without a plan, while this one is still starting.
  const platform::UniqueFd later = sendWithoutWaiting(state() / std::string(app::k_hand_over_socket), "");

  {
    app::ApplicationWindow window(app::Options{});
    window.setHandOver(std::move(role.server));
    std::string message;
    ASSERT_EQ(window.start(message), app::ApplicationWindow::k_exit_ok) << message;
    ASSERT_TRUE(g_threads_at_video.has_value());
    for (const auto& [id, name] : *g_threads_at_video)
      EXPECT_TRUE(before.count(id)) << "the thread \"" << name << "\" ran while the window system started";
    EXPECT_EQ(answerTo(later.get()), "ok\n");
  }
  journal.endSession();
}

TEST_F(StartTest, PackagesHandedToACopyKilledSinceAreClearedAndThoseOfACopyRunningNowKept) {
  fs::create_directories(caches() / "open-Ab12Cd");
  testsupport::writeFile(caches() / "open-Ab12Cd" / "Loft.tsy", std::string(1 << 16, 'z'));
  testsupport::makeOldFolder(caches() / "open-Ab12Cd");
  testsupport::HeldFolder running(caches() / "open-Ef34Gh");
  ASSERT_TRUE(running.held());

  app::ApplicationWindow window(app::Options{});
  std::string message;
  ASSERT_EQ(window.start(message), app::ApplicationWindow::k_exit_ok) << message;
  EXPECT_FALSE(fs::exists(caches() / "open-Ab12Cd"));
  EXPECT_TRUE(fs::exists(caches() / "open-Ef34Gh" / "left"));
}

}  // namespace
