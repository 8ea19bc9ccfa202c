/*
 * Checks how the address shown to other devices is chosen and how a free port is found. The
 * address tests use no real network: small helpers build interface lists, mostly by changing a
 * flag or a name on what Up returns, and tables of cases pair each list with the expected choice.
 * The port tests do use the machine, holding real ports through HoldBlock so that FreePort meets a
 * known pattern of taken and free ones. They fail with a message of their own if no suitable block
 * can be held.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "harness/held_port.h"
#include "startup/startup.h"

namespace pelmora::startup {
namespace {

using platform::NetInterface;
using Address = std::array<uint8_t, 16>;

// An IPv4 address as the platform lists it: IPv4-mapped.
Address V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, a, b, c, d};
}
Address V6(const char* text) {
  // `text` must be a valid IPv6 address, as the result of inet_pton is not examined.
  Address address{};
  inet_pton(AF_INET6, text, address.data());
  return address;
}

// The base of the other helpers: up, not loopback, with the default route and the addresses_known
// flag left at their defaults.
NetInterface Up(std::vector<Address> addresses) {
  return {.name = "eth", .up = true, .loopback = false, .addresses = std::move(addresses)};
}
NetInterface Down(std::vector<Address> addresses) {
  NetInterface interface = Up(std::move(addresses));
  interface.up = false;
  return interface;
}
NetInterface Loopback(std::vector<Address> addresses) {
  NetInterface interface = Up(std::move(addresses));
  interface.loopback = true;
  return interface;
}
NetInterface Routed(std::string name, std::vector<Address> addresses) {
  NetInterface interface = Up(std::move(addresses));
  interface.name = std::move(name);
  // This flag is what separates Routed from Named, which otherwise builds the same interface.
  interface.default_route = true;
  return interface;
}
NetInterface Named(std::string name, std::vector<Address> addresses) {
  NetInterface interface = Up(std::move(addresses));
  interface.name = std::move(name);
  return interface;
}
// The addresses stay in the list while the flag says they are unknown, so a case shows that the
// flag alone rules the interface out.
NetInterface Unlisted(std::vector<Address> addresses) {
  NetInterface interface = Up(std::move(addresses));
  interface.addresses_known = false;
  return interface;
}

// One machine's interfaces and the address that should be chosen.
struct Case {
  const char* what;
  std::vector<NetInterface> interfaces;
  std::string chosen;
};

TEST(ChooseLANIPTest, PrefersTheSchoolNetworkAndNeverOffersPublicAddresses) {
  const Case cases[] = {
      {"no interfaces", {}, "localhost"},
      {"192.168 wins over an earlier 10/8",
       {Up({V4(10, 0, 0, 5)}), Up({V4(192, 168, 0, 7)})},
       "192.168.0.7"},
      {"192.168 wins within one interface too",
       {Up({V4(172, 20, 0, 3), V4(192, 168, 1, 2)})},
       "192.168.1.2"},
      {"the first 192.168 found wins",
       {Up({V4(192, 168, 5, 5)}), Up({V4(192, 168, 0, 1)})},
       "192.168.5.5"},
      {"the first 10/8 stays the fallback",
       {Up({V4(10, 1, 1, 1)}), Up({V4(172, 20, 0, 3)})},
       "10.1.1.1"},
      {"the first 172.16/12 stays the fallback",
       {Up({V4(172, 20, 0, 3)}), Up({V4(10, 1, 1, 1)})},
       "172.20.0.3"},
      {"172.16/12 bounds", {Up({V4(172, 31, 255, 255)})}, "172.31.255.255"},
      {"172.16/12 lower bound", {Up({V4(172, 16, 0, 1)})}, "172.16.0.1"},
      {"just outside 172.16/12 and public",
       {Up({V4(172, 15, 0, 1), V4(172, 32, 0, 1), V4(8, 8, 8, 8)})},
       "localhost"},
      {"192.169 is public", {Up({V4(192, 169, 0, 1)})}, "localhost"},
      {"an interface that is down is ignored",
       {Down({V4(192, 168, 1, 10)}), Up({V4(10, 0, 0, 1)})},
       "10.0.0.1"},
      {"a loopback interface is ignored", {Loopback({V4(192, 168, 1, 10)})}, "localhost"},
      {"an interface whose addresses cannot be listed is ignored",
       {Unlisted({V4(192, 168, 1, 10)})},
       "localhost"},
      {"loopback and link-local addresses are skipped",
       {Up({V4(127, 0, 0, 1), V4(169, 254, 3, 4)})},
       "localhost"},
      {"IPv6 addresses have no IPv4 form",
       {Up({V6("fe80::1"), V6("2001:db8::1"), V6("::c0a8:101"), V6("::1")})},
       "localhost"},
      {"an IPv4-mapped address counts as IPv4",
       {Up({V6("fe80::1"), V6("::ffff:192.168.1.20")})},
       "192.168.1.20"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseLANIP(c.interfaces), c.chosen) << c.what;
  // No list at all is a different input from an empty list, but it must give the same answer.
  EXPECT_EQ(ChooseLANIP(std::nullopt), "localhost");
}

TEST(ChooseLANIPTest, LooksFirstWhereTheDefaultRouteGoes) {
  const Case cases[] = {
      {"a host-only adapter does not beat the Wi-Fi that has the gateway",
       {Named("VirtualBox Host-Only", {V4(192, 168, 56, 1)}), Routed("Wi-Fi", {V4(10, 0, 0, 23)})},
       "10.0.0.23"},
      {"a virtual switch listed first does not beat the routed Ethernet",
       {Named("vEthernet (WSL)", {V4(172, 22, 160, 1)}), Routed("Ethernet", {V4(172, 16, 4, 9)})},
       "172.16.4.9"},
      {"192.168 still wins among the routed interfaces",
       {Routed("VPN", {V4(10, 8, 0, 2)}), Routed("Wi-Fi", {V4(192, 168, 1, 20)})},
       "192.168.1.20"},
      {"a routed interface with only public addresses leaves the others in",
       {Routed("Ethernet", {V4(100, 64, 0, 7)}), Named("VirtualBox", {V4(192, 168, 56, 1)}),
        Named("Wi-Fi", {V4(10, 0, 0, 23)})},
       "192.168.56.1"},
      {"a routed interface that is down does not count",
       {Named("Wi-Fi", {V4(10, 0, 0, 23)}),
        [] {
          // This address would win by both route and range, so only the down flag can explain the
          // choice of 10.0.0.23.
          NetInterface down = Routed("Ethernet", {V4(192, 168, 1, 20)});
          down.up = false;
          return down;
        }()},
       "10.0.0.23"},
      {"no default route anywhere: the plain ranking",
       {Named("Wi-Fi", {V4(10, 0, 0, 23)}), Named("VirtualBox", {V4(192, 168, 56, 1)})},
       "192.168.56.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseLANIP(c.interfaces), c.chosen) << c.what;
}

using pelmora::testing::HeldPort;

// Holds `count` consecutive ports in the high range, trying further blocks
// when another program has one of them.
std::vector<std::unique_ptr<HeldPort>> HoldBlock(int count, int* start) {
  // The process id varies the first block: id 1234 gives 41000 + 34 * 20 = 41680, and the next
  // attempt starts 997 higher, at 42677.
  for (int base = 41000 + (getpid() % 200) * 20; base < 60000; base += 997) {
    std::vector<std::unique_ptr<HeldPort>> ports;
    for (int port = base; port < base + count; ++port) {
      ports.push_back(std::make_unique<HeldPort>(port));
      // The port that could not be held stays last in the vector, which the check below relies on.
      if (!ports.back()->held()) break;
    }
    // The size alone is not enough: if only the last port of the block was taken, the vector is
    // full but its last entry is not held.
    if (ports.size() == static_cast<size_t>(count) && ports.back()->held()) {
      *start = base;
      return ports;
    }
  }
  // An empty vector means that no block was found; `start` is then left unchanged.
  return {};
}

TEST(FreePortTest, SkipsATakenPort) {
  int start = 0;
  auto held = HoldBlock(2, &start);
  ASSERT_FALSE(held.empty()) << "no two free ports in the high range";
  // `start` itself stays held, so the search has to step over exactly one taken port.
  held.pop_back();  // start + 1 becomes free again
  Result<int> port = FreePort(start, 5);
  ASSERT_TRUE(port.ok()) << port.status().message();
  EXPECT_EQ(port.value(), start + 1);
}

TEST(FreePortTest, FailsWhenTheWholeRangeIsTaken) {
  int start = 0;
  // The range includes both ends: FreePort(start, 19) covers start to start + 19, which is twenty
  // ports, so all twenty must be held.
  auto held = HoldBlock(20, &start);
  ASSERT_FALSE(held.empty()) << "no twenty free ports in the high range";
  Result<int> port = FreePort(start, 19);
  ASSERT_FALSE(port.ok());
  EXPECT_EQ(port.status().message(), "no hay puerto libre entre " + std::to_string(start) + " y " +
                                         std::to_string(start + 19));
}

}  // namespace
}  // namespace pelmora::startup
