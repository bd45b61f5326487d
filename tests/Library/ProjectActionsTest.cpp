// The projects screen's actions on whole plans: new, import, duplicate,
// rename and erase.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>

#include "GeneratedInterface/Plan.pb.h"
#include "Library/ProjectCells.h"
#include "Library/SharedPlanArchive.h"
#include "Platform/foundation/Localization.h"
#include "ProjectFixture.h"
#include "TwoRoomPlan.h"
#include "support/LeftFolder.h"

namespace {

namespace fs = std::filesystem;

class ProjectActionsTest : public librarytest::ProjectTest {
 protected:
  void SetUp() override {
    librarytest::ProjectTest::SetUp();
    defaults().setBool(true, settings::kFirstTimeLaunch);
  }
  void launchWith(std::initializer_list<const char*> names) {
    for (const char* name : names) makePlan(documents.path(), name, 1);
    launch();
  }
  // A received shared plan, as a mail attachment is saved.
  fs::path receivedZip(const std::string& name) {
    const fs::path package = makePlan(received.path(), "source-" + name, 3);
    const fs::path zip = received / (name + ".tsy");
    fs::remove(zip);
    std::string error;
    EXPECT_TRUE(library::zipPackage(package, zip, error)) << error;
    return zip;
  }
  std::string loadedName() {
    auto doc = screen->getLoadedPlanDocument();
    return doc ? doc->name() : std::string();
  }
  testsupport::TempDir received{"tessary-received"};
};

TEST_F(ProjectActionsTest, NewPlansGetUniqueCleanNamesAndOpen) {
  launchWith({});
  const std::string n = platform::localizedString("NewFile");
  for (int i = 0; i < 3; ++i) {
    screen->createPlanNamed("");
    settle();
  }
  EXPECT_EQ(listedNames(), (std::vector<std::string>{n, n + "(1)", n + "(2)"}));
  EXPECT_EQ(loadedName(), n + "(2)") << "a new plan is opened";
  screen->createPlanNamed("");
  settle();
  EXPECT_EQ(listedNames().back(), n + "(3)");

  struct Case {
    const char* typed;
    std::string file;
  };
  const Case cases[] = {{"a/b", "a_b"}, {"../../escape", "_.._escape"}, {"...", n + "(4)"},
                        {"tab\there", "tab_here"}, {"  Loft  ", "Loft"}};
  for (const Case& c : cases) {
    screen->createPlanNamed(c.typed);
    settle();
    EXPECT_TRUE(fs::is_directory(documents / (c.file + ".tsy"))) << c.typed;
  }
  EXPECT_FALSE(fs::exists(documents.path().parent_path() / "escape.tsy"));
}

// The new plan's name is asked for in the panel; a plan handed in before
// the answer opens behind the question and closes the panel. The answer's
// plan then opens in the editor as it would have from the panel, and until
// it is loaded, saves go to the plan in the editor.
TEST_F(ProjectActionsTest, ANewPlanNamedAfterAPlanArrivedBehindTheQuestionOpensInTheEditor) {
  launchWith({"A"});
  loadPlanNamed("A");
  screen->show_hide_menu();
  settle();
  ASSERT_FALSE(screen->shouldShowMenu());
  screen->newPlanAlert();
  auto question = topAlert();
  ASSERT_TRUE(question);

  screen->setImportPlan(receivedZip("Arrived"));
  settle();
  ASSERT_EQ(loadedName(), "Arrived");
  ASSERT_TRUE(screen->shouldShowMenu());
  ASSERT_EQ(topAlert(), question) << "the library's question stays";

  question->textFields().front()->setText("Loft");
  ASSERT_TRUE(question->chooseActionWithTitle("OK"));
  // Created, and its load asked for but not run yet: one main-queue turn at
  // a time, each after the file access it waits for, until the load is
  // posted (the plan being loaded is then recorded), so that the load
  // itself is still to come whichever thread ends first.
  for (int round = 0; round < 50 && screen->currentlyLoadedURL() != documents / "Loft.tsy"; ++round) {
    for (auto& doc : screen->documentsInFlight()) doc->waitForFileAccess();
    platform::RunLoop::main().runPending();
  }
  ASSERT_EQ(screen->currentlyLoadedURL(), documents / "Loft.tsy");
  // An edit saved meanwhile is the plan in the editor's.
  EXPECT_EQ(loadedName(), "Arrived");
  bool resolved = false;
  vault.land_surveyor().add_walls({0, 5}, {3, 5}, resolved);
  screen->save_plan();
  renderer->frame();
  settle();

  EXPECT_EQ(loadedName(), "Loft");
  EXPECT_EQ(screen->selectedPlan(), indexOf("Loft"));
  EXPECT_TRUE(screen->shouldShowMenu()) << "the editor shows the new plan, the panel stays away";
  EXPECT_TRUE(vault.land_surveyor().walls().empty());
  EXPECT_EQ(librarytest::opened(documents / "Arrived.tsy")->plan()->hwalls_size(), 4);
  EXPECT_EQ(librarytest::opened(documents / "Loft.tsy")->plan()->hwalls_size(), 0);
}

TEST_F(ProjectActionsTest, ANewPlanNeverReplacesAnUnlistedPackage) {
  launchWith({"A"});
  const fs::path stray = makePlan(documents.path(), "Stray", 2);
  screen->createPlanNamed("Stray");
  settle();
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(librarytest::opened(stray)->getPlan()->hwalls_size(), 2);
  ASSERT_TRUE(topAlert()) << "the user is told why nothing was added";
  EXPECT_EQ(topAlert()->alertTitle(), platform::localizedString("CreateFailedTitle"));
  EXPECT_EQ(topAlert()->message(),
            platform::localizedString("NameTakenReason") + " " + platform::localizedString("NothingAddedMessage"));
}

// A plan that can't be made where plans go (here the folder of plans is
// gone and a file is in its place) is told, and nothing is listed for it;
// a plan received is not taken for a file that is no plan.
TEST_F(ProjectActionsTest, ANewPlanOrACopyThatCantBeWrittenIsToldAndListsNothing) {
  launchWith({"A"});
  loadPlanNamed("A");
  settle();
  screen->setSelectedPlan(indexOf("A"));
  const fs::path moved = documents.path().string() + "-moved";
  fs::rename(documents.path(), moved);
  testsupport::writeFile(documents.path(), "not a folder");
  struct Case {
    std::function<void()> act;
    const char* title;
    std::string message;
  };
  const Case cases[] = {
      {[&] { screen->createPlanNamed("Loft"); }, "CreateFailedTitle",
       platform::localizedString("FolderGoneReason") + " " + platform::localizedString("NothingAddedMessage")},
      {[&] { screen->duplicate_plan(); }, "DuplicateFailedTitle", platform::localizedString("UnreadablePlanMessage")},
      {[&, zip = receivedZip("Arrived")] { screen->importPlan(zip); }, "ImportFailedTitle",
       platform::localizedString("FolderGoneReason") + " " + platform::localizedString("ImportNotWrittenMessage")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ui::Application::shared().reset();
    c.act();
    settle();
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"A"}));
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->alertTitle(), platform::localizedString(c.title));
    EXPECT_EQ(topAlert()->message(), c.message);
  }
  fs::remove(documents.path());
  fs::rename(moved, documents.path());
}

TEST_F(ProjectActionsTest, RenameMendsNamesAsNewDoesSaysWhyItRefusesAndFollowsTheLoadedPlan) {
  launchWith({"A", "B"});
  loadPlanNamed("A");
  screen->setSelectedPlan(indexOf("A"));

  EXPECT_TRUE(screen->renameSelectedPlanDocument("A"));
  EXPECT_TRUE(screen->renameSelectedPlanDocument("  A "));
  EXPECT_TRUE(screen->refreshed.empty());
  EXPECT_FALSE(topAlert());
  // Each refusal says why; unlisted packages are never replaced either.
  makePlan(documents.path(), "Stray", 2);
  struct Refusal {
    const char* typed;
    std::string message;
  };
  const Refusal refusals[] = {
      {"B", "\"B\" " + platform::localizedString("NameAlreadyExist")},
      {" B/", "\"B_\" " + platform::localizedString("NameAlreadyExist")},
      {"Stray", "\"Stray\" " + platform::localizedString("NameAlreadyExist")},
      {"...", "\"...\" " + platform::localizedString("NameCannotBeUsed")},
  };
  makePlan(documents.path(), "B_", 1);
  for (const Refusal& r : refusals) {
    EXPECT_FALSE(screen->renameSelectedPlanDocument(r.typed)) << r.typed;
    ASSERT_TRUE(topAlert()) << r.typed;
    EXPECT_EQ(topAlert()->message(), r.message);
    EXPECT_TRUE(choose("OK"));
  }
  EXPECT_EQ(platform::localizedString("NameCannotBeUsed"), "cannot be used as the name of a plan.");
  EXPECT_EQ(librarytest::opened(documents / "Stray.tsy")->getPlan()->hwalls_size(), 2);
  EXPECT_TRUE(fs::exists(documents / "A.tsy"));
  EXPECT_EQ(screen->getSelectedPlanDocument()->name(), "A");

  // Mended as a new plan's name is.
  EXPECT_TRUE(screen->renameSelectedPlanDocument(".Attic/1 "));
  EXPECT_FALSE(topAlert());
  EXPECT_EQ(screen->getSelectedPlanDocument()->name(), "Attic_1");
  EXPECT_TRUE(screen->renameSelectedPlanDocument("Attic"));
  EXPECT_FALSE(fs::exists(documents / "A.tsy"));
  EXPECT_FALSE(fs::exists(documents / "Attic_1.tsy"));
  EXPECT_EQ(loadedName(), "Attic");
  EXPECT_EQ(screen->currentlyLoadedURL(), documents / "Attic.tsy");
  screen->save_plan();
  renderer->frame();
  settle();
  EXPECT_FALSE(fs::exists(documents / "A.tsy")) << "saves follow the move";
  EXPECT_EQ(screen->saveStatus(), ProjectViewController::SaveStatus::Saved);
}

// A rename confirmed while a write of the plan is on its way: the rename
// waits for the write, not for its end on the main queue, which comes
// after the move. The plan stays under its new name, and every later edit
// goes there.
TEST_F(ProjectActionsTest, ARenameWhileTheEditorsSaveIsWrittenKeepsEveryLaterEditUnderTheNewName) {
  launchWith({"A", "B"});
  loadPlanNamed("A");
  screen->show_hide_menu();  // the panel, over the plan
  settle();
  screen->setSelectedPlan(indexOf("A"));
  bool resolved = false;
  vault.land_surveyor().add_walls({0, 5}, {3, 5}, resolved);
  screen->save_plan();
  platform::RunLoop::main().runPending();  // the write is on its way
  ASSERT_EQ(screen->saveStatus(), ProjectViewController::SaveStatus::Saving);

  ASSERT_TRUE(screen->renameSelectedPlanDocument("Attic"));
  settle();
  EXPECT_EQ(screen->loadedURL(), documents / "Attic.tsy");
  EXPECT_EQ(screen->loadedPlan(), indexOf("Attic"));

  vault.land_surveyor().add_walls({0, 8}, {3, 8}, resolved);
  screen->save_plan();
  settle();
  EXPECT_EQ(screen->saveStatus(), ProjectViewController::SaveStatus::Saved);
  EXPECT_EQ(librarytest::opened(documents / "Attic.tsy")->plan()->hwalls_size(), 3);
  EXPECT_FALSE(fs::exists(documents / "A.tsy"));
  EXPECT_FALSE(topAlert()) << "nothing was deleted";
}

// The same while a new plan is still being made: it opens under the name
// it was given.
TEST_F(ProjectActionsTest, ANewPlanRenamedWhileItIsMadeOpensUnderItsNewName) {
  launchWith({"A"});
  loadPlanNamed("A");
  screen->show_hide_menu();
  settle();
  screen->createPlanNamed("Loft");
  auto made = screen->getSelectedPlanDocument();
  ASSERT_TRUE(made);
  ASSERT_EQ(made->name(), "Loft");
  ASSERT_TRUE(screen->renameSelectedPlanDocument("Attic"));
  settle();
  EXPECT_EQ(loadedName(), "Attic");
  EXPECT_EQ(screen->loadedURL(), documents / "Attic.tsy");

  bool resolved = false;
  vault.land_surveyor().add_walls({0, 5}, {3, 5}, resolved);
  screen->save_plan();
  settle();
  EXPECT_EQ(screen->saveStatus(), ProjectViewController::SaveStatus::Saved);
  EXPECT_EQ(librarytest::opened(documents / "Attic.tsy")->plan()->hwalls_size(), 1);
  EXPECT_FALSE(fs::exists(documents / "Loft.tsy"));
}

// A plan renamed while a listing reads it again (it changed elsewhere):
// the listing never brings back the name it had.
TEST_F(ProjectActionsTest, APlanRenamedWhileAListingReadsItIsListedUnderItsNewNameOnly) {
  launchWith({"A", "B"});
  loadPlanNamed("B");
  screen->show_hide_menu();
  settle();
  testsupport::writeFile(documents / "A.tsy" / "extra", "x");
  fs::remove(documents / "A.tsy" / "extra");
  screen->updatePlanList({documents / "A.tsy", documents / "B.tsy"}, nullptr);
  // Read, and its end not yet run.
  for (auto& doc : screen->documentsInFlight()) doc->waitForFileAccess();
  screen->setSelectedPlan(indexOf("A"));
  ASSERT_TRUE(screen->renameSelectedPlanDocument("Attic"));
  settle();
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"Attic", "B"}));
}

TEST_F(ProjectActionsTest, ImportsAreSelectedOpenedAndNeverMergedIntoAnExistingPackage) {
  launchWith({"A"});
  const fs::path zip = receivedZip("Kitchen");
  const char* expected[] = {"Kitchen", "Kitchen(mail)", "Kitchen(mail)(1)"};
  for (const char* name : expected) {
    screen->setImportPlan(zip);
    screen->loadingDone();
    settle();
    EXPECT_EQ(screen->selectedPlan(), indexOf(name));
    EXPECT_EQ(loadedName(), name);
    EXPECT_EQ(vault.land_surveyor().walls().size(), 3u);
  }
  EXPECT_TRUE(fs::exists(zip)) << "the received file stays where it was";
  EXPECT_TRUE(screen->pendingImports().empty());
}

TEST_F(ProjectActionsTest, PlansReceivedTogetherAreAllImportedInTurnAndTheLastOpensWhicheverScreenShows) {
  launchWith({"A"});
  loadPlanNamed("A");
  struct Case {
    const char* screen;
    bool panelOpen;
    bool loaded;  // received once the library is listed, or while it is listed anew
  };
  const Case cases[] = {{"editor", false, true}, {"panel", true, true}, {"editor", false, false}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen + std::string(c.loaded ? "" : ", while the library is listed anew"));
    if (screen->shouldShowMenu() == c.panelOpen) {
      screen->show_hide_menu();
      settle();
    }
    ASSERT_EQ(!screen->shouldShowMenu(), c.panelOpen);
    const std::string first = "First" + std::to_string(round), last = "Last" + std::to_string(round);
    ++round;
    const fs::path zips[] = {receivedZip(first), receivedZip(last)};
    if (!c.loaded) screen->preStartLoading();
    for (const fs::path& zip : zips) screen->setImportPlan(zip);
    settle();
    EXPECT_GE(indexOf(first), 0);
    EXPECT_GE(indexOf(last), 0);
    EXPECT_EQ(screen->selectedPlan(), indexOf(last));
    EXPECT_EQ(loadedName(), last);
    EXPECT_TRUE(screen->shouldShowMenu()) << "the panel is closed over the plan";
    EXPECT_TRUE(screen->pendingImports().empty());
  }
}

// A cloud whose container lookup waits until it is let through.
class GatedCloud : public platform::cloud::ScriptableUbiquityStore {
 public:
  std::optional<platform::cloud::Path> containerURL() const override {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_open; });
    return ScriptableUbiquityStore::containerURL();
  }
  void setOpen(bool open) {
    {
      std::lock_guard lock(m_mutex);
      m_open = open;
    }
    m_changed.notify_all();
  }
  ~GatedCloud() override { setOpen(true); }

 private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  bool m_open = true;
};

// Made active as a plan is handed in, the application lists the library
// anew; with the cloud folder it first looks the container up, off the main
// thread. A plan received meanwhile waits for that listing, whose end
// selects the remembered plan, and then opens: it is never opened first and
// replaced by the remembered plan, which the closing panel would load.
TEST_F(ProjectActionsTest, APlanReceivedWhileTheCloudFolderIsLookedUpIsOpenedWhicheverScreenShows) {
  auto gated = std::make_shared<GatedCloud>();
  gated->signIn("alice");
  gated->setContainerURL(container.path());
  manager->setStore(gated);
  defaults().setObject(platform::PlistValue("YES"), settings::kUseICloudStorage);
  defaults().setBool(true, settings::kSettingsCloudEnable);
  fs::create_directories(container / "Documents");
  for (const char* name : {"A", "B"}) {
    makePlan(container / "Documents", name, 1);
    gated->addItem(std::string(name) + ".tsy", platform::cloud::DownloadingStatus::Current);
  }
  launch();
  ASSERT_TRUE(manager->isCloudEnabled());
  loadPlanNamed("A");
  ASSERT_EQ(loadedName(), "A");
  // File access and main-queue work, time standing still.
  auto flush = [&] {
    for (int round = 0; round < 10; ++round) {
      for (auto& doc : screen->documentsInFlight()) doc->waitForFileAccess();
      loop.runUntilIdle();
    }
  };
  int round = 0;
  for (const bool panelOpen : {true, false}) {
    SCOPED_TRACE(panelOpen ? "panel" : "editor");
    if (screen->shouldShowMenu() == panelOpen) {
      screen->show_hide_menu();
      settle();
    }
    const std::string name = "Flat" + std::to_string(round++);
    const fs::path zip = receivedZip(name);
    // Received while the container is looked up; the lookup ends before the
    // panel has closed over what was opened meanwhile.
    gated->setOpen(false);
    screen->preStartLoading();
    screen->setImportPlan(zip);
    flush();
    gated->setOpen(true);
    platform::GlobalQueue::shared().waitUntilIdle();
    gated->addItem(name + ".tsy", platform::cloud::DownloadingStatus::Current);
    flush();
    settle();
    EXPECT_TRUE(fs::exists(container / "Documents" / (name + ".tsy") / "plan.data"));
    EXPECT_EQ(screen->selectedPlan(), indexOf(name));
    EXPECT_EQ(loadedName(), name);
    EXPECT_EQ(vault.land_surveyor().walls().size(), 3u);
    EXPECT_TRUE(screen->shouldShowMenu()) << "the panel is closed over the plan";
  }
}

TEST_F(ProjectActionsTest, APackageHandedInWithItsPlanAloneIsListedWithItsRooms) {
  launchWith({"A"});
  const fs::path package = received / "Two rooms.tsy";
  fs::create_directories(package);
  testsupport::writeFile(package / "plan.data", librarytest::twoRoomPlan().SerializeAsString());
  // Zipped under its own name, as a package handed to the program is.
  const fs::path zip = received / "handed" / "Two rooms.tsy";
  fs::create_directories(zip.parent_path());
  std::string error;
  ASSERT_TRUE(library::zipPackage(package, zip, error)) << error;
  screen->importPlan(zip);
  settle();
  ASSERT_EQ(listedNames(), (std::vector<std::string>{"A", "Two rooms"}));
  EXPECT_EQ(screen->selectedPlan(), indexOf("Two rooms"));
  const auto listed = screen->getPlanDocument(indexOf("Two rooms"));
  EXPECT_EQ(library::measuredTotals(listed->metadata()->measuredArray()), "Number of rooms: 2, Total area 19.0 m²");
  // The editor has the plan, with the same rooms.
  EXPECT_EQ(vault.room_summaries().size(), 2u);
}

TEST_F(ProjectActionsTest, AHostileImportListsNothing) {
  launchWith({"A"});
  const fs::path zip = received / "Evil.tsy";
  {
    // A real package plus an entry that climbs out.
    const fs::path package = makePlan(received.path(), "inside", 1);
    std::string error;
    ASSERT_TRUE(library::zipPackage(package, received / "ok.zip", error));
    std::string bytes = testsupport::readFile(received / "ok.zip");
    // Rename "plan.metadata" to "../../x.tsy" (same length) in both headers.
    for (std::size_t at; (at = bytes.find("plan.metadata")) != std::string::npos;) bytes.replace(at, 13, "../../mx.data");
    testsupport::writeFile(zip, bytes);
  }
  screen->importPlan(zip);
  settle();
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"A"}));
  EXPECT_FALSE(fs::exists(documents.path().parent_path().parent_path() / "mx.data"));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(documents.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, (std::vector<std::string>{"A.tsy"}));
  ASSERT_TRUE(topAlert()) << "the user is told the file was not taken";
  EXPECT_EQ(topAlert()->alertTitle(), platform::localizedString("ImportFailedTitle"));
}

TEST_F(ProjectActionsTest, AnImportWhosePlanCannotBeReadIsNotReceived) {
  launchWith({"A"});
  for (const char* plan : {"", "not a plan"}) {
    SCOPED_TRACE(plan);
    const fs::path package = makePlan(received.path(), "Broken", 1);
    testsupport::writeFile(package / "plan.data", plan);
    const fs::path zip = received / "Broken.tsy.zip";
    fs::remove(zip);
    std::string error;
    ASSERT_TRUE(library::zipPackage(package, zip, error)) << error;
    fs::remove_all(package);
    screen->importPlan(zip);
    settle();
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"A"}));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(documents.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{"A.tsy"}));
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->alertTitle(), platform::localizedString("ImportFailedTitle"));
    EXPECT_EQ(platform::localizedString("ImportFailedTitle"), "Plan not received");
    EXPECT_TRUE(choose("Ok"));
  }
}

TEST_F(ProjectActionsTest, WhatAnImportCutShortLeftGoesAtStartButNotWhatARunningCopyImports) {
  makePlan(documents.path(), "A", 1);
  testsupport::makeOldFolder(documents / ".import-Ab12Cd");
  testsupport::HeldFolder running(documents / ".import-Ef34Gh");
  ASSERT_TRUE(running.held());
  launch();
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"A"}));
  EXPECT_FALSE(fs::exists(documents / ".import-Ab12Cd"));
  EXPECT_TRUE(fs::exists(documents / ".import-Ef34Gh" / "left"));
  EXPECT_TRUE(fs::exists(documents / "A.tsy" / "plan.data"));
}

TEST_F(ProjectActionsTest, DuplicateCopiesPlanCommentAndPicturesAndKeepsTheSelection) {
  makePlan(documents.path(), "Kitchen", 1);
  {
    // Pictures drawn of the plan, as an edit leaves them.
    auto doc = librarytest::opened(documents / "Kitchen.tsy");
    doc->setPreview2D(librarytest::twoTone(640, 480));
    doc->setPreview3D(librarytest::twoTone(640, 480));
    doc->metadata()->setPreviewedPlan(PlanDocument::planDigest(*doc->planBytes()));
    ASSERT_TRUE(librarytest::save(*doc, platform::SaveOperation::ForOverwriting));
  }
  launchWith({"B"});
  screen->setSelectedPlan(indexOf("Kitchen"));
  screen->saveMetaData("North side");
  settle();
  screen->duplicate_plan();
  settle();
  screen->duplicate_plan();
  settle();
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"Kitchen", "B", "Kitchen(1)", "Kitchen(2)"}));
  EXPECT_EQ(screen->selectedPlan(), indexOf("Kitchen"));
  auto copy = librarytest::opened(documents / "Kitchen(1).tsy");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->getPlan()->hwalls_size(), 1);
  EXPECT_EQ(copy->getPlan()->name(), "Kitchen");
  EXPECT_EQ(copy->metadata()->comment(), "North side");
  // The very pictures of the original, in the package and to share.
  for (const char* entry : {"plan.screenshot2D", "plan.screenshot3D"}) {
    const std::string original = testsupport::readFile(documents / "Kitchen.tsy" / entry);
    EXPECT_GT(original.size(), 1000u) << entry;
    EXPECT_TRUE(testsupport::readFile(documents / "Kitchen(1).tsy" / entry) == original) << entry;
  }
  ASSERT_TRUE(copy->screenShot3D());
  EXPECT_EQ(copy->screenShot3D()->width, 640);
  const auto listed = screen->getPlanDocument(indexOf("Kitchen(2)"));
  ASSERT_TRUE(listed);
  ASSERT_TRUE(listed->screenShot2D());
  EXPECT_TRUE(librarytest::redOnTop(*listed->screenShot2D()));
  ASSERT_TRUE(listed->screenShot3D());
}

TEST_F(ProjectActionsTest, ErasingTheOnlyPlanEmptiesTheListAndOpensThePanel) {
  launchWith({"A"});
  loadPlanNamed("A");
  screen->erase_plan();
  ASSERT_TRUE(topAlert());
  ASSERT_TRUE(topAlert()->chooseActionWithTitle(platform::localizedString("Ok")));
  settle();
  EXPECT_TRUE(screen->planDocuments().empty());
  EXPECT_FALSE(fs::exists(documents / "A.tsy"));
  EXPECT_EQ(screen->selectedPlan(), -1);
  EXPECT_EQ(screen->loadedPlan(), -1);
  EXPECT_FALSE(screen->shouldShowMenu());
  EXPECT_FALSE(showHide->isEnabled());
}

TEST_F(ProjectActionsTest, ErasingAnotherPlanMarksTheNeighbourForLoadingAndWaitsForPendingWrites) {
  launchWith({"A", "B", "C"});
  loadPlanNamed("A");
  screen->setSelectedPlan(indexOf("C"));
  screen->saveMetaData("queued");  // a write still running when the erase comes
  EXPECT_TRUE(screen->deletePlanDocument(screen->getSelectedPlanDocument()));
  settle();
  EXPECT_FALSE(fs::exists(documents / "C.tsy")) << "the queued write did not bring it back";
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(screen->selectedPlan(), indexOf("B"));
  EXPECT_TRUE(screen->needLoadPlan());
}

TEST_F(ProjectActionsTest, AFailedDeleteKeepsTheEntryAndSaysSo) {
  launchWith({"A"});
  auto unremovable = std::make_shared<PlanDocument>("/proc/version");
  screen->insertSortPlanDocument(unremovable);
  const auto before = listedNames();
  EXPECT_FALSE(screen->deletePlanDocument(unremovable));
  EXPECT_EQ(listedNames(), before);
  ASSERT_TRUE(topAlert());
  EXPECT_EQ(topAlert()->message(), platform::localizedString("DeletionFailed"));
}

}  // namespace

// A plan handed over while the erase question shows is imported, selected
// and opened behind it; the answer still erases the plan it asked about,
// and the plan in the editor keeps its package.
TEST_F(ProjectActionsTest, TheEraseQuestionErasesThePlanItAskedAboutWhateverArrivedMeanwhile) {
  launchWith({"A", "Studio"});
  loadPlanNamed("A");
  screen->show_hide_menu();
  settle();
  ASSERT_FALSE(screen->shouldShowMenu()) << "the panel is open";
  screen->setSelectedPlan(indexOf("Studio"));
  screen->erase_plan();
  ASSERT_TRUE(topAlert());

  screen->setImportPlan(receivedZip("Arrived"));
  settle();
  ASSERT_EQ(loadedName(), "Arrived");
  ASSERT_TRUE(screen->shouldShowMenu()) << "the panel closed over the plan that came";

  ASSERT_TRUE(topAlert()->chooseActionWithTitle(platform::localizedString("Ok")));
  settle();
  EXPECT_FALSE(fs::exists(documents / "Studio.tsy"));
  EXPECT_TRUE(fs::exists(documents / "Arrived.tsy" / "plan.data"));
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"A", "Arrived"}));
  EXPECT_EQ(loadedName(), "Arrived");
  EXPECT_EQ(screen->selectedPlan(), indexOf("Arrived"));
  EXPECT_FALSE(screen->needLoadPlan());
  EXPECT_TRUE(screen->shouldShowMenu()) << "the editor goes on with the plan that came";
}

// Erasing the plan in the editor while the panel is closed (its question
// answered once the panel went) never leaves the editor on a plan whose
// package is gone: the panel comes over it, and closing it loads another.
TEST_F(ProjectActionsTest, ErasingThePlanInTheEditorBringsThePanelOverIt) {
  launchWith({"A", "B"});
  loadPlanNamed("A");
  ASSERT_TRUE(screen->shouldShowMenu());
  ASSERT_EQ(loadedName(), "A");
  EXPECT_TRUE(screen->deletePlanDocument(screen->getPlanDocument(indexOf("A"))));
  settle();
  EXPECT_FALSE(screen->shouldShowMenu()) << "the panel is over the editor";
  EXPECT_FALSE(screen->loadedURL()) << loadedName();
  screen->show_hide_menu();
  settle();
  EXPECT_EQ(loadedName(), "B");
}
