#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "App/ApplicationWindow.h"
#include "App/HandOver.h"
#include "App/Options.h"
#include "App/Version.h"
#include "Library/SharedPlanArchive.h"
#include "Model/History/PlanHistory.h"
#include "Platform/foundation/DispatchQueue.h"
#include "Platform/foundation/Paths.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/services/Journal.h"

namespace {

// How long a later start tries to reach the running copy, which may be
// starting or ending meanwhile.
constexpr std::chrono::seconds k_hand_over_wait{10};

}  // namespace

int main(int argc, char** argv) {
  PlanHistory::instance().set_short_version(app::kVersion);
  const std::string program = "tessary";
  const app::Options options = app::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.error.empty()) {
    std::fprintf(stderr, "%s: %s\n%s", program.c_str(), options.error.c_str(), app::usage(program).c_str());
    return app::ApplicationWindow::k_exit_failed;
  }
  if (options.help) {
    std::fputs(app::usage(program).c_str(), stdout);
    return app::ApplicationWindow::k_exit_ok;
  }
  if (options.version) {
    std::printf("tessary %s\n", app::kVersion);
    return app::ApplicationWindow::k_exit_ok;
  }
  // The plan as any copy finds it, wherever that copy was started.
  std::string plan;
  if (!options.planFile.empty()) {
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(options.planFile, ec).lexically_normal();
    if (ec || !std::filesystem::exists(path, ec)) {
      std::fprintf(stderr, "%s: no such plan: %s\n", program.c_str(), options.planFile.c_str());
      return app::ApplicationWindow::k_exit_failed;
    }
    plan = path.string();
  }
  // One copy runs per user: a later start hands its plan to it and ends.
  // A later start's plan is read through before it is taken, so the start
  // hears whether the import can take it.
  const auto receivable = [](const std::string& path) {
    std::string why;
    return library::importablePlan(path, why);
  };
  app::StartRole role = app::settleStart(platform::services::Journal::shared(), platform::paths::logsDirectory(),
                                         plan, k_hand_over_wait, receivable);
  switch (role.kind) {
    case app::StartRole::Kind::Run: break;
    case app::StartRole::Kind::HandedOver: return app::ApplicationWindow::k_exit_ok;
    case app::StartRole::Kind::Refused: {
      // The running copy read the same file: read here, it tells why.
      std::string why;
      if (library::importablePlan(plan, why)) why.clear();
      std::fprintf(stderr, "%s: the running copy refused the plan %s: it is not a plan%s%s\n", program.c_str(),
                   plan.c_str(), why.empty() ? "" : "; ", why.c_str());
      return app::ApplicationWindow::k_exit_failed;
    }
    case app::StartRole::Kind::NoAnswer:
      std::fprintf(stderr, "%s: another copy is running for this user but does not answer%s\n", program.c_str(),
                   plan.empty() ? "" : "; the plan was not handed over");
      return app::ApplicationWindow::k_exit_failed;
  }
  // Once the window is gone nothing pumps the main loop: work still on
  // other threads drops what it would post there instead of waiting, and
  // the global queue's threads end before the program does.
  struct EndOfWork {
    ~EndOfWork() {
      platform::RunLoop::main().close();
      platform::GlobalQueue::shared().stop();
    }
  } end_of_work;
  // The plan history's lines name the version that wrote them.
  PlanHistory::instance().set_short_version(app::kVersion);
  app::ApplicationWindow window(options);
  window.setHandOver(std::move(role.server));
  std::string message;
  if (const int status = window.start(message); status != app::ApplicationWindow::k_exit_ok) {
    std::fprintf(stderr, "%s\n", message.c_str());
    // A start that failed is no crash: the next one finds no report.
    platform::services::Journal::shared().endSession();
    return status;
  }
  return window.run();
}
