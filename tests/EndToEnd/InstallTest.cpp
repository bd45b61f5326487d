// `make install` in a temporary prefix: the desktop knows the file type of
// a .tsy plan and names the installed entry for it, and the entry, given a
// plan as the file manager's "Open with" does, starts the installed program,
// which draws with the installed resources and adds the plan to the library.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "EndToEnd/SessionTest.h"
#include "Platform/image/Image.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The help page's picture, replaced in the installed resources by this.
constexpr std::uint8_t kMarker[] = {255, 0, 255};

using InstallEndToEnd = e2e::SessionTest;

TEST_F(InstallEndToEnd, TheInstalledEntryOpensAPlanWithTheInstalledProgram) {
  // Orphans of the launcher become ours, so the program can be waited for.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  testsupport::TempDir root("tessary-install");
  const fs::path prefix = root.path() / "prefix";
  const fs::path share = prefix / "share";
  const auto installed = e2e::run({"cmake", "--install", TESSARY_BUILD_DIR, "--prefix", prefix.string()}, 120s,
                                  {{"DESTDIR", ""}});
  ASSERT_TRUE(installed.has_value());
  for (const fs::path& file : {prefix / "bin" / "tessary", share / "tessary" / "Data" / "DataBase" / "tessary.db",
                              share / "applications" / "tessary.desktop", share / "mime" / "packages" / "tessary.xml",
                              share / "mime" / "mime.cache", share / "icons" / "hicolor" / "48x48" / "apps" / "tessary.png",
                              share / "icons" / "hicolor" / "scalable" / "apps" / "tessary.svg"})
    EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_FALSE(fs::exists(share / "tessary" / "desktop"));
  EXPECT_TRUE(e2e::run({"desktop-file-validate", (share / "applications" / "tessary.desktop").string()}).has_value());

  // A desktop whose data lies in the prefix: a shared plan is ours, and the
  // entry is the one to open it with.
  const std::map<std::string, std::string> desktop{
      {"XDG_DATA_HOME", share.string()},
      {"XDG_DATA_DIRS", share.string() + ":/usr/share"},
      {"XDG_CONFIG_HOME", (root.path() / "config").string()},
      {"HOME", root.path().string()},
      {"PATH", (prefix / "bin").string() + ":" + std::getenv("PATH")},
  };
  const fs::path shared = root.path() / "Loft.tsy";
  const fs::path kitchen = testsupport::sourceResources() / "Data" / "PlanDemo" / "Kitchen.tsy";
  ASSERT_TRUE(e2e::run({"python3", "-c",
                        "import os, sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    for n in sorted(os.listdir(sys.argv[2])): z.write(os.path.join(sys.argv[2], n), n)\n",
                        shared.string(), kitchen.string()})
                  .has_value());
  const auto type = e2e::run({"gio", "info", "-a", "standard::content-type", shared.string()}, 10s, desktop);
  ASSERT_TRUE(type.has_value());
  EXPECT_NE(type->find("application/x-tessary-plan"), std::string::npos) << *type;
  const auto handler = e2e::run({"gio", "mime", "application/x-tessary-plan"}, 10s, desktop);
  ASSERT_TRUE(handler.has_value());
  EXPECT_NE(handler->find("Default application for"), std::string::npos) << *handler;
  EXPECT_NE(handler->find("tessary.desktop"), std::string::npos) << *handler;

  // The installed program draws with the installed resources.
  const fs::path picture = share / "tessary" / "help_01.png";
  platform::Image marker;
  marker.width = 320;
  marker.height = 480;
  for (int i = 0; i < marker.width * marker.height; ++i)
    marker.pixels.insert(marker.pixels.end(), {kMarker[0], kMarker[1], kMarker[2], 255});
  testsupport::writeFile(picture, platform::encodePng(marker));

  // "Open with": the launcher runs the entry's command with the plan.
  e2e::Application app(display);
  app.setCommand({"gio", "launch", (share / "applications" / "tessary.desktop").string()},
                 {{"XDG_DATA_DIRS", desktop.at("XDG_DATA_DIRS")}, {"PATH", desktop.at("PATH")}});
  ASSERT_TRUE(app.start({shared.string()}));
  ASSERT_TRUE(app.waitForWindow()) << app.log();
  const pid_t program = e2e::windowPid(display.name(), app.window());
  ASSERT_GT(program, 0);
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(program) + "/exe"), prefix / "bin" / "tessary");
  waitForSettled(app, e2e::Region{200, 150, 300, 300, kMarker[0], kMarker[1], kMarker[2], 8, 20000}, "installed_help");
  ASSERT_TRUE(click(app, e2e::kHelpExitX, e2e::kHelpExitY));
  waitForSettled(app, e2e::kAlertBox, "installed_storage_choice");
  ASSERT_TRUE(click(app, 511, 417));
  // The handed-over plan joins the library once it is listed.
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(app.documents() / "Loft.tsy" / "plan.data") && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(fs::exists(app.documents() / "Loft.tsy" / "plan.data")) << app.log();

  ASSERT_TRUE(app.close());
  int status = -1;
  const auto stop = std::chrono::steady_clock::now() + 90s;
  while (waitpid(program, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < stop)
    std::this_thread::sleep_for(100ms);
  if (std::chrono::steady_clock::now() >= stop) {
    kill(program, SIGKILL);
    waitpid(program, &status, 0);
    FAIL() << "the installed program did not end\n" << app.log();
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << app.log();
  app.waitForExit(10s);
}

}  // namespace
