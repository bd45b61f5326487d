// The kernel's state of the network interfaces, and a netlink watch that
// says when it changes.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "Platform/foundation/UniqueFd.h"
#include "Platform/network/Reachability.h"

namespace platform::network {

namespace {

namespace fs = std::filesystem;

// Missing or unreadable files give an empty string; getline also strips the newline.
std::string firstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// A missing, empty or non-numeric file gives 0, so an unreadable flags file makes the interface
// look down. With base 16 the "0x" prefix is accepted: "0x1003" gives 0x1003, which has IFF_UP
// set.
long number(const fs::path& file, int base = 10) {
  try {
    return std::stol(firstLine(file), nullptr, base);
  } catch (...) {
    return 0;
  }
}

// Unparsable text gives 0, so its flag bits read as clear.
unsigned long hex(const std::string& text) {
  try {
    return std::stoul(text, nullptr, 16);
  } catch (...) {
    return 0;
  }
}

// Interfaces with an address that can carry traffic beyond the link.
std::set<std::string> addressedInterfaces() {
  std::set<std::string> names;
  ifaddrs* list = nullptr;
  // On failure the set is empty, and no interface counts as addressed.
  if (::getifaddrs(&list) != 0) return names;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // Entries may carry no address at all.
    if (!a->ifa_addr || !a->ifa_name) continue;
    if (a->ifa_addr->sa_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      // Host order puts the first two octets in the top 16 bits.
      const std::uint32_t ip = ntohl(in->sin_addr.s_addr);
      if ((ip >> 16) != 0xA9FE) names.insert(a->ifa_name);  // not 169.254/16
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
      if (!IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr)) names.insert(a->ifa_name);
    }
  }
  ::freeifaddrs(list);
  return names;
}

// Interfaces a default route leaves through.
std::set<std::string> defaultRouteInterfaces() {
  std::set<std::string> names;
  {
    // Columns are Iface, Destination, Gateway, Flags, RefCnt, Use, Metric, Mask, in hex. A default
    // route has zero destination and mask, and flag bit 1 (route up) set.
    std::ifstream in("/proc/net/route");
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
      // Short or malformed lines are skipped.
      if (!(fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask)) continue;
      if (destination == "00000000" && mask == "00000000" && (hex(flags) & 1u)) names.insert(iface);
    }
  }
  {
    // This table has no header; prefix length, flags and device are the 2nd, 9th and 10th fields.
    std::ifstream in("/proc/net/ipv6_route");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string destination, prefix, source, sourcePrefix, next, metric, refcnt, use, flags, iface;
      if (!(fields >> destination >> prefix >> source >> sourcePrefix >> next >> metric >> refcnt >> use >> flags >> iface))
        continue;
      const unsigned long f = hex(flags);
      // A reject route (the kernel's "unreachable") leads nowhere.
      if (prefix == "00" && destination.find_first_not_of('0') == std::string::npos && (f & 1u) && !(f & 0x200u))
        names.insert(iface);
    }
  }
  return names;
}

class NetlinkWatch : public InterfaceSource::Watch {
 public:
  static std::unique_ptr<NetlinkWatch> start(std::function<void()> changed) {
    // Non-blocking, so the drain loop in run ends with recv failing once the queue is empty.
    UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    if (socket.get() < 0) return nullptr;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Subscribes to link, address and route changes, the same facts interfaces() reads.
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    // A null return tells the caller the source can't be watched; UniqueFd closes what was opened.
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return nullptr;
    // Counter used only to wake the poll thread on destruction.
    UniqueFd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (stop.get() < 0) return nullptr;
    return std::unique_ptr<NetlinkWatch>(new NetlinkWatch(std::move(socket), std::move(stop), std::move(changed)));
  }
  // The write wakes poll and join waits for run to return, so m_changed is never called after this
  // object is gone; the destructor blocks while a call is in progress.
  ~NetlinkWatch() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_stop.get(), &one, sizeof one);
    m_thread.join();
  }

 private:
  NetlinkWatch(UniqueFd socket, UniqueFd stop, std::function<void()> changed)
      : m_socket(std::move(socket)), m_stop(std::move(stop)), m_changed(std::move(changed)) {
    // Started last, after every member run uses is set.
    m_thread = std::thread([this] { run(); });
  }
  void run() {
    char buffer[8192];
    for (;;) {
      pollfd fds[2] = {{m_socket.get(), POLLIN, 0}, {m_stop.get(), POLLIN, 0}};
      // Infinite timeout; an interrupted poll retries, and any other error ends the thread, so no
      // more changes are reported.
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // The stop signal is checked first, so destruction wins even with messages pending.
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) {
        if (fds[0].revents) return;  // the socket failed
        continue;
      }
      // Several messages come for one change: one call for them all.
      bool any = false;
      while (::recv(m_socket.get(), buffer, sizeof buffer, 0) > 0) any = true;
      // Called on this watch thread; the contents of the messages are not read.
      if (any) m_changed();
    }
  }

  UniqueFd m_socket;
  UniqueFd m_stop;
  std::function<void()> m_changed;
  std::thread m_thread;
};

class SystemInterfaces : public InterfaceSource {
 public:
  // Each call re-reads /sys, getifaddrs and both route tables, with no caching.
  std::vector<InterfaceState> interfaces() const override {
    std::vector<InterfaceState> result;
    const fs::path root = "/sys/class/net";
    std::error_code ec;
    const std::set<std::string> addressed = addressedInterfaces();
    const std::set<std::string> routed = defaultRouteInterfaces();
    // The error_code form turns a missing directory into an empty list instead of an exception.
    for (const auto& entry : fs::directory_iterator(root, ec)) {
      InterfaceState state;
      state.name = entry.path().filename().string();
      const long flags = number(entry.path() / "flags", 16);
      const long type = number(entry.path() / "type");
      const std::string operstate = firstLine(entry.path() / "operstate");
      state.up = flags & IFF_UP;
      state.loopback = (flags & IFF_LOOPBACK) || type == ARPHRD_LOOPBACK;
      state.dormant = operstate == "dormant";
      // Many drivers report "unknown"; the carrier file then decides.
      state.carrier = operstate == "up" || (operstate == "unknown" && number(entry.path() / "carrier") == 1);
      // rfind at 0 is a prefix test on the name.
      state.mobile = type == ARPHRD_PPP || type == ARPHRD_RAWIP || state.name.rfind("wwan", 0) == 0;
      state.hasAddress = addressed.count(state.name) > 0;
      state.defaultRoute = routed.count(state.name) > 0;
      result.push_back(std::move(state));
    }
    return result;
  }
  std::unique_ptr<Watch> watch(std::function<void()> changed) override {
    return NetlinkWatch::start(std::move(changed));
  }
};

}  // namespace

std::shared_ptr<InterfaceSource> systemInterfaces() {
  // One source per process, initialised once even if the first calls race.
  static const std::shared_ptr<InterfaceSource> source = std::make_shared<SystemInterfaces>();
  return source;
}

}  // namespace platform::network
