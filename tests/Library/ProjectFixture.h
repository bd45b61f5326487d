#pragma once
// A projects screen over temp folders, temp settings, a scriptable cloud
// and a virtual main loop, with a model world behind its plan inventory, a
// renderer that draws frames on demand, and a screen that records the view
// hooks the way the device screens answer them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CloudFixture.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Library/CloudSettings.h"
#include "Library/PlanInventory.h"
#include "Library/ProjectViewController.h"
#include "LibraryTestSupport.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Vault.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/settings/UserDefaultManager.h"
#include "support/FakeNetwork.h"
#include "support/ModelTestWorld.h"

namespace librarytest {

class FakeRenderer : public ProjectRenderer {
 public:
  void setPaused(bool p) override { paused = p; }
  bool isPaused() const override { return paused; }
  void setPauseNextFrame() override { pauseAfterFrame = true; }
  void setPreview3DCamera(std::shared_ptr<PreviewCamera>) override { ++cameras; }
  void setPreview2DCamera(std::shared_ptr<PreviewCamera>) override { ++cameras; }
  void triggerPreviewRender() override { previewRequested = true; }
  double lastPreviewSeconds() const override { return previewSeconds; }
  void triggerCenterCamera() override { ++centred; }
  void updatePreview() override {}
  ImagePtr preview2D() const override { return image; }
  ImagePtr preview3D() const override { return image; }
  void setOnEndedPreviewRender(PreviewEnded handler, bool withThumbnails) override {
    ended = std::move(handler);
    thumbnails = withThumbnails;
  }
  void setLoadingDelegate(std::weak_ptr<ProjectLoadingDelegate> d) override { delegate = std::move(d); }
  void exportPDF(bool debug) override {
    exports.push_back(debug);
    exportedOffMain = exportedOffMain || !platform::MainQueue::isMainThread();
  }

  // One frame: the previews when asked for, then the end-of-pass report.
  void frame() {
    if (paused) return;
    if (previewRequested && ended) {
      previewRequested = false;
      ended(thumbnails);
    }
    if (auto d = delegate.lock()) d->onEndLoad_vistraLoaded(false, true);
    if (pauseAfterFrame) paused = true;
    pauseAfterFrame = false;
  }

  bool paused = false;
  bool pauseAfterFrame = false;
  bool previewRequested = false;
  double previewSeconds = 0.0;
  bool thumbnails = false;
  int cameras = 0;
  int centred = 0;
  std::vector<bool> exports;
  bool exportedOffMain = false;
  ImagePtr image = twoTone(64, 48);
  PreviewEnded ended;
  std::weak_ptr<ProjectLoadingDelegate> delegate;
};

// The user's input on the virtual clock: touched now, or a finger held.
class FakeInput : public ProjectInput {
 public:
  double secondsSinceInput() const override {
    if (held) return 0;
    return platform::durationToSeconds(platform::RunLoop::main().clock().now() - last);
  }
  void touch() { last = platform::RunLoop::main().clock().now(); }
  bool held = false;
  platform::Clock::duration last{};
};

class FakePresenter : public ProjectPresenter {
 public:
  void reset_interaction() override { ++resets; }
  std::shared_ptr<PreviewCamera> captureSnapshot(bool) override { return std::make_shared<PreviewCamera>(); }
  void setControlMode(int mode) override { controlMode = mode; }
  int resets = 0;
  int controlMode = -1;
};

class FakeNeighbours : public ProjectNeighbours {
 public:
  void resetUI() override { ++uiResets; }
  void openHelpMenu() override { ++helpOpened; }
  void setDefaultWallHeight(double metres) override { wallHeight = metres; }
  void setTouchPadHidden(bool hidden) override { touchPadHidden = hidden; }
  void userCompletedAction(const std::string& action) override { completedActions.push_back(action); }
  // What the user was doing ends (a typed name, a drag), as the editor ends it.
  void cancelGestures() override {
    ++cancels;
    if (onCancelGestures) onCancelGestures();
  }
  std::function<void()> onCancelGestures;
  int cancels = 0;
  int uiResets = 0;
  int helpOpened = 0;
  double wallHeight = 0;
  bool touchPadHidden = false;
  std::vector<std::string> completedActions;
};

// Answers the hooks as the device screens do: selection follows the view.
class RecordingScreen : public ProjectViewController {
 public:
  void insertViewControllerElement(const std::vector<ui::IndexPath>& paths) override {
    for (const auto& p : paths) inserted.push_back(p.item);
  }
  void deleteViewControllerItem(const std::vector<ui::IndexPath>& paths) override {
    for (const auto& p : paths) deleted.push_back(p.item);
  }
  void selectViewControllerElement(std::int64_t index, bool) override { setSelectedPlan(index); }
  void updateViewControllerAfterAddition(std::int64_t index, bool) override { setSelectedPlan(index); }
  void updateViewControllerAfterDeletion(std::int64_t index, bool) override {
    setSelectedPlan(index);
  }
  void resetDetailView() override { ++detailResets; }
  void enableDetailView() override { detailEnabled = true; }
  void disableDetailView() override { detailEnabled = false; }
  void updateViewControllerInfo(std::int64_t index, bool) override { refreshed.push_back(index); }

  std::vector<int> inserted, deleted, refreshed;
  int detailResets = 0;
  bool detailEnabled = false;
};

template <class Screen>
class ProjectTestOf : public CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    cloud->signOut();
    defaults().setObject(platform::PlistValue("NO"), settings::kUseICloudStorage);
    wire();
  }
  // Hands the screen what the root screen gives it, and shows it.
  void wire() {
    screen->setCloudSettings(cloudSettings.get());
    screen->setLocalRoot(documents.path());
    screen->setDemoPlanFolder(demo.path());
    screen->setCachesRoot(caches.path());
    screen->setPlanInventory(&inventory);
    screen->setPresenter(presenter);
    screen->setNeighbours(neighbours);
    screen->setVistraViewController(renderer);
    screen->setShowHideButton(showHide);
    screen->setReachabilitySource(network);
    screen->view();
    screen->viewDidAppear(false);
  }
  void TearDown() override {
    settle();
    screen.reset();
    cloudSettings.reset();
    CloudTest::TearDown();
  }

  static UserDefaultManager& defaults() { return UserDefaultManager::sharedInstance(); }

  // Runs file access, main-queue work and animations until nothing is left.
  void settle() {
    for (int round = 0; round < 50; ++round) {
      auto pending = screen ? screen->documentsInFlight() : std::vector<ProjectViewController::DocumentPtr>{};
      for (auto& doc : pending) doc->waitForFileAccess();
      platform::GlobalQueue::shared().waitUntilIdle();
      const std::size_t ran = loop.runUntilIdle() + loop.advance(1.0);
      if (pending.empty() && ran == 0) return;
    }
    ADD_FAILURE() << "the screen never settled";
  }

  // Starts the library the way the application does, to the end.
  void launch() {
    screen->preStartLoading();
    settle();
  }

  // The synced folder chosen, signed in, and holding these plans (name,
  // walls), listed by the cloud as current; its Documents folder.
  std::filesystem::path useSyncedFolderWith(const std::vector<std::pair<std::string, int>>& plans) {
    defaults().setBool(true, settings::kFirstTimeLaunch);
    defaults().setObject(platform::PlistValue("YES"), settings::kUseICloudStorage);
    defaults().setBool(true, settings::kSettingsCloudEnable);
    cloud->signIn("alice");
    const std::filesystem::path folder = container / "Documents";
    std::filesystem::create_directories(folder);
    for (const auto& [name, walls] : plans) {
      makePlan(folder, name, walls);
      cloud->addItem(name + ".tsy", platform::cloud::DownloadingStatus::Current);
    }
    return folder;
  }

  // A package with a plan named like it and `walls` walls in a row.
  std::filesystem::path makePlan(const std::filesystem::path& folder, const std::string& name, int walls = 0) {
    auto doc = std::make_shared<PlanDocument>(folder / (name + ".tsy"));
    protocol::Plan* plan = doc->getPlan();
    for (int i = 0; i < walls; ++i) {
      protocol::HWall* wall = plan->add_hwalls();
      wall->set_id(i + 1);
      auto end = [&](protocol::HPoint* point, int id, float x) {
        point->set_id("POINT_" + std::to_string(id));
        point->mutable_point()->set_x(x);
        point->mutable_point()->set_y(static_cast<float>(i % 2));
      };
      end(wall->mutable_front_hpoint(), 2 * i + 1, static_cast<float>(i));
      end(wall->mutable_back_hpoint(), 2 * i + 2, static_cast<float>(i) + 0.5f);
      wall->set_is_visible(true);
      wall->set_width(0.2f);
    }
    EXPECT_TRUE(save(*doc, platform::SaveOperation::ForCreating));
    return doc->fileURL();
  }

  std::vector<std::string> listedNames() const {
    std::vector<std::string> names;
    for (const auto& doc : screen->planDocuments()) names.push_back(doc->name());
    return names;
  }
  std::int64_t indexOf(const std::string& name) const {
    return screen->indexOfPlanDocumentInRecords(documents / (name + ".tsy"));
  }

  // Selects the plan and closes the panel over it, which loads it.
  void loadPlanNamed(const std::string& name) {
    screen->setSelectedPlan(indexOf(name));
    screen->open_plan();
    settle();
    if (screen->shouldShowMenu() == false) {  // the panel was hidden: it opened
      screen->show_hide_menu();
      settle();
    }
  }

  testsupport::TempDir documents{"tessary-documents"};
  testsupport::TempDir demo{"tessary-demo"};
  testsupport::TempDir caches{"tessary-caches"};
  testsupport::ModelTestWorld world;
  Object3DCollector catalogue;
  Vault vault;
  Vault exportVault;
  PlanInventory inventory{&vault, &exportVault, &catalogue};
  std::shared_ptr<CloudSettings> cloudSettings = CloudSettings::create(manager);
  std::shared_ptr<FakeRenderer> renderer = std::make_shared<FakeRenderer>();
  std::shared_ptr<FakePresenter> presenter = std::make_shared<FakePresenter>();
  std::shared_ptr<FakeNeighbours> neighbours = std::make_shared<FakeNeighbours>();
  std::shared_ptr<ui::Button> showHide = std::make_shared<ui::Button>(ui::Rect{0, 0, 40, 40});
  std::shared_ptr<testsupport::FakeNetwork> network = std::make_shared<testsupport::FakeNetwork>();
  std::shared_ptr<Screen> screen = std::make_shared<Screen>();
};

using ProjectTest = ProjectTestOf<RecordingScreen>;

}  // namespace librarytest
