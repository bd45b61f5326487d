#pragma once
// Network interfaces a test sets by hand, and a watch it fires itself.
#include <functional>
#include <memory>
#include <vector>

#include "Platform/network/Reachability.h"

namespace testsupport {

class FakeNetwork : public platform::network::InterfaceSource {
 public:
  using State = platform::network::InterfaceState;

  // A wired link with an address and the default route.
  static State wired() {
    State s;
    s.name = "eth0";
    s.up = s.carrier = s.hasAddress = s.defaultRoute = true;
    return s;
  }
  static State loopback() {
    State s;
    s.name = "lo";
    s.up = s.loopback = s.carrier = s.hasAddress = true;
    return s;
  }
  static State modem() {
    State s = wired();
    s.name = "wwan0";
    s.mobile = true;
    return s;
  }

  std::vector<State> interfaces() const override { return m_interfaces; }
  std::unique_ptr<Watch> watch(std::function<void()> changed) override {
    auto handle = std::make_unique<Handle>();
    handle->owner = this;
    m_watchers.push_back({handle.get(), std::move(changed)});
    return handle;
  }

  // New state, told to the watchers as the kernel would.
  void set(std::vector<State> interfaces) {
    m_interfaces = std::move(interfaces);
    for (auto watcher : std::vector<Watcher>(m_watchers)) watcher.changed();
  }
  std::size_t watchers() const { return m_watchers.size(); }

 private:
  struct Handle : Watch {
    FakeNetwork* owner = nullptr;
    ~Handle() override {
      std::erase_if(owner->m_watchers, [this](const Watcher& w) { return w.handle == this; });
    }
  };
  struct Watcher {
    Handle* handle;
    std::function<void()> changed;
  };
  std::vector<State> m_interfaces{loopback(), wired()};
  std::vector<Watcher> m_watchers;
};

}  // namespace testsupport
