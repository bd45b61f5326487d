/*
 * Runs a live query over a store on the main queue. startQuery bumps the generation and posts
 * finishGathering, which gathers from the store and announces the end of gathering. When the poll
 * interval is positive, a repeating timer re-gathers and posts deliverChange if the results
 * differ; storeDidChange posts deliverChange from any thread. Steps sent through post carry the
 * generation of their run, so stopping or restarting drops them. While updates are disabled,
 * deliverChange marks the change pending, and enableUpdates posts it again.
 */
#include "Platform/cloud/MetadataQuery.h"

#include <string_view>

#include "Platform/foundation/NotificationCenter.h"

namespace platform::cloud {

namespace {

// LIKE-style match: "*" any run, "?" one character.
bool like(std::string_view text, std::string_view pattern) {
  // `star` remembers the last '*' seen and `resume` the text position it was tried at; on a
  // mismatch the star swallows one more character and matching retries. Example "plan" against
  // "p*n": 'p' matches, '*' is noted at t=1, 'l' and 'a' fail against 'n' and are swallowed, then
  // 'n' matches.
  std::size_t t = 0, p = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

MetadataQuery::Predicate MetadataQuery::pathExtensionLike(std::string pattern) {
  return [pattern = std::move(pattern)](const ItemStatus& item) {
    std::string extension = item.url.filename().extension().string();
    // The extension includes its leading dot, so ".b" of "a.b" becomes "b"; a name without an
    // extension gives "", which matches only an empty or all-star pattern.
    if (!extension.empty()) extension.erase(0, 1);
    return like(extension, pattern);
  };
}

MetadataQuery::MetadataQuery(std::weak_ptr<UbiquityStore> store, double pollInterval)
    : m_store(std::move(store)), m_pollInterval(pollInterval) {}

MetadataQuery::~MetadataQuery() {
  if (m_pollTimer) m_pollTimer->invalidate();
}

bool MetadataQuery::startQuery() {
  if (m_running) return false;
  m_running = true;
  m_stopped = false;
  m_gathering = true;
  m_changePending = false;
  // Steps posted by an earlier run now carry a stale generation and are dropped by post's check.
  ++m_generation;
  // Gathering runs on a later turn of the main queue, after startQuery has returned.
  post(&MetadataQuery::finishGathering);
  if (m_pollInterval > 0) {
    // The timer holds the query weakly so it cannot keep it alive; weak_from_this needs the query
    // owned by a shared_ptr, as makeQuery does.
    std::weak_ptr<MetadataQuery> weak = weak_from_this();
    m_pollTimer = RunLoop::main().scheduleTimer(m_pollInterval, true, [weak](Timer&) {
      if (auto self = weak.lock()) self->poll();
    });
    // A look that finds nothing changed is no work for the window: a change
    // found is posted, and that counts.
    m_pollTimer->setQuiet(true);
  }
  notify(kDidStartGatheringNotification);
  return true;
}

void MetadataQuery::stopQuery() {
  if (!m_running) return;
  m_running = false;
  m_stopped = true;
  m_gathering = false;
  m_changePending = false;
  // Drops any finishGathering or deliverChange still queued for this run.
  ++m_generation;
  if (m_pollTimer) m_pollTimer->invalidate();
  m_pollTimer.reset();
}

void MetadataQuery::enableUpdates() {
  m_updatesEnabled = true;
  // A change is posted only when one was held back while updates were off.
  if (m_changePending && m_running) post(&MetadataQuery::deliverChange);
}

void MetadataQuery::storeDidChange() {
  std::weak_ptr<MetadataQuery> weak = weak_from_this();
  // Not sent through post, so it carries no generation; deliverChange's own running check keeps it
  // from acting on a stopped query.
  MainQueue::post([weak] {
    if (auto self = weak.lock()) self->deliverChange();
  });
}

std::vector<ItemStatus> MetadataQuery::gather() const {
  std::vector<ItemStatus> found;
  auto store = m_store.lock();
  if (!store) return found;
  for (SearchScope scope : m_scopes) {
    for (auto& item : store->items(scope)) {
      if (!m_predicate || m_predicate(item)) found.push_back(std::move(item));
    }
  }
  return found;
}

void MetadataQuery::post(void (MetadataQuery::*step)()) {
  std::weak_ptr<MetadataQuery> weak = weak_from_this();
  const std::uint64_t generation = m_generation;
  MainQueue::post([weak, generation, step] {
    auto self = weak.lock();
    // A step whose generation no longer matches belongs to a stopped or restarted run and is
    // skipped.
    if (self && self->m_generation == generation) ((*self).*step)();
  });
}

void MetadataQuery::finishGathering() {
  if (!m_running || !m_gathering) return;
  m_results = gather();
  m_gathering = false;
  notify(kDidFinishGatheringNotification);
}

void MetadataQuery::deliverChange() {
  // A change during gathering is in the gathered results already.
  if (!m_running || m_gathering) return;
  if (!m_updatesEnabled) {
    m_changePending = true;
    return;
  }
  m_changePending = false;
  m_results = gather();
  notify(kDidUpdateNotification);
}

void MetadataQuery::poll() {
  // A pending change will re-gather when delivered, so polling has nothing to add.
  if (!m_running || m_gathering || m_changePending) return;
  // Only compares; deliverChange re-gathers and stores the results itself.
  if (gather() != m_results) post(&MetadataQuery::deliverChange);
}

void MetadataQuery::notify(const char* name) { NotificationCenter::defaultCenter().post(name, this); }

}  // namespace platform::cloud
