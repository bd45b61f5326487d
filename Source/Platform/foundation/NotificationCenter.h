#pragma once
// Named notifications delivered synchronously, on the posting thread, to the
// observers registered for that name (and sender, when one is given).
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Notification {
  std::string name;
  const void* object = nullptr;  // the sender, or null
  std::map<std::string, std::any> userInfo;

  // The userInfo value under `key` when it holds a T.
  template <typename T>
  const T* info(const std::string& key) const {
    auto it = userInfo.find(key);
    return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
  }
};

class NotificationCenter {
 public:
  using Token = std::uint64_t;
  using Handler = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  // An empty name observes every notification; a null object observes every
  // sender. `owner` (may be null) groups registrations for removeObserver.
  Token addObserver(const void* owner, std::string name, const void* object, Handler handler);
  Token addObserver(std::string name, Handler handler) {
    return addObserver(nullptr, std::move(name), nullptr, std::move(handler));
  }

  // Removed observers are not called again, even by a post in progress.
  void removeObserver(Token token);
  void removeObserver(const void* owner);
  void removeObserver(const void* owner, std::string_view name);

  void post(const Notification& notification);
  void post(std::string name, const void* object = nullptr,
            std::map<std::string, std::any> userInfo = {});

  std::size_t observerCount() const;

 private:
  struct Entry {
    Token token;
    const void* owner;
    std::string name;
    const void* object;
    Handler handler;
    std::shared_ptr<bool> alive;
  };

  mutable std::mutex m_mutex;
  std::vector<Entry> m_entries;
  Token m_next = 1;
};

// An observation removed when it goes out of scope.
class ScopedObserver {
 public:
  ScopedObserver() = default;
  ScopedObserver(NotificationCenter& center, std::string name, NotificationCenter::Handler handler,
                 const void* object = nullptr)
      : m_center(&center),
        m_token(center.addObserver(nullptr, std::move(name), object, std::move(handler))) {}
  ~ScopedObserver() { reset(); }
  ScopedObserver(ScopedObserver&& other) noexcept { *this = std::move(other); }
  ScopedObserver& operator=(ScopedObserver&& other) noexcept {
    if (this != &other) {
      reset();
      m_center = other.m_center;
      m_token = other.m_token;
      other.m_center = nullptr;
    }
    return *this;
  }
  void reset() {
    if (m_center) m_center->removeObserver(m_token);
    m_center = nullptr;
  }

 private:
  NotificationCenter* m_center = nullptr;
  NotificationCenter::Token m_token = 0;
};

}  // namespace platform
