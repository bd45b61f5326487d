#pragma once
// The whole interface as the application builds it, headless: a GL context
// for the renderer's view controller, the bundle of the repository, settings,
// documents, caches and logs in temp folders, a virtual main loop, and the
// outside services and crash journal of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "Engine/view/VistraViewController.h"
#include "Library/ProjectViewController.h"
#include "Platform/foundation/DispatchQueue.h"
#include "Platform/foundation/Bundle.h"
#include "Platform/services/Journal.h"
#include "Platform/services/MailComposer.h"
#include "Platform/settings/UserDefaultManager.h"
#include "Platform/ui/Painter.h"
#include "Platform/ui/TouchDriver.h"
#include "Platform/ui/Window.h"
#include "Shell/AppDelegate.h"
#include "Shell/OutsideServices.h"
#include "Shell/ViewController.h"
#include "support/GlHeadless.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"
#include "support/VirtualMainLoop.h"
#include "support/SourceDir.h"

namespace shelltest {

// Sets environment variables while it lives.
class ScopedEnvironment {
 public:
  void set(const std::string& name, const std::string& value) {
    if (!m_saved.count(name)) {
      const char* old = std::getenv(name.c_str());
      m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : m_saved) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> m_saved;
};

// Services that remember what they were given.
class RecordingServices : public shell::OutsideServices {
 public:
  bool socialOpenURL(const std::string& url, const std::string&, const std::string&) override {
    socialURLs.push_back(url);
    return socialClaims;
  }
  bool deepLinkOpenURL(const std::string& url, const shell::LaunchOptions&) override {
    deepLinkURLs.push_back(url);
    return true;
  }
  void reportConversion(const std::string& id, const std::string& label, const std::string& value,
                        bool repeatable) override {
    conversions.push_back(id + " " + label + " " + value + (repeatable ? " repeatable" : ""));
  }
  std::vector<std::string> socialURLs, deepLinkURLs, conversions;
  bool socialClaims = false;
};

// Folders of a user's home.
class HomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment.set("XDG_DATA_HOME", (home.path() / "data").string());
    environment.set("XDG_CACHE_HOME", (home.path() / "cache").string());
    environment.set("XDG_STATE_HOME", (home.path() / "state").string());
    platform::services::MailComposer::setOutboxFolder(home.path() / "outbox");
    platform::services::MailComposer::setMailAccountAvailable(true);
    ui::Application::shared().reset();
  }
  void TearDown() override {
    loop.runUntilIdle();
    ui::Application::shared().reset();
    platform::services::MailComposer::setOutboxFolder(std::nullopt);
    platform::services::MailComposer::setMailAccountAvailable(std::nullopt);
  }
  std::filesystem::path documents() const { return home.path() / "data" / "tessary" / "Documents"; }
  // A demo plan of the bundle put into the library folder.
  void copyDemoPlan(const std::string& name) {
    std::filesystem::create_directories(documents());
    std::filesystem::copy(testsupport::sourceResources() / "Data" / "PlanDemo" / name,
                          documents() / name, std::filesystem::copy_options::recursive);
  }
  std::filesystem::path outbox() const { return home.path() / "outbox"; }

  testsupport::VirtualMainLoop loop;
  testsupport::TempSettings settings;
  testsupport::TempDir home{"tessary-shell"};
  ScopedEnvironment environment;
};

// The middle of a view, in screen points: where a finger taps it.
inline ui::Point centreOf(const ui::View& view) { return view.convertPointToView(view.bounds().center(), nullptr); }

// Moves finger 1 from `from` to `to` in even steps, one touch frame apart.
inline void moveInSteps(ui::TouchDriver& touches, ui::Point from, ui::Point to, int steps) {
  for (int i = 1; i <= steps; ++i) {
    touches.advance(ui::TouchDriver::step);
    touches.move(1, {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
  }
}

// The application's interface over a headless renderer.
class ShellTest : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    std::string error;
    gl = testsupport::headlessGlContext(&error);
    ASSERT_NE(gl, nullptr) << error;
    previousBundleRoot = platform::Bundle::main().root();
    platform::Bundle::main().setRoot(testsupport::sourceResources());
    vistra::pipeline::PipelineSizes sizes;
    sizes.m_preview_width = 64;
    sizes.m_preview_height = 48;
    sizes.m_shadow_size = 64;
    renderer = std::make_unique<VistraViewController>(*gl, sizes);
    renderer->viewDidLoad();
  }

  // The application delegate and the root screen, launched and shown.
  void launch() {
    delegate = std::make_shared<AppDelegate>(nullptr, &services, &rating, &journal);
    delegate->initialize();
    root = std::make_shared<ViewController>(*renderer, delegate, platform::Bundle::main());
    delegate->application_didFinishLaunchingWithOptions({}, home.path() / "state" / "journal");
    window = std::make_shared<ui::Window>();
    delegate->setWindow(window);
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    loop.runUntilIdle();
  }

  // A later launch, the plans kept on this computer, with a demo plan of the
  // bundle in the library and open, the projects panel closed on it.
  void launchOnDemoPlan(const std::string& plan) {
    UserDefaultManager& store = UserDefaultManager::sharedInstance();
    store.setBool(true, settings::kFirstTimeLaunch);
    store.setObject(platform::PlistValue("NO"), settings::kUseICloudStorage);
    copyDemoPlan(plan);
    launch();
    delegate->applicationDidBecomeActive();
    settle();
    root->project_view_controller->show_hide_menu();
    settle();
  }

  // Runs file access, main-queue work, animations and frames until nothing
  // is left to do.
  void settle() {
    for (int round = 0; round < 100; ++round) {
      std::vector<std::shared_ptr<PlanDocument>> pending;
      if (root && root->project_view_controller) pending = root->project_view_controller->documentsInFlight();
      for (auto& document : pending) document->waitForFileAccess();
      platform::GlobalQueue::shared().waitUntilIdle();
      std::size_t ran = loop.runUntilIdle() + loop.advance(1.0);
      // A frame that served a request (a photograph) may have queued its
      // completion: another round runs it.
      const bool requested = renderer && renderer->hasPendingRequest();
      if (renderer && !renderer->isPaused() && renderer->step())
        ran += requested || renderer->hasPendingRequest() ? 1 : 0;
      if (pending.empty() && ran == 0) return;
    }
    ADD_FAILURE() << "the application never settled";
  }

  void TearDown() override {
    if (window) window->setHidden(true);
    window.reset();
    root.reset();
    delegate.reset();
    renderer.reset();
    platform::Bundle::main().setRoot(previousBundleRoot);
    HomeTest::TearDown();
  }

  // What the window shows, as a person would see it (kept as a PNG when
  // TESSARY_SHELL_PNG names a folder).
  platform::Image paint(const std::string& name) {
    ui::Painter painter;
    const ui::Rect screen = ui::Application::shared().screenBounds();
    painter.setSize(static_cast<int>(screen.width()), static_cast<int>(screen.height()), 1);
    painter.paint();
    platform::Image image = painter.image();
    if (const char* folder = std::getenv("TESSARY_SHELL_PNG")) {
      std::ofstream out(std::filesystem::path(folder) / (name + ".png"), std::ios::binary);
      out << platform::encodePng(image);
    }
    return image;
  }

  platform::gl::Context* gl = nullptr;
  std::filesystem::path previousBundleRoot;
  std::unique_ptr<VistraViewController> renderer;
  RecordingServices services;
  shell::RatingPrompt rating;
  platform::services::Journal journal;
  std::shared_ptr<AppDelegate> delegate;
  std::shared_ptr<ViewController> root;
  std::shared_ptr<ui::Window> window;

  // The open plan saved untouched, previews and all. A plan as shipped
  // lacks what the editor fills in when it first builds the plan (the
  // default paints of walls, rooms and pieces), which its first save adds;
  // a test that compares saved plans starts from one the editor wrote.
  void saveOpenPlan() {
    root->project_view_controller->save_plan();
    root->project_view_controller->finishSaving();
    settle();
  }
};

}  // namespace shelltest
