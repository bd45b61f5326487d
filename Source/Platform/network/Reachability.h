#pragma once
// Our stand-in for network reachability monitors: whether the network is
// reachable, and through what, judged from the state the kernel keeps of
// the network interfaces (links, addresses, default routes). Nothing is
// sent on the network to find out.
//
// A monitor started with `startNotifier` posts kReachabilityChangedNotification
// (its object the monitor) on the main queue once at the start and again each
// time its status or its connection-required flag changes.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::network {

inline constexpr const char* kReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

enum class NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

// One network interface as the kernel reports it.
struct InterfaceState {
  std::string name;
  bool up = false;        // administratively up
  bool loopback = false;
  bool carrier = false;   // the link is there (operational state up, or unknown with a carrier)
  bool dormant = false;   // the link waits for a connection step (authentication, dial-up)
  bool mobile = false;    // a cellular modem or a point-to-point dial-up link
  bool hasAddress = false;  // an address other than a link-local one
  bool defaultRoute = false;  // a default route goes out through it
};

// Where the interfaces' state comes from.
class InterfaceSource {
 public:
  // Ends a watch when it goes.
  class Watch {
   public:
    virtual ~Watch() = default;
  };
  virtual ~InterfaceSource() = default;
  virtual std::vector<InterfaceState> interfaces() const = 0;
  // Calls `changed`, on any thread, whenever the state may have changed,
  // until the watch is dropped. Null when the source can't be watched.
  virtual std::unique_ptr<Watch> watch(std::function<void()> changed) = 0;
};

// The kernel's view: /sys/class/net, the interfaces' addresses and
// /proc/net's routing tables, watched through a netlink socket.
std::shared_ptr<InterfaceSource> systemInterfaces();

// What a set of interfaces makes reachable. A host beyond the local network
// needs a default route; the internet connection only a usable interface.
// A wired or wireless link counts as Wi-Fi, before a mobile one.
NetworkStatus evaluateStatus(const std::vector<InterfaceState>& interfaces, bool needsDefaultRoute,
                             bool* connectionRequired = nullptr);

class Reachability : public std::enable_shared_from_this<Reachability> {
 public:
  // A monitor of the way to a named host (resolved by nobody: reaching it
  // only needs a default route).
  static std::shared_ptr<Reachability> reachabilityWithHostName(
      std::string hostName, std::shared_ptr<InterfaceSource> source = systemInterfaces());
  // A monitor of the general internet connection.
  static std::shared_ptr<Reachability> reachabilityForInternetConnection(
      std::shared_ptr<InterfaceSource> source = systemInterfaces());
  ~Reachability();

  // Begins watching; the first report follows on the main queue. False
  // when the source can't be watched (the status can still be read).
  bool startNotifier();
  void stopNotifier();
  bool isNotifying() const { return m_notifying; }

  NetworkStatus currentReachabilityStatus() const;
  bool connectionRequired() const;
  const std::string& hostName() const { return m_host; }

 private:
  Reachability(std::string host, bool needsDefaultRoute, std::shared_ptr<InterfaceSource> source);
  // Main thread: reads the state and posts the notification when it changed
  // (or always, for the first report).
  void update(bool first);

  std::string m_host;
  bool m_needs_default_route;
  std::shared_ptr<InterfaceSource> m_source;
  std::unique_ptr<InterfaceSource::Watch> m_watch;
  bool m_notifying = false;
  bool m_reported = false;
  NetworkStatus m_last_status = NetworkStatus::NotReachable;
  bool m_last_required = false;
};

}  // namespace platform::network
