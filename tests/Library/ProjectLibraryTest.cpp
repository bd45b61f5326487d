// The projects screen's library: listing, first launch, loading, saving
// and the panel.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "Library/LibraryFiles.h"
#include "Platform/foundation/DispatchQueue.h"
#include "Platform/foundation/Localization.h"
#include "Platform/services/AnalyticsLog.h"
#include "Serialization/Codec.h"
#include "ProjectFixture.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using librarytest::ProjectTest;
using platform::SaveOperation;

std::string newFile() { return platform::localizedString("NewFile"); }

std::string lastOpened() {
  return UserDefaultManager::sharedInstance().stringForKey(settings::kLastPlanOpenedURL).value_or("");
}

bool logged(const std::string& needle) {
  const auto lines = platform::services::Journal::shared().logLines();
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; });
}

TEST_F(ProjectTest, FirstLocalLaunchSeedsDemoPlansAndAnEmptyPlanThenTheNextLaunchReselectsTheLastOpened) {
  makePlan(demo.path(), "Studio", 2);
  makePlan(demo.path(), "Kitchen", 1);
  launch();

  auto names = listedNames();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names.back(), newFile());
  EXPECT_TRUE(std::count(names.begin(), names.end(), "Studio") && std::count(names.begin(), names.end(), "Kitchen"));
  EXPECT_TRUE(defaults().boolForKey(settings::kFirstTimeLaunch));
  EXPECT_EQ(screen->selectedPlan(), 2);
  EXPECT_FALSE(screen->shouldShowMenu()) << "nothing loaded: the panel opens";
  EXPECT_FALSE(screen->loadingIndicator().isShown());

  // Closing the panel loads the selected plan and remembers it.
  screen->setSelectedPlan(indexOf("Kitchen"));
  screen->show_hide_menu();
  settle();
  EXPECT_EQ(screen->loadedPlan(), indexOf("Kitchen"));
  EXPECT_EQ(vault.land_surveyor().walls().size(), 1u);
  EXPECT_EQ(library::urlFromString(lastOpened()), documents / "Kitchen.tsy");

  // The next launch copies nothing and selects the remembered plan.
  testsupport::writeFile(documents / "Studio.tsy" / "marker", "kept");
  screen = std::make_shared<librarytest::RecordingScreen>();
  SetUp();
  launch();
  EXPECT_EQ(listedNames().size(), 3u);
  EXPECT_EQ(screen->selectedPlan(), indexOf("Kitchen"));
  EXPECT_TRUE(fs::exists(documents / "Studio.tsy" / "marker")) << "an existing plan is never overwritten";
}

TEST_F(ProjectTest, AnEmptyStorageEndsWithNoSelectionAndTheButtonDisabled) {
  defaults().setBool(true, settings::kFirstTimeLaunch);
  launch();
  EXPECT_TRUE(screen->planDocuments().empty());
  EXPECT_EQ(screen->selectedPlan(), -1);
  EXPECT_FALSE(screen->shouldShowMenu());
  EXPECT_FALSE(showHide->isEnabled());
  EXPECT_GE(screen->detailResets, 1);
  EXPECT_TRUE(logged("Can't find the following url : -1"));
}

TEST_F(ProjectTest, AnUnreadableFolderEndsTheLoadingWithAnEmptyList) {
  defaults().setBool(true, settings::kFirstTimeLaunch);
  const fs::path notAFolder = documents / "file";
  testsupport::writeFile(notAFolder, "x");
  screen->setLocalRoot(notAFolder);
  launch();
  EXPECT_TRUE(screen->planDocuments().empty());
  EXPECT_FALSE(screen->loadingIndicator().isShown()) << "the loading ended";
  EXPECT_EQ(screen->selectedPlan(), -1);
}

TEST_F(ProjectTest, OverlappingListUpdatesListEachFileOnce) {
  const std::vector<fs::path> list = {makePlan(documents.path(), "A"), makePlan(documents.path(), "B")};
  int done = 0;
  screen->updatePlanList(list, [&] { ++done; });
  screen->updatePlanList(list, [&] { ++done; });
  settle();
  EXPECT_EQ(done, 2);
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"A", "B"}));

  // An unchanged file is not read again; a vanished one leaves the list.
  fs::remove_all(list[0]);
  screen->updatePlanList({list[1]}, nullptr);
  EXPECT_TRUE(screen->documentsInFlight().empty());
  settle();
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"B"}));
}

TEST_F(ProjectTest, UniqueNamesCountTheClashesInTheList) {
  const std::string n = newFile();
  struct Case {
    std::vector<std::string> listed;
    std::string expected;
  };
  const Case cases[] = {
      {{n, n + "(1)", n + "(2)"}, n + "(3).tsy"},
      {{n + "(1)"}, n + ".tsy"},
      {{}, n + ".tsy"},
  };
  for (const Case& c : cases) {
    auto probe = std::make_shared<librarytest::RecordingScreen>();
    for (const auto& name : c.listed) probe->insertSortPlanDocument(std::make_shared<PlanDocument>(documents / (name + ".tsy")));
    EXPECT_EQ(probe->getDocFileName("", true), c.expected);
  }
  EXPECT_EQ(screen->getDocFileName("Kitchen", false), "Kitchen.tsy");
}

TEST_F(ProjectTest, AnOlderDocumentIsInsertedFirstAndAnUnwrittenOneLast) {
  const fs::path older = makePlan(demo.path(), "Older");
  const fs::path newer = makePlan(documents.path(), "Newer");
  screen->insertSortPlanDocument(std::make_shared<PlanDocument>(newer));
  EXPECT_EQ(screen->insertSortPlanDocument(std::make_shared<PlanDocument>(documents / "Unwritten.tsy")), 1);
  EXPECT_EQ(screen->insertSortPlanDocument(std::make_shared<PlanDocument>(older)), 0);
}

class ProjectSaveTest : public ProjectTest {
 protected:
  void SetUp() override {
    librarytest::ProjectTest::SetUp();
    defaults().setBool(true, settings::kFirstTimeLaunch);
    for (const char* name : {"A", "B", "C"}) makePlan(documents.path(), name, 2);
    launch();
    loadPlanNamed("B");
    renderer->frame();
    settle();
  }
  // Writes of plan.data into the package, counted by the document.
  int countWrites(const ProjectViewController::DocumentPtr& doc) {
    auto writes = std::make_shared<int>(0);
    doc->setSaveFaultHook([writes](platform::SaveStage stage, std::string_view entry) {
      if (stage == platform::SaveStage::EntryReplaced && entry == PlanDocument::kPlanEntry) ++*writes;
      return false;
    });
    counters.push_back(writes);
    return static_cast<int>(counters.size() - 1);
  }
  std::vector<std::shared_ptr<int>> counters;
};

TEST_F(ProjectSaveTest, TwoSavesBeforeAFrameWriteThePackageOnceWithItsThumbnails) {
  ASSERT_EQ(screen->loadedPlan(), indexOf("B"));
  EXPECT_FALSE(screen->loadingIndicator().isShown());
  EXPECT_EQ(presenter->controlMode, 0);
  EXPECT_GE(neighbours->uiResets, 1);
  EXPECT_GE(renderer->centred, 1);

  const int c = countWrites(screen->getLoadedPlanDocument());
  screen->save_plan();
  screen->save_plan();
  renderer->frame();
  settle();
  EXPECT_EQ(*counters[c], 1);
  EXPECT_EQ(screen->saveStatus(), ProjectViewController::SaveStatus::Saved);
  auto reread = librarytest::opened(documents / "B.tsy");
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->getPlan()->hwalls_size(), 2);
  EXPECT_EQ(reread->metadata()->version(), 2) << "fresh thumbnails were set";
}

TEST_F(ProjectSaveTest, ASaveGoesToTheLoadedPackageWhateverTheListAndSelectionDo) {
  // Another program changes A: it is read again and re-sorted.
  testsupport::writeFile(documents / "A.tsy" / "extra", "x");
  fs::remove(documents / "A.tsy" / "extra");
  std::vector<fs::path> list;
  for (const auto& doc : screen->planDocuments()) list.push_back(doc->fileURL());
  screen->updatePlanList(list, nullptr);
  settle();
  screen->setSelectedPlan(-1);

  const std::string aBefore = testsupport::readFile(documents / "A.tsy" / "plan.data");
  vault.clear_model();
  screen->save_plan();
  renderer->frame();
  settle();
  EXPECT_EQ(testsupport::readFile(documents / "A.tsy" / "plan.data"), aBefore);
  auto b = librarytest::opened(documents / "B.tsy");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->getPlan()->hwalls_size(), 0) << "the cleared model went to B";
}

TEST_F(ProjectSaveTest, NothingLoadedWritesNothingAndShowsNothing) {
  fs::remove_all(documents / "B.tsy");
  screen->updatePlanList({documents / "A.tsy", documents / "C.tsy"}, nullptr);
  settle();
  ASSERT_EQ(screen->loadedPlan(), -1);
  ui::Application::shared().reset();
  const auto before = fs::last_write_time(documents / "A.tsy" / "plan.data");
  screen->save_plan();
  renderer->frame();
  settle();
  EXPECT_EQ(fs::last_write_time(documents / "A.tsy" / "plan.data"), before);
  EXPECT_FALSE(fs::exists(documents / "B.tsy"));
  EXPECT_EQ(alertCount(), 0u);
}

TEST_F(ProjectSaveTest, APlanReadInPartOrNotAtAllIsNeverSavedOverAndTheUserIsTold) {
  struct Case {
    const char* plan;
    const char* damage;
    const char* title;
  };
  for (const Case& c : {Case{"A", "cut", "DamagedPlanTitle"}, Case{"C", "gone", "UnreadablePlanTitle"}}) {
    SCOPED_TRACE(c.damage);
    const fs::path data = documents / (std::string(c.plan) + ".tsy") / "plan.data";
    std::string bytes = testsupport::readFile(data);
    if (std::string(c.damage) == "cut") {
      bytes.resize(bytes.size() - 3);
      testsupport::writeFile(data, bytes);
    } else {
      fs::remove(data);
    }
    ui::Application::shared().reset();
    loadPlanNamed(c.plan);
    renderer->frame();
    settle();
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->alertTitle(), platform::localizedString(c.title));
    EXPECT_EQ(screen->loadedPlan(), -1);

    // Editing and saving leave the package as it was.
    vault.clear_model();
    screen->save_plan();
    renderer->frame();
    settle();
    if (fs::exists(data)) EXPECT_EQ(testsupport::readFile(data), bytes);
    else EXPECT_FALSE(fs::exists(data));
  }
}

TEST_F(ProjectSaveTest, ADuplicateOfAPlanReadInPartIsWholeAndEditable) {
  const fs::path data = documents / "C.tsy" / "plan.data";
  std::string bytes = testsupport::readFile(data);
  testsupport::writeFile(data, bytes.substr(0, bytes.size() - 3));
  screen->setSelectedPlan(indexOf("C"));
  screen->duplicate_plan();
  settle();
  auto copy = librarytest::opened(documents / "C(1).tsy");
  ASSERT_TRUE(copy);
  ASSERT_TRUE(copy->getPlan());
  EXPECT_FALSE(copy->planDamaged());
  loadPlanNamed("C(1)");
  renderer->frame();
  settle();
  EXPECT_EQ(screen->loadedPlan(), indexOf("C(1)"));
}

TEST_F(ProjectSaveTest, AFailedSaveIsReportedNeverShownAsDone) {
  auto doc = screen->getLoadedPlanDocument();
  doc->setSaveFaultHook([](platform::SaveStage, std::string_view) { return true; });
  screen->save_plan();
  renderer->frame();
  settle();
  EXPECT_EQ(screen->saveStatus(), ProjectViewController::SaveStatus::Failed);
  EXPECT_TRUE(logged("Failed to save"));
  EXPECT_TRUE(librarytest::opened(documents / "B.tsy")) << "the package is still whole";
}

TEST_F(ProjectSaveTest, TheCommentGoesToTheSelectedPlanOnly) {
  screen->setSelectedPlan(indexOf("C"));
  screen->saveMetaData("Ground floor");
  settle();
  EXPECT_EQ(librarytest::opened(documents / "C.tsy")->metadata()->comment(), "Ground floor");
  EXPECT_NE(librarytest::opened(documents / "B.tsy")->metadata()->comment(), "Ground floor");
}

// The window made active again lists the library anew, emptying the list
// first. An edit saved then, written at once or by the previews' frame, goes
// to the editor's package, and the plan's entry is still the editor's
// document once listed again: a comment saved on it stays through the next
// save of the plan.
TEST_F(ProjectSaveTest, ASaveDueWhileTheListIsRebuiltGoesToTheEditorsPackage) {
  auto wallsOf = [](const fs::path& package) {
    auto doc = librarytest::opened(package);
    return doc && doc->getPlan() ? doc->getPlan()->hwalls_size() : -1;
  };
  const fs::path b = documents / "B.tsy";
  bool resolved = false;
  float y = 5;
  for (const bool frameFirst : {false, true}) {
    SCOPED_TRACE(frameFirst ? "the previews' frame first" : "the posted write first");
    const int before = wallsOf(b);
    vault.land_surveyor().add_walls({0, y}, {3, y}, resolved);
    y += 2;
    screen->save_plan();
    screen->preStartLoading();
    if (frameFirst) renderer->frame();
    settle();
    EXPECT_EQ(wallsOf(b), before + 1);
    EXPECT_EQ(screen->loadedURL(), b);
    ASSERT_EQ(screen->loadedPlan(), indexOf("B"));
    EXPECT_EQ(screen->getPlanDocument(indexOf("B")), screen->getLoadedPlanDocument());
    EXPECT_TRUE(screen->shouldShowMenu()) << "the panel stays away";
  }
  screen->setSelectedPlan(indexOf("B"));
  screen->saveMetaData("Upstairs");
  vault.land_surveyor().add_walls({0, y}, {3, y}, resolved);
  screen->save_plan();
  renderer->frame();
  settle();
  auto reread = librarytest::opened(b);
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->metadata()->comment(), "Upstairs");
  EXPECT_EQ(reread->getPlan()->hwalls_size(), 5) << vault.land_surveyor().walls().size();
}

// A plan that cannot be opened: with nothing of it read, the model keeps the
// plan in the editor, which stays the loaded one and goes on being saved;
// read in part, the model holds what was read, which nothing saves, and the
// panel comes over it until a plan is chosen.
TEST_F(ProjectSaveTest, AfterAFailedLoadTheEditorAndTheLoadedPlanAgree) {
  struct Case {
    const char* plan;
    bool cut;  // else its plan.data is gone
    const char* title;
    bool stillLoaded;
  };
  const Case cases[] = {{"C", false, "UnreadablePlanTitle", true}, {"A", true, "DamagedPlanTitle", false}};
  bool resolved = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    const fs::path data = documents / (std::string(c.plan) + ".tsy") / "plan.data";
    const std::string bytes = testsupport::readFile(data);
    if (c.cut) testsupport::writeFile(data, bytes.substr(0, bytes.size() - 3));
    else fs::remove(data);
    const std::string bBefore = testsupport::readFile(documents / "B.tsy" / "plan.data");
    ui::Application::shared().reset();
    loadPlanNamed(c.plan);
    renderer->frame();
    settle();
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->alertTitle(), platform::localizedString(c.title));
    if (c.stillLoaded) {
      EXPECT_EQ(screen->loadedURL(), documents / "B.tsy");
      EXPECT_EQ(screen->currentlyLoadedURL(), documents / "B.tsy");
      EXPECT_TRUE(screen->shouldShowMenu()) << "the editor goes on with B";
      vault.land_surveyor().add_walls({0, 5}, {3, 5}, resolved);
      screen->save_plan();
      renderer->frame();
      settle();
      EXPECT_EQ(librarytest::opened(documents / "B.tsy")->getPlan()->hwalls_size(), 3) << "the edit is B's";
    } else {
      EXPECT_FALSE(screen->loadedURL());
      EXPECT_FALSE(screen->shouldShowMenu()) << "the panel is over the editor";
      EXPECT_FALSE(screen->needLoadPlan()) << "closing it does not ask for the damaged plan again";
      EXPECT_FALSE(showHide->isEnabled());
      screen->save_plan();
      renderer->frame();
      settle();
      EXPECT_EQ(testsupport::readFile(documents / "B.tsy" / "plan.data"), bBefore);
    }
  }
}

// With the panel over the editor, a plan asked for again and again that
// can't be read (in part, then not at all), and the renderer paused by the
// panel throughout: each load ends with its message, and the "Loading"
// indicator goes with it, never waiting for a frame. Closing the panel does
// not ask for such a plan again; another plan chosen opens.
TEST_F(ProjectSaveTest, APlanThatCantBeReadAskedForAgainLeavesNoLoadingIndicatorAndAnotherCanBeChosen) {
  const fs::path a = documents / "A.tsy" / "plan.data";
  const std::string bytes = testsupport::readFile(a);
  testsupport::writeFile(a, bytes.substr(0, bytes.size() / 2));
  fs::remove(documents / "C.tsy" / "plan.data");
  screen->show_hide_menu();
  settle();
  ASSERT_FALSE(screen->shouldShowMenu());

  struct Case {
    const char* plan;
    bool byClosing;  // else by Open
    const char* title;
  };
  const Case cases[] = {{"A", false, "DamagedPlanTitle"},
                        {"A", false, "DamagedPlanTitle"},
                        {"C", true, "UnreadablePlanTitle"},
                        {"C", false, "UnreadablePlanTitle"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plan) + (c.byClosing ? " by closing the panel" : " by Open"));
    ui::Application::shared().reset();
    screen->setSelectedPlan(indexOf(c.plan));
    if (c.byClosing) {
      ASSERT_TRUE(showHide->isEnabled()) << "not asked for yet";
      screen->show_hide_menu();
    } else {
      screen->open_plan();
    }
    settle();
    renderer->frame();  // the panel is back: nothing is drawn
    settle();
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->alertTitle(), platform::localizedString(c.title));
    EXPECT_FALSE(screen->loadingIndicator().isShown());
    ASSERT_TRUE(choose("Ok"));
    settle();
    EXPECT_FALSE(screen->loadingIndicator().isShown());
    EXPECT_FALSE(screen->shouldShowMenu()) << "the panel is over the editor";
    EXPECT_FALSE(screen->loadedURL());
    EXPECT_FALSE(screen->needLoadPlan()) << "closing it does not ask for it again";
    EXPECT_FALSE(showHide->isEnabled());
  }

  // Another plan chosen: closing the panel opens it.
  screen->setSelectedPlan(indexOf("B"));
  EXPECT_TRUE(showHide->isEnabled());
  screen->show_hide_menu();
  settle();
  EXPECT_FALSE(screen->loadingIndicator().isShown());
  renderer->frame();
  settle();
  EXPECT_EQ(screen->loadedURL(), documents / "B.tsy");
  EXPECT_TRUE(screen->shouldShowMenu());
  EXPECT_EQ(presenter->controlMode, 0);
  EXPECT_FALSE(topAlert());
}

// The synced folder in use, its Kitchen in the editor, and a Kitchen of the
// local folder too. The synced folder goes while the window is open: the
// next activation tells the user and lists the local plans. The editor's
// Kitchen is never taken for the local one: it leaves the editor, the panel
// comes over it, and neither package is written.
TEST_F(ProjectTest, APlanWhoseSyncedFolderWentIsNeverSavedIntoAPlanOfTheSameName) {
  useSyncedFolderWith({{"Kitchen", 3}});
  const fs::path local = makePlan(documents.path(), "Kitchen", 1);
  launch();
  ASSERT_TRUE(manager->isCloudEnabled());
  loadPlanNamed("Kitchen");
  renderer->frame();
  settle();
  ASSERT_EQ(screen->loadedURL(), container / "Documents" / "Kitchen.tsy");
  ASSERT_TRUE(screen->shouldShowMenu());
  const std::string localBefore = testsupport::readFile(local / "plan.data");

  // The folder goes (a share unmounted, a folder moved).
  fs::rename(container / "Documents", container / "Moved");
  cloud->signOut();
  ui::Application::shared().reset();
  screen->preStartLoading();
  settle();
  ASSERT_TRUE(topAlert());
  EXPECT_EQ(topAlert()->alertTitle(), text("ICloudNoAvailable"));
  ASSERT_TRUE(choose("Ok"));
  settle();
  EXPECT_FALSE(manager->isCloudEnabled());
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"Kitchen"}));
  EXPECT_FALSE(screen->loadedURL()) << "the local Kitchen is another plan";
  EXPECT_FALSE(screen->shouldShowMenu()) << "the panel is over the editor";

  bool resolved = false;
  vault.land_surveyor().add_walls({0, 5}, {3, 5}, resolved);
  screen->save_plan();
  renderer->frame();
  settle();
  EXPECT_EQ(testsupport::readFile(local / "plan.data"), localBefore);
  EXPECT_FALSE(fs::exists(container / "Documents"));
  auto moved = librarytest::opened(container / "Moved" / "Kitchen.tsy");
  ASSERT_TRUE(moved && moved->getPlan());
  EXPECT_EQ(moved->getPlan()->hwalls_size(), 3);
}

// The synced folder goes while its plan is in the editor, and both the
// window's activation and the folder's look see it, in either order: one
// event, one message, that the folder is not available; no word of a plan
// deleted. The answer lists the local plans, and the editor's plan leaves
// it as the change of storage says: the panel comes over it, and neither
// package is written.
class SyncedFolderGoneTest : public ProjectTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SyncedFolderGoneTest, IsToldOnceWhicheverCheckSeesItFirst) {
  const bool lookFirst = GetParam();
  const fs::path folder = useSyncedFolderWith({{"Kitchen", 3}});
  const fs::path local = makePlan(documents.path(), "Kitchen", 1);
  launch();
  ASSERT_TRUE(manager->isCloudEnabled());
  loadPlanNamed("Kitchen");
  renderer->frame();
  settle();
  ASSERT_EQ(screen->loadedURL(), folder / "Kitchen.tsy");
  ASSERT_TRUE(screen->shouldShowMenu()) << "the panel is hidden";
  ASSERT_FALSE(topAlert());
  const std::string localBefore = testsupport::readFile(local / "plan.data");

  // The folder goes as a whole (a share unmounted, a folder moved).
  fs::rename(folder, container / "Moved");
  cloud->signOut();
  cloud->setContainerURL(std::nullopt);
  const std::function<void()> activation = [&] { screen->preStartLoading(); };
  const std::function<void()> look = [&] { cloud->deliverQueryUpdate(); };
  for (const auto* check : lookFirst ? std::vector{&look, &activation} : std::vector{&activation, &look}) {
    (*check)();
    settle();
  }
  ASSERT_EQ(alertCount(), 1u) << "one event, one message";
  EXPECT_EQ(topAlert()->alertTitle(), text("ICloudNoAvailable"));
  EXPECT_FALSE(screen->loadingIndicator().isShown()) << "nothing covers the question";

  ASSERT_TRUE(choose("Ok"));
  settle();
  EXPECT_EQ(alertCount(), 0u) << "no plan was deleted";
  EXPECT_FALSE(manager->isCloudEnabled());
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"Kitchen"}));
  EXPECT_FALSE(screen->loadedURL()) << "the local Kitchen is another plan";
  EXPECT_FALSE(screen->shouldShowMenu()) << "the panel is over the editor";
  EXPECT_FALSE(screen->loadingIndicator().isShown());

  bool resolved = false;
  vault.land_surveyor().add_walls({0, 5}, {3, 5}, resolved);
  screen->save_plan();
  renderer->frame();
  settle();
  EXPECT_EQ(alertCount(), 0u);
  EXPECT_EQ(testsupport::readFile(local / "plan.data"), localBefore);
  auto moved = librarytest::opened(container / "Moved" / "Kitchen.tsy");
  ASSERT_TRUE(moved && moved->getPlan());
  EXPECT_EQ(moved->getPlan()->hwalls_size(), 3);
}

INSTANTIATE_TEST_SUITE_P(ActivationOrLookFirst, SyncedFolderGoneTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "LookFirst" : "ActivationFirst";
                         });

// A plan read in part was opened and refused; the panel is over the partial
// model, which nothing saves. Open is pressed again, on that plan or on a
// whole one, while the synced folder's list changes (a package copied in
// elsewhere) before the press, during the panel's slide or after it: the
// panel never closes onto no plan. It comes back over the editor, its
// controls as they should be, and a whole plan asked for opens.
enum class ListChange { BeforeOpen, DuringSlide, AfterSlide };

struct OpenCase {
  const char* plan;
  ListChange change;
};

class OpenWhileTheListChangesTest : public ProjectTest, public ::testing::WithParamInterface<OpenCase> {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    ASSERT_EQ(useSyncedFolderWith({{"Whole", 2}, {"Damaged", 40}}), folder);
    const fs::path damaged = folder / "Damaged.tsy";
    const std::string bytes = testsupport::readFile(damaged / "plan.data");
    testsupport::writeFile(damaged / "plan.data", bytes.substr(0, bytes.size() / 2));
    screen->setMainView(mainView);
    launch();
    ASSERT_TRUE(manager->isCloudEnabled());
    ASSERT_FALSE(screen->shouldShowMenu()) << "no plan in the editor: the panel is over it";

    screen->setSelectedPlan(at("Damaged"));
    screen->open_plan();
    settle();
    ASSERT_TRUE(topAlert());
    ASSERT_EQ(topAlert()->alertTitle(), text("DamagedPlanTitle"));
    ASSERT_TRUE(choose("Ok"));
    settle();
    ASSERT_FALSE(screen->shouldShowMenu());
    ASSERT_FALSE(screen->loadedURL());
  }
  std::int64_t at(const std::string& name) const { return screen->indexOfPlanDocumentInRecords(folder / (name + ".tsy")); }
  // A package copied into the synced folder elsewhere, as the folder's
  // look reports it.
  void copyIn() {
    makePlan(folder, "Arrived", 1);
    cloud->addItem("Arrived.tsy", platform::cloud::DownloadingStatus::Current);
    cloud->deliverQueryUpdate();
  }
  // What runs without the clock moving: the slide does not end.
  void settleWithinTheSlide() {
    for (int round = 0; round < 50; ++round) {
      auto pending = screen->documentsInFlight();
      for (auto& doc : pending) doc->waitForFileAccess();
      platform::GlobalQueue::shared().waitUntilIdle();
      if (loop.runUntilIdle() == 0 && pending.empty()) return;
    }
    ADD_FAILURE() << "never settled";
  }
  // The panel is over the editor, which holds no plan and takes no touches,
  // or the editor holds a plan.
  void expectNeverBare() {
    if (screen->loadedURL()) return;
    EXPECT_FALSE(screen->shouldShowMenu()) << "the panel closed onto no plan";
    EXPECT_FALSE(mainView->isUserInteractionEnabled()) << "the model under the panel takes no edit";
  }

  const fs::path folder = container / "Documents";
  std::shared_ptr<ui::View> mainView = std::make_shared<ui::View>(ui::Rect{0, 0, 100, 100});
};

TEST_P(OpenWhileTheListChangesTest, ThePanelNeverClosesOntoNoPlan) {
  const OpenCase c = GetParam();
  const bool whole = std::string(c.plan) == "Whole";
  if (c.change == ListChange::BeforeOpen) {
    copyIn();
    settle();
  }
  screen->setSelectedPlan(at(c.plan));
  screen->open_plan();
  ASSERT_TRUE(screen->isAnimating()) << "the panel slides away";
  if (c.change == ListChange::DuringSlide) {
    copyIn();
    settleWithinTheSlide();
    ASSERT_TRUE(screen->isAnimating()) << "listed while the panel slides";
  }
  settle();
  renderer->frame();
  settle();
  expectNeverBare();
  if (c.change == ListChange::AfterSlide) {
    copyIn();
    settle();
    expectNeverBare();
  }
  EXPECT_GE(at("Arrived"), 0);

  if (whole) {
    EXPECT_EQ(screen->loadedURL(), folder / "Whole.tsy");
    EXPECT_TRUE(screen->shouldShowMenu()) << "the panel went";
    EXPECT_FALSE(topAlert());
    return;
  }
  // Asked for again, it says so again; the panel stays over the model.
  ASSERT_TRUE(topAlert());
  EXPECT_EQ(topAlert()->alertTitle(), text("DamagedPlanTitle"));
  ASSERT_TRUE(choose("Ok"));
  settle();
  EXPECT_FALSE(screen->loadedURL());
  expectNeverBare();
  EXPECT_EQ(screen->selectedPlan(), at("Damaged"));
  EXPECT_TRUE(screen->detailEnabled) << "its Open answers";
  EXPECT_FALSE(showHide->isEnabled()) << "closing would load nothing";

  // Another plan chosen: the panel closes onto it.
  screen->setSelectedPlan(at("Whole"));
  ASSERT_TRUE(showHide->isEnabled());
  screen->show_hide_menu();
  settle();
  renderer->frame();
  settle();
  EXPECT_EQ(screen->loadedURL(), folder / "Whole.tsy");
  EXPECT_TRUE(screen->shouldShowMenu());
  EXPECT_TRUE(mainView->isUserInteractionEnabled());
}

std::string openCaseName(const ::testing::TestParamInfo<OpenCase>& info) {
  static const char* const when[] = {"BeforeOpen", "DuringSlide", "AfterSlide"};
  return std::string(info.param.plan) + when[static_cast<int>(info.param.change)];
}

INSTANTIATE_TEST_SUITE_P(Orders, OpenWhileTheListChangesTest,
                         ::testing::Values(OpenCase{"Damaged", ListChange::BeforeOpen},
                                           OpenCase{"Damaged", ListChange::DuringSlide},
                                           OpenCase{"Damaged", ListChange::AfterSlide},
                                           OpenCase{"Whole", ListChange::BeforeOpen},
                                           OpenCase{"Whole", ListChange::DuringSlide},
                                           OpenCase{"Whole", ListChange::AfterSlide}),
                         openCaseName);

// The plan read ahead while the panel slides away is a job of its document
// like a save: what waits for the documents (the close, the tests) waits
// for it too.
TEST_F(ProjectTest, ThePlanReadAheadAsThePanelSlidesAwayIsInFlightUntilItIsRead) {
  defaults().setBool(true, settings::kFirstTimeLaunch);
  makePlan(documents.path(), "Small", 2);
  makePlan(documents.path(), "Large", 1500);
  launch();
  loadPlanNamed("Small");
  renderer->frame();
  settle();
  screen->show_hide_menu();  // open
  settle();
  ASSERT_TRUE(screen->documentsInFlight().empty());

  screen->setSelectedPlan(indexOf("Large"));
  const ProjectViewController::DocumentPtr large = screen->getSelectedPlanDocument();
  ASSERT_TRUE(large);
  screen->open_plan();  // the panel starts sliding away, the plan is read
  const auto inFlight = screen->documentsInFlight();
  EXPECT_NE(std::find(inFlight.begin(), inFlight.end(), large), inFlight.end());
  settle();
  EXPECT_TRUE(screen->documentsInFlight().empty());
  EXPECT_EQ(screen->loadedPlan(), indexOf("Large"));
  EXPECT_EQ(vault.land_surveyor().walls().size(), 1500u);
}

// Heap is made ready for a large plan while the panel slides away; the
// panel coming back mid-slide drops it, and the plan chosen next loads whole.
TEST_F(ProjectTest, HeapMadeReadyForALargePlanIsDroppedWhenThePanelComesBackMidSlide) {
  defaults().setBool(true, settings::kFirstTimeLaunch);
  makePlan(documents.path(), "Small", 2);
  makePlan(documents.path(), "Large", 1500);
  launch();
  loadPlanNamed("Small");
  renderer->frame();
  settle();
  ASSERT_EQ(vault.land_surveyor().walls().size(), 2u);
  screen->show_hide_menu();  // open
  settle();
  EXPECT_EQ(screen->heldLoadReserve(), 0u);

  screen->setSelectedPlan(indexOf("Large"));
  screen->open_plan();  // the panel starts sliding away
  loop.runUntilIdle();
  EXPECT_GT(screen->heldLoadReserve(), 0u);
  screen->show_hide_menu();  // and comes back before the end
  EXPECT_EQ(screen->heldLoadReserve(), 0u);
  settle();
  EXPECT_EQ(vault.land_surveyor().walls().size(), 2u) << "nothing loaded meanwhile";
  EXPECT_FALSE(screen->shouldShowMenu()) << "the panel is open";

  // Chosen again, the large plan loads whole, the reserve handed over.
  screen->open_plan();
  loop.runUntilIdle();
  EXPECT_GT(screen->heldLoadReserve(), 0u);
  settle();
  EXPECT_EQ(screen->loadedPlan(), indexOf("Large"));
  EXPECT_EQ(vault.land_surveyor().walls().size(), 1500u);
  EXPECT_LE(screen->heldLoadReserve(), platform::HeapReserve::kHeldBytes);

  // A small plan needs none; what the last load kept goes.
  screen->show_hide_menu();
  settle();
  EXPECT_EQ(screen->heldLoadReserve(), 0u);
  screen->setSelectedPlan(indexOf("Small"));
  screen->open_plan();
  loop.runUntilIdle();
  EXPECT_EQ(screen->heldLoadReserve(), 0u);
  settle();
  EXPECT_EQ(vault.land_surveyor().walls().size(), 2u);
}

TEST_F(ProjectSaveTest, ThePanelLoadsANewChoiceOnceAndARemoteDeletionStopsTheSaves) {
  screen->show_hide_menu();  // open
  settle();
  EXPECT_TRUE(renderer->paused);
  screen->setSelectedPlan(indexOf("C"));
  screen->open_plan();  // closes and loads C
  settle();
  EXPECT_EQ(screen->loadedPlan(), indexOf("C"));
  EXPECT_FALSE(renderer->paused);
  const int resets = presenter->resets;
  screen->show_hide_menu();
  settle();
  screen->show_hide_menu();  // closing again loads nothing
  settle();
  EXPECT_EQ(screen->loadedPlan(), indexOf("C"));
  EXPECT_EQ(presenter->resets, resets + 2) << "only the two toggles, no load";

  // C vanishes elsewhere: told to the user, and its saves stop.
  fs::remove_all(documents / "C.tsy");
  screen->updatePlanList({documents / "A.tsy", documents / "B.tsy"}, nullptr);
  settle();
  EXPECT_EQ(screen->loadedPlan(), -1);
  ASSERT_TRUE(topAlert());
  EXPECT_EQ(topAlert()->alertTitle(), platform::localizedString("RemoteDeletionTitle"));
}

// The plan in the editor deleted from the synced folder by another program
// while the panel is hidden (it was opened and closed before): the next look
// at the folder tells the user, once, and the panel comes over the plan,
// which is saved no more.
TEST_F(ProjectTest, ThePlanInTheEditorGoneFromTheSyncedFolderIsToldAtTheNextLookWithThePanelHidden) {
  const fs::path folder = useSyncedFolderWith({{"Kitchen", 1}, {"Hall", 1}});
  launch();
  ASSERT_TRUE(manager->isCloudEnabled());
  loadPlanNamed("Kitchen");
  renderer->frame();
  settle();
  ASSERT_EQ(screen->loadedURL(), folder / "Kitchen.tsy");
  ASSERT_TRUE(screen->shouldShowMenu()) << "the panel is hidden";
  ASSERT_FALSE(topAlert());

  fs::remove_all(folder / "Kitchen.tsy");
  cloud->removeItem(folder / "Kitchen.tsy");
  cloud->deliverQueryUpdate();
  settle();
  EXPECT_EQ(screen->loadedPlan(), -1);
  EXPECT_FALSE(screen->loadedURL());
  ASSERT_EQ(alertCount(), 1u);
  EXPECT_EQ(topAlert()->alertTitle(), text("RemoteDeletionTitle"));
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"Hall"}));
  EXPECT_FALSE(screen->shouldShowMenu()) << "with no plan loaded the panel comes";

  bool resolved = false;
  vault.land_surveyor().add_walls({0, 5}, {3, 5}, resolved);
  screen->save_plan();
  renderer->frame();
  cloud->deliverQueryUpdate();
  settle();
  EXPECT_EQ(alertCount(), 1u) << "told once";
  EXPECT_FALSE(fs::exists(folder / "Kitchen.tsy"));
  EXPECT_EQ(librarytest::opened(folder / "Hall.tsy")->plan()->hwalls_size(), 1);
}

// The disk refuses the editor's saves (full, not writable, failing): the
// user is told once a stretch, in plain words with the cause; the plan stays
// in the editor with its edits, the package stays its last good save, and
// once the disk takes them the next save writes them all.
TEST_F(ProjectSaveTest, ASaveTheDiskRefusesIsToldOnceAndItsEditsAreWrittenOnceItCan) {
  struct Case {
    int error;
    const char* entry;  // "" refuses the package itself
    const char* reason;
  };
  const fs::path data = documents / "B.tsy" / "plan.data";
  int walls = 2;
  auto addWall = [this, &walls] {
    bool resolved = false;
    vault.land_surveyor().add_walls({0, 4.0 + walls}, {3, 4.0 + walls}, resolved);
    ++walls;
    screen->save_plan();
    renderer->frame();
    settle();
  };
  for (const Case& c : {Case{ENOSPC, "plan.data", "DiskFullReason"}, Case{EACCES, "", "FolderNotWritableReason"},
                        Case{EIO, "plan.metadata", "DiskErrorReason"}, Case{EROFS, "plan.data", "ReadOnlyDiskReason"}}) {
    SCOPED_TRACE(std::strerror(c.error));
    ui::Application::shared().reset();
    auto doc = screen->getLoadedPlanDocument();
    ASSERT_TRUE(doc);
    const std::string lastGood = testsupport::readFile(data);
    doc->setWriteErrorHook([&c](std::string_view entry) { return entry == c.entry ? c.error : 0; });

    addWall();
    EXPECT_EQ(screen->saveStatus(), ProjectViewController::SaveStatus::Failed);
    EXPECT_EQ(screen->saveFailure(), std::error_code(c.error, std::generic_category()));
    ASSERT_EQ(alertCount(), 1u);
    EXPECT_EQ(topAlert()->alertTitle(), text("SaveFailedTitle"));
    EXPECT_NE(topAlert()->message().value_or("").find(text(c.reason)), std::string::npos)
        << topAlert()->message().value_or("");
    EXPECT_EQ(screen->loadedPlan(), indexOf("B")) << "a refused save is no deletion";
    EXPECT_EQ(screen->loadedURL(), documents / "B.tsy");
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(testsupport::readFile(data), lastGood);

    addWall();
    EXPECT_EQ(alertCount(), 1u) << "told once while the saves go on failing";
    ASSERT_TRUE(topAlert()->chooseActionWithTitle(text("Ok")));

    doc->setWriteErrorHook(nullptr);
    addWall();
    EXPECT_EQ(screen->saveStatus(), ProjectViewController::SaveStatus::Saved);
    EXPECT_FALSE(screen->saveFailure());
    EXPECT_EQ(alertCount(), 0u);
    auto saved = librarytest::opened(documents / "B.tsy");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->getPlan()->hwalls_size(), walls) << "every edit of the stretch is written";
  }
}

// Closing the window while the plan's save fails: the save is tried once
// more; still refused, the user chooses between keeping the window and
// closing without saving; saved, the window goes.
TEST_F(ProjectSaveTest, ClosingWhileTheSaveFailsTriesAgainThenAsks) {
  auto doc = screen->getLoadedPlanDocument();
  int refusals = 0;
  bool full = true;
  doc->setWriteErrorHook([&](std::string_view entry) {
    if (!full || entry != "plan.data") return 0;
    ++refusals;
    return ENOSPC;
  });
  bool resolved = false;
  vault.land_surveyor().add_walls({0, 7}, {3, 7}, resolved);
  screen->save_plan();
  platform::RunLoop::main().runPending();
  settle();
  ASSERT_EQ(screen->saveStatus(), ProjectViewController::SaveStatus::Failed);
  ASSERT_TRUE(topAlert()->chooseActionWithTitle(text("Ok")));

  std::vector<bool> answers;
  auto close = [&] { screen->closeRequested([&answers](bool go) { answers.push_back(go); }); };
  const int before = refusals;
  close();
  close();  // a second click while it is settled changes nothing
  settle();
  EXPECT_EQ(refusals, before + 1) << "tried once more";
  EXPECT_TRUE(answers.empty()) << "the window stays until the user chooses";
  ASSERT_EQ(alertCount(), 1u);
  EXPECT_EQ(topAlert()->alertTitle(), text("CloseUnsavedTitle"));
  EXPECT_NE(topAlert()->message().value_or("").find(text("DiskFullReason")), std::string::npos);
  ASSERT_TRUE(topAlert()->chooseActionWithTitle(text("KeepOpen")));
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_EQ(screen->loadedPlan(), indexOf("B"));

  close();
  settle();
  ASSERT_TRUE(topAlert());
  ASSERT_TRUE(topAlert()->chooseActionWithTitle(text("CloseWithoutSaving")));
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));

  // Room made: the close writes the plan and lets the window go.
  full = false;
  close();
  settle();
  EXPECT_EQ(answers, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(alertCount(), 0u);
  EXPECT_EQ(screen->saveStatus(), ProjectViewController::SaveStatus::Saved);
  EXPECT_EQ(librarytest::opened(documents / "B.tsy")->getPlan()->hwalls_size(), 3);
}

// Only "no such file" says a package is gone: a folder that can't be
// searched, a loop of links or a name too long says nothing of it.
TEST(PresenceTest, OnlyNoSuchFileMeansAbsent) {
  testsupport::TempDir dir{"tessary-presence"};
  testsupport::writeFile(dir / "file", "x");
  fs::create_symlink("loop", dir / "loop");
  EXPECT_EQ(library::presenceOf(dir / "file"), library::Presence::Present);
  EXPECT_EQ(library::presenceOf(dir / "loop"), library::Presence::Present) << "a link is something";
  EXPECT_EQ(library::presenceOf(dir / "missing"), library::Presence::Absent);
  EXPECT_EQ(library::presenceOf(dir / "file" / "inside"), library::Presence::Absent) << "ENOTDIR";
  EXPECT_EQ(library::presenceOf(dir / "loop" / "inside"), library::Presence::Unknown) << "ELOOP";
  EXPECT_EQ(library::presenceOf(dir / std::string(300, 'n')), library::Presence::Unknown) << "ENAMETOOLONG";
}

// The editor's package removed by hand from the local folder (a file
// manager), which nothing lists until the application is next activated.
class LostPackageTest : public ProjectSaveTest {
 protected:
  void SetUp() override {
    ProjectSaveTest::SetUp();
    ASSERT_TRUE(screen->shouldShowMenu()) << "the panel is hidden";
    fs::remove_all(documents / "B.tsy");
  }
  // Told once; the panel comes over the plan, which is saved no more.
  void expectToldOnce() {
    EXPECT_EQ(screen->loadedPlan(), -1);
    EXPECT_FALSE(screen->loadedURL());
    ASSERT_EQ(alertCount(), 1u);
    EXPECT_EQ(topAlert()->alertTitle(), text("RemoteDeletionTitle"));
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"A", "C"}));
    EXPECT_FALSE(screen->shouldShowMenu()) << "with no plan loaded the panel comes";
    bool resolved = false;
    vault.land_surveyor().add_walls({0, 9}, {3, 9}, resolved);
    screen->save_plan();
    screen->updatePlanList({documents / "A.tsy", documents / "C.tsy"}, nullptr);
    settle();
    EXPECT_EQ(alertCount(), 1u) << "told once";
    EXPECT_FALSE(fs::exists(documents / "B.tsy"));
    EXPECT_NE(screen->saveStatus(), ProjectViewController::SaveStatus::Failed) << "no save is left undone";
  }
};

// The first save that finds the package gone tells at once; two saves on
// their way (an edit's and the comment's) tell once.
TEST_F(LostPackageTest, ASaveFindingThePackageGoneTellsTheUserAtOnce) {
  bool resolved = false;
  vault.land_surveyor().add_walls({0, 5}, {3, 5}, resolved);
  screen->save_plan();
  platform::RunLoop::main().runPending();
  screen->saveMetaData("Attic too");
  settle();
  expectToldOnce();
}

TEST_F(LostPackageTest, TheNextListingOfTheFolderTellsTheUser) {
  screen->preStartLoading();
  settle();
  expectToldOnce();
}

// Saving while the user works: each edit's plan written at once, the
// previews of a run of edits drawn once the user pauses.
class PausedPreviewTest : public ProjectSaveTest {
 protected:
  void SetUp() override {
    ProjectSaveTest::SetUp();
    screen->setInput(input);
    b = screen->getLoadedPlanDocument();
    ASSERT_TRUE(b);
    writes = countWrites(b);
  }

  // An edit ends: a wall drawn, its save asked for, as an operator does.
  void edit(float y) {
    input->touch();
    bool resolved = false;
    vault.land_surveyor().add_walls({0, y}, {3, y}, resolved);
    screen->save_plan();
  }
  // File access and main-queue work, without letting time pass.
  void flush() {
    for (int round = 0; round < 10; ++round) {
      for (auto& doc : screen->documentsInFlight()) doc->waitForFileAccess();
      platform::GlobalQueue::shared().waitUntilIdle();
      loop.runUntilIdle();
    }
  }
  int wallsOnDisk(const std::string& name) {
    auto doc = librarytest::opened(documents / (name + ".tsy"));
    return doc && doc->plan() ? doc->plan()->hwalls_size() : -1;
  }
  std::int64_t thumbnailsVersionOnDisk() { return librarytest::opened(documents / "B.tsy")->metadata()->version(); }

  std::shared_ptr<librarytest::FakeInput> input = std::make_shared<librarytest::FakeInput>();
  ProjectViewController::DocumentPtr b;
  int writes = 0;
};

TEST_F(PausedPreviewTest, AnEditIsOnDiskAtOnceAndItsPreviewsComeWhenTheUserPauses) {
  const int cameras = renderer->cameras;
  edit(5);
  flush();
  EXPECT_EQ(*counters[writes], 1);
  EXPECT_FALSE(renderer->previewRequested);
  // Whole on disk, with the edit: a crash now loses nothing.
  EXPECT_EQ(wallsOnDisk("B"), 3);
  EXPECT_EQ(thumbnailsVersionOnDisk(), 0) << "the package's own thumbnails until the previews";
  EXPECT_TRUE(screen->isSaving());

  // More edits before the pause: each written, no preview yet.
  loop.advance(0.6);
  edit(6);
  loop.advance(0.9);
  flush();
  EXPECT_EQ(*counters[writes], 2);
  EXPECT_EQ(wallsOnDisk("B"), 4);
  EXPECT_FALSE(renderer->previewRequested);

  // A second of nothing: one preview frame for them all.
  loop.advance(0.2);
  EXPECT_TRUE(renderer->previewRequested);
  EXPECT_EQ(renderer->cameras, cameras + 2);
  renderer->frame();
  settle();
  EXPECT_EQ(*counters[writes], 3);
  EXPECT_EQ(thumbnailsVersionOnDisk(), 2);
  EXPECT_EQ(wallsOnDisk("B"), 4);
  EXPECT_FALSE(screen->isSaving());
  EXPECT_EQ(screen->saveStatus(), ProjectViewController::SaveStatus::Saved);
}

TEST_F(PausedPreviewTest, PreviewsThatHeldTheFrameLongWaitForALongerPauseAndThePanelStillDrawsThem) {
  // A plan of thousands of walls: the frame that draws its previews takes
  // four seconds.
  auto slowPreviews = [&](float y) {
    edit(y);
    loop.advance(1.1);
    ASSERT_TRUE(renderer->previewRequested);
    renderer->previewSeconds = 4.0;
    renderer->frame();
    settle();
    EXPECT_EQ(screen->previewPauseSeconds(), 40.0);
  };
  slowPreviews(5);

  edit(6);
  flush();
  EXPECT_EQ(wallsOnDisk("B"), 4) << "the edit itself is written at once";
  loop.advance(30.0);
  EXPECT_FALSE(renderer->previewRequested) << "a second of rest is not enough for such a plan";
  loop.advance(10.01);
  EXPECT_TRUE(renderer->previewRequested);
  // A quick preview brings the usual second back.
  renderer->previewSeconds = 0.05;
  renderer->frame();
  settle();
  EXPECT_EQ(screen->previewPauseSeconds(), ProjectViewController::kPreviewPauseSeconds);

  // However long they would wait, opening the panel draws them first.
  slowPreviews(7);
  edit(8);
  loop.advance(1.1);
  EXPECT_FALSE(renderer->previewRequested);
  screen->show_hide_menu();
  EXPECT_TRUE(renderer->previewRequested);
}

TEST_F(PausedPreviewTest, AFingerDownHoldsThePreviewsWhichTheOpeningPanelDrawsFirst) {
  input->held = true;
  edit(5);
  loop.advance(5.0);
  flush();
  EXPECT_FALSE(renderer->previewRequested);
  EXPECT_EQ(wallsOnDisk("B"), 3);
  // The panel shows the thumbnails: its last frame draws the previews.
  screen->show_hide_menu();
  EXPECT_TRUE(renderer->previewRequested);
  EXPECT_FALSE(renderer->paused);
  renderer->frame();
  EXPECT_TRUE(renderer->paused);
  settle();
  EXPECT_EQ(thumbnailsVersionOnDisk(), 2);
}

TEST_F(PausedPreviewTest, QuittingRightAfterAnEditAsksForThePreviewsAtOnce) {
  edit(5);
  screen->finishSaving();
  EXPECT_TRUE(renderer->previewRequested);
  renderer->frame();
  settle();
  EXPECT_FALSE(screen->isSaving());
  EXPECT_EQ(wallsOnDisk("B"), 3);
  EXPECT_EQ(thumbnailsVersionOnDisk(), 2);
}

TEST_F(PausedPreviewTest, TheEndOfTheApplicationWritesTheEditAndDrawsNoPreviewWhetherDueOrAskedFor) {
  // Waiting for a pause, or asked for and waiting for their frame.
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "asked for" : "waiting for a pause");
    renderer->previewRequested = false;
    edit(asked ? 6.0f : 5.0f);
    if (asked) {
      loop.advance(5.0);
      ASSERT_TRUE(renderer->previewRequested);
      renderer->previewRequested = false;
    }
    const std::int64_t thumbnails = thumbnailsVersionOnDisk();
    screen->saveBeforeExit();
    flush();
    EXPECT_FALSE(renderer->previewRequested) << "no frame is drawn for previews";
    EXPECT_FALSE(screen->isSaving()) << "nothing waits for a frame";
    EXPECT_EQ(wallsOnDisk("B"), asked ? 4 : 3);
    EXPECT_EQ(thumbnailsVersionOnDisk(), thumbnails);
    loop.advance(5.0);
    EXPECT_FALSE(renderer->previewRequested);
  }
}

TEST_F(PausedPreviewTest, PreviewsOlderThanThePlanAreDrawnAgainWhenItIsNextOpened) {
  const std::string before = testsupport::readFile(documents / "B.tsy" / "plan.screenshot3D");
  // The next run of the program opens the plan that was open.
  auto nextRun = [&] {
    screen = std::make_shared<librarytest::RecordingScreen>();
    wire();
    screen->setInput(input);
    launch();
    loadPlanNamed("B");
    EXPECT_EQ(screen->loadedPlan(), indexOf("B"));
  };
  // An edit is written, and the run ends before the user pauses.
  edit(5);
  flush();
  ASSERT_EQ(wallsOnDisk("B"), 3);
  ASSERT_FALSE(renderer->previewRequested);
  ASSERT_EQ(testsupport::readFile(documents / "B.tsy" / "plan.screenshot3D"), before);
  ASSERT_TRUE(librarytest::opened(documents / "B.tsy")->previewsOutdated());

  nextRun();
  loop.advance(1.1);  // a pause, as an edit's previews wait for
  ASSERT_TRUE(renderer->previewRequested);
  renderer->frame();
  settle();
  EXPECT_EQ(wallsOnDisk("B"), 3);
  EXPECT_NE(testsupport::readFile(documents / "B.tsy" / "plan.screenshot3D"), before);
  EXPECT_EQ(thumbnailsVersionOnDisk(), 2);
  EXPECT_FALSE(librarytest::opened(documents / "B.tsy")->previewsOutdated());

  // Drawn, they are not drawn again.
  renderer->previewRequested = false;
  nextRun();
  loop.advance(5.0);
  EXPECT_FALSE(renderer->previewRequested);
  EXPECT_FALSE(screen->isSaving());
}

TEST_F(PausedPreviewTest, AnEditWaitingToBeWrittenGoesToThePlanItWasMadeIn) {
  const std::string c = testsupport::readFile(documents / "C.tsy" / "plan.data");
  edit(5);
  // Another plan opens before the main loop turned.
  screen->setSelectedPlan(indexOf("C"));
  screen->loadPlan();
  settle();
  EXPECT_EQ(screen->loadedPlan(), indexOf("C"));
  EXPECT_EQ(wallsOnDisk("B"), 3);
  EXPECT_EQ(testsupport::readFile(documents / "C.tsy" / "plan.data"), c);
}

// A plan replaced by another (handed over, or opened from the panel) while
// what belongs to it is still pending: previews due at the next frame, and
// a typed name that the replacement ends, which saves it. The load is
// posted; a frame drawn before it runs finds the model still holding the
// plan replaced, and whatever it saves goes to that plan's package.
class ReplacedPlanTest : public ProjectTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    defaults().setBool(true, settings::kFirstTimeLaunch);
    makePlan(documents.path(), "Open", GetParam());
    makePlan(documents.path(), "Arrived", 3);
    launch();
    loadPlanNamed("Open");
    renderer->frame();
    settle();
    screen->setInput(input);
  }
  int wallsOnDisk(const std::string& name) {
    auto doc = librarytest::opened(documents / (name + ".tsy"));
    return doc && doc->plan() ? doc->plan()->hwalls_size() : -1;
  }
  std::size_t wallsInModel() { return vault.land_surveyor().walls().size(); }
  // File access and main-queue work, without letting time pass.
  void flush() {
    for (int round = 0; round < 10; ++round) {
      for (auto& doc : screen->documentsInFlight()) doc->waitForFileAccess();
      platform::GlobalQueue::shared().waitUntilIdle();
      loop.runUntilIdle();
    }
  }

  std::shared_ptr<librarytest::FakeInput> input = std::make_shared<librarytest::FakeInput>();
};

TEST_P(ReplacedPlanTest, AFrameBeforeThePostedLoadSavesIntoThePlanReplacedAndTheOtherLoadsAsItIs) {
  const int walls = GetParam();
  ASSERT_EQ(wallsInModel(), static_cast<std::size_t>(walls));
  bool resolved = false;
  // An edit, written at once; the user then pauses over a room's name
  // being typed, and its previews are due at the next frame.
  input->touch();
  vault.land_surveyor().add_walls({0, 5}, {3, 5}, resolved);
  screen->save_plan();
  loop.advance(30.0);
  flush();
  ASSERT_TRUE(renderer->previewRequested);
  ASSERT_EQ(wallsOnDisk("Open"), walls + 1);

  // The other plan comes: the typing ends first and is saved, as the
  // editor saves it, which asks for previews too.
  neighbours->onCancelGestures = [&] {
    vault.land_surveyor().add_walls({0, 7}, {3, 7}, resolved);
    screen->save_plan();
  };
  const int cancels = neighbours->cancels;
  screen->setSelectedPlan(indexOf("Arrived"));
  screen->loadPlan();
  EXPECT_EQ(neighbours->cancels, cancels + 1);
  EXPECT_EQ(screen->loadedURL(), documents / "Open.tsy") << "the model still holds the plan replaced";
  EXPECT_TRUE(screen->loadingIndicator().isShown());
  // Frames before the load: the previews due, then those of the ended
  // typing once they are released.
  renderer->frame();
  screen->finishSaving();
  renderer->frame();
  settle();

  EXPECT_EQ(screen->loadedURL(), documents / "Arrived.tsy");
  EXPECT_EQ(wallsInModel(), 3u) << "the plan that came, as it came";
  EXPECT_EQ(wallsOnDisk("Arrived"), 3);
  EXPECT_EQ(wallsOnDisk("Open"), walls + 2) << "the edit and the ended typing stay with their plan";
  EXPECT_FALSE(screen->isSaving());

  // Reopened, each plan is what was saved into it.
  screen->setSelectedPlan(indexOf("Open"));
  screen->loadPlan();
  settle();
  EXPECT_EQ(wallsInModel(), static_cast<std::size_t>(walls + 2));
}

TEST_P(ReplacedPlanTest, APostedLoadTakenOverOrWhosePlanGoesLeavesTheModelAndItsPackageTogether) {
  makePlan(documents.path(), "Third", 4);
  screen->updatePlanList({documents / "Open.tsy", documents / "Arrived.tsy", documents / "Third.tsy"}, nullptr);
  settle();

  // Two loads posted in a row: only the last runs.
  screen->setSelectedPlan(indexOf("Arrived"));
  screen->loadPlan();
  screen->setSelectedPlan(indexOf("Third"));
  screen->loadPlan();
  settle();
  EXPECT_EQ(screen->loadedURL(), documents / "Third.tsy");
  EXPECT_EQ(wallsInModel(), 4u);

  // The plan being loaded goes elsewhere before its load runs: the editor
  // keeps its plan, and saves go on going to it.
  screen->setSelectedPlan(indexOf("Open"));
  screen->loadPlan();
  fs::remove_all(documents / "Open.tsy");
  screen->updatePlanList({documents / "Arrived.tsy", documents / "Third.tsy"}, nullptr);
  settle();
  EXPECT_EQ(screen->loadedURL(), documents / "Third.tsy");
  EXPECT_EQ(wallsInModel(), 4u);
  EXPECT_FALSE(screen->loadingIndicator().isShown());
  EXPECT_TRUE(showHide->isEnabled());
  EXPECT_TRUE(screen->shouldShowMenu()) << "the panel stays away from the plan in the editor";
  bool resolved = false;
  vault.land_surveyor().add_walls({0, 5}, {3, 5}, resolved);
  screen->save_plan();
  renderer->frame();
  settle();
  EXPECT_EQ(wallsOnDisk("Third"), 5);
  EXPECT_EQ(wallsOnDisk("Arrived"), 3);
}

INSTANTIATE_TEST_SUITE_P(SmallAndLarge, ReplacedPlanTest, ::testing::Values(2, 2500),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Walls" + std::to_string(info.param);
                         });

TEST_F(ProjectSaveTest, TheCrashReportHoldsTheTextOfThePlanLastSaved) {
  bool resolved = false;
  vault.land_surveyor().add_walls({0, 7}, {3, 7}, resolved);
  screen->save_plan();
  renderer->frame();
  settle();
  const auto value = crashKey(analytics::key::kPlanData);
  ASSERT_TRUE(value);
  const std::string* text = std::get_if<std::string>(&*value);
  ASSERT_TRUE(text);
  protocol::Plan logged;
  ASSERT_TRUE(serialization::parseText(*text, logged));
  EXPECT_EQ(logged.hwalls_size(), 3);
  EXPECT_EQ(logged.name(), "B");
}

TEST(LoadingIndicatorTest, ShowsAPercentageAboveTheAlertsAndHidesOnce) {
  ui::Application::shared().reset();
  LoadingIndicator indicator;
  indicator.updateLoadingWheel(10);
  EXPECT_FALSE(indicator.isShown());
  indicator.showLoadingWheel();
  indicator.showLoadingWheel();
  ASSERT_TRUE(indicator.loadingWindow());
  EXPECT_GT(indicator.loadingWindow()->windowLevel(), ui::WindowLevelAlert);
  EXPECT_EQ(ui::Application::shared().windows().size(), 1u) << "a second show replaces the window";
  indicator.updateLoadingWheel(42);
  EXPECT_EQ(indicator.text(), platform::localizedString("Loading") + " : 42%");
  indicator.hideLoadingWheel();
  indicator.hideLoadingWheel();
  EXPECT_FALSE(indicator.isShown());
  EXPECT_TRUE(ui::Application::shared().windows().empty());
  ui::Application::shared().reset();
}

}  // namespace

namespace {

TEST_F(ProjectTest, LoadingAgainWithThePanelOpenListsNewFilesAndLeavesThePlanInTheEditorAlone) {
  defaults().setBool(true, settings::kFirstTimeLaunch);
  makePlan(documents.path(), "A", 1);
  makePlan(documents.path(), "B", 2);
  launch();
  loadPlanNamed("A");
  ASSERT_EQ(screen->loadedPlan(), indexOf("A"));
  // An edit since: what a load from the file would undo.
  vault.clear_model();

  // The panel open, a plan copied in, and the application active again.
  screen->show_hide_menu();
  settle();
  ASSERT_FALSE(screen->shouldShowMenu());
  makePlan(documents.path(), "C");
  screen->preStartLoading();
  settle();
  EXPECT_EQ(listedNames().size(), 3u);
  EXPECT_GE(indexOf("C"), 0);
  EXPECT_EQ(screen->loadedPlan(), indexOf("A"));
  EXPECT_FALSE(screen->needLoadPlan());

  screen->show_hide_menu();
  settle();
  EXPECT_TRUE(screen->shouldShowMenu());
  EXPECT_TRUE(vault.land_surveyor().walls().empty()) << "the plan was read again from its file";
}

}  // namespace
