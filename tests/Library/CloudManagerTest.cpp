// The cloud document store over a scriptable cloud.
#include <filesystem>
#include <functional>
#include <vector>

#include "CloudFixture.h"

using platform::cloud::DownloadingStatus;
using URL = CloudManager::URL;
using URLs = std::vector<URL>;

namespace {

class CloudManagerTest : public CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    // Every handler records what it is given. The all-up-to-date handler also keeps its resume
    // callback, so each test decides when the manager may go on.
    manager->setOnUpdateBlock([this](int progress) { progress_reports.push_back(progress); });
    manager->setOnFinishDownloadingItemBlock([this](const URL& url) { finished.push_back(url); });
    manager->setAllFileUpToDateBlock([this](const URLs& list, std::function<void()> resume) {
      handed_over.push_back(list);
      this->resume = std::move(resume);
    });
  }

  std::vector<int> progress_reports;
  URLs finished;
  std::vector<URLs> handed_over;
  std::function<void()> resume;
};

}  // namespace

TEST_F(CloudManagerTest, HandsOverOnlyOnceTheMissingPackageHasDownloaded) {
  const URL a = cloud->addItem("A.tsy", DownloadingStatus::Current);
  const URL b = cloud->addItem("B.tsy", DownloadingStatus::NotDownloaded);
  const URL c = cloud->addItem("C.tsy", DownloadingStatus::Current);
  cloud->addItem("notes.txt", DownloadingStatus::NotDownloaded);  // not a plan

  manager->setupQuery();
  loop.runUntilIdle();
  // Of the three .tsy plans, A and C are current, and notes.txt is not counted. The report goes 0,
  // then 66 for two of three (whole percent rounded down), and 100 once B arrives.
  EXPECT_EQ(progress_reports, (std::vector<int>{0, 66}));
  EXPECT_EQ(cloud->downloadRequests(), URLs{b});
  EXPECT_EQ(manager->currentlyDownloadingPlanList(), URLs{b});
  // Only plans that are already current are listed. B joins when its download finishes, and the
  // hand-over then keeps the order a, b, c.
  EXPECT_EQ(manager->planList(), (URLs{a, c}));
  EXPECT_TRUE(handed_over.empty());
  EXPECT_TRUE(finished.empty());

  cloud->finishDownload(b);
  cloud->deliverQueryUpdate();
  loop.runUntilIdle();
  EXPECT_EQ(progress_reports.back(), 100);
  EXPECT_EQ(finished, URLs{b});
  ASSERT_EQ(handed_over.size(), 1u);
  EXPECT_EQ(handed_over[0], (URLs{a, b, c}));
  // The flag checked here is set once the complete list has been handed over.
  EXPECT_TRUE(manager->queryResultProcessStoped());
}

// Updates that arrive after registerUpdate, while a handed-over list is still being processed, are
// held back until that list's resume runs.
TEST_F(CloudManagerTest, ReportsWhileTheListIsProcessedWaitForTheResume) {
  const URL a = cloud->addItem("A.tsy", DownloadingStatus::Current);
  manager->setupQuery();
  loop.runUntilIdle();
  ASSERT_EQ(handed_over.size(), 1u);
  const std::size_t reports = progress_reports.size();
  const auto first_resume = resume;

  // The projects menu opens while the list is still being registered.
  manager->registerUpdate();
  const URL d = cloud->addItem("D.tsy", DownloadingStatus::Current);
  cloud->deliverQueryUpdate();
  loop.runUntilIdle();
  EXPECT_EQ(handed_over.size(), 1u);
  EXPECT_EQ(progress_reports.size(), reports);
  EXPECT_EQ(manager->planList(), URLs{a});

  // Running the kept resume releases the held update, which is gathered into a second hand-over of
  // a and d.
  first_resume();
  loop.runUntilIdle();
  ASSERT_EQ(handed_over.size(), 2u);
  EXPECT_EQ(handed_over[1], (URLs{a, d}));

  // A stale resume does not end the processing of the newer list.
  first_resume();
  EXPECT_TRUE(manager->queryResultProcessStoped());

  // Reports held back for a query stopped since (the library went local)
  // are dropped.
  manager->registerUpdate();
  cloud->addItem("E.tsy", DownloadingStatus::Current);
  cloud->deliverQueryUpdate();
  loop.runUntilIdle();
  // Stopping before the resume means the held update belongs to a stopped query, so the resume
  // hands nothing over and the flag stays false.
  manager->stopQuery();
  resume();
  loop.runUntilIdle();
  EXPECT_EQ(handed_over.size(), 2u);
  EXPECT_FALSE(manager->queryResultProcessStoped());
}

TEST_F(CloudManagerTest, AnEmptyContainerHandsOverAnEmptyList) {
  manager->setupQuery();
  loop.runUntilIdle();
  // With no plans at all, both reports are 0 rather than a division by zero.
  EXPECT_EQ(progress_reports, (std::vector<int>{0, 0}));
  ASSERT_EQ(handed_over.size(), 1u);
  EXPECT_TRUE(handed_over[0].empty());
}

TEST_F(CloudManagerTest, DownloadsThatCannotStartDoNotHoldTheListBack) {
  const URL a = cloud->addItem("A.tsy", DownloadingStatus::Current);
  const URL b = cloud->addItem("B.tsy", DownloadingStatus::NotDownloaded);
  cloud->refuseDownload(b, "no space left");

  manager->setupQuery();
  loop.runUntilIdle();
  EXPECT_EQ(cloud->downloadRequests(), URLs{b});
  EXPECT_TRUE(manager->currentlyDownloadingPlanList().empty());
  // 50 is one current plan out of two. The refused download is not kept as downloading, so A alone
  // is handed over.
  EXPECT_EQ(progress_reports.back(), 50);
  ASSERT_EQ(handed_over.size(), 1u);
  EXPECT_EQ(handed_over[0], URLs{a});
}

TEST_F(CloudManagerTest, WithoutConnectionWhatIsCurrentGoesAtOnce) {
  const URL a = cloud->addItem("A.tsy", DownloadingStatus::Current);
  const URL b = cloud->addItem("B.tsy", DownloadingStatus::Downloaded);
  const URL n = cloud->addItem("New.tsy", DownloadingStatus::Current, /*uploaded=*/false);
  manager->setConnectionAvailable(false);

  manager->setupQuery();
  loop.runUntilIdle();
  ASSERT_EQ(handed_over.size(), 1u);
  // Without a connection, the Current items go at once. B, which is Downloaded but not Current, is
  // counted as still downloading.
  EXPECT_EQ(handed_over[0], (URLs{a, n}));
  EXPECT_EQ(manager->currentlyDownloadingPlanList(), URLs{b});
  // Uploads are only tracked while there is a connection.
  EXPECT_TRUE(manager->isFileUploaded(n));
}

TEST_F(CloudManagerTest, PackagesNotYetUploadedAreListedAndReported) {
  const URL a = cloud->addItem("A.tsy", DownloadingStatus::Current);
  const URL n = cloud->addItem("New.tsy", DownloadingStatus::Downloaded, /*uploaded=*/false);
  const URL u = cloud->addItem("Unread.tsy", DownloadingStatus::Current);
  // An unreadable upload state counts as not yet uploaded, like New.tsy.
  cloud->setUploaded(u, std::nullopt);

  manager->setupQuery();
  loop.runUntilIdle();
  EXPECT_EQ(manager->planList(), (URLs{a, n, u}));
  EXPECT_EQ(manager->currentlyUploadingPlanList(), (URLs{n, u}));
  EXPECT_FALSE(manager->isFileUploaded(n));
  EXPECT_TRUE(manager->isFileUploaded(a));
  // New.tsy is still being brought up to date.
  EXPECT_TRUE(handed_over.empty());
}

// A second setupQuery while a query runs gathers the list again and hands it to the handler, even
// after the first resume.
TEST_F(CloudManagerTest, SettingUpARunningQueryGathersAgainForTheNewHandler) {
  const URL a = cloud->addItem("A.tsy", DownloadingStatus::Current);
  manager->setupQuery();
  loop.runUntilIdle();
  ASSERT_EQ(handed_over.size(), 1u);
  resume();
  loop.runUntilIdle();
  ASSERT_EQ(handed_over.size(), 1u);

  // The application becomes active again and the library reloads.
  manager->setupQuery();
  loop.runUntilIdle();
  ASSERT_EQ(handed_over.size(), 2u);
  EXPECT_EQ(handed_over[1], URLs{a});

  // Once stopped, the store's changes are no longer reported.
  resume();
  manager->stopQuery();
  cloud->addItem("B.tsy", DownloadingStatus::Current);
  cloud->deliverQueryUpdate();
  loop.runUntilIdle();
  EXPECT_EQ(handed_over.size(), 2u);
}

TEST_F(CloudManagerTest, EnablingFindsTheContainerAndMakesItsDocumentsFolder) {
  int completions = 0;
  manager->enableCloud(true, [&] { ++completions; });
  EXPECT_TRUE(manager->isCloudEnabled());
  EXPECT_EQ(completions, 0);  // the lookup runs on the global queue
  settle();
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(manager->isCloudEnabled());
  EXPECT_EQ(crashKey("isCloudEnabled"), platform::services::Value(true));
  ASSERT_TRUE(manager->dataDirectoryURL());
  EXPECT_EQ(*manager->dataDirectoryURL(), container.path());
  // The documents folder is always the container's Documents subfolder, and enabling creates it.
  EXPECT_EQ(manager->documentsDirectoryURL(), container.path() / "Documents");
  EXPECT_TRUE(std::filesystem::is_directory(container.path() / "Documents"));

  testsupport::writeFile(container.path() / "Documents" / "x", "x");
  EXPECT_EQ(manager->listCloudDocument(), URLs{container.path() / "Documents" / "x"});
  cloud->signOut();
  // Once signed out, listing gives nullopt rather than an empty list.
  EXPECT_EQ(manager->listCloudDocument(), std::nullopt);
}

TEST_F(CloudManagerTest, DisablingCompletesBeforeReturningWithoutTheContainer) {
  int completions = 0;
  manager->enableCloud(false, [&] { ++completions; });
  // Disabling runs the completion before enableCloud returns, with no lookup on the global queue.
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(manager->isCloudEnabled());
  EXPECT_EQ(crashKey("isCloudEnabled"), platform::services::Value(false));
  settle();
  EXPECT_EQ(manager->dataDirectoryURL(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(container.path() / "Documents"));
}

TEST_F(CloudManagerTest, AContainerThatCannotBeHadLeavesTheCloudOff) {
  const std::filesystem::path blocked = container / "blocked";
  std::filesystem::create_directory(blocked);
  testsupport::writeFile(blocked / "Documents", "a file where the folder should be");

  const std::vector<std::optional<std::filesystem::path>> containers = {
      std::nullopt, std::filesystem::path("relative/container"), blocked};
  // The three containers are none, a relative path and one whose Documents is a file. Each one
  // leaves the cloud off, with the completion run exactly once.
  for (const auto& given : containers) {
    SCOPED_TRACE(given ? given->string() : "none");
    cloud->setContainerURL(given);
    int completions = 0;
    manager->enableCloud(true, [&] { ++completions; });
    settle();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(manager->isCloudEnabled());
    EXPECT_EQ(crashKey("isCloudEnabled"), platform::services::Value(false));
    EXPECT_EQ(manager->dataDirectoryURL(), std::nullopt);
    EXPECT_EQ(manager->documentsDirectoryURL(), std::nullopt);
  }
  // The relative path must never be created relative to the working folder.
  EXPECT_FALSE(std::filesystem::exists("relative/container"));
}

TEST_F(CloudManagerTest, ConflictsOfAWatchedDocumentResolveToTheCurrentVersion) {
  const URL plan = cloud->addItem("Plan.tsy", DownloadingStatus::Current);
  const URL other = cloud->addItem("Other.tsy", DownloadingStatus::Current);
  const auto current = cloud->currentContents(plan);
  bool block_called = false;
  manager->monitorFileStateChangeNotificationForConflict(plan, [&] { block_called = true; });

  // The watched plan's conflict is resolved to its current contents without calling the block. The
  // unwatched item keeps its conflict.
  cloud->addConflictVersion(plan);
  cloud->addConflictVersion(other);  // not watched
  loop.runUntilIdle();
  EXPECT_EQ(cloud->currentContents(plan), current);
  EXPECT_TRUE(cloud->otherVersionsOfItem(plan).empty());
  EXPECT_TRUE(cloud->unresolvedConflictVersionsOfItem(plan).empty());
  EXPECT_EQ(cloud->unresolvedConflictVersionsOfItem(other).size(), 1u);
  EXPECT_FALSE(block_called);

  // After monitoring stops, new conflicts on the plan are left unresolved.
  manager->stopMonitorFileStateChangeNotificationForConflict();
  cloud->addConflictVersion(plan);
  loop.runUntilIdle();
  EXPECT_EQ(cloud->unresolvedConflictVersionsOfItem(plan).size(), 1u);
}

TEST_F(CloudManagerTest, ResolvingWithAnotherVersionTakesItsContents) {
  const URL plan = cloud->addItem("Plan.tsy", DownloadingStatus::Current);
  const auto theirs = cloud->addConflictVersion(plan);
  cloud->addConflictVersion(plan);
  // The plan takes the chosen version's contents, and every other version is removed, including
  // the second conflict.
  manager->resolveConflictWithVersion(plan, theirs);
  EXPECT_EQ(cloud->currentContents(plan), theirs.identifier);
  EXPECT_TRUE(cloud->otherVersionsOfItem(plan).empty());
}
