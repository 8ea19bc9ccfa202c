// The other side's addresses: loopback, the host of a remote address, the
// key of a device, and cookies.
#include "http/peer.h"

#include <gtest/gtest.h>

namespace pelmora::http {
namespace {

TEST(IsLoopback, KnowsLoopbackInEveryFormAndNothingElse) {
  struct Case {
    const char* address;
    bool loopback;
  };
  const Case cases[] = {
      {"127.0.0.1", true},
      {"127.255.3.4", true},
      {"::1", true},
      {"::ffff:127.0.0.1", true},
      {"0:0:0:0:0:0:0:1", true},
      {"::ffff:7f00:2", true},
      {"192.168.1.50", false},
      {"10.0.0.1", false},
      {"::", false},
      {"fe80::1%eth0", false},
      {"::1%lo", false},
      {"localhost", false},
      {"", false},
      {"127.0.0.1:80", false},
      {"[::1]", false},
      {"::ffff:10.0.0.1", false},
      {"128.0.0.1", false},
      {"::2", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLoopback(c.address), c.loopback) << c.address;
}

// The port is cut off from host:port with a single colon, or from a bracketed host followed by a
// colon. An empty port is enough, so "[::1]:" gives ::1, while the forms that do not fit come back
// unchanged instead of failing.
TEST(RemoteHost, TakesTheHostPartOrTheWholeText) {
  struct Case {
    const char* remote;
    const char* host;
  };
  const Case cases[] = {
      {"127.0.0.1:5000", "127.0.0.1"},
      {"[::1]:5000", "::1"},
      {"[fe80::1%eth0]:80", "fe80::1%eth0"},
      {"192.168.1.50:41000", "192.168.1.50"},
      {"[::1]:", "::1"},
      {"10.0.0.7", "10.0.0.7"},    // no port: the whole text
      {"::1", "::1"},              // too many colons
      {"[::1]", "[::1]"},          // brackets without a port
      {"[::1]x:80", "[::1]x:80"},  // text after the bracket
      {"a]b:80", "a]b:80"},        // stray bracket
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RemoteHost(c.remote), c.host) << c.remote;
}

TEST(CookieValue, TheFirstSesionCookieAcrossHeadersCounts) {
  Request request;
  request.headers = {{"Cookie", "otra=1; sesion=\"primero\"; sesion=segundo"},
                     {"cookie", "sesion=tercero"}};
  // The earlier header wins, within it the earlier pair, and the quotes around the value are
  // dropped.
  EXPECT_EQ(CookieValue(request, "sesion"), "primero");

  request.headers = {{"Cookie", "tema=oscuro"}, {"COOKIE", "sesion=abc"}};
  EXPECT_EQ(CookieValue(request, "sesion"), "abc");

  // The cookie's name must match whole and in the same case, although the header's name may be
  // written in another case.
  request.headers = {{"Cookie", "sesiones=abc; Sesion=x"}};
  EXPECT_EQ(CookieValue(request, "sesion"), std::nullopt);
}

// The upper four groups stay and the lower 64 bits go, so two addresses that differ only after
// 2001:db8:1:2 share a key. The zone is kept because link-local prefixes are the same on every
// link. Text that is no IPv6 address is its own key.
TEST(NetworkKey, AnIPv6AddressBelongsToItsSlash64AndItsLink) {
  EXPECT_EQ(NetworkKey("10.0.0.7"), "10.0.0.7");
  EXPECT_EQ(NetworkKey("2001:db8:1:2:aaaa::1"), "2001:db8:1:2::/64");
  EXPECT_EQ(NetworkKey("2001:db8:1:2:bbbb:cccc:dddd:eeee"), "2001:db8:1:2::/64");
  EXPECT_EQ(NetworkKey("fe80::7%wlan0"), "fe80::/64%wlan0");
  EXPECT_EQ(NetworkKey("fe80::8:9%wlan0"), "fe80::/64%wlan0");
  EXPECT_EQ(NetworkKey("fe80::7%eth0"), "fe80::/64%eth0") << "another link, another network";
  EXPECT_EQ(NetworkKey("nonsense%wlan0"), "nonsense%wlan0");
  EXPECT_EQ(NetworkKey("garbage"), "garbage");
}

}  // namespace
}  // namespace pelmora::http
