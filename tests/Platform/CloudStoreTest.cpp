// The ubiquity stand-ins: the folder-backed store, the scriptable store,
// metadata queries and identity tokens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/cloud/FolderUbiquityStore.h"
#include "Platform/cloud/MetadataQuery.h"
#include "Platform/cloud/ScriptableUbiquityStore.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/settings/UserDefaultManager.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"
#include "support/VirtualMainLoop.h"

namespace fs = std::filesystem;
using namespace platform::cloud;

namespace {

// The notifications a query posted, in order.
class QueryLog {
 public:
  // Each observer passes the query as its object, so it hears only this query's notifications. The
  // lambda captures this, so the log must stay where it was built for as long as its observers
  // live.
  explicit QueryLog(const MetadataQuery& query) {
    for (const char* name : {MetadataQuery::kDidStartGatheringNotification, MetadataQuery::kDidUpdateNotification,
                             MetadataQuery::kDidFinishGatheringNotification}) {
      m_observers.emplace_back(platform::NotificationCenter::defaultCenter(), name,
                               [this](const platform::Notification& n) { names.push_back(n.name); }, &query);
    }
  }
  // take() hands back what was heard so far and empties the list, so each check sees only what
  // came after the previous one.
  std::vector<std::string> take() { return std::exchange(names, {}); }
  std::vector<std::string> names;

 private:
  std::vector<platform::ScopedObserver> m_observers;
};

// The result keeps the items' order.
std::vector<Path> urls(const std::vector<ItemStatus>& items) {
  std::vector<Path> out;
  for (const auto& item : items) out.push_back(item.url);
  return out;
}

// A package is a folder holding a plan.data file.
void makePackage(const Path& package) {
  fs::create_directories(package);
  testsupport::writeFile(package / "plan.data", "data");
}

// Sets or clears an environment variable for the scope.
class ScopedEnv {
 public:
  // The old value is kept only if one was set. A null value unsets the variable, and the
  // destructor restores the old value or unsets the variable. m_name is kept as a pointer, so the
  // name must outlive the object.
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

const char* const kUpdate = MetadataQuery::kDidUpdateNotification;
const char* const kStart = MetadataQuery::kDidStartGatheringNotification;
const char* const kFinish = MetadataQuery::kDidFinishGatheringNotification;

}  // namespace

TEST(IdentityToken, ArchiveRoundTripsAndDamageIsRefused) {
  const IdentityToken token("folder-0123456789abcdef");
  const std::string bytes = archiveIdentityToken(token);
  EXPECT_EQ(unarchiveIdentityToken(bytes), token);
  // An empty string, text that is not an archive, and an archive cut in half all give nullopt.
  for (const std::string& bad : {std::string(), std::string("not an archive"), bytes.substr(0, bytes.size() / 2)}) {
    EXPECT_EQ(unarchiveIdentityToken(bad), std::nullopt);
  }
}

// Only the extension after the last dot is matched, whole and case-sensitive. A dotless "tsy" has
// no extension and so fails. An empty extension matches "*" but not "?", which needs exactly one
// character.
TEST(MetadataQuery, PathExtensionLikeMatchesWildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"tsy", "Plan.tsy", true},   {"tsy", "Plan.TSY", false},  {"tsy", "Plan.tsyx", false},
      {"tsy", "tsy", false},       {"tsy", "a.b.tsy", true},    {"t?y", "Plan.tsy", true},
      {"t*", "Plan.tsy", true},    {"*", "Plan", true},         {"?", "Plan", false},
      {"*s*y", "Plan.tsy", true},  {"*x", "Plan.tsy", false},
  };
  for (const Case& c : cases) {
    ItemStatus item;
    item.url = Path("/cloud/Documents") / c.name;
    EXPECT_EQ(MetadataQuery::pathExtensionLike(c.pattern)(item), c.matches) << c.pattern << " " << c.name;
  }
}

TEST(FolderUbiquityStore, TheFolderIsTheAccount) {
  testsupport::TempDir one("tessary-cloud"), two("tessary-cloud");
  // A source that yields no folder gives no token, no container and no items.
  FolderUbiquityStore none{FolderUbiquityStore::FolderSource([] { return std::optional<Path>(); })};
  EXPECT_EQ(none.identityToken(), std::nullopt);
  EXPECT_EQ(none.containerURL(), std::nullopt);
  EXPECT_TRUE(none.items(SearchScope::UbiquitousDocuments).empty());

  FolderUbiquityStore missing(one / "not-there");
  EXPECT_EQ(missing.identityToken(), std::nullopt);

  // The same folder spelled with a trailing "." gives the same token, and a different folder gives
  // a different one. The container is reported in canonical form.
  FolderUbiquityStore first(one.path()), again(one.path() / "." ), second(two.path());
  ASSERT_TRUE(first.identityToken());
  EXPECT_EQ(first.identityToken(), again.identityToken());
  EXPECT_NE(first.identityToken(), second.identityToken());
  EXPECT_EQ(first.containerURL(), fs::canonical(one.path()));

  // Environment first, then the setting.
  testsupport::TempSettings settings;
  {
    // With the variable unset, only the CloudFolder setting supplies a folder. A
    // default-constructed store uses whatever folder is configured.
    ScopedEnv env("TESSARY_CLOUD_DIR", nullptr);
    EXPECT_EQ(FolderUbiquityStore::configuredFolder(), std::nullopt);
    UserDefaultManager::sharedInstance().setObject(platform::PlistValue(two.path().string()), "CloudFolder");
    EXPECT_EQ(FolderUbiquityStore::configuredFolder(), two.path());
    EXPECT_EQ(FolderUbiquityStore().identityToken(), second.identityToken());
  }
  {
    // The environment variable wins while the setting still names the other folder.
    ScopedEnv env("TESSARY_CLOUD_DIR", one.path().c_str());
    EXPECT_EQ(FolderUbiquityStore::configuredFolder(), one.path());
    EXPECT_EQ(FolderUbiquityStore().identityToken(), first.identityToken());
  }
}

TEST(FolderUbiquityStore, ListsPackagesAndFilesAllCurrent) {
  testsupport::TempDir dir("tessary-cloud");
  const Path root = fs::canonical(dir.path());
  const Path docs = root / "Documents";
  makePackage(docs / "A.tsy");
  makePackage(docs / "Rooms" / "B.tsy");
  makePackage(docs / ".sync-tmp.tsy");
  testsupport::writeFile(docs / "notes.txt", "n");
  fs::create_directory_symlink(docs / "A.tsy", docs / "Link.tsy");
  makePackage(root / "Outside.tsy");

  FolderUbiquityStore store(dir.path());
  const auto items = store.items(SearchScope::UbiquitousDocuments);
  // Packages in subfolders and plain files are listed. Dot-named entries and the symlink are
  // skipped, and a package outside Documents does not appear.
  EXPECT_EQ(urls(items), (std::vector<Path>{docs / "A.tsy", docs / "Rooms" / "B.tsy", docs / "notes.txt"}));
  for (const auto& item : items) {
    EXPECT_EQ(item.downloadingStatus, DownloadingStatus::Current);
    EXPECT_EQ(item.isUploaded, true);
    EXPECT_FALSE(item.isDownloading);
    EXPECT_TRUE(item.contentChangeDate);
  }
  // The Data scope lists what sits at the container root outside Documents.
  EXPECT_EQ(urls(store.items(SearchScope::UbiquitousData)), std::vector<Path>{root / "Outside.tsy"});

  std::string error;
  // Starting a download succeeds for an existing item. For a missing one it fails and writes an
  // error, and a path outside the container has no status.
  EXPECT_TRUE(store.startDownloadingItem(docs / "A.tsy", &error));
  EXPECT_FALSE(store.startDownloadingItem(docs / "Gone.tsy", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(store.itemStatus(root / ".." / "elsewhere"), std::nullopt);

  // A folder item has one current version and no others or conflicts. Replacing with that version
  // succeeds, and with an unknown one it fails.
  const auto version = store.currentVersionOfItem(docs / "A.tsy");
  ASSERT_TRUE(version);
  EXPECT_TRUE(store.otherVersionsOfItem(docs / "A.tsy").empty());
  EXPECT_TRUE(store.unresolvedConflictVersionsOfItem(docs / "A.tsy").empty());
  EXPECT_TRUE(store.replaceItem(docs / "A.tsy", *version, nullptr));
  EXPECT_FALSE(store.replaceItem(docs / "A.tsy", FileVersion{"other", std::nullopt, false, false}, nullptr));
}

TEST(FolderUbiquityStore, MakesLocalItemsUbiquitousWithoutReplacing) {
  testsupport::TempDir dir("tessary-cloud"), local("tessary-local");
  const Path docs = fs::canonical(dir.path()) / "Documents";
  fs::create_directories(docs);
  makePackage(local / "Mine.tsy");
  makePackage(local / "Taken.tsy");
  makePackage(docs / "Taken.tsy");
  testsupport::writeFile(docs / "Taken.tsy" / "plan.data", "theirs");

  FolderUbiquityStore store(dir.path());
  std::string error;
  // The package is moved, not copied: it appears under Documents and leaves the local folder.
  EXPECT_TRUE(store.setUbiquitous(true, local / "Mine.tsy", docs / "Mine.tsy", &error)) << error;
  EXPECT_TRUE(fs::exists(docs / "Mine.tsy" / "plan.data"));
  EXPECT_FALSE(fs::exists(local / "Mine.tsy"));
  // An existing destination makes the call fail and keeps their file. A destination outside
  // Documents also fails and leaves the source in place.
  EXPECT_FALSE(store.setUbiquitous(true, local / "Taken.tsy", docs / "Taken.tsy", &error));
  EXPECT_EQ(testsupport::readFile(docs / "Taken.tsy" / "plan.data"), "theirs");
  EXPECT_FALSE(store.setUbiquitous(true, local / "Taken.tsy", local / "Elsewhere.tsy", &error));
  EXPECT_TRUE(fs::exists(local / "Taken.tsy"));
}

TEST(FolderUbiquityStore, RunningQueryNoticesChangesWhenUpdatesAllow) {
  testsupport::VirtualMainLoop loop;
  testsupport::TempDir dir("tessary-cloud");
  const Path docs = fs::canonical(dir.path()) / "Documents";
  makePackage(docs / "A.tsy");
  testsupport::writeFile(docs / "notes.txt", "n");

  auto store = std::make_shared<FolderUbiquityStore>(dir.path());
  auto query = store->makeQuery();
  query->setPredicate(MetadataQuery::pathExtensionLike("tsy"));
  QueryLog log(*query);
  // A second start while the query runs returns false. Gathering stays in progress until the loop
  // runs, which then posts start and finish.
  EXPECT_TRUE(query->startQuery());
  EXPECT_FALSE(query->startQuery());
  EXPECT_TRUE(query->isGathering());
  loop.runUntilIdle();
  EXPECT_EQ(log.take(), (std::vector<std::string>{kStart, kFinish}));
  // The predicate keeps notes.txt out of the results.
  EXPECT_EQ(urls(query->results()), std::vector<Path>{docs / "A.tsy"});

  // A look that finds nothing changed is no work for the main loop (which
  // would have the window draw); a change is.
  EXPECT_EQ(loop.advance(FolderUbiquityStore::kPollInterval * 5), 0u);
  EXPECT_TRUE(log.take().empty());  // nothing changed

  makePackage(docs / "B.tsy");
  EXPECT_GT(loop.advance(FolderUbiquityStore::kPollInterval), 0u);
  EXPECT_EQ(log.take(), std::vector<std::string>{kUpdate});
  EXPECT_EQ(urls(query->results()), (std::vector<Path>{docs / "A.tsy", docs / "B.tsy"}));

  // A document saved inside its package is a change too.
  query->disableUpdates();
  // The file's time is pushed an hour ahead so the poll sees it as newer. While updates are
  // disabled the change posts nothing, and enabling updates lets the next run post it.
  fs::last_write_time(docs / "A.tsy" / "plan.data", fs::file_time_type::clock::now() + std::chrono::hours(1));
  loop.advance(FolderUbiquityStore::kPollInterval * 3);
  EXPECT_TRUE(log.take().empty());
  query->enableUpdates();
  loop.runUntilIdle();
  EXPECT_EQ(log.take(), std::vector<std::string>{kUpdate});

  // Once stopped, polling posts nothing and the results stay at the two found before.
  query->stopQuery();
  makePackage(docs / "C.tsy");
  loop.advance(FolderUbiquityStore::kPollInterval * 2);
  EXPECT_TRUE(log.take().empty());
  EXPECT_EQ(query->resultCount(), 2u);
}

TEST(ScriptableUbiquityStore, QueriesHearOfChangesOnlyOnCommand) {
  testsupport::VirtualMainLoop loop;
  auto store = std::make_shared<ScriptableUbiquityStore>();
  store->setContainerURL(Path("/cloud"));
  const Path a = store->addItem("A.tsy", DownloadingStatus::NotDownloaded);
  // An item put at the container root is not among the query's results.
  store->putItem(ItemStatus{"/cloud/Data.tsy", DownloadingStatus::Current, false, true, std::nullopt});
  auto query = store->makeQuery();
  QueryLog log(*query);
  query->startQuery();
  loop.runUntilIdle();
  EXPECT_EQ(log.take(), (std::vector<std::string>{kStart, kFinish}));
  EXPECT_EQ(urls(query->results()), std::vector<Path>{a});

  std::string error;
  EXPECT_TRUE(store->startDownloadingItem(a, &error));
  EXPECT_TRUE(store->itemStatus(a)->isDownloading);
  // The store's item changes, but the query keeps the old status until deliverQueryUpdate.
  store->finishDownload(a);
  loop.runUntilIdle();
  EXPECT_TRUE(log.take().empty());
  EXPECT_EQ(query->resultAtIndex(0).downloadingStatus, DownloadingStatus::NotDownloaded);

  query->disableUpdates();
  // An update delivered while updates are disabled is held and posted once they are enabled.
  store->deliverQueryUpdate();
  loop.runUntilIdle();
  EXPECT_TRUE(log.take().empty());
  query->enableUpdates();
  loop.runUntilIdle();
  EXPECT_EQ(log.take(), std::vector<std::string>{kUpdate});
  EXPECT_EQ(query->resultAtIndex(0).downloadingStatus, DownloadingStatus::Current);

  // After a refusal, the next start fails with the given text. downloadRequests records both
  // attempts, including the refused one.
  store->refuseDownload(a, "quota");
  EXPECT_FALSE(store->startDownloadingItem(a, &error));
  EXPECT_EQ(error, "quota");
  EXPECT_EQ(store->downloadRequests(), (std::vector<Path>{a, a}));
}
