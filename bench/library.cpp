// The projects screen as users feel it: listing a library of 200 plans with
// their metadata and thumbnails, opening a plan of 1,000 walls until the
// frame after its load has settled, and saving a plan of 10,000 walls.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "BenchMagnets.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Library/CloudManager.h"
#include "Library/CloudSettings.h"
#include "Library/PlanInventory.h"
#include "Library/ProjectViewController.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Vault.h"
#include "Platform/cloud/ScriptableUbiquityStore.h"
#include "Platform/foundation/DispatchQueue.h"
#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/foundation/UserDefaults.h"
#include "Platform/settings/UserDefaultManager.h"

namespace {

namespace fs = std::filesystem;

// A temp folder with settings of its own, removed at the end.
struct Scratch {
  // Points the standard user defaults at a settings file inside the temp folder, keeping the
  // previous file so the destructor can restore it. iCloud storage is then set off and first
  // launch on, and Documents is created. makeTemporaryFolder's result is dereferenced without a
  // check.
  Scratch() {
    root = *platform::files::makeTemporaryFolder("tessary-bench");
    previousSettings = platform::UserDefaults::standard().file();
    platform::UserDefaults::standard().setFile(root / "settings.plist");
    auto& defaults = UserDefaultManager::sharedInstance();
    defaults.setObject(platform::PlistValue("NO"), settings::kUseICloudStorage);
    defaults.setBool(true, settings::kFirstTimeLaunch);
    fs::create_directories(root / "Documents");
  }
  ~Scratch() {
    platform::UserDefaults::standard().setFile(previousSettings);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root, ec);
  }
  fs::path root;
  fs::path previousSettings;
};

// Builds an RGBA image, 4 bytes a pixel, with the size worked out in size_t. For 684 x 500 that is
// 1,368,000 bytes.
std::shared_ptr<const platform::Image> picture(int width, int height) {
  platform::Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  // A drawn plan: a light floor, walls as dark bands, smooth shading.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      // Wall bands are 8 pixels wide, every 120 in x and every 100 in y. Elsewhere the shade runs
      // 200 to 239, so the blue at shade - 30 stays within 170 to 209. For example x = 130, y = 50
      // gives shade 200 + 180 % 40 = 220, and the pixel is (220, 210, 190).
      const bool wall = (x % 120) < 8 || (y % 100) < 8;
      const auto shade = static_cast<std::uint8_t>(200 + (x + y) % 40);
      p[0] = wall ? 60 : shade;
      p[1] = wall ? 60 : static_cast<std::uint8_t>(shade - 10);
      p[2] = wall ? 66 : static_cast<std::uint8_t>(shade - 30);
      p[3] = 255;
    }
  return std::make_shared<const platform::Image>(std::move(image));
}

// Waits on every document in flight, then drains the main run loop. It returns only when one pass
// found no document in flight and ran nothing. The list is taken before running, so documents
// started by run-loop work are caught on the next pass.
void pump(ProjectViewController& screen) {
  for (;;) {
    auto pending = screen.documentsInFlight();
    for (auto& doc : pending) doc->waitForFileAccess();
    const std::size_t ran = platform::RunLoop::main().runUntilIdle();
    if (pending.empty() && ran == 0) return;
  }
}

// A null plan or preview leaves that part of the document unset; a given plan is copied into a new
// message. After the save is queued, waiting for file access and then draining the run loop lets
// the save finish before the next plan is written.
void writePlan(const fs::path& package, const protocol::Plan* plan, const ImagePtr& shot2D, const ImagePtr& shot3D) {
  auto doc = std::make_shared<PlanDocument>(package);
  if (plan) doc->setPlan(std::make_unique<protocol::Plan>(*plan));
  if (shot2D) doc->setPreview2D(shot2D);
  if (shot3D) doc->setPreview3D(shot3D);
  doc->saveToURL(package, platform::SaveOperation::ForCreating, [](bool) {});
  doc->waitForFileAccess();
  platform::RunLoop::main().runUntilIdle();
}

// Members are built in declaration order, and each one's initialiser uses the one before it:
// store, then manager, then settings. The constructor body signs the store out and hands the
// screen the settings only after all four exist. The screen gets a raw pointer to the settings; it
// is destroyed first, being declared last.
struct Screen {
  Screen() {
    cloud->signOut();
    screen->setCloudSettings(settings.get());
  }
  std::shared_ptr<platform::cloud::ScriptableUbiquityStore> cloud =
      std::make_shared<platform::cloud::ScriptableUbiquityStore>();
  std::shared_ptr<CloudManager> manager = CloudManager::create(cloud);
  std::shared_ptr<CloudSettings> settings = CloudSettings::create(manager);
  std::shared_ptr<ProjectViewController> screen = std::make_shared<ProjectViewController>();
};

// The 200 packages are written once, all sharing one picture for both previews. Each iteration
// builds a fresh Screen, so no listing reuses an earlier one's state. The timing covers setting
// the root, preStartLoading, pumping until settled and reading every 2D thumbnail.
void BM_ListLibraryOf200Plans(benchmark::State& state) {
  Scratch scratch;
  const auto shot = picture(684, 500);
  for (int i = 0; i < 200; ++i)
    writePlan(scratch.root / "Documents" / ("Plan " + std::to_string(i) + ".tsy"), nullptr, shot, shot);
  for (auto _ : state) {
    Screen s;
    s.screen->setLocalRoot(scratch.root / "Documents");
    s.screen->preStartLoading();
    pump(*s.screen);
    // What the grid shows of each plan.
    for (const auto& doc : s.screen->planDocuments()) benchmark::DoNotOptimize(doc->metadata()->thumbnail2D());
    // The count check sits inside the timed loop, so it is timed too.
    if (s.screen->planDocuments().size() != 200) state.SkipWithError("not every plan was listed");
  }
}
BENCHMARK(BM_ListLibraryOf200Plans)->Unit(benchmark::kMillisecond);

// Keeps only the loading delegate the screen hands it, so the benchmark can report the end of the
// load itself. Every other call does nothing, and both previews are null.
class FrameReporter : public ProjectRenderer {
 public:
  void setPaused(bool) override {}
  bool isPaused() const override { return false; }
  void setPreview3DCamera(std::shared_ptr<PreviewCamera>) override {}
  void setPreview2DCamera(std::shared_ptr<PreviewCamera>) override {}
  void triggerPreviewRender() override {}
  void triggerCenterCamera() override {}
  void updatePreview() override {}
  ImagePtr preview2D() const override { return nullptr; }
  ImagePtr preview3D() const override { return nullptr; }
  void setOnEndedPreviewRender(PreviewEnded, bool) override {}
  void setLoadingDelegate(std::weak_ptr<ProjectLoadingDelegate> d) override { delegate = std::move(d); }
  void exportPDF(bool) override {}
  std::weak_ptr<ProjectLoadingDelegate> delegate;
};

// A strip of rooms `width` metres wide: 1 + 3 * rooms walls.
protocol::Plan stripOfRooms(int rooms, float width = 4.0f) {
  protocol::Plan message;
  Vault drawing;
  bool resolved = false;
  drawing.land_surveyor().add_walls({0, 0}, {0, 4}, resolved);
  for (int i = 0; i < rooms; ++i) {
    const float x = width * static_cast<float>(i);
    drawing.land_surveyor().add_walls({x, 0}, {x + width, 0}, resolved);
    drawing.land_surveyor().add_walls({x, 4}, {x + width, 4}, resolved);
    drawing.land_surveyor().add_walls({x + width, 0}, {x + width, 4}, resolved);
  }
  drawing.save(message);
  // The id, name and description are set after the drawing is saved into the message.
  message.set_id(1);
  message.set_name("Large");
  message.set_description("A strip of rooms");
  return message;
}

// A library of one plan, listed by a projects screen over a model world.
struct OnePlanLibrary {
  // The plan is written without previews, then the screen is given its root, inventory and
  // renderer and pumped until the listing settles. All members are built before this body runs.
  // Declaration order matters: the inventory takes the addresses of the vaults and catalogue
  // declared above it. On destruction the scratch folder goes last, after the screen and
  // documents.
  explicit OnePlanLibrary(const protocol::Plan& message) {
    writePlan(scratch.root / "Documents" / "Large.tsy", &message, nullptr, nullptr);
    s.screen->setLocalRoot(scratch.root / "Documents");
    s.screen->setPlanInventory(&inventory);
    s.screen->setVistraViewController(renderer);
    s.screen->preStartLoading();
    pump(*s.screen);
  }
  Scratch scratch;
  BenchMagnets magnets;
  Object3DCollector catalogue;
  Vault vault, exportVault;
  PlanInventory inventory{&vault, &exportVault, &catalogue};
  Screen s;
  std::shared_ptr<FrameReporter> renderer = std::make_shared<FrameReporter>();
};

void BM_OpenPlanOf1000Walls(benchmark::State& state) {
  OnePlanLibrary library(stripOfRooms(333));
  ProjectViewController& screen = *library.s.screen;
  for (auto _ : state) {
    // Each iteration opens plan 0 again, pumps until nothing is in flight, then reports the 3D
    // load's end through the delegate the screen registered, if it is still alive. The loading
    // indicator must be hidden afterwards.
    screen.setSelectedPlan(0);
    screen.loadPlan();
    pump(screen);
    if (auto d = library.renderer->delegate.lock()) d->onEndLoad_vistraLoaded(false, true);
    if (screen.loadingIndicator().isShown()) state.SkipWithError("the load never settled");
  }
  // Read from the vault the inventory loaded into; for stripOfRooms(333) that is 1,000.
  state.counters["walls"] = static_cast<double>(library.vault.land_surveyor().walls().size());
}
BENCHMARK(BM_OpenPlanOf1000Walls)->Unit(benchmark::kMillisecond);

// What a save of a plan of 10,000 walls holds the main thread for: the
// model written into the message, the plan recorded for the crash report,
// the document's write queued (the write itself runs on its own queue).
void BM_SaveHoldsTheMainThreadPlanOf10000Walls(benchmark::State& state) {
  // The plan is loaded and both the run loop and the global queue are drained before timing. That
  // way only do_save_plan's own work on the calling thread is measured.
  OnePlanLibrary library(stripOfRooms(3333, 2.0f));
  ProjectViewController& screen = *library.s.screen;
  screen.setSelectedPlan(0);
  screen.loadPlan();
  pump(screen);
  platform::GlobalQueue::shared().waitUntilIdle();
  for (auto _ : state) {
    screen.do_save_plan(false);
    // Timing is paused while the queued write and its completion run, so the next save starts with
    // none in flight and the background write is never counted.
    state.PauseTiming();
    pump(screen);
    platform::GlobalQueue::shared().waitUntilIdle();
    state.ResumeTiming();
  }
  // Checked once, after the last of the fixed 10 saves.
  if (screen.saveStatus() != ProjectViewController::SaveStatus::Saved) state.SkipWithError("the plan was not saved");
  state.counters["walls"] = static_cast<double>(library.vault.land_surveyor().walls().size());
}
BENCHMARK(BM_SaveHoldsTheMainThreadPlanOf10000Walls)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
