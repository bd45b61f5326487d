// The projects screen's watch on the network: its monitors start with the
// view and feed the cloud store and the crash report.
#include "Platform/services/AnalyticsLog.h"
#include "ProjectFixture.h"

namespace {

using librarytest::ProjectTest;
using platform::network::NetworkStatus;
using testsupport::FakeNetwork;

TEST_F(ProjectTest, TheMonitorsStartWithTheViewAndFeedTheCloudStore) {
  ASSERT_TRUE(screen->hostReachability);
  ASSERT_TRUE(screen->internetReachability);
  EXPECT_FALSE(screen->wifiReachability);
  EXPECT_TRUE(screen->hostReachability->isNotifying());
  EXPECT_TRUE(screen->internetReachability->isNotifying());
  EXPECT_EQ(network->watchers(), 2u);
  settle();
  EXPECT_EQ(crashKey(analytics::key::kNetwork), platform::services::Value(std::string("Wifi")));
  EXPECT_TRUE(manager->connectionAvailable());

  // Wi-Fi goes: no internet, and the store stops counting on uploads.
  network->set({FakeNetwork::loopback()});
  settle();
  EXPECT_EQ(crashKey(analytics::key::kNetwork), platform::services::Value(std::string("No internet")));
  EXPECT_FALSE(manager->connectionAvailable());
  EXPECT_FALSE(crashKey(analytics::key::kNetworkBis)) << "not while nothing is reachable";

  // A modem that has yet to dial: mobile, with a connection required.
  FakeNetwork::State modem = FakeNetwork::modem();
  modem.dormant = true;
  network->set({modem});
  settle();
  EXPECT_EQ(crashKey(analytics::key::kNetwork), platform::services::Value(std::string("WWAN")));
  EXPECT_EQ(crashKey(analytics::key::kNetworkBis), platform::services::Value(std::string("Connection required")));
  EXPECT_TRUE(manager->connectionAvailable());
}

TEST_F(ProjectTest, AnotherMonitorsReportIsNotTaken) {
  settle();
  auto stranger = platform::network::Reachability::reachabilityForInternetConnection(std::make_shared<FakeNetwork>());
  manager->setConnectionAvailable(false);
  platform::NotificationCenter::defaultCenter().post(platform::network::kReachabilityChangedNotification,
                                                     stranger.get());
  EXPECT_FALSE(manager->connectionAvailable());
}

}  // namespace
