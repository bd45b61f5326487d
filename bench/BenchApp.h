#pragma once
// What the benchmarks of the running application share: plan packages
// written by the plan document (a grid of rooms, or an empty plan), a home
// whose library holds one of them as the last plan opened, and the process's
// CPU time and resident memory read from /proc.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "BenchMagnets.h"
#include "BenchPlans.h"
#include "Editor/Plan.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Library/LibraryFiles.h"
#include "Library/PlanDocument.h"
#include "Library/PlanInventory.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Vault.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/foundation/UserDefaults.h"
#include "Platform/settings/UserDefaultManager.h"

namespace benchapp {

namespace fs = std::filesystem;

// llvmpipe's thread count decides its speed: every core unless
// LP_NUM_THREADS says otherwise; the application started inherits it.
inline const bool k_threads_fixed = [] {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return setenv("LP_NUM_THREADS", std::to_string(cores).c_str(), 0) == 0;
}();

// Writes the package as the application saves a plan (no screenshots yet).
inline bool writePackage(const fs::path& package, Vault& vault) {
  std::error_code ec;
  fs::remove_all(package, ec);
  fs::create_directories(package.parent_path(), ec);
  auto document = std::make_shared<PlanDocument>(package);
  Object3DCollector catalogue;
  PlanInventory inventory(&vault, &vault, &catalogue);
  if (!inventory.savePlan(document->getPlan(), document->metadata().get())) return false;
  bool saved = false;
  document->saveToURL(package, platform::SaveOperation::ForCreating, [&](bool ok) { saved = ok; });
  document->waitForFileAccess();
  platform::RunLoop::main().runUntilIdle();
  return saved;
}

// A package of an n x n grid of rooms (n = 70: 9,940 walls), made once and
// kept beside the benchmark (drawing it takes seconds).
inline fs::path gridPackage(const fs::path& folder, int n) {
  const fs::path package = folder / ("Grid " + std::to_string(n) + ".tsy");
  std::error_code ec;
  if (fs::exists(package / "plan.data", ec)) return package;
  BenchMagnets magnets;
  Plan world;
  benchplans::draw_grid(world.vault().land_surveyor(), n);
  if (!writePackage(package, world.vault())) return {};
  return package;
}

inline fs::path emptyPackage(const fs::path& folder) {
  const fs::path package = folder / "Empty.tsy";
  std::error_code ec;
  if (fs::exists(package / "plan.data", ec)) return package;
  Plan world;
  if (!writePackage(package, world.vault())) return {};
  return package;
}

// A later launch's home: the package in the library, remembered as the plan
// opened last, the plans kept on this computer.
inline bool prepareHome(const fs::path& documents, const fs::path& settingsFile, const fs::path& package) {
  std::error_code ec;
  fs::create_directories(documents, ec);
  const fs::path copy = documents / package.filename();
  fs::copy(package, copy, fs::copy_options::recursive, ec);
  if (ec) return false;
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  const fs::path previous = defaults.file();
  fs::create_directories(settingsFile.parent_path(), ec);
  defaults.setFile(settingsFile);
  UserDefaultManager& store = UserDefaultManager::sharedInstance();
  store.setObject(platform::PlistValue("NO"), settings::kUseICloudStorage);
  store.setBool(true, settings::kFirstTimeLaunch);
  store.setObject(platform::PlistValue(library::urlString(copy)), settings::kLastPlanOpenedURL);
  const bool written = defaults.synchronize();
  defaults.setFile(previous);
  return written;
}

// User and system time of a process, in seconds.
inline double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  // Fields after the command name, which is in parentheses.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Resident memory of a process, in MB.
inline double residentMB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

}  // namespace benchapp
