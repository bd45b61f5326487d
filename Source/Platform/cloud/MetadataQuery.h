#pragma once
// A live query over a ubiquity store's items. Main thread only. Starting it
// gathers the matching items and posts, on the main queue, the start and the
// end of gathering; afterwards every change the store reports is posted as
// an update, with the results refreshed just before. While updates are
// disabled the results stay as they are and a change waits until updates
// are enabled again.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/cloud/Ubiquity.h"
#include "Platform/foundation/RunLoop.h"

namespace platform::cloud {

class MetadataQuery : public std::enable_shared_from_this<MetadataQuery> {
 public:
  // Posted through the default notification centre with the query as object.
  static constexpr const char* kDidStartGatheringNotification = "MetadataQueryDidStartGathering";
  static constexpr const char* kDidUpdateNotification = "MetadataQueryDidUpdate";
  static constexpr const char* kDidFinishGatheringNotification = "MetadataQueryDidFinishGathering";

  using Predicate = std::function<bool(const ItemStatus&)>;
  // Items whose file-system name has an extension matching `pattern`, with
  // "*" for any run of characters and "?" for one; case matters.
  static Predicate pathExtensionLike(std::string pattern);

  // Made by UbiquityStore::makeQuery.
  MetadataQuery(std::weak_ptr<UbiquityStore> store, double pollInterval);
  ~MetadataQuery();
  MetadataQuery(const MetadataQuery&) = delete;
  MetadataQuery& operator=(const MetadataQuery&) = delete;

  void setSearchScopes(std::vector<SearchScope> scopes) { m_scopes = std::move(scopes); }
  const std::vector<SearchScope>& searchScopes() const { return m_scopes; }
  // No predicate matches every item.
  void setPredicate(Predicate predicate) { m_predicate = std::move(predicate); }

  // False when already running. A stopped query may be started again.
  bool startQuery();
  void stopQuery();
  bool isStarted() const { return m_running; }
  bool isGathering() const { return m_running && m_gathering; }
  bool isStopped() const { return m_stopped; }

  void disableUpdates() { m_updatesEnabled = false; }
  void enableUpdates();
  bool updatesEnabled() const { return m_updatesEnabled; }

  std::size_t resultCount() const { return m_results.size(); }
  const ItemStatus& resultAtIndex(std::size_t index) const { return m_results.at(index); }
  const std::vector<ItemStatus>& results() const { return m_results; }

  // The store's items changed. Any thread.
  void storeDidChange();

 private:
  std::vector<ItemStatus> gather() const;
  void post(void (MetadataQuery::*step)());
  void finishGathering();
  void deliverChange();
  void poll();
  void notify(const char* name);

  std::weak_ptr<UbiquityStore> m_store;
  const double m_pollInterval;
  std::vector<SearchScope> m_scopes{SearchScope::UbiquitousDocuments};
  Predicate m_predicate;
  std::vector<ItemStatus> m_results;
  bool m_running = false;
  bool m_stopped = false;
  bool m_gathering = false;
  bool m_updatesEnabled = true;
  bool m_changePending = false;
  // Work posted for an earlier run is dropped once the generation moved on.
  std::uint64_t m_generation = 0;
  std::shared_ptr<Timer> m_pollTimer;
};

}  // namespace platform::cloud
