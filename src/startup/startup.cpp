#include "startup/startup.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace pelmora::startup {
namespace {

using Address = std::array<uint8_t, 16>;
using IPv4 = std::array<uint8_t, 4>;

// An address's IPv4 form: the last four bytes of an IPv4-mapped address
// (::ffff:a.b.c.d), the only way an IPv4 address is listed.
std::optional<IPv4> IPv4Form(const Address& address) {
  for (int i = 0; i < 10; ++i) {
    if (address[i] != 0) return std::nullopt;
  }
  if (address[10] != 0xff || address[11] != 0xff) return std::nullopt;
  return IPv4{address[12], address[13], address[14], address[15]};
}

bool IsLinkLocal(const IPv4& ip) { return ip[0] == 169 && ip[1] == 254; }
bool IsHomeNetwork(const IPv4& ip) { return ip[0] == 192 && ip[1] == 168; }

bool isPrivate(const IPv4& ip) {
  return ip[0] == 10 || (ip[0] == 172 && ip[1] >= 16 && ip[1] <= 31) || IsHomeNetwork(ip);
}

std::string Dotted(const IPv4& ip) {
  char text[16];
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
  return text;
}

bool IsLoopback(const IPv4& ip) { return ip[0] == 127; }

// The first 192.168 address of the interfaces that pass `considered`, else
// the first 10/8 or 172.16/12 address among them.
template <typename Filter>
std::optional<IPv4> BestPrivateAddress(const std::vector<platform::NetInterface>& interfaces,
                                       Filter considered) {
  std::optional<IPv4> fallback;
  for (const platform::NetInterface& interface : interfaces) {
    if (!interface.up || interface.loopback || !interface.addresses_known) continue;
    if (!considered(interface)) continue;
    for (const Address& address : interface.addresses) {
      std::optional<IPv4> ip = IPv4Form(address);
      if (!ip || IsLoopback(*ip) || IsLinkLocal(*ip) || !isPrivate(*ip)) continue;
      // A 192.168 address is what a school's router hands out: take it at once.
      if (IsHomeNetwork(*ip)) return ip;
      if (!fallback) fallback = ip;
    }
  }
  return fallback;
}

}  // namespace

Result<int> FreePort(int start, int further, const std::function<bool(int)>& take) {
  for (int port = start; port <= start + further; ++port) {
    if (take(port)) return port;
  }
  char message[64];
  std::snprintf(message, sizeof(message), "no hay puerto libre entre %d y %d", start,
                start + further);
  return Status::Error(message);
}

std::string ChooseLANIP(const std::optional<std::vector<platform::NetInterface>>& interfaces) {
  if (!interfaces) return "localhost";
  // The school network is where the default route goes. A virtual machine's
  // host-only adapter (192.168.56.1) or a VPN carries a private address too,
  // and would otherwise win and print an address no station can reach.
  std::optional<IPv4> chosen = BestPrivateAddress(
      *interfaces, [](const platform::NetInterface& interface) { return interface.default_route; });
  if (!chosen) chosen = BestPrivateAddress(*interfaces, [](const auto&) { return true; });
  return chosen ? Dotted(*chosen) : "localhost";
}

std::string LANIP() { return ChooseLANIP(platform::ListInterfaces()); }

}  // namespace pelmora::startup
