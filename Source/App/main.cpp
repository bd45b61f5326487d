#include <cstdio>
#include <string>
#include <vector>

#include "App/ApplicationWindow.h"
#include "App/Options.h"
#include "App/Version.h"
#include "Model/History/PlanHistory.h"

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
  // The plan history's lines name the version that wrote them.
  PlanHistory::instance().set_short_version(app::kVersion);
  app::ApplicationWindow window(options);
  std::string message;
  if (const int status = window.start(message); status != app::ApplicationWindow::k_exit_ok) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return status;
  }
  return window.run();
}
