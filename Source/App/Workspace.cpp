#include "App/Workspace.h"

#include <cstdlib>
#include <system_error>

#include "Editor/Tessary.h"
#include "Engine/view/VistraViewController.h"
#include "Library/LibraryFiles.h"
#include "Library/SharedPlanArchive.h"
#include "Platform/foundation/Bundle.h"
#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/Paths.h"
#include "Platform/ui/Window.h"
#include "Shell/AppDelegate.h"
#include "Shell/ViewController.h"

namespace fs = std::filesystem;

namespace app {

Workspace::Workspace(VistraViewController& renderer, const Options& options)
    : m_renderer(renderer), m_options(options) {
  m_app_delegate = std::make_shared<AppDelegate>();
  m_app_delegate->initialize();
  m_root = std::make_shared<ViewController>(m_renderer, m_app_delegate, platform::Bundle::main());
  m_app_delegate->application_didFinishLaunchingWithOptions({});
  m_interface = std::make_shared<ui::Window>();
  m_app_delegate->setWindow(m_interface);
  m_interface->setRootViewController(m_root);
  m_interface->makeKeyAndVisible();
}

Workspace::~Workspace() {
  m_interface->setHidden(true);
  m_interface->setRootViewController(nullptr);
  m_root.reset();
  m_app_delegate.reset();
  if (m_hand_over_folder) {
    std::error_code ec;
    fs::remove_all(*m_hand_over_folder, ec);
  }
}

Tessary& Workspace::tessary() { return *m_root->tessary; }

std::optional<std::string> Workspace::handOverURL(const std::string& planFile, std::string* error) {
  std::error_code ec;
  const fs::path path = fs::absolute(planFile, ec);
  if (ec || !fs::exists(path, ec)) {
    if (error) *error = "no such plan: " + planFile;
    return std::nullopt;
  }
  if (!fs::is_directory(path, ec)) return library::urlString(path);
  // A package is shared as the zip of its files, under its own name.
  const fs::path caches = platform::paths::cachesDirectory();
  fs::create_directories(caches, ec);
  const auto folder = platform::files::makeTemporaryFolder("open", caches);
  if (!folder) {
    if (error) *error = "no temporary folder in " + caches.string();
    return std::nullopt;
  }
  m_hand_over_folder = *folder;
  const fs::path zip = *folder / path.filename();
  std::string why;
  if (!library::zipPackage(path, zip, why)) {
    if (error) *error = "cannot read the plan " + planFile + ": " + why;
    return std::nullopt;
  }
  return library::urlString(zip);
}

bool Workspace::openPlan(std::string* error) {
  if (!m_options.planFile.empty()) {
    const auto url = handOverURL(m_options.planFile, error);
    if (!url) return false;
    m_app_delegate->application_openURL(*url, {});
  }
  m_app_delegate->applicationDidBecomeActive();
  return true;
}

bool Workspace::savePlan(std::string* error) {
  if (m_root->saveOpenPlan()) return true;
  if (error) *error = "the open plan could not be written";
  return false;
}

void Workspace::terminate() { m_app_delegate->applicationWillTerminate(); }

void Workspace::screenDidResize() { m_root->viewDidResize(); }

}  // namespace app
