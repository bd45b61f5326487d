// Reachability monitors judged from the interfaces' state.
#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/foundation/NotificationCenter.h"
#include "Platform/network/Reachability.h"
#include "support/FakeNetwork.h"
#include "support/VirtualMainLoop.h"

namespace {

using platform::network::evaluateStatus;
using platform::network::InterfaceState;
using platform::network::NetworkStatus;
using platform::network::Reachability;
using testsupport::FakeNetwork;

// Each variant changes one field of the wired baseline. A case lists the interfaces, whether a
// named host rather than the internet is asked for (host), the expected status, and the expected
// required flag. A wired link counts as ReachableViaWiFi, a missing default route loses only
// hosts, and a dormant link is reachable but required.
TEST(ReachabilityTest, StatusFollowsTheUsableInterfaces) {
  InterfaceState down = FakeNetwork::wired();
  down.up = false;
  InterfaceState noCarrier = FakeNetwork::wired();
  noCarrier.carrier = false;
  InterfaceState linkLocalOnly = FakeNetwork::wired();
  linkLocalOnly.hasAddress = false;
  InterfaceState noRoute = FakeNetwork::wired();
  noRoute.defaultRoute = false;
  InterfaceState dormant = FakeNetwork::wired();
  dormant.carrier = false;
  dormant.dormant = true;
  InterfaceState dormantModem = FakeNetwork::modem();
  dormantModem.dormant = true;

  struct Case {
    const char* what;
    std::vector<InterfaceState> interfaces;
    bool host;
    NetworkStatus status;
    bool required;
  };
  const Case cases[] = {
      {"nothing but the loopback", {FakeNetwork::loopback()}, false, NetworkStatus::NotReachable, false},
      {"a wired link", {FakeNetwork::loopback(), FakeNetwork::wired()}, true, NetworkStatus::ReachableViaWiFi, false},
      {"an interface down", {down}, false, NetworkStatus::NotReachable, false},
      {"a cable out", {noCarrier}, false, NetworkStatus::NotReachable, false},
      {"no address yet", {linkLocalOnly}, false, NetworkStatus::NotReachable, false},
      {"a local network without a way out: the internet", {noRoute}, false, NetworkStatus::ReachableViaWiFi, false},
      {"a local network without a way out: a host", {noRoute}, true, NetworkStatus::NotReachable, false},
      {"a modem alone", {FakeNetwork::modem()}, true, NetworkStatus::ReachableViaWWAN, false},
      {"a modem and a wired link", {FakeNetwork::modem(), FakeNetwork::wired()}, true, NetworkStatus::ReachableViaWiFi,
       false},
      {"a link waiting for its login", {dormant}, true, NetworkStatus::ReachableViaWiFi, true},
      {"a modem waiting to dial", {dormantModem}, true, NetworkStatus::ReachableViaWWAN, true},
  };
  for (const Case& c : cases) {
    // required is seeded with the opposite of the expected value, so each case proves that
    // evaluateStatus writes it rather than leaving it alone.
    bool required = !c.required;
    EXPECT_EQ(evaluateStatus(c.interfaces, c.host, &required), c.status) << c.what;
    EXPECT_EQ(required, c.required) << c.what;
  }
}

// Collects the object pointer of every reachability-changed notification on the default center;
// reportsFrom counts those from one monitor. TearDown removes the observer so no later post
// reaches the destroyed reports vector.
class ReachabilityNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    observer = platform::NotificationCenter::defaultCenter().addObserver(
        platform::network::kReachabilityChangedNotification,
        [this](const platform::Notification& n) { reports.push_back(n.object); });
  }
  void TearDown() override { platform::NotificationCenter::defaultCenter().removeObserver(observer); }
  long reportsFrom(const Reachability& r) const { return std::count(reports.begin(), reports.end(), &r); }

  testsupport::VirtualMainLoop loop;
  // Shared so that monitors can keep the fake network alive; watchers() counts their live watches.
  std::shared_ptr<FakeNetwork> network = std::make_shared<FakeNetwork>();
  std::vector<const void*> reports;
  platform::NotificationCenter::Token observer = 0;
};

TEST_F(ReachabilityNotifierTest, ReportsOnTheMainQueueAtStartAndOnEachChange) {
  auto internet = Reachability::reachabilityForInternetConnection(network);
  auto host = Reachability::reachabilityWithHostName("www.example.com", network);
  EXPECT_TRUE(internet->startNotifier());
  EXPECT_TRUE(host->startNotifier());
  // startNotifier only queues the first report; it is posted when the virtual main loop runs.
  EXPECT_TRUE(reports.empty()) << "nothing before the main queue runs";
  loop.runUntilIdle();
  EXPECT_EQ(reportsFrom(*internet), 1);
  EXPECT_EQ(reportsFrom(*host), 1);
  EXPECT_EQ(internet->currentReachabilityStatus(), NetworkStatus::ReachableViaWiFi);

  // The cable comes out: both change.
  InterfaceState unplugged = FakeNetwork::wired();
  unplugged.carrier = false;
  network->set({FakeNetwork::loopback(), unplugged});
  loop.runUntilIdle();
  EXPECT_EQ(reportsFrom(*internet), 2);
  EXPECT_EQ(host->currentReachabilityStatus(), NetworkStatus::NotReachable);

  // A change that changes nothing for a monitor is not reported by it.
  InterfaceState noRoute = FakeNetwork::wired();
  noRoute.defaultRoute = false;
  network->set({noRoute});
  loop.runUntilIdle();
  // The missing route restores the internet monitor (NotReachable to ReachableViaWiFi), but a host
  // still needs the route, so the host monitor posts nothing.
  EXPECT_EQ(reportsFrom(*internet), 3);
  EXPECT_EQ(reportsFrom(*host), 2) << "the host is still out of reach";

  // A stopped or dropped monitor reports no more.
  host->stopNotifier();
  internet.reset();
  // Stopping one monitor and destroying the other must each release its watch on the network.
  EXPECT_EQ(network->watchers(), 0u);
  network->set({FakeNetwork::wired()});
  loop.runUntilIdle();
  // 3 reports from internet plus 2 from host make 5, so the last change brought none.
  EXPECT_EQ(reports.size(), 5u);
}

TEST(SystemInterfacesTest, TheLoopbackIsListedAndNeverCounts) {
  // The real interface list must include the loopback, and evaluateStatus without the required
  // pointer must still call it NotReachable.
  const auto interfaces = platform::network::systemInterfaces()->interfaces();
  const auto lo = std::find_if(interfaces.begin(), interfaces.end(), [](const auto& i) { return i.loopback; });
  ASSERT_NE(lo, interfaces.end());
  EXPECT_EQ(evaluateStatus({*lo}, false), NetworkStatus::NotReachable);
  // The kernel's own watch starts and stops cleanly.
  auto watch = platform::network::systemInterfaces()->watch([] {});
  // The system watch must be created and then released by reset without blocking.
  EXPECT_NE(watch, nullptr);
  watch.reset();
}

}  // namespace
