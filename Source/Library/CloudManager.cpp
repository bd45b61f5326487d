/*
 * Keeps the plan packages (.tsy) of the cloud store in step with a metadata query. The query's
 * start, update and finish notifications drive startUpdate and updateFiles. Each updateFiles pass
 * sorts the results into the plan, downloading and uploading lists, reports a percentage and, once
 * the list has settled, hands it to the up-to-date handler. Further passes then wait until that
 * handler calls its resume. Asynchronous work holds only a weak pointer and checks the store
 * generation or the hand-over count, so results of a replaced store or an outdated hand-over are
 * dropped. Conflict monitoring follows the store's version-change notification per document.
 */
#include "Library/CloudManager.h"

#include <algorithm>
#include <system_error>

#include "Platform/foundation/DispatchQueue.h"
#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/services/AnalyticsLog.h"
#include "Platform/services/CrashLogger.h"

namespace cloud = platform::cloud;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDocumentsFolder = "Documents";

bool contains(const std::vector<CloudManager::URL>& list, const CloudManager::URL& url) {
  return std::find(list.begin(), list.end(), url) != list.end();
}

// The container when it is usable: absolute, with its "Documents" folder
// made. Runs on the global queue.
std::optional<CloudManager::URL> usableContainer(const cloud::UbiquityStore& store) {
  auto container = store.containerURL();
  // A relative path would put the Documents folder under the working directory, so it counts as no
  // container.
  if (!container || !container->is_absolute()) {
    CrashLogger::instance().log("%s line %d $ %s", __func__, __LINE__, "no cloud container");
    return std::nullopt;
  }
  const fs::path documents = *container / kDocumentsFolder;
  std::error_code ec;
  fs::create_directory(documents, ec);
  // is_directory also rejects a path that exists but is not a folder; ec is reused there, so the
  // message falls back to "not a folder" when no error was set.
  if (ec || !fs::is_directory(documents, ec)) {
    CrashLogger::instance().log("%s line %d $ cannot make the cloud Documents folder %s: %s", __func__, __LINE__,
                                documents.c_str(), ec ? ec.message().c_str() : "not a folder");
    return std::nullopt;
  }
  return container;
}

}  // namespace

CloudManager& CloudManager::sharedManager() {
  // Never destroyed: queued work and late callers may still reach it.
  static auto* shared = new std::shared_ptr<CloudManager>(create(cloud::defaultStore()));
  return **shared;
}

std::shared_ptr<CloudManager> CloudManager::create(std::shared_ptr<cloud::UbiquityStore> store) {
  // Plain new because the constructor is private, which make_shared cannot reach.
  return std::shared_ptr<CloudManager>(new CloudManager(std::move(store)));
}

CloudManager::CloudManager(std::shared_ptr<cloud::UbiquityStore> store) : m_store(std::move(store)) {
  attachQuery();
}

CloudManager::~CloudManager() {
  detachQuery();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void CloudManager::attachQuery() {
  m_query = m_store->makeQuery();
  auto& center = platform::NotificationCenter::defaultCenter();
  // The query is passed as the sender, so the observers follow this query object only.
  const void* query = m_query.get();
  using Note = platform::Notification;
  // Both the end of gathering and each later update run a full updateFiles pass. The lambdas hold
  // a raw this, so detachQuery or the destructor must remove them before the manager goes.
  m_queryObservers = {
      center.addObserver(this, cloud::MetadataQuery::kDidStartGatheringNotification, query,
                         [this](const Note&) { startUpdate(); }),
      center.addObserver(this, cloud::MetadataQuery::kDidUpdateNotification, query,
                         [this](const Note&) { updateFiles(); }),
      center.addObserver(this, cloud::MetadataQuery::kDidFinishGatheringNotification, query,
                         [this](const Note&) { updateFiles(); }),
  };
}

void CloudManager::detachQuery() {
  auto& center = platform::NotificationCenter::defaultCenter();
  for (auto token : m_queryObservers) center.removeObserver(token);
  m_queryObservers.clear();
  if (m_query) m_query->stopQuery();
}

void CloudManager::setStore(std::shared_ptr<cloud::UbiquityStore> store) {
  detachQuery();
  auto& center = platform::NotificationCenter::defaultCenter();
  for (auto token : m_conflictObservers) center.removeObserver(token);
  m_conflictObservers.clear();
  // The conflict observers were registered on the former store's object, so they are all dropped
  // along with the current one.
  m_currentlyObservedFileForConflict.reset();

  m_store = std::move(store);
  // A container lookup still running for the former store keeps its old generation, and its result
  // is then discarded.
  ++m_storeGeneration;
  ++m_handOverCount;  // a resume of the former store's list does nothing
  setCloudEnabled(false);
  m_dataDirectoryURL.reset();
  m_planList.clear();
  m_currentlyDownloadingPlanList.clear();
  m_currentlyUploadingPlanList.clear();
  // Cleared so the new query's first pass is not taken for one made during a hand-over.
  m_queryResultProcessStoped = false;
  m_passSkipped = false;
  attachQuery();
}

bool CloudManager::isCloudAvailable() const { return m_store->identityToken().has_value(); }

void CloudManager::setCloudEnabled(bool enabled) {
  m_isCloudEnabled = enabled;
  AnalyticsLog::Instance().SetBoolValue(enabled, analytics::key::kIsCloudEnabled);
}

void CloudManager::enableCloud(bool enable, std::function<void()> completionHandler) {
  setCloudEnabled(enable);
  if (!enable) {
    if (completionHandler) completionHandler();
    return;
  }
  std::weak_ptr<CloudManager> weak = weak_from_this();
  // With enable false the completion runs at once on the caller's thread. Otherwise it runs after
  // the lookup, and only if the manager still exists.
  updateFileStorageContainerURL([weak, completionHandler = std::move(completionHandler)] {
    auto self = weak.lock();
    if (!self) return;
    // Without a container the plans stay on this machine.
    if (!self->m_dataDirectoryURL && self->m_isCloudEnabled) self->setCloudEnabled(false);
    if (completionHandler) completionHandler();
  });
}

void CloudManager::updateFileStorageContainerURL(std::function<void()> handler) {
  std::weak_ptr<CloudManager> weak = weak_from_this();
  platform::GlobalQueue::shared().async(
      [store = m_store, weak, generation = m_storeGeneration, handler = std::move(handler)]() mutable {
        auto container = usableContainer(*store);
        platform::MainQueue::post(
            [weak, generation, container = std::move(container), handler = std::move(handler)] {
              auto self = weak.lock();
              if (!self) return;
              // The handler runs even when the result is discarded; it then sees the container as
              // setStore left it, which is none.
              if (generation == self->m_storeGeneration) self->m_dataDirectoryURL = container;
              if (handler) handler();
            });
      });
}

std::optional<CloudManager::URL> CloudManager::documentsDirectoryURL() const {
  if (!m_dataDirectoryURL) return std::nullopt;
  return *m_dataDirectoryURL / kDocumentsFolder;
}

void CloudManager::setupQuery() {
  m_query->setSearchScopes({cloud::SearchScope::UbiquitousDocuments});
  // Only packages whose path extension matches "tsy" in the ubiquitous documents scope are
  // reported.
  m_query->setPredicate(cloud::MetadataQuery::pathExtensionLike("tsy"));
  std::weak_ptr<CloudManager> weak = weak_from_this();
  platform::MainQueue::post([weak] {
    auto self = weak.lock();
    if (!self) return;
    // A running query would not gather again, and the handler just given
    // would wait for a change that may never come: start afresh.
    if (self->m_query->isStarted()) self->m_query->stopQuery();
    self->m_query->startQuery();
  });
}

void CloudManager::stopQuery() {
  if (m_query->isStarted()) m_query->stopQuery();
  // A skipped pass belongs to this run of the query; forgetting it keeps the hand-over's resume
  // from replaying it.
  m_passSkipped = false;
}

void CloudManager::registerUpdate() { m_query->enableUpdates(); }

void CloudManager::unregisterUpdate() { m_query->disableUpdates(); }

void CloudManager::startUpdate() {
  // Copied before the call, so the handler may replace itself.
  if (auto onUpdate = m_onUpdate) onUpdate(0);
}

void CloudManager::updateFiles() {
  // While a handed-over list is out, passes are only noted; the resume replays one later.
  if (m_queryResultProcessStoped) {
    m_passSkipped = true;
    return;
  }
  // Updates stay off for the pass and come back either at its end or through the hand-over's
  // resume.
  m_query->disableUpdates();
  m_planList.clear();
  // Last pass's downloads, kept to tell which items have just become current. The member is
  // cleared after the move because a moved-from vector has no set contents.
  const std::vector<URL> previouslyDownloading = std::move(m_currentlyDownloadingPlanList);
  m_currentlyDownloadingPlanList.clear();
  m_currentlyUploadingPlanList.clear();
  bool allUpToDate = true;

  // A copy: a handler may start or stop the query.
  const std::vector<cloud::ItemStatus> results = m_query->results();
  for (const auto& item : results) {
    const URL& url = item.url;
    if (item.downloadingStatus) {
      switch (*item.downloadingStatus) {
        case cloud::DownloadingStatus::NotDownloaded: {
          std::string error;
          // Only a download that starts is counted as downloading; one that fails still marks the
          // set as not up to date.
          if (m_store->startDownloadingItem(url, &error)) m_currentlyDownloadingPlanList.push_back(url);
          allUpToDate = false;
          break;
        }
        // On the machine but not current yet counts as still downloading.
        case cloud::DownloadingStatus::Downloaded:
          allUpToDate = false;
          m_currentlyDownloadingPlanList.push_back(url);
          break;
        case cloud::DownloadingStatus::Current:
          m_planList.push_back(url);
          // The finish handler fires only for an item that was downloading in the previous pass,
          // not for each current item.
          if (contains(previouslyDownloading, url)) {
            if (auto onFinish = m_onFinishDownloading) onFinish(url);
          }
          break;
      }
    }
    // Anything not known to be uploaded counts as uploading while online, and joins the plan list
    // once even if it is not current.
    if (item.isUploaded != true && m_connectionAvailable) {
      m_currentlyUploadingPlanList.push_back(url);
      if (!contains(m_planList, url)) m_planList.push_back(url);
    }
  }

  if (auto onUpdate = m_onUpdate) {
    int progress = 0;
    if (!results.empty()) {
      // The plan list can include uploading items. For example, 3 of 4 results in the plan list
      // gives 75.
      progress = static_cast<int>(static_cast<float>(m_planList.size()) / static_cast<float>(results.size()) * 100.0f);
    }
    onUpdate(progress);
  }

  const bool handler = static_cast<bool>(m_allFileUpToDate);
  // Downloads that could not be started must not hold the list back for
  // ever: once nothing is downloading, what is current goes.
  const bool settled = m_currentlyDownloadingPlanList.empty() && (!allUpToDate || !m_planList.empty());
  // Offline or with the query stopped, no later pass can be counted on, so the list goes as it is.
  if (handler && (!m_connectionAvailable || !m_query->isStarted())) {
    handOver();
  } else if (results.empty() && handler) {
    handOver();
  } else if (handler && settled) {
    handOver();
  } else {
    // Not settled: the next query update runs another pass.
    m_query->enableUpdates();
  }
}

// Called only when an up-to-date handler is set. Passes stay paused until the handler calls
// resume.
void CloudManager::handOver() {
  m_queryResultProcessStoped = true;
  // Each hand-over gets a new count, so a resume kept from an earlier one does nothing.
  const std::uint64_t generation = ++m_handOverCount;
  std::weak_ptr<CloudManager> weak = weak_from_this();
  auto resume = [weak, generation] {
    auto self = weak.lock();
    if (!self || self->m_handOverCount != generation || !self->m_queryResultProcessStoped) return;
    self->m_queryResultProcessStoped = false;
    self->m_query->enableUpdates();
    if (self->m_passSkipped) {
      // What was reported meanwhile still has to reach the library, unless
      // the query has been stopped since.
      self->m_passSkipped = false;
      // Replayed on a later main-queue turn rather than inside the resume call.
      platform::MainQueue::post([weak] {
        auto again = weak.lock();
        if (again && again->m_query->isStarted()) again->updateFiles();
      });
    }
  };
  auto handler = m_allFileUpToDate;
  // Handler and list are copied, so the handler may replace either, or let a new pass refill the
  // list.
  const std::vector<URL> list = m_planList;
  handler(list, std::move(resume));
}

// Each call adds another observer; the block argument is ignored. The raw this in the lambda is
// removed only by setStore or the destructor.
void CloudManager::monitorFileStateChangeNotificationForConflict(const URL& document, std::function<void()>) {
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      this, cloud::UbiquityStore::kItemVersionsDidChangeNotification, m_store.get(),
      [this, document](const platform::Notification& note) {
        const URL* changed = note.info<URL>(cloud::UbiquityStore::kURLKey);
        if (!changed || *changed != document) return;
        if (m_store->unresolvedConflictVersionsOfItem(document).empty()) return;
        // The current version is kept, so resolving only drops the other versions and marks the
        // conflicts resolved.
        if (auto current = m_store->currentVersionOfItem(document)) resolveConflictWithVersion(document, *current);
      });
  m_conflictObservers.push_back(token);
  m_currentlyObservedFileForConflict = token;
}

void CloudManager::stopMonitorFileStateChangeNotificationForConflict() {
  if (!m_currentlyObservedFileForConflict) return;
  platform::NotificationCenter::defaultCenter().removeObserver(*m_currentlyObservedFileForConflict);
  // Removes just the last registration from the list; earlier tokens stay registered.
  std::erase(m_conflictObservers, *m_currentlyObservedFileForConflict);
  m_currentlyObservedFileForConflict.reset();
}

void CloudManager::resolveConflictWithVersion(const URL& url, const cloud::FileVersion& version) {
  const auto current = m_store->currentVersionOfItem(url);
  // Replaced only when the chosen version differs from the current one, or no current version is
  // found.
  if (!current || !(version == *current)) m_store->replaceItem(url, version, nullptr);
  m_store->removeOtherVersionsOfItem(url, nullptr);
  // Each conflict still unresolved after the removal is marked resolved; errors are not checked.
  for (const auto& conflict : m_store->unresolvedConflictVersionsOfItem(url)) {
    m_store->setVersionResolved(url, conflict, true, nullptr);
  }
}

// True also for URLs that no pass has seen.
bool CloudManager::isFileUploaded(const URL& url) const { return !contains(m_currentlyUploadingPlanList, url); }

std::optional<std::vector<CloudManager::URL>> CloudManager::listCloudDocument() const {
  if (!isCloudAvailable()) return std::nullopt;
  std::vector<URL> entries;
  const auto documents = documentsDirectoryURL();
  // Signed in but no container yet gives an empty list, not nullopt.
  if (!documents) return entries;
  std::error_code ec;
  for (const auto& name : platform::files::listFolder(*documents, ec)) entries.push_back(*documents / name);
  return entries;
}
