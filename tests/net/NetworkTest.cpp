/*
 * Checks the answers about connection and address against made-up route tables and interface
 * lists, and then loosely against the running system. CInternet reads its sources afresh on each
 * call and needs both a default route and a working interface behind it, whereas CNetwork asks
 * once and keeps that answer, even an empty one. Most tests install a FakeNetwork for a scope
 * before they create the object under test. The others use a child process, a fake clock or an
 * environment variable.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ScopedEnv.hpp"
#include "net/CInternet.hpp"
#include "net/CNetwork.hpp"
#include "platform/net/fake/FakeNetwork.hpp"
#include "platform/os/Clock.hpp"

namespace tlv {
namespace {

using platform::net::FakeNetwork;
using platform::net::NetworkInterface;

// Column titles as in Linux's IPv4 route table. A table with only this line has been read but
// holds no routes.
constexpr const char* RouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// Addresses are hexadecimal with the first byte last, so the gateway 0102A8C0 is 192.168.2.1. The
// default flags 0003 combine up (1) and gateway (2).
std::string ipv4Route(const char* iface, const char* destination, const char* mask, const char* flags = "0003") {
  return std::string(iface) + "\t" + destination + "\t0102A8C0\t" + flags + "\t0\t0\t100\t" + mask + "\t0\t0\t0\n";
}

// The IPv6 table has no title line, writes the prefix length in hexadecimal and puts the flags and
// the interface name at the end.
std::string ipv6Route(const char* destination, const char* length, const char* flags, const char* iface) {
  return std::string(destination) + " " + length + " 00000000000000000000000000000000 00 " +
         "fe800000000000000000000000000001 00000400 00000001 00000000 " + flags + " " + iface + "\n";
}

NetworkInterface iface(const char* name, bool up, bool running, bool loopback,
                       std::optional<std::array<uint8, 4>> ipv4 = std::nullopt) {
  return {name, up, running, loopback, ipv4};
}

TEST(Internet, ConnectedFollowsRoutesAndInterfaces) {
  const std::string lanOnly = ipv4Route("eth0", "0002A8C0", "00FFFFFF", "0001");
  const std::string v4Default = ipv4Route("eth0", "00000000", "00000000");
  const std::string v6Default = ipv6Route("00000000000000000000000000000000", "00", "00000003", "wlan0");
  // Destination and length look like a default route, but the flags lack the up bit and the
  // interface is loopback. It must not make a machine look connected.
  const std::string v6Unreachable = ipv6Route("00000000000000000000000000000000", "00", "00200200", "lo");
  struct Case {
    const char* name;
    std::string v4;
    std::string v6;
    std::vector<NetworkInterface> interfaces;
    bool connected;
  };
  // The refused cases each break a link in the chain: the route must be a default one and up, and
  // its interface must be up, running and not loopback.
  const Case cases[] = {
      {"IPv4 default route",
       RouteHeader + lanOnly + v4Default,
       "",
       {iface("lo", true, true, true), iface("eth0", true, true, false)},
       true},
      {"IPv6 only",
       RouteHeader,
       v6Unreachable + v6Default,
       {iface("lo", true, true, true), iface("wlan0", true, true, false)},
       true},
      {"default route on a down interface", RouteHeader + v4Default, "", {iface("eth0", false, false, false)}, false},
      {"up but not running", RouteHeader + v4Default, "", {iface("eth0", true, false, false)}, false},
      {"default route on loopback",
       RouteHeader + ipv4Route("lo", "00000000", "00000000"),
       v6Unreachable,
       {iface("lo", true, true, true)},
       false},
      {"no default route",
       RouteHeader + lanOnly,
       v6Unreachable,
       {iface("lo", true, true, true), iface("eth0", true, true, false)},
       false},
      {"route not up",
       RouteHeader + ipv4Route("eth0", "00000000", "00000000", "0002"),
       "",
       {iface("eth0", true, true, false)},
       false},
      {"unreadable tables", "", "", {iface("eth0", true, true, false)}, false},
  };
  for (const auto& c : cases) {
    FakeNetwork net;
    net.ipv4Routes = c.v4;
    net.ipv6Routes = c.v6;
    net.interfaceList = c.interfaces;
    // Installed before the CInternet is created and removed after it is gone, as locals are
    // destroyed in reverse order.
    const platform::ScopedBackend<platform::net::Backend> installed(net);
    CInternet internet;
    // Read on every call: the same answer twice, then a change is seen at once.
    EXPECT_EQ(internet.isConnected(), c.connected) << c.name;
    EXPECT_EQ(internet.isConnected(), c.connected) << c.name;
    net.ipv4Routes.clear();
    net.ipv6Routes.clear();
    EXPECT_FALSE(internet.isConnected()) << c.name;
  }
}

TEST(Internet, FailedInterfaceQueryIsNotConnected) {
  FakeNetwork net;
  // The route is a good one, so the failed interface query alone has to decide the answer.
  net.ipv4Routes = std::string(RouteHeader) + ipv4Route("eth0", "00000000", "00000000");
  net.interfaceList = std::nullopt;
  const platform::ScopedBackend<platform::net::Backend> installed(net);
  EXPECT_FALSE(CInternet().isConnected());
}

TEST(Internet, NotConnectedInsideAnEmptyNetworkNamespace) {
  // Leaving the network namespace can't be undone simply, so a child process does it and the test
  // process keeps its own network.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child reports by exit status: 2 for no permission, 1 for connected and 0 for the
    // expected answer. It leaves by _exit so that the test framework's cleanup does not run a
    // second time.
    if (::unshare(CLONE_NEWNET) != 0) ::_exit(2);
    CInternet internet;
    ::_exit(internet.isConnected() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no permission to make a network namespace";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The second counts from the last permitted launch, and a refused question does not restart it:
// after yes at 0 and no at 500, the answer at 1000 is yes again. At 1999 only 999 ms have passed
// since then.
TEST(Internet, BrowserLaunchesAtMostOncePerSecond) {
  platform::FakeClock clock;
  CInternet internet;
  EXPECT_TRUE(internet.canLaunchBrowser());
  clock.advance(500);
  EXPECT_FALSE(internet.canLaunchBrowser());
  clock.advance(500);
  EXPECT_TRUE(internet.canLaunchBrowser());
  clock.advance(999);
  EXPECT_FALSE(internet.canLaunchBrowser());
  // The second has not passed yet, so both calls must fail and no browser is started by the test.
  EXPECT_FALSE(internet.launchInternetExplorer(u"https://example.org/"));
  EXPECT_FALSE(internet.launchInternetExplorer(u"https://example.org/"));
}

TEST(Network, AddressIsTheFirstUsableIPv4) {
  struct Case {
    const char* name;
    std::optional<std::vector<NetworkInterface>> interfaces;
    Optional<IPv4> expected;
  };
  const Case cases[] = {
      {"first usable",
       std::vector{iface("lo", true, true, true, {{127, 0, 0, 1}}), iface("eth0", false, false, false, {{10, 0, 0, 2}}),
                   iface("eth1", true, true, false), iface("eth1", true, true, false, {{192, 168, 1, 20}}),
                   iface("eth2", true, true, false, {{172, 16, 0, 5}})},
       IPv4{{192, 168, 1, 20}}},
      {"only loopback", std::vector{iface("lo", true, true, true, {{127, 0, 0, 1}})}, none},
      {"query fails", std::nullopt, none},
  };
  for (const auto& c : cases) {
    FakeNetwork net;
    net.interfaceList = c.interfaces;
    const platform::ScopedBackend<platform::net::Backend> installed(net);
    CNetwork network;
    const Optional<IPv4> first = network.getMyIPv4();
    EXPECT_EQ(first.has_value(), c.expected.has_value()) << c.name;
    if (first && c.expected) {
      EXPECT_EQ(*first, *c.expected) << c.name;
    }
    // The first answer holds for the run: one query, also after no address or a failure.
    net.interfaceList = std::vector{iface("eth9", true, true, false, {{10, 9, 9, 9}})};
    const Optional<IPv4> second = network.getMyIPv4();
    EXPECT_EQ(second.has_value(), c.expected.has_value()) << c.name;
    EXPECT_EQ(net.queries, 1) << c.name;
  }
}

TEST(Network, BackendIsPickedByName) {
  {
    test::ScopedEnv pick("TLV_NET_BACKEND", "fake");
    // The cast tells which class was created; the temporary back end lives until the end of the
    // statement.
    EXPECT_NE(dynamic_cast<FakeNetwork*>(platform::net::CreateBackend().get()), nullptr);
    // The fake has no interfaces: no address, and no connection.
    EXPECT_FALSE(CNetwork().getMyIPv4().has_value());
    EXPECT_FALSE(CInternet().isConnected());
  }
  // With the variable unset the choice must not fall on the fake, or normal runs would have no
  // network.
  test::ScopedEnv pick("TLV_NET_BACKEND", nullptr);
  EXPECT_EQ(dynamic_cast<FakeNetwork*>(platform::net::CreateBackend().get()), nullptr);
}

TEST(Network, SystemAnswerIsUsableOrEmpty) {
  CNetwork network;
  // The machine's own network is unknown here, so no address is a valid answer, but loopback never
  // is.
  const auto& address = network.getMyIPv4();
  if (address) {
    EXPECT_NE(address->bytes[0], 127);
  }
}

} // namespace
} // namespace tlv
