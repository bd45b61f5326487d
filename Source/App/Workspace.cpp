#include "App/Workspace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "Editor/Tessary.h"
#include "Engine/view/VistraViewController.h"
#include "Library/LibraryFiles.h"
#include "Library/ProjectViewController.h"
#include "Library/SharedPlanArchive.h"
#include "Platform/foundation/Bundle.h"
#include "Platform/foundation/DispatchQueue.h"
#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/Paths.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/ui/TouchDispatcher.h"
#include "Platform/ui/Window.h"
#include "Shell/AppDelegate.h"
#include "Shell/ViewController.h"

namespace fs = std::filesystem;

namespace app {

namespace {

// The window's input as the projects screen asks for it: the run loop
// hears of every event, the touch dispatcher of fingers and buttons down.
class WindowInput : public ProjectInput {
 public:
  double secondsSinceInput() const override {
    if (ui::Application::shared().touchDispatcher().touchCount() > 0) return 0;
    const auto since = platform::RunLoop::main().timeSinceUserInput();
    return since ? platform::durationToSeconds(*since) : std::numeric_limits<double>::infinity();
  }
};

// How long the end of the application waits for a save still running.
constexpr auto k_save_wait = std::chrono::seconds(60);

// The folders in the caches that hold the zips of packages handed over.
constexpr char k_hand_over_prefix[] = "open";

}  // namespace

Workspace::Workspace(VistraViewController& renderer, const Options& options)
    : m_renderer(renderer), m_options(options) {
  // A copy killed after a package was handed to it left its zip behind;
  // those of a copy running now stay.
  platform::files::removeUnusedTemporaryFolders(platform::paths::cachesDirectory(), k_hand_over_prefix);
  m_app_delegate = std::make_shared<AppDelegate>();
  m_app_delegate->initialize();
  m_root = std::make_shared<ViewController>(m_renderer, m_app_delegate, platform::Bundle::main());
  m_app_delegate->application_didFinishLaunchingWithOptions({});
  m_interface = std::make_shared<ui::Window>();
  m_app_delegate->setWindow(m_interface);
  m_interface->setRootViewController(m_root);
  m_interface->makeKeyAndVisible();
  if (m_root->project_view_controller) m_root->project_view_controller->setInput(std::make_shared<WindowInput>());
}

Workspace::~Workspace() {
  m_alive.reset();
  m_hand_over_queue.waitUntilIdle();
  m_interface->setHidden(true);
  m_interface->setRootViewController(nullptr);
  m_root.reset();
  m_app_delegate.reset();
  for (const fs::path& folder : m_hand_over_folders) {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
}

Tessary& Workspace::tessary() { return *m_root->tessary; }

std::optional<std::string> Workspace::handOverURL(const std::string& planFile, std::string* error) {
  std::error_code ec;
  const fs::path path = fs::absolute(planFile, ec);
  std::string why;
  if (ec || !library::receivablePlan(path, why)) {
    if (error) *error = "not a plan: " + (ec ? planFile : why);
    return std::nullopt;
  }
  if (!fs::is_directory(path, ec)) return library::urlString(path);
  // A package is shared as the zip of its files, under its own name.
  const fs::path caches = platform::paths::cachesDirectory();
  fs::create_directories(caches, ec);
  const auto folder = platform::files::makeTemporaryFolder(k_hand_over_prefix, caches);
  if (!folder) {
    if (error) *error = "no temporary folder in " + caches.string();
    return std::nullopt;
  }
  {
    std::lock_guard lock(m_hand_over_mutex);
    m_hand_over_folders.push_back(*folder);
  }
  const fs::path zip = *folder / path.filename();
  if (!library::zipPackage(path, zip, why)) {
    if (error) *error = "cannot read the plan " + planFile + ": " + why;
    return std::nullopt;
  }
  return library::urlString(zip);
}

bool Workspace::openPlan(std::string* /*error*/) {
  receivePlan(m_options.planFile);
  m_app_delegate->applicationDidBecomeActive();
  return true;
}

void Workspace::receivePlan(const std::string& planFile) {
  if (planFile.empty()) return;
  m_hand_over_queue.async([this, alive = std::weak_ptr<int>(m_alive), planFile] {
    std::string error;
    const auto url = handOverURL(planFile, &error);
    platform::MainQueue::post([this, alive, planFile, url, error] {
      if (alive.expired()) return;
      if (url)
        m_app_delegate->application_openURL(*url, {});
      else
        refusePlan(planFile, error);
    });
  });
}

void Workspace::finishReceiving() {
  const std::shared_ptr<ProjectViewController>& project = m_root->project_view_controller;
  if (project) project->importPendingPlansBeforeEnd();
  // What was handed over, then what is still being made ready, reaches
  // the import now.
  platform::MainQueue::runUntilIdle();
  m_hand_over_queue.waitUntilIdle();
  platform::MainQueue::runUntilIdle();
  if (project) project->importPendingPlansBeforeEnd();
}

void Workspace::refusePlan(const std::string& planFile, const std::string& why) {
  std::fprintf(stderr, "tessary: %s\n", why.c_str());
  if (m_root->project_view_controller) m_root->project_view_controller->refuseImport(planFile, why);
}

void Workspace::watchForClose(std::function<bool()> watch) {
  if (const auto& project = m_root->project_view_controller) project->backgroundJobs()->setCloseWatch(std::move(watch));
}

void Workspace::endBackgroundWork() {
  if (const auto& project = m_root->project_view_controller) project->endBackgroundJobs();
}

void Workspace::closeWindow(std::function<void(bool close)> answer) {
  const std::shared_ptr<ProjectViewController>& project = m_root->project_view_controller;
  if (!project) {
    answer(true);
    return;
  }
  project->closeRequested(std::move(answer));
}

bool Workspace::savePlan(std::string* error) {
  const std::shared_ptr<ProjectViewController>& project = m_root->project_view_controller;
  // No frame is drawn any more: an edit still to be written is written,
  // previews not drawn yet are left for the next opening of the plan.
  if (project) {
    project->endBackgroundJobs();
    project->saveBeforeExit();
  }
  bool saved = m_root->saveOpenPlan();
  if (project) {
    // Pictures made into thumbnails off the main thread post their result,
    // then the package is written: wait for that, and for every document's
    // file access.
    const auto end = std::chrono::steady_clock::now() + k_save_wait;
    while ((project->isSaving() || !project->documentsInFlight().empty()) &&
           std::chrono::steady_clock::now() < end) {
      for (const auto& document : project->documentsInFlight()) document->waitForFileAccess();
      if (platform::MainQueue::runUntilIdle() == 0)
        platform::RunLoop::main().waitForWork(std::chrono::milliseconds(20));
    }
    saved = project->saveStatus() != ProjectViewController::SaveStatus::Failed;
  }
  if (saved) return true;
  if (error) *error = "the open plan could not be written";
  return false;
}

void Workspace::terminate() { m_app_delegate->applicationWillTerminate(); }

void Workspace::screenDidResize() { m_root->viewDidResize(); }

}  // namespace app
