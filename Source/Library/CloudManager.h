#pragma once
// The cloud document store: switches cloud use on and off, finds the
// container, watches its plan packages with a metadata query, starts the
// downloads of packages that are not on this machine, reports the loading
// progress and hands the library the list of plans once it is up to date.
// Main thread only, except the container lookup, which runs on the global
// queue and completes on the main queue.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/cloud/MetadataQuery.h"
#include "Platform/cloud/Ubiquity.h"
#include "Platform/foundation/NotificationCenter.h"

class CloudManager : public std::enable_shared_from_this<CloudManager> {
 public:
  using URL = std::filesystem::path;
  using UpdateBlock = std::function<void(int progress)>;
  using FinishDownloadingItemBlock = std::function<void(const URL& url)>;
  using AllFileUpToDateBlock = std::function<void(const std::vector<URL>& planList, std::function<void()> resume)>;

  // Over platform::cloud::defaultStore(), made on first use.
  static CloudManager& sharedManager();
  // A store of its own (tests, tools).
  static std::shared_ptr<CloudManager> create(std::shared_ptr<platform::cloud::UbiquityStore> store);
  ~CloudManager();
  CloudManager(const CloudManager&) = delete;
  CloudManager& operator=(const CloudManager&) = delete;

  // Puts another store behind the manager: the query is stopped and made
  // anew, the lists and the container are forgotten, cloud use is off.
  void setStore(std::shared_ptr<platform::cloud::UbiquityStore> store);
  platform::cloud::UbiquityStore& store() const { return *m_store; }
  const platform::cloud::MetadataQuery& query() const { return *m_query; }

  bool isCloudEnabled() const { return m_isCloudEnabled; }
  // A cloud account is signed in.
  bool isCloudAvailable() const;
  // With true, resolves the container first; a container that cannot be
  // had (or whose "Documents" folder cannot be made) leaves cloud use off.
  // The completion runs on the main thread in every case.
  void enableCloud(bool enable, std::function<void()> completionHandler);
  // Looks the container up on the global queue, makes its "Documents"
  // folder, then runs the handler on the main queue.
  void updateFileStorageContainerURL(std::function<void()> handler);
  const std::optional<URL>& dataDirectoryURL() const { return m_dataDirectoryURL; }
  // The container's "Documents" folder; nullopt without a container.
  std::optional<URL> documentsDirectoryURL() const;

  void setupQuery();
  void stopQuery();
  void registerUpdate();
  void unregisterUpdate();
  void setConnectionAvailable(bool available) { m_connectionAvailable = available; }
  bool connectionAvailable() const { return m_connectionAvailable; }

  // The handlers are replaced, not chained.
  void setOnUpdateBlock(UpdateBlock block) { m_onUpdate = std::move(block); }
  void setOnFinishDownloadingItemBlock(FinishDownloadingItemBlock block) { m_onFinishDownloading = std::move(block); }
  void setAllFileUpToDateBlock(AllFileUpToDateBlock block) { m_allFileUpToDate = std::move(block); }

  // Resolves the document's version conflicts whenever its versions change,
  // the current version winning. `block` is never called. Only the last
  // registration is kept for stopMonitor...; earlier ones stay active.
  void monitorFileStateChangeNotificationForConflict(const URL& document, std::function<void()> block);
  void stopMonitorFileStateChangeNotificationForConflict();
  // Keeps `version` as the item's contents and drops every other version;
  // errors are ignored.
  void resolveConflictWithVersion(const URL& url, const platform::cloud::FileVersion& version);

  bool isFileUploaded(const URL& url) const;
  // nullopt when no account is signed in; else the "Documents" folder's
  // entries (empty when it cannot be read).
  std::optional<std::vector<URL>> listCloudDocument() const;

  // One pass over the query results.
  void updateFiles();

  const std::vector<URL>& planList() const { return m_planList; }
  const std::vector<URL>& currentlyDownloadingPlanList() const { return m_currentlyDownloadingPlanList; }
  const std::vector<URL>& currentlyUploadingPlanList() const { return m_currentlyUploadingPlanList; }
  bool queryResultProcessStoped() const { return m_queryResultProcessStoped; }

 private:
  explicit CloudManager(std::shared_ptr<platform::cloud::UbiquityStore> store);
  void attachQuery();
  void detachQuery();
  void startUpdate();
  void handOver();
  void setCloudEnabled(bool enabled);

  std::shared_ptr<platform::cloud::UbiquityStore> m_store;
  std::shared_ptr<platform::cloud::MetadataQuery> m_query;
  std::vector<platform::NotificationCenter::Token> m_queryObservers;

  bool m_isCloudEnabled = false;
  std::optional<URL> m_dataDirectoryURL;
  std::vector<URL> m_planList;
  std::vector<URL> m_currentlyDownloadingPlanList;
  std::vector<URL> m_currentlyUploadingPlanList;
  bool m_connectionAvailable = true;
  bool m_queryResultProcessStoped = false;
  // A pass was skipped while a handed-over list was being processed.
  bool m_passSkipped = false;
  std::uint64_t m_handOverCount = 0;
  // Bumped by setStore, so a lookup of the former store is ignored.
  std::uint64_t m_storeGeneration = 0;

  std::optional<platform::NotificationCenter::Token> m_currentlyObservedFileForConflict;
  std::vector<platform::NotificationCenter::Token> m_conflictObservers;

  UpdateBlock m_onUpdate;
  FinishDownloadingItemBlock m_onFinishDownloading;
  AllFileUpToDateBlock m_allFileUpToDate;
};
