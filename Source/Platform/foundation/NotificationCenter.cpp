/*
 * Delivers each posted notification synchronously to every registered entry whose name and object
 * match, where an empty name and a null object match anything. Each entry shares an alive flag
 * with any post in progress: removal clears it under the lock, and post checks it again under the
 * lock just before each call.
 */
#include "Platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
  // A function-local static, built once on first use; C++ makes that first construction
  // thread-safe.
  static NotificationCenter center;
  return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const void* owner, std::string name,
                                                          const void* object, Handler handler) {
  std::lock_guard lock(m_mutex);
  // Tokens start at 1 and only grow, so 0 is never issued and a default ScopedObserver's token
  // removes nothing.
  const Token token = m_next++;
  m_entries.push_back(Entry{token, owner, std::move(name), object, std::move(handler),
                            std::make_shared<bool>(true)});
  return token;
}

namespace {

template <typename Entries, typename Pred>
void removeWhere(Entries& entries, Pred pred) {
  for (auto& entry : entries) {
    if (pred(entry)) *entry.alive = false;
  }
  std::erase_if(entries, [](const auto& e) { return !*e.alive; });
}

}  // namespace

void NotificationCenter::removeObserver(Token token) {
  std::lock_guard lock(m_mutex);
  removeWhere(m_entries, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::removeObserver(const void* owner) {
  // A null owner would match every registration made without an owner, so it removes nothing;
  // those can only be removed by token.
  if (!owner) return;
  std::lock_guard lock(m_mutex);
  removeWhere(m_entries, [owner](const Entry& e) { return e.owner == owner; });
}

void NotificationCenter::removeObserver(const void* owner, std::string_view name) {
  if (!owner) return;
  std::lock_guard lock(m_mutex);
  removeWhere(m_entries, [&](const Entry& e) { return e.owner == owner && e.name == name; });
}

void NotificationCenter::post(const Notification& notification) {
  struct Call {
    Handler handler;
    std::shared_ptr<bool> alive;
  };
  std::vector<Call> calls;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& e : m_entries) {
      if (!e.name.empty() && e.name != notification.name) continue;
      if (e.object && e.object != notification.object) continue;
      // Handlers are copied out so the lock can be dropped. Observers added during this post are
      // not in the snapshot and miss it.
      calls.push_back({e.handler, e.alive});
    }
  }
  // Called without the lock: handlers add and remove observers and post.
  for (const auto& call : calls) {
    bool alive;
    {
      std::lock_guard lock(m_mutex);
      alive = *call.alive;
    }
    if (alive && call.handler) call.handler(notification);
  }
}

void NotificationCenter::post(std::string name, const void* object,
                              std::map<std::string, std::any> userInfo) {
  post(Notification{std::move(name), object, std::move(userInfo)});
}

std::size_t NotificationCenter::observerCount() const {
  std::lock_guard lock(m_mutex);
  return m_entries.size();
}

}  // namespace platform
